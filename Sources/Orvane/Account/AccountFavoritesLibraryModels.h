#pragma once

#include "OrvaneCore/Library/FavoriteGroupSyncRecord.h"
#include "OrvaneCore/Library/FavoriteStationSyncRecord.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// Answers of the favourites endpoints: every key required.

struct AccountFavoritesResponse
{
    qint64 schemaVersion = 0;
    qint64 generation = 0;
    qint64 cursor = 0;
    QList<FavoriteGroupSyncRecord> groups;     // tombstones included
    QList<FavoriteStationSyncRecord> stations; // tombstones included

    static AccountFavoritesResponse fromJson(const QJsonObject &object);
    QJsonObject toJson() const;
    bool operator==(const AccountFavoritesResponse &) const = default;
};

struct AccountFavoriteGroupMutationResponse
{
    qint64 schemaVersion = 0;
    qint64 generation = 0;
    qint64 cursor = 0;
    // As the server now holds it; absent when the record was left out for a
    // date outside the plausible years (the change itself was accepted).
    std::optional<FavoriteGroupSyncRecord> group;

    static AccountFavoriteGroupMutationResponse fromJson(const QJsonObject &object);
    bool operator==(const AccountFavoriteGroupMutationResponse &) const = default;
};

struct AccountFavoriteStationMutationResponse
{
    qint64 schemaVersion = 0;
    qint64 generation = 0;
    qint64 cursor = 0;
    // As for a group: absent when left out for its date.
    std::optional<FavoriteStationSyncRecord> favorite;

    static AccountFavoriteStationMutationResponse fromJson(const QJsonObject &object);
    bool operator==(const AccountFavoriteStationMutationResponse &) const = default;
};

struct AccountFavoriteDeleteResponse
{
    qint64 schemaVersion = 0;
    qint64 generation = 0;
    qint64 cursor = 0;
    QString entityID;
    bool deleted = false;
    qint64 movedStationCount = 0; // stations a group delete moved out of the group

    static AccountFavoriteDeleteResponse fromJson(const QJsonObject &object);
    bool operator==(const AccountFavoriteDeleteResponse &) const = default;
};

struct AccountFavoritesReorderResponse
{
    qint64 schemaVersion = 0;
    qint64 generation = 0;
    qint64 cursor = 0;
    QStringList groupOrder;
    QStringList stationOrder;

    static AccountFavoritesReorderResponse fromJson(const QJsonObject &object);
    bool operator==(const AccountFavoritesReorderResponse &) const = default;
};

// --- request bodies: every key always written, "schemaVersion" 1 -------------------

struct AccountFavoriteGroupUpsertRequest
{
    QString mutationID;
    FavoriteGroupSyncRecord group;
    QJsonObject toJson() const;
};

struct AccountFavoriteStationUpsertRequest
{
    QString mutationID;
    FavoriteStationSyncRecord favorite;
    QJsonObject toJson() const;
};

struct AccountFavoritesReorderRequest
{
    QString mutationID;
    QStringList groupOrder;
    QStringList stationOrder;
    QJsonObject toJson() const;
};
