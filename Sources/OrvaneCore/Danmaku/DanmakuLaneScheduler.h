#pragma once

#include "OrvaneCore/Danmaku/DanmakuMessage.h"

#include <QHash>
#include <QList>

#include <optional>

// Where and when one message flies on the rail.
struct DanmakuLaneAssignment
{
    DanmakuMessage message;
    int lane = 0;
    double delay = 0;         // seconds from the start of each cycle
    double cycleDuration = 0; // the same for every assignment of one schedule

    bool operator==(const DanmakuLaneAssignment &) const = default;
};

// Lays out a list of messages on the rail. A message of width w crosses a
// strip of width W in the travel duration, moving at (W + w) / travel points
// per second; on one lane each message is launched once the one before it
// (and, for the next cycle, the last one) has cleared its own width plus the
// minimum gap, but never sooner than the launch interval nor later than the
// travel duration.
namespace DanmakuLaneScheduler {

// The newest (last) message is launched first; the result is in launch order.
// Widths are looked up by message id; without a usable strip width or a
// message's width the spacing is the travel duration.
QList<DanmakuLaneAssignment> schedule(const QList<DanmakuMessage> &messages, int laneCount, double launchInterval,
                                      double travelDuration, std::optional<double> availableWidth,
                                      const QHash<qint64, double> &messageWidths, double minimumGap);

} // namespace DanmakuLaneScheduler
