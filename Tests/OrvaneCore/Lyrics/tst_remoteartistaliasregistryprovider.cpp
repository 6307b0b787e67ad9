// Keeping the artist-alias registry current from the product server, with a
// cache file, against a local HTTP server and a clock set by the test.

#include "OrvaneCore/Lyrics/RemoteArtistAliasRegistryProvider.h"
#include "OrvaneCore/Support/Json.h"
#include "OrvaneCore/Support/ProductServerAddress.h"

#include "Support/CategoryLog.h"
#include "Support/FakeHttpServer.h"
#include "Support/RunTask.h"
#include "Support/TempFolder.h"
#include "Support/TestMain.h"

#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QTest>

#include <future>

using namespace TestSupport;

namespace {

// Runs the alias provider against a local HTTP server, a temporary folder and a clock the tests
// move by hand, so nothing waits for real time to pass. The tests check three outcomes: which
// registry `registry()` answers with, how many requests reached the server, and what the cache
// file holds afterwards. Two payloads with different versions and artists show whether an answer
// came from the cache or the server, and the bundled fallback shows that neither was usable. Time
// is counted in seconds, with one day as the refresh interval.
const QString endpointPath = QStringLiteral("/music-metadata/artist-aliases");
const Timestamp start = Timestamp::fromReferenceSeconds(800'000'000);
constexpr double day = 86400;

// Builds a registry of one artist with one alias. The version is a parameter because the tests
// also need a value that makes the registry unusable, such as 0.
ArtistAliasRegistryPayload payload(qint64 version, const QString &canonical, const QString &alias)
{
    return ArtistAliasRegistryPayload{version, QStringLiteral("2026-09-01"), {ArtistAliasEntry{canonical, {alias}}}};
}

// Version 7 here and version 8 below also differ in their artist, so comparing registries tells
// which source answered.
const ArtistAliasRegistryPayload cachedPayload = payload(7, QStringLiteral("五月天"), QStringLiteral("Mayday"));
const ArtistAliasRegistryPayload serverPayload = payload(8, QStringLiteral("苏打绿"), QStringLiteral("Sodagreen"));

// Gives the exact bytes the server sends, which also lets a size limit be set one byte below them.
QByteArray bodyOf(const ArtistAliasRegistryPayload &value)
{
    return Json::serialize(value.toJson());
}

// Gives a cache file byte for byte as the provider is expected to write it, so a file can be both
// seeded and compared with this. The time is in seconds since the reference date, not a formatted
// date.
QByteArray cacheFileOf(const Timestamp &fetchedAt, const ArtistAliasRegistryPayload &value)
{
    return Json::serialize(QJsonObject{{QStringLiteral("fetchedAt"), fetchedAt.secondsSinceReferenceDate},
                                       {QStringLiteral("payload"), value.toJson()}});
}

// A client that ignores any proxy of the machine running the tests.
struct DirectNetwork
{
    DirectNetwork() { manager.setProxy(QNetworkProxy::NoProxy); }
    QNetworkAccessManager manager;
};

} // namespace

// A Q_OBJECT class defined in a source file needs its generated .moc included at the end of that
// same file.
class TestRemoteArtistAliasRegistryProvider : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void overlappingColdStartMakesOneRequest();
    void refreshIntervalFollowsTheClock();
    void unusableAnswersKeepWhatIsKnown_data();
    void unusableAnswersKeepWhatIsKnown();
    void silentServerTimesOut();
    void cacheSurvivesARestart();
    void failedCacheWriteKeepsTheFetchedRegistry();
    void unreadableCacheIsReplaced();
    void defaults();

private:
    // Shared by the test functions. It is a member, so it outlives the providers, which are locals
    // holding a pointer to it.
    DirectNetwork m_network;
};

