#pragma once

#include "OrvaneCore/Support/Timestamp.h"

#include <QJsonObject>
#include <QString>

// A favourite group as the account server stores it.
struct FavoriteGroupSyncRecord
{
    QString id;
    QString name;
    qint64 sortIndex = 0; // position in the group list, from 0
    Timestamp createdAt;
    qint64 revision = 0;  // the server's revision; 0 for a local change
    bool deleted = false; // a tombstone

    // "id", "name", "sortIndex", "createdAt", "revision", "deleted", all
    // required; the date in `form` (files: reference seconds, server: ISO-8601).
    static FavoriteGroupSyncRecord fromJson(const QJsonObject &object, DateForm form);
    QJsonObject toJson(DateForm form) const;

    bool operator==(const FavoriteGroupSyncRecord &) const = default;
};
