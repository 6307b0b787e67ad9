/*
 * Points a MusicPlatformService at local fakes and appends what it logs to a list that tests read
 * back, filter by stage or clear between steps.
 */
#include "Support/MusicPlatformTestService.h"

#include <QNetworkProxy>

namespace TestSupport {

StaticAliasProvider::StaticAliasProvider(ArtistAliasRegistry registry)
    : m_registry(std::move(registry))
{
}

QCoro::Task<ArtistAliasRegistry> StaticAliasProvider::registry()
{
    ++m_calls;
    co_return ArtistAliasRegistry(m_registry);
}

ArtistAliasRegistry StaticAliasProvider::groups(const QList<QStringList> &groups)
{
    ArtistAliasRegistryPayload payload;
    payload.version = 1;
    // A group of "A", "b", "c" becomes the artist A with aliases b and c; each group needs at
    // least one name, as first() requires.
    for (const QStringList &group : groups)
        payload.artists.append(ArtistAliasEntry{group.first(), group.mid(1)});
    return ArtistAliasRegistry(payload);
}

MusicPlatformTestService::MusicPlatformTestService(ArtistAliasRegistry aliases, const Clock *clock)
    : aliasProvider(std::move(aliases))
{
    network.setProxy(QNetworkProxy::NoProxy);
    // The handler shares ownership of the list and does not capture this object.
    const std::shared_ptr<QStringList> sink = logged;
    service = std::make_unique<MusicPlatformService>(
        &network, aliasProvider, fakeEndpoints(qqMusic, netEase, iTunes),
        [sink](const QString &line) { sink->append(line); }, clock ? *clock : fixedClock);
}

QStringList MusicPlatformTestService::lines() const
{
    return *logged;
}

QStringList MusicPlatformTestService::timingLines(const QString &stage) const
{
    QStringList found;
    const QString prefix = QStringLiteral("MusicPlatformService: ") + stage + QStringLiteral("耗时: ");
    for (const QString &line : *logged) {
        if (line.startsWith(prefix))
            found.append(line);
    }
    return found;
}

void MusicPlatformTestService::clearLines()
{
    // Emptied in place: the handler would go on writing to the old list if a new one were put
    // here.
    logged->clear();
}

} // namespace TestSupport
