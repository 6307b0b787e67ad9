#pragma once

#include "Account/AccountState.h"

#include <QString>

#include <optional>

// What the central state reads of the stored account session when it starts:
// the last known account and the session token. The account session store
// implements it.
class AccountSessionStoring
{
public:
    virtual ~AccountSessionStoring() = default;
    // The stored summary, or absent when none is stored. Throws when the
    // stored value cannot be read or decoded.
    virtual std::optional<AccountSummary> loadAccountSummary() = 0;
    // The stored session token as text; absent when missing, unreadable or
    // not UTF-8. Never throws.
    virtual std::optional<QString> loadSessionToken() = 0;
};
