/*
 * Answers a request for the alias registry from memory, the disk or the network, in that order.
 * registry() drives everything: it loads the cache file when memory is empty, compares ages with
 * the refresh interval, and only then waits for download(), whose body it decodes, keeps and hands
 * to persist(). The age of m_cached and the time in m_lastRefreshAttempt together decide whether a
 * request goes out. Download, decoding and file errors are logged or passed over, and the caller
 * gets the best registry known.
 */
#include "OrvaneCore/Lyrics/RemoteArtistAliasRegistryProvider.h"

#include "OrvaneCore/Support/AppFolders.h"
#include "OrvaneCore/Support/AtomicFile.h"
#include "OrvaneCore/Support/Http.h"
#include "OrvaneCore/Support/Json.h"
#include "OrvaneCore/Support/Log.h"
#include "OrvaneCore/Support/ProductServerAddress.h"

#include <QDir>
#include <QNetworkAccessManager>
#include <QPointer>

namespace {

// Only the payload is stored, because the registry can be rebuilt from it. The key names and the
// date form must stay the same as those loadCacheIfNeeded reads.
QByteArray encodeCache(const Timestamp &fetchedAt, const ArtistAliasRegistryPayload &payload)
{
    return Json::serialize(QJsonObject{{QStringLiteral("fetchedAt"), Json::fromDate(fetchedAt, DateForm::ReferenceSeconds)},
                                       {QStringLiteral("payload"), payload.toJson()}});
}

} // namespace

RemoteArtistAliasRegistryProvider::RemoteArtistAliasRegistryProvider(QUrl endpointURL, QNetworkAccessManager *network,
                                                                     std::optional<QString> cachePath,
                                                                     double refreshInterval, const Clock &clock,
                                                                     Limits limits, QObject *parent)
    : QObject(parent)
    , m_endpointURL(std::move(endpointURL))
    , m_network(network)
    , m_cachePath(cachePath.value_or(defaultCachePath()))
    , m_refreshInterval(refreshInterval)
    , m_clock(&clock)
    , m_limits(limits)
{
    // A manager passed in is not owned and must outlive its use here; one made here is held by
    // m_ownNetwork, and m_network merely points to it.
    if (!m_network) {
        m_ownNetwork = Http::makeNetworkAccessManager(Http::ProxyPolicy::system);
        m_network = m_ownNetwork.get();
    }
}

RemoteArtistAliasRegistryProvider::~RemoteArtistAliasRegistryProvider() = default;

RemoteArtistAliasRegistryProvider &RemoteArtistAliasRegistryProvider::shared()
{
    // Created on the first call and never deleted, so no destructor runs while the process's other
    // statics are torn down. The object belongs to the thread of that first call.
    static RemoteArtistAliasRegistryProvider *const provider = new RemoteArtistAliasRegistryProvider(
        defaultEndpointURL(), nullptr, std::nullopt, defaultRefreshInterval);
    return *provider;
}

QUrl RemoteArtistAliasRegistryProvider::defaultEndpointURL()
{
    return ProductServerAddress::builtIn().endpointURL(QStringLiteral("/music-metadata/artist-aliases"));
}

QString RemoteArtistAliasRegistryProvider::defaultCachePath()
{
    QString folder = AppFolders::caches();
    if (folder.isEmpty())
        folder = QDir::tempPath() + QStringLiteral("/fm.orvane");
    return folder + QStringLiteral("/artist-aliases.json");
}

void RemoteArtistAliasRegistryProvider::loadCacheIfNeeded()
{
    // Once a copy is in memory the file is not read again; until then every call tries it.
    if (m_cached)
        return;
    // The cache is ours, not the listener's: anything unusable is ignored
    // here and simply replaced by the next good fetch.
    try {
        const auto bytes = AtomicFile::readIfExists(m_cachePath);
        if (!bytes)
            return;
        const QJsonObject object = Json::parseObject(*bytes);
        const Timestamp fetchedAt = Json::requireDate(object, u"fetchedAt", DateForm::ReferenceSeconds);
        ArtistAliasRegistryPayload payload = ArtistAliasRegistryPayload::fromJson(Json::requireObject(object, u"payload"));
        // The registry must be built before the payload is moved into the cache entry on the next
        // line.
        ArtistAliasRegistry registry(payload);
        m_cached = CachedRegistry{fetchedAt, std::move(payload), std::move(registry)};
    } catch (const std::exception &) {
        m_cached.reset();
    }
}

