// The danmaku client against a fake danmaku server on a real socket, and the
// choice of the server's address.

#include "Danmaku/DanmakuClient.h"
#include "Danmaku/DanmakuServerConfiguration.h"
#include "OrvaneCore/Support/Errors.h"
#include "Support/FakeDanmakuServer.h"
#include "Support/RunTask.h"
#include "Support/TestMain.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <optional>

using namespace std::chrono_literals;
using TestSupport::FakeDanmakuServer;
using TestSupport::FakeResponse;
using TestSupport::runTask;

// QTest keeps column values in QVariant, so both types need a metatype before a _data function can
// use them as columns.
Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(TestSupport::FakeResponse)

namespace {

// The two ids differ in their last digit, so a request that swaps the user id and the device id
// fails the comparison.
const BillingIdentity identity{QStringLiteral("6f1c1e2a-0000-4000-8000-000000000001"),
                               QStringLiteral("6f1c1e2a-0000-4000-8000-000000000002")};

// Runs the task to its end and returns the client error it threw. A return value is needed here,
// so QVERIFY, which leaves its function with a bare return, cannot be used. Another std::exception
// or a call that succeeds ends the whole test program through qFatal instead.
template<typename T>
DanmakuClientError clientErrorOf(QCoro::Task<T> task)
{
    try {
        // The task is moved because a QCoro::Task cannot be copied.
        runTask(std::move(task));
    } catch (const DanmakuClientError &error) {
        // Handlers are tried in order, so this one has to stay ahead of the one for
        // std::exception.
        return error;
    } catch (const std::exception &other) {
        qFatal("expected a danmaku client error, got: %s", other.what());
    }
    // Reached when runTask returned without throwing. qFatal does not return, so no value is
    // needed after it.
    qFatal("expected a danmaku client error, the call succeeded");
}

} // namespace

// A slot whose name ends in _data fills the table for the test of the same name, which Qt Test
// then runs once per row. The other slots run once. Every test builds its own client and server,
// so no state passes from one to the next.
class TestDanmakuClient : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void choosesTheBaseURL_data();
    void choosesTheBaseURL();
    void pollsWithTheQueryInOrder_data();
    void pollsWithTheQueryInOrder();
    void postsTextAndReactionBodies_data();
    void postsTextAndReactionBodies();
    void mapsFailures_data();
    void mapsFailures();
    void endsAtItsOwnTimeOutAsANetworkFailure();
    void reportsARefusedConnectionAsANetworkFailure();
    void endsACancelledCallInCancellation();
    void sendsNothingWhenCancelledBeforehand();
};

void TestDanmakuClient::choosesTheBaseURL_data()
{
    // An empty optional means the variable is not set at all, which is a different case from a
    // variable set to an empty string.
    QTest::addColumn<std::optional<QString>>("environmentValue");
    // An invalid QVariant means the bundle lacks the key. A QVariant is used so that a row can
    // also supply a value that is not a string.
    QTest::addColumn<QVariant>("bundleValue");
    // An empty optional expects no address at all, so the danmaku service would be unconfigured.
    QTest::addColumn<std::optional<QString>>("expected"); // "default" for the built-in address

    const std::optional<QString> none;
    const std::optional<QString> fallback = QStringLiteral("default");
    const QVariant noBundle;
    // Qt Test compares the type of each streamed value with its column, so plain text has to be
    // wrapped in the optional type first.
    auto text = [](const char *value) { return std::optional<QString>(QString::fromUtf8(value)); };

    QTest::newRow("nothing configured") << none << noBundle << fallback;
    QTest::newRow("environment trimmed, one slash dropped, wins over bundle")
        << text("  https://dm.example.com/api/ \n") << QVariant(QStringLiteral("https://bundle.example.com"))
        << text("https://dm.example.com/api");
    QTest::newRow("blank environment gives way to bundle")
        << text(" \t ") << QVariant(QStringLiteral(" https://bundle.example.com/ "))
        << text("https://bundle.example.com");
    QTest::newRow("empty environment and empty bundle") << text("") << QVariant(QString()) << fallback;
    // QVariant can convert 42 to the text "42", which has no scheme and would give no service.
    // Expecting the default shows that a value of another type counts as absent.
    QTest::newRow("bundle value that is a number") << none << QVariant(42) << fallback;
    // QUrl stores the scheme in lower case, so the expected text differs from the input.
    QTest::newRow("capital scheme") << text("HTTPS://dm.example.com") << noBundle << text("https://dm.example.com");
    QTest::newRow("two slashes keep one") << text("https://dm.example.com//") << noBundle
                                          << text("https://dm.example.com/");
    // A variable that is set but unusable settles the matter. A typing mistake there leads to no
    // service, not to a server taken from the bundle.
    QTest::newRow("ftp gives no service, bundle not tried")
        << text("ftp://dm.example.com") << QVariant(QStringLiteral("https://bundle.example.com")) << none;
    QTest::newRow("no scheme") << text("dm.example.com") << noBundle << none;
    QTest::newRow("scheme without host") << text("https://") << noBundle << none;
    // With a single slash this parses as scheme "http", path "/v1" and an empty host, so checking
    // the scheme alone would let it through.
    QTest::newRow("path without host") << text("http:/v1") << noBundle << none;
    QTest::newRow("unusable bundle value") << none << QVariant(QStringLiteral("ftp://bundle.example.com")) << none;
    // Unencrypted http is refused for a remote host and accepted for the loopback names in the
    // next two rows.
    QTest::newRow("plain http to another host") << text("http://example.com") << noBundle << none;
    QTest::newRow("plain http to this computer") << text("http://127.0.0.1:8080/") << noBundle
                                                  << text("http://127.0.0.1:8080");
    QTest::newRow("plain http to localhost") << none << QVariant(QStringLiteral("http://localhost:9000"))
                                             << text("http://localhost:9000");
}

