#pragma once

#include <QJsonObject>
#include <QString>

// The installation's anonymous identity: two random identifiers, made on the
// first start and kept for good. Sent with product-server and danmaku
// requests; it is not an account.
struct BillingIdentity
{
    // Lower-case UUID text.
    QString appUserID;
    // Lower-case UUID text.
    QString deviceID;

    // {"appUserID": "...", "deviceID": "..."}; both keys are required strings.
    // fromJson throws DecodingError.
    static BillingIdentity fromJson(const QJsonObject &object);
    QJsonObject toJson() const;

    bool operator==(const BillingIdentity &) const = default;
};
