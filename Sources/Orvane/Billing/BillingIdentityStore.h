#pragma once

#include "Billing/BillingIdentity.h"
#include "Billing/IdentityValueStore.h"

#include <memory>

// Keeps the installation identity under "app_user_id" and "device_id".
class BillingIdentityStore
{
public:
    static inline const QString appUserIDKey = QStringLiteral("app_user_id");
    static inline const QString deviceIDKey = QStringLiteral("device_id");

    explicit BillingIdentityStore(std::shared_ptr<IdentityValueStoring> credentials);

    // The stored identity (an empty value counts as stored). When either value
    // is missing, a new pair of lower-case UUIDs is made, written (app user id
    // first) and returned: the identity is always replaced as a pair. Throws
    // FileError when a write fails.
    BillingIdentity loadOrCreate();

private:
    std::shared_ptr<IdentityValueStoring> m_credentials;
};
