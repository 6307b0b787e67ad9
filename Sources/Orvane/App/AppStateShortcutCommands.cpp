/*
 * Forwards each hot-key command unchanged to the central state, which is held by reference and is
 * also the QObject parent; nothing is queued or filtered.
 */
#include "App/AppStateShortcutCommands.h"

#include "State/AppState.h"

AppStateShortcutCommands::AppStateShortcutCommands(AppState &appState)
    : QObject(&appState)
    , m_appState(appState)
{
}

void AppStateShortcutCommands::startRecognition()
{
    m_appState.startRecognition();
}

void AppStateShortcutCommands::togglePlayback()
{
    m_appState.togglePlayback();
}

void AppStateShortcutCommands::playPrevious()
{
    m_appState.playPrevious();
}

void AppStateShortcutCommands::playNext()
{
    m_appState.playNext();
}
