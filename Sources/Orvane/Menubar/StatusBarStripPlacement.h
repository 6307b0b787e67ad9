#pragma once

#include <QRect>
#include <QSize>

// Where the strip window opens beside the tray icon that opened it: on the
// icon's side away from the screen edge its tray stands at (above a tray at
// the bottom, below one at the top, right of one at the left, left of one at
// the right), a few points off the icon, and never over it. Along the tray it
// starts at the icon and is kept inside the screen's available area.
namespace StatusBarStripPlacement {

// Points between the icon and the strip.
inline constexpr int gap = 4;

enum class Edge { top, bottom, left, right };

// The screen edge nearest to the icon: the tray's edge.
Edge trayEdge(const QRect &icon, const QRect &screen);

// `icon` in screen coordinates (an empty or invalid one stands for the
// pointer's position at the click); `screen` the whole screen, `available`
// its area without panels.
QRect place(const QRect &icon, const QSize &strip, const QRect &screen, const QRect &available);

} // namespace StatusBarStripPlacement
