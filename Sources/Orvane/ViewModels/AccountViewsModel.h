#pragma once

#include "ViewModels/LoginViewModel.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <memory>

class AccountSettingsViewModel;
class AppState;
class Clock;
class DesktopServices;
class MusicAuthorizationPanelModel;
class PlaylistPickerModel;
class RecognitionPlatformActions;
class Sleeper;

// The views of the listener's account and music-platform links that the
// main window places: the account row of the settings page, and the login
// sheet, the playlist pickers and the authorisation panels of its overlay
// stack, each made from the central state. The login sheet's model is made
// afresh each time the login dialog opens and goes when it closes.
class AccountViewsModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the main window's state binding")
    Q_MOC_INCLUDE("ViewModels/AccountSettingsViewModel.h")
    Q_MOC_INCLUDE("ViewModels/PlaylistPickerModel.h")
    Q_MOC_INCLUDE("ViewModels/MusicAuthorizationPanelModel.h")

    Q_PROPERTY(AccountSettingsViewModel *accountSettings READ accountSettings CONSTANT)
    // The login layer is shown; its sheet's model is there before it turns
    // on and until after it turned off.
    Q_PROPERTY(bool showsLoginSheet READ showsLoginSheet NOTIFY showsLoginSheetChanged)
    Q_PROPERTY(LoginViewModel *loginView READ loginView NOTIFY loginViewChanged)
    Q_PROPERTY(PlaylistPickerModel *netEasePlaylistPicker READ netEasePlaylistPicker CONSTANT)
    Q_PROPERTY(PlaylistPickerModel *qqMusicPlaylistPicker READ qqMusicPlaylistPicker CONSTANT)
    Q_PROPERTY(MusicAuthorizationPanelModel *netEaseAuthorization READ netEaseAuthorization CONSTANT)
    Q_PROPERTY(MusicAuthorizationPanelModel *qqMusicAuthorization READ qqMusicAuthorization CONSTANT)
    // The backdrop of the login layer (black at this opacity) and the time
    // the overlays take to come and go (ms).
    Q_PROPERTY(qreal loginBackdropOpacity READ loginBackdropOpacity CONSTANT)
    Q_PROPERTY(int overlayTransitionDuration READ overlayTransitionDuration CONSTANT)

public:
    struct Services
    {
        std::shared_ptr<DesktopServices> desktop; // the desktop's own when none
        std::shared_ptr<const Clock> clock;       // the system clock when none
        std::shared_ptr<Sleeper> sleeper;         // event-loop pauses when none
    };

    explicit AccountViewsModel(AppState &state, Services services = {}, QObject *parent = nullptr);
    ~AccountViewsModel() override;

    AccountSettingsViewModel *accountSettings() const { return m_accountSettings.get(); }
    LoginViewModel *loginView() const { return m_loginView.get(); }
    bool showsLoginSheet() const { return m_showsLoginSheet; }
    PlaylistPickerModel *netEasePlaylistPicker() const { return m_netEasePicker.get(); }
    PlaylistPickerModel *qqMusicPlaylistPicker() const { return m_qqMusicPicker.get(); }
    MusicAuthorizationPanelModel *netEaseAuthorization() const { return m_netEaseAuthorization.get(); }
    MusicAuthorizationPanelModel *qqMusicAuthorization() const { return m_qqMusicAuthorization.get(); }
    // The recognised song's platform actions of the window: the pickers add
    // through their busy slot (shared with the result card).
    void setPlatformActions(RecognitionPlatformActions *actions);
    static qreal loginBackdropOpacity() { return 0.55; }
    static int overlayTransitionDuration() { return 200; }

Q_SIGNALS:
    void loginViewChanged();
    void showsLoginSheetChanged();

private:
    void updateLoginView();

    QPointer<AppState> m_state;
    Services m_services;
    std::unique_ptr<AccountSettingsViewModel> m_accountSettings;
    std::unique_ptr<LoginViewModel> m_loginView;
    bool m_showsLoginSheet = false;
    std::unique_ptr<PlaylistPickerModel> m_netEasePicker;
    std::unique_ptr<PlaylistPickerModel> m_qqMusicPicker;
    std::unique_ptr<MusicAuthorizationPanelModel> m_netEaseAuthorization;
    std::unique_ptr<MusicAuthorizationPanelModel> m_qqMusicAuthorization;
};
