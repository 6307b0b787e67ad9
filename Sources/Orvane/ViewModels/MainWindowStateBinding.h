#pragma once

#include <QObject>
#include <QPointer>

class AppState;
class MainWindowModel;

// Keeps the main window's model in step with the central state: the library
// counts, the on-air card and the favourite groups follow its published
// fields; the window's navigation memory and its two station look-ups go to
// the central state.
class MainWindowStateBinding : public QObject
{
    Q_OBJECT
public:
    MainWindowStateBinding(AppState &appState, MainWindowModel &model, QObject *parent = nullptr);

    // The window appeared: applies the saved page and filter the first time.
    void windowAppeared();

private:
    void refreshCounts();
    void refreshPlayback();

    QPointer<AppState> m_appState;
    MainWindowModel &m_model;
};
