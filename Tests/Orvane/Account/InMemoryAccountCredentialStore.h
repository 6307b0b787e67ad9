#pragma once

#include "Account/AccountCredentialStoring.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringDecoder>
#include <QStringList>

#include <mutex>
#include <optional>

namespace TestSupport {

// A credential store in memory, for tests only: the application always keeps
// secrets in the Secret Service. Safe to use from several threads.
//
// A test can make one operation on one key fail with a status, to stand for
// a keyring that refuses it.
class InMemoryAccountCredentialStore final : public AccountCredentialStoring
{
public:
    enum class Operation { read, write, remove };

    std::optional<QByteArray> read(const QString &account) override
    {
        const std::lock_guard lock(m_lock);
        throwIfFailing(Operation::read, account);
        const auto found = m_values.constFind(account);
        return found == m_values.cend() ? std::nullopt : std::optional<QByteArray>(*found);
    }

    void write(const QByteArray &data, const QString &account) override
    {
        const std::lock_guard lock(m_lock);
        throwIfFailing(Operation::write, account);
        m_values.insert(account, data);
    }

    void remove(const QString &account) override
    {
        const std::lock_guard lock(m_lock);
        throwIfFailing(Operation::remove, account);
        m_values.remove(account);
    }

    // The stored values that are valid UTF-8, in no particular order.
    QStringList plaintextValues() const
    {
        const std::lock_guard lock(m_lock);
        QStringList texts;
        for (const QByteArray &value : m_values) {
            QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
            const QString text = decoder.decode(value);
            if (!decoder.hasError())
                texts.append(text);
        }
        return texts;
    }

    // Every later `operation` on `account` throws AccountCredentialError(status);
    // absent status: it works again.
    void setFailure(Operation operation, const QString &account, std::optional<int> status)
    {
        const std::lock_guard lock(m_lock);
        const QString key = failureKey(operation, account);
        if (status)
            m_failures.insert(key, *status);
        else
            m_failures.remove(key);
    }

    bool contains(const QString &account) const
    {
        const std::lock_guard lock(m_lock);
        return m_values.contains(account);
    }

private:
    static QString failureKey(Operation operation, const QString &account)
    {
        return QString::number(static_cast<int>(operation)) + QLatin1Char('/') + account;
    }
    void throwIfFailing(Operation operation, const QString &account) const
    {
        const auto found = m_failures.constFind(failureKey(operation, account));
        if (found != m_failures.cend())
            throw AccountCredentialError(*found);
    }

    QHash<QString, QByteArray> m_values;
    QHash<QString, int> m_failures;
    mutable std::mutex m_lock;
};

} // namespace TestSupport
