/*
 * Keeps a listener's favourites in step with the account server. A local edit changes the store
 * first; with an active account it also queues a mutation, and then the state is saved. The queue
 * is kept short by replacing earlier entries for the same item, and `push` sends one mutation at a
 * time. Server content comes in either as a page of changes or as a full listing, and in both
 * cases the queued mutations are then replayed over it, so edits not yet sent stay visible. Guest
 * favourites are merged by group name and queued as a whole.
 */
#include "Account/FavoritesSyncCoordinator.h"

#include "Account/AccountClientError.h"
#include "Account/AccountLibraryChangeFeed.h"
#include "OrvaneCore/Support/Text.h"
#include "OrvaneCore/Support/Uuid.h"

#include <QHash>
#include <QSet>

#include <algorithm>

namespace {

// Decides when two groups with different ids count as one, ignoring case and diacritics: "Café"
// and "cafe" match. Both the server merge and the guest merge rely on it.
bool sameGroupName(const QString &a, const QString &b)
{
    return Text::equalFolded(a, b, Text::caseAndDiacritics);
}

// Server records in list order: by sort index, then id, stable.
template<typename Record>
QList<Record> sortedLive(const QList<Record> &records)
{
    QList<Record> live;
    for (const Record &record : records) {
        if (!record.deleted)
            live.append(record);
    }
    std::stable_sort(live.begin(), live.end(), [](const Record &a, const Record &b) {
        if (a.sortIndex != b.sortIndex)
            return a.sortIndex < b.sortIndex;
        // Equal sort indexes fall back to the id, so records "b" and "a", both at index 2, come
        // out as "a", "b" however the server listed them.
        return a.id < b.id;
    });
    return live;
}

qsizetype clampedPosition(qint64 sortIndex, qsizetype count)
{
    // `count` itself is allowed and means the end. With three groups, -1 becomes 0, 2 stays 2 and
    // 7 becomes 3.
    return qsizetype(std::clamp<qint64>(sortIndex, 0, count));
}

// The position of the first item with `id`; 0 when there is none.
template<typename Item>
qint64 positionOf(const QList<Item> &items, const QString &id)
{
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (items.at(i).id == id)
            return i;
    }
    return 0;
}

// The ids of the items, in list order.
template<typename Item>
QStringList idsOf(const QList<Item> &items)
{
    QStringList ids;
    ids.reserve(items.size());
    for (const Item &item : items)
        ids.append(item.id);
    return ids;
}

} // namespace

FavoritesSyncCoordinator::FavoritesSyncCoordinator(FavoritesSyncRepository repository,
                                                   std::shared_ptr<const AccountFavoritesLibraryServicing> service,
                                                   std::optional<QString> initialAccountID, Now now)
    : LibrarySyncCoordinator(std::move(repository), std::move(service), std::move(initialAccountID), std::move(now))
{
}

FavoritesSyncCoordinator::FavoritesSyncCoordinator(FavoritesSyncRepository repository,
    std::shared_ptr<const AccountFavoritesLibraryServicing> service, std::optional<QString> initialAccountID,
    FavoritesSyncState initial, Now now)
    : LibrarySyncCoordinator(std::move(repository), std::move(service), std::move(initialAccountID), std::move(initial),
                             std::move(now))
{
}

QString FavoritesSyncCoordinator::collection() const
{
    return AccountLibraryCollection::favorites;
}

FavoritesSyncState FavoritesSyncCoordinator::emptyState() const
{
    return FavoritesSyncState();
}

// --- queueing ---------------------------------------------------------------------

QUuid FavoritesSyncCoordinator::reusableID(const std::optional<QUuid> &found) const
{
    // A mutation whose request went out may already be applied (and its id
    // remembered) by the server: newer content needs an id of its own.
    if (found && !sentAlready(*found))
        return *found;
    // Reached when nothing was queued for the item as well as when the queued mutation has already
    // gone out.
    return Uuid::make();
}

