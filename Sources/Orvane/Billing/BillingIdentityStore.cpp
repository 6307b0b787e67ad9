/*
 * Returns the stored pair when both values are present; otherwise a fresh pair is stored, which
 * the next call then finds and returns.
 */
#include "Billing/BillingIdentityStore.h"

#include "OrvaneCore/Support/Uuid.h"

BillingIdentityStore::BillingIdentityStore(std::shared_ptr<IdentityValueStoring> credentials)
    : m_credentials(std::move(credentials))
{
}

BillingIdentity BillingIdentityStore::loadOrCreate()
{
    if (const auto appUserID = m_credentials->read(appUserIDKey)) {
        // A lone app user id falls through as well and is overwritten below.
        if (const auto deviceID = m_credentials->read(deviceIDKey))
            return BillingIdentity{*appUserID, *deviceID};
    }
    BillingIdentity identity{Uuid::lowerText(Uuid::make()), Uuid::lowerText(Uuid::make())};
    m_credentials->write(appUserIDKey, identity.appUserID);
    m_credentials->write(deviceIDKey, identity.deviceID);
    return identity;
}