void TestDanmakuClient::choosesTheBaseURL()
{
    QFETCH(std::optional<QString>, environmentValue);
    QFETCH(QVariant, bundleValue);
    QFETCH(std::optional<QString>, expected);

    // Built by hand, so variables of the machine that runs the test cannot influence the choice.
    // HOME and CFBundleName are unrelated entries that have to be ignored.
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("HOME"), QStringLiteral("/home/listener"));
    // The key is left out when the row has no value, because an empty string is a case of its own.
    if (environmentValue)
        environment.insert(QLatin1String(DanmakuServerConfiguration::settingKey), *environmentValue);
    QVariantMap bundle{{QStringLiteral("CFBundleName"), QStringLiteral("Orvane")}};
    if (bundleValue.isValid())
        bundle.insert(QLatin1String(DanmakuServerConfiguration::settingKey), bundleValue);

    const std::optional<QUrl> chosen = DanmakuServerConfiguration::baseURL(environment, bundle);
    if (!expected) {
        // The conditional keeps an empty optional from being dereferenced while the failure text
        // is built.
        QVERIFY2(!chosen, qPrintable(chosen ? chosen->toString() : QString()));
    } else if (*expected == QLatin1String("default")) {
        // A mismatch returns from the test here, so the dereference on the next line has a value
        // to read.
        QCOMPARE(chosen, std::optional<QUrl>(DanmakuServerConfiguration::defaultServerURL()));
        QCOMPARE(chosen->scheme(), QStringLiteral("https"));
    } else {
        QVERIFY(chosen);
        QCOMPARE(chosen->toString(), *expected);
    }
}

void TestDanmakuClient::pollsWithTheQueryInOrder_data()
{
    QTest::addColumn<QString>("stationID");
    // The rows write qint64(-5) and the like because a plain int literal would not match the
    // column's type.
    QTest::addColumn<qint64>("after");
    // The two "sent" columns hold what the server must receive after decoding, next to the raw
    // arguments of the call.
    QTest::addColumn<QString>("sentStation");
    QTest::addColumn<QString>("sentAfter");
    // The server holds two messages. A cursor of 0 lies before both, and 42 lies after both.
    QTest::addColumn<int>("answeredCount");

    // A cursor below zero goes out as "0", and the spaces around the station id are removed.
    QTest::newRow("negative cursor") << QStringLiteral(" 中国之声 ") << qint64(-5) << QStringLiteral("中国之声")
                                     << QStringLiteral("0") << 2;
    QTest::newRow("zero cursor") << QStringLiteral("cnr-1") << qint64(0) << QStringLiteral("cnr-1")
                                 << QStringLiteral("0") << 2;
    // Unless they are percent-encoded, "a+b&c=d" would end the station id at "&" and add a
    // parameter "c", and the plus sign could be read as a space.
    QTest::newRow("cursor and reserved characters") << QStringLiteral("a+b&c=d\n") << qint64(42)
                                                    << QStringLiteral("a+b&c=d") << QStringLiteral("42") << 0;
}

