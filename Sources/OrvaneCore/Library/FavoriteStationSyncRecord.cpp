/*
 * Converts a favourite station's record to and from JSON, with the identity and the station as
 * nested objects that convert themselves. The date form reaches only the record's own creation
 * date, and must be the same for writing and reading back.
 */
#include "OrvaneCore/Library/FavoriteStationSyncRecord.h"

#include "OrvaneCore/Support/Json.h"

FavoriteStationSyncRecord FavoriteStationSyncRecord::fromJson(const QJsonObject &object, DateForm form)
{
    return FavoriteStationSyncRecord{
        Json::requireString(object, u"id"),
        Json::require(object, u"stationIdentity",
                      [](const QJsonValue &value) { return FavoriteStationIdentity::fromJson(Json::toObject(value)); }),
        Json::require(object, u"station", [](const QJsonValue &value) { return Station::fromJson(Json::toObject(value)); }),
        Json::optionalString(object, u"groupID"),
        Json::requireInteger(object, u"sortIndex"),
        Json::requireDate(object, u"createdAt", form),
        Json::requireInteger(object, u"revision"),
        Json::requireBool(object, u"deleted"),
    };
}

QJsonObject FavoriteStationSyncRecord::toJson(DateForm form) const
{
    QJsonObject object{
        {QStringLiteral("id"), id},
        {QStringLiteral("stationIdentity"), stationIdentity.toJson()},
        {QStringLiteral("station"), station.toJson()},
        {QStringLiteral("sortIndex"), sortIndex},
        {QStringLiteral("createdAt"), Json::fromDate(createdAt, form)},
        {QStringLiteral("revision"), revision},
        {QStringLiteral("deleted"), deleted},
    };
    // Added after the other keys because the initializer list above would always write it. An
    // ungrouped favourite so has no "groupID" key, which fromJson reads back as none.
    Json::putOptional(object, QStringLiteral("groupID"), groupID);
    return object;
}
