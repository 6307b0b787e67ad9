#include "OrvaneCore/Library/FavoriteGroup.h"

#include "OrvaneCore/Support/Json.h"

FavoriteGroup FavoriteGroup::fromJson(const QJsonObject &object, DateForm form)
{
    return FavoriteGroup{
        Json::requireString(object, u"id"),
        Json::requireString(object, u"name"),
        Json::requireDate(object, u"createdAt", form),
    };
}

QJsonObject FavoriteGroup::toJson(DateForm form) const
{
    return QJsonObject{
        {QStringLiteral("id"), id},
        {QStringLiteral("name"), name},
        {QStringLiteral("createdAt"), Json::fromDate(createdAt, form)},
    };
}
