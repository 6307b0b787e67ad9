/*
 * Chooses the wait before the next recognition from two counters. A match clears the failures, and
 * a new song also clears the tail checks; a failure uses up the tail checks, so lyric timing stays
 * off until a new song is matched.
 */
#include "OrvaneCore/Recognition/AutoRecognitionPolicy.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

constexpr double defaultDelay = 120;
constexpr double tailCheckDelay = 25;
constexpr double afterLyricsEnd = 15;
constexpr double shortestLyricDelay = 15;
constexpr int maximumTailChecks = 2;
constexpr std::array<double, 4> failureDelays{60, 120, 240, 300};

} // namespace

double AutoRecognitionPolicy::matched(std::optional<double> position, std::optional<double> lyricEnd, bool newSong)
{
    m_failures = 0;
    if (newSong)
        m_tailChecks = 0;
    if (!position || !std::isfinite(*position) || *position < 0 || !lyricEnd || !std::isfinite(*lyricEnd))
        return defaultDelay;

    // With lyrics ending at 200 and the position at 150, the wait is 65 seconds; from 215 on, the
    // re-checks begin.
    const double remaining = *lyricEnd + afterLyricsEnd - *position;
    if (remaining <= 0) {
        if (m_tailChecks >= maximumTailChecks)
            return defaultDelay;
        ++m_tailChecks;
        return tailCheckDelay;
    }
    if (m_tailChecks > 0)
        return defaultDelay;
    return std::clamp(remaining, shortestLyricDelay, defaultDelay);
}

double AutoRecognitionPolicy::failed()
{
    ++m_failures;
    m_tailChecks = maximumTailChecks;
    const auto index = std::min<size_t>(size_t(m_failures - 1), failureDelays.size() - 1);
    return failureDelays[index];
}
