/*
 * Describes the menu-bar strip as data: its items, its width, the control under a pointer and the
 * slice of title to draw. The width and the hit test use the same constants and control list, so a
 * change there moves both. The items stand in another order than the controls, so look one up by
 * kind, not by position.
 */
#include "OrvaneCore/Display/StatusBarInlineLayoutModel.h"

#include "OrvaneCore/Support/Text.h"

#include <cmath>

using Kind = StatusBarInlineItem::Kind;

QString StatusBarInlineLayoutModel::title(const NowPlayingDisplayModel &displayModel)
{
    // While matching, lyric, artist and song are passed over. Otherwise the lyric wins, and an
    // artist without a song title falls through to the menu-bar text.
    if (!displayModel.isMatching) {
        if (const auto lyric = Text::nonBlank(displayModel.lyricLine))
            return *lyric;
        const auto artist = Text::nonBlank(displayModel.artistName);
        const auto songTitle = Text::nonBlank(displayModel.songTitle);
        if (artist && songTitle)
            return *artist + QStringLiteral(" - ") + *songTitle;
    }
    return displayModel.menuBarText();
}

StatusBarInlineLayoutModel::StatusBarInlineLayoutModel(const NowPlayingDisplayModel &displayModel, bool isPlaying,
                                                       bool isFavorite)
{
    const auto symbol = [](const char16_t *name) { return std::optional<QString>(QString::fromUtf16(name)); };
    items = {
        {Kind::nowPlaying, title(displayModel), std::nullopt, QStringLiteral("正在播放")},
        {Kind::previous, std::nullopt, symbol(u"backward.end.fill"), QStringLiteral("上一首")},
        {Kind::playPause, std::nullopt, symbol(isPlaying ? u"pause.fill" : u"play.fill"),
         isPlaying ? QStringLiteral("暂停") : QStringLiteral("播放")},
        {Kind::next, std::nullopt, symbol(u"forward.end.fill"), QStringLiteral("下一首")},
        {Kind::favorite, std::nullopt, symbol(isFavorite ? u"heart.fill" : u"heart"),
         isFavorite ? QStringLiteral("取消收藏") : QStringLiteral("添加收藏")},
        {Kind::recognize, std::nullopt, symbol(u"waveform.badge.magnifyingglass"), QStringLiteral("识别歌曲")},
    };
}

std::optional<StatusBarInlineItem> StatusBarInlineLayoutModel::item(Kind kind) const
{
    for (const auto &candidate : items) {
        if (candidate.kind == kind)
            return candidate;
    }
    return std::nullopt;
}

namespace StatusBarInlineClickMap {

double contentWidth(bool showsTitle)
{
    const auto count = static_cast<double>(controls.size());
    const double gaps = showsTitle ? count : count - 1;
    // With the title there is one more gap: 12 + 90 + 25 + 2 + 118 = 247 points. Without it: 12 +
    // 90 + 20 = 122.
    double width = 2 * horizontalPadding + count * controlWidth + gaps * controlSpacing;
    if (showsTitle)
        width += titleLeadingInset + StatusBarInlineMetrics::scrollingTitleWidth;
    return width;
}

std::optional<Kind> kind(double x, bool showsTitle)
{
    // Comparisons with not-a-number are false, so without this test it would pass the whole loop
    // and hit the title.
    if (std::isnan(x) || x < 0)
        return std::nullopt;
    // Zones are tried left to right, so each starts where the one before ended: the first ends at
    // 26.5, the second at 49.5, the fifth at 118.5.
    for (size_t k = 0; k < controls.size(); ++k) {
        // The zone of control k ends half a gap after the control.
        const double end = horizontalPadding + static_cast<double>(k + 1) * (controlWidth + controlSpacing)
            - controlSpacing / 2;
        if (x < end)
            return controls[k];
    }
    if (showsTitle)
        return Kind::nowPlaying;
    return std::nullopt;
}

} // namespace StatusBarInlineClickMap

namespace StatusBarInlineScrollingText {

bool shouldScroll(const QString &text)
{
    return Text::graphemeCount(Text::trimmed(text)) > StatusBarInlineMetrics::scrollingTitleLength;
}

QString frame(const QString &text, qint64 tick)
{
    const QString trimmed = Text::trimmed(text);
    // Cutting by grapheme keeps a character made of several code units whole.
    const QStringList characters = Text::graphemes(trimmed);
    const qsizetype length = StatusBarInlineMetrics::scrollingTitleLength;
    if (characters.size() <= length)
        return trimmed;
    // With 12 characters the start stops at 3, so tick 3 and later ones show the last nine.
    const qsizetype start = tick <= 0 ? 0 : qMin<qint64>(tick, characters.size() - length);
    return characters.mid(start, length).join(QString());
}

} // namespace StatusBarInlineScrollingText
