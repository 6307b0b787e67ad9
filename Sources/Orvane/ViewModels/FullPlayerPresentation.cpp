/*
 * Maps plain values to the card choice, texts, sizes, menu entries and colours of the now-playing
 * screens. Nothing is stored between calls, so they can come in any order. Layout::make settles
 * the card slot first and derives the compact flag from it, and cachesStillParts takes a slot of
 * the same kind to decide on caching. Measured or computed numbers may be NaN, and several
 * functions give that case its own result. The mini player colours are the exception to plain
 * inputs: they read the current NeonColors palette on each call.
 */
#include "ViewModels/FullPlayerPresentation.h"

#include "Design/NeonColors.h"
#include "OrvaneCore/Support/OutsideNumber.h"
#include "OrvaneCore/Support/Text.h"

#include <algorithm>
#include <cmath>

namespace FullPlayerPresentation {

QString toString(CardSlot slot)
{
    switch (slot) {
    case CardSlot::none: return QString();
    case CardSlot::failure: return QStringLiteral("failure");
    case CardSlot::progress: return QStringLiteral("progress");
    case CardSlot::result: return QStringLiteral("result");
    }
    // Every enumerator returns above, and reaching this point is undefined behaviour, so a new
    // slot needs its own case.
    Q_UNREACHABLE();
}

Layout Layout::make(bool hasFailureCard, bool hasProgressCard, bool showsLyricsPanel)
{
    Layout layout;
    if (hasFailureCard)
        layout.cardSlot = CardSlot::failure;
    else if (hasProgressCard)
        layout.cardSlot = CardSlot::progress;
    else if (showsLyricsPanel)
        layout.cardSlot = CardSlot::result;
    // The panel flag is independent of which card won: make(false, true, true) gives the progress
    // card, the panel shown, the stage hidden, heroCompact true and a padding of 136.
    layout.showsLyricsPanel = showsLyricsPanel;
    layout.showsStationStage = !showsLyricsPanel;
    layout.heroCompact = layout.cardSlot != CardSlot::none;
    layout.columnBottomPadding = showsLyricsPanel ? 136 : 0;
    return layout;
}

QString stationName(const std::optional<Station> &station)
{
    return station ? station->name : QStringLiteral("未选择电台");
}

QString stationTagLine(const std::optional<Station> &station)
{
    const QString fallback = QStringLiteral("Internet Radio");
    if (!station)
        return fallback;
    // mid() copes with a shorter list, so one tag comes out without a comma and no tags give an
    // empty string, which leads on to the place.
    const QString tags = station->tags.mid(0, 2).join(QLatin1Char(','));
    if (!tags.isEmpty())
        return tags;
    QStringList parts;
    // Blank parts are dropped before the join, so a language without a country leaves no dangling
    // separator.
    for (const std::optional<QString> &part : {station->language, station->country}) {
        if (const std::optional<QString> text = Text::nonBlank(part))
            parts.append(Text::trimmed(*text));
    }
    const QString place = parts.join(QStringLiteral(" / "));
    return place.isEmpty() ? fallback : place;
}

QString recognitionButtonTitle(const std::optional<FullPlayerRecognitionProgressCardState> &progress, bool isMatching)
{
    if (progress)
        return progress->activityTitle;
    return isMatching ? QStringLiteral("正在识别") : QStringLiteral("歌曲识别");
}

QString recognitionButtonSubtitle(bool isMatching, const std::optional<QString> &playbackMessage)
{
    if (!isMatching)
        return QStringLiteral("选歌词清晰片段开始");
    return playbackMessage.value_or(QStringLiteral("采集当前电台音频"));
}

double recognitionButtonOpacity(bool isMatching)
{
    return isMatching ? 0.72 : 1.0;
}

QString lyricMatchScoreText(double score)
{
    // A score of 0.876 reads "87.6%" and 1.2 reads "100.0%".
    const double shown = score >= 0 ? std::min(score, 1.0) * 100 : 0; // NaN fails the test: 0
    return QString::asprintf("%.1f%%", shown);
}

QString candidateCountLine(qint64 qqCount, qint64 netEaseCount)
{
    return QStringLiteral("QQ 音乐 %1 · 网易云音乐 %2").arg(qqCount).arg(netEaseCount);
}

QList<SleepTimerMenuItem> sleepTimerMenu(bool timerRunning)
{
    using Action = SleepTimerMenuItem::Action;
    QList<SleepTimerMenuItem> items;
    // Durations are in seconds, so 90 minutes becomes 5400. The custom and cancel entries carry 0,
    // which is no duration: callers have to look at the action first.
    for (const int minutes : {15, 30, 60, 90})
        items.append({QStringLiteral("%1 分钟").arg(minutes), Action::start, minutes * 60.0, false});
    items.append({QStringLiteral("自定义分钟..."), Action::custom, 0, false});
    if (timerRunning)
        items.append({QStringLiteral("关闭定时"), Action::cancel, 0, true});
    return items;
}

QString sleepTimerCountdown(double secondsLeft)
{
    // Rounding up keeps "0:01" on show until the time is really over. NaN fails the comparison and
    // counts as zero, as does a number for which wholePart returns nothing.
    const qint64 total = secondsLeft > 0 ? OutsideNumber::wholePart<qint64>(std::ceil(secondsLeft)).value_or(0) : 0;
    const qint64 hours = total / 3600;
    const qint64 minutes = (total % 3600) / 60;
    const qint64 seconds = total % 60;
    // 125 seconds read "2:05" and 3725 read "1:02:05": the leading group is never padded, the
    // later ones always have two digits.
    if (hours > 0)
        return QStringLiteral("%1:%2:%3").arg(hours).arg(minutes, 2, 10, QLatin1Char('0')).arg(seconds, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1:%2").arg(minutes).arg(seconds, 2, 10, QLatin1Char('0'));
}

double bottomFadeReach(double fadeTop, double fadeHeight, double contentBottom)
{
    if (std::isnan(contentBottom))
        return fadeHeight;
    // With the fade's top at 500, a height of 80 and content down to 530.2, the reach is 31.
    // Content ending above the fade gives 0, content past it the full 80. std::clamp requires
    // fadeHeight not to be negative.
    return std::clamp(std::ceil(contentBottom - fadeTop), 0.0, fadeHeight);
}

double stageHeroScale(double room, double heroHeight)
{
    constexpr double smallest = 0.5;
    // Sizes that are not known yet leave the block whole, and the height test also keeps the
    // division below from dividing by zero.
    if (std::isnan(room) || std::isnan(heroHeight) || heroHeight <= 0 || room >= heroHeight)
        return 1;
    // For a block 200 high, a room of 150 gives 0.75, while 90 gives 0.45, which is under the
    // limit and hides it. Negative room counts as none.
    const double scale = std::max(0.0, room) / heroHeight;
    return scale >= smallest ? scale : 0;
}

bool cachesStillParts(const StillParts &parts)
{
    if (parts.cardSlot == CardSlot::progress && !parts.progressShowsOrb)
        return false;
    return !parts.showsInsight;
}

} // namespace FullPlayerPresentation

StationStageMetrics StationStageMetrics::make(bool compact)
{
    // The full sizes are the member initialisers in the struct. The compact branch overrides each
    // of them, and a field added without a line here would keep its full size in both.
    if (!compact)
        return StationStageMetrics();
    StationStageMetrics metrics;
    metrics.haloDiameter = 120;
    metrics.haloStartRadius = 40;
    metrics.haloEndRadius = 60;
    metrics.discDiameter = 90;
    metrics.shadowRadius = 15;
    metrics.shadowOffset = 5;
    metrics.visualizerHeight = 24;
    metrics.visualizerPadding = 15;
    metrics.idleVisualizerSpace = 30;
    metrics.infoSpacing = 6;
    metrics.nameFontSize = 17;
    metrics.tagFontSize = 11;
    metrics.clearSpace = 100;
    return metrics;
}

QList<QColor> FullPlayerPresentation::miniPlayerOutlineColors()
{
    const NeonColors::Palette &palette = NeonColors::palette();
    // The colour is taken by value, so the shared palette stays unchanged. The opacity replaces
    // the colour's own alpha rather than multiplying it.
    const auto faded = [](QColor colour, double opacity) {
        colour.setAlphaF(float(opacity));
        return colour;
    };
    return {faded(palette.cyan, 0.38), faded(palette.purple, 0.2), faded(palette.magenta, 0.28)};
}

QColor FullPlayerPresentation::miniPlayerShadowColor()
{
    const NeonColors::Palette &palette = NeonColors::palette();
    const double material = miniPlayerMaterialOpacity * palette.ultraThinMaterial.alphaF();
    // Two stacked layers let through the product of what each lets through. With a material alpha
    // of 1 the fill is 1 - 0.38 * 0.45 = 0.829, and the shadow's alpha becomes about 0.18.
    const double fill = 1 - (1 - miniPlayerGroundOpacity) * (1 - material);
    QColor shadow = palette.purple;
    shadow.setAlphaF(float(0.22 * fill));
    return shadow;
}
