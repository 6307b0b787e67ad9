#pragma once

#include "OrvaneCore/Lyrics/ArtistAliasRegistry.h"

#include <mutex>

// The artist-alias registry that the music-platform matching reads
// synchronously, from any thread. The lock is held only to copy, query or
// replace the registry, never across a wait or a call out.
class ArtistAliasRegistrySnapshot
{
public:
    explicit ArtistAliasRegistrySnapshot(ArtistAliasRegistry registry = ArtistAliasRegistry::bundledFallback())
        : m_registry(std::move(registry))
    {
    }
    ArtistAliasRegistrySnapshot(const ArtistAliasRegistrySnapshot &) = delete;
    ArtistAliasRegistrySnapshot &operator=(const ArtistAliasRegistrySnapshot &) = delete;

    ArtistAliasRegistry registry() const
    {
        const std::lock_guard lock(m_mutex);
        return m_registry;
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
        return m_registry.aliases(normalizedName);
    }

private:
    mutable std::mutex m_mutex;
    ArtistAliasRegistry m_registry;
};
