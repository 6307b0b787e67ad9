#pragma once

#include "OrvaneCore/Support/Errors.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>

// A failure of the credential store. `status` is the store's numeric status
// (for the Secret Service one of SecretStore::Status). Two errors are equal
// when their statuses are.
class AccountCredentialError : public OrvaneError
{
public:
    explicit AccountCredentialError(std::int32_t status) : m_status(status) {}
    std::int32_t status() const { return m_status; }
    // "无法访问安全登录凭据（<status>）"
    QString description() const override;
    bool operator==(const AccountCredentialError &other) const { return m_status == other.m_status; }

private:
    std::int32_t m_status;
};

// A small key-value store of secrets, keyed by a text (the item's key).
class AccountCredentialStoring
{
public:
    virtual ~AccountCredentialStoring() = default;
    // The stored bytes; absent when there is no item. Throws
    // AccountCredentialError on a storage failure.
    virtual std::optional<QByteArray> read(const QString &account) = 0;
    // Stores the bytes under the key, replacing what was there.
    virtual void write(const QByteArray &data, const QString &account) = 0;
    // Removes the item; a missing item is no failure.
    virtual void remove(const QString &account) = 0;
};
