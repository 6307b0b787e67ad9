#pragma once

#include "OrvaneCore/Support/AtomicFile.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <variant>

class FileError;

// One stored preference value with its type.
using KeyValue = std::variant<bool, qint64, double, QString, QStringList, QByteArray>;

// The listener's preferences: typed values under text keys. A value stored
// under one type reads as absent when asked for as another.
class KeyValueStore
{
public:
    virtual ~KeyValueStore();

    virtual std::optional<KeyValue> value(const QString &key) const = 0;
    virtual void setValue(const QString &key, const KeyValue &value) = 0;
    virtual void removeValue(const QString &key) = 0;
    // For a store kept in a file that could not be read when it was opened:
    // sets that file aside and tells where it went. None otherwise (and for
    // stores without a file).
    virtual std::optional<AtomicFile::KeptFile> keepUnreadableFile() { return std::nullopt; }
    // Called, on the thread of the change, whenever a change could not be
    // written to the store's file (it stays in memory). Stores without a
    // file never call it.
    void onSaveFailure(std::function<void(const FileError &)> handler) { m_saveFailure = std::move(handler); }

    std::optional<bool> boolValue(const QString &key) const { return typed<bool>(key); }
    std::optional<qint64> intValue(const QString &key) const { return typed<qint64>(key); }
    std::optional<double> doubleValue(const QString &key) const { return typed<double>(key); }
    std::optional<QString> stringValue(const QString &key) const { return typed<QString>(key); }
    std::optional<QStringList> stringListValue(const QString &key) const { return typed<QStringList>(key); }
    std::optional<QByteArray> bytesValue(const QString &key) const { return typed<QByteArray>(key); }

protected:
    void reportSaveFailure(const FileError &error) const
    {
        if (m_saveFailure)
            m_saveFailure(error);
    }

private:
    template<typename T>
    std::optional<T> typed(const QString &key) const
    {
        const auto stored = value(key);
        if (!stored || !std::holds_alternative<T>(*stored))
            return std::nullopt;
        return std::get<T>(*stored);
    }

    std::function<void(const FileError &)> m_saveFailure;
};

// A store held in memory only: for tests and for runs that must not touch the
// listener's preferences.
class InMemoryKeyValueStore final : public KeyValueStore
{
public:
    std::optional<KeyValue> value(const QString &key) const override;
    void setValue(const QString &key, const KeyValue &value) override;
    void removeValue(const QString &key) override;

private:
    QHash<QString, KeyValue> m_values;
};
