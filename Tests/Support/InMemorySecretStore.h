#pragma once

// A SecretStoring that keeps its items in memory, counts writes and can fail
// every call with one status (a missing or locked Secret Service).

#include "Platform/SecretStore.h"

#include <QHash>
#include <QMutex>

#include <optional>

namespace TestSupport {

class InMemorySecretStore final : public SecretStoring
{
public:
    std::optional<QByteArray> read(const QString &account) const override
    {
        QMutexLocker lock(&m_lock);
        failIfSet();
        const auto found = m_items.constFind(account);
        return found == m_items.cend() ? std::nullopt : std::optional(*found);
    }

    void write(const QString &account, const QByteArray &secret) const override
    {
        QMutexLocker lock(&m_lock);
        failIfSet();
        m_items.insert(account, secret);
        ++m_writes;
    }

    void remove(const QString &account) const override
    {
        QMutexLocker lock(&m_lock);
        failIfSet();
        m_items.remove(account);
        ++m_removals;
    }

    // Every later call throws SecretStoreError with this status.
    void failWith(SecretStore::Status status)
    {
        QMutexLocker lock(&m_lock);
        m_failure = status;
    }

    int writes() const
    {
        QMutexLocker lock(&m_lock);
        return m_writes;
    }
    int removals() const
    {
        QMutexLocker lock(&m_lock);
        return m_removals;
    }
    QStringList keys() const
    {
        QMutexLocker lock(&m_lock);
        return m_items.keys();
    }

private:
    void failIfSet() const
    {
        if (m_failure)
            throw SecretStoreError(*m_failure, QStringLiteral("test store"));
    }

    mutable QMutex m_lock;
    mutable QHash<QString, QByteArray> m_items;
    mutable int m_writes = 0;
    mutable int m_removals = 0;
    std::optional<int> m_failure;
};

} // namespace TestSupport
