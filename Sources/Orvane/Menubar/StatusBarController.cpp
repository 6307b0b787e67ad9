/*
 * Turns clicks, pointer positions and menu commands into calls on the central state, and turns
 * that state into the title and controls the strip shows. A click position is first mapped to a
 * kind and then takes the same path through perform as the named commands. The changed signal ties
 * it together: bound views read their properties again, and updateMarquee decides anew whether the
 * timer should run.
 */
#include "Menubar/StatusBarController.h"

#include "OrvaneCore/Support/Text.h"

#include <QVariantMap>

StatusBarController::StatusBarController(bool startsTimer, QObject *parent)
    : QObject(parent)
    , m_startsTimer(startsTimer)
{
    m_marqueeTimer.setInterval(int(StatusBarInlineMetrics::scrollingTitleInterval * 1000));
    connect(&m_marqueeTimer, &QTimer::timeout, this, &StatusBarController::tick);
    // Whatever changes (a title comes or goes, the state is bound) may start or stop it.
    connect(this, &StatusBarController::changed, this, &StatusBarController::updateMarquee);
}

void StatusBarController::setStripShown(bool shown)
{
    m_stripShown = shown;
    updateMarquee();
}

void StatusBarController::updateMarquee()
{
    if (m_startsTimer && m_stripShown && showsTitle()) {
        // Starting an active timer would restart its interval, so frequent changes could keep
        // putting off the next tick.
        if (!m_marqueeTimer.isActive())
            m_marqueeTimer.start();
    } else {
        m_marqueeTimer.stop();
    }
}

StatusBarCommandHandling *StatusBarController::commands() const
{
    // The interface is no QObject and cannot be tracked itself, so the lifetime object stands
    // guard for the raw pointer. Go through here rather than reading m_commands directly.
    return m_commandsLifetime ? m_commands : nullptr;
}

void StatusBarController::connectCommands(StatusBarCommandHandling *commands, QObject *lifetime)
{
    m_commands = commands;
    m_commandsLifetime = lifetime;
    // Both members are set before this, since the slots it runs read the new state at once.
    Q_EMIT changed();
}

void StatusBarController::tick()
{
    ++m_marqueeTick;
    Q_EMIT changed();
}

QString StatusBarController::renderedTitle(const std::optional<QString> &title)
{
    // Forgetting the title here makes the same text start from its beginning when it comes back.
    if (!title) {
        m_marqueeTitle.reset();
        m_marqueeTitleStartTick = m_marqueeTick;
        return QString();
    }
    if (m_marqueeTitle != title) {
        m_marqueeTitle = title;
        m_marqueeTitleStartTick = m_marqueeTick;
    }
    // The offset counts ticks since this title appeared: one first rendered at tick 40 is asked
    // for frame 3 at tick 43.
    return StatusBarInlineScrollingText::frame(*title, std::max<qint64>(0, m_marqueeTick - m_marqueeTitleStartTick));
}

std::optional<StatusBarInlineLayoutModel> StatusBarController::layout() const
{
    const StatusBarCommandHandling *state = commands();
    if (!state)
        return std::nullopt;
    return StatusBarInlineLayoutModel(state->displayModel(), state->isPlaying(), state->isFavorite());
}

bool StatusBarController::showsTitle() const
{
    // A notice counts as a title even when the now-playing item is blank.
    if (const StatusBarCommandHandling *state = commands(); state && state->playbackNotice())
        return true;
    const auto model = layout();
    if (!model)
        return false;
    const auto item = model->item(Kind::nowPlaying);
    return item && !Text::isBlank(item->title);
}

QString StatusBarController::menuTitle() const
{
    if (const StatusBarCommandHandling *state = commands()) {
        if (const auto notice = state->playbackNotice())
            return *notice;
    }
    const auto model = layout();
    const auto item = model ? model->item(Kind::nowPlaying) : std::nullopt;
    return item ? item->title.value_or(QString()) : QString();
}

QString StatusBarController::currentTitle()
{
    // Not const, because reading the title also records when a new one began to scroll.
    if (!showsTitle())
        return renderedTitle(std::nullopt);
    return renderedTitle(menuTitle());
}

QVariantList StatusBarController::controls() const
{
    // Without a central state the controls show their idle look.
    const StatusBarInlineLayoutModel model =
        layout().value_or(StatusBarInlineLayoutModel(NowPlayingDisplayModel{}, false, false));
    QVariantList result;
    // The order of this list matters beyond the strip: StatusBarTray picks its menu labels from
    // the result by index.
    for (const Kind kind : StatusBarInlineClickMap::controls) {
        const auto item = model.item(kind);
        result.append(QVariantMap{
            {QStringLiteral("symbol"), item->systemImageName.value_or(QString())},
            {QStringLiteral("label"), item->accessibilityLabel},
            {QStringLiteral("isHovered"), m_hoveredKind == kind},
            {QStringLiteral("kind"), int(kind)},
        });
    }
    return result;
}

std::optional<StatusBarController::Kind> StatusBarController::handleClick(double x, std::optional<double> timestamp)
{
    // Only a known time is compared. Two deliveries stamped 12.5 act once, while two clicks
    // without a time, or with 0, both act.
    if (timestamp && *timestamp > 0) {
        if (m_lastHandledEventTimestamp == timestamp)
            return std::nullopt;
        m_lastHandledEventTimestamp = timestamp;
    }
    const auto kind = StatusBarInlineClickMap::kind(x, showsTitle());
    if (kind)
        perform(*kind);
    return kind;
}

void StatusBarController::handleHover(std::optional<double> x)
{
    std::optional<Kind> hovered;
    if (x) {
        hovered = StatusBarInlineClickMap::kind(*x, showsTitle());
        if (hovered == Kind::nowPlaying)
            hovered.reset(); // the title is never highlighted
    }
    // Pointer moves within one control stop here; otherwise each of them would make all bound
    // views read again.
    if (hovered == m_hoveredKind)
        return;
    m_hoveredKind = hovered;
    Q_EMIT changed();
}

void StatusBarController::perform(Kind kind)
{
    StatusBarCommandHandling *state = commands();
    switch (kind) {
    case Kind::nowPlaying:
        if (state)
            state->showMainWindow();
        else
            Q_EMIT activateApplicationRequested();
        return;
    case Kind::playPause:
        // This announces the change itself, so returning afterwards avoids a second signal.
        togglePlayback();
        return;
    case Kind::previous:
        if (state)
            state->playPrevious();
        break;
    case Kind::next:
        if (state)
            state->playNext();
        break;
    case Kind::favorite:
        if (state)
            state->toggleFavorite();
        break;
    case Kind::recognize:
        if (state)
            state->startRecognition();
        break;
    }
    Q_EMIT changed();
}

void StatusBarController::togglePlayback()
{
    if (StatusBarCommandHandling *state = commands()) {
        if (state->isPlaying()) {
            state->pause();
        } else {
            // Selection comes first so that a station can be current by the time playback is asked
            // for.
            state->selectFirstStationIfNeeded();
            state->playCurrentStation();
        }
    }
    Q_EMIT changed();
}