void TestDanmakuClient::pollsWithTheQueryInOrder()
{
    QFETCH(QString, stationID);
    QFETCH(qint64, after);
    QFETCH(QString, sentStation);
    QFETCH(QString, sentAfter);
    QFETCH(int, answeredCount);

    // The prefix gives the base address a path of its own, which the endpoint has to extend and
    // not replace.
    FakeDanmakuServer server(QStringLiteral("/api"));
    server.addMessage(sentStation, QStringLiteral("第一条"));
    const DanmakuMessage second = server.addMessage(sentStation, QStringLiteral("第二条"));
    server.setListenerCount(3);
    // The base with a trailing slash: the endpoint is joined as text.
    DanmakuClient client(QUrl(server.baseURL().toString() + QLatin1Char('/')));

    // The device id is padded as well, because the poll trims it just like the station id.
    const DanmakuSnapshot snapshot =
        runTask(client.fetch(stationID, QStringLiteral("  ") + identity.deviceID + QStringLiteral("\n"), after));

    const auto requests = server.requests();
    // Also guards first() below, which must not be called on an empty list.
    QCOMPARE(requests.size(), 1);
    const auto &request = requests.first();
    QCOMPARE(request.method, QByteArray("GET"));
    QCOMPARE(request.path, QByteArray("/api/v1/danmaku"));
    // The names are compared as a list, so a changed order or an additional parameter fails.
    QCOMPARE(request.queryNames(), (QStringList{QStringLiteral("station_id"), QStringLiteral("device_id"),
                                                QStringLiteral("after")}));
    QCOMPARE(request.queryValue(QStringLiteral("station_id")), std::optional<QString>(sentStation));
    QCOMPARE(request.queryValue(QStringLiteral("device_id")), std::optional<QString>(identity.deviceID));
    QCOMPARE(request.queryValue(QStringLiteral("after")), std::optional<QString>(sentAfter));
    QVERIFY(request.body.isEmpty());

    // The fake answers what lies after the cursor it received.
    QCOMPARE(snapshot.messages.size(), qsizetype(answeredCount));
    QCOMPARE(snapshot.listenerCount, qint64(3));
    // last() needs a non-empty list, and the row with cursor 42 gets no messages.
    if (answeredCount > 0)
        QCOMPARE(snapshot.messages.last(), second);
}

void TestDanmakuClient::postsTextAndReactionBodies_data()
{
    QTest::addColumn<bool>("isReaction");
    QTest::addColumn<QJsonObject>("expectedBody");
    QTest::addColumn<QString>("storedContent");

    // The leading space in the station id is deliberate: a post sends it as given. The body's keys
    // are also spelled differently from the query's, stationId against station_id.
    const QJsonObject common{
        {QStringLiteral("stationId"), QStringLiteral(" cnr-1")},
        {QStringLiteral("appUserId"), identity.appUserID},
        {QStringLiteral("deviceId"), identity.deviceID},
    };
    QJsonObject text = common;
    // A text carries content and a reaction carries reactionId. The whole object is compared
    // later, so sending both keys would fail either row.
    text.insert(QStringLiteral("type"), QStringLiteral("text"));
    text.insert(QStringLiteral("content"), QStringLiteral("这首歌真好听 🎶"));
    QJsonObject reaction = common;
    reaction.insert(QStringLiteral("type"), QStringLiteral("reaction"));
    reaction.insert(QStringLiteral("reactionId"), QStringLiteral("listening"));

    QTest::newRow("text, trimmed, no reaction id") << false << text << QStringLiteral("这首歌真好听 🎶");
    // No content goes out with a reaction, so this text is filled in by the server and reaches the
    // caller through the answer.
    QTest::newRow("reaction, no content") << true << reaction << QStringLiteral("正在听");
}

