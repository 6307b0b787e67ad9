// The shared HTTP layer against real sockets: answers, each failure kind, the
// size cap however the body arrives, the redirect and scheme rules,
// cancellation and both time-outs.

#include "OrvaneCore/Support/Http.h"

#include "Support/FakeHttpServer.h"
#include "Support/RawHttpPeer.h"
#include "Support/RunTask.h"
#include "Support/TestMain.h"

#include <QNetworkAccessManager>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

using namespace std::chrono_literals;
using namespace TestSupport;
using Kind = Http::Failure::Kind;

namespace {

// The peers a row talks to; kept alive while the request runs.
struct Peers
{
    std::unique_ptr<FakeHttpServer> server;
    // Set just by the rows that redirect to a second origin. outcomes() takes a non-null pointer
    // as the sign that it must check this server for stray requests.
    std::unique_ptr<FakeHttpServer> other;
    std::unique_ptr<RawHttpPeer> raw;

    // The reference stays valid until the next makeServer() or the end of the Peers object, as
    // each call replaces the server before it.
    FakeHttpServer &makeServer()
    {
        server = std::make_unique<FakeHttpServer>();
        return *server;
    }
    // The head is given as raw bytes and has to include the blank line that ends it. Piece size,
    // closing and pace keep their defaults unless the row changes them through the returned
    // reference.
    RawHttpPeer &makeRaw(QByteArray head, QByteArray body)
    {
        raw = std::make_unique<RawHttpPeer>();
        raw->head = std::move(head);
        raw->body = std::move(body);
        return *raw;
    }
};

using Setup = std::function<Http::Request(Peers &)>;

// Generous limits: a row that should fail otherwise never ends by a time-out
// by accident.
Http::Request get(const QUrl &url)
{
    Http::Request request;
    request.url = url;
    request.limits.idleTimeout = 10s;
    request.limits.totalTimeout = 30s;
    return request;
}


// The location goes into the header as given, so it can be a relative path such as "/to", a full
// address on another server, or a scheme that must be refused.
FakeResponse redirectTo(const QByteArray &location)
{
    FakeResponse answer = FakeResponse::text("", 302);
    answer.headers.append({QByteArray("Location"), location});
    return answer;
}

// 65536 bytes. Rows on both sides of the edge use it: a body of exactly this size is accepted and
// one of 65537 is refused.
constexpr qint64 cap = 64 * 1024;
// Shares an int column with the Failure::Kind values, so it must differ from each of them.
constexpr int response = -1; // expected "kind" of a row that ends with an answer

} // namespace

// Lets a Setup travel through the test table, whose columns store their values by meta type.
Q_DECLARE_METATYPE(Setup)

class TestHttp : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void outcomes_data();
    void outcomes();
    void sendsMethodHeadersAndBody();
    void keepsNoCookies();
    void cancelledBeforeSendingSendsNothing();
    void cancelledMidBody();
    void joinsPathsAsText_data();
    void joinsPathsAsText();
};