void TestRemoteArtistAliasRegistryProvider::overlappingColdStartMakesOneRequest()
{
    FakeHttpServer server;
    // Declared after the server so that it is destroyed first. If a check fails and returns early,
    // abandoning the promise makes the waiting future ready, and the handler does not stay blocked
    // while the server goes away.
    std::promise<void> release;
    // A shared future can be copied into the handler; a plain one would make the lambda move-only.
    const std::shared_future<void> released = release.get_future().share();
    // The handler blocks until the test sets the promise, so it has to run on another thread than
    // the test. This keeps the first fetch in flight for as long as the checks below need.
    server.route("GET", endpointPath, [released](const RecordedRequest &) {
        released.wait();
        return FakeResponse::json(bodyOf(serverPayload));
    });
    const TempFolder folder;
    const FixedClock clock(start);
    RemoteArtistAliasRegistryProvider provider(server.url(endpointPath), &m_network.manager,
                                               folder.filePath(QStringLiteral("artist-aliases.json")), day, clock);

    // A QCoro task starts when it is called, so the request goes out before anything awaits the
    // result.
    QCoro::Task<ArtistAliasRegistry> first = provider.registry();
    QVERIFY(waitUntil([&] { return server.requests().size() == 1; }));
    QVERIFY(!first.isReady());

    // While the fetch runs, a second call answers at once from what is known.
    QCOMPARE(runTask(provider.registry()), ArtistAliasRegistry::bundledFallback());
    // The second caller neither waited for the running fetch nor started one of its own.
    QCOMPARE(server.requests().size(), 1);
    QVERIFY(!first.isReady());

    release.set_value();
    QCOMPARE(runTask(std::move(first)), ArtistAliasRegistry(serverPayload));
    // The clock has not moved since the fetch, so this answer needs no request.
    QCOMPARE(runTask(provider.registry()), ArtistAliasRegistry(serverPayload));
    QCOMPARE(server.requests().size(), 1);
    const RecordedRequest request = server.requests().first();
    QCOMPARE(request.method, QByteArray("GET"));
    QCOMPARE(request.target, endpointPath.toUtf8());
    QVERIFY(request.body.isEmpty());
}

void TestRemoteArtistAliasRegistryProvider::refreshIntervalFollowsTheClock()
{
    FakeHttpServer server;
    // Queued answers are used in order: the first fetch fails, the second succeeds.
    server.enqueue("GET", endpointPath, FakeResponse::json("{\"error\":\"busy\"}", 500));
    server.enqueue("GET", endpointPath, FakeResponse::json(bodyOf(serverPayload)));
    const TempFolder folder;
    // Already an hour old at the start, so it reaches the refresh interval after 82800 seconds
    // more.
    const QByteArray cacheBytes = cacheFileOf(start.addingSeconds(-3600), cachedPayload);
    const QString cachePath = folder.write(QStringLiteral("caches/artist-aliases.json"), cacheBytes);
    FixedClock clock(start);
    RemoteArtistAliasRegistryProvider provider(server.url(endpointPath), &m_network.manager, cachePath, day, clock);
    const ArtistAliasRegistry cached(cachedPayload);

    // A cache written an hour ago is fresh: no request.
    QCOMPARE(runTask(provider.registry()), cached);
    QCOMPARE(server.requests().size(), 0);

    // A day after it was fetched: one request, which fails.
    clock.advance(day - 3600);
    QCOMPARE(runTask(provider.registry()), cached);
    QCOMPARE(server.requests().size(), 1);
    // A failed fetch must not touch the file, not even its time of fetching.
    QCOMPARE(folder.read(QStringLiteral("caches/artist-aliases.json")), cacheBytes);

    // No new attempt within a day of the failed one.
    clock.advance(day - 1);
    QCOMPARE(runTask(provider.registry()), cached);
    QCOMPARE(server.requests().size(), 1);

    // Exactly 86400 seconds after the failed attempt, the next one is due: the interval includes
    // its end.
    clock.advance(1);
    QCOMPARE(runTask(provider.registry()), ArtistAliasRegistry(serverPayload));
    QCOMPARE(server.requests().size(), 2);
    // The new file carries the time of the successful fetch, 82800 + 86399 + 1 = 169200 seconds
    // after the start.
    QCOMPARE(folder.read(QStringLiteral("caches/artist-aliases.json")), cacheFileOf(clock.now(), serverPayload));

    // The interval now counts from the success, so one second short of a day is still fresh.
    clock.advance(day - 1);
    QCOMPARE(runTask(provider.registry()), ArtistAliasRegistry(serverPayload));
    QCOMPARE(server.requests().size(), 2);
}