// Leaves one queued upload per group. Two renames made before a push end up as a single mutation
// at the end of the queue, carrying the latest name and, unless it was already sent, the first
// one's mutation id. The group must already be in the store, since its position is looked up
// there.
void FavoritesSyncCoordinator::enqueueGroup(const FavoriteGroup &group)
{
    const qint64 sortIndex = positionOf(m_state.favorites.favoriteGroups(), group.id);
    std::optional<QUuid> found;
    // The predicate does two jobs: it selects the earlier uploads of this group for removal and
    // notes the first one's id on the way. The kind is tested before `upsert` is followed, as the
    // pointer is null for other payloads.
    m_state.pendingMutations.removeIf([&](const FavoritesPendingMutation &mutation) {
        const auto *upsert = mutation.payloadIf<FavoriteGroupPendingMutation>();
        if (mutation.kind() != FavoritesPendingMutation::Kind::upsertGroup || upsert->group.id != group.id)
            return false;
        if (!found)
            found = upsert->mutationID;
        return true;
    });
    m_state.pendingMutations.append(FavoritesPendingMutation::upsertGroup(FavoriteGroupPendingMutation{
        reusableID(found), FavoriteGroupSyncRecord{.id = group.id,
                                                  .name = group.name,
                                                  .sortIndex = sortIndex,
                                                  .createdAt = group.createdAt,
                                                  .revision = 0,
                                                  .deleted = false}}));
}

// Queues the store's own version of each station, not the one passed in, so call it after the
// store was changed. Stations that match no favourite are skipped, and two that match the same
// favourite are queued once. An empty result leaves the queue untouched.
void FavoritesSyncCoordinator::enqueueStations(const QList<Station> &stations)
{
    const FavoritesStore &store = m_state.favorites;
    QList<Station> favorites;
    QSet<QString> favoriteIDs;
    for (const Station &station : stations) {
        const Station *favorite = store.favoriteMatching(station);
        if (favorite && !favoriteIDs.contains(favorite->id)) {
            favorites.append(*favorite);
            favoriteIDs.insert(favorite->id);
        }
    }
    if (favorites.isEmpty())
        return;
    // Uploads queued earlier for these favourites go; the first one's
    // mutation id and creation time are kept.
    struct Earlier
    {
        QUuid mutationID;
        Timestamp createdAt;
    };
    // Keyed by favourite id. It has to be filled while the old uploads are being removed, because
    // the loop below builds their replacements from it.
    QHash<QString, Earlier> earlier;
    m_state.pendingMutations.removeIf([&](const FavoritesPendingMutation &mutation) {
        const auto *upsert = mutation.payloadIf<FavoriteStationPendingMutation>();
        if (mutation.kind() != FavoritesPendingMutation::Kind::upsertStation
            || !favoriteIDs.contains(upsert->favorite.id))
            return false;
        if (!earlier.contains(upsert->favorite.id))
            earlier.insert(upsert->favorite.id, Earlier{upsert->mutationID, upsert->favorite.createdAt});
        return true;
    });
    for (const Station &favorite : std::as_const(favorites)) {
        const auto found = earlier.constFind(favorite.id);
        // A snapshot of the favourite as it stands now, with its group and position. The creation
        // time survives re-queueing: a favourite added at 10:00 and assigned to a group at 10:05,
        // before its upload left the queue, still says 10:00.
        FavoriteStationSyncRecord record{favorite.id,
                                         FavoriteStationIdentity(favorite),
                                         favorite,
                                         store.groupID(favorite),
                                         store.position(favorite.id).value_or(0),
                                         found != earlier.cend() ? found->createdAt : Timestamp::now(),
                                         0,
                                         false};
        // The id found is only a candidate; reusableID replaces it when that request has already
        // gone out.
        const std::optional<QUuid> earlierID =
            found != earlier.cend() ? std::optional<QUuid>(found->mutationID) : std::nullopt;
        m_state.pendingMutations.append(FavoritesPendingMutation::upsertStation(
            FavoriteStationPendingMutation{reusableID(earlierID), std::move(record)}));
    }
}

