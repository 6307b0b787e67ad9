/*
 * Drives a timed lyric list from a clock: the text is parsed into lines, a tick finds the line
 * due, and scroll requests go out by row. The full constructor starts at once; an instance made in
 * QML gets its sources from setPanel() and starts in componentComplete(). The three timers share
 * one pattern, a handle kept in a member and a callback guarded by a QPointer. User and automatic
 * scrolling meet in m_autoScroll, while m_isAutoScrolling tells their offset reports apart.
 */
#include "ViewModels/LyricsViewModel.h"

#include "OrvaneCore/Lyrics/LRCParser.h"
#include "OrvaneCore/Lyrics/LyricsPlaybackState.h"
#include "State/AppState.h"
#include "ViewModels/LyricsPanelModel.h"

#include <QVariantMap>

#include <cmath>
#include <limits>

namespace {

const QString aiLyricsSource = QStringLiteral("AI 歌词识曲");

// One footer button. The view hands action back to trigger(), so the names here must match the
// ones compared there; rows with sectionJump are left out unless the lyrics' source allows jumps.
struct TimingControl
{
    const char *action;
    const char16_t *title;
    const char *symbol;
    bool sectionJump;
};

constexpr TimingControl timingControlTable[] = {
    {"previousSection", u"上一段", "chevron.backward.2", true},
    {"backward", u"-1s", "gobackward.minus", false},
    {"reset", u"重置", "arrow.counterclockwise", false},
    {"forward", u"+1s", "goforward.plus", false},
    {"nextSection", u"下一段", "chevron.forward.2", true},
};

} // namespace

LyricsViewModel::LyricsViewModel(QObject *parent)
    : QObject(parent)
{
}

LyricsViewModel::LyricsViewModel(AppState &state, std::shared_ptr<const Clock> clock,
                                 std::shared_ptr<TimerScheduling> timers, QObject *parent)
    : QObject(parent)
    , m_state(&state)
    , m_clock(std::move(clock))
    , m_timers(std::move(timers))
{
    start();
}

LyricsViewModel::~LyricsViewModel() = default;

LyricsPanelModel *LyricsViewModel::panel() const
{
    return m_panel;
}

void LyricsViewModel::setPanel(LyricsPanelModel *panel)
{
    // The first panel stays for as long as it lives; null and later panels are ignored. Starting
    // is left to componentComplete(), which QML calls after the initial property values are set.
    if (m_panel || !panel)
        return;
    m_panel = panel;
    m_state = panel->appState();
    m_clock = panel->clock();
    m_timers = panel->timers();
    Q_EMIT panelChanged();
}

void LyricsViewModel::componentComplete()
{
    start();
}

void LyricsViewModel::start()
{
    // Runs once, and only with state, clock and timers all present. A call that comes too early
    // leaves m_started false, so a later one can still succeed.
    if (m_started || !m_state || !m_clock || !m_timers)
        return;
    m_started = true;
    connect(m_state, &AppState::lyricsChanged, this, &LyricsViewModel::lyricsChanged);
    connect(m_state, &AppState::songRecognitionSourceChanged, this, &LyricsViewModel::timingControlsChanged);
    applyText(m_state->lyrics().value_or(QString()));
    // The rows show the line due now; the list scrolls from the first tick on.
    refreshActiveIndex(songTime(m_clock->now()));
    armTick();
}

void LyricsViewModel::applyText(const QString &text)
{
    m_text = text;
    m_lines = LRCParser::parse(text);
    // Plain lines are filled only when parsing finds no timed line, so at most one of the two
    // lists has content.
    m_plainLines = m_lines.isEmpty() ? LRCParser::displayTextLines(text) : QStringList();
    // Reset before linesChanged goes out, so that the view never pairs an index of the old text
    // with the new rows.
    m_activeIndex = -1;
    Q_EMIT linesChanged();
    Q_EMIT activeIndexChanged();
    Q_EMIT timingControlsChanged();
}

void LyricsViewModel::lyricsChanged()
{
    // Absent lyrics leave the current lines standing, and an unchanged text keeps the listener's
    // scroll pause.
    if (!m_state || !m_state->lyrics() || *m_state->lyrics() == m_text)
        return;
    applyText(*m_state->lyrics());
    // A pause or offset that belonged to the old text must not hold back scrolling in the new one.
    m_autoScroll = LyricsAutoScrollState<QUuid>{resumeDelay, std::nullopt, std::nullopt};
    m_scrollResume.reset();
    m_lastOffset = 0;
    refreshActiveIndex(songTime(m_clock->now()));
}

