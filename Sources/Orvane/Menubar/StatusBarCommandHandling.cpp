/*
 * Adapts the central state to the narrow interface the strip uses. Reads and commands go straight
 * through with nothing cached, so a read gives the state's present value. Four change signals of
 * the state are merged into one, which tells a listener to read again but not what changed.
 */
#include "Menubar/StatusBarCommandHandling.h"

#include "State/AppState.h"
#include "ViewModels/PlaybackStatusText.h"

StatusBarCommandHandling::~StatusBarCommandHandling() = default;

// Being a child of the state, the adapter is destroyed along with the object its reference points
// to.
AppStateStatusBarCommands::AppStateStatusBarCommands(AppState &appState)
    : QObject(&appState)
    , m_appState(appState)
{
    // The braced list needs one common element type, so a signal added here must have the same
    // signature as the others.
    for (auto signal : {&AppState::displayModelChanged, &AppState::isPlayingChanged, &AppState::playbackStatusChanged,
                        &AppState::isFavoriteChanged})
        connect(&appState, signal, this, &AppStateStatusBarCommands::changed);
}

NowPlayingDisplayModel AppStateStatusBarCommands::displayModel() const
{
    return m_appState.displayModel();
}

bool AppStateStatusBarCommands::isPlaying() const
{
    return m_appState.isPlaybackActive();
}

std::optional<QString> AppStateStatusBarCommands::playbackNotice() const
{
    return PlaybackStatusText::notice(m_appState.playbackStatus());
}

bool AppStateStatusBarCommands::isFavorite() const
{
    return m_appState.isFavorite();
}

void AppStateStatusBarCommands::showMainWindow()
{
    m_appState.showMainWindow();
}

void AppStateStatusBarCommands::playPrevious()
{
    m_appState.playPrevious();
}

void AppStateStatusBarCommands::playNext()
{
    m_appState.playNext();
}

void AppStateStatusBarCommands::toggleFavorite()
{
    m_appState.toggleFavorite();
}

void AppStateStatusBarCommands::startRecognition()
{
    m_appState.startRecognition();
}

void AppStateStatusBarCommands::pause()
{
    m_appState.audioPlayer().pause();
}

void AppStateStatusBarCommands::selectFirstStationIfNeeded()
{
    m_appState.selectFirstStationIfNeeded();
}

void AppStateStatusBarCommands::playCurrentStation()
{
    m_appState.playCurrentStation();
}
