#pragma once

#include <QHashFunctions>

#include <optional>
#include <type_traits>

// Builds a hash field by field. An optional enters as a presence marker
// followed by its value, so an absent value differs from every present one;
// enumerations enter as their underlying value.
class HashBuilder
{
public:
    explicit HashBuilder(size_t seed = 0) : m_hash(seed) {}

    template<typename T>
    HashBuilder &add(const T &value)
    {
        if constexpr (std::is_enum_v<T>)
            m_hash = qHash(static_cast<std::underlying_type_t<T>>(value), m_hash);
        else
            m_hash = qHash(value, m_hash);
        m_hash = m_hash * 31 + 0x9e3779b9;
        return *this;
    }

    template<typename T>
    HashBuilder &add(const std::optional<T> &value)
    {
        add(value.has_value());
        if (value)
            add(*value);
        return *this;
    }

    template<typename... T>
    HashBuilder &addAll(const T &...values)
    {
        (add(values), ...);
        return *this;
    }

    size_t result() const { return m_hash; }

private:
    size_t m_hash;
};

template<typename... T>
size_t hashFields(size_t seed, const T &...values)
{
    return HashBuilder(seed).addAll(values...).result();
}
