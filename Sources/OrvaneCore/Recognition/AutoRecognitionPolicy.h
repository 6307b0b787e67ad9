#pragma once

#include <optional>

// How long to wait before the next automatic recognition: aimed just after
// the end of the song's timed lyrics after a match, backing off after
// failures.
class AutoRecognitionPolicy
{
public:
    AutoRecognitionPolicy() = default;

    // Failed automatic recognitions in a row.
    int failures() const { return m_failures; }
    // True when a lyric-based delay may replace a longer one already scheduled.
    bool canShortenForLyrics() const { return m_failures == 0 && m_tailChecks == 0; }

    // The delay in seconds after a match. `position`: the song position now;
    // `lyricEnd`: where the timed lyrics end (LyricEndEstimator); `newSong`:
    // the match is another song than the previous one.
    double matched(std::optional<double> position, std::optional<double> lyricEnd, bool newSong);
    // The back-off delay in seconds after a failed automatic recognition.
    double failed();

    bool operator==(const AutoRecognitionPolicy &) const = default;

private:
    int m_failures = 0;
    // Re-checks made after the current song's lyrics ran out.
    int m_tailChecks = 0;
};
