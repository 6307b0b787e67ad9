/*
 * Passes both directory queries on to a copy of the service held in the coroutine, so a suspended
 * query does not need this object.
 */
#include "Radio/StationSearching.h"

StationSearching::~StationSearching() = default;

RadioBrowserStationSearching::RadioBrowserStationSearching(RadioBrowserService service)
    : m_service(std::move(service))
{
}

QCoro::Task<QList<Station>> RadioBrowserStationSearching::discoverStations(int limit)
{
    // The copy keeps the transport alive however long the caller waits.
    const RadioBrowserService service = m_service;
    co_return co_await service.discoverStations(limit);
}

// The term is taken by value, so it outlives the caller's string while the search is suspended.
QCoro::Task<QList<Station>> RadioBrowserStationSearching::searchStations(QString term, int limit)
{
    const RadioBrowserService service = m_service;
    co_return co_await service.searchStations(std::move(term), limit);
}
