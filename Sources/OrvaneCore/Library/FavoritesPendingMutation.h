#pragma once

#include "OrvaneCore/Library/FavoriteGroupSyncRecord.h"
#include "OrvaneCore/Library/FavoriteStationSyncRecord.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>
#include <variant>

// The payloads of the queued favourites changes. Each starts with the UUID that
// names this one change: the server is told it with the change, and the change
// is acknowledged by it. JSON: "mutationID" (upper-case UUID text) plus the
// payload's own keys, all required.

// Create or update a group.
struct FavoriteGroupPendingMutation
{
    QUuid mutationID;
    FavoriteGroupSyncRecord group;

    static FavoriteGroupPendingMutation fromJson(const QJsonObject &object, DateForm form);
    QJsonObject toJson(DateForm form) const;
    bool operator==(const FavoriteGroupPendingMutation &) const = default;
};

// Add or update a favourite station.
struct FavoriteStationPendingMutation
{
    QUuid mutationID;
    FavoriteStationSyncRecord favorite;

    static FavoriteStationPendingMutation fromJson(const QJsonObject &object, DateForm form);
    QJsonObject toJson(DateForm form) const;
    bool operator==(const FavoriteStationPendingMutation &) const = default;
};

// Delete the group or favourite station whose record id this is.
struct FavoriteDeletePendingMutation
{
    QUuid mutationID;
    QString id;

    static FavoriteDeletePendingMutation fromJson(const QJsonObject &object);
    QJsonObject toJson() const;
    bool operator==(const FavoriteDeletePendingMutation &) const = default;
};

// Set the order of all groups (group ids) and all favourites (favourite ids).
struct FavoritesReorderPendingMutation
{
    QUuid mutationID;
    QStringList groupOrder;
    QStringList stationOrder;

    static FavoritesReorderPendingMutation fromJson(const QJsonObject &object);
    QJsonObject toJson() const;
    bool operator==(const FavoritesReorderPendingMutation &) const = default;
};

// One queued favourites change: a case and its payload.
//
// JSON: an object with exactly one case key ("upsertGroup", "deleteGroup",
// "upsertStation", "deleteStation", "reorder") whose value is an object with
// the single key "_0" holding the payload, e.g.
// {"deleteStation":{"_0":{"mutationID":"…","id":"…"}}}. Keys other than the
// five case names are ignored; none or several of them fail the read with
// "Invalid number of keys found, expected one."
class FavoritesPendingMutation
{
public:
    enum class Kind { upsertGroup, deleteGroup, upsertStation, deleteStation, reorder };
    using Payload = std::variant<FavoriteGroupPendingMutation, FavoriteDeletePendingMutation,
                                 FavoriteStationPendingMutation, FavoritesReorderPendingMutation>;

    static FavoritesPendingMutation upsertGroup(FavoriteGroupPendingMutation payload);
    static FavoritesPendingMutation deleteGroup(FavoriteDeletePendingMutation payload);
    static FavoritesPendingMutation upsertStation(FavoriteStationPendingMutation payload);
    static FavoritesPendingMutation deleteStation(FavoriteDeletePendingMutation payload);
    static FavoritesPendingMutation reorder(FavoritesReorderPendingMutation payload);

    Kind kind() const { return m_kind; }
    const Payload &payload() const { return m_payload; }
    // The payload when it is a T, for reading or changing it in place.
    template<typename T>
    T *payloadIf() { return std::get_if<T>(&m_payload); }
    template<typename T>
    const T *payloadIf() const { return std::get_if<T>(&m_payload); }

    // The payload's mutationID, whatever the case.
    QUuid mutationID() const;

    static FavoritesPendingMutation fromJson(const QJsonObject &object, DateForm form);
    QJsonObject toJson(DateForm form) const;

    bool operator==(const FavoritesPendingMutation &) const = default;

private:
    FavoritesPendingMutation(Kind kind, Payload payload) : m_kind(kind), m_payload(std::move(payload)) {}

    Kind m_kind;
    Payload m_payload;
};

QString toString(FavoritesPendingMutation::Kind kind);
std::optional<FavoritesPendingMutation::Kind> favoritesPendingMutationKindFromString(const QString &text);
