#pragma once

// Value types handed out by the music-platform look-ups and carried in
// recognition results, the recognition history and the product server's
// messages.

#include "OrvaneCore/Support/Hashing.h"
#include "OrvaneCore/Support/Timestamp.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

// The platform that lyrics came from.
enum class LyricPlatform { qqMusic, netEase };

QString toString(LyricPlatform platform); // "qq", "netease"
// Accepts exactly the two raw values (case-sensitive).
std::optional<LyricPlatform> lyricPlatformFromString(const QString &raw);

// Where a song's lyrics came from.
struct LyricSourceReference
{
    LyricPlatform platform = LyricPlatform::qqMusic;
    QString songID; // QQ Music: the song mid; NetEase Cloud Music: the decimal song id

    // Exactly the keys "platform" and "songID", both required.
    static LyricSourceReference fromJson(const QJsonObject &object);
    QJsonObject toJson() const;

    bool operator==(const LyricSourceReference &) const = default;
};

// Lyrics found for a song.
struct LyricFetchResult
{
    QString lyrics;
    std::optional<LyricSourceReference> source;
    std::optional<QString> title;
    std::optional<QString> artist;
    std::optional<QString> album;
    std::optional<qint64> rulesetVersion;

    bool operator==(const LyricFetchResult &) const = default;
};

// Whether a platform song can be played there.
enum class MusicPlatformPlaybackAvailability { playable, preview, unavailable };

inline bool canOpen(MusicPlatformPlaybackAvailability availability)
{
    return availability != MusicPlatformPlaybackAvailability::unavailable;
}

// A platform song that matches a recognised song.
struct MusicPlatformPlaybackMatch
{
    QString songID;
    MusicPlatformPlaybackAvailability availability = MusicPlatformPlaybackAvailability::playable;

    bool operator==(const MusicPlatformPlaybackMatch &) const = default;
};

inline size_t qHash(const MusicPlatformPlaybackMatch &match, size_t seed = 0) noexcept
{
    return hashFields(seed, match.songID, match.availability);
}

// Album, artwork and release date resolved for a song.
struct MusicPlatformResolvedSongMetadata
{
    std::optional<QString> albumName;
    std::optional<QString> artworkURL; // as text, not parsed
    std::optional<Timestamp> releaseDate;

    bool operator==(const MusicPlatformResolvedSongMetadata &) const = default;
};

inline size_t qHash(const MusicPlatformResolvedSongMetadata &metadata, size_t seed = 0) noexcept
{
    return hashFields(seed, metadata.albumName, metadata.artworkURL, metadata.releaseDate);
}

// A lyric fragment heard in a clip of the stream.
struct LyricSnippet
{
    QString text;
    std::optional<double> start; // seconds from the clip's start
    std::optional<double> end;
    double confidenceScore = 0;

    bool operator==(const LyricSnippet &) const = default;
};

inline size_t qHash(const LyricSnippet &snippet, size_t seed = 0) noexcept
{
    return hashFields(seed, snippet.text, snippet.start, snippet.end, snippet.confidenceScore);
}

// A song identified from lyric snippets.
struct LyricResolvedSong
{
    QString title;
    QString artist;
    std::optional<QString> album;
    QString lyrics;
    QString matchedSnippet;
    double confidenceScore = 0;
    std::optional<double> estimatedSongOffsetAtClipStart;
    QString source; // "qq" or "netease"
    qint64 originalIndex = 0;
    qint64 matchedSnippetsCount = 0;
    std::optional<QString> artworkURL;
    std::optional<Timestamp> releaseDate;

    bool operator==(const LyricResolvedSong &) const = default;
};

inline size_t qHash(const LyricResolvedSong &song, size_t seed = 0) noexcept
{
    return hashFields(seed, song.title, song.artist, song.album, song.lyrics, song.matchedSnippet,
                      song.confidenceScore, song.estimatedSongOffsetAtClipStart, song.source, song.originalIndex,
                      song.matchedSnippetsCount, song.artworkURL, song.releaseDate);
}

// Identifies the rule set that cross-platform matching follows.
namespace CrossPlatformMatchingRules {
inline constexpr int version = 1;
const QStringList &parityCaseIDs();
} // namespace CrossPlatformMatchingRules
