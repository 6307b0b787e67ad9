#pragma once

#include "OrvaneCore/Support/Timestamp.h"

#include <cmath>
#include <optional>

// When the synced lyrics list scrolls by itself. A manual scroll pauses
// automatic scrolling until `resumeDelay` seconds after the last manual
// scroll; then the list returns to whatever line is active by then.
template<typename LineID>
struct LyricsAutoScrollState
{
    double resumeDelay = 0;
    std::optional<Timestamp> userScrollResumeDate; // set while paused
    std::optional<LineID> lastAutoScrolledLineID;

    // Starts or extends the pause. A negative or NaN delay counts as 0.
    void recordUserScroll(const Timestamp &date)
    {
        const double delay = std::isnan(resumeDelay) || resumeDelay < 0 ? 0 : resumeDelay;
        userScrollResumeDate = date.addingSeconds(delay);
    }

    // Asked on every tick of the lyric timeline: the line to scroll to, if any.
    std::optional<LineID> targetForPeriodicAutoScroll(const LineID &activeLineID, const Timestamp &date)
    {
        if (userScrollResumeDate) {
            // At the end of a pause the list returns to the active line, even
            // when it was the last one scrolled to.
            if (date >= *userScrollResumeDate)
                return recordAutoScrollTarget(activeLineID);
            return std::nullopt;
        }
        if (lastAutoScrolledLineID == activeLineID)
            return std::nullopt;
        return recordAutoScrollTarget(activeLineID);
    }

    // Asked when the view's own resume timer fires after a manual scroll.
    std::optional<LineID> targetForUserScrollResume(const LineID &activeLineID, const Timestamp &date)
    {
        if (!userScrollResumeDate || date < *userScrollResumeDate)
            return std::nullopt;
        return recordAutoScrollTarget(activeLineID);
    }

    bool operator==(const LyricsAutoScrollState &) const = default;

private:
    LineID recordAutoScrollTarget(const LineID &lineID)
    {
        userScrollResumeDate.reset();
        lastAutoScrolledLineID = lineID;
        return lineID;
    }
};
