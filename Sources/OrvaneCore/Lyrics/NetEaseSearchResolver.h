#pragma once

#include "OrvaneCore/Lyrics/MusicPlatformTypes.h"
#include "OrvaneCore/Support/Http.h"
#include "OrvaneCore/Support/Timestamp.h"

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// One parsed NetEase Cloud Music search result.
struct NetEaseSearchSong
{
    QString id;
    QString title;
    QString artist;
    std::optional<QString> album;
    std::optional<QString> artworkURL;
    std::optional<Timestamp> releaseDate;
    MusicPlatformPlaybackAvailability playbackAvailability = MusicPlatformPlaybackAvailability::playable;

    bool operator==(const NetEaseSearchSong &) const = default;
};

inline size_t qHash(const NetEaseSearchSong &song, size_t seed = 0) noexcept
{
    return hashFields(seed, song.id, song.title, song.artist, song.album, song.artworkURL, song.releaseDate,
                      song.playbackAvailability);
}

// The NetEase Cloud Music song search: request, answer and the order of
// playback matches.
namespace NetEaseSearchResolver {

// GET <base>/api/cloudsearch/pc?s=&type=1&offset=&limit= with a 10 s
// time-out and the web site's Referer; none when no URL can be formed.
std::optional<Http::Request> makeSearchRequest(const QString &base, const QString &keyword, int limit, int offset);

// The songs of a search answer in their order. A body of another shape gives
// no songs; a body that is not JSON throws DecodingError.
QList<NetEaseSearchSong> parseSongs(const QByteArray &body);

// The ordering key of playback matches: title, artist and album agreement
// minus points for compilation and live versions.
int matchPriority(const QString &queryTitle, const QString &queryArtist, const QString &songTitle,
                  const QString &songArtist, const std::optional<QString> &songAlbum);

// Lower case without punctuation, symbols and white space.
QString normalized(const QString &text);

// The pieces of the answer's reading.
std::optional<NetEaseSearchSong> parseSong(const QJsonObject &song, const QHash<QString, QJsonObject> &privilegeLookup);
QHash<QString, QJsonObject> makePrivilegeLookup(const std::optional<QList<QJsonObject>> &privileges);
bool hasFreeTrial(const std::optional<QJsonObject> &privilege);
bool hasAudioTier(const QJsonObject &song);
MusicPlatformPlaybackAvailability playbackAvailability(const QJsonObject &song,
                                                       const std::optional<QJsonObject> &privilege);

} // namespace NetEaseSearchResolver
