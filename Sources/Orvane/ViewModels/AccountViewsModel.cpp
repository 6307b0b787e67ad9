/*
 * Builds the account-related view models once, and makes the login sheet's model each time the
 * dialog opens. The central state's dialog flag drives the sheet: updateLoginView() compares it
 * with the flag last published and acts only on a change. The model is published before the sheet
 * is shown and withdrawn after it is hidden.
 */
#include "ViewModels/AccountViewsModel.h"

#include "Platform/DesktopServices.h"
#include "State/AppState.h"
#include "OrvaneCore/Support/Timing.h"
#include "ViewModels/AccountSettingsViewModel.h"
#include "ViewModels/MusicAuthorizationPanelModel.h"
#include "ViewModels/PlaylistPickerModel.h"

AccountViewsModel::AccountViewsModel(AppState &state, Services services, QObject *parent)
    : QObject(parent)
    , m_state(&state)
    , m_services(std::move(services))
{
    // Defaults must be filled in before the models below are made, as they are handed these
    // pointers. The clock may stay null and is passed on as it is.
    if (!m_services.desktop)
        m_services.desktop = std::make_shared<SystemDesktopServices>();
    if (!m_services.sleeper)
        m_services.sleeper = std::make_shared<EventLoopSleeper>();
    m_accountSettings = std::make_unique<AccountSettingsViewModel>(state, m_services.clock);
    m_netEasePicker = std::make_unique<PlaylistPickerModel>(PlaylistPickerModel::Platform::netEase, state);
    m_qqMusicPicker = std::make_unique<PlaylistPickerModel>(PlaylistPickerModel::Platform::qqMusic, state);
    m_netEaseAuthorization = std::make_unique<MusicAuthorizationPanelModel>(
        MusicAuthorizationPanelModel::Platform::netEase, state, m_services.sleeper);
    m_qqMusicAuthorization = std::make_unique<MusicAuthorizationPanelModel>(
        MusicAuthorizationPanelModel::Platform::qqMusic, state, m_services.sleeper);
    // The direct call after connecting covers a dialog that was already open, for which no change
    // signal would come.
    connect(&state, &AppState::isShowingLoginDialogChanged, this, &AccountViewsModel::updateLoginView);
    updateLoginView();
}

AccountViewsModel::~AccountViewsModel() = default;

// Both pickers get the same pointer, which is how they come to share one busy slot.
void AccountViewsModel::setPlatformActions(RecognitionPlatformActions *actions)
{
    m_netEasePicker->setPlatformActions(actions);
    m_qqMusicPicker->setPlatformActions(actions);
}

void AccountViewsModel::updateLoginView()
{
    // A central state that is gone counts as a closed dialog, so `shown` also guarantees that
    // m_state can be dereferenced below.
    const bool shown = m_state && m_state->isShowingLoginDialog();
    // Skips repeated signals. It also ensures that the closing path runs only after an opening
    // one, when m_loginView is set.
    if (shown == m_showsLoginSheet)
        return;
    if (shown) {
        m_loginView = std::make_unique<LoginViewModel>(*m_state, m_services.desktop, m_services.clock);
        Q_EMIT loginViewChanged();
        m_showsLoginSheet = true;
        Q_EMIT showsLoginSheetChanged();
        return;
    }
    m_showsLoginSheet = false;
    Q_EMIT showsLoginSheetChanged();
    // The sheet's model goes once the view has let go of it (its automatic
    // start and its phone form's request end with it).
    m_loginView.release()->deleteLater();
    Q_EMIT loginViewChanged();
}
