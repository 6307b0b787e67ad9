/*
 * Keeps an ordered list of favourite stations without duplicates, the groups, and a map from
 * favourite id to group id. A station is looked up by a comparable key, through one table by id
 * and one by stream address, and matches when either agrees. m_keys runs parallel to the
 * favourites and both tables hold positions in that list, so a change that shifts favourites ends
 * in reindex. An Edit moves the favourites out, works on them through handles and puts them back
 * when it is destroyed. Files are read as an object or, failing that, as a bare array of stations.
 */
#include "OrvaneCore/Library/FavoritesStore.h"

#include "OrvaneCore/Library/StationMatching.h"
#include "OrvaneCore/Support/AtomicFile.h"
#include "OrvaneCore/Support/Json.h"
#include "OrvaneCore/Support/Text.h"
#include "OrvaneCore/Support/Uuid.h"

#include <algorithm>
#include <numeric>

namespace {

// The list after moving the elements at `offsets` (kept in ascending order)
// as one block in front of the element that stood at `destination`; none when
// the offsets or the destination are out of range.
template<typename T>
std::optional<QList<T>> moving(const QList<T> &list, const FavoritesStore::IndexSet &offsets, qsizetype destination)
{
    const qsizetype count = list.size();
    // The set is sorted, so checking its first and last offset covers those between. A destination
    // equal to count is allowed and means the end of the list.
    if (offsets.empty() || *offsets.begin() < 0 || *offsets.rbegin() >= count || destination < 0
        || destination > count)
        return std::nullopt;

    QList<T> taken;
    taken.reserve(qsizetype(offsets.size()));
    for (const qsizetype offset : offsets)
        taken.append(list.at(offset));

    QList<T> result = list;
    // Removed from the back, so that the offsets still to come keep pointing at the right
    // elements.
    for (auto it = offsets.rbegin(); it != offsets.rend(); ++it)
        result.removeAt(*it);

    // The destination counts in the old list, so it drops by the number of taken elements that
    // stood before it. With a b c d e, offsets 1 and 3 and destination 4, both stood before it: a
    // c e is left, the block goes in at 2, and the result is a c b d e.
    const auto before = qsizetype(std::distance(offsets.begin(), offsets.lower_bound(destination)));
    const qsizetype insertAt = destination - before;
    for (qsizetype i = 0; i < taken.size(); ++i)
        result.insert(insertAt + i, taken.at(i));
    return result;
}

bool sameGroupName(const QString &a, const QString &b)
{
    return Text::equalFolded(a, b, Text::caseAndDiacritics);
}

QMap<QString, QString> assignmentsFromJson(const QJsonValue &value)
{
    const QJsonObject object = Json::toObject(value);
    QMap<QString, QString> assignments;
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        try {
            assignments.insert(it.key(), Json::toString(it.value()));
        } catch (const DecodingError &error) {
            // Adds the entry's key to the error, so that it tells which assignment could not be
            // read.
            throw error.nested(it.key());
        }
    }
    return assignments;
}

} // namespace

// Takes lists that may hold duplicates or stale assignments, as a file can, and brings them into
// the store's form. Of several favourites that match one another the first stays and the later
// ones are dropped.
FavoritesStore::FavoritesStore(QList<Station> favoriteStations, QList<FavoriteGroup> favoriteGroups,
                               QMap<QString, QString> favoriteGroupAssignments)
    : m_favoriteGroups(std::move(favoriteGroups))
    , m_favoriteGroupAssignments(std::move(favoriteGroupAssignments))
{
    m_favoriteStations.reserve(favoriteStations.size());
    m_keys.reserve(favoriteStations.size());
    m_positionByID.reserve(favoriteStations.size());
    m_positionByStreamURL.reserve(favoriteStations.size());
    for (auto &station : favoriteStations) {
        StationMatching::Key key = StationMatching::keyOf(station);
        if (!firstMatch(key))
            append(std::move(station), std::move(key));
    }
    for (const auto &group : std::as_const(m_favoriteGroups))
        m_groupIDs.insert(group.id);
    // Has to come last: it checks assignments against the favourites' positions and the group ids
    // filled in above.
    pruneGroupAssignments();
}

