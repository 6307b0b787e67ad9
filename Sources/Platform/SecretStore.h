#pragma once

#include "OrvaneCore/Support/Errors.h"

#include <QByteArray>
#include <QString>

#include <chrono>
#include <optional>

// A failure of the Secret Service. `status` is one of SecretStore::Status.
class SecretStoreError : public OrvaneError
{
public:
    SecretStoreError(int status, QString detail);
    int status() const { return m_status; }
    // The service's own diagnostic (no secret in it).
    QString detail() const { return m_detail; }
    QString description() const override;

private:
    int m_status;
    QString m_detail;
};

// A store of small binary secrets under text keys. read answers absent when
// nothing is kept under the key; remove of a missing key is no failure.
// Failures throw SecretStoreError.
class SecretStoring
{
public:
    virtual ~SecretStoring() = default;
    virtual std::optional<QByteArray> read(const QString &account) const = 0;
    virtual void write(const QString &account, const QByteArray &secret) const = 0;
    virtual void remove(const QString &account) const = 0;
};

// Small binary secrets kept by the desktop's Secret Service (GNOME Keyring,
// KWallet, KeePassXC) through libsecret: one item per key, identified by the
// attributes "service" (the store's service name) and "account" (the key), in
// the default collection. Nothing is ever kept anywhere else: there is no
// plaintext fallback.
//
// - read: the stored bytes; absent when no item matches.
// - write: replaces the item with the same attributes, or adds one.
// - remove: deletes the item; a missing item is no failure.
//
// Every call is synchronous and bounded by `timeout`: a locked keyring whose
// unlock prompt nobody answers fails with timedOut instead of blocking the
// caller. Failures throw SecretStoreError with one of the statuses below.
// Calls may come from any thread. Where the environment names no session bus
// and the first call finds none, every later call is unavailable at once.
class SecretStore final : public SecretStoring
{
public:
    enum Status : int {
        unavailable = -1001, // no Secret Service on the session bus (or no session bus)
        locked = -1002,      // the collection or item is locked, or its unlock prompt was dismissed
        timedOut = -1003,    // the call did not finish within the time-out
        failed = -1004,      // any other failure of the service
    };

    static constexpr std::chrono::milliseconds defaultTimeout{10'000};

    explicit SecretStore(QString service, std::chrono::milliseconds timeout = defaultTimeout);

    const QString &service() const { return m_service; }

    std::optional<QByteArray> read(const QString &account) const override;
    void write(const QString &account, const QByteArray &secret) const override;
    void remove(const QString &account) const override;

private:
    QString m_service;
    std::chrono::milliseconds m_timeout;
};
