#pragma once

#include "Account/AccountCredentialStoring.h"
#include "Account/AccountLoginModels.h"

#include <QString>

#include <memory>
#include <optional>

// What the application keeps of the listener's account across restarts, as
// three items of a credential store:
//
// | key               | content                                            |
// |-------------------|----------------------------------------------------|
// | "device-id"       | a lower-case UUID text, made once, never removed   |
// | "session-token"   | the session token as UTF-8                         |
// | "account-summary" | the AccountSummary as JSON                         |
//
// The token and the summary are written together and removed together. Every
// operation is synchronous and throws the credential store's
// AccountCredentialError; nothing is cached, every read goes to the store.
// Used from the GUI thread, one call at a time.
class AccountSessionStore
{
public:
    static inline const QString deviceIDKey = QStringLiteral("device-id");
    static inline const QString sessionTokenKey = QStringLiteral("session-token");
    static inline const QString accountSummaryKey = QStringLiteral("account-summary");

    explicit AccountSessionStore(std::shared_ptr<AccountCredentialStoring> credentials);

    AccountCredentialStoring &credentials() const { return *m_credentials; }

    // The installation's account device id; made and stored when none is
    // stored yet (or the stored one is empty or not UTF-8).
    QString loadOrCreateDeviceID();
    // Stores the token, then the summary. A session is stored whole or not
    // at all: when the summary cannot be written the token goes back to the
    // one stored before (none: removed), and the summary's error is thrown.
    void saveSession(const QString &token, const AccountSummary &account);
    // Absent when no token is stored or its bytes are not UTF-8.
    std::optional<QString> loadSessionToken();
    // Absent when none is stored; throws DecodingError when the stored JSON
    // does not decode.
    std::optional<AccountSummary> loadAccountSummary();
    // Removes the token, then the summary (not tried when the first removal
    // fails). The device id stays.
    void clearSession();

private:
    std::shared_ptr<AccountCredentialStoring> m_credentials;
};
