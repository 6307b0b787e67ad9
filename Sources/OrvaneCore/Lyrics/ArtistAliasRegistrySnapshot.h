#pragma once

#include "OrvaneCore/Lyrics/ArtistAliasRegistry.h"

#include <mutex>
#include <optional>

// The artist-alias registry that the music-platform matching reads
// synchronously, from any thread. The lock is held only to copy, query or
// replace the registry, never across a wait or a call out.
//
// Until a registry is given, the built-in one answers. It is built on the
// first query, not here: building it compiles ICU's transliterators, which the
// application's start has no need of.
class ArtistAliasRegistrySnapshot
{
public:
    ArtistAliasRegistrySnapshot() = default;
    explicit ArtistAliasRegistrySnapshot(ArtistAliasRegistry registry) : m_registry(std::move(registry)) {}
    ArtistAliasRegistrySnapshot(const ArtistAliasRegistrySnapshot &) = delete;
    ArtistAliasRegistrySnapshot &operator=(const ArtistAliasRegistrySnapshot &) = delete;

    ArtistAliasRegistry registry() const
    {
        const std::lock_guard lock(m_mutex);
        return current();
    }

    void replace(ArtistAliasRegistry registry)
    {
        const std::lock_guard lock(m_mutex);
        m_registry = std::move(registry);
    }

    // One alias query under the lock.
    QStringList aliases(const QString &normalizedName) const
    {
        const std::lock_guard lock(m_mutex);
        return current().aliases(normalizedName);
    }

private:
    const ArtistAliasRegistry &current() const
    {
        return m_registry ? *m_registry : ArtistAliasRegistry::bundledFallback();
    }

    mutable std::mutex m_mutex;
    std::optional<ArtistAliasRegistry> m_registry;
};
