/*
 * Picks, for a sidebar section, which of the caller's station lists is shown, without filtering or
 * sorting it.
 */
#include "OrvaneCore/Display/MainWindowVisibleStations.h"

namespace MainWindowVisibleStations {

QList<Station> make(MainWindowNavigationSection section, const QList<Station> &recommendations,
                    const QList<Station> &searchResults, const QList<Station> &favoriteStations,
                    const QList<Station> &historyStations, bool hasActiveSearchTerm)
{
    // There is no default branch, so a compiler that checks enum switches can point out a section
    // added later.
    switch (section) {
    case MainWindowNavigationSection::discover: return recommendations;
    // Results of an earlier search stay hidden once no term is active.
    case MainWindowNavigationSection::search: return hasActiveSearchTerm ? searchResults : QList<Station>();
    case MainWindowNavigationSection::favorites: return favoriteStations;
    case MainWindowNavigationSection::stationHistory: return historyStations;
    case MainWindowNavigationSection::recognitionHistory:
    case MainWindowNavigationSection::settings: return {};
    }
    Q_UNREACHABLE();
}

} // namespace MainWindowVisibleStations
