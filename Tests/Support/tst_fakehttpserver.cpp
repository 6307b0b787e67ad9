// The fake HTTP server of the tests, checked through a real HTTP client.

#include "Support/FakeHttpServer.h"
#include "Support/RunTask.h"
#include "Support/TestMain.h"

#include <QCoroNetworkReply>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpSocket>
#include <QTest>

using namespace std::chrono_literals;
using TestSupport::FakeHttpServer;
using TestSupport::FakeResponse;
using TestSupport::HeaderList;
using TestSupport::runTask;

namespace {

// What one request came to, taken from the reply after it finished, so that a test can compare
// plain values.
struct Answer
{
    int status = 0; // 0: no HTTP answer
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QByteArray body;
    QNetworkReply *reply = nullptr; // for headers; deleted with the manager
    qint64 elapsedMs = 0;
};

// Sends one request and resumes when its reply has finished, with or without an error. Request,
// method and body are taken by value because the coroutine keeps its own copies while suspended;
// the manager is only pointed to and must outlive the task.
QCoro::Task<Answer> send(QNetworkAccessManager *manager, QNetworkRequest request, QByteArray method,
                         QByteArray body)
{
    QElapsedTimer clock;
    clock.start();
    QNetworkReply *reply = manager->sendCustomRequest(request, method, body);
    co_await reply;
    Answer answer;
    // Without a status line the attribute is an invalid QVariant, which toInt() turns into 0.
    answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    answer.error = reply->error();
    // A reply that was cancelled may already be closed, and reading a closed device only gives a
    // warning.
    answer.body = reply->isReadable() ? reply->readAll() : QByteArray();
    answer.reply = reply;
    // Taken after the reply ended, so it covers connecting, any scripted delay and the body.
    answer.elapsedMs = clock.elapsed();
    co_return answer;
}

Answer get(QNetworkAccessManager &manager, const QUrl &url)
{
    return runTask(send(&manager, QNetworkRequest(url), QByteArray("GET"), QByteArray()));
}

// Flattens the pairs so that QCOMPARE can compare and print them as a list, order included. A name
// without a value and a name with an empty one look alike here: both end in "=".
QStringList itemTexts(const QList<std::pair<QString, QString>> &items)
{
    QStringList texts;
    for (const auto &[name, value] : items)
        texts.append(name + u'=' + value);
    return texts;
}

// Reads a streamed answer for about `duration`, then aborts it.
QCoro::Task<QByteArray> readForAWhile(QNetworkReply *reply, std::chrono::milliseconds duration)
{
    QElapsedTimer clock;
    clock.start();
    QByteArray data;
    // Each wait lasts at most 50 ms, so a silent server cannot hold the loop much beyond the
    // duration. A wait that timed out just appends nothing.
    while (clock.elapsed() < duration.count() && !reply->isFinished()) {
        co_await qCoro(reply).waitForReadyRead(50ms);
        data += reply->readAll();
    }
    // An endless answer never finishes by itself; this is what closes the connection from the
    // client's side.
    reply->abort();
    co_return data;
}

} // namespace

// Each test makes its own server, so routes, queued answers and recorded requests never carry over
// and the exact request counts hold.
class TestFakeHttpServer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void recordsRequestsAsSent_data();
    void recordsRequestsAsSent();
    void recordsARawRequestExactly();
    void choosesAnswersInOrder();
    void sendsTheScriptedAnswer_data();
    void sendsTheScriptedAnswer();
    void streamsEndlesslyUntilTheClientLeaves();
    void holdsTheClientUntilItGivesUp();
    void stopsWhileClientsAreConnected();
};

