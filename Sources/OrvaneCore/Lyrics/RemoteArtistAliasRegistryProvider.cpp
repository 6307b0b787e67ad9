#include "OrvaneCore/Lyrics/RemoteArtistAliasRegistryProvider.h"

#include "OrvaneCore/Support/AppFolders.h"
#include "OrvaneCore/Support/AtomicFile.h"
#include "OrvaneCore/Support/Json.h"
#include "OrvaneCore/Support/NetworkReplies.h"
#include "OrvaneCore/Support/ProductServer.h"
#include "OrvaneCore/Support/ServerAddress.h"

#include <QCoroNetworkReply>
#include <QDir>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

namespace {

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
    if (!m_network) {
        m_ownNetwork = std::make_unique<QNetworkAccessManager>();
        m_ownNetwork->setProxyFactory(new NetworkReplies::SystemProxyFactory);
        m_network = m_ownNetwork.get();
    }
}

RemoteArtistAliasRegistryProvider::~RemoteArtistAliasRegistryProvider() = default;

RemoteArtistAliasRegistryProvider &RemoteArtistAliasRegistryProvider::shared()
{
    static RemoteArtistAliasRegistryProvider *const provider = new RemoteArtistAliasRegistryProvider(
        defaultEndpointURL(), nullptr, std::nullopt, defaultRefreshInterval);
    return *provider;
}

QUrl RemoteArtistAliasRegistryProvider::defaultEndpointURL()
{
    return ServerAddress::joined(ProductServer::productionBaseURL(), QStringLiteral("/music-metadata/artist-aliases"));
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
    const Timestamp now = m_clock->now();

    // QCoro moves from a non-const lvalue handed to co_return: return copies.
    if (m_cached && now.secondsSince(m_cached->fetchedAt) < m_refreshInterval)
        co_return currentOrFallback();
    if (m_lastRefreshAttempt && now.secondsSince(*m_lastRefreshAttempt) < m_refreshInterval)
        co_return currentOrFallback();

    // Recorded before the request: calls made while it runs answer at once.
    m_lastRefreshAttempt = now;

    const QPointer<RemoteArtistAliasRegistryProvider> self(this);
    const std::optional<QByteArray> body = co_await download();
    if (!self)
        co_return ArtistAliasRegistry::bundledFallback();
    if (!body)
        co_return currentOrFallback();

    try {
        ArtistAliasRegistryPayload payload = ArtistAliasRegistryPayload::fromJson(Json::parseObject(*body));
        ArtistAliasRegistry registry(payload);
        m_cached = CachedRegistry{now, std::move(payload), registry};
        persist(*m_cached);
        co_return registry;
    } catch (const std::exception &) {
        co_return currentOrFallback();
    }
}

QCoro::Task<std::optional<QByteArray>> RemoteArtistAliasRegistryProvider::download()
{
    QNetworkRequest request(m_endpointURL);
    request.setTransferTimeout(int(m_limits.transferTimeout.count()));
    const qint64 limit = m_limits.maximumResponseSize;

    const NetworkReplies::ReplyPointer reply(m_network->get(request));
    QNetworkReply *const raw = reply.get();
    NetworkReplies::CappedBody body(raw, limit);

    if (!raw->isFinished())
        co_await raw;

    body.finish();
    if (body.tooLarge())
        co_return std::nullopt;
    const QVariant status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid())
        co_return std::nullopt; // no HTTP answer: a transport failure or time-out
    const int code = status.toInt();
    if (code < 200 || code > 299 || raw->error() != QNetworkReply::NoError)
        co_return std::nullopt;
    co_return QByteArray(body.body());
}

void RemoteArtistAliasRegistryProvider::persist(const CachedRegistry &entry) const
{
    try {
        AtomicFile::write(m_cachePath, encodeCache(entry.fetchedAt, entry.payload));
    } catch (const std::exception &) {
        // The memory copy serves until the next start.
    }
}