// The setups are only stored here. outcomes() calls them, so each row gets fresh servers and
// ports. Status and body size are not compared in rows that expect a failure, and stand there as
// 0.
void TestHttp::outcomes_data()
{
    QTest::addColumn<Setup>("setup");
    QTest::addColumn<int>("kind"); // a Failure::Kind, or `response`
    QTest::addColumn<int>("status");
    QTest::addColumn<qint64>("bodySize");

    // --- answers ---
    QTest::newRow("200") << Setup([](Peers &p) {
        p.makeServer().route("GET", QStringLiteral("/a"), FakeResponse::text("hello"));
        return get(p.server->url(QStringLiteral("/a")));
    }) << response << 200 << qint64(5);
    // An error status still has a complete response, so it comes back as an answer with its 7-byte
    // body for the caller to judge.
    QTest::newRow("404 is an answer, not a failure") << Setup([](Peers &p) {
        p.makeServer().route("GET", QStringLiteral("/a"), FakeResponse::text("missing", 404));
        return get(p.server->url(QStringLiteral("/a")));
    }) << response << 404 << qint64(7);
    QTest::newRow("body of exactly the limit, declared") << Setup([](Peers &p) {
        p.makeServer().route("GET", QStringLiteral("/a"), FakeResponse::text(QByteArray(cap, 'x')));
        Http::Request request = get(p.server->url(QStringLiteral("/a")));
        request.limits.maximumBodySize = cap;
        return request;
    }) << response << 200 << cap;
    QTest::newRow("body of exactly the limit, in one piece until close") << Setup([](Peers &p) {
        RawHttpPeer &raw = p.makeRaw("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n", QByteArray(cap, 'x'));
        // The whole body is offered as one piece, so the limit is tested against a large single
        // arrival and not only against a slowly growing sum.
        raw.pieceSize = cap;
        // Without a declared length the close marks the end of the body. If the peer kept the
        // connection open, the request would run into the idle time-out.
        raw.closeWhenDone = true;
        Http::Request request = get(raw.url(QStringLiteral("/a")));
        request.limits.maximumBodySize = cap;
        return request;
    }) << response << 200 << cap;

    // --- the size cap ---
    QTest::newRow("declared length over the limit, refused before the body") << Setup([](Peers &p) {
        // Sends a few bytes and then stays silent: only the declared length
        // can end this before the idle time-out.
        RawHttpPeer &raw = p.makeRaw("HTTP/1.1 200 OK\r\nContent-Length: 1000000\r\n\r\n", "abc");
        Http::Request request = get(raw.url(QStringLiteral("/a")));
        request.limits.maximumBodySize = cap;
        return request;
    }) << int(Kind::tooLarge) << 0 << qint64(0);
    QTest::newRow("chunked body without a declared length") << Setup([](Peers &p) {
        // With no length to refuse up front, the cap has to be applied while counting. 64 pieces
        // of 1024 bytes reach exactly 65536, and the next byte is over.
        p.makeServer().route("GET", QStringLiteral("/a"), FakeResponse::endless(QByteArray(1024, 'x'), 4'000'000));
        Http::Request request = get(p.server->url(QStringLiteral("/a")));
        request.limits.maximumBodySize = cap;
        return request;
    }) << int(Kind::tooLarge) << 0 << qint64(0);
    QTest::newRow("body one byte over, in one piece until close") << Setup([](Peers &p) {
        // 65537 bytes: no declared length warns of it, and the connection then closes normally, so
        // the excess must be noticed in the received data itself.
        RawHttpPeer &raw = p.makeRaw("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n", QByteArray(cap + 1, 'x'));
        raw.pieceSize = cap + 1;
        raw.closeWhenDone = true;
        Http::Request request = get(raw.url(QStringLiteral("/a")));
        request.limits.maximumBodySize = cap;
        return request;
    }) << int(Kind::tooLarge) << 0 << qint64(0);

    // --- redirects and schemes ---
    QTest::newRow("redirect within the origin") << Setup([](Peers &p) {
        // The relative location is resolved against the first address. The expected 5 bytes are
        // "moved", so the answer is that of the target and not the empty 302.
        p.makeServer().route("GET", QStringLiteral("/from"), redirectTo("/to"));
        p.server->route("GET", QStringLiteral("/to"), FakeResponse::text("moved"));
        return get(p.server->url(QStringLiteral("/from")));
    }) << response << 200 << qint64(5);
    QTest::newRow("redirect to another origin, same origin only") << Setup([](Peers &p) {
        // A second server on the same machine has another port, and that alone makes it another
        // origin.
        p.other = std::make_unique<FakeHttpServer>();
        // Answers any path, so a redirect followed by mistake would show up as a normal response
        // instead of a 404.
        p.other->setFallback([](const RecordedRequest &) { return FakeResponse::text("elsewhere"); });
        // The redirect policy is left at its default here, so this row also pins that default to
        // the same origin.
        p.makeServer().route("GET", QStringLiteral("/from"), redirectTo(p.other->url(QStringLiteral("/to")).toEncoded()));
        return get(p.server->url(QStringLiteral("/from")));
    }) << int(Kind::refusedURL) << 0 << qint64(0);
    QTest::newRow("redirect to another origin, any origin") << Setup([](Peers &p) {
        p.other = std::make_unique<FakeHttpServer>();
        p.other->setFallback([](const RecordedRequest &) { return FakeResponse::text("elsewhere"); });
        p.makeServer().route("GET", QStringLiteral("/from"), redirectTo(p.other->url(QStringLiteral("/to")).toEncoded()));
        Http::Request request = get(p.server->url(QStringLiteral("/from")));
        request.limits.redirects = Http::Redirects::anyOrigin;
        return request;
    }) << response << 200 << qint64(9);
    QTest::newRow("redirect to a file, any origin") << Setup([](Peers &p) {
        p.makeServer().route("GET", QStringLiteral("/from"), redirectTo("file:///etc/passwd"));
        Http::Request request = get(p.server->url(QStringLiteral("/from")));
        // Allowing any origin loosens the host rule but not the scheme rule: a redirect must not
        // lead from the web to a local file.
        request.limits.redirects = Http::Redirects::anyOrigin;
        return request;
    }) << int(Kind::refusedURL) << 0 << qint64(0);
    QTest::newRow("any redirect, redirects refused") << Setup([](Peers &p) {
        p.makeServer().route("GET", QStringLiteral("/from"), redirectTo("/to"));
        p.server->route("GET", QStringLiteral("/to"), FakeResponse::text("moved"));
        Http::Request request = get(p.server->url(QStringLiteral("/from")));
        // The same redirect is followed in the row within the origin, so the policy is the one
        // thing that turns it into a refusal.
        request.limits.redirects = Http::Redirects::refuse;
        return request;
    }) << int(Kind::refusedURL) << 0 << qint64(0);
    QTest::newRow("scheme not allowed") << Setup([](Peers &p) {
        Http::Request request = get(p.makeServer().url(QStringLiteral("/a")));
        // The server's address is plain http, so a list holding just https refuses the request by
        // its scheme.
        request.limits.allowedSchemes = {QStringLiteral("https")};
        return request;
    }) << int(Kind::refusedURL) << 0 << qint64(0);
    QTest::newRow("file address") << Setup([](Peers &) {
        // The default limits refuse the scheme of the first address as well, not only that of a
        // redirect target.
        return get(QUrl(QStringLiteral("file:///etc/passwd")));
    }) << int(Kind::refusedURL) << 0 << qint64(0);

    // --- transport failures ---
    QTest::newRow("nothing listens") << Setup([](Peers &) {
        return get(QUrl(QStringLiteral("http://127.0.0.1:%1/a").arg(closedPort())));
    }) << int(Kind::cannotConnect) << 0 << qint64(0);
    QTest::newRow("unknown host") << Setup([](Peers &) {
        // The .invalid top-level domain is reserved and never resolves, so the row does not depend
        // on a real name being absent.
        return get(QUrl(QStringLiteral("http://no-such-host.invalid/a")));
    }) << int(Kind::hostNotFound) << 0 << qint64(0);
    QTest::newRow("connection dropped inside the body") << Setup([](Peers &p) {
        // 1000 bytes are declared, 10 arrive and the peer closes. The missing 990 make this a lost
        // connection, not a short answer.
        RawHttpPeer &raw = p.makeRaw("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n", QByteArray(10, 'x'));
        raw.closeWhenDone = true;
        return get(raw.url(QStringLiteral("/a")));
    }) << int(Kind::connectionLost) << 0 << qint64(0);
    QTest::newRow("TLS to a plain server") << Setup([](Peers &p) {
        QUrl url = p.makeServer().url(QStringLiteral("/a"));
        // Only the scheme changes and the port stays, so the TLS handshake meets a server that
        // speaks plain HTTP. The failure has no kind of its own, and outcomes() therefore asks for
        // a detail text.
        url.setScheme(QStringLiteral("https"));
        return get(url);
    }) << int(Kind::other) << 0 << qint64(0);

    // --- time-outs ---
    QTest::newRow("silent server, idle time-out") << Setup([](Peers &p) {
        p.makeServer().route("GET", QStringLiteral("/a"), FakeResponse::hold());
        Http::Request request = get(p.server->url(QStringLiteral("/a")));
        // Replaces the 10 s of get(), so the row ends quickly and well before the total time-out
        // of 30 s.
        request.limits.idleTimeout = 200ms;
        return request;
    }) << int(Kind::timedOut) << 0 << qint64(0);
    QTest::newRow("body stops, idle time-out") << Setup([](Peers &p) {
        // The same short body as in the dropped connection, but the peer stays open. The silence
        // after 10 bytes has to end the request, so the idle time-out must cover the body too.
        RawHttpPeer &raw = p.makeRaw("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n", QByteArray(10, 'x'));
        Http::Request request = get(raw.url(QStringLiteral("/a")));
        request.limits.idleTimeout = 200ms;
        return request;
    }) << int(Kind::timedOut) << 0 << qint64(0);
    QTest::newRow("endless trickle, total time-out") << Setup([](Peers &p) {
        // Never silent for long, never done: only the total time-out ends it.
        p.makeServer().route("GET", QStringLiteral("/a"), FakeResponse::endless("x", 2000));
        Http::Request request = get(p.server->url(QStringLiteral("/a")));
        // The idle time-out keeps its 10 s, so a result within a moment can come only from the
        // total limit.
        request.limits.totalTimeout = 300ms;
        return request;
    }) << int(Kind::timedOut) << 0 << qint64(0);
}