QStringList LyricsViewModel::lineTexts() const
{
    QStringList texts;
    texts.reserve(m_lines.size());
    for (const LyricLine &line : m_lines)
        texts.append(line.text);
    return texts;
}

bool LyricsViewModel::showsSectionJumpControls() const
{
    return m_state && m_state->songRecognitionSource() == aiLyricsSource;
}

QVariantList LyricsViewModel::timingControls() const
{
    QVariantList controls;
    // Plain lyrics have no times to shift, so they get no controls.
    if (m_lines.isEmpty())
        return controls;
    const bool jumps = showsSectionJumpControls();
    for (const TimingControl &control : timingControlTable) {
        if (control.sectionJump && !jumps)
            continue;
        const QString symbol = QString::fromLatin1(control.symbol);
        controls.append(QVariantMap{
            {QStringLiteral("action"), QString::fromLatin1(control.action)},
            {QStringLiteral("title"), QString::fromUtf16(control.title)},
            {QStringLiteral("symbol"), symbol},
            {QStringLiteral("symbolSize"), symbol.contains(QStringLiteral("chevron")) ? 13 : 15},
        });
    }
    return controls;
}

bool LyricsViewModel::isLineActive(const QList<LyricLine> &lines, const LyricLine &line, double time)
{
    // The line is found by id and ends where its successor starts; the last line has no end. With
    // starts 10, 10 and 15 at time 12, the first line fails because its end is 10, and the second
    // holds because 12 lies between 10 and 15.
    const auto found = std::find_if(lines.cbegin(), lines.cend(), [&](const LyricLine &l) { return l.id == line.id; });
    if (found == lines.cend())
        return false;
    const auto next = std::next(found);
    const double end = next == lines.cend() ? std::numeric_limits<double>::max() : next->time;
    return time >= found->time && time < end;
}

double LyricsViewModel::songTime(const Timestamp &date) const
{
    // NaN makes both comparisons in isLineActive() false, so no row is highlighted without a
    // state.
    if (!m_state)
        return std::numeric_limits<double>::quiet_NaN();
    if (const std::optional<double> frozen = m_state->autoRecognitionFrozenTime())
        return *frozen;
    return m_state->lyricPlaybackState().currentSongTime(date);
}

void LyricsViewModel::refreshActiveIndex(double time)
{
    // Stays -1 when no line is due, for example at time 4 when the first line starts at 10. The
    // signal is sent only if the row differs, so most ticks cause no view update.
    int index = -1;
    for (qsizetype i = 0; i < m_lines.size(); ++i) {
        if (isLineActive(m_lines, m_lines.at(i), time)) {
            index = static_cast<int>(i);
            break;
        }
    }
    if (index == m_activeIndex)
        return;
    m_activeIndex = index;
    Q_EMIT activeIndexChanged();
}

std::optional<LyricLine> LyricsViewModel::activeLine(double time) const
{
    return LyricsPlaybackState::activeLine(m_lines, time);
}

void LyricsViewModel::armTick()
{
    const QPointer<LyricsViewModel> self(this);
    // A one-shot timer that tick() arms again. The QPointer covers a callback that arrives after
    // the model is gone.
    m_tick = m_timers->scheduleOnce(tickInterval, [self] {
        if (self)
            self->tick();
    });
}

void LyricsViewModel::tick()
{
    // Armed first, so that the early returns below cannot stop the ticking. It goes on without
    // lines too, ready for lyrics that arrive later.
    armTick();
    const Timestamp date = m_clock->now();
    const double time = songTime(date);
    refreshActiveIndex(time);
    if (m_lines.isEmpty())
        return;
    const std::optional<LyricLine> line = activeLine(time);
    if (!line)
        return;
    if (const std::optional<QUuid> target = m_autoScroll.targetForPeriodicAutoScroll(line->id, date))
        scrollToLine(*target);
}

// --- the listener's scrolling ----------------------------------------------------------------

void LyricsViewModel::reportOffset(double offset)
{
    const double delta = std::abs(offset - m_lastOffset);
    // The baseline moves even when the report is ignored. Otherwise the first small step after an
    // automatic scroll from 0 to 300 would measure about 300 instead of its own distance.
    m_lastOffset = offset;
    // Steps of up to 0.5 are ignored, and the negated test also ignores a NaN delta.
    if (!(delta > 0.5) || m_isAutoScrolling)
        return;
    recordUserScroll();
}

