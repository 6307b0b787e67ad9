#pragma once

#include "Account/AccountLoginModels.h"

#include <optional>

// Whether the listener is signed in. Two states are equal when their cases
// are, and for `authenticated` their summaries (identities in order).
class AccountState
{
public:
    enum class Kind { authenticated, guest, restoringSession, sessionExpired };

    AccountState() = default; // guest
    static AccountState authenticated(AccountSummary summary) { return AccountState(Kind::authenticated, std::move(summary)); }
    static AccountState guest() { return AccountState(Kind::guest); }
    static AccountState restoringSession() { return AccountState(Kind::restoringSession); }
    static AccountState sessionExpired() { return AccountState(Kind::sessionExpired); }

    Kind kind() const { return m_kind; }
    bool isAuthenticated() const { return m_kind == Kind::authenticated; }
    // Set in `authenticated` only.
    const std::optional<AccountSummary> &summary() const { return m_summary; }

    bool operator==(const AccountState &) const = default;

private:
    explicit AccountState(Kind kind, std::optional<AccountSummary> summary = std::nullopt)
        : m_kind(kind), m_summary(std::move(summary)) {}

    Kind m_kind = Kind::guest;
    std::optional<AccountSummary> m_summary;
};
