#pragma once

#include "OrvaneCore/Lyrics/ArtistAliasRegistryProviding.h"
#include "OrvaneCore/Support/Timestamp.h"

#include <QObject>
#include <QString>
#include <QUrl>

#include <chrono>
#include <memory>
#include <optional>

class QNetworkAccessManager;

// Bounds of the registry download.
struct ArtistAliasDownloadLimits
{
    // Longest silence of the server before the request is given up.
    std::chrono::milliseconds transferTimeout{60000};
    // Larger answers are refused.
    qint64 maximumResponseSize = 1024 * 1024;
};

// Keeps the artist-alias registry current: fetches it from the product server
// at most once per refresh interval, keeps the last good copy in memory and in
// a cache file, and falls back to the built-in registry when nothing better is
// known.
//
// Lives on one thread (its network manager's); calls come from that thread.
// One call runs at a time between waits. A fetch attempt is recorded before
// the request goes out, so a call made while a fetch is under way answers at
// once from what is known instead of starting a second fetch.
class RemoteArtistAliasRegistryProvider : public QObject, public ArtistAliasRegistryProviding
{
    Q_OBJECT

public:
    using Limits = ArtistAliasDownloadLimits;

    static constexpr double defaultRefreshInterval = 86400;

    // `network`: the manager for the request; absent: a manager of the
    // provider's own that follows the system's proxy settings. `cachePath`:
    // absent means the default cache file. `clock` must outlive the provider.
    RemoteArtistAliasRegistryProvider(QUrl endpointURL, QNetworkAccessManager *network,
                                      std::optional<QString> cachePath, double refreshInterval,
                                      const Clock &clock = Clock::system(), Limits limits = Limits{},
                                      QObject *parent = nullptr);
    ~RemoteArtistAliasRegistryProvider() override;

    // The process-wide provider: the production endpoint, the default cache
    // file, a refresh interval of one day and the system clock.
    static RemoteArtistAliasRegistryProvider &shared();

    // "<production base>/music-metadata/artist-aliases".
    static QUrl defaultEndpointURL();
    // "artist-aliases.json" in the caches folder.
    static QString defaultCachePath();

    QCoro::Task<ArtistAliasRegistry> registry() override;

    const QUrl &endpointURL() const { return m_endpointURL; }
    const QString &cachePath() const { return m_cachePath; }
    double refreshInterval() const { return m_refreshInterval; }

private:
    struct CachedRegistry
    {
        Timestamp fetchedAt;
        ArtistAliasRegistryPayload payload;
        ArtistAliasRegistry registry; // built from payload
    };

    void loadCacheIfNeeded();
    ArtistAliasRegistry currentOrFallback() const;
    QCoro::Task<std::optional<QByteArray>> download();
    void persist(const CachedRegistry &entry) const;

    QUrl m_endpointURL;
    QNetworkAccessManager *m_network = nullptr;
    std::unique_ptr<QNetworkAccessManager> m_ownNetwork;
    QString m_cachePath;
    double m_refreshInterval;
    const Clock *m_clock;
    Limits m_limits;
    std::optional<CachedRegistry> m_cached;
    std::optional<Timestamp> m_lastRefreshAttempt;
};
