/*
 * Turns a snapshot of the central state into a list of station rows and the page values around it.
 * setInputs() compares the new snapshot with the old one to choose between rebuilding the rows and
 * refreshing their selected and playing look. Page values are computed on demand from the snapshot
 * and, for counts and search status, from the row list, so the list is updated before changed() is
 * sent. Commands leave the snapshot alone: they go out through optional callbacks, and the page
 * shows their effect when a new snapshot arrives.
 */
#include "ViewModels/BrowserPageModel.h"

#include "Design/NeonColors.h"
#include "OrvaneCore/Display/MainWindowVisibleStations.h"
#include "OrvaneCore/Support/Text.h"
#include "ViewModels/PageEmptyState.h"

#include <QSet>
#include <QVariantMap>

using Section = MainWindowNavigationSection;
using Kind = StationSearchDisplayState::Kind;

namespace {

// A term of blanks alone counts as no search, although showsClearButton() still sees it as text
// that can be cleared.
bool isActiveSearchTerm(const QString &term)
{
    return !Text::trimmed(term).isEmpty();
}

} // namespace

BrowserPageModel::BrowserPageModel(Collaborators collaborators, QObject *parent)
    : QObject(parent)
    , m_collaborators(std::move(collaborators))
{
}

void BrowserPageModel::setInputs(Inputs inputs)
{
    // Both comparisons need the old snapshot, so they come before the move that replaces it.
    const bool sameStations = showSameStations(m_inputs, inputs);
    // Different rows always count as a different page, because the count, the empty state and the
    // search status depend on the number of rows.
    const bool samePage = sameStations && showSamePage(m_inputs, inputs);
    m_inputs = std::move(inputs);
    if (sameStations) {
        m_stations.setRowState(m_inputs.selectedStationID, m_inputs.isPlaying);
    } else {
        // The predicate holds its own copy of the favourites, so its answers do not shift when
        // m_inputs is replaced later.
        const FavoritesStore favorites = m_inputs.favorites;
        m_stations.setStations(visibleStations(), m_inputs.selectedStationID,
                               [favorites](const Station &station) { return favorites.contains(station); },
                               m_inputs.isPlaying);
    }
    // Sent after the list is up to date, since listeners read countText() and the like straight
    // from it.
    if (!samePage)
        Q_EMIT changed();
}

// No changed() here: none of the page values depends on the selected station or the playing state.
void BrowserPageModel::setRowState(const std::optional<QString> &selectedStationID, bool isPlaying)
{
    m_inputs.selectedStationID = selectedStationID;
    m_inputs.isPlaying = isPlaying;
    m_stations.setRowState(selectedStationID, isPlaying);
}

bool BrowserPageModel::showSameStations(const Inputs &a, const Inputs &b)
{
    // The favourites give every page's hearts. Lists the central state did
    // not change share their data, so these comparisons cost little.
    if (a.section != b.section || !(a.favorites == b.favorites))
        return false;
    switch (b.section) {
    case Section::favorites:
        return a.filter == b.filter;
    // Results matter only while a term is active. Going from "ja" to "jazz" with equal results
    // keeps the rows, and so does going from a blank to an empty term; going from "ja" to empty
    // rebuilds them.
    case Section::search: {
        const bool active = isActiveSearchTerm(b.searchTerm);
        return active == isActiveSearchTerm(a.searchTerm) && (!active || a.searchResults == b.searchResults);
    }
    case Section::stationHistory:
        return a.history == b.history;
    case Section::discover:
        return a.recommendations == b.recommendations;
    // These sections have no list of their own to compare, so only a change of section or
    // favourites rebuilds the rows.
    case Section::recognitionHistory:
    case Section::settings:
        return true;
    }
    return false;
}

// Selection and playing state are left out on purpose, as they touch rows only. A new input that
// feeds a page property must be added here or in showSameStations(), or views will keep the old
// value.
bool BrowserPageModel::showSamePage(const Inputs &a, const Inputs &b)
{
    return a.section == b.section && a.filter == b.filter && a.searchTerm == b.searchTerm
        && a.isSearching == b.isSearching && a.searchMessage == b.searchMessage && a.searchHistory == b.searchHistory
        && a.favorites == b.favorites;
}