void TestHttp::outcomes()
{
    QFETCH(Setup, setup);
    QFETCH(int, kind);
    QFETCH(int, status);
    QFETCH(qint64, bodySize);

    // Declared before the network manager, so it is destroyed after it and the servers outlive the
    // connections to them.
    Peers peers;
    const Http::Request request = setup(peers);
    // No proxy, so that settings of the machine cannot redirect these local requests or change
    // which failure they give.
    const auto network = Http::makeNetworkAccessManager(Http::ProxyPolicy::none);
    // The 60 s for runTask exceed the 30 s total time-out of get(), so the HTTP layer gets to
    // report its own failure first.
    const Http::Result result = runTask(Http::send(*network, request), 60s);

    if (kind == response) {
        // Checked before the response is read. The message carries kind and detail, which a bare
        // failed comparison would not show.
        if (!result.hasResponse())
            QFAIL(qPrintable(QStringLiteral("failed: %1 %2").arg(int(result.failure().kind)).arg(result.failure().detail)));
        QCOMPARE(result.response().status, status);
        QCOMPARE(result.response().body.size(), bodySize);
    } else {
        if (result.hasResponse())
            QFAIL(qPrintable(QStringLiteral("answered %1 from %2").arg(result.response().status).arg(result.response().url.toString())));
        QCOMPARE(int(result.failure().kind), kind);
        if (result.failure().kind == Kind::other)
            QVERIFY(!result.failure().detail.isEmpty());
    }
    // A refused redirect never reaches the other origin.
    if (peers.other && kind == int(Kind::refusedURL))
        QVERIFY(peers.other->requests().isEmpty());
}

