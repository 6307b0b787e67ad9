// The sleep timer, the player binding, the network monitor, system sleep and
// wake, and bringing the main window forward.
#include "State/AppState.h"

#include "Platform/NetworkPathMonitor.h"
#include "Platform/SystemSleepMonitor.h"

#include <QPointer>

#include <chrono>
#include <cmath>

void AppState::startSleepTimer(double duration)
{
    cancelSleepTimer();
    const double seconds = std::isfinite(duration) && duration > 0 ? duration : 0;
    publish(m_sleepTimerEndTime, std::optional<Timestamp>(m_clock->now().addingSeconds(seconds)),
            &AppState::sleepTimerEndTimeChanged);
    QPointer<AppState> self(this);
    m_sleepTimer = m_timers->scheduleOnce(std::chrono::milliseconds(std::llround(seconds * 1000.0)), [self] {
        if (self)
            self->sleepTimerFired();
    });
}

void AppState::sleepTimerFired()
{
    m_audioPlayer->pause();
    cancelSleepTimer();
    m_quitApplication();
}

void AppState::cancelSleepTimer()
{
    m_sleepTimer.reset();
    publish(m_sleepTimerEndTime, std::optional<Timestamp>(), &AppState::sleepTimerEndTimeChanged);
}

void AppState::showMainWindow()
{
    Q_EMIT mainWindowRequested();
}

void AppState::bindAudioPlayer()
{
    autoRecognition().setEnabled(m_autoRecognitionEnabled);

    if (m_networkMonitor) {
        connect(m_networkMonitor.get(), &NetworkPathMonitor::pathChanged, this, &AppState::networkPathChanged,
                Qt::QueuedConnection);
        m_networkMonitor->start();
    }
    if (m_systemSleepMonitor) {
        connect(m_systemSleepMonitor.get(), &SystemSleepMonitor::willSleep, this, &AppState::systemWillSleep);
        connect(m_systemSleepMonitor.get(), &SystemSleepMonitor::didWake, this, &AppState::systemDidWake);
        m_systemSleepMonitor->start();
    }

    connect(m_audioPlayer.get(), &MacAudioPlayer::statusChanged, this, &AppState::applyPlayerStatus);
    applyPlayerStatus();
}

void AppState::applyPlayerStatus()
{
    using Kind = MacAudioPlayer::PlaybackStatus::Kind;
    const MacAudioPlayer::PlaybackStatus &status = m_audioPlayer->status();
    // Its playback starts when a station first plays after the listener
    // asked for it; playing again after a reconnection is the same playback.
    const bool started = status.kind() == Kind::Playing && m_appliedPlayerStatusKind == Kind::Loading;
    const std::optional<Station> startedStation = started ? status.station() : std::nullopt;
    m_appliedPlayerStatusKind = status.kind();
    setIsPlaying(status.kind() == Kind::Playing);
    refreshAutoRecognitionContext();
    if (!m_isMatching)
        setPlaybackMessage(status.message());
    // After the status line, so that a failed save of the history is what it says.
    if (startedStation)
        recordPlaybackStart(*startedStation);
    updateLyricTimer();
    Q_EMIT playbackStatusChanged();
}

void AppState::networkPathChanged(bool online)
{
    autoRecognition().setOnline(online);
}

void AppState::systemWillSleep()
{
    const std::optional<Station> current = m_queue.currentStation();
    autoRecognition().setContext(current ? std::optional<QString>(current->id) : std::nullopt, false);
}

void AppState::systemDidWake()
{
    refreshAutoRecognitionContext();
}