// Each row gives the target as it travels, percent-encoded, next to the decoded path and query
// items expected from it.
void TestFakeHttpServer::recordsRequestsAsSent_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("target");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("decodedPath");
    QTest::addColumn<QStringList>("queryItems");

    // The query must be split before it is decoded: %26 is an ampersand inside a value, so q=x%26y
    // is the single item "x&y". A plus stays a plus and does not become a space.
    QTest::newRow("GET with a query in its own order")
        << QByteArray("GET")
        << QByteArray("/json/stations/search?name=%E5%8D%8E%E8%AF%AD&tag=a+b&q=x%26y&limit=20&hidebroken=true&flag&empty=")
        << QByteArray() << QStringLiteral("/json/stations/search")
        << QStringList{QStringLiteral("name=华语"), QStringLiteral("tag=a+b"), QStringLiteral("q=x&y"),
                       QStringLiteral("limit=20"), QStringLiteral("hidebroken=true"), QStringLiteral("flag="),
                       QStringLiteral("empty=")};
    QTest::newRow("POST with a JSON body") << QByteArray("POST") << QByteArray("/api/v1/login")
                                           << QByteArray(R"({"phone":"13800000000","code":"123456"})")
                                           << QStringLiteral("/api/v1/login") << QStringList{};
    QTest::newRow("PUT to an encoded path") << QByteArray("PUT") << QByteArray("/%E7%94%B5%E5%8F%B0/list?id=7")
                                            << QByteArray("名字=晴天") << QStringLiteral("/电台/list")
                                            << QStringList{QStringLiteral("id=7")};
    QTest::newRow("PATCH") << QByteArray("PATCH") << QByteArray("/api/v1/profile") << QByteArray("{}")
                           << QStringLiteral("/api/v1/profile") << QStringList{};
    QTest::newRow("DELETE") << QByteArray("DELETE") << QByteArray("/api/v1/session?all=1") << QByteArray()
                            << QStringLiteral("/api/v1/session") << QStringList{QStringLiteral("all=1")};
}

// Sends one row through the real client and compares every form in which the server offers the
// request: raw target, split path and query, decoded items, headers and body.
void TestFakeHttpServer::recordsRequestsAsSent()
{
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, target);
    QFETCH(QByteArray, body);
    QFETCH(QString, decodedPath);
    QFETCH(QStringList, queryItems);

    FakeHttpServer server;
    server.setFallback([](const TestSupport::RecordedRequest &) { return FakeResponse::json("{}"); });
    QNetworkAccessManager manager;
    // Joined from encoded bytes and parsed strictly, so QUrl does not repair the text and the
    // target goes out as the row spells it.
    QNetworkRequest request(QUrl::fromEncoded(server.baseUrl().toLatin1() + target, QUrl::StrictMode));
    request.setRawHeader("X-Request-Id", "abc-123");
    request.setRawHeader("Authorization", "Bearer token-1");
    if (!body.isEmpty())
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json; charset=utf-8"));

    const Answer answer = runTask(send(&manager, request, method, body));
    QCOMPARE(answer.status, 200);

    const QList<TestSupport::RecordedRequest> requests = server.requests();
    QCOMPARE(requests.size(), 1);
    const TestSupport::RecordedRequest &recorded = requests.first();
    QCOMPARE(recorded.method, method);
    QCOMPARE(recorded.target, target);
    // The recorded path and query are the still encoded halves around the first question mark,
    // which belongs to neither: "/api/v1/session?all=1" gives "/api/v1/session" and "all=1".
    const qsizetype question = target.indexOf('?');
    QCOMPARE(recorded.path, question < 0 ? target : target.left(question));
    QCOMPARE(recorded.rawQuery, question < 0 ? QByteArray() : target.mid(question + 1));
    QCOMPARE(itemTexts(recorded.queryItems), queryItems);
    QCOMPARE(recorded.body, body);
    // Header names are found whatever their case. A header that was not sent gives nullopt, which
    // differs from one sent empty.
    QCOMPARE(recorded.header("x-request-id"), std::optional<QByteArray>("abc-123"));
    QCOMPARE(recorded.header("AUTHORIZATION"), std::optional<QByteArray>("Bearer token-1"));
    QCOMPARE(recorded.header("X-Not-Sent"), std::optional<QByteArray>());
    // This lookup takes the decoded path, unlike recorded.path, and matches it whole: one more
    // character finds nothing.
    QCOMPARE(server.requests(decodedPath).size(), 1);
    QCOMPARE(server.requests(decodedPath + u'x').size(), 0);
    if (!queryItems.isEmpty()) {
        const QString first = queryItems.first();
        // Splits at the first equals sign: "id=7" gives the name "id" and the value "7".
        QCOMPARE(recorded.queryValue(first.section(u'=', 0, 0)), std::optional<QString>(first.section(u'=', 1)));
        QCOMPARE(recorded.queryNames().size(), queryItems.size());
    }
}

