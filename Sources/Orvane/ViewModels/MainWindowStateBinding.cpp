/*
 * Wires the main window's model to the central state in both directions and owns the page models
 * in between. Store, queue and playback signals lead to refresh functions that read the current
 * values again and push them into the window model, while the model's requests go back through
 * callbacks set in the constructor. Construction order matters, since later page models use parts
 * of earlier ones. The window model is held by reference and is still called in the destructor, so
 * it must outlive this object; the central state is held weakly and may go first.
 */
#include "ViewModels/MainWindowStateBinding.h"

#include "State/UpdateCheck.h"
#include "State/AppState.h"
#include "ViewModels/MainWindowModel.h"
#include "ViewModels/RecognitionHistoryPageModel.h"
#include "ViewModels/SettingsPageModel.h"
#include "ViewModels/RecognitionActionsBinding.h"
#include "ViewModels/RecognitionShare.h"
#include "ViewModels/StationBrowsingModel.h"
#include "ViewModels/AccountViewsModel.h"

namespace {

// The pointer and the term are taken by value because the coroutine can outlive the call that
// started it; references to the caller's variables could dangle after the first suspension.
QCoro::Task<void> searchStations(QPointer<AppState> state, QString term)
{
    if (state)
        co_await state->searchStations(term);
}

QCoro::Task<void> discoverStations(QPointer<AppState> state)
{
    if (state)
        co_await state->discoverStations(true);
}

} // namespace

MainWindowStateBinding::MainWindowStateBinding(AppState &appState, MainWindowModel &model,
                                               NowPlayingModel::Collaborators nowPlaying, QObject *parent)
    : QObject(parent)
    , m_appState(&appState)
    , m_model(model)
{
    // The callbacks below capture this weak pointer and not the binding, so they do nothing once
    // the central state is gone and stay callable after the binding is destroyed.
    const QPointer<AppState> state(&appState);
    model.rememberPlaybackNavigation = [state](MainWindowNavigationSection section, std::optional<QString> groupID) {
        if (state)
            state->rememberPlaybackNavigation(section, groupID);
    };
    // The task is not kept or awaited, so the model gets no result or error back from this call.
    model.runStationSearch = [state](QString term) { searchStations(state, std::move(term)); };
    model.runDiscovery = [state] { discoverStations(state); };

    connect(&appState, &AppState::favoritesStoreChanged, this, [this] {
        // A favourites change can alter both the number of stations and the groups, so both are
        // pushed.
        refreshCounts();
        if (m_appState)
            m_model.setFavoriteGroups(m_appState->favoritesStore().favoriteGroups());
    });
    connect(&appState, &AppState::historyStoreChanged, this, &MainWindowStateBinding::refreshCounts);
    connect(&appState, &AppState::recognitionHistoryStoreChanged, this, &MainWindowStateBinding::refreshCounts);
    connect(&appState, &AppState::queueChanged, this, &MainWindowStateBinding::refreshPlayback);
    connect(&appState, &AppState::playbackStatusChanged, this, &MainWindowStateBinding::refreshPlayback);
    // Signals report only later changes, so the values that already exist are pushed once by hand.
    // The favourite groups are not pushed here; they arrive with windowAppeared() or the next
    // favourites change.
    refreshCounts();
    refreshPlayback();

    m_stationBrowsing = std::make_unique<StationBrowsingModel>(appState, model);
    model.setStationBrowsing(m_stationBrowsing.get());
    m_nowPlaying = std::make_unique<NowPlayingModel>(appState, model, std::move(nowPlaying));
    model.setNowPlaying(m_nowPlaying.get());

    RecognitionHistoryPageModel::Collaborators history;
    history.deleteEntry = [state](const QUuid &id) {
        if (state)
            state->deleteRecognitionHistoryEntry(id);
    };
    // The alerts object belongs to the station browsing model, which therefore has to exist before
    // this line. Clearing is only requested from the alerts here, whereas deleting one entry goes
    // straight to the central state.
    history.requestClear = [alerts = QPointer<MainWindowAlerts>(m_stationBrowsing->alerts())] {
        if (alerts)
            alerts->requestRecognitionHistoryClear();
    };
    m_recognitionHistory = std::make_unique<RecognitionHistoryPageModel>(model, std::move(history));
    // Used both as the signal handler and for the first fill. It dereferences
    // m_recognitionHistory, so it is connected only after that model has been made.
    const auto refreshHistory = [this] {
        if (m_appState)
            m_recognitionHistory->setEntries(m_appState->recognitionHistoryStore().entries());
    };
    connect(&appState, &AppState::recognitionHistoryStoreChanged, this, refreshHistory);
    refreshHistory();
    model.setRecognitionHistory(m_recognitionHistory.get());

    m_settings = std::make_unique<SettingsPageModel>(appState);
    model.setSettings(m_settings.get());

    m_recognitionActions = std::make_unique<RecognitionActionsBinding>(appState, model);
    // A saved insight is shared by the window's one share routine.
    m_recognitionHistory->setShareSongInsight(
        [share = QPointer<RecognitionShare>(model.recognitionShare())](const RecognizedSongHistoryEntry &entry,
                                                                       const std::optional<SongInsightPayload> &payload) {
            // An entry without a stored insight has nothing to share, so the call ends without a
            // message.
            if (!share || !payload)
                return;
            SongInsightShareSubject subject;
            subject.title = entry.title;
            subject.artist = entry.artist;
            subject.artworkURL = entry.artworkURL;
            if (entry.releaseDate)
                subject.releaseDate = entry.releaseDate->toDateTime();
            share->shareSongInsight(std::move(subject), *payload);
        });
    m_accountViews = std::make_unique<AccountViewsModel>(appState);
    model.setAccountViews(m_accountViews.get());
    // The playlist pickers share the result card's one busy slot.
    m_accountViews->setPlatformActions(&m_recognitionActions->actions());
}