// Takes the id instead of the station because the store has already dropped the favourite by now.
// Queued uploads of it are removed, yet the deletion is queued regardless, since one of those
// uploads may already have reached the server. A deletion gets a fresh mutation id, never that of
// an upload.
void FavoritesSyncCoordinator::enqueueDeleteStation(const QString &favoriteID)
{
    m_state.pendingMutations.removeIf([&](const FavoritesPendingMutation &mutation) {
        const auto *upsert = mutation.payloadIf<FavoriteStationPendingMutation>();
        return upsert && upsert->favorite.id == favoriteID;
    });
    m_state.pendingMutations.append(
        FavoritesPendingMutation::deleteStation(FavoriteDeletePendingMutation{Uuid::make(), favoriteID}));
}

// Keeps a single reorder in the queue. It holds the complete id lists of groups and stations
// instead of the individual moves, so the latest one replaces those before it. Appending it puts
// it behind the uploads queued earlier, whose items it may name.
void FavoritesSyncCoordinator::enqueueReorder()
{
    std::optional<QUuid> found;
    m_state.pendingMutations.removeIf([&](const FavoritesPendingMutation &mutation) {
        if (mutation.kind() != FavoritesPendingMutation::Kind::reorder)
            return false;
        if (!found)
            found = mutation.mutationID();
        return true;
    });
    m_state.pendingMutations.append(FavoritesPendingMutation::reorder(
        FavoritesReorderPendingMutation{reusableID(found), idsOf(m_state.favorites.favoriteGroups()),
                                        idsOf(m_state.favorites.favoriteStations())}));
}

void FavoritesSyncCoordinator::enqueueSnapshot()
{
    const QList<FavoriteGroup> groups = m_state.favorites.favoriteGroups();
    // Groups go in before stations because a station's record refers to its group by id.
    for (const FavoriteGroup &group : groups)
        enqueueGroup(group);
    enqueueStations(m_state.favorites.favoriteStations());
}

// --- local edits --------------------------------------------------------------------

std::optional<FavoriteGroup> FavoritesSyncCoordinator::createGroup(const QString &name)
{
    // A returned group does not prove that one was created. Comparing the sizes tells a new group
    // from one that was already there, for which nothing needs uploading.
    const qsizetype before = m_state.favorites.favoriteGroups().size();
    const std::optional<FavoriteGroup> group = m_state.favorites.createGroup(name);
    if (!group)
        return std::nullopt;
    // Without an active account the edit is saved but not queued; adoptGuest later queues such
    // favourites in one go.
    if (m_activeAccountID && m_state.favorites.favoriteGroups().size() != before)
        enqueueGroup(*group);
    saveActiveState();
    return group;
}

bool FavoritesSyncCoordinator::renameGroup(const QString &id, const QString &name)
{
    if (!m_state.favorites.renameGroup(id, name))
        return false;
    if (m_activeAccountID) {
        // Looks the group up again after the rename, so that the upload carries what the store now
        // holds.
        for (const FavoriteGroup &group : m_state.favorites.favoriteGroups()) {
            if (group.id == id) {
                enqueueGroup(group);
                break;
            }
        }
    }
    saveActiveState();
    return true;
}

void FavoritesSyncCoordinator::deleteGroup(const QString &id)
{
    const auto &groups = m_state.favorites.favoriteGroups();
    // An unknown id ends here; otherwise a deletion would be queued for a group the store does not
    // have.
    if (std::none_of(groups.cbegin(), groups.cend(), [&](const FavoriteGroup &group) { return group.id == id; }))
        return;
    m_state.favorites.deleteGroup(id);
    if (m_activeAccountID) {
        // Uploads still waiting for this group go first, so no later push or replay brings it back
        // ahead of the deletion.
        m_state.pendingMutations.removeIf([&](const FavoritesPendingMutation &mutation) {
            const auto *upsert = mutation.payloadIf<FavoriteGroupPendingMutation>();
            return upsert && upsert->group.id == id;
        });
        m_state.pendingMutations.append(
            FavoritesPendingMutation::deleteGroup(FavoriteDeletePendingMutation{Uuid::make(), id}));
    }
    saveActiveState();
}