bool BrowserPageModel::hasActiveSearchTerm() const
{
    return isActiveSearchTerm(m_inputs.searchTerm);
}

QList<Station> BrowserPageModel::visibleStations() const
{
    // Favourites are taken here because the group filter applies to them; the call below is given
    // the unfiltered favourites.
    if (m_inputs.section == Section::favorites)
        return visibleFavoriteStations();
    return MainWindowVisibleStations::make(m_inputs.section, m_inputs.recommendations, m_inputs.searchResults,
                                           m_inputs.favorites.favoriteStations(), uniqueHistoryStations(),
                                           hasActiveSearchTerm());
}

QList<Station> BrowserPageModel::visibleFavoriteStations() const
{
    switch (m_inputs.filter.kind) {
    case FavoriteGroupSelection::Kind::all:
        return m_inputs.favorites.favoriteStations();
    case FavoriteGroupSelection::Kind::ungrouped:
        // An empty group id asks for the stations that belong to no group, not for all of them.
        return m_inputs.favorites.favoriteStations(std::nullopt);
    case FavoriteGroupSelection::Kind::group:
        return m_inputs.favorites.favoriteStations(m_inputs.filter.groupID);
    }
    return {};
}

// Keeps the first entry of each station id and the order of the history: entries A, B, A, C give
// A, B, C.
QList<Station> BrowserPageModel::uniqueHistoryStations() const
{
    QList<Station> stations;
    QSet<QString> taken;
    for (const HistoryEntry &entry : m_inputs.history.entries()) {
        if (taken.contains(entry.station.id))
            continue;
        taken.insert(entry.station.id);
        stations.append(entry.station);
    }
    return stations;
}

StationSearchDisplayState BrowserPageModel::searchState() const
{
    if (m_inputs.section != Section::search || !hasActiveSearchTerm())
        return {};
    // Counts the rows already in the list, so the answer is right only after setInputs() has
    // updated it.
    return StationSearchDisplayState::make(m_inputs.isSearching, m_inputs.searchMessage, m_stations.count());
}

std::optional<FavoriteGroup> BrowserPageModel::group(const QString &id) const
{
    for (const FavoriteGroup &group : m_inputs.favorites.favoriteGroups()) {
        if (group.id == id)
            return group;
    }
    return std::nullopt;
}

// Also empty when the filter names a group that no longer exists, which hides the manage entries
// for it.
std::optional<FavoriteGroup> BrowserPageModel::selectedCustomGroup() const
{
    if (m_inputs.filter.kind != FavoriteGroupSelection::Kind::group)
        return std::nullopt;
    return group(m_inputs.filter.groupID);
}

QString BrowserPageModel::playlistTitle() const
{
    switch (m_inputs.section) {
    case Section::search:
        return QStringLiteral("搜索结果");
    case Section::favorites:
        return QStringLiteral("我的收藏");
    case Section::stationHistory:
        return QStringLiteral("电台历史");
    default:
        return {};
    }
}

// The filter stays in the inputs on other pages too, so it is ignored there; a station chosen from
// search carries no group.
std::optional<QString> BrowserPageModel::favoriteGroupID() const
{
    if (m_inputs.section != Section::favorites)
        return std::nullopt;
    return m_inputs.filter.favoriteGroupID();
}

QString BrowserPageModel::countText() const
{
    return pageCountText(m_stations.count(), QStringLiteral("个电台"));
}

bool BrowserPageModel::showsSearchHistory() const
{
    return m_inputs.section == Section::search && !hasActiveSearchTerm() && !m_inputs.searchHistory.isEmpty();
}

// History chips and the search status line take the place of the empty state, so a search that is
// loading or has failed does not show both.
bool BrowserPageModel::showsEmptyState() const
{
    return m_stations.count() == 0 && !showsSearchHistory() && !showsSearchStatus();
}

QString BrowserPageModel::searchStatusSymbol() const
{
    switch (searchState().kind) {
    case Kind::loading:
        return QStringLiteral("dot.radiowaves.left.and.right");
    case Kind::success:
        return QStringLiteral("checkmark.circle.fill");
    case Kind::empty:
        return QStringLiteral("tray");
    case Kind::failure:
        return QStringLiteral("exclamationmark.triangle.fill");
    case Kind::idle:
        break;
    }
    return {};
}