void TestDanmakuClient::postsTextAndReactionBodies()
{
    QFETCH(bool, isReaction);
    QFETCH(QJsonObject, expectedBody);
    QFETCH(QString, storedContent);

    FakeDanmakuServer server;
    DanmakuClient client(server.baseURL());
    // The station id goes out unchanged, unlike the poll's.
    const QString station = QStringLiteral(" cnr-1");
    // The text is padded with a newline and spaces, while the expected body holds it trimmed.
    const DanmakuMessage stored =
        isReaction ? runTask(client.postReaction(station, identity, DanmakuReaction::listening))
                   : runTask(client.postText(station, identity, QStringLiteral("\n 这首歌真好听 🎶  ")));

    const auto posts = server.posts();
    QCOMPARE(posts.size(), 1);
    QCOMPARE(posts.first().header("Content-Type"), std::optional<QByteArray>("application/json"));
    // Comparing parsed objects makes the key order and spacing of the sent JSON irrelevant.
    QCOMPARE(QJsonDocument::fromJson(posts.first().body).object(), expectedBody);
    QCOMPARE(stored.content, storedContent);
    // The returned message has to equal the stored one in full, so the caller gets the server's id
    // along with the content.
    QCOMPARE(server.storedMessages().last(), stored);
}

void TestDanmakuClient::mapsFailures_data()
{
    QTest::addColumn<bool>("isPost");
    QTest::addColumn<FakeResponse>("answer");
    // Stored as int so that the enum needs no metatype of its own.
    QTest::addColumn<int>("kind");
    // The status, code and message columns are compared for server errors only. Rows of another
    // kind fill them with 0 and empty text.
    QTest::addColumn<int>("statusCode");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("description");

    using Kind = DanmakuClientError::Kind;
    // Stands in for the code and for the message when the body does not supply them.
    const QString fallback = QStringLiteral("danmaku_request_failed");
    const QString none;

    // The body has a code but no message, so just the message falls back. The text shown to the
    // user follows from the code.
    QTest::newRow("rate limited, code only")
        << true << FakeResponse::json(R"({"error":"rate_limited"})", 429) << int(Kind::server) << 429
        << QStringLiteral("rate_limited") << fallback << QStringLiteral("发得有点快，请稍后再试");
    QTest::newRow("moderation, the server's message kept out of the text")
        << true << FakeResponse::json(R"({"error":"moderation_rejected","message":"含敏感词"})", 422)
        << int(Kind::server) << 422 << QStringLiteral("moderation_rejected") << QStringLiteral("含敏感词")
        << QStringLiteral("这条弹幕没有通过内容审核");
    QTest::newRow("code compared exactly")
        << true << FakeResponse::json(R"({"error":"Rate_Limited"})", 429) << int(Kind::server) << 429
        << QStringLiteral("Rate_Limited") << fallback << QStringLiteral("弹幕发送失败，请稍后再试");
    QTest::newRow("HTML error page")
        << false << FakeResponse::text("<!DOCTYPE html><html><body>Bad gateway</body></html>", 500, "text/html")
        << int(Kind::server) << 500 << fallback << fallback << QStringLiteral("弹幕发送失败，请稍后再试");
    // A number under "error" discards the whole body: the message "x" is a proper string, yet it
    // is replaced by the fallback too.
    QTest::newRow("error key of the wrong type")
        << false << FakeResponse::json(R"({"error":7,"message":"x"})", 503) << int(Kind::server) << 503 << fallback
        << fallback << QStringLiteral("弹幕发送失败，请稍后再试");
    // The status reports success, so the missing body is a decoding failure and not a server
    // error.
    QTest::newRow("empty 200") << false << FakeResponse::json("", 200) << int(Kind::invalidPayload) << 0 << none
                               << none << QStringLiteral("弹幕数据解析失败");
    // 204 is a success status as well, and a post still needs a stored message in the answer.
    QTest::newRow("204") << true << FakeResponse::json("", 204) << int(Kind::invalidPayload) << 0 << none << none
                         << QStringLiteral("弹幕数据解析失败");
    QTest::newRow("snapshot without cursor")
        << false << FakeResponse::json(R"({"messages":[],"listenerCount":1})") << int(Kind::invalidPayload) << 0
        << none << none << QStringLiteral("弹幕数据解析失败");
    QTest::newRow("dropped connection") << false << FakeDanmakuServer::droppedConnection() << int(Kind::network)
                                        << 0 << none << none << QStringLiteral("弹幕服务暂时连接不上");
    // The body is a well-formed snapshot whose padding alone is 1,048,576 bytes. The few bytes
    // around it push it over the limit, so its size is the sole reason to fail. It ends as a
    // network failure, not as an invalid payload.
    QByteArray huge = R"({"messages":[],"cursor":1,"listenerCount":1,"padding":")";
    huge.append(QByteArray(1024 * 1024, 'x'));
    huge.append("\"}");
    QTest::newRow("answer over 1 MiB") << false << FakeResponse::json(huge) << int(Kind::network) << 0 << none
                                       << none << QStringLiteral("弹幕服务暂时连接不上");
}

