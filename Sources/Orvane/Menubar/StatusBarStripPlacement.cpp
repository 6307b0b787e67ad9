#include "Menubar/StatusBarStripPlacement.h"

#include <algorithm>
#include <array>
#include <utility>

namespace StatusBarStripPlacement {

Edge trayEdge(const QRect &icon, const QRect &screen)
{
    // Distances from the icon to each edge; the first of equal ones wins, and
    // a tray at the bottom is the more common one.
    const std::array<std::pair<Edge, int>, 4> distances{{
        {Edge::bottom, screen.bottom() - icon.bottom()},
        {Edge::top, icon.top() - screen.top()},
        {Edge::right, screen.right() - icon.right()},
        {Edge::left, icon.left() - screen.left()},
    }};
    return std::min_element(distances.begin(), distances.end(),
                            [](const auto &a, const auto &b) { return a.second < b.second; })
        ->first;
}

namespace {

// `start` moved so that [start, start + length) lies within [low, high]
// where it can; a range shorter than `length` keeps its low end.
int keptWithin(int start, int length, int low, int high)
{
    return std::max(low, std::min(start, high + 1 - length));
}

} // namespace

QRect place(const QRect &givenIcon, const QSize &strip, const QRect &screen, const QRect &available)
{
    const QRect icon = givenIcon.isValid() ? givenIcon : QRect(givenIcon.topLeft(), QSize(1, 1));
    // A screen without a known available area is available whole.
    const QRect area = available.isValid() ? available : screen;
    // Off the icon by the gap, and off the panel the icon stands in (the part
    // of the screen outside the available area) where that is further.
    const int alongX = keptWithin(icon.left(), strip.width(), area.left(), area.right());
    const int alongY = keptWithin(icon.top(), strip.height(), area.top(), area.bottom());
    QPoint origin;
    switch (trayEdge(icon, screen)) {
    case Edge::bottom:
        origin = QPoint(alongX, std::min(icon.top() - gap, area.bottom() + 1) - strip.height());
        break;
    case Edge::top:
        origin = QPoint(alongX, std::max(icon.bottom() + 1 + gap, area.top()));
        break;
    case Edge::left:
        origin = QPoint(std::max(icon.right() + 1 + gap, area.left()), alongY);
        break;
    case Edge::right:
        origin = QPoint(std::min(icon.left() - gap, area.right() + 1) - strip.width(), alongY);
        break;
    }
    return QRect(origin, strip);
}

} // namespace StatusBarStripPlacement
