#pragma once

#include "OrvaneCore/Lyrics/LyricLine.h"
#include "OrvaneCore/Support/Timestamp.h"

#include <QList>

#include <optional>

// The song clock of the lyrics: anchored to a recognition (the song was at
// matchOffset seconds at matchDate) and corrected by the listener's offset.
struct LyricsPlaybackState
{
    std::optional<Timestamp> matchDate;
    double matchOffset = 0;
    double lyricsOffset = 0; // subtracted from the song time

    // (date - matchDate) + matchOffset - lyricsOffset; 0 without a match date.
    // Not clamped.
    double currentSongTime(const Timestamp &date) const;

    // Re-anchors the clock when both values are present and finite; otherwise
    // keeps the previous anchor. The listener's offset is kept either way.
    void synchronizeRecognition(std::optional<Timestamp> date, std::optional<double> offset);

    void adjustLyricsBackward() { lyricsOffset += 1; } // earlier lines show
    void adjustLyricsForward() { lyricsOffset -= 1; }  // later lines show
    void resetLyricsOffset() { lyricsOffset = 0; }

    // Moves the clock to the next / previous repeat of the current line (such
    // as the next chorus), else 90 s ahead / back. `lyricLines` sorted by time.
    void jumpToNextSection(const QList<LyricLine> &lyricLines, const Timestamp &date);
    void jumpToPreviousSection(const QList<LyricLine> &lyricLines, const Timestamp &date);

    // The latest line that has started at the song time (of several with the
    // same start, the last in the list); none before the first line or for NaN.
    static std::optional<LyricLine> activeLine(const QList<LyricLine> &lines, double songTime);

    bool operator==(const LyricsPlaybackState &) const = default;

private:
    QList<double> repeatTimesForCurrentLine(const QList<LyricLine> &lyricLines, double songTime) const;
};