void TestDanmakuClient::mapsFailures()
{
    QFETCH(bool, isPost);
    QFETCH(FakeResponse, answer);
    QFETCH(int, kind);
    QFETCH(int, statusCode);
    QFETCH(QString, code);
    QFETCH(QString, message);
    QFETCH(QString, description);

    FakeDanmakuServer server;
    DanmakuClient client(server.baseURL());
    // Just a starting value, which both branches replace.
    DanmakuClientError error = DanmakuClientError::network();
    if (isPost) {
        // The answer is queued before the call, so it is ready when the request arrives.
        server.enqueuePost(answer);
        error = clientErrorOf(client.postText(QStringLiteral("cnr-1"), identity, QStringLiteral("你好")));
    } else {
        server.enqueueGet(answer);
        error = clientErrorOf(client.fetch(QStringLiteral("cnr-1"), identity.deviceID, 0));
    }

    QCOMPARE(int(error.kind()), kind);
    QCOMPARE(error.description(), description);
    if (error.kind() == DanmakuClientError::Kind::server)
        QCOMPARE(error, DanmakuClientError::server(statusCode, code, message));
    // The wording of the detail is left open; it just must not be empty.
    if (error.kind() == DanmakuClientError::Kind::invalidPayload)
        QVERIFY(!error.detail().isEmpty());
}

void TestDanmakuClient::endsAtItsOwnTimeOutAsANetworkFailure()
{
    FakeDanmakuServer server;
    // The server keeps the request without answering, so the client's own limit has to end the
    // call.
    server.enqueueGet(FakeResponse::hold());
    DanmakuClient::Limits limits;
    // Short enough to keep the test quick. The remaining limits keep their defaults.
    limits.timeout = 300ms;
    DanmakuClient client(server.baseURL(), nullptr, limits);

    const DanmakuClientError error = clientErrorOf(client.fetch(QStringLiteral("cnr-1"), identity.deviceID, 0));
    QCOMPARE(error, DanmakuClientError::network());
}

void TestDanmakuClient::reportsARefusedConnectionAsANetworkFailure()
{
    QUrl base;
    {
        // The inner scope destroys the server at its closing brace. What remains is a well-formed
        // address on which nothing listens any more.
        FakeDanmakuServer gone;
        base = gone.baseURL();
    }
    DanmakuClient client(base);
    const DanmakuClientError error =
        clientErrorOf(client.postReaction(QStringLiteral("cnr-1"), identity, DanmakuReaction::heart));
    QCOMPARE(error, DanmakuClientError::network());
}

void TestDanmakuClient::endsACancelledCallInCancellation()
{
    FakeDanmakuServer server;
    server.enqueueGet(FakeResponse::hold());
    DanmakuClient client(server.baseURL());
    CancellationToken token;

    // Cancelled once the server holds the request.
    QTimer watch;
    // The timer fires while runTask runs the event loop. Waiting for the request to arrive
    // separates this case from a call cancelled before it starts.
    connect(&watch, &QTimer::timeout, this, [&] {
        if (!server.gets().isEmpty())
            token.cancel();
    });
    watch.start(5);
    QVERIFY_THROWS_EXCEPTION(CancellationError,
                             runTask(client.fetch(QStringLiteral("cnr-1"), identity.deviceID, 0, token)));
    // One request in total: a cancelled call is not sent again.
    QCOMPARE(server.gets().size(), 1);
}

void TestDanmakuClient::sendsNothingWhenCancelledBeforehand()
{
    FakeDanmakuServer server;
    DanmakuClient client(server.baseURL());
    CancellationToken token;
    // Cancelled before the call is made, so the client has to look at the token before it opens a
    // request.
    token.cancel();

    QVERIFY_THROWS_EXCEPTION(CancellationError, runTask(client.postText(QStringLiteral("cnr-1"), identity,
                                                                        QStringLiteral("你好"), token)));
    // Covers requests of either method, so a stray poll would be noticed as well.
    QVERIFY(server.requests().isEmpty());
}

// The class with Q_OBJECT is defined in a .cpp file, so its moc output has to be included here,
// after the definition.
ORVANE_TEST_GUILESS_MAIN(TestDanmakuClient)
#include "tst_danmakuclient.moc"
