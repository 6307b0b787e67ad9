#pragma once

#include "OrvaneCore/Radio/RadioBrowserService.h"
#include "OrvaneCore/Radio/Station.h"

#include <QCoroTask>
#include <QList>
#include <QString>

// How the central state reaches the station directory: the discover list and
// a free-text search. Operations run on the GUI thread.
class StationSearching
{
public:
    virtual ~StationSearching();
    // Never fails.
    virtual QCoro::Task<QList<Station>> discoverStations(int limit) = 0;
    // May fail with any error.
    virtual QCoro::Task<QList<Station>> searchStations(QString term, int limit) = 0;
};

// The public Radio Browser directory as a StationSearching.
class RadioBrowserStationSearching final : public StationSearching
{
public:
    explicit RadioBrowserStationSearching(RadioBrowserService service = RadioBrowserService());

    const RadioBrowserService &service() const { return m_service; }

    QCoro::Task<QList<Station>> discoverStations(int limit) override;
    QCoro::Task<QList<Station>> searchStations(QString term, int limit) override;

private:
    RadioBrowserService m_service;
};
