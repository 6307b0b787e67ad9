#pragma once

#include <QCoroTask>
#include <QPointer>

class AppState;

// The central state's work that the application starts on its own: the
// library sync whenever the application becomes active, and the first
// discover list when the main window appears. Neither reports anything:
// the operations they call handle their own failures.
class StartupActions
{
public:
    explicit StartupActions(AppState &state);

    // Recognition history, then favourites, both ignoring their retry
    // back-off. Each activation starts a run of its own, also while an
    // earlier one goes on.
    QCoro::Task<void> applicationBecameActive() const;
    // The discover list, asked for at most once per process: the central
    // state's flag is set before the request, so a window shown again asks
    // for nothing. No station is chosen and nothing plays.
    QCoro::Task<void> mainWindowAppeared() const;

private:
    QPointer<AppState> m_state;
};
