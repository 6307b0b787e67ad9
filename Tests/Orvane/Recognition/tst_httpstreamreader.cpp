/*
 * Runs HttpStreamReader against local peers and checks what reaches its callbacks: the response
 * head, the body bytes, and an end with or without an error. In the cases built on fetch(), one
 * exchange runs until it ends and comes back as an Exchange, which the test compares with its
 * expected values. The silent-peer and abort cases wire up the reader by hand. RawHttpPeer sends
 * scripted bytes where framing, limits or timing matter, FakeHttpServer answers routed redirects,
 * and a QSslServer stands in for a TLS host. The *_data() slots supply the rows that the slots of
 * the same name fetch.
 */
#include "Recognition/HttpStreamReader.h"

#include "Support/FakeHttpServer.h"
#include "Support/RawHttpPeer.h"
#include "Support/RunTask.h"
#include "Support/TempFolder.h"
#include "Support/TestMain.h"

#include <QProcess>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QtTest>

using namespace TestSupport;

namespace {

// The record of one exchange. An empty error fits both a clean end and a wait that ran out, so
// ended is what tells the two apart.
struct Exchange
{
    std::optional<HttpStreamReader::Response> response;
    // The pieces are joined in order, so a comparison does not depend on how the bytes were split
    // into reads.
    QByteArray body;
    bool ended = false;
    std::optional<StreamConnectionError::Kind> error;
};

// Starts a reader and waits until onEnd has run. If the wait runs out it warns and returns what
// has been gathered so far, with ended still false.
Exchange fetch(const QUrl &url, const Http::Limits &limits = HttpStreamReader::streamLimits())
{
    Exchange exchange;
    // Declared after exchange and so destroyed before it, which matters because the callbacks
    // below hold references to exchange.
    HttpStreamReader reader;
    reader.setLimits(limits);
    reader.onResponse = [&](const HttpStreamReader::Response &response) { exchange.response = response; };
    reader.onBody = [&](const QByteArray &bytes) { exchange.body += bytes; };
    // A null pointer means a clean end and must not be rethrown, hence the test inside the try.
    // Rethrowing is the way to get at the typed failure and its kind.
    reader.onEnd = [&](std::exception_ptr error) {
        exchange.ended = true;
        try {
            if (error)
                std::rethrow_exception(error);
        } catch (const StreamConnectionError &failure) {
            exchange.error = failure.kind();
        }
    };
    // framings() looks for this Accept header in the request the peer received.
    reader.start(url, {{"Accept", "audio/*"}});
    if (!waitUntil([&] { return exchange.ended; }))
        qWarning("the exchange did not end");
    return exchange;
}

} // namespace