bool FavoritesStore::operator==(const FavoritesStore &other) const
{
    // The keys, lookup tables and group id set are left out because they are derived from the
    // stations and groups compared here.
    return m_favoriteStations == other.m_favoriteStations && m_favoriteGroups == other.m_favoriteGroups
        && m_favoriteGroupAssignments == other.m_favoriteGroupAssignments;
}

void FavoritesStore::add(const Station &station)
{
    StationMatching::Key key = StationMatching::keyOf(station);
    if (!firstMatch(key))
        append(station, std::move(key));
}

bool FavoritesStore::contains(const Station &station) const
{
    return firstMatch(StationMatching::keyOf(station)).has_value();
}

// Can remove two favourites at once, when one matches the station by id and another by stream
// address. Their group assignments go with them.
void FavoritesStore::remove(const Station &station)
{
    const StationMatching::Key key = StationMatching::keyOf(station);
    // At most one favourite has the id and one the stream address.
    const qsizetype byID = m_positionByID.value(key.id, -1);
    const qsizetype byStreamURL = m_positionByStreamURL.value(key.streamURL, -1);
    if (byID < 0 && byStreamURL < 0)
        return;
    // The later one first, so that the earlier one keeps its position.
    const qsizetype later = std::max(byID, byStreamURL);
    // Is -1 when only one lookup matched, and equals the later position when both found the same
    // favourite. Either way there is just one favourite to remove.
    const qsizetype earlier = std::min(byID, byStreamURL);
    QList<qsizetype> positions{later};
    if (earlier >= 0 && earlier != later)
        positions.append(earlier);
    for (const qsizetype position : std::as_const(positions)) {
        // Comes before the removal, since it still reads the favourite's id from that position.
        m_favoriteGroupAssignments.remove(m_favoriteStations.at(position).id);
        m_favoriteStations.removeAt(position);
        m_keys.removeAt(position);
    }
    // The positions in both tables are stale from the first removal on, so they are rebuilt once,
    // after the loop.
    reindex();
}

bool FavoritesStore::toggle(const Station &station)
{
    StationMatching::Key key = StationMatching::keyOf(station);
    if (firstMatch(key)) {
        remove(station);
        return false;
    }
    append(station, std::move(key));
    return true;
}

// Works out the move on a list of positions instead of on the stations, so that the stations and
// their keys can then be rearranged in the same way by reorder. Returns false, with nothing
// changed, for a move that is out of range or has no effect.
bool FavoritesStore::moveFavorites(const IndexSet &offsets, qsizetype destination)
{
    QList<qsizetype> positions(m_favoriteStations.size());
    std::iota(positions.begin(), positions.end(), qsizetype(0));
    // Favourites are distinct values, so the list is unchanged exactly when
    // the positions are.
    const auto moved = moving(positions, offsets, destination);
    if (!moved || *moved == positions)
        return false;
    reorder(*moved);
    return true;
}

// The offsets and the destination count within the group's own favourites, not within the whole
// list. No group id means the favourites that are in no group.
bool FavoritesStore::moveFavorites(const std::optional<QString> &inGroupID, const IndexSet &offsets,
                                   qsizetype destination)
{
    QList<qsizetype> visible;
    for (qsizetype i = 0; i < m_favoriteStations.size(); ++i) {
        if (effectiveGroup(m_favoriteStations.at(i).id) == inGroupID)
            visible.append(i);
    }
    const auto moved = moving(visible, offsets, destination);
    if (!moved || *moved == visible)
        return false;
    // The group's members trade the places the group holds.
    QList<qsizetype> order(m_favoriteStations.size());
    std::iota(order.begin(), order.end(), qsizetype(0));
    // Only the places held by the group are rewritten. If the group holds positions 1, 3 and 4 of
    // five and its last member moves to its front, moved is 4, 1, 3 and order becomes 0, 4, 2, 1,
    // 3; the favourites at 0 and 2 stay put.
    for (qsizetype k = 0; k < visible.size(); ++k)
        order[visible.at(k)] = moved->at(k);
    reorder(order);
    return true;
}

