#pragma once

// Value types used inside the music-platform service only.

#include "OrvaneCore/Lyrics/MusicPlatformTypes.h"

// How closely a platform search result must match the queried song.
enum class MatchStrictness { strict, titleOnly, fuzzy };

// The label written into lyric look-up log lines.
QString logLabel(MatchStrictness strictness);

// The platform of a search result.
enum class MusicSearchPlatform { qqMusic, netEase };

QString toString(MusicSearchPlatform platform); // "QQMusic", "NetEase"
std::optional<MusicSearchPlatform> musicSearchPlatformFromString(const QString &raw);
LyricPlatform toLyricPlatform(MusicSearchPlatform platform);

// One QQ Music or NetEase Cloud Music search result. Two candidates are the
// same search hit when their platform and id are equal (isSameHit).
struct MusicSearchCandidate
{
    MusicSearchPlatform platform = MusicSearchPlatform::qqMusic;
    QString id;                        // QQ Music: the song mid; NetEase: the song id
    std::optional<QString> playbackID; // QQ Music: the numeric song id
    QString title;
    QString artist;
    std::optional<QString> album;
    std::optional<QString> artworkURL;
    std::optional<Timestamp> releaseDate;
    MusicPlatformPlaybackAvailability playbackAvailability = MusicPlatformPlaybackAvailability::playable;

    bool isSameHit(const MusicSearchCandidate &other) const { return platform == other.platform && id == other.id; }
    bool operator==(const MusicSearchCandidate &) const = default;
};

inline size_t qHash(const MusicSearchCandidate &candidate, size_t seed = 0) noexcept
{
    return hashFields(seed, toString(candidate.platform), candidate.id, candidate.playbackID, candidate.title,
                      candidate.artist, candidate.album, candidate.artworkURL, candidate.releaseDate,
                      candidate.playbackAvailability);
}

// A candidate whose lyrics were fetched.
struct LyricsSearchHit
{
    MusicSearchCandidate candidate;
    QString lyrics;
    int metadataPriority = 0;
    int contentQuality = 0;

    bool operator==(const LyricsSearchHit &) const = default;
};
