/*
 * Runs the central state's start-up work in free coroutines. Each receives its own copy of the
 * weak pointer, so a suspended run does not depend on the StartupActions object.
 */
#include "App/StartupActions.h"

#include "State/AppState.h"

namespace {

// The coroutines hold the central state weakly: an activation may outlive it.
QCoro::Task<void> syncLibraries(QPointer<AppState> state)
{
    if (state)
        co_await state->syncRecognitionHistory(true);
    // Checked again because the state can be destroyed while the history sync is suspended.
    if (state)
        co_await state->syncFavorites(true);
}

QCoro::Task<void> loadInitialDiscovery(QPointer<AppState> state)
{
    if (!state || state->hasLoadedInitialDiscovery())
        co_return;
    state->setHasLoadedInitialDiscovery(true);
    co_await state->discoverStations(false);
}

} // namespace

StartupActions::StartupActions(AppState &state)
    : m_state(&state)
{
}

QCoro::Task<void> StartupActions::applicationBecameActive() const
{
    return syncLibraries(m_state);
}

QCoro::Task<void> StartupActions::mainWindowAppeared() const
{
    return loadInitialDiscovery(m_state);
}