// Gives none both for a station that is not a favourite and for a favourite without a group; use
// contains to tell them apart.
std::optional<QString> FavoritesStore::groupID(const Station &station) const
{
    const auto key = favoriteKey(station);
    if (!key)
        return std::nullopt;
    return effectiveGroup(*key);
}

// The pointer leads into the favourites list, so it must not be kept across a change to the store.
const Station *FavoritesStore::favoriteMatching(const Station &station) const
{
    const auto position = firstMatch(StationMatching::keyOf(station));
    return position ? &m_favoriteStations.at(*position) : nullptr;
}

std::optional<qsizetype> FavoritesStore::position(const QString &favoriteID) const
{
    // Ids that differ only in their composition share an entry; the one
    // favourite there has this id or none has.
    const qsizetype found = m_positionByID.value(StationMatching::comparable(favoriteID), -1);
    if (found < 0 || m_favoriteStations.at(found).id != favoriteID)
        return std::nullopt;
    return found;
}

FavoritesStore::GroupCounts FavoritesStore::groupCounts() const
{
    GroupCounts counts;
    for (const auto &station : m_favoriteStations) {
        if (const auto group = effectiveGroup(station.id))
            ++counts.byGroup[*group];
        else
            ++counts.ungrouped;
    }
    return counts;
}

// Returns the existing group when the trimmed name equals its name after folding, so a result does
// not prove that a group was made. None comes back only for a blank name.
std::optional<FavoriteGroup> FavoritesStore::createGroup(const QString &name)
{
    const QString trimmed = Text::trimmed(name);
    if (trimmed.isEmpty())
        return std::nullopt;
    for (const auto &group : std::as_const(m_favoriteGroups)) {
        if (sameGroupName(group.name, trimmed))
            return group;
    }
    FavoriteGroup group{Uuid::upperText(Uuid::make()), trimmed, Timestamp::now()};
    m_favoriteGroups.append(group);
    m_groupIDs.insert(group.id);
    return group;
}

bool FavoritesStore::renameGroup(const QString &id, const QString &name)
{
    const QString trimmed = Text::trimmed(name);
    if (trimmed.isEmpty())
        return false;
    const auto target = std::find_if(m_favoriteGroups.begin(), m_favoriteGroups.end(),
                                     [&](const FavoriteGroup &group) { return group.id == id; });
    if (target == m_favoriteGroups.end())
        return false;
    for (const auto &group : std::as_const(m_favoriteGroups)) {
        // The group itself is skipped, so a rename that only changes the case of its own name,
        // such as "rock" to "Rock", goes through.
        if (group.id != id && sameGroupName(group.name, trimmed))
            return false;
    }
    target->name = trimmed;
    return true;
}

void FavoritesStore::deleteGroup(const QString &id)
{
    m_favoriteGroups.removeIf([&](const FavoriteGroup &group) { return group.id == id; });
    m_groupIDs.remove(id);
    // Without this the assignments would stay behind and take effect again if a group with the
    // same id were placed later.
    m_favoriteGroupAssignments.removeIf([&](const auto &entry) { return entry.value() == id; });
}

bool FavoritesStore::assign(const Station &station, const std::optional<QString> &toGroupID)
{
    // The assignment is stored under the matched favourite's own id, which can differ from the
    // given station's id when the match came from the stream address.
    const auto key = favoriteKey(station);
    if (!key)
        return false;
    if (!toGroupID) {
        m_favoriteGroupAssignments.remove(*key);
        return true;
    }
    // An unknown group leaves the previous assignment as it was.
    if (!hasGroup(*toGroupID))
        return false;
    m_favoriteGroupAssignments.insert(*key, *toGroupID);
    return true;
}