bool FavoritesSyncCoordinator::toggle(const Station &station)
{
    // The id is copied before the toggle. Afterwards a removed favourite can no longer be looked
    // up, and the pointer into the store may no longer be valid. It is the favourite's own id,
    // which is what the deletion must name.
    std::optional<QString> formerID;
    if (const Station *favorite = m_state.favorites.favoriteMatching(station))
        formerID = favorite->id;
    const bool isFavorite = m_state.favorites.toggle(station);
    if (m_activeAccountID) {
        if (isFavorite)
            enqueueStations({station});
        else if (formerID)
            enqueueDeleteStation(*formerID);
    }
    saveActiveState();
    return isFavorite;
}

bool FavoritesSyncCoordinator::assign(const Station &station, const std::optional<QString> &toGroupID)
{
    if (!m_state.favorites.assign(station, toGroupID))
        return false;
    if (m_activeAccountID)
        enqueueStations({station});
    saveActiveState();
    return true;
}

bool FavoritesSyncCoordinator::moveFavorites(const FavoritesStore::IndexSet &offsets, qsizetype destination)
{
    if (!m_state.favorites.moveFavorites(offsets, destination))
        return false;
    if (m_activeAccountID)
        enqueueReorder();
    saveActiveState();
    return true;
}

bool FavoritesSyncCoordinator::moveFavorites(const std::optional<QString> &inGroupID,
                                             const FavoritesStore::IndexSet &offsets, qsizetype destination)
{
    if (!m_state.favorites.moveFavorites(inGroupID, offsets, destination))
        return false;
    // A move within one group still queues the full order of all groups and stations, just as the
    // other overload does.
    if (m_activeAccountID)
        enqueueReorder();
    saveActiveState();
    return true;
}

// --- synchronisation ----------------------------------------------------------------

QCoro::Task<void> FavoritesSyncCoordinator::push(FavoritesPendingMutation mutation, QString token, Pushed *)
{
    // The id comes from the queued mutation and is not made here, so sending the same mutation
    // again repeats the same id.
    const QString mutationID = Uuid::lowerText(mutation.mutationID());
    // `mutation` was passed by value and lives in the coroutine's frame, so the payload pointers
    // used below stay valid while a request is awaited, even if the queue changes in the meantime.
    // The service's answers are not read; a failed request leaves through the exception.
    switch (mutation.kind()) {
    case FavoritesPendingMutation::Kind::upsertGroup:
        co_await m_service->upsertFavoriteGroup(mutation.payloadIf<FavoriteGroupPendingMutation>()->group, mutationID,
                                                token);
        break;
    case FavoritesPendingMutation::Kind::deleteGroup:
        co_await m_service->deleteFavoriteGroup(mutation.payloadIf<FavoriteDeletePendingMutation>()->id, mutationID,
                                                token);
        break;
    case FavoritesPendingMutation::Kind::upsertStation:
        co_await m_service->upsertFavoriteStation(mutation.payloadIf<FavoriteStationPendingMutation>()->favorite,
                                                  mutationID, token);
        break;
    case FavoritesPendingMutation::Kind::deleteStation:
        co_await m_service->deleteFavoriteStation(mutation.payloadIf<FavoriteDeletePendingMutation>()->id,
                                                  mutationID, token);
        break;
    case FavoritesPendingMutation::Kind::reorder: {
        const auto *reorder = mutation.payloadIf<FavoritesReorderPendingMutation>();
        co_await m_service->reorderFavorites(reorder->groupOrder, reorder->stationOrder, mutationID, token);
        break;
    }
    }
}

QCoro::Task<AccountFavoritesResponse> FavoritesSyncCoordinator::fetchAll(QString token)
{
    co_return co_await m_service->fetchFavorites(token);
}

