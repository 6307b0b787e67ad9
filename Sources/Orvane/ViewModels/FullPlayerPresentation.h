#pragma once

// The decisions of the now-playing screens that depend only on values: which
// card and panel the full player shows, the station stage's two sizes, the
// texts of the top bar, the stage and the failure account, and the sleep-timer
// menu. Pure functions; the view models apply them to the central state.

#include "OrvaneCore/Display/FullPlayerRecognitionCardState.h"
#include "OrvaneCore/Radio/Station.h"

#include <QColor>
#include <QList>
#include <QMetaType>
#include <QString>

#include <optional>

namespace FullPlayerPresentation {

// The one recognition card above the panel: failure first, then progress,
// then the result of a shown song.
enum class CardSlot { none, failure, progress, result };
QString toString(CardSlot slot);

struct Layout
{
    CardSlot cardSlot = CardSlot::none;
    bool showsLyricsPanel = false;
    bool showsStationStage = true;
    // The station block shrinks while any recognition card is on screen.
    bool heroCompact = false;
    // Keeps the lyrics panel clear of the bottom chrome.
    int columnBottomPadding = 0;

    static Layout make(bool hasFailureCard, bool hasProgressCard, bool showsLyricsPanel);
    bool operator==(const Layout &) const = default;
};

} // namespace FullPlayerPresentation

// The station stage's sizes in points, compact or full.
struct StationStageMetrics
{
    Q_GADGET
    Q_PROPERTY(int haloDiameter MEMBER haloDiameter CONSTANT)
    Q_PROPERTY(int haloStartRadius MEMBER haloStartRadius CONSTANT)
    Q_PROPERTY(int haloEndRadius MEMBER haloEndRadius CONSTANT)
    Q_PROPERTY(int discDiameter MEMBER discDiameter CONSTANT)
    Q_PROPERTY(int shadowRadius MEMBER shadowRadius CONSTANT)
    Q_PROPERTY(int shadowOffset MEMBER shadowOffset CONSTANT)
    Q_PROPERTY(int visualizerHeight MEMBER visualizerHeight CONSTANT)
    Q_PROPERTY(int visualizerPadding MEMBER visualizerPadding CONSTANT)
    Q_PROPERTY(int idleVisualizerSpace MEMBER idleVisualizerSpace CONSTANT)
    Q_PROPERTY(int infoSpacing MEMBER infoSpacing CONSTANT)
    Q_PROPERTY(int nameFontSize MEMBER nameFontSize CONSTANT)
    Q_PROPERTY(int tagFontSize MEMBER tagFontSize CONSTANT)
    Q_PROPERTY(int clearSpace MEMBER clearSpace CONSTANT)

public:
    int haloDiameter = 200;
    int haloStartRadius = 66;
    int haloEndRadius = 100;
    int discDiameter = 130;
    int shadowRadius = 30;
    int shadowOffset = 10;
    int visualizerHeight = 40;
    int visualizerPadding = 35;
    int idleVisualizerSpace = 100;
    int infoSpacing = 10;
    int nameFontSize = 22;
    int tagFontSize = 13;
    int clearSpace = 170;

    static StationStageMetrics make(bool compact);
    bool operator==(const StationStageMetrics &) const = default;
};

namespace FullPlayerPresentation {

// The station's name on the stage; "未选择电台" without one.
QString stationName(const std::optional<Station> &station);
// The first two tags joined with ","; else language and country trimmed,
// joined with " / "; else "Internet Radio".
QString stationTagLine(const std::optional<Station> &station);

// The recognise button: the progress card's activity while one is up, else
// "正在识别" while matching, else "歌曲识别"; under it the status while
// matching (or "采集当前电台音频"), else the hint.
QString recognitionButtonTitle(const std::optional<FullPlayerRecognitionProgressCardState> &progress,
                               bool isMatching);
QString recognitionButtonSubtitle(bool isMatching, const std::optional<QString> &playbackMessage);
double recognitionButtonOpacity(bool isMatching);

// A candidate's lyric match as a percentage with one decimal, the score
// clamped to 0...1 (NaN gives 0).
QString lyricMatchScoreText(double score);
QString candidateCountLine(qint64 qqCount, qint64 netEaseCount);

// The sleep-timer menu.
struct SleepTimerMenuItem
{
    enum class Action { start, custom, cancel };
    QString title;
    Action action = Action::start;
    double duration = 0; // seconds, for start
    bool isDestructive = false;
    bool operator==(const SleepTimerMenuItem &) const = default;
};
// 15, 30, 60 and 90 minutes, the custom entry, and "关闭定时" while a timer runs.
QList<SleepTimerMenuItem> sleepTimerMenu(bool timerRunning);

// How much of the bottom fade, from its top, has content beneath it. The
// backdrop under the fade is the plain dark field the fade ends in, so over
// the backdrop alone the fade changes nothing and is not drawn. An unknown
// content bottom (NaN) draws it whole.
double bottomFadeReach(double fadeTop, double fadeHeight, double contentBottom);

// Whether the full player keeps its still parts in one cached texture, with
// the orb, the lyric list, the stage's bars and the danmaku tracks drawn over
// it. Not while another part of it moves in every frame (the spinner of a
// progress card without the orb, the song insight with its loading spinner
// and its scrolling): the texture would be drawn anew in each of their frames.
struct StillParts
{
    CardSlot cardSlot = CardSlot::none;
    bool progressShowsOrb = false;
    bool showsInsight = false;
};
bool cachesStillParts(const StillParts &parts);

// The station block's scale on the stage, given the height `room` left for it
// between the card column and the clear block over the chrome: whole when it
// fits, smaller down to half its size, and 0 (not shown) when even that does
// not fit. The block never reaches into the clear block, so it is never
// drawn under the transport controls.
double stageHeroScale(double room, double heroHeight);
// The time left as a running timer shows it: "m:ss", with hours "h:mm:ss";
// whole seconds rounded up, never below zero.
QString sleepTimerCountdown(double secondsLeft);

// The mini player bar's outline: a gradient from its top leading to its
// bottom trailing corner through these colours, evenly spaced (cyan, purple,
// magenta, each faint).
QList<QColor> miniPlayerOutlineColors();
// The mini player bar's fill: the ultra-thin material at this opacity over
// the dark ground at this one.
constexpr double miniPlayerMaterialOpacity = 0.55;
constexpr double miniPlayerGroundOpacity = 0.62;
// The mini player bar's shadow: purple at 0.22, as dense as the bar's fill
// that casts it, so that it is the shadow the translucent bar itself would
// cast.
QColor miniPlayerShadowColor();

} // namespace FullPlayerPresentation