QColor BrowserPageModel::searchStatusColor() const
{
    const auto &palette = NeonColors::palette();
    switch (searchState().kind) {
    case Kind::loading:
        return palette.cyan;
    case Kind::success:
        return palette.mint;
    case Kind::empty:
        return palette.gold;
    case Kind::failure:
        return palette.red;
    case Kind::idle:
        break;
    }
    return Qt::transparent;
}

// The "全部" and "未分组" chips come first and have an empty groupID, since they cannot be renamed or
// deleted. Their filterID is the text that selectGroupFilter() turns back into a selection.
QVariantList BrowserPageModel::groupChips() const
{
    const FavoritesStore &favorites = m_inputs.favorites;
    const auto chip = [](const QString &title, qsizetype count, const QString &symbol, bool selected,
                         const QString &filterID, const QString &groupID) {
        return QVariantMap{{QStringLiteral("title"), title},
                           {QStringLiteral("count"), QString::number(count)},
                           {QStringLiteral("symbol"), symbol},
                           {QStringLiteral("isSelected"), selected},
                           {QStringLiteral("filterID"), filterID},
                           {QStringLiteral("groupID"), groupID}};
    };
    const FavoriteGroupSelection &filter = m_inputs.filter;
    const FavoritesStore::GroupCounts counts = favorites.groupCounts();
    QVariantList chips{
        chip(QStringLiteral("全部"), favorites.favoriteStations().size(), QStringLiteral("rectangle.stack.fill"),
             filter.kind == FavoriteGroupSelection::Kind::all, FavoriteGroupSelection::all().favoriteGroupID(), {}),
        chip(QStringLiteral("未分组"), counts.ungrouped, QStringLiteral("tray.fill"),
             filter.kind == FavoriteGroupSelection::Kind::ungrouped,
             FavoriteGroupSelection::ungrouped().favoriteGroupID(), {}),
    };
    for (const FavoriteGroup &group : favorites.favoriteGroups()) {
        chips.append(chip(group.name, counts.byGroup.value(group.id), QStringLiteral("folder.fill"),
                          filter == FavoriteGroupSelection::group(group.id), group.id, group.id));
    }
    return chips;
}

void BrowserPageModel::selectRow(int row)
{
    // A row that no longer has a station is ignored. Otherwise the whole shown list goes along as
    // the queue, so the queue follows the current filter.
    const auto station = m_stations.station(row);
    if (!station || !m_collaborators.selectStation)
        return;
    m_collaborators.selectStation(*station, m_stations.stations(), playlistTitle(), m_inputs.section,
                                  favoriteGroupID());
}

void BrowserPageModel::search()
{
    if (m_collaborators.search)
        m_collaborators.search();
}

// The term is set before searching because search() takes no argument and works on the window's
// term. Searching with the empty term lets the search side react to the clearing.
void BrowserPageModel::clearSearch()
{
    if (m_collaborators.setSearchTerm)
        m_collaborators.setSearchTerm(QString());
    search();
}

// Same order as in clearSearch(): the window must hold the chosen term before the search starts.
void BrowserPageModel::searchHistoryTerm(const QString &term)
{
    if (m_collaborators.setSearchTerm)
        m_collaborators.setSearchTerm(term);
    search();
}

void BrowserPageModel::removeSearchHistoryTerm(const QString &term)
{
    if (m_collaborators.removeSearchHistoryTerm)
        m_collaborators.removeSearchHistoryTerm(term);
}

void BrowserPageModel::clearSearchHistory()
{
    if (m_collaborators.clearSearchHistory)
        m_collaborators.clearSearchHistory();
}

void BrowserPageModel::selectGroupFilter(const QString &favoriteGroupID)
{
    if (m_collaborators.setFilter)
        m_collaborators.setFilter(FavoriteGroupSelection::fromFavoriteGroupID(favoriteGroupID));
}

