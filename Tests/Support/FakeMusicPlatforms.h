#pragma once

#include "Support/FakeHttpServer.h"

#include "OrvaneCore/Lyrics/MusicPlatformEndpoints.h"

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QMutex>
#include <QString>
#include <QStringList>

#include <optional>

namespace TestSupport {

// One song of a fake music platform.
struct PlatformSong
{
    QString id;        // QQ Music: the song mid; NetEase: the song id
    QString numericID; // QQ Music only: the numeric song id (empty: none given)
    QString title;
    QString artist; // several singers separated by " / "
    std::optional<QString> album;
    QString albumMid;  // QQ Music cover; NetEase: the picUrl
    QString published; // QQ Music "time_public"; NetEase "publishTime" in milliseconds
    QString lyrics;    // empty: the platform has none
    // QQ Music only: what the "musicid" request answers when it differs from
    // the "songmid" one.
    std::optional<QString> numericLyrics;
    // Merged into the search entry last (availability fields, odd shapes).
    QJsonObject extra;
    // QQ Music only: the older entry form (songmid, songname, albumname, songid).
    bool olderQQForm = false;
};

// What the three fakes have in common: a song list, scripted answers per
// keyword, and the check of every request against the platform's exact
// form. Searches list, up to the limit, the songs whose title holds one of
// the keyword's words, or whose lyrics hold the whole keyword (compared
// without blanks, punctuation and case).
class FakeMusicPlatform
{
public:
    virtual ~FakeMusicPlatform();

    FakeHttpServer &http() { return m_http; }
    QString baseUrl() const { return m_http.baseUrl(); }

    void addSong(PlatformSong song);
    // The search for exactly this keyword answers this instead.
    void answerSearch(const QString &keyword, FakeResponse response);
    // Every request that broke the platform's form, described.
    QStringList violations() const;
    // The keywords searched, in order.
    QStringList searchedKeywords() const;
    QList<RecordedRequest> lyricRequests() const;
    QList<RecordedRequest> searchRequests() const;

protected:
    FakeMusicPlatform(QString searchPath, QString lyricsPath);

    // Checks the request's query names and fixed values in order and its
    // headers; records what differs.
    void expect(const RecordedRequest &request, const QList<std::pair<QString, std::optional<QString>>> &items,
                const QList<std::pair<QByteArray, QByteArray>> &headers);
    QList<PlatformSong> songsFor(const QString &keyword, qsizetype limit) const;
    std::optional<FakeResponse> scriptedAnswer(const QString &keyword) const;
    std::optional<PlatformSong> song(const std::function<bool(const PlatformSong &)> &which) const;
    void noteKeyword(const QString &keyword);

    QString m_searchPath;
    QString m_lyricsPath;

private:
    FakeHttpServer m_http;
    mutable QMutex m_mutex;
    QList<PlatformSong> m_songs;
    QHash<QString, FakeResponse> m_scripted;
    QStringList m_violations;
    QStringList m_keywords;
};

// QQ Music: search and lyrics on one host (c.y.qq.com).
class FakeQQMusicServer : public FakeMusicPlatform
{
public:
    FakeQQMusicServer();
    static QJsonObject searchEntry(const PlatformSong &song);
    static QByteArray searchAnswer(const QList<PlatformSong> &songs);
};

// NetEase Cloud Music: search and lyrics on one host (music.163.com).
class FakeNetEaseServer : public FakeMusicPlatform
{
public:
    FakeNetEaseServer();
    static QJsonObject searchEntry(const PlatformSong &song);
    static QByteArray searchAnswer(const QList<PlatformSong> &songs);
};

// The iTunes lookup: release dates by Apple Music id.
class FakeITunesServer
{
public:
    FakeITunesServer();
    FakeHttpServer &http() { return m_http; }
    QString baseUrl() const { return m_http.baseUrl(); }
    void setReleaseDate(const QString &id, const QString &releaseDate);
    QList<RecordedRequest> lookups() const { return m_http.requests(QStringLiteral("/lookup")); }

private:
    FakeHttpServer m_http;
    mutable QMutex m_mutex;
    QHash<QString, QString> m_dates;
};

// Endpoints that send every request to the fakes (the NetEase search and
// lyrics to the one NetEase fake; covers named on an image host of the QQ
// Music fake's address).
MusicPlatformEndpoints fakeEndpoints(const FakeQQMusicServer &qqMusic, const FakeNetEaseServer &netEase,
                                     const FakeITunesServer &iTunes);

} // namespace TestSupport
