#pragma once

#include "Account/AccountLoginModels.h"

#include <optional>

// Whether the listener is signed in. Library syncs run only while
// `authenticated`. Two states are equal when their cases are, and for
// `authenticated` their summaries (identities in order).
class AccountState
{
public:
    enum class Kind { authenticated, guest, restoringSession, sessionExpired };

    static AccountState authenticated(AccountSummary summary) { return AccountState(Kind::authenticated, std::move(summary)); }
    static AccountState guest() { return AccountState(Kind::guest, std::nullopt); }
    static AccountState restoringSession() { return AccountState(Kind::restoringSession, std::nullopt); }
    static AccountState sessionExpired() { return AccountState(Kind::sessionExpired, std::nullopt); }

    AccountState() = default; // guest

    Kind kind() const { return m_kind; }
    bool isAuthenticated() const { return m_kind == Kind::authenticated; }
    // Present for `authenticated` only.
    const std::optional<AccountSummary> &summary() const { return m_summary; }

    bool operator==(const AccountState &) const = default;

private:
    AccountState(Kind kind, std::optional<AccountSummary> summary) : m_kind(kind), m_summary(std::move(summary)) {}

    Kind m_kind = Kind::guest;
    std::optional<AccountSummary> m_summary;
};
