#pragma once

// The menu-bar strip: five small controls and the now-playing title, which
// scrolls when it is long. Geometry and text only; the strip draws itself.

#include "OrvaneCore/Display/NowPlayingDisplayModel.h"

#include <QList>
#include <QString>

#include <array>
#include <optional>

struct StatusBarInlineItem
{
    enum class Kind { nowPlaying, previous, playPause, next, favorite, recognize };

    Kind kind = Kind::nowPlaying;
    std::optional<QString> title;           // only for nowPlaying
    std::optional<QString> systemImageName; // absent for nowPlaying
    QString accessibilityLabel;

    bool operator==(const StatusBarInlineItem &) const = default;
};

struct StatusBarInlineLayoutModel
{
    // Always six items: the title first, then previous, play/pause, next,
    // favourite and recognise.
    QList<StatusBarInlineItem> items;

    StatusBarInlineLayoutModel(const NowPlayingDisplayModel &displayModel, bool isPlaying, bool isFavorite);

    std::optional<StatusBarInlineItem> item(StatusBarInlineItem::Kind kind) const;

    // The title shown in the strip: the lyric line or "artist - title" when
    // not recognising, else the model's menu-bar text. Never blank; not
    // shortened (the strip scrolls it).
    static QString title(const NowPlayingDisplayModel &displayModel);

    bool operator==(const StatusBarInlineLayoutModel &) const = default;
};

namespace StatusBarInlineMetrics {
inline constexpr int controlItemLength = 12;
inline constexpr int scrollingTitleLength = 9; // characters visible at once
inline constexpr double scrollingTitleWidth = 118;
inline constexpr double scrollingTitleInterval = 0.35; // seconds per scrolling step
} // namespace StatusBarInlineMetrics

// The strip's geometry in points, for mapping a pointer position to a control.
namespace StatusBarInlineClickMap {
inline constexpr double horizontalPadding = 6;
inline constexpr double controlWidth = 18;
inline constexpr double controlHeight = 22;
inline constexpr double controlSpacing = 5;
inline constexpr double titleLeadingInset = 2;
// Left to right; the title follows the last one.
inline constexpr std::array<StatusBarInlineItem::Kind, 5> controls{
    StatusBarInlineItem::Kind::recognize, StatusBarInlineItem::Kind::favorite, StatusBarInlineItem::Kind::previous,
    StatusBarInlineItem::Kind::playPause, StatusBarInlineItem::Kind::next};

double contentWidth(bool showsTitle);
// Each control's zone reaches to the middle of the gaps beside it; the first
// also covers the left padding, the title everything right of the last one.
// Negative and not-a-number positions hit nothing.
std::optional<StatusBarInlineItem::Kind> kind(double x, bool showsTitle);
} // namespace StatusBarInlineClickMap

namespace StatusBarInlineScrollingText {
bool shouldScroll(const QString &text);
// The visible window of the trimmed text at a scrolling tick: it moves one
// character per tick and stops at the end.
QString frame(const QString &text, qint64 tick);
} // namespace StatusBarInlineScrollingText