void TestRemoteArtistAliasRegistryProvider::unusableAnswersKeepWhatIsKnown_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<qint64>("sizeLimit");

    // Large enough that size is not what makes these rows fail.
    const qint64 generous = 1024 * 1024;
    QTest::newRow("304") << 304 << QByteArray() << generous;
    QTest::newRow("404 with a page") << 404 << QByteArray("<html>not here</html>") << generous;
    // The body is a valid registry, so the status alone must rule it out.
    QTest::newRow("500 with a registry") << 500 << bodyOf(serverPayload) << generous;
    QTest::newRow("invalid JSON") << 200 << QByteArray("{\"version\": 8, \"artists\": [") << generous;
    // Parses as JSON, but a registry has to be an object.
    QTest::newRow("an array") << 200 << QByteArray("[]") << generous;
    QTest::newRow("version 0") << 200 << bodyOf(payload(0, QStringLiteral("苏打绿"), QStringLiteral("Sodagreen")))
                               << generous;
    // The name is not empty as text; nothing is left of it once the dot and the space are dropped.
    QTest::newRow("empty canonical name") << 200 << bodyOf(payload(9, QStringLiteral("・ "), QStringLiteral("x")))
                                          << generous;
    // The second artist's alias is the Traditional spelling of the first artist's name. They
    // collide only after normalising, and across two entries.
    QTest::newRow("duplicate alias")
        << 200
        << bodyOf(ArtistAliasRegistryPayload{9, std::nullopt,
                                             {ArtistAliasEntry{QStringLiteral("苏打绿"), {}},
                                              ArtistAliasEntry{QStringLiteral("Sodagreen"), {QStringLiteral("蘇打綠")}}}})
        << generous;
    // One byte below the size of an otherwise good answer.
    QTest::newRow("larger than allowed") << 200 << bodyOf(serverPayload) << qint64(bodyOf(serverPayload).size() - 1);
}

void TestRemoteArtistAliasRegistryProvider::unusableAnswersKeepWhatIsKnown()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(qint64, sizeLimit);

    FakeHttpServer server;
    // A route answers repeatedly, which is needed because two providers fetch from it in turn.
    server.route("GET", endpointPath, FakeResponse::json(body, status));
    const TempFolder folder;
    const FixedClock clock(start);
    ArtistAliasDownloadLimits limits;
    limits.maximumResponseSize = sizeLimit;
    const CategoryLog log("orvane.lyrics");

    // Nothing known yet: the built-in registry, and no cache file appears.
    const QString emptyCache = folder.filePath(QStringLiteral("none/artist-aliases.json"));
    RemoteArtistAliasRegistryProvider coldProvider(server.url(endpointPath), &m_network.manager, emptyCache, day,
                                                   clock, limits);
    QCOMPARE(runTask(coldProvider.registry()), ArtistAliasRegistry::bundledFallback());
    QVERIFY(!folder.exists(QStringLiteral("none/artist-aliases.json")));

    // A stale cache: its registry stays, the file is left as it was.
    const QByteArray cacheBytes = cacheFileOf(start.addingSeconds(-2 * day), cachedPayload);
    const QString staleCache = folder.write(QStringLiteral("stale/artist-aliases.json"), cacheBytes);
    RemoteArtistAliasRegistryProvider staleProvider(server.url(endpointPath), &m_network.manager, staleCache, day,
                                                    clock, limits);
    QCOMPARE(runTask(staleProvider.registry()), ArtistAliasRegistry(cachedPayload));
    QCOMPARE(folder.read(QStringLiteral("stale/artist-aliases.json")), cacheBytes);
    QCOMPARE(server.requests().size(), 2);
    // Each failed fetch leaves one line.
    const QStringList warnings = log.messages(QtWarningMsg);
    QCOMPARE(warnings.size(), 2);
    // Only the common start is compared, since the rest of the line depends on the cause.
    for (const QString &warning : warnings)
        QVERIFY2(warning.startsWith(QStringLiteral("ArtistAliases: the ")), qPrintable(warning));
}

