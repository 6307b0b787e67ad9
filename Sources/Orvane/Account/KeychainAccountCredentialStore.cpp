/*
 * Passes credential calls to the SecretStore member and rethrows a SecretStoreError as an
 * AccountCredentialError with the same status, so callers handle one error type. Both kinds of
 * failure are logged here first, an unavailable service through reportUnavailable(). The
 * operations differ in whether that case counts as an answer or an error.
 */
#include "Account/KeychainAccountCredentialStore.h"

#include "OrvaneCore/Support/Log.h"

#include <atomic>

namespace {

// Said once per process: every later call meets the same missing service.
void reportUnavailable()
{
    static std::atomic<bool> reported = false;
    // exchange() returns the old value in one atomic step, so of several threads arriving together
    // just one sees false and logs.
    if (!reported.exchange(true))
        Log::warning(lcAccount, QStringLiteral("Secret Service unavailable: the account session cannot be kept"));
}

} // namespace

QString AccountCredentialError::description() const
{
    // A status of 5 gives "无法访问安全登录凭据（5）".
    return QStringLiteral("无法访问安全登录凭据（") + QString::number(m_status) + QStringLiteral("）");
}

KeychainAccountCredentialStore::KeychainAccountCredentialStore(QString serviceName, std::chrono::milliseconds timeout)
    : m_store(std::move(serviceName), timeout)
{
}

std::optional<QByteArray> KeychainAccountCredentialStore::read(const QString &account)
{
    try {
        return m_store.read(account);
    } catch (const SecretStoreError &error) {
        if (error.status() == SecretStore::unavailable) {
            reportUnavailable();
            return std::nullopt; // nothing can have been stored there
        }
        Log::warning(lcAccount, error.description());
        // Returning nullopt here would make a locked keyring look like an absent session.
        throw AccountCredentialError(error.status());
    }
}

void KeychainAccountCredentialStore::write(const QByteArray &data, const QString &account)
{
    try {
        m_store.write(account, data);
    } catch (const SecretStoreError &error) {
        if (error.status() == SecretStore::unavailable)
            reportUnavailable();
        else
            Log::warning(lcAccount, error.description());
        // Thrown in both cases, since the caller must learn that the data was not kept.
        throw AccountCredentialError(error.status());
    }
}

void KeychainAccountCredentialStore::remove(const QString &account)
{
    try {
        m_store.remove(account);
    } catch (const SecretStoreError &error) {
        if (error.status() == SecretStore::unavailable) {
            reportUnavailable();
            return; // nothing is stored where nothing can be
        }
        Log::warning(lcAccount, error.description());
        // Tells the caller that the item may still be stored.
        throw AccountCredentialError(error.status());
    }
}
