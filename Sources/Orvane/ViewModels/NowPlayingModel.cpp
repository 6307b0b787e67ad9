#include "ViewModels/NowPlayingModel.h"

#include "State/AppState.h"
#include "OrvaneCore/Support/Timing.h"
#include "ViewModels/LyricsPanelModel.h"
#include "ViewModels/MainWindowAlerts.h"
#include "ViewModels/MainWindowModel.h"
#include "ViewModels/PlaybackStatusText.h"
#include "ViewModels/RecognitionCardsModel.h"
#include "ViewModels/StationBrowsingModel.h"

#include <QVariantMap>

using namespace FullPlayerPresentation;

namespace {

std::shared_ptr<const Clock> systemClock()
{
    return std::shared_ptr<const Clock>(&Clock::system(), [](const Clock *) {});
}

} // namespace

NowPlayingModel::NowPlayingModel(AppState &state, MainWindowModel &window, Collaborators collaborators, QObject *parent)
    : QObject(parent)
    , m_state(&state)
    , m_window(window)
    , m_collaborators(std::move(collaborators))
{
    if (!m_collaborators.clock)
        m_collaborators.clock = systemClock();
    if (!m_collaborators.timers)
        m_collaborators.timers = std::make_shared<EventLoopTimerScheduling>();
    m_cards = std::make_unique<RecognitionCardsModel>(state);
    m_lyricsPanel = std::make_unique<LyricsPanelModel>(state, window, m_collaborators.clock, m_collaborators.timers);

    for (const auto signal : {&AppState::recognitionFailureCardStateChanged, &AppState::recognitionProgressCardStateChanged,
                              &AppState::displayModelChanged})
        connect(&state, signal, this, &NowPlayingModel::refreshLayout);
    connect(&state, &AppState::queueChanged, this, &NowPlayingModel::stationChanged);
    for (const auto signal : {&AppState::isPlayingChanged, &AppState::playbackStatusChanged, &AppState::isFavoriteChanged,
                              &AppState::volumeChanged})
        connect(&state, signal, this, &NowPlayingModel::playbackChanged);
    for (const auto signal : {&AppState::isMatchingChanged, &AppState::recognitionProgressCardStateChanged,
                              &AppState::playbackMessageChanged})
        connect(&state, signal, this, &NowPlayingModel::recognitionButtonChanged);
    connect(&state, &AppState::sleepTimerEndTimeChanged, this, &NowPlayingModel::refreshSleepTimer);

    // The countdown ticks by itself while a timer runs.
    m_countdownTimer.setInterval(1000);
    connect(&m_countdownTimer, &QTimer::timeout, this, &NowPlayingModel::sleepTimerCountdownChanged);
    refreshLayout();
    refreshSleepTimer();
}

NowPlayingModel::~NowPlayingModel() = default;

void NowPlayingModel::refreshLayout()
{
    if (!m_state)
        return;
    const Layout layout = Layout::make(m_state->recognitionFailureCardState().has_value(),
                                       m_state->recognitionProgressCardState().has_value(),
                                       m_state->showsFullPlayerLyricsPanel());
    if (layout == m_layout)
        return;
    m_layout = layout;
    Q_EMIT layoutChanged();
}

// --- station ---------------------------------------------------------------------------

bool NowPlayingModel::hasStation() const
{
    return m_state && m_state->queue().currentStation().has_value();
}

QString NowPlayingModel::stationName() const
{
    return FullPlayerPresentation::stationName(m_state ? m_state->queue().currentStation() : std::nullopt);
}

QString NowPlayingModel::stationID() const
{
    const auto station = m_state ? m_state->queue().currentStation() : std::nullopt;
    return station ? station->id : QString();
}

QString NowPlayingModel::stationArtwork() const
{
    const auto station = m_state ? m_state->queue().currentStation() : std::nullopt;
    return station ? station->artworkFaviconURL().value_or(QString()) : QString();
}

QString NowPlayingModel::artworkName() const
{
    return hasStation() ? m_state->queue().currentStation()->name : QStringLiteral("鸥帆 FM");
}

QString NowPlayingModel::artworkID() const
{
    return hasStation() ? m_state->queue().currentStation()->id : QStringLiteral("orvane");
}

QString NowPlayingModel::stationTagLine() const
{
    return FullPlayerPresentation::stationTagLine(m_state ? m_state->queue().currentStation() : std::nullopt);
}

// --- playback ----------------------------------------------------------------------------

bool NowPlayingModel::isPlaying() const
{
    return m_state && m_state->isPlaying();
}

bool NowPlayingModel::isPlaybackActive() const
{
    return m_state && m_state->isPlaybackActive();
}

bool NowPlayingModel::isFavorite() const
{
    return m_state && m_state->isFavorite();
}

double NowPlayingModel::volume() const
{
    return m_state ? m_state->volume() : 0;
}

QString NowPlayingModel::playbackStatusText() const
{
    return PlaybackStatusText::statusLine(m_state ? m_state->playbackStatus() : PlaybackStatusText::Status());
}

QColor NowPlayingModel::playbackStatusColor() const
{
    return PlaybackStatusText::statusColor(m_state ? m_state->playbackStatus() : PlaybackStatusText::Status());
}

QString NowPlayingModel::playbackNotice() const
{
    return m_state ? PlaybackStatusText::notice(m_state->playbackStatus()).value_or(QString()) : QString();
}

bool NowPlayingModel::playbackFailed() const
{
    return m_state && m_state->playbackStatus().kind() == PlaybackStatusText::Status::Kind::Failed;
}

QString NowPlayingModel::favoriteSymbol() const
{
    return isFavorite() ? QStringLiteral("heart.fill") : QStringLiteral("heart");
}

