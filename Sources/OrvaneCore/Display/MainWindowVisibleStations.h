#pragma once

#include "OrvaneCore/Playback/MainWindowNavigationSection.h"
#include "OrvaneCore/Radio/Station.h"

#include <QList>

// Which station list a sidebar section shows.
namespace MainWindowVisibleStations {

// discover: the recommendations; search: the results while a search term is
// active, else nothing; favorites and stationHistory: those lists;
// recognitionHistory and settings: nothing. Lists are returned unchanged.
QList<Station> make(MainWindowNavigationSection section, const QList<Station> &recommendations,
                    const QList<Station> &searchResults, const QList<Station> &favoriteStations,
                    const QList<Station> &historyStations, bool hasActiveSearchTerm);

} // namespace MainWindowVisibleStations
