/*
 * Does the stateless arithmetic for how many picker chips fit a width and for how small, how large
 * and where the window may be; fittedWindowGeometry() takes its lower size limit from
 * minimumWindowSize(), so the two agree.
 */
#include "ViewModels/MainWindowLayoutMetrics.h"

#include <algorithm>
#include <cmath>

int MainWindowLayoutMetrics::recognitionCandidateCount(double availableWidth, int availableCount)
{
    constexpr double chipWidth = 72;
    constexpr double gap = 6;
    constexpr int maximumChips = 4;
    if (availableCount <= 0)
        return 0;
    const double usable = std::isnan(availableWidth) || availableWidth < 0 ? 0 : availableWidth;
    // The last chip needs no gap after it, so one gap is added before dividing: 138 points give
    // 144 / 72 = 2 chips, 137 give 1.
    const double slots = std::floor((usable + gap) / chipWidth);
    // The limit is tested on the double, since converting an infinite or huge value to int is
    // undefined.
    const int fitting = slots >= maximumChips ? maximumChips : std::max(1, static_cast<int>(slots));
    return std::min({fitting, availableCount, maximumChips});
}

namespace {

QSize roomInside(const QRect &available, const QMargins &frame)
{
    return QSize(available.width() - frame.left() - frame.right(), available.height() - frame.top() - frame.bottom());
}

} // namespace

QSize MainWindowLayoutMetrics::minimumWindowSize(const QRect &available, const QMargins &frame)
{
    if (!available.isValid())
        return preferredMinimumWindowSize;
    // The floor is applied last so that it wins: room of 1366 × 738 gives 980 × 738, room of 600 ×
    // 400 gives 640 × 480.
    return preferredMinimumWindowSize.boundedTo(roomInside(available, frame)).expandedTo(smallestWindowSize);
}

QRect MainWindowLayoutMetrics::fittedWindowGeometry(const QRect &geometry, const QRect &available,
                                                    const QMargins &frame)
{
    if (!available.isValid())
        return geometry;
    const QSize size = geometry.size().boundedTo(roomInside(available, frame)).expandedTo(minimumWindowSize(available, frame));
    // The frame's left (top) edge no further left (up) than the area's, its
    // right (bottom) edge no further right (down) where the size allows.
    const auto kept = [](int start, int length, int low, int high) {
        // QRect's right() and bottom() are inclusive, hence the + 1: with low 0, high 1919 and
        // length 1000, a start of 1200 becomes 920. The outer max makes the low edge win when the
        // length exceeds the room.
        return std::max(low, std::min(start, high + 1 - length));
    };
    const int x = kept(geometry.x(), size.width() + frame.right(), available.left() + frame.left(), available.right());
    const int y = kept(geometry.y(), size.height() + frame.bottom(), available.top() + frame.top(), available.bottom());
    return QRect(QPoint(x, y), size);
}