// Qt Test calls a *_data() slot first and then the slot of the same name once for each row it
// added.
class HttpStreamReaderTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Heads and bodies arriving one byte at a time still decode.
    void framings_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        // An empty string here stands for a response without a MIME type; framings() maps the
        // missing value to it.
        QTest::addColumn<QString>("mime");

        // There is neither a length nor chunking, so the close of the connection ends the body.
        // The lower-case header name must still be found.
        QTest::newRow("ICY until close") << QByteArray("ICY 200 OK\r\nicy-name:x\r\ncontent-type: audio/aacp\r\n\r\nabcdef")
                                         << QByteArray("abcdef") << 200 << QStringLiteral("audio/aacp");
        // The parameter after the semicolon is dropped from the MIME type, and the body ends after
        // the five declared bytes.
        QTest::newRow("content length")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Type: audio/mpeg; charset=x\r\nContent-Length: 5\r\n\r\nhello")
            << QByteArray("hello") << 200 << QStringLiteral("audio/mpeg");
        // Chunk sizes are hexadecimal: 3 bytes, then A for 10, make a body of 13. The extension
        // after the semicolon and the trailer after the zero chunk must not show up in the body.
        QTest::newRow("chunked with extension and trailer")
            << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                          "3;name=v\r\nabc\r\nA\r\n0123456789\r\n0\r\nX-Trailer: 1\r\n\r\n")
            << QByteArray("abc0123456789") << 200 << QString();
        // A 404 is an answer like any other to the reader: the status and the body are handed on
        // and no error is raised.
        QTest::newRow("bare line feeds") << QByteArray("HTTP/1.0 404 Not Found\nContent-Length: 3\n\nnop")
                                         << QByteArray("nop") << 404 << QString();
        // The 100 head is skipped and the 200 is reported. If the first head were taken as final,
        // the second one would be missing from the status and could end up in the body.
        QTest::newRow("interim answer first")
            << QByteArray("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok")
            << QByteArray("ok") << 200 << QString();
        // A 204 carries no body, so the exchange has to end cleanly with nothing handed on.
        QTest::newRow("no content") << QByteArray("HTTP/1.1 204 No Content\r\n\r\n") << QByteArray() << 204 << QString();
    }

    void framings()
    {
        QFETCH(QByteArray, answer);
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(QString, mime);
        RawHttpPeer peer;
        peer.body = answer;
        // Every line end, chunk size and header is split between writes, so the parser has to keep
        // its state from one read to the next.
        peer.pieceSize = 1;
        // The ICY row depends on this close, as nothing else marks the end of its body.
        peer.closeWhenDone = true;

        const Exchange exchange = fetch(peer.url(QStringLiteral("/s?x=1")));

        QVERIFY(!exchange.error);
        // Checked before the lines below dereference the optional.
        QVERIFY(exchange.response);
        QCOMPARE(exchange.response->statusCode, status);
        QCOMPARE(exchange.response->mimeType.value_or(QString()), mime);
        QCOMPARE(exchange.body, body);
        // value(0) gives an empty array if no request was recorded, so the next check fails rather
        // than reading past the end of the list.
        const QByteArray request = peer.requestHeads().value(0);
        QVERIFY2(request.startsWith("GET /s?x=1 HTTP/1.1\r\nHost: 127.0.0.1:"), request.constData());
        // The line break in front makes this match a whole header line and not the tail of another
        // header.
        QVERIFY(request.contains("\r\nAccept: audio/*\r\n"));
    }

    void failures_data()
    {
        QTest::addColumn<QByteArray>("answer");
        // The kind travels as an int and is cast back to the enum in failures().
        QTest::addColumn<int>("kind");
        using Kind = StreamConnectionError::Kind;
        // The peer closes without sending a byte, which counts as a lost connection and not as an
        // empty answer.
        QTest::newRow("closed before any answer") << QByteArray() << int(Kind::connectionLost);
        QTest::newRow("not HTTP") << QByteArray("SSH-2.0-OpenSSH\r\n\r\n") << int(Kind::badServerResponse);
        // The protocol name is right but a word stands where the status number belongs.
        QTest::newRow("status without code") << QByteArray("HTTP/1.1 OK\r\n\r\n") << int(Kind::badServerResponse);
        // Three of ten declared bytes arrive before the close. With a declared length the close is
        // no longer a valid end of the body.
        QTest::newRow("body cut short") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc")
                                        << int(Kind::connectionLost);
        QTest::newRow("chunk cut short") << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nab")
                                         << int(Kind::connectionLost);
        // zz is not a hexadecimal number. The fault in the framing is reported, not the close that
        // follows it.
        QTest::newRow("bad chunk size") << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\nab")
                                        << int(Kind::badServerResponse);
        QTest::newRow("bad length") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: -4\r\n\r\n") << int(Kind::badServerResponse);
        // A redirect must not lead out of the web schemes, so the target is refused because of its
        // scheme.
        QTest::newRow("redirect to a file") << QByteArray("HTTP/1.1 302 Found\r\nLocation: file:///etc/passwd\r\n\r\n")
                                            << int(Kind::unsupportedURL);
    }

    void failures()
    {
        QFETCH(QByteArray, answer);
        QFETCH(int, kind);
        RawHttpPeer peer;
        // The row with an empty answer gets a one-byte body together with a stopAfter of 0. For
        // the other rows stopAfter equals the length of the whole answer.
        peer.body = answer.isEmpty() ? QByteArray(" ") : answer;
        peer.stopAfter = answer.size();
        peer.closeWhenDone = true;
        const Exchange exchange = fetch(peer.url(QStringLiteral("/")));
        // An exchange that ended cleanly, or did not end, leaves the optional empty and fails this
        // comparison.
        QCOMPARE(exchange.error, std::optional(StreamConnectionError::Kind(kind)));
    }

    // The HTTP layer's limits hold here too: the body cap on a declared
    // length, a chunked body and a body read to the close (none of its excess
    // is handed on), the redirect rule and the allowed schemes.
    void limits_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<qint64>("maximumBody");
        QTest::addColumn<int>("redirects");
        QTest::addColumn<QStringList>("schemes");
        QTest::addColumn<int>("kind"); // -1: no failure
        // The whole decoded body the peer offers. In a row that fails it is an upper bound on what
        // may arrive, and it is empty where the head alone leads to the refusal.
        QTest::addColumn<QByteArray>("payload");

        using Kind = StreamConnectionError::Kind;
        const int follow = int(Http::Redirects::anyAddress);
        const QStringList web{QStringLiteral("http"), QStringLiteral("https")};
        // Refused on the declaration alone: what is sent is within the cap.
        QTest::newRow("declared length over the cap")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 1000000\r\n\r\nhello") << qint64(10) << follow << web
            << int(Kind::tooLarge) << QByteArray();
        // Ten bytes against a cap of 10: the cap itself is still allowed.
        QTest::newRow("declared length at the cap")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nhelloworld") << qint64(10) << follow << web
            << -1 << QByteArray("helloworld");
        // Each chunk of 6 is under the cap, but together they make 12. The sum over the chunks has
        // to be counted, and at most the first 10 bytes may be handed on.
        QTest::newRow("chunked body over the cap")
            << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n6\r\nhello \r\n6\r\nworld!\r\n0\r\n\r\n")
            << qint64(10) << follow << web << int(Kind::tooLarge) << QByteArray("hello world!");
        // With no declared length, the eleventh byte is what shows that the cap of 10 is broken.
        QTest::newRow("body to the close over the cap")
            << QByteArray("ICY 200 OK\r\n\r\nhello world") << qint64(10) << follow << web << int(Kind::tooLarge)
            << QByteArray("hello world");
        // The target lies on the same host, so the refusal can come only from the redirect rule.
        QTest::newRow("redirects refused")
            << QByteArray("HTTP/1.1 302 Found\r\nLocation: /elsewhere\r\n\r\n") << qint64(10)
            << int(Http::Redirects::refuse) << web << int(Kind::unsupportedURL) << QByteArray();
        QTest::newRow("redirect to another origin")
            << QByteArray("HTTP/1.1 302 Found\r\nLocation: http://localhost:9/live\r\n\r\n") << qint64(10)
            << int(Http::Redirects::sameOrigin) << web << int(Kind::unsupportedURL) << QByteArray();
        // The peer's own address is plain http, which the list of allowed schemes leaves out.
        QTest::newRow("scheme not allowed") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok")
                                            << qint64(10) << follow << QStringList{QStringLiteral("https")}
                                            << int(Kind::unsupportedURL) << QByteArray();
    }

    void limits()
    {
        QFETCH(QByteArray, answer);
        QFETCH(qint64, maximumBody);
        QFETCH(int, redirects);
        QFETCH(QStringList, schemes);
        QFETCH(int, kind);
        QFETCH(QByteArray, payload);

        RawHttpPeer peer;
        peer.body = answer;
        peer.closeWhenDone = true;
        // Starts from the stream defaults and changes three fields, so the time-outs stay as they
        // are for ordinary streams.
        Http::Limits limits = HttpStreamReader::streamLimits();
        limits.maximumBodySize = maximumBody;
        limits.redirects = Http::Redirects(redirects);
        limits.allowedSchemes = schemes;
        const Exchange exchange = fetch(peer.url(QStringLiteral("/")), limits);
        // Without this check a hung exchange would pass the comparison below in the row that
        // expects no error.
        QVERIFY(exchange.ended);
        QCOMPARE(exchange.error,
                 kind < 0 ? std::optional<StreamConnectionError::Kind>() : std::optional(StreamConnectionError::Kind(kind)));
        if (kind < 0) {
            QCOMPARE(exchange.body, payload);
        } else {
            // What was handed on before the failure is a part of the payload
            // within the cap, however the bytes were split into reads.
            QVERIFY(exchange.body.size() <= maximumBody);
            // An empty payload starts with nothing but an empty array, so rows refused on the head
            // also prove that no body byte was handed on.
            QVERIFY(payload.startsWith(exchange.body));
        }
        // A refused redirect target is never asked.
        QVERIFY(peer.requestHeads().size() <= 1);
    }

    void redirects()
    {
        FakeHttpServer server;
        FakeResponse loop = FakeResponse::text("", 301);
        // The route points at itself, so the count of followed redirects is what ends the
        // exchange.
        loop.headers = {{"Location", "/loop"}};
        server.route("GET", QStringLiteral("/loop"), loop);
        QCOMPARE(fetch(server.url(QStringLiteral("/loop"))).error, std::optional(StreamConnectionError::Kind::tooManyRedirects));
        // The first request is not a redirect, so one more request than the maximum arrives. The
        // redirect answer to the last one is not followed.
        QCOMPARE(server.requests(QStringLiteral("/loop")).size(), HttpStreamReader::maximumRedirects + 1);

        FakeResponse moved = FakeResponse::text("", 307);
        // A relative target: the dot segments must resolve to /final, while the percent escapes in
        // the query must survive unchanged.
        moved.headers = {{"Location", "/next/../final?q=%E4%B8%AD"}};
        server.route("GET", QStringLiteral("/start"), moved);
        server.route("GET", QStringLiteral("/final"), FakeResponse::text("done"));
        const Exchange exchange = fetch(server.url(QStringLiteral("/start")));
        QVERIFY(!exchange.error);
        QCOMPARE(exchange.body, QByteArray("done"));
        // The response reports the address that answered in the end, not the one first asked for.
        QCOMPARE(exchange.response->url, server.url(QStringLiteral("/final?q=%E4%B8%AD")));
        QCOMPARE(server.requests(QStringLiteral("/final")).value(0).rawQuery, QByteArray("q=%E4%B8%AD"));
    }

    // TLS peers are verified: a certificate nobody vouches for is refused, the
    // same one trusted as an authority is accepted.
    void https_data()
    {
        QTest::addColumn<bool>("trusted");
        QTest::newRow("self-signed, not trusted") << false;
        QTest::newRow("trusted") << true;
    }

    void https()
    {
        QFETCH(bool, trusted);
        if (!QSslSocket::supportsSsl())
            QSKIP("no TLS back end");
        TempFolder folder;
        QProcess openssl;
        openssl.start(QStringLiteral("openssl"),
                      {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
                       QStringLiteral("-nodes"), QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
                       QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"), QStringLiteral("subjectAltName=IP:127.0.0.1"),
                       QStringLiteral("-keyout"), folder.filePath(QStringLiteral("key.pem")), QStringLiteral("-out"),
                       folder.filePath(QStringLiteral("cert.pem"))});
        // waitForFinished() also returns false when the program could not be started.
        QVERIFY(openssl.waitForFinished(60000) && openssl.exitCode() == 0);
        const QSslCertificate certificate(folder.read(QStringLiteral("cert.pem")));
        const QSslKey key(folder.read(QStringLiteral("key.pem")), QSsl::Rsa);
        QVERIFY(!certificate.isNull() && !key.isNull());

        QSslServer server;
        QSslConfiguration serverConfiguration = QSslConfiguration::defaultConfiguration();
        serverConfiguration.setLocalCertificate(certificate);
        serverConfiguration.setPrivateKey(key);
        server.setSslConfiguration(serverConfiguration);
        // Port 0 lets the system pick a free port, read back later with serverPort().
        QVERIFY(server.listen(QHostAddress::LocalHost, 0));
        // QSslServer offers a connection here once its handshake is done, so a client that refuses
        // the certificate gets no answer.
        connect(&server, &QTcpServer::pendingConnectionAvailable, &server, [&server] {
            QTcpSocket *socket = server.nextPendingConnection();
            connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                if (socket->readAll().contains("\r\n\r\n")) {
                    socket->write("HTTP/1.1 200 OK\r\nContent-Type: audio/mpeg\r\nContent-Length: 6\r\n\r\nsecure");
                    // The socket closes after the pending bytes are written, so the answer is not
                    // cut off.
                    socket->disconnectFromHost();
                }
            });
        });

        // The default configuration is shared by the whole process, so the old one is kept to be
        // put back.
        const QSslConfiguration original = QSslConfiguration::defaultConfiguration();
        if (trusted) {
            QSslConfiguration clientConfiguration = original;
            clientConfiguration.addCaCertificate(certificate);
            QSslConfiguration::setDefaultConfiguration(clientConfiguration);
        }
        const Exchange exchange = fetch(QUrl(QStringLiteral("https://127.0.0.1:%1/live").arg(server.serverPort())));
        // Restored before the checks, because a failing check returns from the function at once
        // and would leave the certificate trusted for later tests.
        QSslConfiguration::setDefaultConfiguration(original);

        if (trusted) {
            QVERIFY(!exchange.error);
            QCOMPARE(exchange.body, QByteArray("secure"));
        } else {
            QCOMPARE(exchange.error, std::optional(StreamConnectionError::Kind::secureConnectionFailed));
            // The handshake fails before any HTTP is exchanged, so no head may be reported.
            QVERIFY(!exchange.response);
        }
    }

    void silentPeerTimesOut()
    {
        RawHttpPeer peer; // accepts and never answers
        HttpStreamReader reader;
        Http::Limits limits = HttpStreamReader::streamLimits();
        // Just the idle limit is shortened, so the expected time-out comes quickly.
        limits.idleTimeout = std::chrono::milliseconds(50);
        reader.setLimits(limits);
        std::optional<StreamConnectionError::Kind> error;
        bool ended = false;
        reader.onEnd = [&](std::exception_ptr failure) {
            ended = true;
            try {
                std::rethrow_exception(failure);
            } catch (const StreamConnectionError &e) {
                error = e.kind();
            }
        };
        reader.start(peer.url(QStringLiteral("/")), {});
        QVERIFY(waitUntil([&] { return ended; }));
        QCOMPARE(error, std::optional(StreamConnectionError::Kind::timedOut));
    }

    // Data arriving in short gaps keeps the stream alive well past the idle
    // limit; the silence after it ends the stream at that limit.
    void tricklingPeerTimesOutOnlyOnceSilent()
    {
        RawHttpPeer peer;
        peer.head = "ICY 200 OK\r\n\r\n";
        peer.body = QByteArray(40, 'x');
        peer.pieceSize = 40;
        peer.endless = true;
        peer.bytesPerSecond = 4'000; // a piece every 10 ms
        peer.stopAfter = 2'400;      // for 0.6 s, then silence
        Http::Limits limits = HttpStreamReader::streamLimits();
        // A limit of 150 ms spans fifteen pieces but is a quarter of the 0.6 s of data. If
        // arriving bytes did not restart the timer, the stream would end after about 600 of the
        // 2,400 bytes.
        limits.idleTimeout = std::chrono::milliseconds(150);
        const Exchange exchange = fetch(peer.url(QStringLiteral("/")), limits);
        QCOMPARE(exchange.error, std::optional(StreamConnectionError::Kind::timedOut));
        QCOMPARE(exchange.body.size(), 2'400);
    }

    // A stream that never pauses still ends at the total time-out.
    void busyPeerReachesTheTotalTimeout()
    {
        RawHttpPeer peer;
        peer.head = "ICY 200 OK\r\n\r\n";
        peer.body = QByteArray(100, 'x');
        peer.endless = true;
        peer.bytesPerSecond = 20'000;
        Http::Limits limits = HttpStreamReader::streamLimits();
        // At 20,000 bytes a second roughly 6,000 bytes fit into this time. The steady flow keeps
        // the idle limit from being what ends the stream.
        limits.totalTimeout = std::chrono::milliseconds(300);
        const Exchange exchange = fetch(peer.url(QStringLiteral("/")), limits);
        QCOMPARE(exchange.error, std::optional(StreamConnectionError::Kind::timedOut));
        // Shows that the time-out struck a running stream and not a connection that was still
        // waiting.
        QVERIFY(!exchange.body.isEmpty());
    }

    void abortSendsNothingMore()
    {
        RawHttpPeer peer;
        peer.head = "HTTP/1.1 200 OK\r\n\r\n";
        peer.body = QByteArray(1000, 'x');
        peer.endless = true;
        HttpStreamReader reader;
        qint64 received = 0;
        bool ended = false;
        // abort() is called from within the reader's own body callback, so the reader has to cope
        // with being stopped while it is handing out data.
        reader.onBody = [&](const QByteArray &bytes) {
            received += bytes.size();
            if (received > 10000)
                reader.abort();
        };
        reader.onEnd = [&](std::exception_ptr) { ended = true; };
        reader.start(peer.url(QStringLiteral("/")), {});
        // The same threshold triggers the abort, and the callback runs through before the wait can
        // see it, so the reader is already stopped here.
        QVERIFY(waitUntil([&] { return received > 10000; }));
        const qint64 atAbort = received;
        // Waiting for the peer to notice the close gives late data time to turn up before the
        // count is compared.
        QVERIFY(waitUntil([&] { return peer.clientClosed(); }));
        QCOMPARE(received, atAbort);
        // An abort is not an end: onEnd stays silent, and the caller has to know by itself that it
        // stopped the stream.
        QVERIFY(!ended);
        QVERIFY(!reader.isRunning());
    }
};

ORVANE_TEST_GUILESS_MAIN(HttpStreamReaderTest)
#include "tst_httpstreamreader.moc"