// Writes the request by hand on a socket, because QNetworkAccessManager adds headers of its own
// and the full header list could then not be compared.
void TestFakeHttpServer::recordsARawRequestExactly()
{
    FakeHttpServer server;
    server.route("POST", QStringLiteral("/raw"), FakeResponse::text("done", 202));

    QTcpSocket socket;
    // The waitFor calls on this socket block without running the thread's event loop, so the test
    // counts on the server answering without it.
    socket.connectToHost(QHostAddress::LocalHost, server.port());
    QVERIFY(socket.waitForConnected(10000));
    // The two characters of the body take three UTF-8 bytes each, hence the length 6. "Connection:
    // close" asks the server to hang up after answering, which ends the read loop below.
    socket.write("POST /raw?b=2&a=1+1&c=%26%3D HTTP/1.1\r\n"
                 "Host: radio.example.com\r\n"
                 "X-Station: 7\r\n"
                 "x-lower: two words\r\n"
                 "Content-Length: 6\r\n"
                 "Connection: close\r\n"
                 "\r\n"
                 "\xe6\x99\xb4\xe5\xa4\xa9");
    QByteArray answer;
    while (socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(10000))
        answer += socket.readAll();
    // Bytes that arrived together with the close are still in the buffer when the loop ends.
    answer += socket.readAll();
    // Only the start and the end are compared, which leaves the reason phrase and the server's
    // other headers open.
    QVERIFY2(answer.startsWith("HTTP/1.1 202 "), answer.constData());
    QVERIFY2(answer.endsWith("\r\n\r\ndone"), answer.constData());

    QCOMPARE(server.requests().size(), 1);
    const TestSupport::RecordedRequest recorded = server.requests().first();
    QCOMPARE(recorded.target, QByteArray("/raw?b=2&a=1+1&c=%26%3D"));
    QCOMPARE(itemTexts(recorded.queryItems),
             (QStringList{QStringLiteral("b=2"), QStringLiteral("a=1+1"), QStringLiteral("c=&=")}));
    QCOMPARE(recorded.body, QByteArray("晴天"));
    // The headers sent, and nothing else.
    QStringList headers;
    // Lower-cased names and a sorted list make the comparison independent of spelling and order,
    // while the values must match exactly.
    for (const auto &[name, value] : recorded.headers)
        headers.append(QString::fromLatin1(name.toLower() + ": " + value));
    headers.sort();
    QCOMPARE(headers, (QStringList{QStringLiteral("connection: close"), QStringLiteral("content-length: 6"),
                                   QStringLiteral("host: radio.example.com"), QStringLiteral("x-lower: two words"),
                                   QStringLiteral("x-station: 7")}));
}

