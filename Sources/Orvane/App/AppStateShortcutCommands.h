#pragma once

#include "App/GlobalShortcutController.h"

#include <QObject>

class AppState;

// The central state as the target of the hot keys; made as a child of the
// central state, so it ends with it.
class AppStateShortcutCommands final : public QObject, public GlobalShortcutCommandHandling
{
    Q_OBJECT
public:
    explicit AppStateShortcutCommands(AppState &appState);

    void startRecognition() override;
    void togglePlayback() override;
    void playPrevious() override;
    void playNext() override;

private:
    AppState &m_appState;
};
