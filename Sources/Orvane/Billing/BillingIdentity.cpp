/*
 * Keeps one pair of key names for both directions, so an identity written by toJson is read back
 * equal by fromJson.
 */
#include "Billing/BillingIdentity.h"

#include "OrvaneCore/Support/Json.h"

BillingIdentity BillingIdentity::fromJson(const QJsonObject &object)
{
    return BillingIdentity{Json::requireString(object, u"appUserID"), Json::requireString(object, u"deviceID")};
}

QJsonObject BillingIdentity::toJson() const
{
    QJsonObject object;
    object.insert(QStringLiteral("appUserID"), appUserID);
    object.insert(QStringLiteral("deviceID"), deviceID);
    return object;
}
