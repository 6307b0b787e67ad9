#pragma once

#include "OrvaneCore/Integrations/NetEaseIntegrationModels.h"
#include "OrvaneCore/Integrations/QQMusicIntegrationModels.h"
#include "OrvaneCore/Support/KeyValueStore.h"
#include "OrvaneCore/Support/Timestamp.h"

#include <memory>
#include <optional>

// The last list of an account's writable playlists, per platform and per
// installation, kept in the listener's defaults so that the playlist picker
// opens without asking the server. An entry never expires: it lives until a
// newer store replaces it or the key is removed.
//
// One bytes value per installation under the platform's prefix followed by
// the installation ID: the JSON of {"provider", "playlists", "cachedAt"}
// (seconds since 2001-01-01 UTC). A value that does not decode, or lacks any
// of the three keys, reads as no entry and stays in place until overwritten.
template<typename Platform>
class IntegrationPlaylistCache
{
public:
    using Response = IntegrationPlaylistListResponse<Platform>;

    struct Entry
    {
        QString provider;
        QList<IntegrationPlaylistSummary<Platform>> playlists;
        Timestamp cachedAt;

        static Entry fromJson(const QJsonObject &object);
        QJsonObject toJson() const;
        bool operator==(const Entry &) const = default;
    };

    // "netease_playlist_cache.v1." / "qqmusic_playlist_cache.v1."
    static QString keyPrefix();
    static QString key(const QString &installationID) { return keyPrefix() + installationID; }

    explicit IntegrationPlaylistCache(std::shared_ptr<KeyValueStore> userDefaults,
                                      const Clock &clock = Clock::system())
        : m_userDefaults(std::move(userDefaults))
        , m_clock(&clock)
    {
    }

    // The stored list, or nothing when there is none that decodes.
    std::optional<Response> response(const QString &installationID) const;
    // Replaces the installation's entry, stamped now.
    void store(const Response &response, const QString &installationID);
    void remove(const QString &installationID);

private:
    std::shared_ptr<KeyValueStore> m_userDefaults;
    const Clock *m_clock;
};

template<>
QString IntegrationPlaylistCache<NetEaseIntegration>::keyPrefix();
template<>
QString IntegrationPlaylistCache<QQMusicIntegration>::keyPrefix();

extern template class IntegrationPlaylistCache<NetEaseIntegration>;
extern template class IntegrationPlaylistCache<QQMusicIntegration>;

using NetEasePlaylistCache = IntegrationPlaylistCache<NetEaseIntegration>;
using QQMusicPlaylistCache = IntegrationPlaylistCache<QQMusicIntegration>;
