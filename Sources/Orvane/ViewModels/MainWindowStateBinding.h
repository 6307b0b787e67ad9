#pragma once

#include <QObject>
#include <QPointer>

#include "ViewModels/NowPlayingModel.h"

#include <memory>

class AppState;
class MainWindowModel;
class RecognitionHistoryPageModel;
class SettingsPageModel;
class RecognitionActionsBinding;
class StationBrowsingModel;
class AccountViewsModel;
class UpdateCheck;

// Keeps the main window's model in step with the central state: the library
// counts, the on-air card and the favourite groups follow its published
// fields; the window's navigation memory and its two station look-ups go to
// the central state. It also makes the station pages' models
// (StationBrowsingModel) and the now-playing models (NowPlayingModel) and
// hands them to the window's model.
class MainWindowStateBinding : public QObject
{
    Q_OBJECT
public:
    MainWindowStateBinding(AppState &appState, MainWindowModel &model,
                           NowPlayingModel::Collaborators nowPlaying = NowPlayingModel::Collaborators(),
                           QObject *parent = nullptr);
    ~MainWindowStateBinding() override;

    StationBrowsingModel &stationBrowsing();
    NowPlayingModel &nowPlaying();
    RecognitionHistoryPageModel &recognitionHistory();
    SettingsPageModel &settings();

    // The window appeared: applies the saved page and filter the first time.
    void windowAppeared();
    // What the update check has to tell the listener becomes a notice of
    // the window, which is brought forward to show it.
    void showNoticesOf(UpdateCheck &updateCheck);

private:
    void refreshCounts();
    void refreshPlayback();

    QPointer<AppState> m_appState;
    MainWindowModel &m_model;
    std::unique_ptr<StationBrowsingModel> m_stationBrowsing;
    std::unique_ptr<NowPlayingModel> m_nowPlaying;
    std::unique_ptr<RecognitionHistoryPageModel> m_recognitionHistory;
    std::unique_ptr<SettingsPageModel> m_settings;
    std::unique_ptr<RecognitionActionsBinding> m_recognitionActions;
    std::unique_ptr<AccountViewsModel> m_accountViews;
};
