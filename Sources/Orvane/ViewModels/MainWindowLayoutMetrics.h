#pragma once

#include <QMargins>
#include <QRect>
#include <QSize>

// Layout arithmetic of the main window.
namespace MainWindowLayoutMetrics {

// The least size of the window's content where the screen has room for it.
inline constexpr QSize preferredMinimumWindowSize{980, 760};
// Below this the window does not shrink, whatever the screen.
inline constexpr QSize smallestWindowSize{640, 480};

// The least size of the window's content on a screen whose area without
// panels is `available`, with the desktop's window frame (title bar and
// borders) around it: 980 × 760, or what the area leaves beside the frame
// where that is smaller. The pages scroll in what remains.
QSize minimumWindowSize(const QRect &available, const QMargins &frame);

// The window's content rectangle `geometry` moved and shrunk as little as
// needed for it and its frame to lie inside `available` (as far as the
// smallest size allows).
QRect fittedWindowGeometry(const QRect &geometry, const QRect &available, const QMargins &frame);

// How many of `availableCount` versions the result card's picker shows as
// chips in `availableWidth` points: 72 points per chip with its 6-point gap,
// at least one when there is any, at most four. A negative or NaN width
// counts as 0; an infinite one leaves only the count and the four-chip limit.
int recognitionCandidateCount(double availableWidth, int availableCount);

} // namespace MainWindowLayoutMetrics
