/*
 * Derives the display lines from the now-playing fields, taking the first usable text in a fixed
 * order of preference. The menu-bar text is a shortened primaryText, so a change to that order
 * affects both.
 */
#include "OrvaneCore/Display/NowPlayingDisplayModel.h"

#include "OrvaneCore/Support/Text.h"

namespace {

constexpr qsizetype menuBarTextLimit = 18;

QString matchingText()
{
    return QStringLiteral("正在识别歌曲...");
}

} // namespace

QString NowPlayingDisplayModel::defaultStationName()
{
    return QStringLiteral("鸥帆 FM");
}

QString NowPlayingDisplayModel::primaryText() const
{
    if (isMatching)
        return matchingText();
    // For a blank lyric line, title "Song" and station "X" this yields "Song".
    for (const auto &candidate : {lyricLine, songTitle, std::optional<QString>(stationName)}) {
        if (const auto text = Text::nonBlank(candidate))
            return *text;
    }
    return defaultStationName();
}

QString NowPlayingDisplayModel::secondaryText() const
{
    const auto station = Text::nonBlank(stationName);
    if (isMatching)
        return station.value_or(QStringLiteral("采集当前电台音频"));
    const auto artist = Text::nonBlank(artistName);
    const auto title = Text::nonBlank(songTitle);
    // Both parts are needed: a title without an artist falls back to the station.
    if (artist && title)
        return *artist + QStringLiteral(" - ") + *title;
    return station.value_or(QStringLiteral("准备播放"));
}

QString NowPlayingDisplayModel::menuBarText() const
{
    const QString text = primaryText();
    if (Text::graphemeCount(text) <= menuBarTextLimit)
        return text;
    // 18 characters stay whole; 19 become the first 17 plus three dots, 20 in all. Counting
    // graphemes keeps a combined emoji from being split.
    return Text::graphemePrefix(text, menuBarTextLimit - 1) + QStringLiteral("...");
}
