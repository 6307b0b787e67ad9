/*
 * Derives a station's identity from its trimmed id, or from its trimmed stream address, and
 * carries it through JSON as two strings. fromJson takes the kind as it comes and does not check
 * it against the two known kinds.
 */
#include "OrvaneCore/Library/FavoriteStationIdentity.h"

#include "OrvaneCore/Support/Json.h"
#include "OrvaneCore/Support/Text.h"

FavoriteStationIdentity::FavoriteStationIdentity(const Station &station)
{
    // Trimmed before the test, so an id of blanks alone counts as no id and the stream address is
    // used.
    const QString trimmedID = Text::trimmed(station.id);
    if (!trimmedID.isEmpty()) {
        kind = radioBrowserIDKind;
        value = trimmedID;
    } else {
        kind = streamURLKind;
        value = Text::trimmed(station.streamURL);
    }
}

FavoriteStationIdentity FavoriteStationIdentity::fromJson(const QJsonObject &object)
{
    return FavoriteStationIdentity(Json::requireString(object, u"kind"), Json::requireString(object, u"value"));
}

QJsonObject FavoriteStationIdentity::toJson() const
{
    return QJsonObject{{QStringLiteral("kind"), kind}, {QStringLiteral("value"), value}};
}