QVariantList BrowserPageModel::assignmentMenu(int row) const
{
    const auto station = m_stations.station(row);
    if (!station || m_inputs.section != Section::favorites)
        return {};
    // Empty for an ungrouped station, which puts the check mark on the first entry and on no group
    // below.
    const std::optional<QString> current = m_inputs.favorites.groupID(*station);
    QVariantList entries{QVariantMap{{QStringLiteral("title"), QStringLiteral("移到未分组")},
                                     {QStringLiteral("symbol"), current ? QStringLiteral("tray") : QStringLiteral("checkmark")},
                                     {QStringLiteral("groupID"), QString()}}};
    const QList<FavoriteGroup> &groups = m_inputs.favorites.favoriteGroups();
    // The divider appears only if groups follow it. With groups A and B and a station in B, the
    // menu has four entries: ungrouped, divider, A, and B with the check mark.
    if (!groups.isEmpty())
        entries.append(QVariantMap{{QStringLiteral("isDivider"), true}});
    for (const FavoriteGroup &group : groups) {
        entries.append(QVariantMap{
            {QStringLiteral("title"), group.name},
            {QStringLiteral("symbol"),
             current == group.id ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("folder")},
            {QStringLiteral("groupID"), group.id}});
    }
    return entries;
}

void BrowserPageModel::assign(int row, const QString &groupID)
{
    const auto station = m_stations.station(row);
    if (!station || !m_collaborators.assignFavorite)
        return;
    // The menu gives "" for ungrouped, while the callback expects an absent id, so the one is
    // turned into the other.
    m_collaborators.assignFavorite(*station, groupID.isEmpty() ? std::nullopt : std::optional<QString>(groupID));
}

bool BrowserPageModel::moveFavorite(const QString &movedID, const QString &targetID)
{
    if (movedID == targetID)
        return false;
    // Rows are looked up in the shown list, so the positions count within the current filter. An
    // id that is not shown gives a negative row and the drop is refused.
    const int from = m_stations.rowOf(movedID);
    const int to = m_stations.rowOf(targetID);
    if (from < 0 || to < 0)
        return false;
    // The destination is a gap counted with the moved row still in place. In A, B, C, D, dropping
    // A on C gives from 0, to 2 and destination 3, the gap after C; dropping D on B gives
    // destination 1, the gap before B.
    return moveVisibleFavorites({from}, from < to ? to + 1 : to);
}

// Offsets and destination refer to the filtered list, so the filter decides which callback can
// interpret them. A missing callback counts as no change.
bool BrowserPageModel::moveVisibleFavorites(const FavoritesStore::IndexSet &offsets, qsizetype destination)
{
    if (m_inputs.section != Section::favorites)
        return false;
    switch (m_inputs.filter.kind) {
    case FavoriteGroupSelection::Kind::all:
        return m_collaborators.moveAllFavorites && m_collaborators.moveAllFavorites(offsets, destination);
    case FavoriteGroupSelection::Kind::ungrouped:
        return m_collaborators.moveFavoritesInGroup
            && m_collaborators.moveFavoritesInGroup(std::nullopt, offsets, destination);
    case FavoriteGroupSelection::Kind::group:
        return m_collaborators.moveFavoritesInGroup
            && m_collaborators.moveFavoritesInGroup(m_inputs.filter.groupID, offsets, destination);
    }
    return false;
}

void BrowserPageModel::beginCreatingGroup()
{
    if (m_collaborators.beginCreatingGroup)
        m_collaborators.beginCreatingGroup();
}

void BrowserPageModel::beginRenamingGroup(const QString &groupID)
{
    // The id is looked up afresh, so one of a group deleted in the meantime does nothing, and the
    // callback receives the group's current data.
    if (const auto found = group(groupID); found && m_collaborators.beginRenamingGroup)
        m_collaborators.beginRenamingGroup(*found);
}

void BrowserPageModel::requestGroupDeletion(const QString &groupID)
{
    if (const auto found = group(groupID); found && m_collaborators.requestGroupDeletion)
        m_collaborators.requestGroupDeletion(*found);
}

// Does nothing under the "全部" and "未分组" filters, which have no custom group to act on.
void BrowserPageModel::beginRenamingCurrentGroup()
{
    if (const auto current = selectedCustomGroup())
        beginRenamingGroup(current->id);
}

void BrowserPageModel::requestCurrentGroupDeletion()
{
    if (const auto current = selectedCustomGroup())
        requestGroupDeletion(current->id);
}