QString NowPlayingModel::playPauseSymbol() const
{
    return PlaybackStatusText::playSymbol(m_state ? m_state->playbackStatus() : PlaybackStatusText::Status());
}

QString NowPlayingModel::playPauseLabel() const
{
    return PlaybackStatusText::playLabel(m_state ? m_state->playbackStatus() : PlaybackStatusText::Status());
}

QVariantList NowPlayingModel::miniPlayerOutline()
{
    QVariantList colours;
    for (const QColor &colour : FullPlayerPresentation::miniPlayerOutlineColors())
        colours.append(colour);
    return colours;
}

void NowPlayingModel::togglePlayback()
{
    if (m_state)
        m_state->togglePlayback();
}

void NowPlayingModel::playPrevious()
{
    if (m_state)
        m_state->playPrevious();
}

void NowPlayingModel::playNext()
{
    if (m_state)
        m_state->playNext();
}

void NowPlayingModel::toggleFavorite()
{
    if (m_state)
        m_state->toggleFavorite();
}

void NowPlayingModel::setVolume(double volume)
{
    if (m_state)
        m_state->setVolume(static_cast<float>(volume));
}

void NowPlayingModel::showPlaylist()
{
    m_window.setPlaylistPresented(true);
}

// --- top bar -------------------------------------------------------------------------------

QString NowPlayingModel::recognitionButtonTitle() const
{
    return m_state ? FullPlayerPresentation::recognitionButtonTitle(m_state->recognitionProgressCardState(),
                                                                     m_state->isMatching())
                   : QString();
}

QString NowPlayingModel::recognitionButtonSubtitle() const
{
    return m_state ? FullPlayerPresentation::recognitionButtonSubtitle(m_state->isMatching(), m_state->playbackMessage())
                   : QString();
}

double NowPlayingModel::recognitionButtonOpacity() const
{
    return FullPlayerPresentation::recognitionButtonOpacity(m_state && m_state->isMatching());
}

void NowPlayingModel::startRecognition()
{
    if (m_state)
        m_state->startRecognition();
}

void NowPlayingModel::closePlayer()
{
    m_window.dismissPlayer();
}

void NowPlayingModel::openSettings()
{
    m_window.selectSidebarSection(MainWindowNavigationSection::settings);
}

void NowPlayingModel::presentPlayer()
{
    m_window.presentPlayer();
}

// --- sleep timer ------------------------------------------------------------------------------

bool NowPlayingModel::hasSleepTimer() const
{
    return m_state && m_state->sleepTimerEndTime().has_value();
}

QString NowPlayingModel::sleepTimerCountdown() const
{
    if (!hasSleepTimer())
        return QString();
    return FullPlayerPresentation::sleepTimerCountdown(
        m_state->sleepTimerEndTime()->secondsSince(m_collaborators.clock->now()));
}

QVariantList NowPlayingModel::sleepTimerMenu() const
{
    QVariantList items;
    for (const SleepTimerMenuItem &item : FullPlayerPresentation::sleepTimerMenu(hasSleepTimer()))
        items.append(QVariantMap{{QStringLiteral("title"), item.title},
                                 {QStringLiteral("destructive"), item.isDestructive}});
    return items;
}

void NowPlayingModel::chooseSleepTimerItem(int index)
{
    const QList<SleepTimerMenuItem> items = FullPlayerPresentation::sleepTimerMenu(hasSleepTimer());
    if (!m_state || index < 0 || index >= items.size())
        return;
    const SleepTimerMenuItem &item = items.at(index);
    switch (item.action) {
    case SleepTimerMenuItem::Action::start: m_state->startSleepTimer(item.duration); break;
    case SleepTimerMenuItem::Action::cancel: m_state->cancelSleepTimer(); break;
    case SleepTimerMenuItem::Action::custom:
        if (StationBrowsingModel *browsing = m_window.stationBrowsing())
            browsing->alerts()->presentCustomSleepTimer();
        break;
    }
}

void NowPlayingModel::refreshSleepTimer()
{
    if (hasSleepTimer())
        m_countdownTimer.start();
    else
        m_countdownTimer.stop();
    Q_EMIT sleepTimerChanged();
    Q_EMIT sleepTimerCountdownChanged();
}

// --- keys ---------------------------------------------------------------------------------------

double NowPlayingModel::bottomFadeReach(double fadeTop, double fadeHeight, double contentBottom) const
{
    return FullPlayerPresentation::bottomFadeReach(fadeTop, fadeHeight, contentBottom);
}

double NowPlayingModel::stageHeroScale(double room, double heroHeight) const
{
    return FullPlayerPresentation::stageHeroScale(room, heroHeight);
}

bool NowPlayingModel::cachesStillParts(const QString &cardSlot, bool progressShowsOrb,
                                       const QString &panelContent) const
{
    FullPlayerPresentation::StillParts parts;
    parts.cardSlot = cardSlot == FullPlayerPresentation::toString(FullPlayerPresentation::CardSlot::progress)
        ? FullPlayerPresentation::CardSlot::progress
        : FullPlayerPresentation::CardSlot::none;
    parts.progressShowsOrb = progressShowsOrb;
    parts.showsInsight = panelContent == QLatin1String("songInsight");
    return FullPlayerPresentation::cachesStillParts(parts);
}

bool NowPlayingModel::shortcutsActive(bool playerPresented, QObject *activeFocusItem) const
{
    if (!playerPresented)
        return false;
    // A text field keeps its keys: the space bar types, the arrows move the cursor.
    const bool editsText = activeFocusItem
        && (activeFocusItem->inherits("QQuickTextInput") || activeFocusItem->inherits("QQuickTextEdit"))
        && !activeFocusItem->property("readOnly").toBool();
    return !editsText;
}
