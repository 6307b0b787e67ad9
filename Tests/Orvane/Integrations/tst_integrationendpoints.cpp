// The product server's music-platform integration endpoints as the product
// client sends and reads them, against the fake integration server.

#include "Billing/BillingClient.h"
#include "OrvaneCore/Support/Errors.h"
#include "Support/FakeIntegrationServer.h"
#include "Support/RunTask.h"
#include "Support/TestMain.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace std::chrono_literals;
using TestSupport::FakeIntegrationServer;
using TestSupport::FakeResponse;
using TestSupport::RecordedRequest;
using TestSupport::runTask;
using Platform = FakeIntegrationServer::Platform;

namespace {

// An installation ID that only survives exact percent-encoding.
const QString installation = QStringLiteral("dev 1&2+3");

// Runs one operation by its name; the answer is not looked at here.
QCoro::Task<void> call(BillingClient &client, QString operation)
{
    // Locals of a coroutine live in its frame, so these strings stay valid across the co_await
    // below, even if the client holds on to references while the request is pending.
    const QString id = installation;
    const QString key = QStringLiteral("qr key&1");
    const QString song = QStringLiteral("186016");
    const QString title = QStringLiteral("晴天");
    const QString artist = QStringLiteral("周杰伦");
    const QString list = QStringLiteral("pl-7");
    // Test rows carry operation names as text, and this chain turns them back into member calls.
    // Names must match exactly; an unmatched one ends in qFatal, so a mistyped row stops the run
    // instead of passing without sending anything.
    if (operation == u"fetchNetEaseAuthorizationStatus")
        co_await client.fetchNetEaseAuthorizationStatus(id);
    else if (operation == u"startNetEaseAuthorization")
        co_await client.startNetEaseAuthorization(id);
    else if (operation == u"checkNetEaseAuthorization")
        co_await client.checkNetEaseAuthorization(id, key);
    else if (operation == u"fetchNetEasePlaylists")
        co_await client.fetchNetEasePlaylists(id);
    else if (operation == u"addNetEaseSongToRedHeart")
        co_await client.addNetEaseSongToRedHeart(id, song, title, artist);
    else if (operation == u"addNetEaseSongToPlaylist")
        co_await client.addNetEaseSongToPlaylist(id, list, song, title, artist);
    else if (operation == u"logoutNetEase")
        co_await client.logoutNetEase(id);
    else if (operation == u"fetchQQMusicAuthorizationStatus")
        co_await client.fetchQQMusicAuthorizationStatus(id);
    else if (operation == u"startQQMusicAuthorization")
        co_await client.startQQMusicAuthorization(id);
    else if (operation == u"checkQQMusicAuthorization")
        co_await client.checkQQMusicAuthorization(id, key);
    else if (operation == u"submitQQMusicAuthorizationCookie")
        co_await client.submitQQMusicAuthorizationCookie(id, key, QStringLiteral("uin=1; skey=2"));
    else if (operation == u"submitQQMusicAuthorizationCode")
        co_await client.submitQQMusicAuthorizationCode(id, key, QStringLiteral("code-9"), QStringLiteral("2"));
    else if (operation == u"fetchQQMusicPlaylists")
        co_await client.fetchQQMusicPlaylists(id);
    else if (operation == u"addQQMusicSongToLiked")
        co_await client.addQQMusicSongToLiked(id, song, title, artist);
    else if (operation == u"addQQMusicSongToPlaylist")
        co_await client.addQQMusicSongToPlaylist(id, list, song, title, artist);
    else if (operation == u"logoutQQMusic")
        co_await client.logoutQQMusic(id);
    else
        qFatal("unknown operation");
}

// Renders each query item as name=value in the order received, so comparing the result also checks
// parameter order. The expected texts are written unencoded, which means queryItems has to hold
// decoded values for them to match.
QStringList queryTexts(const RecordedRequest &request)
{
    QStringList texts;
    for (const auto &[name, value] : request.queryItems)
        texts.append(name + u'=' + value);
    return texts;
}

// Gives only the top-level member names. A body that is not a JSON object parses to an empty
// object and yields an empty list, which then fails against the non-empty key lists expected for
// POST.
QStringList sortedKeys(const QByteArray &body)
{
    QStringList keys = QJsonDocument::fromJson(body).object().keys();
    keys.sort();
    return keys;
}

// Runs the task to its end and turns a thrown BillingClientError into a value; success gives
// nullopt. An exception of an unrelated type is not caught and reaches the test. Wrapping runTask
// is enough, because a QCoro task keeps an exception raised in its coroutine until the task is
// awaited.
template<typename T>
std::optional<BillingClientError> billingErrorOf(QCoro::Task<T> task)
{
    try {
        runTask(std::move(task));
    } catch (const BillingClientError &error) {
        return error;
    }
    return std::nullopt;
}

// Builds a response body without whitespace or line breaks.
QByteArray compact(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

} // namespace

// Qt Test runs the private slots as test functions and uses those ending in _data to supply rows.
// Each test function builds its own server and client, so no recorded request, link or queued
// answer carries over from one to the next.
class IntegrationEndpointsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Column names and types must agree with the QFETCH lines of the test function, since they are
    // matched at run time and not by the compiler.
    void requestsReachTheServerExactly_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QStringList>("query");
        QTest::addColumn<QStringList>("bodyKeys");