void FavoritesSyncCoordinator::applyChanges(const AccountLibrarySyncResponse &page)
{
    const auto favoritesChange = [](const AccountLibraryChange &change) {
        return change.collection == AccountLibraryCollection::favorites;
    };
    // Pages can carry changes of other collections. Without one for favourites no edit is opened,
    // but the replay at the end still runs.
    if (std::any_of(page.changes.cbegin(), page.changes.cend(), favoritesChange)) {
        // The page's changes in order, in one edit of the store.
        FavoritesStore::Edit edit(m_state.favorites);
        // Order matters, as a later change may build on an earlier one, such as a station placed
        // into a group created just before it. Stations go through `edit`, groups directly to the
        // store.
        for (const AccountLibraryChange &change : page.changes) {
            if (!favoritesChange(change))
                continue;
            if (change.deleted) {
                if (change.entityType == AccountLibraryEntityType::favoriteGroup) {
                    m_state.favorites.deleteGroup(change.entityID);
                } else if (change.entityType == AccountLibraryEntityType::favoriteStation) {
                    // Hands over a copy because `favorite` points into the very content that is
                    // being changed.
                    if (const Station *favorite = edit.favoriteWithID(change.entityID))
                        edit.remove(Station(*favorite));
                }
                continue;
            }
            // A live change without a payload has nothing to apply and is skipped, as is one whose
            // payload does not fit its entity type.
            if (!change.payload)
                continue;
            if (change.entityType == AccountLibraryEntityType::favoriteGroup && change.payload->favoriteGroup()) {
                const FavoriteGroupSyncRecord &record = *change.payload->favoriteGroup();
                // The position is limited to the groups present at this moment, so index 5 among
                // two groups places this one at the end.
                m_state.favorites.placeGroup(FavoriteGroup{record.id, record.name, record.createdAt},
                                             clampedPosition(record.sortIndex, m_state.favorites.favoriteGroups().size()));
            } else if (change.entityType == AccountLibraryEntityType::favoriteStation
                       && change.payload->favoriteStation()) {
                const FavoriteStationSyncRecord &record = *change.payload->favoriteStation();
                edit.put(record.station, record.id, record.sortIndex, record.groupID);
            }
        }
    }
    // The edit above ended with its block, before the replay opens one of its own. The replay must
    // come after the server's changes, or they would overwrite edits still waiting to be sent.
    reapplyPendingMutations();
    refreshPendingReorder();
}

