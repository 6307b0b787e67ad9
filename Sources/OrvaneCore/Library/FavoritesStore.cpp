#include "OrvaneCore/Library/FavoritesStore.h"

#include "OrvaneCore/Library/StationMatching.h"
#include "OrvaneCore/Support/AtomicFile.h"
#include "OrvaneCore/Support/Json.h"
#include "OrvaneCore/Support/Text.h"
#include "OrvaneCore/Support/Uuid.h"

#include <QSet>

namespace {

// The list after moving the elements at `offsets` (kept in ascending order)
// as one block in front of the element that stood at `destination`; none when
// the offsets or the destination are out of range.
std::optional<QList<Station>> moving(const QList<Station> &list, const FavoritesStore::IndexSet &offsets,
                                     qsizetype destination)
{
    const qsizetype count = list.size();
    if (offsets.empty() || *offsets.begin() < 0 || *offsets.rbegin() >= count || destination < 0
        || destination > count)
        return std::nullopt;

    QList<Station> taken;
    taken.reserve(qsizetype(offsets.size()));
    for (const qsizetype offset : offsets)
        taken.append(list.at(offset));

    QList<Station> result = list;
    for (auto it = offsets.rbegin(); it != offsets.rend(); ++it)
        result.removeAt(*it);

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
            throw error.nested(it.key());
        }
    }
    return assignments;
}

} // namespace

FavoritesStore::FavoritesStore(QList<Station> favoriteStations, QList<FavoriteGroup> favoriteGroups,
                               QMap<QString, QString> favoriteGroupAssignments)
    : m_favoriteGroups(std::move(favoriteGroups))
    , m_favoriteGroupAssignments(std::move(favoriteGroupAssignments))
{
    m_favoriteStations.reserve(favoriteStations.size());
    for (auto &station : favoriteStations) {
        if (!contains(station))
            m_favoriteStations.append(std::move(station));
    }
    pruneGroupAssignments();
}

void FavoritesStore::add(const Station &station)
{
    if (!contains(station))
        m_favoriteStations.append(station);
}

bool FavoritesStore::contains(const Station &station) const
{
    return favoriteKey(station).has_value();
}

void FavoritesStore::remove(const Station &station)
{
    for (qsizetype i = m_favoriteStations.size() - 1; i >= 0; --i) {
        if (StationMatching::isSameStation(m_favoriteStations.at(i), station)) {
            m_favoriteGroupAssignments.remove(m_favoriteStations.at(i).id);
            m_favoriteStations.removeAt(i);
        }
    }
}

bool FavoritesStore::toggle(const Station &station)
{
    if (contains(station)) {
        remove(station);
        return false;
    }
    m_favoriteStations.append(station);
    return true;
}

bool FavoritesStore::moveFavorites(const IndexSet &offsets, qsizetype destination)
{
    auto moved = moving(m_favoriteStations, offsets, destination);
    if (!moved || *moved == m_favoriteStations)
        return false;
    m_favoriteStations = std::move(*moved);
    return true;
}

bool FavoritesStore::moveFavorites(const std::optional<QString> &inGroupID, const IndexSet &offsets,
                                   qsizetype destination)
{
    const QList<Station> visible = favoriteStations(inGroupID);
    const auto moved = moving(visible, offsets, destination);
    if (!moved || *moved == visible)
        return false;
    qsizetype next = 0;
    for (auto &station : m_favoriteStations) {
        if (effectiveGroup(station.id) == inGroupID)
            station = moved->at(next++);
    }
    return true;
}

std::optional<QString> FavoritesStore::groupID(const Station &station) const
{
    const auto key = favoriteKey(station);
    if (!key)
        return std::nullopt;
    return effectiveGroup(*key);
}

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
        if (group.id != id && sameGroupName(group.name, trimmed))
            return false;
    }
    target->name = trimmed;
    return true;
}

void FavoritesStore::deleteGroup(const QString &id)
{
    m_favoriteGroups.removeIf([&](const FavoriteGroup &group) { return group.id == id; });
    m_favoriteGroupAssignments.removeIf([&](const auto &entry) { return entry.value() == id; });
}

bool FavoritesStore::assign(const Station &station, const std::optional<QString> &toGroupID)
{
    const auto key = favoriteKey(station);
    if (!key)
        return false;
    if (!toGroupID) {
        m_favoriteGroupAssignments.remove(*key);
        return true;
    }
    if (!hasGroup(*toGroupID))
        return false;
    m_favoriteGroupAssignments.insert(*key, *toGroupID);
    return true;
}

QList<Station> FavoritesStore::favoriteStations(const std::optional<QString> &inGroupID) const
{
    QList<Station> result;
    for (const auto &station : m_favoriteStations) {
        if (effectiveGroup(station.id) == inGroupID)
            result.append(station);
    }
    return result;
}

std::optional<QString> FavoritesStore::favoriteKey(const Station &station) const
{
    for (const auto &favorite : m_favoriteStations) {
        if (StationMatching::isSameStation(favorite, station))
            return favorite.id;
    }
    return std::nullopt;
}

bool FavoritesStore::hasGroup(const QString &id) const
{
    return std::any_of(m_favoriteGroups.cbegin(), m_favoriteGroups.cend(),
                       [&](const FavoriteGroup &group) { return group.id == id; });
}

std::optional<QString> FavoritesStore::effectiveGroup(const QString &favoriteID) const
{
    const auto it = m_favoriteGroupAssignments.constFind(favoriteID);
    if (it == m_favoriteGroupAssignments.constEnd() || !hasGroup(*it))
        return std::nullopt;
    return *it;
}

void FavoritesStore::pruneGroupAssignments()
{
    QSet<QString> favoriteIDs;
    for (const auto &station : std::as_const(m_favoriteStations))
        favoriteIDs.insert(station.id);
    QSet<QString> groupIDs;
    for (const auto &group : std::as_const(m_favoriteGroups))
        groupIDs.insert(group.id);
    m_favoriteGroupAssignments.removeIf([&](const auto &entry) {
        return !favoriteIDs.contains(entry.key()) || !groupIDs.contains(entry.value());
    });
}

FavoritesStore FavoritesStore::fromJson(const QJsonObject &object, DateForm form, MissingKeys missingKeys)
{
    const auto group = [form](const QJsonObject &groupObject) { return FavoriteGroup::fromJson(groupObject, form); };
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

FavoritesStore FavoritesStore::fromFileBytes(const QByteArray &bytes)
{
    try {
        return fromJson(Json::parseObject(bytes), DateForm::ReferenceSeconds, MissingKeys::Fail);
    } catch (const DecodingError &) {
        // The older form: a bare array of stations.
    }
    const QJsonArray array = Json::parseArray(bytes);
    return FavoritesStore(Json::decodeList(array, [](const QJsonValue &value) { return Station::fromJson(Json::toObject(value)); }),
                          {}, {});
}

void FavoritesStore::save(const QString &path) const
{
    QJsonObject object;
    writeJson(object, DateForm::ReferenceSeconds);
    AtomicFile::writeSettingAsideUnreadable(path, Json::serialize(object),
                                            [](const QByteArray &bytes) { fromFileBytes(bytes); });
}
