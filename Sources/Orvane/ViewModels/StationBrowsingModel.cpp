/*
 * Wires the page models to the central state and to the window, and keeps them filled. The
 * constructor gives each model a set of callbacks, so a choice made on a page goes to AppState or
 * to the window, and connects AppState's change signals to the refresh methods that push fresh
 * values back down. The discover page comes first in that flow, because the browser page takes its
 * recommendations from it. Page, filter and search term arrive through the two window methods
 * instead of signals.
 */
#include "ViewModels/StationBrowsingModel.h"

#include "OrvaneCore/Radio/NetworkRadioBrowserHTTPClient.h"
#include "State/AppState.h"
#include "ViewModels/StationPagesWindow.h"

RadioBrowserService StationBrowsingModel::defaultProvinceDirectory()
{
    return RadioBrowserService(RadioBrowserService::defaultBaseURLs(),
                               std::make_shared<NetworkRadioBrowserHTTPClient>(provinceAnswerLimit));
}

// Defined out of line so that the interface's vtable has one home, on platforms that emit it with
// the first non-inline virtual function.
StationPagesWindow::~StationPagesWindow() = default;

// Builds the models before connecting any signal or calling a refresh, since the refresh methods
// use all four of them without a null check.
StationBrowsingModel::StationBrowsingModel(AppState &appState, StationPagesWindow &window,
                                           RadioBrowserService provinceDirectory, QObject *parent)
    : QObject(parent)
    , m_appState(&appState)
    , m_window(window)
{
    // The callbacks copy this guarded pointer, not the reference, so a choice that arrives after
    // the state is gone does nothing. Those with a result then answer nullopt or false.
    const QPointer<AppState> state(&appState);
    // The window, while these pages exist: a page's late call after they
    // are gone finds none.
    const auto pagesWindow = [pages = QPointer<StationBrowsingModel>(this)]() -> StationPagesWindow * {
        return pages ? &pages->m_window : nullptr;
    };

    DiscoverPageModel::Collaborators discover;
    discover.settings = &appState.userDefaults();
    discover.directory = std::move(provinceDirectory);
    // The discover page passes neither a section nor a favourites group; the browser page's
    // version below passes both.
    discover.selectStation = [state](const Station &station, const QList<Station> &shown, const QString &title) {
        if (state)
            state->selectStation(station, shown, title, std::nullopt, std::nullopt);
    };
    discover.rediscover = [pagesWindow] {
        if (StationPagesWindow *target = pagesWindow())
            target->discoverStations();
    };
    m_discover = std::make_unique<DiscoverPageModel>(std::move(discover));

    MainWindowAlerts::Collaborators alerts;
    alerts.startSleepTimer = [state](double seconds) {
        if (state)
            state->startSleepTimer(seconds);
    };
    alerts.createFavoriteGroup = [state](const QString &name) -> std::optional<FavoriteGroup> {
        return state ? state->createFavoriteGroup(name) : std::nullopt;
    };
    alerts.renameFavoriteGroup = [state](const QString &id, const QString &name) {
        return state && state->renameFavoriteGroup(id, name);
    };
    alerts.deleteFavoriteGroup = [state](const QString &id) {
        if (state)
            state->deleteFavoriteGroup(id);
    };
    // An id narrows the favourites page to that group, and no id goes back to all favourites: "g1"
    // becomes group("g1"), nullopt becomes all().
    alerts.selectFavoriteGroup = [pagesWindow](const std::optional<QString> &id) {
        if (StationPagesWindow *target = pagesWindow())
            target->setFavoriteGroup(id ? FavoriteGroupSelection::group(*id) : FavoriteGroupSelection::all());
    };
    // The window's selected entry and search text are emptied before the history itself, so
    // neither refers to entries that are about to go.
    alerts.clearRecognitionHistory = [state, pagesWindow] {
        if (StationPagesWindow *target = pagesWindow()) {
            target->setSelectedRecognitionHistoryEntryID(QString());
            target->setRecognitionSearchQuery(QString());
        }
        if (state)
            state->clearRecognitionHistory();
    };
    alerts.clearNotice = [state](MainWindowAlerts::NoticeKind kind) {
        if (!state)
            return;
        switch (kind) {
        case MainWindowAlerts::NoticeKind::netEaseIntegrationIssue:
            state->dismissNetEaseIntegrationIssue();
            break;
        case MainWindowAlerts::NoticeKind::qqMusicIntegrationIssue:
            state->dismissQQMusicIntegrationIssue();
            break;
        case MainWindowAlerts::NoticeKind::musicLibraryActionResult:
            state->dismissMusicLibraryActionResultNotice();
            break;
        // Nothing is dismissed in the central state for this kind, and refreshNotices() does not
        // set it either.
        case MainWindowAlerts::NoticeKind::updateCheckIssue:
            break;
        // Of the library notices the alert shows just the first in the list; see refreshNotices().
        case MainWindowAlerts::NoticeKind::libraryNotice:
            state->dismissLibraryNotice();
            break;
        }
    };
    m_alerts = std::make_unique<MainWindowAlerts>(std::move(alerts));

    BrowserPageModel::Collaborators browser;
    browser.selectStation = [state](const Station &station, const QList<Station> &shown, const QString &title,
                                    MainWindowNavigationSection section, const std::optional<QString> &groupID) {
        if (state)
            state->selectStation(station, shown, title, section, groupID);
    };
    browser.search = [pagesWindow] {
        if (StationPagesWindow *target = pagesWindow())
            target->searchStations();
    };
    browser.setSearchTerm = [pagesWindow](const QString &term) {
        if (StationPagesWindow *target = pagesWindow())
            target->setStationSearchTerm(term);
    };
    browser.removeSearchHistoryTerm = [state](const QString &term) {
        if (state)
            state->removeSearchHistoryTerm(term);
    };
    browser.clearSearchHistory = [state] {
        if (state)
            state->clearSearchHistory();
    };
    browser.setFilter = [pagesWindow](const FavoriteGroupSelection &filter) {
        if (StationPagesWindow *target = pagesWindow())
            target->setFavoriteGroup(filter);
    };
    browser.assignFavorite = [state](const Station &station, const std::optional<QString> &groupID) {
        if (state)
            state->assignFavoriteStation(station, groupID);
    };
    // The result tells the page whether the move took place; false also stands for a state that no
    // longer exists.
    browser.moveAllFavorites = [state](const FavoritesStore::IndexSet &offsets, qsizetype destination) {
        return state && state->moveFavoriteStations(offsets, destination);
    };
    browser.moveFavoritesInGroup = [state](const std::optional<QString> &groupID,
                                           const FavoritesStore::IndexSet &offsets, qsizetype destination) {
        return state && state->moveFavoriteStations(groupID, offsets, destination);
    };
    // Must follow the creation of m_alerts. The raw pointer can be kept in the callbacks because
    // m_alerts is set once, here, and not replaced afterwards.
    MainWindowAlerts *alertsModel = m_alerts.get();
    browser.beginCreatingGroup = [alertsModel] { alertsModel->beginCreatingFavoriteGroup(); };
    browser.beginRenamingGroup = [alertsModel](const FavoriteGroup &group) {
        alertsModel->beginRenamingFavoriteGroup(group);
    };
    browser.requestGroupDeletion = [alertsModel](const FavoriteGroup &group) {
        alertsModel->requestFavoriteGroupDeletion(group);
    };
    m_browser = std::make_unique<BrowserPageModel>(std::move(browser));

    PlaylistSheetModel::Collaborators playlist;
    playlist.selectStation = [state](const Station &station) {
        if (state)
            state->selectPlaylistStation(station);
    };
    playlist.close = [pagesWindow] {
        if (StationPagesWindow *target = pagesWindow())
            target->setPlaylistPresented(false);
    };
    m_playlist = std::make_unique<PlaylistSheetModel>(std::move(playlist));

    // The order matters: refreshBrowser() reads the recommendations out of the discover model, so
    // with the two steps swapped the browser page would get the previous ones.
    connect(&appState, &AppState::stationsChanged, this, [this] {
        if (m_appState)
            m_discover->setRecommendationSource(m_appState->stations());
        refreshBrowser();
    });
    // A change of the selected station or of the playing state touches only
    // the rows concerned; the favourites change every row's heart.
    for (auto signal : {&AppState::queueChanged, &AppState::isPlayingChanged})
        connect(&appState, signal, this, &StationBrowsingModel::refreshRowState);
    connect(&appState, &AppState::favoritesStoreChanged, this, &StationBrowsingModel::refreshFavorites);
    // Title and stations have separate signals, but both lead to a refresh that passes the pair
    // together.
    for (auto signal : {&AppState::playlistStationsChanged, &AppState::playlistTitleChanged})
        connect(&appState, signal, this, &StationBrowsingModel::refreshPlaylist);
    for (auto signal : {&AppState::searchResultsChanged, &AppState::historyStoreChanged,
                        &AppState::searchHistoryStoreChanged, &AppState::isSearchingStationsChanged,
                        &AppState::stationSearchMessageChanged})
        connect(&appState, signal, this, &StationBrowsingModel::refreshBrowser);
    for (auto signal : {&AppState::netEaseIntegrationIssueChanged, &AppState::qqMusicIntegrationIssueChanged,
                        &AppState::musicLibraryActionResultNoticeChanged, &AppState::libraryNoticesChanged})
        connect(&appState, signal, this, &StationBrowsingModel::refreshNotices);

    // Signals report later changes only, so the present values are pushed once by hand. The
    // recommendation source goes first because refreshFavorites() ends in refreshBrowser(), which
    // reads it; that is also why the browser page has no call of its own here.
    m_discover->setRecommendationSource(appState.stations());
    refreshRowState();
    refreshFavorites();
    refreshPlaylist();
    refreshNotices();
}