// Merges a complete listing into the local store. Server items come first, in the server's order;
// local items follow unless the listing deletes them or already has their counterpart. The result
// replaces the store in one step, after which the queue is adjusted and replayed.
void FavoritesSyncCoordinator::mergeRemote(const AccountFavoritesResponse &response)
{
    m_state.generation = response.generation;
    m_state.cursor = response.cursor;

    // Tombstones: the local item of that id goes too (a queued edit may bring
    // it back below).
    QSet<QString> deletedGroupIDs;
    for (const FavoriteGroupSyncRecord &record : response.groups) {
        if (record.deleted)
            deletedGroupIDs.insert(record.id);
    }
    QSet<QString> deletedStationIDs;
    for (const FavoriteStationSyncRecord &record : response.stations) {
        if (record.deleted) {
            // Both ids are noted because local favourites are compared by the station's own id,
            // while the tombstone also has an id of its own.
            deletedStationIDs.insert(record.id);
            deletedStationIDs.insert(record.station.id);
        }
    }

    QList<FavoriteGroup> groups;
    // Leads from each group id known so far to the id it has in the merged store; a group that
    // keeps its id maps to itself. Station assignments are translated through it below.
    QHash<QString, QString> groupMap;
    // Local groups folded into a server group of the same name: queued
    // changes that name them follow, so the group is not created twice.
    QHash<QString, QString> folded;
    for (const FavoriteGroupSyncRecord &record : sortedLive(response.groups)) {
        if (groupMap.contains(record.id))
            continue; // a listing that repeats an id: the first one stands
        groups.append(FavoriteGroup{record.id, record.name, record.createdAt});
        groupMap.insert(record.id, record.id);
        // A live record outweighs a tombstone with the same id.
        deletedGroupIDs.remove(record.id);
    }
    for (const FavoriteGroup &local : m_state.favorites.favoriteGroups()) {
        if (groupMap.contains(local.id))
            continue; // the same group, perhaps renamed elsewhere
        if (deletedGroupIDs.contains(local.id))
            continue;
        // The search also covers local groups appended in earlier rounds. If the server has "Jazz"
        // as g1 and the local store has "jazz" as g7, g7 is not added; g7 leads to g1 and its
        // stations move there.
        const auto named = std::find_if(groups.cbegin(), groups.cend(),
                                        [&](const FavoriteGroup &group) { return sameGroupName(group.name, local.name); });
        if (named != groups.cend()) {
            groupMap.insert(local.id, named->id);
            folded.insert(local.id, named->id);
        } else {
            groups.append(local);
            groupMap.insert(local.id, local.id);
        }
    }

    const QList<FavoriteStationSyncRecord> liveStations = sortedLive(response.stations);
    QList<Station> stations;
    stations.reserve(liveStations.size() + m_state.favorites.favoriteStations().size());
    QMap<QString, QString> assignments;
    QSet<QString> ids;
    QSet<QString> urls;
    for (const FavoriteStationSyncRecord &record : liveStations) {
        stations.append(record.station);
        ids.insert(record.station.id);
        urls.insert(record.station.streamURL);
        // Here too a live record wins over a tombstone that names the same station.
        deletedStationIDs.remove(record.station.id);
        if (record.groupID)
            assignments.insert(record.station.id, *record.groupID);
    }
    for (const Station &local : m_state.favorites.favoriteStations()) {
        // Two favourites count as the same when either the id or the stream URL agrees. A local
        // favourite with the server's URL under a different id is thus dropped in favour of the
        // server's record.
        if (ids.contains(local.id) || urls.contains(local.streamURL) || deletedStationIDs.contains(local.id))
            continue;
        stations.append(local);
        // The group is still looked up in the old store. If it has no entry in the map, for
        // instance because the server deleted it, the station is kept without a group.
        if (const auto group = m_state.favorites.groupID(local); group && groupMap.contains(*group))
            assignments.insert(local.id, groupMap.value(*group));
    }
    // Only now is the old store replaced, since the loops above read their local groups, stations
    // and assignments from it.
    m_state.favorites = FavoritesStore(std::move(stations), std::move(groups), std::move(assignments));
    if (!folded.isEmpty()) {
        // Uploads of folded groups are dropped: the name already exists under another id, and
        // sending them would create it a second time.
        m_state.pendingMutations.removeIf([&](const FavoritesPendingMutation &mutation) {
            const auto *upsert = mutation.payloadIf<FavoriteGroupPendingMutation>();
            return upsert && folded.contains(upsert->group.id);
        });
        for (FavoritesPendingMutation &mutation : m_state.pendingMutations) {
            if (auto *upsert = mutation.payloadIf<FavoriteStationPendingMutation>()) {
                // Queued stations would otherwise still point to a group id that the merged store
                // no longer has. In the example above, a `groupID` of g7 becomes g1.
                if (upsert->favorite.groupID && folded.contains(*upsert->favorite.groupID))
                    upsert->favorite.groupID = folded.value(*upsert->favorite.groupID);
            } else if (auto *deletion = mutation.payloadIf<FavoriteDeletePendingMutation>();
                       deletion && mutation.kind() == FavoritesPendingMutation::Kind::deleteGroup
                       && folded.contains(deletion->id)) {
                // The kind had to be checked as well, because deleting a station uses the same
                // payload type and its id must not be looked up among group ids.
                deletion->id = folded.value(deletion->id);
            }
        }
    }
    // Runs after the queue was rewritten, so that the replay uses the new group ids and does not
    // recreate a folded group.
    reapplyPendingMutations();
    refreshPendingReorder();
}