// Checks which answer wins: a queued one first, used once, then the route, then the fallback, and
// a plain 404 if there is none. The steps share one server, so each depends on those before it.
void TestFakeHttpServer::choosesAnswersInOrder()
{
    FakeHttpServer server;
    QNetworkAccessManager manager;
    // Nothing scripted yet.
    QCOMPARE(get(manager, server.url(QStringLiteral("/a"))).status, 404);

    // Two answers for the same method and path are handed out in the order they were queued, and
    // the route added after them does not displace them.
    server.enqueue("GET", QStringLiteral("/a"), FakeResponse::text("one"));
    server.enqueue("GET", QStringLiteral("/a"), FakeResponse::text("two", 201));
    server.route("GET", QStringLiteral("/a"), FakeResponse::text("route"));
    // Given decoded, yet it must match the request for /%E7%94%B5%E5%8F%B0.
    server.route("GET", QStringLiteral("/电台"), FakeResponse::text("encoded path"));
    // A route can also compute its answer from the request. This one returns the decoded q, so
    // a+b%26c comes back as "a+b&c".
    server.route("GET", QStringLiteral("/echo"), [](const TestSupport::RecordedRequest &request) {
        return FakeResponse::text(request.queryValue(QStringLiteral("q")).value_or(QString()).toUtf8());
    });

    struct Step
    {
        QByteArray method;
        const char *target;
        int status;
        QByteArray body;
    };
    // A failing QCOMPARE returns from this lambda only, not from the test, so the caller has to
    // ask currentTestFailed() before it goes on.
    const auto run = [&](const QList<Step> &steps) {
        for (const Step &step : steps) {
            const QUrl url = QUrl::fromEncoded(server.baseUrl().toLatin1() + step.target, QUrl::StrictMode);
            const Answer answer =
                runTask(send(&manager, QNetworkRequest(url), step.method, step.method == "POST" ? "x" : ""));
            QCOMPARE(answer.status, step.status);
            QCOMPARE(answer.body, step.body);
        }
    };
    // The first two steps use up the queue, and the query in the second plays no part in the
    // match. From then on the route answers each GET of /a, but not the POST, as routes are bound
    // to a method.
    run({
        {"GET", "/a", 200, "one"},
        {"GET", "/a?ignored=1", 201, "two"},
        {"GET", "/a", 200, "route"},
        {"GET", "/a", 200, "route"},
        {"POST", "/a", 404, "not found"},
        {"GET", "/b", 404, "not found"},
        {"GET", "/%E7%94%B5%E5%8F%B0", 200, "encoded path"},
        {"GET", "/echo?q=a+b%26c", 200, "a+b&c"},
    });
    if (QTest::currentTestFailed())
        return;

    // Takes the place of the 404 for requests that neither the queue nor a route answers.
    server.setFallback([](const TestSupport::RecordedRequest &request) {
        return FakeResponse::text("fallback " + request.method + ' ' + request.path, 418);
    });
    // Queued while the route is already in use, it still goes first: "three" once, then "route"
    // again.
    server.enqueue("GET", QStringLiteral("/a"), FakeResponse::text("three"));
    run({
        {"POST", "/a", 418, "fallback POST /a"},
        {"GET", "/b", 418, "fallback GET /b"},
        {"GET", "/a", 200, "three"},
        {"GET", "/a", 200, "route"},
    });
    // One request before the scripts, eight steps in the first and four in the second make 13. Of
    // these, /a got 1 + 5 + 3 = 9, counting both methods and the one with a query.
    QCOMPARE(server.requests().size(), 13);
    QCOMPARE(server.requests(QStringLiteral("/a")).size(), 9);
}

// The delay is both what the server is told to wait and the least time the client must measure; in
// rows with 0 that check always holds.
void TestFakeHttpServer::sendsTheScriptedAnswer_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<HeaderList>("headers");
    QTest::addColumn<int>("delayMs");

    QTest::newRow("JSON") << 200 << QByteArray("application/json") << QByteArray(R"({"名":"晴天"})") << HeaderList{}
                          << 0;
    QTest::newRow("created with headers")
        << 201 << QByteArray("text/plain; charset=utf-8") << QByteArray("ok")
        << HeaderList{{"X-Total-Count", "2"}, {"Cache-Control", "no-store"}} << 0;
    QTest::newRow("not found with a body") << 404 << QByteArray("application/json") << QByteArray(R"({"error":1})")
                                           << HeaderList{} << 0;
    QTest::newRow("unavailable after a delay") << 503 << QByteArray("text/plain") << QByteArray("busy")
                                               << HeaderList{{"Retry-After", "5"}} << 300;
    // With no body to send, the answer must still end for the client and keep its content type.
    QTest::newRow("empty answer after a delay") << 200 << QByteArray("application/json") << QByteArray()
                                                << HeaderList{} << 200;
}