// Inserts the group, or replaces and moves the one with the same id. Its assignments are
// untouched, so a replaced group keeps its favourites.
void FavoritesStore::placeGroup(FavoriteGroup group, qsizetype position)
{
    m_favoriteGroups.removeIf([&](const FavoriteGroup &existing) { return existing.id == group.id; });
    m_groupIDs.insert(group.id);
    // The position counts in the list without the old entry. With three groups, placing the first
    // at 2 removes it, leaves two, and puts it last; a position past the end is clamped to the end
    // and a negative one to the front.
    m_favoriteGroups.insert(std::clamp<qsizetype>(position, 0, m_favoriteGroups.size()), std::move(group));
}

// None selects the ungrouped favourites, since effectiveGroup gives none for those.
QList<Station> FavoritesStore::favoriteStations(const std::optional<QString> &inGroupID) const
{
    QList<Station> result;
    for (const auto &station : m_favoriteStations) {
        if (effectiveGroup(station.id) == inGroupID)
            result.append(station);
    }
    return result;
}

std::optional<qsizetype> FavoritesStore::firstMatch(const StationMatching::Key &key) const
{
    const qsizetype byID = m_positionByID.value(key.id, -1);
    const qsizetype byStreamURL = m_positionByStreamURL.value(key.streamURL, -1);
    if (byID < 0 && byStreamURL < 0)
        return std::nullopt;
    // A missing match is -1, so the larger value is the one that was found: -1 and 4 give 4. When
    // both are found the earlier favourite wins, so 5 and 2 give 2.
    if (byID < 0 || byStreamURL < 0)
        return std::max(byID, byStreamURL);
    return std::min(byID, byStreamURL);
}

std::optional<QString> FavoritesStore::favoriteKey(const Station &station) const
{
    if (const Station *favorite = favoriteMatching(station))
        return favorite->id;
    return std::nullopt;
}

// The caller must have checked that the key matches no favourite. A shared id or stream address
// would overwrite the other favourite's table entry and hide it from lookup.
void FavoritesStore::append(Station station, StationMatching::Key key)
{
    const qsizetype position = m_favoriteStations.size();
    // Both tables copy from the key before it is moved into m_keys below.
    m_positionByID.insert(key.id, position);
    m_positionByStreamURL.insert(key.streamURL, position);
    m_keys.append(std::move(key));
    m_favoriteStations.append(std::move(station));
}

void FavoritesStore::reindex()
{
    m_positionByID.clear();
    m_positionByStreamURL.clear();
    m_positionByID.reserve(m_keys.size());
    m_positionByStreamURL.reserve(m_keys.size());
    for (qsizetype i = 0; i < m_keys.size(); ++i) {
        m_positionByID.insert(m_keys.at(i).id, i);
        m_positionByStreamURL.insert(m_keys.at(i).streamURL, i);
    }
}

// Each entry of order is the old position of the favourite that goes there. It must name every old
// position once, because a favourite left out would be lost.
void FavoritesStore::reorder(const QList<qsizetype> &order)
{
    QList<Station> stations;
    QList<StationMatching::Key> keys;
    stations.reserve(order.size());
    keys.reserve(order.size());
    for (const qsizetype from : order) {
        stations.append(m_favoriteStations.at(from));
        keys.append(m_keys.at(from));
    }
    m_favoriteStations = std::move(stations);
    m_keys = std::move(keys);
    reindex();
}

bool FavoritesStore::hasGroup(const QString &id) const
{
    return m_groupIDs.contains(id);
}

// An assignment to a group that is not in the store reads as ungrouped, so callers need no check
// of their own.
std::optional<QString> FavoritesStore::effectiveGroup(const QString &favoriteID) const
{
    const auto it = m_favoriteGroupAssignments.constFind(favoriteID);
    if (it == m_favoriteGroupAssignments.constEnd() || !hasGroup(*it))
        return std::nullopt;
    return *it;
}

