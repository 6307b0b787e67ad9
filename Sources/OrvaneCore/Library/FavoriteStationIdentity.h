#pragma once

#include "OrvaneCore/Radio/Station.h"

#include <QHashFunctions>
#include <QJsonObject>
#include <QString>

// How the account server recognises a favourite station: by its directory id
// when the station has one, else by its stream address.
struct FavoriteStationIdentity
{
    QString kind;  // "radio-browser-id" or "stream-url"
    QString value; // the id or the stream address

    static inline const QString radioBrowserIDKind = QStringLiteral("radio-browser-id");
    static inline const QString streamURLKind = QStringLiteral("stream-url");

    FavoriteStationIdentity() = default;
    FavoriteStationIdentity(QString kind, QString value) : kind(std::move(kind)), value(std::move(value)) {}
    // The trimmed id when it is not empty, else the trimmed stream address
    // (which may be empty).
    explicit FavoriteStationIdentity(const Station &station);

    // "kind" and "value", both required.
    static FavoriteStationIdentity fromJson(const QJsonObject &object);
    QJsonObject toJson() const;

    bool operator==(const FavoriteStationIdentity &) const = default;
};

inline size_t qHash(const FavoriteStationIdentity &identity, size_t seed = 0)
{
    return qHashMulti(seed, identity.kind, identity.value);
}
