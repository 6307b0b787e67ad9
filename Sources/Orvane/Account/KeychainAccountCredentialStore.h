#pragma once

#include "Account/AccountCredentialStoring.h"
#include "Platform/SecretStore.h"

#include <chrono>

// The production credential store: items of the desktop's Secret Service
// (SecretStore) under one service name, keyed by the item key.
//
// Without a Secret Service (a headless machine, a desktop without a keyring)
// nothing can be kept: reads answer absent, removals succeed and writes throw
// AccountCredentialError(SecretStore::unavailable); the first time this
// happens one log line names the cause. Nothing is ever written to a file
// instead. Every other failure (locked keyring, time-out) throws
// AccountCredentialError with the SecretStore status.
class KeychainAccountCredentialStore final : public AccountCredentialStoring
{
public:
    // The application's own session service name.
    static inline const QString defaultService = QStringLiteral("fm.orvane");
    static inline const QString service = defaultService;

    explicit KeychainAccountCredentialStore(QString serviceName = defaultService,
                                            std::chrono::milliseconds timeout = SecretStore::defaultTimeout);

    const QString &serviceName() const { return m_store.service(); }

    std::optional<QByteArray> read(const QString &account) override;
    void write(const QByteArray &data, const QString &account) override;
    void remove(const QString &account) override;

private:
    SecretStore m_store;
};