        // Expected in decoded form. If the ampersand in "dev 1&2+3" went out raw, the server would
        // see "installation_id=dev 1" and a separate item "2+3"; a raw plus sign could be read
        // back as a space.
        const QStringList byInstallation{QStringLiteral("installation_id=") + installation};
        // The installation must come before the key, because the lists are compared element by
        // element.
        const QStringList withKey{QStringLiteral("installation_id=") + installation, QStringLiteral("key=qr key&1")};
        const QStringList none;
        // Bodies spell the name installationID, while query strings use installation_id.
        const QStringList startKeys{QStringLiteral("installationID")};
        // Key lists are written in alphabetical order because sortedKeys returns them that way; a
        // new key has to go in at its sorted place.
        const QStringList likeKeys{QStringLiteral("artist"), QStringLiteral("installationID"), QStringLiteral("songID"),
                                   QStringLiteral("title")};
        const QStringList addKeys{QStringLiteral("artist"), QStringLiteral("installationID"),
                                  QStringLiteral("playlistID"), QStringLiteral("songID"), QStringLiteral("title")};
        // The operation serves both as the row's tag in the test report and as the name handed to
        // call, so a failing row names the client method at fault.
        const auto row = [](const char *operation, const char *method, const char *path, const QStringList &query,
                            const QStringList &keys) {
            QTest::newRow(operation) << QString::fromLatin1(operation) << QByteArray(method)
                                     << QString::fromLatin1(path) << query << keys;
        };
        row("fetchNetEaseAuthorizationStatus", "GET", "/integrations/netease/status", byInstallation, none);
        row("startNetEaseAuthorization", "POST", "/integrations/netease/auth/start", none, startKeys);
        row("checkNetEaseAuthorization", "GET", "/integrations/netease/auth/check", withKey, none);
        row("fetchNetEasePlaylists", "GET", "/integrations/netease/playlists", byInstallation, none);
        row("addNetEaseSongToRedHeart", "POST", "/integrations/netease/like", none, likeKeys);
        row("addNetEaseSongToPlaylist", "POST", "/integrations/netease/playlist/add", none, addKeys);
        row("logoutNetEase", "POST", "/integrations/netease/logout", none, startKeys);
        row("fetchQQMusicAuthorizationStatus", "GET", "/integrations/qqmusic/status", byInstallation, none);
        row("startQQMusicAuthorization", "POST", "/integrations/qqmusic/auth/start", none, startKeys);
        row("checkQQMusicAuthorization", "GET", "/integrations/qqmusic/auth/check", withKey, none);
        // The key list is given inline here, as no other operation sends this set of fields.
        row("submitQQMusicAuthorizationCookie", "POST", "/integrations/qqmusic/auth/cookie", none,
            {QStringLiteral("cookie"), QStringLiteral("installationID"), QStringLiteral("key")});
        row("submitQQMusicAuthorizationCode", "POST", "/integrations/qqmusic/auth/code", none,
            {QStringLiteral("code"), QStringLiteral("installationID"), QStringLiteral("key"),
             QStringLiteral("loginType")});
        row("fetchQQMusicPlaylists", "GET", "/integrations/qqmusic/playlists", byInstallation, none);
        row("addQQMusicSongToLiked", "POST", "/integrations/qqmusic/like", none, likeKeys);
        row("addQQMusicSongToPlaylist", "POST", "/integrations/qqmusic/playlist/add", none, addKeys);
        row("logoutQQMusic", "POST", "/integrations/qqmusic/logout", none, startKeys);
    }

    void requestsReachTheServerExactly()
    {
        QFETCH(QString, operation);
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(QStringList, query);
        QFETCH(QStringList, bodyKeys);

        // A fresh server for each row keeps the request count below at exactly one.
        FakeIntegrationServer server;
        // Both platforms are linked so that operations needing authorization are not refused; a
        // refusal such as the 401 for liking a song would throw out of call before anything is
        // compared.
        server.setLinked(Platform::netease, installation, true);
        server.setLinked(Platform::qqmusic, installation, true);
        // The base URL ends in a slash here and has none in the other tests. The exact path
        // comparison would catch a doubled slash, as in "//integrations/netease/status".
        BillingClient client(QUrl(server.baseUrl() + QStringLiteral("/")));
        runTask(call(client, operation));

        const QList<RecordedRequest> requests = server.http().requests();
        // Rules out retries and extra preliminary requests, and guards the first() below against
        // an empty list.
        QCOMPARE(requests.size(), 1);
        const RecordedRequest &request = requests.first();
        QCOMPARE(request.method, method);
        QCOMPARE(QString::fromUtf8(request.path), path);
        QCOMPARE(queryTexts(request), query);
        // The installation ID is the only identification expected; no Authorization header may be
        // sent.
        QVERIFY(!request.header("Authorization"));
        if (method == "POST") {
            // The match is exact, so an added charset parameter would fail.
            QCOMPARE(request.header("Content-Type"), std::optional<QByteArray>("application/json"));
            // Compares the whole key set: a surplus field fails just as a missing one does.
            QCOMPARE(sortedKeys(request.body), bodyKeys);
            // Inside JSON the ID must appear literally; a percent-encoded form such as
            // "dev%201%262%2B3" would fail.
            QCOMPARE(QJsonDocument::fromJson(request.body).object().value(u"installationID").toString(), installation);
        } else {
            QVERIFY(request.body.isEmpty());
        }
    }

    // The row-driven test checks only the names of most body fields. This one checks their values,
    // so swapping playlist and song, or key and code, would show up.
    void playlistIDsAndTheQRKeyTravelUnderTheirWireNames()
    {
        FakeIntegrationServer server;
        server.setLinked(Platform::qqmusic, installation, true);
        BillingClient client(QUrl(server.baseUrl()));
        // runTask finishes the first operation before the second begins, which is what makes
        // request 0 the playlist addition and request 1 the code submission.
        runTask(call(client, QStringLiteral("addQQMusicSongToPlaylist")));
        runTask(call(client, QStringLiteral("submitQQMusicAuthorizationCode")));

        const QJsonObject add = QJsonDocument::fromJson(server.http().requests().at(0).body).object();
        // toString gives an empty string for a value that is not a JSON string, so these
        // comparisons also require IDs and loginType to be sent as strings: a numeric 186016 would
        // fail.
        QCOMPARE(add.value(u"playlistID").toString(), QStringLiteral("pl-7"));
        QCOMPARE(add.value(u"songID").toString(), QStringLiteral("186016"));
        const QJsonObject code = QJsonDocument::fromJson(server.http().requests().at(1).body).object();
        QCOMPARE(code.value(u"key").toString(), QStringLiteral("qr key&1"));
        QCOMPARE(code.value(u"code").toString(), QStringLiteral("code-9"));
        QCOMPARE(code.value(u"loginType").toString(), QStringLiteral("2"));
    }

    void answersAreReturnedAsTheServerSentThem()
    {
        FakeIntegrationServer server;
        BillingClient client(QUrl(server.baseUrl()));
        const QString status = FakeIntegrationServer::path(Platform::netease, QStringLiteral("status"));
        // The queued answer contradicts itself: authorized is false while state says "authorized".
        // Both must come through unchanged, so a client deriving one field from the other would
        // fail.
        server.http().enqueue("GET", status,
                              FakeResponse::json(compact({{QStringLiteral("provider"), QStringLiteral("netease")},
                                                          {QStringLiteral("authorized"), false},
                                                          {QStringLiteral("state"), QStringLiteral("authorized")},
                                                          {QStringLiteral("displayName"), QStringLiteral("小明")}})));
        const NetEaseAuthorizationStatus answer = runTask(client.fetchNetEaseAuthorizationStatus(installation));
        QCOMPARE(answer.authorized, false);
        QCOMPARE(toString(answer.state), QStringLiteral("authorized"));
        QCOMPARE(answer.displayName, std::optional<QString>(QStringLiteral("小明")));

        // A linked account without playlists must yield an empty list, not an error.
        server.setLinked(Platform::qqmusic, installation, true);
        const QQMusicPlaylistListResponse empty = runTask(client.fetchQQMusicPlaylists(installation));
        QCOMPARE(empty.provider, QStringLiteral("qqmusic"));
        QVERIFY(empty.playlists.isEmpty());

        server.setPlaylists(Platform::qqmusic, installation,
                            {FakeIntegrationServer::playlist(QStringLiteral("p1"), QStringLiteral("私藏"), true, 3)});
        // Repeats the earlier call after the server's data has changed; an answer remembered from
        // the first fetch would still be empty and fail here.
        const QQMusicPlaylistListResponse lists = runTask(client.fetchQQMusicPlaylists(installation));
        QCOMPARE(lists.playlists.size(), 1);
        QCOMPARE(lists.playlists.first().id, QStringLiteral("p1"));
        QCOMPARE(lists.playlists.first().trackCount, 3);

        // A logout's body is not read: any 2xx answer succeeds.
        runTask(client.logoutQQMusic(installation));
        // The call returns nothing to compare, so the server's own link state is what proves the
        // logout took effect.
        QVERIFY(!server.isLinked(Platform::qqmusic, installation));
    }

    // Each row breaks one thing in an answer. A missing trackCount must fail instead of silently
    // becoming 0, and unknown state or action names must not fall back to a default.
    void answersThatBreakTheModelFailToDecode_data()
    {
        QTest::addColumn<QString>("endpoint");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("unknown state") << QStringLiteral("status")
                                       << QByteArray(R"({"provider":"netease","authorized":false,"state":"paused"})");
        QTest::newRow("missing trackCount")
            << QStringLiteral("playlists")
            << QByteArray(R"({"provider":"netease","playlists":[{"playlistID":"1","name":"a","canAdd":true}]})");
        QTest::newRow("unknown action")
            << QStringLiteral("like")
            << QByteArray(R"({"provider":"netease","action":"share","state":"ok","songID":"1"})");
        QTest::newRow("not JSON") << QStringLiteral("status") << QByteArray("OK");
    }

    void answersThatBreakTheModelFailToDecode()
    {
        QFETCH(QString, endpoint);
        QFETCH(QByteArray, body);
        FakeIntegrationServer server;
        server.setLinked(Platform::netease, installation, true);
        // Answers are queued under a method and path, so the method has to be the one the client
        // uses for that endpoint: liking is a POST, the other two are GETs.
        const QByteArray method = endpoint == u"like" ? "POST" : "GET";
        server.http().enqueue(method, FakeIntegrationServer::path(Platform::netease, endpoint), FakeResponse::json(body));
        BillingClient client(QUrl(server.baseUrl()));
        // Any endpoint other than status or playlists falls through to the like operation, so a
        // row for a new endpoint needs its own branch here and, for a POST, in the method choice
        // above.
        const QString operation = endpoint == u"status"      ? QStringLiteral("fetchNetEaseAuthorizationStatus")
                                  : endpoint == u"playlists" ? QStringLiteral("fetchNetEasePlaylists")
                                                             : QStringLiteral("addNetEaseSongToRedHeart");
        // Passes only for DecodingError or a type derived from it; finishing normally or throwing
        // something else fails the row.
        QVERIFY_THROWS_EXCEPTION(DecodingError, runTask(call(client, operation)));
    }

    // Covers two kinds of error body: an HTML page, for which the client supplies its own wording,
    // and JSON that carries the message itself.
    void errorAnswersBecomeHttpErrors()
    {
        FakeIntegrationServer server;
        BillingClient client(QUrl(server.baseUrl()));
        const QString like = FakeIntegrationServer::path(Platform::netease, QStringLiteral("like"));
        server.http().enqueue("POST", like,
                              FakeResponse::text("<!DOCTYPE html><html><head><title>404 Not Found</title></head>"
                                                 "<body><h1>Not Found</h1></body></html>",
                                                 404, "text/html"));
        const auto missing = billingErrorOf(call(client, QStringLiteral("addNetEaseSongToRedHeart")));
        // QVERIFY leaves the test function on failure, so the dereferences that follow never meet
        // an empty optional.
        QVERIFY(missing);
        QCOMPARE(missing->kind(), BillingClientError::Kind::httpError);
        QCOMPARE(missing->statusCode(), 404);
        // Only part of the message is matched. The leading space shows that other text comes
        // before it, and that text is left unchecked.
        QVERIFY2(missing->message().contains(QStringLiteral(" 接口不存在（404 Not Found）")), qPrintable(missing->message()));

        // Not linked: the fake server's JSON error body gives the message.
        const auto refused = billingErrorOf(call(client, QStringLiteral("addQQMusicSongToLiked")));
        QVERIFY(refused);
        QCOMPARE(refused->statusCode(), 401);
        // Here the whole message is compared, so nothing may be added around the server's text.
        QCOMPARE(refused->message(), QStringLiteral("请先授权"));
    }

    void aCancelledRequestIsANetworkErrorWithTheCancelledCause()
    {
        FakeIntegrationServer server;
        const QString check = FakeIntegrationServer::path(Platform::qqmusic, QStringLiteral("auth/check"));
        // The server keeps this request open without answering, so it is the cancellation that has
        // to end the wait.
        server.http().enqueue("GET", check, FakeResponse::holdUntilClosed());
        BillingClient client(QUrl(server.baseUrl()));
        CancellationToken token;
        // The timer fires once the event loop turns, after the client call below has been made.
        // The lambda holds a copy of the token, so cancelling works only because copies share one
        // state. The server is captured by reference and outlives the wait, as both belong to this
        // function.
        QTimer::singleShot(0, [&server, token] {
            // Cancelled once the request is on the wire.
            TestSupport::waitUntil([&server] { return !server.http().requests().isEmpty(); });
            token.cancel();
        });
        // Calls the client directly because the call helper has no way to pass a token.
        const auto error = billingErrorOf(client.checkQQMusicAuthorization(installation, QStringLiteral("k"), token));
        QVERIFY(error);
        QCOMPARE(error->kind(), BillingClientError::Kind::networkError);
        // The failure detail is dereferenced only after the kind is confirmed as networkError.
        QVERIFY(error->networkFailure()->kind == BillingNetworkFailure::Kind::cancelled);
        // Reporting the error is not enough: the connection itself must be closed, so the
        // cancelled request does not linger on the server.
        QVERIFY(server.http().waitForClosures(1));
    }
};

// The moc output is included after this line because the Q_OBJECT class is defined in a source
// file and not in a header.
ORVANE_TEST_GUILESS_MAIN(IntegrationEndpointsTest)
#include "tst_integrationendpoints.moc"