void TestHttp::sendsMethodHeadersAndBody()
{
    FakeHttpServer server;
    FakeResponse answer = FakeResponse::json("{\"ok\":true}", 201);
    // Sent as "X-Answer" and looked up below as "x-answer", because header names are compared
    // without regard to case.
    answer.headers.append({QByteArray("X-Answer"), QByteArray("yes")});
    server.route("PUT", QStringLiteral("/items/1"), answer);
    const auto network = Http::makeNetworkAccessManager(Http::ProxyPolicy::none);

    Http::Request request = get(server.url(QStringLiteral("/items/1")));
    request.method = "PUT";
    // Holds characters outside ASCII, so the comparison of the received body shows that the bytes
    // pass through unchanged.
    request.body = "{\"name\":\"电台\"}";
    request.headers.append({QByteArray("Content-Type"), QByteArray("application/json")});
    request.headers.append({QByteArray("Authorization"), QByteArray("Bearer t")});
    const Http::Result result = runTask(Http::send(*network, request));

    QVERIFY(result.hasResponse());
    QCOMPARE(result.response().status, 201);
    QCOMPARE(result.response().body, QByteArray("{\"ok\":true}"));
    QCOMPARE(result.response().header("x-answer"), std::optional<QByteArray>("yes"));
    // Nothing redirected, so the address reported with the response equals the one asked for.
    QCOMPARE(result.response().url, server.url(QStringLiteral("/items/1")));
    QCOMPARE(server.requests().size(), 1);
    const RecordedRequest received = server.requests().first();
    QCOMPARE(received.method, QByteArray("PUT"));
    QCOMPARE(received.body, request.body);
    QCOMPARE(received.header("Authorization"), std::optional<QByteArray>("Bearer t"));
}

void TestHttp::keepsNoCookies()
{
    FakeHttpServer server;
    FakeResponse withCookie = FakeResponse::json("{}");
    // Path=/ makes the cookie apply to /second as well, so a client that kept it would have to
    // send it there.
    withCookie.headers.append({QByteArray("Set-Cookie"), QByteArray("session=abc; Path=/")});
    server.setFallback([withCookie](const RecordedRequest &) { return withCookie; });
    // Both requests share this manager. With one manager each, a cookie kept in the first could
    // not show up in the second.
    const auto network = Http::makeNetworkAccessManager(Http::ProxyPolicy::system);

    QVERIFY(runTask(Http::send(*network, get(server.url(QStringLiteral("/first"))))).hasResponse());
    QVERIFY(runTask(Http::send(*network, get(server.url(QStringLiteral("/second"))))).hasResponse());

    QCOMPARE(server.requests().size(), 2);
    // Expects an empty optional: the header must be absent, not merely without a value.
    QCOMPARE(server.requests().last().header("Cookie"), std::optional<QByteArray>());
}

