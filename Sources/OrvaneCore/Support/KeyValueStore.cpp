/*
 * Keeps preferences in a hash in memory: a missing key reads as nullopt, a repeated one replaces
 * the old value and its type.
 */
#include "OrvaneCore/Support/KeyValueStore.h"

KeyValueStore::~KeyValueStore() = default;

std::optional<KeyValue> InMemoryKeyValueStore::value(const QString &key) const
{
    const auto it = m_values.constFind(key);
    if (it == m_values.constEnd())
        return std::nullopt;
    return *it;
}

void InMemoryKeyValueStore::setValue(const QString &key, const KeyValue &value)
{
    m_values.insert(key, value);
}

void InMemoryKeyValueStore::removeValue(const QString &key)
{
    m_values.remove(key);
}