void FavoritesStore::pruneGroupAssignments()
{
    m_favoriteGroupAssignments.removeIf([&](const auto &entry) {
        // Goes through position, which wants the exact id: an assignment under an id that is
        // merely equivalent to a favourite's is dropped too.
        return !position(entry.key()) || !m_groupIDs.contains(entry.value());
    });
}

FavoritesStore FavoritesStore::fromJson(const QJsonObject &object, DateForm form, MissingKeys missingKeys)
{
    const auto group = [form](const QJsonObject &groupObject) { return FavoriteGroup::fromJson(groupObject, form); };
    // Here all three keys must be present. Otherwise, as below, an absent one counts as empty. On
    // both paths the constructor drops duplicates and stale assignments.
    if (missingKeys == MissingKeys::Fail) {
        return FavoritesStore(Json::requireList(object, u"favoriteStations", Station::fromJson),
                              Json::requireList(object, u"favoriteGroups", group),
                              Json::require(object, u"favoriteGroupAssignments", assignmentsFromJson));
    }
    return FavoritesStore(Json::optionalList(object, u"favoriteStations", Station::fromJson).value_or(QList<Station>()),
                          Json::optionalList(object, u"favoriteGroups", group).value_or(QList<FavoriteGroup>()),
                          Json::optional(object, u"favoriteGroupAssignments", assignmentsFromJson)
                              .value_or(QMap<QString, QString>()));
}

// Adds its three keys to the caller's object and leaves other keys there alone, so the favourites
// can be part of a larger object.
void FavoritesStore::writeJson(QJsonObject &object, DateForm form) const
{
    object.insert(QStringLiteral("favoriteStations"),
                  Json::encodeList(m_favoriteStations, [](const Station &station) { return station.toJson(); }));
    object.insert(QStringLiteral("favoriteGroups"),
                  Json::encodeList(m_favoriteGroups, [form](const FavoriteGroup &group) { return group.toJson(form); }));
    QJsonObject assignments;
    for (auto it = m_favoriteGroupAssignments.constBegin(); it != m_favoriteGroupAssignments.constEnd(); ++it)
        assignments.insert(it.key(), it.value());
    object.insert(QStringLiteral("favoriteGroupAssignments"), assignments);
}

FavoritesStore FavoritesStore::load(const QString &path)
{
    const auto bytes = AtomicFile::readIfExists(path);
    if (!bytes)
        return FavoritesStore();
    return fromFileBytes(*bytes);
}

// Tries the object form first and the array form only after a decoding error. An error from the
// second attempt is not caught, so that is the one the caller gets.
FavoritesStore FavoritesStore::fromFileBytes(const QByteArray &bytes)
{
    try {
        return fromJson(Json::parseObject(bytes), DateForm::ReferenceSeconds, MissingKeys::Fail);
    } catch (const DecodingError &) {
        // The older form: a bare array of stations.
    }
    const QJsonArray array = Json::parseArray(bytes);
    // The array form has no groups, so its favourites all start ungrouped.
    return FavoritesStore(Json::decodeList(array, [](const QJsonValue &value) { return Station::fromJson(Json::toObject(value)); }),
                          {}, {});
}

void FavoritesStore::save(const QString &path) const
{
    QJsonObject object;
    // Must be the date form that fromFileBytes reads with, or the groups' dates would not survive
    // a save and load.
    writeJson(object, DateForm::ReferenceSeconds);
    AtomicFile::writeSettingAsideUnreadable(path, Json::serialize(object),
                                            [](const QByteArray &bytes) { fromFileBytes(bytes); });
}

// --- a run of edits ------------------------------------------------------------------