void LyricsViewModel::reportDrag()
{
    // A drag counts at once, with no threshold and even while an automatic scroll is in its quiet
    // period.
    recordUserScroll();
}

void LyricsViewModel::reportDragEnded()
{
    // Only arms the timer again for the resume date already recorded; letting go does not itself
    // count as another scroll.
    scheduleScrollResume();
}

void LyricsViewModel::recordUserScroll()
{
    m_autoScroll.recordUserScroll(m_clock->now());
    scheduleScrollResume();
}

void LyricsViewModel::scheduleScrollResume()
{
    m_scrollResume.reset();
    if (!m_autoScroll.userScrollResumeDate || !m_timers)
        return;
    // A resume date 1.25 s ahead gives 1250 ms; one already past is held at 0, so the timer never
    // gets a negative delay.
    const double wait = std::max(0.0, m_autoScroll.userScrollResumeDate->secondsSince(m_clock->now()));
    const QPointer<LyricsViewModel> self(this);
    m_scrollResume = m_timers->scheduleOnce(std::chrono::milliseconds(std::llround(wait * 1000)), [self] {
        if (self)
            self->scrollToCurrentLineAfterUserPause(self->m_clock->now());
    });
}

void LyricsViewModel::scrollToCurrentLineAfterUserPause(const Timestamp &date)
{
    if (m_lines.isEmpty())
        return;
    const std::optional<LyricLine> line = activeLine(songTime(date));
    if (!line)
        return;
    // The song has moved on during the pause, so the target is the line due now. The scroll state
    // can still decline, and then nothing moves.
    if (const std::optional<QUuid> target = m_autoScroll.targetForUserScrollResume(line->id, date))
        scrollToLine(*target);
}

void LyricsViewModel::scrollToLine(const QUuid &lineID)
{
    // Raised before the signal, because a directly connected view may move and call reportOffset()
    // during the emit, which would then be taken for the listener's scroll.
    m_isAutoScrolling = true;
    m_autoScrollReset.reset();
    const auto found = std::find_if(m_lines.cbegin(), m_lines.cend(), [&](const LyricLine &l) { return l.id == lineID; });
    if (found != m_lines.cend())
        Q_EMIT scrollRequested(static_cast<int>(std::distance(m_lines.cbegin(), found)));
    const QPointer<LyricsViewModel> self(this);
    m_autoScrollReset = m_timers->scheduleOnce(autoScrollQuietPeriod, [self] {
        if (self)
            self->m_isAutoScrolling = false;
    });
}

// --- timing controls ----------------------------------------------------------------------------

void LyricsViewModel::trigger(const QString &action)
{
    if (!m_state || m_lines.isEmpty())
        return;
    const bool jump = action == u"previousSection" || action == u"nextSection";
    if (jump) {
        // Checked again here, since the action arrives by name and the source may have changed
        // after the buttons were built.
        if (!showsSectionJumpControls())
            return;
        const Timestamp date = m_clock->now();
        // Sections are taken from the state's current text rather than m_lines; absent lyrics give
        // an empty list.
        const QList<LyricLine> lines = m_state->lyrics() ? LRCParser::parse(*m_state->lyrics()) : QList<LyricLine>();
        const bool forward = action == u"nextSection";
        m_state->changeLyricPlaybackState([&](LyricsPlaybackState &clock) {
            if (forward)
                clock.jumpToNextSection(lines, date);
            else
                clock.jumpToPreviousSection(lines, date);
        });
        // The jump depends on the instant, so its date also serves both follow-up steps. The plain
        // shifts below take no date, and the clock is read after they have been applied.
        afterTimingChange(date, date);
        return;
    }
    std::function<void(LyricsPlaybackState &)> change;
    if (action == u"backward")
        change = [](LyricsPlaybackState &clock) { clock.adjustLyricsBackward(); };
    else if (action == u"forward")
        change = [](LyricsPlaybackState &clock) { clock.adjustLyricsForward(); };
    else if (action == u"reset")
        change = [](LyricsPlaybackState &clock) { clock.resetLyricsOffset(); };
    else
        return;
    m_state->changeLyricPlaybackState(change);
    const Timestamp first = m_clock->now();
    afterTimingChange(first, m_clock->now());
}

void LyricsViewModel::afterTimingChange(const Timestamp &first, const Timestamp &second)
{
    // Uses m_state unchecked and relies on the test at the top of trigger().
    m_state->syncManualLyricsAdjustment(first);
    m_state->refreshCurrentLyricLine(second);
}
