// Station discovery and search: the discover list, the search results, and
// the recent search terms.
#include "State/AppState.h"

#include "OrvaneCore/Support/Log.h"
#include "OrvaneCore/Support/Text.h"

#include <QPointer>

// Fills the discover list and the search results from the station search service, and can put what
// came back into the playback queue while nothing is playing. Discovery and search each hold a
// request id of their own, and an answer is applied only while its id is still the current one.
// The searching flag is derived here from both ids, so it has to be worked out again after either
// is set or reset. Changes to the search terms are saved to the user defaults as they are made.
void AppState::updateStationSearchFlag()
{
    publish(m_isSearchingStations, m_discoveryRequest.has_value() || m_stationSearchRequest.has_value(),
            &AppState::isSearchingStationsChanged);
}

QCoro::Task<void> AppState::discoverStations(bool selectsFirstStationWhenIdle)
{
    // A newer discovery makes this one's answer void.
    const QUuid request = QUuid::createUuid();
    m_discoveryRequest = request;
    updateStationSearchFlag();
    QPointer<AppState> self(this);
    QList<Station> result;
    try {
        result = co_await m_stationSearchService->discoverStations(stationRequestLimit);
    } catch (...) {
        // The directory's discover list does not fail; should it, nothing changes.
        Log::warning(lcRadio, QStringLiteral("The discover list failed: ") + Log::describe(std::current_exception()));
        result.clear();
    }
    // The null test comes first: the object may have been destroyed during the wait, and its
    // members may then not be read. A superseded call also leaves the id alone, since it belongs
    // to the newer request, which still needs the flag.
    if (!self || m_discoveryRequest != request)
        co_return;
    applyStationResults(result, selectsFirstStationWhenIdle);
    m_discoveryRequest.reset();
    publish(m_stationSearchMessage, std::optional<QString>(), &AppState::stationSearchMessageChanged);
    updateStationSearchFlag();
}

void AppState::applyStationResults(const QList<Station> &stations, bool selectsFirstStationWhenIdle)
{
    // An empty list, which is also what a failed discovery passes on, keeps the stations and the
    // queue as they were.
    if (stations.isEmpty())
        return;
    publish(m_stations, stations, &AppState::stationsChanged);
    // The new list is shown during playback too, but the queue being played from is not replaced.
    if (isPlaybackActive())
        return;
    // A remembered playback state takes precedence over the discovered stations unless the caller
    // asks for the first one to be selected.
    if (m_lastPlaybackState && !selectsFirstStationWhenIdle)
        return;
    setQueue(PlaybackQueue(stations, std::nullopt, selectsFirstStationWhenIdle));
    endRecognitionForOldStation();
    updateFavoriteState();
}

QCoro::Task<void> AppState::searchStations(QString term)
{
    const QString trimmedTerm = Text::trimmed(term);
    if (trimmedTerm.isEmpty()) {
        // Also voids a search still running: its answer would refill the
        // results the listener just cleared.
        m_stationSearchRequest.reset();
        publish(m_searchResults, QList<Station>(), &AppState::searchResultsChanged);
        publish(m_stationSearchMessage, std::optional<QString>(), &AppState::stationSearchMessageChanged);
        updateStationSearchFlag();
        co_return;
    }
    // Recorded before the request is made, so a term whose search fails or finds nothing is kept
    // in the history as well.
    recordSearchHistory(trimmedTerm);

    // A newer search makes this one's answer void: only the newest search's
    // results and message are shown, and the flag stays set until it ends.
    const QUuid request = QUuid::createUuid();
    m_stationSearchRequest = request;
    updateStationSearchFlag();
    publish(m_stationSearchMessage, std::optional<QString>(QStringLiteral("正在搜索电台...")),
            &AppState::stationSearchMessageChanged);

    QPointer<AppState> self(this);
    // Empty optional means the search failed, an empty list that it found nothing; the two get
    // different messages below.
    std::optional<QList<Station>> found;
    try {
        found = co_await m_stationSearchService->searchStations(trimmedTerm, stationRequestLimit);
    } catch (...) {
        Log::warning(lcRadio, QStringLiteral("The station search failed: ") + Log::describe(std::current_exception()));
        found.reset();
    }
    if (!self || m_stationSearchRequest != request)
        co_return;

    // A failure changes only the message and leaves the earlier results in place, whereas a search
    // without matches clears them.
    if (!found) {
        publish(m_stationSearchMessage, std::optional<QString>(QStringLiteral("电台搜索失败，请稍后再试")),
                &AppState::stationSearchMessageChanged);
    } else if (found->isEmpty()) {
        publish(m_searchResults, QList<Station>(), &AppState::searchResultsChanged);
        publish(m_stationSearchMessage, std::optional<QString>(QStringLiteral("没有找到匹配电台")),
                &AppState::stationSearchMessageChanged);
    } else {
        applySearchResults(*found);
        publish(m_stationSearchMessage,
                std::optional<QString>(QStringLiteral("找到 ") + QString::number(found->size()) + QStringLiteral(" 个电台")),
                &AppState::stationSearchMessageChanged);
    }
    m_stationSearchRequest.reset();
    updateStationSearchFlag();
}

// Unlike the discover list, search results go into an idle queue whatever playback state is
// remembered, and always with the first station selected.
void AppState::applySearchResults(const QList<Station> &stations)
{
    if (stations.isEmpty())
        return;
    publish(m_searchResults, stations, &AppState::searchResultsChanged);
    if (isPlaybackActive())
        return;
    setQueue(PlaybackQueue(stations, std::nullopt, true));
    endRecognitionForOldStation();
    updateFavoriteState();
}

void AppState::changeSearchHistory(const std::function<void(SearchHistoryStore &)> &change)
{
    // The change is made on a copy, so that publish gets the new value while the member still
    // holds the old one. The save comes last because it writes the member.
    SearchHistoryStore history = m_searchHistoryStore;
    change(history);
    publish(m_searchHistoryStore, std::move(history), &AppState::searchHistoryStoreChanged);
    m_searchHistoryStore.save(*m_userDefaults, SearchHistoryStore::defaultsKey);
}

void AppState::recordSearchHistory(const QString &term)
{
    changeSearchHistory([&](SearchHistoryStore &history) { history.record(term); });
}

void AppState::removeSearchHistoryTerm(const QString &term)
{
    changeSearchHistory([&](SearchHistoryStore &history) { history.remove(term); });
}

void AppState::clearSearchHistory()
{
    changeSearchHistory([](SearchHistoryStore &history) { history.clear(); });
}