MainWindowStateBinding::~MainWindowStateBinding()
{
    // Members are destroyed after this body has run, so the window model's raw pointers are
    // cleared while the objects they name still exist.
    m_model.setNowPlaying(nullptr);
    m_model.setStationBrowsing(nullptr);
    m_model.setAccountViews(nullptr);
    m_model.setRecognitionHistory(nullptr);
    m_model.setSettings(nullptr);
}

SettingsPageModel &MainWindowStateBinding::settings()
{
    return *m_settings;
}

RecognitionHistoryPageModel &MainWindowStateBinding::recognitionHistory()
{
    return *m_recognitionHistory;
}

StationBrowsingModel &MainWindowStateBinding::stationBrowsing()
{
    return *m_stationBrowsing;
}

NowPlayingModel &MainWindowStateBinding::nowPlaying()
{
    return *m_nowPlaying;
}

void MainWindowStateBinding::windowAppeared()
{
    // The groups are passed along with the saved state, so a saved group filter can be checked
    // against groups that exist now.
    if (m_appState)
        m_model.windowAppeared(m_appState->lastPlaybackState(), m_appState->favoritesStore().favoriteGroups());
}

void MainWindowStateBinding::showNoticesOf(UpdateCheck &updateCheck)
{
    connect(&updateCheck, &UpdateCheck::noticeRequested, this, [this](const QString &message) {
        // The notice is set before the window is brought forward, so it is already in place when
        // the window shows. The activateWindow callback is optional and is tested before the call.
        m_stationBrowsing->alerts()->setNotice(MainWindowAlerts::NoticeKind::updateCheckIssue, message);
        if (m_model.activateWindow)
            m_model.activateWindow();
    });
}

void MainWindowStateBinding::refreshCounts()
{
    if (!m_appState)
        return;
    // The order of the arguments carries the meaning: with 3 favourites, 10 played stations and 2
    // recognised songs the call is (3, 10, 2).
    m_model.setLibraryCounts(m_appState->favoritesStore().favoriteStations().size(),
                             m_appState->historyStore().entries().size(),
                             m_appState->recognitionHistoryStore().entries().size());
}

void MainWindowStateBinding::refreshPlayback()
{
    if (!m_appState)
        return;
    // Both the queue signal and the status signal lead here, so status and station name are read
    // and handed over together. Without a current station the name is nullopt, not an empty text.
    const auto current = m_appState->queue().currentStation();
    m_model.setPlaybackStatus(m_appState->playbackStatus(),
                              current ? std::optional<QString>(current->name) : std::nullopt);
}
