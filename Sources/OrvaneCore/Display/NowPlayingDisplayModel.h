#pragma once

#include "OrvaneCore/Support/Timestamp.h"

#include <QString>
#include <QUrl>

#include <optional>

// What the listener is told about what is on now: the station, the song
// recognised on it, the current lyric line and whether a recognition runs.
// The texts it derives trim every field first and treat an absent text and
// one that trims to nothing alike; none of them is ever empty.
struct NowPlayingDisplayModel
{
    // Shown when there is nothing better to show.
    static QString defaultStationName();

    QString stationName;
    std::optional<QString> songTitle;
    std::optional<QString> artistName;
    std::optional<QString> songAlbumName;
    std::optional<QString> songRecognitionSource;
    std::optional<Timestamp> songReleaseDate;
    std::optional<QUrl> songAppleMusicURL;
    std::optional<QString> lyricLine;
    bool isMatching = false;

    // The main line: the recognition notice while matching, else the lyric
    // line, the song title or the station name.
    QString primaryText() const;
    // The line under it: the station while matching, else "artist - title",
    // the station name or a placeholder.
    QString secondaryText() const;
    // The main line cut to at most 20 user-perceived characters.
    QString menuBarText() const;

    bool operator==(const NowPlayingDisplayModel &) const = default;
};
