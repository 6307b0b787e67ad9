#include "OrvaneCore/Danmaku/DanmakuLaneScheduler.h"

#include <cmath>

namespace DanmakuLaneScheduler {
namespace {

constexpr double shortestTravel = 0.1;

bool isUsableWidth(double width)
{
    return std::isfinite(width) && width > 0;
}

// The lane of an id: the id's magnitude modulo the lane count, taken unsigned
// so that the most negative id has a magnitude too.
int laneFor(qint64 id, int lanes)
{
    const auto bits = static_cast<quint64>(id);
    const quint64 magnitude = id < 0 ? quint64(0) - bits : bits;
    return static_cast<int>(magnitude % static_cast<quint64>(lanes));
}

struct Parameters
{
    double travel;
    double interval;
    double gap;
    double stripWidth; // 0 when no usable width was given
    const QHash<qint64, double> *widths;

    std::optional<double> widthOf(const DanmakuMessage &message) const
    {
        const auto it = widths->constFind(message.id);
        if (it == widths->constEnd() || !isUsableWidth(*it))
            return std::nullopt;
        return *it;
    }

    // The time a message needs at its own speed to move its width plus the gap.
    double clearance(double width) const
    {
        return (gap + width) * travel / (width + stripWidth);
    }

    // From the launch of `earlier` to the launch of `later`.
    double spacing(const DanmakuMessage &earlier, const DanmakuMessage &later) const
    {
        const auto earlierWidth = widthOf(earlier);
        const auto laterWidth = widthOf(later);
        if (stripWidth <= 0 || !earlierWidth || !laterWidth)
            return travel;
        const double s = std::max({interval, clearance(*earlierWidth), clearance(*laterWidth)});
        return s < travel ? s : travel;
    }
};

} // namespace

QList<DanmakuLaneAssignment> schedule(const QList<DanmakuMessage> &messages, int laneCount, double launchInterval,
                                      double travelDuration, std::optional<double> availableWidth,
                                      const QHash<qint64, double> &messageWidths, double minimumGap)
{
    QList<DanmakuMessage> launchOrder(messages.crbegin(), messages.crend());
    QList<DanmakuLaneAssignment> result;
    if (launchOrder.isEmpty())
        return result;

    // Comparisons written so that not-a-number falls back too.
    const Parameters parameters{
        travelDuration > shortestTravel ? travelDuration : shortestTravel,
        launchInterval >= 0 ? launchInterval : 0,
        minimumGap >= 0 ? minimumGap : 0,
        availableWidth && isUsableWidth(*availableWidth) ? *availableWidth : 0.0,
        &messageWidths,
    };
    const int lanes = laneCount >= 2 ? laneCount : 1;

    QList<double> delays;
    delays.reserve(launchOrder.size());
    double cycleDuration = 0;
    if (lanes > 1) {
        for (qsizetype i = 0; i < launchOrder.size(); ++i)
            delays.append(static_cast<double>(i) * parameters.interval);
        cycleDuration = parameters.travel + delays.last();
    } else {
        delays.append(0);
        for (qsizetype i = 1; i < launchOrder.size(); ++i)
            delays.append(delays.last() + parameters.spacing(launchOrder.at(i - 1), launchOrder.at(i)));
        if (launchOrder.size() == 1) {
            cycleDuration = parameters.travel;
        } else {
            // The first message of the next cycle keeps the same spacing
            // behind the last one.
            const double wrapAround = delays.last() + parameters.spacing(launchOrder.last(), launchOrder.first());
            cycleDuration = std::max(parameters.travel, wrapAround);
        }
    }

    result.reserve(launchOrder.size());
    for (qsizetype i = 0; i < launchOrder.size(); ++i) {
        const auto &message = launchOrder.at(i);
        result.append(DanmakuLaneAssignment{message, laneFor(message.id, lanes), delays.at(i), cycleDuration});
    }
    return result;
}

} // namespace DanmakuLaneScheduler
