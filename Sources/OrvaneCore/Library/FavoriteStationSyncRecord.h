#pragma once

#include "OrvaneCore/Library/FavoriteStationIdentity.h"
#include "OrvaneCore/Radio/Station.h"
#include "OrvaneCore/Support/Timestamp.h"

#include <QJsonObject>
#include <QString>

#include <optional>

// A favourite station as the account server stores it.
struct FavoriteStationSyncRecord
{
    QString id; // the favourite's id
    FavoriteStationIdentity stationIdentity;
    Station station;
    std::optional<QString> groupID; // none: ungrouped
    qint64 sortIndex = 0;           // position in the favourites list, from 0
    Timestamp createdAt;
    qint64 revision = 0;            // the server's revision; 0 for a local change
    bool deleted = false;           // a tombstone

    // Every key required except "groupID" (left out when none, none when
    // missing or null); the date in `form`.
    static FavoriteStationSyncRecord fromJson(const QJsonObject &object, DateForm form);
    QJsonObject toJson(DateForm form) const;

    bool operator==(const FavoriteStationSyncRecord &) const = default;
};
