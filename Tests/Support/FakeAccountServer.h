#pragma once

#include "OrvaneCore/Support/Timestamp.h"
#include "Support/FakeHttpServer.h"

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QUrl>

#include <memory>

namespace TestSupport {

// A stand-in for the product server's account side, on a FakeHttpServer under
// the path prefix "/api". It keeps real state: accounts, sessions, WeChat and
// phone challenges, and per account a library of favourite groups, favourite
// stations and recognition events with revisions and tombstones, one change
// log whose cursor rises across both collections, and a generation per
// collection. It speaks only JSON it writes itself (it shares no code with
// the client it serves).
//
// Behaviour a client can rely on:
// - "account/..." paths need "Authorization: Bearer <token>" of an open
//   session; otherwise 401 {"error":"UNAUTHORIZED"}.
// - A bad body is 400 {"error":"INVALID_REQUEST"}; an unknown path 404
//   {"error":"NOT_FOUND"}; another method 405.
// - Library mutations are idempotent per account and mutation id: a repeat
//   gets the first answer and changes nothing; a repeat with another body
//   also gets the first answer and is recorded (mutationRepeatsWithOtherBody).
// - Listings include tombstones (`deleted` true). Deletes of unknown ids
//   succeed and leave a tombstone. Deleting a group moves its stations out
//   (each one a change of its own). Reorder rewrites `sortIndex`. Clearing the
//   recognition history tombstones every event, logs one
//   "recognition_clear" change and starts a new generation of it.
// - The change feed pages by `limit` (1 to 500); a cursor below the
//   compaction point gets 410 {"error":"SYNC_CURSOR_EXPIRED"}.
//
// Handlers run on the server's threads; every member may be called from the
// test's thread at any time.
class FakeAccountServer
{
public:
    // One injected misbehaviour for a request.
    struct Fault
    {
        enum class Kind {
            status,       // answer `status` with `body` instead; nothing is applied
            removeKey,    // the real answer without the value at `keyPath`
            replaceValue, // the real answer with `value` at `keyPath`
            stall,        // the request is applied and never answered
            drop,         // the request is applied; the connection breaks mid-answer
        };
        Kind kind = Kind::status;
        int status = 500;
        QByteArray body;
        QByteArray contentType = "application/json";
        // Keys and array indexes joined by ".": "event.recording.artworkURL",
        // "changes.0.payload".
        QString keyPath;
        QJsonValue value;

        static Fault withStatus(int status, QByteArray body, QByteArray contentType = "application/json");
        // A JSON error body {"error": code}.
        static Fault errorCode(int status, const QString &code);
        static Fault removeKey(QString keyPath);
        static Fault replaceValue(QString keyPath, QJsonValue value);
        static Fault stall();
        static Fault drop();
    };

    struct MutationRepeat
    {
        QString accountID;
        QString mutationID;
        QString path;
        QJsonObject firstBody;
        QJsonObject repeatedBody;
    };

    static inline const QString pathPrefix = QStringLiteral("/api");
    static inline const QString defaultPhoneCode = QStringLiteral("246810");

    FakeAccountServer();
    ~FakeAccountServer();
    FakeAccountServer(const FakeAccountServer &) = delete;
    FakeAccountServer &operator=(const FakeAccountServer &) = delete;

    // "http://127.0.0.1:<port>/api"
    QUrl baseURL() const;
    // The server's clock (expiry of challenges and sessions); starts at the
    // real time.
    void setNow(Timestamp now);
    Timestamp now() const;

    // --- accounts and sessions -------------------------------------------------------
    // A new account with status "active" and no identities; a generated id
    // when none is given.
    QString createAccount(QString accountID = QString());
    // Adds a WeChat identity with a display name and a picture address
    // (either may be empty: left out of the summary).
    void addWeChatIdentity(const QString &accountID, const QString &displayHint, const QUrl &avatarURL);
    // A new session for the account; returns its token.
    QString openSession(const QString &accountID);
    void revokeSession(const QString &token);
    void revokeAllSessions();
    bool isSessionOpen(const QString &token) const;

    // --- WeChat login --------------------------------------------------------------------
    // Every challenge started, oldest first.
    QStringList weChatChallengeIDs() const;
    // Lets the challenge's exchange open a session for the account (created
    // with a "wechat" identity when it does not exist).
    void approveWeChatLogin(const QString &challengeID, const QString &accountID);
    // GET "<base>/wechat/page/<challenge>" serves the challenge's page, which
    // keeps this value in two cookies (one HttpOnly, one set by its script).
    QString challengePageCookie() const;
    // "consumed", "expired", "failed" (or back to "pending").
    void setWeChatLoginStatus(const QString &challengeID, const QString &status);

    // --- phone login and binding --------------------------------------------------------
    // The code every later challenge expects (defaultPhoneCode at first).
    void setPhoneCode(const QString &code);
    // Every phone challenge (login and binding), oldest first.
    QStringList phoneChallengeIDs() const;

    // --- library ----------------------------------------------------------------------------
    QList<QJsonObject> favoriteGroups(const QString &accountID) const;
    QList<QJsonObject> favoriteStations(const QString &accountID) const;
    QList<QJsonObject> recognitionEvents(const QString &accountID) const;
    QList<QJsonObject> changes(const QString &accountID) const;
    qint64 headCursor(const QString &accountID) const;
    qint64 generation(const QString &accountID, const QString &collection) const;
    // Forgets the change log up to now: cursors below the head are refused
    // from then on with 410 SYNC_CURSOR_EXPIRED.
    void compactChanges(const QString &accountID);
    QList<MutationRepeat> mutationRepeatsWithOtherBody() const;

    // --- faults ---------------------------------------------------------------------------
    // The next `count` requests to `path` (relative to the prefix, its pieces
    // percent-decoded, e.g. "account/library/sync") meet `fault`.
    void injectFault(const QString &path, Fault fault, int count = 1);
    // Stops listening: later requests are refused at connection. The journal
    // stays readable.
    void stop();

    // --- journal ----------------------------------------------------------------------------
    // Every request in arrival order, as received (raw target, headers, body).
    QList<RecordedRequest> journal() const;
    bool waitForRequests(qsizetype count, std::chrono::milliseconds limit = std::chrono::seconds(10)) const;

private:
    struct State;
    std::unique_ptr<State> d;
    std::unique_ptr<FakeHttpServer> m_http;
    QString m_baseURL;
};

} // namespace TestSupport