ArtistAliasRegistry RemoteArtistAliasRegistryProvider::currentOrFallback() const
{
    return m_cached ? m_cached->registry : ArtistAliasRegistry::bundledFallback();
}

QCoro::Task<ArtistAliasRegistry> RemoteArtistAliasRegistryProvider::registry()
{
    loadCacheIfNeeded();
    // Taken once, before any wait, and later stored as the fetch time, so the age of a copy counts
    // from the start of its request.
    const Timestamp now = m_clock->now();

    // QCoro moves from a non-const lvalue handed to co_return: return copies.
    if (m_cached && now.secondsSince(m_cached->fetchedAt) < m_refreshInterval)
        co_return currentOrFallback();
    // This also spaces out failed attempts: with an interval of 86400 seconds, a call one hour
    // after a failure answers from what is known, without a new request.
    if (m_lastRefreshAttempt && now.secondsSince(*m_lastRefreshAttempt) < m_refreshInterval)
        co_return currentOrFallback();

    // Recorded before the request: calls made while it runs answer at once.
    m_lastRefreshAttempt = now;

    // The provider may be destroyed while the download is awaited. The guarded pointer then
    // becomes null, and no member may be touched before it has been tested.
    const QPointer<RemoteArtistAliasRegistryProvider> self(this);
    const std::optional<QByteArray> body = co_await download();
    if (!self)
        co_return ArtistAliasRegistry::bundledFallback();
    if (!body)
        co_return currentOrFallback();

    try {
        ArtistAliasRegistryPayload payload = ArtistAliasRegistryPayload::fromJson(Json::parseObject(*body));
        ArtistAliasRegistry registry(payload);
        // The registry is copied here, not moved, because it is returned below. If decoding throws
        // before this line, the earlier copy stays in place.
        m_cached = CachedRegistry{now, std::move(payload), registry};
        // persist() handles its own exceptions, so a file that cannot be written does not turn a
        // good fetch into a failure.
        persist(*m_cached);
        co_return registry;
    } catch (const std::exception &error) {
        Log::warning(lcLyrics, QStringLiteral("ArtistAliases: the fetched registry does not decode: %1")
                                       .arg(QString::fromUtf8(error.what())));
        co_return currentOrFallback();
    }
}

QCoro::Task<std::optional<QByteArray>> RemoteArtistAliasRegistryProvider::download()
{
    Http::Request request;
    request.url = m_endpointURL;
    request.limits.totalTimeout = std::chrono::milliseconds(0);
    request.limits.idleTimeout = m_limits.transferTimeout;
    request.limits.maximumBodySize = m_limits.maximumResponseSize;
    request.limits.redirects = Http::Redirects::anyOrigin;

    // After this wait only the local result is used and no member, so the pointer test in
    // registry() comes before any further use of the provider.
    const Http::Result result = co_await Http::send(*m_network, std::move(request));
    if (!result.hasResponse()) {
        Log::warning(lcLyrics,
                     QStringLiteral("ArtistAliases: the registry cannot be fetched: %1").arg(result.failure().detail));
        co_return std::nullopt;
    }
    // An error status still carries a body, which must not reach the decoder as if it were a
    // registry.
    if (!result.response().isSuccess()) {
        Log::warning(lcLyrics, QStringLiteral("ArtistAliases: the registry answered HTTP %1")
                                       .arg(result.response().status));
        co_return std::nullopt;
    }
    co_return result.response().body;
}

// The fetch time is written with the payload, so the age goes on counting across restarts: started
// again 7200 seconds after a fetch, an interval of 86400 has 79200 left.
void RemoteArtistAliasRegistryProvider::persist(const CachedRegistry &entry) const
{
    try {
        AtomicFile::write(m_cachePath, encodeCache(entry.fetchedAt, entry.payload));
    } catch (const std::exception &error) {
        // The memory copy serves until the next start.
        Log::warning(lcLyrics, QStringLiteral("ArtistAliases: the registry cannot be cached: %1")
                                       .arg(QString::fromUtf8(error.what())));
    }
}
