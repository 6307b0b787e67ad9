/*
 * Checks how lyrics from the server and lyrics from a local look-up are weighed against each
 * other. In shadow mode the local result wins and the server's is compared with it or fills in
 * when there is none; in server-first mode the local look-up runs only if the server gives
 * nothing. A table covers combinations of mode, local result and server answer, and checks the
 * outcome, whether the local look-up ran, the log and the request sent. The last test replaces the
 * scripted server function with a real client and a local HTTP server.
 */
#include "Recognition/ServerFirstLyricsResolver.h"

#include "Billing/BillingClient.h"
#include "Billing/BillingClientError.h"

#include "Support/CategoryLog.h"
#include "Support/FakeHttpServer.h"
#include "Support/RunTask.h"
#include "Support/TestMain.h"

#include <QtTest>

using namespace TestSupport;

namespace {

// none is a reply without a match, while timeout makes the fetch throw. Both lead to the local
// result, but they are logged differently.
enum class ServerAnswer { none, resolution, timeout };

using Environment = QHash<QString, QString>;
using Fetch = std::optional<LyricFetchResult>;

// The log writes these sources as platform and ID, netease:123 and qq:456.
const LyricSourceReference netease123{LyricPlatform::netEase, QStringLiteral("123")};
const LyricSourceReference qq456{LyricPlatform::qqMusic, QStringLiteral("456")};

// Text and source equal those of localResult(netease123), which makes that pair count as the same.
// Confidence and reason codes have no place in the fetch result the tests expect.
ServerLyricsResolution serverResolution()
{
    ServerLyricsResolution resolution;
    resolution.rulesetVersion = 7;
    resolution.title = QStringLiteral("晴天");
    resolution.artist = QStringLiteral("周杰伦");
    // Present but empty, not missing, and it must arrive in that form in the result.
    resolution.album = QString();
    resolution.lyrics = QStringLiteral("[00:01.00]故事的小黄花");
    resolution.source = netease123;
    resolution.confidence = 0.92;
    resolution.reasonCodes = {QStringLiteral("title_match")};
    return resolution;
}

// The default text matches the server's, so a row can vary the source or the text alone. Album and
// rule-set version stay unset, which tells a local result from the server's and shows that the
// comparison ignores both.
LyricFetchResult localResult(std::optional<LyricSourceReference> source,
                             QString lyrics = QStringLiteral("[00:01.00]故事的小黄花"))
{
    return LyricFetchResult{std::move(lyrics), source, QStringLiteral("晴天"), QStringLiteral("周杰伦"), std::nullopt,
                            std::nullopt};
}

} // namespace

// Makes the enums known to QVariant, which holds the table columns. The macros specialise a global
// template and so must stand outside the unnamed namespace.
Q_DECLARE_METATYPE(ServerAnswer)
Q_DECLARE_METATYPE(LyricsResolutionMode)

class ServerFirstLyricsResolverTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Letter case is ignored, but otherwise the value has to match in full. Anything else, a
    // missing variable included, gives shadow mode.
    void modeFromEnvironment_data()
    {
        QTest::addColumn<Environment>("environment");
        QTest::addColumn<LyricsResolutionMode>("expected");
        const QString key = QStringLiteral("ORVANE_LYRICS_RESOLUTION_MODE");
        QTest::newRow("mixed case") << Environment{{key, QStringLiteral("Server-First")}} << LyricsResolutionMode::serverFirst;
        QTest::newRow("capitals") << Environment{{key, QStringLiteral("SERVER-FIRST")}} << LyricsResolutionMode::serverFirst;
        QTest::newRow("underscore") << Environment{{key, QStringLiteral("server_first")}} << LyricsResolutionMode::shadow;
        // The value is not trimmed, so one stray space is enough to fall back to shadow mode.
        QTest::newRow("trailing space") << Environment{{key, QStringLiteral("server-first ")}} << LyricsResolutionMode::shadow;
        QTest::newRow("missing") << Environment{{QStringLiteral("OTHER"), QStringLiteral("server-first")}}
                                 << LyricsResolutionMode::shadow;
        QTest::newRow("empty environment") << Environment{} << LyricsResolutionMode::shadow;
    }

    void modeFromEnvironment()
    {
        QFETCH(Environment, environment);
        QFETCH(LyricsResolutionMode, expected);
        QCOMPARE(LyricsResolutionModes::fromEnvironment(environment), expected);
    }

    // runsLocal tells whether the local look-up may start at all, and an empty log list means that
    // no info message may appear.
    void resolve_data()
    {
        QTest::addColumn<LyricsResolutionMode>("mode");
        QTest::addColumn<Fetch>("local");
        QTest::addColumn<ServerAnswer>("server");
        QTest::addColumn<Fetch>("expected");
        QTest::addColumn<bool>("runsLocal");
        QTest::addColumn<QStringList>("log");

        const auto shadow = LyricsResolutionMode::shadow;
        const auto serverFirst = LyricsResolutionMode::serverFirst;
        // The outcome whenever the server's answer is used: its texts and source, with rule-set
        // version 7 as the last member.
        const LyricFetchResult fromServer{QStringLiteral("[00:01.00]故事的小黄花"), netease123, QStringLiteral("晴天"),
                                          QStringLiteral("周杰伦"), QString(), 7};
        const Fetch same = localResult(netease123);
        const Fetch otherSong = localResult(qq456);
        const Fetch noSource = localResult(std::nullopt);
        const Fetch otherText = localResult(netease123, QStringLiteral("[00:01.00]别的词"));

        QTest::newRow("shadow, same")
            << shadow << same << ServerAnswer::resolution << same << true
            << QStringList{QStringLiteral("ServerFirstLyricsResolver: shadow_same rulesetVersion=7 serverSource=netease:123 "
                           "localSource=netease:123")};
        // The texts are equal here; the differing source alone makes this a difference.
        QTest::newRow("shadow, other song")
            << shadow << otherSong << ServerAnswer::resolution << otherSong << true
            << QStringList{QStringLiteral("ServerFirstLyricsResolver: shadow_diff rulesetVersion=7 serverSource=netease:123 "
                           "localSource=qq:456")};
        // The reverse: both sources in the message read netease:123, and the text alone makes the
        // difference.
        QTest::newRow("shadow, other lyrics of the same song")
            << shadow << otherText << ServerAnswer::resolution << otherText << true
            << QStringList{QStringLiteral("ServerFirstLyricsResolver: shadow_diff rulesetVersion=7 serverSource=netease:123 "
                           "localSource=netease:123")};
        // A missing source never equals the server's, and the message ends right after
        // "localSource=".
        QTest::newRow("shadow, local without source")
            << shadow << noSource << ServerAnswer::resolution << noSource << true
            << QStringList{QStringLiteral("ServerFirstLyricsResolver: shadow_diff rulesetVersion=7 serverSource=netease:123 localSource=")};
        // With nothing found locally, shadow mode does use the server's lyrics.
        QTest::newRow("shadow, fallback")
            << shadow << Fetch() << ServerAnswer::resolution << Fetch(fromServer) << true
            << QStringList{QStringLiteral("ServerFirstLyricsResolver: shadow_server_fallback rulesetVersion=7 serverSource=netease:123")};
        // No match is logged without an error part, which the time-out in the next row does have.
        QTest::newRow("shadow, server matched nothing")
            << shadow << same << ServerAnswer::none << same << true
            << QStringList{QStringLiteral("ServerFirstLyricsResolver: shadow_server_unavailable")};
        QTest::newRow("shadow, server timed out")
            << shadow << same << ServerAnswer::timeout << same << true
            << QStringList{QStringLiteral("ServerFirstLyricsResolver: shadow_server_unavailable error=BillingClientError")};
        // When both sides come up empty the result is empty too; the server's exception must not
        // reach the caller.
        QTest::newRow("shadow, server timed out, nothing local")
            << shadow << Fetch() << ServerAnswer::timeout << Fetch() << true
            << QStringList{QStringLiteral("ServerFirstLyricsResolver: shadow_server_unavailable error=BillingClientError")};
        // The local answer is another song on purpose, so using it by mistake would show. A server
        // hit is not logged in this mode.
        QTest::newRow("server first, resolved")
            << serverFirst << otherSong << ServerAnswer::resolution << Fetch(fromServer) << false << QStringList();
        // A reply without a match leads to the local lyrics silently, whereas the time-out below
        // is logged before the same fallback.
        QTest::newRow("server first, none") << serverFirst << otherSong << ServerAnswer::none << otherSong << true
                                            << QStringList();
        QTest::newRow("server first, timed out")
            << serverFirst << otherSong << ServerAnswer::timeout << otherSong << true
            << QStringList{QStringLiteral("ServerFirstLyricsResolver: server_unavailable error=BillingClientError")};
    }

    void resolve()
    {
        QFETCH(LyricsResolutionMode, mode);
        QFETCH(Fetch, local);
        QFETCH(ServerAnswer, server);
        QFETCH(Fetch, expected);
        QFETCH(bool, runsLocal);
        QFETCH(QStringList, log);

        ServerLyricsRequest request;
        request.title = QStringLiteral("Qing Tian");
        request.artist = QStringLiteral("周杰伦");
        request.clientPlatform = QStringLiteral("macos");

        QList<ServerLyricsRequest> sent;
        // Has to exist before resolve() runs, or the messages would be missed.
        TestSupport::CategoryLog recognitionLog("orvane.recognition");
        bool localRan = false;
        ServerFirstLyricsResolver resolver{
            mode,
            [&](ServerLyricsRequest received) -> QCoro::Task<std::optional<ServerLyricsResolution>> {
                // Noted before the answer is chosen, so a request that then fails is counted as
                // well.
                sent.append(received);
                // Thrown inside a coroutine, the error is stored in the task and surfaces where
                // the resolver awaits it, as a real network failure would.
                if (server == ServerAnswer::timeout)
                    throw BillingClientError::networkError(
                        QUrl(QStringLiteral("http://127.0.0.1/v1/lyrics/resolve")),
                        BillingNetworkFailure::make(BillingNetworkFailure::Kind::timedOut));
                if (server == ServerAnswer::none)
                    co_return std::nullopt;
                co_return serverResolution();
            }};

        const Fetch result = runTask(resolver.resolve(request, [&]() -> QCoro::Task<Fetch> {
            // Set inside the look-up itself, so it stays false if the resolver never starts it.
            localRan = true;
            co_return local;
        }));
        QCOMPARE(result, expected);
        QCOMPARE(localRan, runsLocal);
        QCOMPARE(recognitionLog.messages(QtInfoMsg), log);
        // One entry proves a single request, with the title and artist passed on unchanged.
        QCOMPARE(sent, QList<ServerLyricsRequest>{request});
    }

    // The product server takes the request and never answers: the client's
    // own 2.5 s time-out ends the wait and the local lyrics are used.
    void shadowWithAHeldServer()
    {
        FakeHttpServer server;
        server.route("POST", QStringLiteral("/v1/lyrics/resolve"), FakeResponse::hold());
        const BillingClient client{QUrl(server.baseUrl())};
        TestSupport::CategoryLog recognitionLog("orvane.recognition");
        // The lambda is no coroutine; it hands on the client's own task. The client is captured by
        // reference and must outlive the run.
        ServerFirstLyricsResolver resolver{
            LyricsResolutionMode::shadow,
            [&client](ServerLyricsRequest request) { return client.resolveLyrics(std::move(request)); }};
        ServerLyricsRequest request;
        request.title = QStringLiteral("Qing Tian");
        request.artist = QStringLiteral("周杰伦");
        request.clientPlatform = QStringLiteral("macos");
        const Fetch local = localResult(netease123);

        // The 30 s limit given to runTask is far above the client's own time-out, so the client's
        // time-out is what should end the wait.
        const Fetch result = runTask(resolver.resolve(request, [local]() -> QCoro::Task<Fetch> {
            const Fetch copy = local;
            co_return copy;
        }),
                                     std::chrono::seconds(30));

        QCOMPARE(result, local);
        QCOMPARE(recognitionLog.messages(QtInfoMsg), QStringList{QStringLiteral("ServerFirstLyricsResolver: shadow_server_unavailable error=BillingClientError")});
        // A single request shows that the time-out is not followed by another attempt.
        QCOMPARE(server.requests(QStringLiteral("/v1/lyrics/resolve")).size(), 1);
    }
};

ORVANE_TEST_GUILESS_MAIN(ServerFirstLyricsResolverTest)
#include "tst_serverfirstlyricsresolver.moc"