FavoritesStore::Edit::Edit(FavoritesStore &store)
    : m_store(store)
{
    // Takes the favourites out of the store for the length of the edit. Until the destructor runs
    // the store's own favourites and tables are empty, so its lookups find nothing; the groups and
    // assignments stay in the store and are changed there directly.
    const qsizetype count = store.m_favoriteStations.size();
    m_stations.reserve(std::size_t(count));
    m_keys.reserve(std::size_t(count));
    m_order.reserve(count);
    m_handleByID.reserve(count);
    m_handleByStreamURL.reserve(count);
    for (qsizetype i = 0; i < count; ++i) {
        // The handle serves as the index into m_stations and m_keys, so it has to equal the slot
        // filled by the push_backs below. Unlike a position it stays the same when favourites are
        // inserted or dropped around it.
        const qsizetype handle = m_order.append();
        m_handleByID.insert(store.m_keys.at(i).id, handle);
        m_handleByStreamURL.insert(store.m_keys.at(i).streamURL, handle);
        m_stations.push_back(std::move(store.m_favoriteStations[i]));
        m_keys.push_back(std::move(store.m_keys[i]));
    }
    store.m_favoriteStations.clear();
    store.m_keys.clear();
    store.m_positionByID.clear();
    store.m_positionByStreamURL.clear();
}

FavoritesStore::Edit::~Edit()
{
    // Lists the remaining handles in their final order. Dropped ones are not among them, so their
    // stations are not moved back.
    const QList<qsizetype> handles = m_order.handles();
    m_store.m_favoriteStations.reserve(handles.size());
    m_store.m_keys.reserve(handles.size());
    for (const qsizetype handle : handles) {
        m_store.m_favoriteStations.append(std::move(m_stations[std::size_t(handle)]));
        m_store.m_keys.append(std::move(m_keys[std::size_t(handle)]));
    }
    // One rebuild here covers the whole run of edits, where the store's own remove rebuilds the
    // tables on each call.
    m_store.reindex();
}

std::optional<qsizetype> FavoritesStore::Edit::byID(const QString &comparableID) const
{
    const auto found = m_handleByID.constFind(comparableID);
    return found == m_handleByID.constEnd() ? std::nullopt : std::optional<qsizetype>(*found);
}

std::optional<qsizetype> FavoritesStore::Edit::byStreamURL(const QString &comparableStreamURL) const
{
    const auto found = m_handleByStreamURL.constFind(comparableStreamURL);
    return found == m_handleByStreamURL.constEnd() ? std::nullopt : std::optional<qsizetype>(*found);
}

std::optional<qsizetype> FavoritesStore::Edit::firstMatch(const StationMatching::Key &key) const
{
    const auto id = byID(key.id);
    const auto streamURL = byStreamURL(key.streamURL);
    if (!id || !streamURL)
        return id ? id : streamURL;
    // Handles do not show the order, since a favourite inserted at the front has a newer handle
    // than those behind it; the earlier one has to be found by position.
    return m_order.position(*id) < m_order.position(*streamURL) ? id : streamURL;
}

// As with append in the store, the key must match no remaining favourite, or it would take over
// that favourite's table entry.
void FavoritesStore::Edit::insert(qsizetype position, const Station &station, StationMatching::Key key)
{
    const qsizetype handle = m_order.insert(position);
    m_handleByID.insert(key.id, handle);
    m_handleByStreamURL.insert(key.streamURL, handle);
    m_stations.push_back(station);
    m_keys.push_back(std::move(key));
}

// Forgets the favourite in the tables, the assignments and the order, but leaves its slot in
// m_stations and m_keys, because erasing it would shift the slots that other handles stand for.
void FavoritesStore::Edit::drop(qsizetype handle)
{
    const StationMatching::Key &key = m_keys[std::size_t(handle)];
    m_handleByID.remove(key.id);
    m_handleByStreamURL.remove(key.streamURL);
    m_store.m_favoriteGroupAssignments.remove(m_stations[std::size_t(handle)].id);
    m_order.remove(handle);
}

void FavoritesStore::Edit::add(const Station &station)
{
    StationMatching::Key key = StationMatching::keyOf(station);
    if (!byID(key.id) && !byStreamURL(key.streamURL))
        insert(m_order.size(), station, std::move(key));
}