void TestRemoteArtistAliasRegistryProvider::silentServerTimesOut()
{
    FakeHttpServer server;
    server.route("GET", endpointPath, FakeResponse::hold());
    const TempFolder folder;
    const FixedClock clock(start);
    ArtistAliasDownloadLimits limits;
    limits.transferTimeout = std::chrono::milliseconds(200);
    RemoteArtistAliasRegistryProvider provider(server.url(endpointPath), &m_network.manager,
                                               folder.filePath(QStringLiteral("artist-aliases.json")), day, clock,
                                               limits);
    // The outer wait is a hundred times the transfer timeout, so it is the provider's own limit
    // that ends the fetch.
    QCOMPARE(runTask(provider.registry(), std::chrono::seconds(20)), ArtistAliasRegistry::bundledFallback());
    QCOMPARE(server.requests().size(), 1);
}

void TestRemoteArtistAliasRegistryProvider::cacheSurvivesARestart()
{
    FakeHttpServer server;
    server.route("GET", endpointPath, FakeResponse::json(bodyOf(serverPayload)));
    const TempFolder folder;
    // Missing folders are created.
    const QString cachePath = folder.filePath(QStringLiteral("a/b/artist-aliases.json"));
    FixedClock clock(start);
    {
        // The scope destroys the first provider, so the second one can know the registry only from
        // the file.
        RemoteArtistAliasRegistryProvider provider(server.url(endpointPath), &m_network.manager, cachePath, day, clock);
        QCOMPARE(runTask(provider.registry()), ArtistAliasRegistry(serverPayload));
    }
    const QJsonObject stored = Json::parseObject(folder.read(QStringLiteral("a/b/artist-aliases.json")));
    QCOMPARE(stored.value(QStringLiteral("fetchedAt")).toDouble(), start.secondsSinceReferenceDate);
    QCOMPARE(ArtistAliasRegistryPayload::fromJson(stored.value(QStringLiteral("payload")).toObject()), serverPayload);

    // Still fresh by the time stored in the file, so the new provider makes no request.
    clock.advance(day - 1);
    RemoteArtistAliasRegistryProvider restarted(server.url(endpointPath), &m_network.manager, cachePath, day, clock);
    QCOMPARE(runTask(restarted.registry()), ArtistAliasRegistry(serverPayload));
    QCOMPARE(server.requests().size(), 1);
}

void TestRemoteArtistAliasRegistryProvider::failedCacheWriteKeepsTheFetchedRegistry()
{
    FakeHttpServer server;
    server.route("GET", endpointPath, FakeResponse::json(bodyOf(serverPayload)));
    const TempFolder folder;
    // The cache's folder cannot be made: a file stands in its place.
    folder.write(QStringLiteral("blocked"), QByteArray("a file"));
    const QString cachePath = folder.filePath(QStringLiteral("blocked/artist-aliases.json"));
    FixedClock clock(start);
    const CategoryLog log("orvane.lyrics");

    RemoteArtistAliasRegistryProvider provider(server.url(endpointPath), &m_network.manager, cachePath, day, clock);
    QCOMPARE(runTask(provider.registry()), ArtistAliasRegistry(serverPayload));
    const QStringList warnings = log.messages(QtWarningMsg);
    // A failed write is reported once and does not turn the successful fetch into a failure.
    QCOMPARE(warnings.size(), 1);
    QVERIFY2(warnings.first().startsWith(QStringLiteral("ArtistAliases: the registry cannot be cached: ")),
             qPrintable(warnings.first()));

    // The fetched registry serves until the refresh interval passes.
    clock.advance(day - 1);
    QCOMPARE(runTask(provider.registry()), ArtistAliasRegistry(serverPayload));
    QCOMPARE(server.requests().size(), 1);
}

