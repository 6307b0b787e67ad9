/*
 * Turns wall-clock dates into song times and moves the listener's offset between repeated lyric
 * lines. Both jumps read the song time, find the line playing then, collect the start times of
 * lines with matching text and change only lyricsOffset. The recognition anchor stays untouched,
 * so a later recognition keeps the jump.
 */
#include "OrvaneCore/Lyrics/LyricsPlaybackState.h"

#include "OrvaneCore/Support/Text.h"
#include "OrvaneCore/Support/UnicodeRegex.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double fallbackJump = 90;

// Lower case, only Han, Latin and decimal digits: lines that differ only in
// punctuation, spacing or letter case compare equal.
QString repeatKey(const QString &text)
{
    static const UnicodeRegex dropped(QStringLiteral("[^\\p{Han}\\p{Latin}\\p{Nd}]"));
    return dropped.replaceAll(text.toLower(), QString());
}

} // namespace

double LyricsPlaybackState::currentSongTime(const Timestamp &date) const
{
    if (!matchDate)
        return 0;
    return date.secondsSince(*matchDate) + matchOffset - lyricsOffset;
}

void LyricsPlaybackState::synchronizeRecognition(std::optional<Timestamp> date, std::optional<double> offset)
{
    // A NaN or infinite anchor would spoil every later song time, so the old one stays.
    if (!date || !offset || !std::isfinite(date->unixSeconds()) || !std::isfinite(*offset))
        return;
    matchDate = date;
    matchOffset = *offset;
}

std::optional<LyricLine> LyricsPlaybackState::activeLine(const QList<LyricLine> &lines, double songTime)
{
    if (std::isnan(songTime))
        return std::nullopt;
    for (auto it = lines.crbegin(); it != lines.crend(); ++it) {
        if (it->time <= songTime)
            return *it;
    }
    return std::nullopt;
}

QList<double> LyricsPlaybackState::repeatTimesForCurrentLine(const QList<LyricLine> &lyricLines, double songTime) const
{
    QList<double> times;
    if (lyricLines.isEmpty())
        return times;
    const auto current = activeLine(lyricLines, songTime);
    if (!current)
        return times;
    const QString key = repeatKey(current->text);
    // A one-character key would be contained in many unrelated lines; with no times, the jumps use
    // the fixed distance.
    if (Text::graphemeCount(key) < 2)
        return times;
    for (const LyricLine &line : lyricLines) {
        const QString text = repeatKey(line.text);
        if (text.isEmpty())
            continue;
        // Containment either way also accepts a longer or shortened repeat, and the current line
        // itself is in the list.
        if (text.contains(key) || key.contains(text))
            times.append(line.time);
    }
    std::sort(times.begin(), times.end());
    return times;
}

void LyricsPlaybackState::jumpToNextSection(const QList<LyricLine> &lyricLines, const Timestamp &date)
{
    const double t = currentSongTime(date);
    for (const double time : repeatTimesForCurrentLine(lyricLines, t)) {
        // At t = 62 with repeats at 60 and 120, 120 is the first beyond 63; the offset falls by 58
        // and the clock reads 120.
        if (time > t + 1) {
            lyricsOffset -= time - t;
            return;
        }
    }
    lyricsOffset -= fallbackJump;
}

void LyricsPlaybackState::jumpToPreviousSection(const QList<LyricLine> &lyricLines, const Timestamp &date)
{
    const double t = currentSongTime(date);
    const QList<double> times = repeatTimesForCurrentLine(lyricLines, t);
    for (auto it = times.crbegin(); it != times.crend(); ++it) {
        // At t = 62, a line begun at 60 is before 61, so the jump restarts it; at t = 60.5 it is
        // skipped for an earlier repeat.
        if (*it < t - 1) {
            lyricsOffset += t - *it;
            return;
        }
    }
    lyricsOffset += fallbackJump;
}
