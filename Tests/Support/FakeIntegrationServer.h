#pragma once

#include "Support/FakeHttpServer.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <memory>
#include <optional>

namespace TestSupport {

// The product server's NetEase Cloud Music and QQ Music integration endpoints
// (under "/integrations/netease/" and "/integrations/qqmusic/") on a
// FakeHttpServer, with a state per platform and installation:
//
// - "status": the installation's link ("not_configured" while the platform is
//   switched off);
// - "auth/start": the link when it exists, else a new QR key ("qr-1", "qr-2"
//   …) with a QR image (QQ Music also an authorisation URL);
// - "auth/check": authorised once the test approved the installation (the
//   link is then made), else the waiting answer with the scripted message;
// - "auth/cookie", "auth/code" (QQ Music): authorise when the hand-over is
//   accepted, else the waiting answer; the secret is recorded;
// - "playlists", "like", "playlist/add": 401 unless linked; additions are
//   recorded per installation;
// - "logout": unlinks and answers 200 with a body that is not JSON.
//
// Every request is recorded (http().requests()). One-shot answers queued on
// http() come first; hold() keeps the next request of a path waiting until the
// test releases it, and then answers from the state of that moment.
class FakeIntegrationServer
{
public:
    enum class Platform { netease, qqmusic };

    // A held request; released by release() or when the server stops.
    class Hold
    {
    public:
        void release();
        // Runs the event loop until the request is held.
        bool waitUntilArrived(std::chrono::milliseconds limit = std::chrono::seconds(10)) const;

    private:
        friend class FakeIntegrationServer;
        struct State;
        std::shared_ptr<State> m_state;
    };

    FakeIntegrationServer();
    ~FakeIntegrationServer();
    FakeIntegrationServer(const FakeIntegrationServer &) = delete;
    FakeIntegrationServer &operator=(const FakeIntegrationServer &) = delete;

    FakeHttpServer &http() { return m_http; }
    QString baseUrl() const { return m_http.baseUrl(); }
    // "/integrations/netease/<endpoint>" or "/integrations/qqmusic/<endpoint>"
    static QString path(Platform platform, const QString &endpoint);

    void setConfigured(Platform platform, bool configured);
    void setLinked(Platform platform, const QString &installationID, bool linked,
                   std::optional<QString> displayName = std::nullopt);
    bool isLinked(Platform platform, const QString &installationID) const;
    // The next check of the installation's current QR key makes the link.
    void approve(Platform platform, const QString &installationID, std::optional<QString> message = std::nullopt);
    // The message of waiting check answers (none: no "message" key).
    void setWaitingMessage(Platform platform, std::optional<QString> message);
    // The "qrImage" text of later starts (none: left out); at first a data
    // URL whose bytes are no picture.
    void setQRImage(std::optional<QString> text);
    // Whether a cookie or code hand-over makes the link.
    void setAcceptsHandOver(bool accepts);
    // Summaries in the wire form ({"playlistID", "name", "trackCount", "canAdd"}).
    void setPlaylists(Platform platform, const QString &installationID, QJsonArray playlists);
    // "songID" and, for playlist additions, "playlistID@songID".
    QStringList additions(Platform platform, const QString &installationID) const;
    QStringList handOvers() const; // "cookie:<value>" / "code:<value>:<loginType>"

    // Holds the next request of `method` and `path`.
    Hold hold(const QByteArray &method, const QString &path);

    static QJsonObject playlist(const QString &id, const QString &name, bool canAdd, int trackCount = 10);

private:
    struct Private;
    // The state outlives the server's threads, which use it.
    std::unique_ptr<Private> d;
    FakeHttpServer m_http;
};

} // namespace TestSupport