StationBrowsingModel::~StationBrowsingModel() = default;

void StationBrowsingModel::setProvinceDirectory(RadioBrowserService directory)
{
    m_discover->setDirectory(std::move(directory));
}

// Worked out anew on each read from the window's page and filter. Nothing is cached, so the four
// empty-card properties need only emptyStateChanged to be read again.
PageEmptyState StationBrowsingModel::emptyState() const
{
    return PageEmptyState::make(m_window.selectedSection(), m_window.favoriteGroup());
}

// Runs the same window command as the discover page's own rediscover callback.
void StationBrowsingModel::rediscover()
{
    m_window.discoverStations();
}

// The lists are refreshed before the signal, so whoever reads the browser page in response to
// emptyStateChanged finds it on the new page already. The window has to call this itself, as it
// has no signal to connect to.
void StationBrowsingModel::windowPageChanged()
{
    refreshBrowser();
    Q_EMIT emptyStateChanged();
}

// The empty card depends on page and filter, not on the search term, so emptyStateChanged is not
// sent.
void StationBrowsingModel::windowSearchTermChanged()
{
    refreshBrowser();
}

// The light path for a change of selection or playback: the three page models get two values and
// no lists. refreshBrowser() passes the same two values, so a full refresh agrees with this one.
void StationBrowsingModel::refreshRowState()
{
    if (!m_appState)
        return;
    const std::optional<QString> selected = m_appState->queue().selectedStationID();
    const bool isPlaying = m_appState->isPlaying();
    m_discover->setRowState(selected, isPlaying);
    m_playlist->setRowState(selected, isPlaying);
    m_browser->setRowState(selected, isPlaying);
}

