#pragma once

#include "OrvaneCore/Support/Http.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

// The base addresses of every music-platform request, injected as one value so
// that tests can point each platform at a server of their own. A base has no
// trailing path; endpoint paths are appended as text.
struct MusicPlatformEndpoints
{
    QString qqMusicAPI;    // search and lyrics
    QString qqMusicImages; // album covers
    QString netEaseSearch; // song search (https)
    QString netEaseLyrics; // lyrics (plain http: the request carries no secret)
    QString iTunesLookup;  // release dates by Apple Music id

    static MusicPlatformEndpoints production();

    bool operator==(const MusicPlatformEndpoints &) const = default;
};

// Building blocks of the platforms' request addresses.
namespace MusicPlatformRequests {

// The browser the platforms' web pages expect to talk to.
inline constexpr char browserUserAgent[] =
    "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/122.0.0.0 Safari/537.36";
inline constexpr char plainUserAgent[] = "Mozilla/5.0";
inline constexpr char qqMusicReferer[] = "https://y.qq.com/";
inline constexpr char netEaseSearchReferer[] = "https://music.163.com/";
inline constexpr char netEaseLyricsReferer[] = "http://music.163.com";
// The token the QQ Music web pages send when nobody is logged in.
inline constexpr int qqMusicAnonymousToken = 5381;

// One query item; the value is percent-encoded when the address is built.
struct QueryItem
{
    QString name;
    QString value;
};

// base + path + "?" + the items, each value percent-encoded by hand (a space
// becomes "%20"; "&", "=", "+" and "#" are encoded too), so that the server
// reads every value back exactly. A base with a trailing "/" is accepted.
QString address(const QString &base, const QString &path, const QList<QueryItem> &items);
// The text percent-encoded for a path segment or a query value.
QString encoded(const QString &text);
// The fixed items that the QQ Music web pages add to every API request.
QList<QueryItem> qqMusicWebPageItems();

// Larger answers take the failure path.
inline constexpr qint64 maximumAnswerSize = 2 * 1024 * 1024;

// A GET of the address with the given headers (none when empty), a time-out
// for the server's silence, the size cap, and redirects followed as a browser
// would; none when the text is no absolute URL.
std::optional<Http::Request> request(const QString &address, std::chrono::milliseconds timeout,
                                     const QByteArray &referer = {}, const QByteArray &userAgent = {},
                                     const QByteArray &accept = {});

} // namespace MusicPlatformRequests
