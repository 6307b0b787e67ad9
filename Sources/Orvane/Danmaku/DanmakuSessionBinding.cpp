#include "Danmaku/DanmakuSessionBinding.h"

#include "Danmaku/DanmakuController.h"
#include "Playback/MacAudioPlayer.h"
#include "State/AppState.h"

#include <QWindow>

DanmakuSessionBinding::DanmakuSessionBinding(AppState &state, DanmakuController &controller, QObject *parent)
    : QObject(parent)
    , m_state(state)
    , m_controller(&controller)
{
    connect(&state, &AppState::queueChanged, this, &DanmakuSessionBinding::sessionMayHaveChanged);
    connect(&state, &AppState::billingIdentityChanged, this, &DanmakuSessionBinding::sessionMayHaveChanged);
    connect(&state, &AppState::isPlayingChanged, this, &DanmakuSessionBinding::sessionMayHaveChanged);
}

void DanmakuSessionBinding::watch(QWindow *window)
{
    connect(window, &QWindow::visibleChanged, this, [this](bool visible) {
        if (visible)
            windowAppeared();
        else
            windowDisappeared();
    });
    if (window->isVisible())
        windowAppeared();
}

void DanmakuSessionBinding::windowAppeared()
{
    if (!m_controller)
        return;
    m_controller->windowDidAppear(m_windowID);
    report(currentSession());
}

void DanmakuSessionBinding::windowDisappeared()
{
    if (m_controller)
        m_controller->windowDidDisappear(m_windowID);
}

DanmakuSessionBinding::Session DanmakuSessionBinding::currentSession() const
{
    const std::optional<Station> station = m_state.queue().currentStation();
    // While a switch is under way the queue names the new station but the
    // player still plays the old one: the new station is not on air yet, and
    // a poll started for it would only be cancelled a moment later.
    const std::optional<Station> &playerStation = m_state.audioPlayer().status().station();
    const bool stationOnAir = m_state.isPlaying() && station && playerStation && playerStation->id == station->id;
    return Session{station ? std::optional<QString>(station->id) : std::nullopt, m_state.billingIdentity(),
                   stationOnAir};
}

void DanmakuSessionBinding::report(const Session &session)
{
    if (!m_controller)
        return;
    m_reported = session;
    const auto &[stationID, identity, isPlaying] = session;
    m_controller->updateSession(stationID, identity, isPlaying);
}

void DanmakuSessionBinding::sessionMayHaveChanged()
{
    // The queue changes for other reasons too; only a new station, identity
    // or playing flag is reported.
    const Session session = currentSession();
    if (session != m_reported)
        report(session);
}