void TestRemoteArtistAliasRegistryProvider::unreadableCacheIsReplaced()
{
    FakeHttpServer server;
    server.enqueue("GET", endpointPath, FakeResponse::json("{}", 503));
    server.enqueue("GET", endpointPath, FakeResponse::json(bodyOf(serverPayload)));
    const TempFolder folder;
    // Cut off before its closing brace, and the time is text where a number belongs.
    const QByteArray garbage("{\"fetchedAt\": \"yesterday\"");
    const QString cachePath = folder.write(QStringLiteral("artist-aliases.json"), garbage);
    FixedClock clock(start);

    RemoteArtistAliasRegistryProvider provider(server.url(endpointPath), &m_network.manager, cachePath, day, clock);
    QCOMPARE(runTask(provider.registry()), ArtistAliasRegistry::bundledFallback());
    // The damaged file stays until there is something to replace it with.
    QCOMPARE(folder.read(QStringLiteral("artist-aliases.json")), garbage);

    clock.advance(day);
    QCOMPARE(runTask(provider.registry()), ArtistAliasRegistry(serverPayload));
    QCOMPARE(folder.read(QStringLiteral("artist-aliases.json")), cacheFileOf(clock.now(), serverPayload));
    // Replacing the file leaves no temporary file or renamed copy beside it.
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files), QStringList{QStringLiteral("artist-aliases.json")});
}

void TestRemoteArtistAliasRegistryProvider::defaults()
{
    const QUrl endpoint = RemoteArtistAliasRegistryProvider::defaultEndpointURL();
    QCOMPARE(endpoint.scheme(), QStringLiteral("https"));
    QCOMPARE(endpoint.host(), ProductServerAddress::builtIn().baseURL().host());
    // Comparing only the end leaves room for a path in the base address; the next line catches a
    // doubled slash where the two are joined.
    QVERIFY(endpoint.path().endsWith(endpointPath));
    QVERIFY(!endpoint.path().contains(QStringLiteral("//")));

    const TempFolder folder;
    // A null result means the variable was unset, an empty one that it was set to nothing. The
    // restore below needs that difference.
    const QByteArray previous = qgetenv("XDG_CACHE_HOME");
    qputenv("XDG_CACHE_HOME", folder.path().toUtf8());
    const QString cachePath = RemoteArtistAliasRegistryProvider::defaultCachePath();
    // Built while the variable still points at the temporary folder, yet asked for its path after
    // the restore, so the default path has to be settled on construction. No registry is
    // requested, so the real server is not contacted.
    RemoteArtistAliasRegistryProvider provider(endpoint, &m_network.manager, std::nullopt,
                                               RemoteArtistAliasRegistryProvider::defaultRefreshInterval);
    // Restored before the checks, because a failing check returns at once and would leave the
    // variable changed.
    if (previous.isNull())
        qunsetenv("XDG_CACHE_HOME");
    else
        qputenv("XDG_CACHE_HOME", previous);
    QCOMPARE(cachePath, folder.path() + QStringLiteral("/fm.orvane/artist-aliases.json"));
    QCOMPARE(provider.cachePath(), cachePath);
    QCOMPARE(provider.refreshInterval(), day);
}

ORVANE_TEST_GUILESS_MAIN(TestRemoteArtistAliasRegistryProvider)
#include "tst_remoteartistaliasregistryprovider.moc"
