/*
 * Converts a group record to and from a JSON object with six keys, the caller choosing how the
 * creation date is written. The date form is not stored in the object, so a record must be read
 * back with the form it was written in.
 */
#include "OrvaneCore/Library/FavoriteGroupSyncRecord.h"

#include "OrvaneCore/Support/Json.h"

FavoriteGroupSyncRecord FavoriteGroupSyncRecord::fromJson(const QJsonObject &object, DateForm form)
{
    return FavoriteGroupSyncRecord{
        Json::requireString(object, u"id"),
        Json::requireString(object, u"name"),
        Json::requireInteger(object, u"sortIndex"),
        Json::requireDate(object, u"createdAt", form),
        Json::requireInteger(object, u"revision"),
        Json::requireBool(object, u"deleted"),
    };
}

QJsonObject FavoriteGroupSyncRecord::toJson(DateForm form) const
{
    return QJsonObject{
        {QStringLiteral("id"), id},
        {QStringLiteral("name"), name},
        {QStringLiteral("sortIndex"), sortIndex},
        {QStringLiteral("createdAt"), Json::fromDate(createdAt, form)},
        {QStringLiteral("revision"), revision},
        {QStringLiteral("deleted"), deleted},
    };
}