// Scripts one answer from the row and checks that status, body, headers and delay reach the client
// unaltered.
void TestFakeHttpServer::sendsTheScriptedAnswer()
{
    QFETCH(int, status);
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, body);
    QFETCH(HeaderList, headers);
    QFETCH(int, delayMs);

    FakeHttpServer server;
    FakeResponse response = FakeResponse::text(body, status, contentType);
    response.headers = headers;
    response.delay = std::chrono::milliseconds(delayMs);
    server.route("GET", QStringLiteral("/answer"), response);

    QNetworkAccessManager manager;
    QNetworkRequest request(server.url(QStringLiteral("/answer")));
    // Asked for by hand, so the client hands over the bytes as they came.
    request.setRawHeader("Accept-Encoding", "gzip, deflate, br");
    const Answer answer = runTask(send(&manager, request, QByteArray("GET"), QByteArray()));
    QCOMPARE(answer.status, status);
    // Exactly the scripted bytes, not a compressed form of them.
    QCOMPARE(answer.body, body);
    // rawHeader() gives an empty array for an absent header, so a plain answer passes here.
    QCOMPARE(answer.reply->rawHeader("Content-Encoding"), QByteArray());
    QCOMPARE(answer.reply->rawHeader("Content-Type"), contentType);
    for (const auto &[name, value] : headers)
        QCOMPARE(answer.reply->rawHeader(name), value);
    // The answer came no sooner than its delay.
    QVERIFY2(answer.elapsedMs >= delayMs, qPrintable(QString::number(answer.elapsedMs)));
}

// Reads an answer without an end for about a second, checks its bytes and pace, and then checks
// what the server noted about the connection after the client aborted it.
void TestFakeHttpServer::streamsEndlesslyUntilTheClientLeaves()
{
    const QByteArray pattern("0123456789");
    // Bytes per second, as the size checks below use it.
    const int rate = 16000;
    FakeHttpServer server;
    server.route("GET", QStringLiteral("/live.mp3"), FakeResponse::endless(pattern, rate));

    QNetworkAccessManager manager;
    QElapsedTimer clock;
    clock.start();
    QNetworkReply *reply = manager.get(QNetworkRequest(server.url(QStringLiteral("/live.mp3"))));
    const QByteArray data = runTask(readForAWhile(reply, 1000ms));
    // Taken after the abort, so it includes connecting. On a slow machine it grows and the upper
    // bound grows with it.
    const double seconds = clock.elapsed() / 1000.0;

    QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    QCOMPARE(reply->rawHeader("Content-Type"), QByteArray("audio/mpeg"));
    // The pattern repeats without a gap or a repeat.
    QVERIFY(!data.isEmpty());
    // Counted from the start of the body, byte 23 must be pattern[3], "3". A single lost or
    // doubled byte shifts the rest and fails.
    for (qsizetype i = 0; i < data.size(); ++i) {
        if (data.at(i) != pattern.at(i % pattern.size()))
            QFAIL(qPrintable(QStringLiteral("byte %1 breaks the pattern").arg(i)));
    }
    // Paced at about the rate: wide margins, this is no speed test.
    QVERIFY2(data.size() >= rate / 4, qPrintable(QString::number(data.size())));
    // For a read of exactly one second this allows 16000 * 2 + 16000 = 48000 bytes; the lower
    // bound is 4000.
    QVERIFY2(data.size() <= rate * seconds * 2 + rate, qPrintable(QString::number(data.size())));

    // The server notices that the client went away.
    QVERIFY(server.waitForClosures(1));
    // first() needs a filled list, which the wait above has made sure of.
    const TestSupport::ConnectionClosure closure = server.closures().first();
    QCOMPARE(closure.path, QByteArray("/live.mp3"));
    // The server may have sent bytes that the client never read before it aborted, so its count
    // can be higher but not lower.
    QVERIFY(closure.bytesSent >= data.size());
    QVERIFY(closure.closedAt >= server.requests().first().receivedAt);
}