void StationBrowsingModel::refreshFavorites()
{
    if (!m_appState)
        return;
    // The predicate owns this copy of the favourites, so the models can call it after this method
    // returns. It keeps answering from that copy, which is why a new predicate must be handed over
    // at each change of the favourites.
    const FavoritesStore favorites = m_appState->favoritesStore();
    const auto isFavorite = [favorites](const Station &station) { return favorites.contains(station); };
    m_discover->setFavorites(isFavorite);
    m_playlist->setFavorites(isFavorite);
    // The browser page takes the whole favourites store among its inputs, not a predicate, so it
    // needs the full refresh.
    refreshBrowser();
}

void StationBrowsingModel::refreshPlaylist()
{
    if (m_appState)
        m_playlist->setPlaylist(m_appState->playlistTitle(), m_appState->playlistStations());
}

// Gathers the complete input set each time, whichever part changed, so no caller has to know which
// fields its change affects. A new input must be filled in here and its change signal connected in
// the constructor, or the page shows an old value until another refresh.
void StationBrowsingModel::refreshBrowser()
{
    if (!m_appState)
        return;
    const AppState &state = *m_appState;
    BrowserPageModel::Inputs inputs;
    inputs.section = m_window.selectedSection();
    inputs.filter = m_window.favoriteGroup();
    inputs.searchTerm = m_window.stationSearchTerm();
    // Taken from the discover model, not from the state, so that model must have its source first.
    inputs.recommendations = m_discover->recommendationStations();
    inputs.searchResults = state.searchResults();
    inputs.favorites = state.favoritesStore();
    inputs.history = state.historyStore();
    inputs.searchHistory = state.searchHistoryStore().terms();
    inputs.selectedStationID = state.queue().selectedStationID();
    inputs.isPlaying = state.isPlaying();
    inputs.isSearching = state.isSearchingStations();
    inputs.searchMessage = state.stationSearchMessage();
    m_browser->setInputs(std::move(inputs));
}

// Sets all the notices whichever one changed. A notice that has gone is passed as nullopt, which
// lets a dismissal in the central state reach the alerts too.
void StationBrowsingModel::refreshNotices()
{
    if (!m_appState)
        return;
    const AppState &state = *m_appState;
    // Generic because it serves two issue getters; it needs only something that tests as false
    // when empty and has a message.
    const auto message = [](const auto &issue) {
        return issue ? std::optional<QString>(issue->message) : std::nullopt;
    };
    m_alerts->setNotice(MainWindowAlerts::NoticeKind::netEaseIntegrationIssue, message(state.netEaseIntegrationIssue()));
    m_alerts->setNotice(MainWindowAlerts::NoticeKind::qqMusicIntegrationIssue, message(state.qqMusicIntegrationIssue()));
    const auto &result = state.musicLibraryActionResultNotice();
    m_alerts->setMusicLibraryActionResult(
        result ? std::optional(MainWindowAlerts::Notice{result->title, result->message}) : std::nullopt);
    // One notice at a time: with two in the list, the first is shown, and the second comes up when
    // a later change leaves it in front.
    const QList<LibraryNotice> &library = state.libraryNotices();
    m_alerts->setLibraryNotice(library.isEmpty() ? std::nullopt
                                                 : std::optional(MainWindowAlerts::Notice{library.first().title,
                                                                                          library.first().message}));
}