void FavoritesStore::Edit::remove(const Station &station)
{
    const StationMatching::Key key = StationMatching::keyOf(station);
    const auto id = byID(key.id);
    const auto streamURL = byStreamURL(key.streamURL);
    if (id)
        drop(*id);
    // Skipped when both lookups gave the same handle, which has already been dropped. When there
    // was no match by id the two differ, and the favourite found by stream address goes.
    if (streamURL && streamURL != id)
        drop(*streamURL);
}

bool FavoritesStore::Edit::assign(const Station &station, const std::optional<QString> &toGroupID)
{
    const auto match = firstMatch(StationMatching::keyOf(station));
    if (!match)
        return false;
    const QString &favoriteID = m_stations[std::size_t(*match)].id;
    if (!toGroupID) {
        m_store.m_favoriteGroupAssignments.remove(favoriteID);
        return true;
    }
    // Works during an edit because the group ids are never moved out of the store.
    if (!m_store.hasGroup(*toGroupID))
        return false;
    m_store.m_favoriteGroupAssignments.insert(favoriteID, *toGroupID);
    return true;
}

// Finds the entry by comparable id, then insists on the exact text. The pointer leads into
// m_stations, so do not keep it across an insertion, which may move the elements.
const Station *FavoritesStore::Edit::favoriteWithID(const QString &favoriteID) const
{
    const auto handle = byID(StationMatching::comparable(favoriteID));
    if (!handle || m_stations[std::size_t(*handle)].id != favoriteID)
        return nullptr;
    return &m_stations[std::size_t(*handle)];
}

// Sets a favourite at a given position in place of those it replaces, and may end without
// inserting it. It runs in two passes: first favourites with exactly equal texts are dropped, then
// those that still match by comparable key are settled by where they stand.
void FavoritesStore::Edit::put(const Station &station, const QString &replacedID, qint64 position,
                               const std::optional<QString> &groupID)
{
    // The favourites it replaces: equal texts, not merely equivalent ones.
    // (No two favourites share an id or a stream address, even equivalent.)
    const auto replaced = [this](const std::optional<qsizetype> &handle, const auto &equal) {
        if (handle && equal(m_stations[std::size_t(*handle)]))
            drop(*handle);
    };
    // Each lookup runs after the drop before it, so a favourite that matches in several ways is
    // dropped once and then no longer found.
    replaced(byID(StationMatching::comparable(station.id)),
             [&](const Station &favorite) { return favorite.id == station.id; });
    replaced(byStreamURL(StationMatching::comparable(station.streamURL)),
             [&](const Station &favorite) { return favorite.streamURL == station.streamURL; });
    replaced(byID(StationMatching::comparable(replacedID)),
             [&](const Station &favorite) { return favorite.id == replacedID; });
    // Its old assignment went with it; one left under its id would belong to
    // no favourite.
    m_store.m_favoriteGroupAssignments.remove(station.id);

    // Measured after the drops, so the position counts in the list without the replaced
    // favourites: with five favourites, two of them dropped, position 9 becomes 3. Clamping in 64
    // bits comes before the conversion, so a huge value cannot be cut short by a narrower
    // qsizetype.
    const qsizetype at = qsizetype(std::clamp<qint64>(position, 0, m_order.size()));
    StationMatching::Key key = StationMatching::keyOf(station);
    const auto id = byID(key.id);
    const auto streamURL = byStreamURL(key.streamURL);
    // An equivalent favourite before it stands; any after it goes.
    for (const auto &match : {id, streamURL}) {
        if (match && m_order.position(*match) < at)
            return;
    }
    // What still matches stands at or after the target position, so dropping it does not shift the
    // place to insert at. It has to go first, as insert wants a key without a match.
    if (id)
        drop(*id);
    if (streamURL && streamURL != id)
        drop(*streamURL);
    insert(at, station, std::move(key));
    // A group the store does not have is passed over, and the favourite is left ungrouped.
    if (groupID && m_store.hasGroup(*groupID))
        m_store.m_favoriteGroupAssignments.insert(station.id, *groupID);
}