// The server takes the request and leaves it unanswered, so the exchange ends from the client's
// side.
void TestFakeHttpServer::holdsTheClientUntilItGivesUp()
{
    FakeHttpServer server;
    server.route("GET", QStringLiteral("/hang"), FakeResponse::hold());

    QNetworkAccessManager manager;
    QNetworkRequest request(server.url(QStringLiteral("/hang")));
    // In milliseconds. No answer will finish the reply, so this is what lets send() resume.
    request.setTransferTimeout(300);
    const Answer answer = runTask(send(&manager, request, QByteArray("GET"), QByteArray()));

    // The client's own time-out ended it: no HTTP answer came.
    QCOMPARE(answer.error, QNetworkReply::OperationCanceledError);
    QCOMPARE(answer.status, 0);
    // (Qt's transfer timer is coarse and may fire a little early.)
    QVERIFY2(answer.elapsedMs >= 250, qPrintable(QString::number(answer.elapsedMs)));
    // A request is recorded even though it never gets an answer.
    QCOMPARE(server.requests(QStringLiteral("/hang")).size(), 1);
}

// Destroys a server that has one client waiting, one in mid-stream and one idle connection, then
// checks that it stopped promptly and that both open answers ended.
void TestFakeHttpServer::stopsWhileClientsAreConnected()
{
    // The manager lives outside the inner block so that it and its replies outlast the server and
    // can be watched afterwards.
    QNetworkAccessManager manager;
    QNetworkReply *held = nullptr;
    QNetworkReply *streamed = nullptr;
    QElapsedTimer stopping;
    {
        FakeHttpServer server;
        server.route("GET", QStringLiteral("/done"), FakeResponse::text("ok"));
        server.route("GET", QStringLiteral("/hang"), FakeResponse::hold());
        server.route("GET", QStringLiteral("/live"), FakeResponse::endless("x", 1000));
        held = manager.get(QNetworkRequest(server.url(QStringLiteral("/hang"))));
        streamed = manager.get(QNetworkRequest(server.url(QStringLiteral("/live"))));
        // Both requests must have arrived, and the stream must have begun, before the server goes;
        // otherwise there might be no open answer to cut off.
        QVERIFY(server.waitForRequests(2));
        QVERIFY(TestSupport::waitUntil([&] { return streamed->bytesAvailable() > 0; }));
        // A finished request leaves an idle kept-alive connection behind.
        QCOMPARE(get(manager, server.url(QStringLiteral("/done"))).status, 200);
        // Started last in the block, so the clock measures the server's destructor, which runs at
        // the closing brace, and not the requests above.
        stopping.start();
    }
    // Stopping did not wait for the idle connection to time out (a liveness
    // bound far above the few milliseconds it takes, not a speed goal).
    QVERIFY2(stopping.elapsed() < 10000, qPrintable(QString::number(stopping.elapsed())));
    // The server is gone: both clients see their answers end.
    QVERIFY(TestSupport::waitUntil([&] { return held->isFinished() && streamed->isFinished(); }));
}

// The network classes need an application object and an event loop but no display, so
// QCoreApplication is enough.
ORVANE_TEST_GUILESS_MAIN(TestFakeHttpServer)
#include "tst_fakehttpserver.moc"
