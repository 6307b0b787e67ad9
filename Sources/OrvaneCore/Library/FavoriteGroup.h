#pragma once

#include "OrvaneCore/Support/Timestamp.h"

#include <QJsonObject>
#include <QString>

// A named group of favourites. Only the name changes after creation.
struct FavoriteGroup
{
    // Groups made here get an upper-case UUID text; groups read from files or
    // the account server keep whatever text they carry.
    QString id;
    QString name;
    Timestamp createdAt;

    // "id", "name" and "createdAt", all required; the date in `form`.
    static FavoriteGroup fromJson(const QJsonObject &object, DateForm form);
    QJsonObject toJson(DateForm form) const;

    bool operator==(const FavoriteGroup &) const = default;
};