// Lays the queued edits over the store in queue order, after server content has changed it. It
// changes only the store: the mutations stay queued for sending. An item the server deleted
// returns here if an upload of it is still waiting.
void FavoritesSyncCoordinator::reapplyPendingMutations()
{
    if (m_state.pendingMutations.isEmpty())
        return;
    FavoritesStore::Edit edit(m_state.favorites);
    for (const FavoritesPendingMutation &mutation : m_state.pendingMutations) {
        switch (mutation.kind()) {
        case FavoritesPendingMutation::Kind::upsertGroup: {
            const FavoriteGroupSyncRecord &record = mutation.payloadIf<FavoriteGroupPendingMutation>()->group;
            const auto &groups = m_state.favorites.favoriteGroups();
            // A group that exists is renamed where it stands and keeps its position; one that is
            // missing is appended at the end.
            if (std::any_of(groups.cbegin(), groups.cend(),
                            [&](const FavoriteGroup &group) { return group.id == record.id; }))
                m_state.favorites.renameGroup(record.id, record.name);
            else
                m_state.favorites.placeGroup(FavoriteGroup{record.id, record.name, record.createdAt}, groups.size());
            break;
        }
        case FavoritesPendingMutation::Kind::deleteGroup:
            m_state.favorites.deleteGroup(mutation.payloadIf<FavoriteDeletePendingMutation>()->id);
            break;
        case FavoritesPendingMutation::Kind::upsertStation: {
            const FavoriteStationSyncRecord &record = mutation.payloadIf<FavoriteStationPendingMutation>()->favorite;
            // Added first, so that there is a favourite to assign. An absent `groupID` is passed
            // on as well, because having no group is also part of the queued edit.
            edit.add(record.station);
            edit.assign(record.station, record.groupID);
            break;
        }
        case FavoritesPendingMutation::Kind::deleteStation:
            // The favourite may already be gone through the server's own change; then there is
            // nothing to do.
            if (const Station *favorite = edit.favoriteWithID(mutation.payloadIf<FavoriteDeletePendingMutation>()->id))
                edit.remove(Station(*favorite));
            break;
        case FavoritesPendingMutation::Kind::reorder:
            // Replaying a reorder leaves the store as it is. Both callers go on to
            // refreshPendingReorder, which rewrites the queued id lists.
            break;
        }
    }
}

// Merging and replaying can add or remove items, which leaves the lists of a queued reorder out of
// date. They are taken anew from the store, so this must run after the replay. The mutation keeps
// its id and its place in the queue.
void FavoritesSyncCoordinator::refreshPendingReorder()
{
    const QStringList groupOrder = idsOf(m_state.favorites.favoriteGroups());
    const QStringList stationOrder = idsOf(m_state.favorites.favoriteStations());
    for (FavoritesPendingMutation &mutation : m_state.pendingMutations) {
        if (auto *reorder = mutation.payloadIf<FavoritesReorderPendingMutation>()) {
            reorder->groupOrder = groupOrder;
            reorder->stationOrder = stationOrder;
        }
    }
}

// --- activation ---------------------------------------------------------------------

void FavoritesSyncCoordinator::adoptGuest(const FavoritesSyncState &guest)
{
    // Merging comes first because the snapshot is read from the merged store. It covers the
    // account's favourites as well as those brought over from the guest.
    mergeGuest(guest.favorites);
    enqueueSnapshot();
}

// Adds the guest's groups and stations to the account's. Groups are joined by name, not by id: a
// guest group "news" goes into the account's "News", while an unknown name gets a new group with
// an id of its own. The work is done on a copy that replaces the store at the end.
void FavoritesSyncCoordinator::mergeGuest(const FavoritesStore &guest)
{
    FavoritesStore merged = m_state.favorites;
    QHash<QString, QString> groupMap;
    for (const FavoriteGroup &guestGroup : guest.favoriteGroups()) {
        // Fetched anew in each round, since createGroup below changes the list. A second guest
        // group of the same name then finds the one just created.
        const auto &groups = merged.favoriteGroups();
        const auto named = std::find_if(groups.cbegin(), groups.cend(), [&](const FavoriteGroup &group) {
            return sameGroupName(group.name, guestGroup.name);
        });
        if (named != groups.cend()) {
            groupMap.insert(guestGroup.id, named->id);
        } else if (const auto created = merged.createGroup(guestGroup.name)) {
            // If the store refuses the name, the guest group stays out of the map, and its
            // stations are added below without an assignment.
            groupMap.insert(guestGroup.id, created->id);
        }
    }
    for (const Station &station : guest.favoriteStations()) {
        merged.add(station);
        // The guest's group is applied even if the account already had the station. A guest
        // station without a group leaves the account's assignment alone.
        if (const auto group = guest.groupID(station); group && groupMap.contains(*group))
            merged.assign(station, groupMap.value(*group));
    }
    m_state.favorites = std::move(merged);
}