void TestHttp::cancelledBeforeSendingSendsNothing()
{
    FakeHttpServer server;
    server.setFallback([](const RecordedRequest &) { return FakeResponse::json("{}"); });
    const auto network = Http::makeNetworkAccessManager(Http::ProxyPolicy::none);
    CancellationToken cancellation;
    cancellation.cancel();

    const Http::Result result = runTask(Http::send(*network, get(server.url(QStringLiteral("/a"))), cancellation));

    QVERIFY(!result.hasResponse());
    QCOMPARE(result.failure().kind, Kind::cancelled);
    // Runs the event loop for a while, so a request sent despite the cancel would have time to
    // reach the server and be recorded.
    QTest::qWait(50);
    QVERIFY(server.requests().isEmpty());
}

void TestHttp::cancelledMidBody()
{
    // A body that keeps coming: cancel once part of it went out.
    RawHttpPeer peer;
    // Declares no length, so the client cannot take the body for complete at any point.
    peer.head = "HTTP/1.1 200 OK\r\nContent-Type: audio/mpeg\r\n\r\n";
    peer.body = QByteArray(512, 'x');
    peer.endless = true;
    // At this pace the threshold of 2000 bytes is passed after about a tenth of a second, so the
    // cancel falls inside the body.
    peer.bytesPerSecond = 20'000;
    const auto network = Http::makeNetworkAccessManager(Http::ProxyPolicy::none);
    CancellationToken cancellation;
    QTimer watch;
    // Polls every 5 ms and may cancel more than once, which changes nothing. The captured objects
    // are declared before the timer or outlive it, so no tick can reach a destroyed one.
    QObject::connect(&watch, &QTimer::timeout, &watch, [&] {
        if (peer.bytesSent() > 2000)
            cancellation.cancel();
    });
    watch.start(5);

    const Http::Result result = runTask(Http::send(*network, get(peer.url(QStringLiteral("/live"))), cancellation));

    QVERIFY(!result.hasResponse());
    QCOMPARE(result.failure().kind, Kind::cancelled);
    // A cancelled result is not enough, the connection has to go as well. The peer learns of the
    // close through the event loop, hence the wait.
    QVERIFY(waitUntil([&] { return peer.clientClosed(); }));
}

void TestHttp::joinsPathsAsText_data()
{
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("joined");

    // The base has no path of its own, so exactly one slash must be put between host and path.
    QTest::newRow("directory mirror") << QStringLiteral("https://de2.api.radio-browser.info")
                                      << QStringLiteral("json/stations/search")
                                      << QStringLiteral("https://de2.api.radio-browser.info/json/stations/search");
    // The two slashes ending the base and the two opening the path collapse into one: "api//" and
    // "//v1/x" give "api/v1/x".
    QTest::newRow("several slashes") << QStringLiteral("http://127.0.0.1:8080/api//") << QStringLiteral("//v1/x")
                                     << QStringLiteral("http://127.0.0.1:8080/api/v1/x");
    // The path is already encoded. Encoding it again would turn %E5 into %25E5 and name another
    // resource.
    QTest::newRow("encoded segment kept") << QStringLiteral("https://h.example/a")
                                          << QStringLiteral("bystate/%E5%8C%97%E4%BA%AC")
                                          << QStringLiteral("https://h.example/a/bystate/%E5%8C%97%E4%BA%AC");
}

void TestHttp::joinsPathsAsText()
{
    QFETCH(QString, base);
    QFETCH(QString, path);
    QFETCH(QString, joined);

    // StrictMode keeps the parser from repairing the base, and FullyEncoded keeps the percent
    // signs in the output. The default form could decode the segment and hide a change in its
    // encoding.
    QCOMPARE(Http::joined(QUrl(base, QUrl::StrictMode), path).toString(QUrl::FullyEncoded), joined);
}

ORVANE_TEST_GUILESS_MAIN(TestHttp)
#include "tst_http.moc"
