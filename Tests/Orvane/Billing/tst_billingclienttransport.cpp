// The product server client's transport: URLs, statuses, error texts,
// time-outs, cancellation and transport failures, against a real socket.

#include "Billing/BillingClient.h"
#include "Orvane/Billing/BillingTestSupport.h"
#include "OrvaneCore/Support/Errors.h"
#include "Support/FakeHttpServer.h"
#include "Support/RunTask.h"
#include "Support/TestMain.h"

#include <QTest>
#include <QTimer>

#include <functional>

using namespace std::chrono_literals;
using TestSupport::closedPort;
using TestSupport::FakeHttpServer;
using TestSupport::FakeResponse;
using TestSupport::runTask;
using FailureKind = BillingNetworkFailure::Kind;
using BillingTestSupport::billingErrorOf;

namespace {

QString text(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

BillingClient::Request getRequest(const QUrl &url, std::chrono::milliseconds timeout = BillingClient::defaultTimeout)
{
    BillingClient::Request request;
    request.url = url;
    request.timeout = timeout;
    return request;
}

} // namespace

class TestBillingClientTransport : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void joinsPathsToTheBaseAsText_data();
    void joinsPathsToTheBaseAsText();
    void rejectsAnInsecureBase_data();
    void rejectsAnInsecureBase();
    void returnsTheBodyOfASuccessfulAnswer_data();
    void returnsTheBodyOfASuccessfulAnswer();
    void turnsFailingAnswersIntoHttpErrors_data();
    void turnsFailingAnswersIntoHttpErrors();
    void endsARequestAtItsTimeOut();
    void reportsARefusedConnection();
    void cancelsARequestInFlight();
    void cancelsBeforeSending();
    void stopsReadingAnOversizedAnswer_data();
    void stopsReadingAnOversizedAnswer();
    void sendsNoCookiesBack();
};

void TestBillingClientTransport::joinsPathsToTheBaseAsText_data()
{
    QTest::addColumn<QString>("basePath");
    QTest::addColumn<QString>("endpoint");
    QTest::addColumn<QByteArray>("expectedPath");

    QTest::newRow("prefix without slash") << QStringLiteral("/api") << QStringLiteral("v1/lyrics/resolve")
                                          << QByteArray("/api/v1/lyrics/resolve");
    QTest::newRow("prefix with slash") << QStringLiteral("/api/") << QStringLiteral("v1/lyrics/resolve")
                                       << QByteArray("/api/v1/lyrics/resolve");
    QTest::newRow("deeper prefix") << QStringLiteral("/product/api/") << QStringLiteral("song-insights/feedback")
                                   << QByteArray("/product/api/song-insights/feedback");
    QTest::newRow("server root") << QString() << QStringLiteral("song-insights") << QByteArray("/song-insights");
    QTest::newRow("root with slash") << QStringLiteral("/") << QStringLiteral("integrations/qqmusic/status")
                                     << QByteArray("/integrations/qqmusic/status");
}

void TestBillingClientTransport::joinsPathsToTheBaseAsText()
{
    QFETCH(QString, basePath);
    QFETCH(QString, endpoint);
    QFETCH(QByteArray, expectedPath);

    FakeHttpServer server;
    server.setFallback([](const TestSupport::RecordedRequest &) { return FakeResponse::json("{}"); });
    const BillingClient client(QUrl(server.baseUrl() + basePath));

    runTask(client.perform(getRequest(client.endpointURL(endpoint))));

    QCOMPARE(server.requests().size(), 1);
    QCOMPARE(server.requests().first().target, expectedPath);
}

void TestBillingClientTransport::rejectsAnInsecureBase_data()
{
    QTest::addColumn<QString>("base");
    QTest::newRow("plain http to another host") << QStringLiteral("http://api.example.com/");
    QTest::newRow("not a web address") << QStringLiteral("file:///tmp/api");
    QTest::newRow("credentials in the address") << QStringLiteral("https://user:secret@api.example.com/");
    QTest::newRow("empty") << QString();
    QTest::newRow("query in the base") << QStringLiteral("https://host/prefix?tenant=a");
}

void TestBillingClientTransport::rejectsAnInsecureBase()
{
    QFETCH(QString, base);
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, BillingClient(QUrl(base)));
}

void TestBillingClientTransport::returnsTheBodyOfASuccessfulAnswer_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");

    QTest::newRow("200 with a body") << 200 << QByteArray("{\"ok\":true}");
    QTest::newRow("204 without a body") << 204 << QByteArray();
    QTest::newRow("299") << 299 << QByteArray("done");
    QTest::newRow("200 that is not JSON") << 200 << QByteArray("<html>ok</html>");
}

void TestBillingClientTransport::returnsTheBodyOfASuccessfulAnswer()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);

    FakeHttpServer server;
    server.route("GET", QStringLiteral("/api/ping"), FakeResponse::text(body, status));
    const BillingClient client(QUrl(server.baseUrl() + QStringLiteral("/api/")));

    QCOMPARE(runTask(client.perform(getRequest(client.endpointURL(QStringLiteral("ping"))))), body);
}

void TestBillingClientTransport::turnsFailingAnswersIntoHttpErrors_data()
{
    QTest::addColumn<QString>("target");  // after the base, query included
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("message"); // "{url}": the request's URL without its query

    const QByteArray json("application/json");
    const QByteArray plain("text/plain");
    const QByteArray html("text/html; charset=utf-8");
    const QByteArray titledPage("<!DOCTYPE html><html><head><title> 404 Not Found </title></head>"
                                "<body><h1>Not Found</h1></body></html>");

    QTest::newRow("JSON message is blank, error is set")
        << QStringLiteral("song-insights") << 500 << json
        << QByteArray("{\"message\":\"  \\n\",\"error\":\" INSIGHT_BACKEND_DOWN \"}")
        << QStringLiteral("INSIGHT_BACKEND_DOWN");
    QTest::newRow("JSON message wins over error")
        << QStringLiteral("song-insights") << 503 << json
        << text("{\"error\":\"busy\",\"message\":\" 服务繁忙，请稍后再试 \"}") .toUtf8() << text("服务繁忙，请稍后再试");
    QTest::newRow("JSON message of the wrong type")
        << QStringLiteral("song-insights") << 500 << json << QByteArray(" {\"message\":42,\"error\":\"E\"} ")
        << QStringLiteral("{\"message\":42,\"error\":\"E\"}");
    QTest::newRow("JSON with neither field")
        << QStringLiteral("v1/lyrics/resolve") << 422 << json << QByteArray("{\"detail\":\"bad title\"}")
        << QStringLiteral("{\"detail\":\"bad title\"}");
    QTest::newRow("plain text, no URL prepended")
        << QStringLiteral("v1/lyrics/resolve") << 500 << plain << QByteArray("\n upstream timed out \n")
        << QStringLiteral("upstream timed out");
    QTest::newRow("502 empty") << QStringLiteral("song-insights") << 502 << plain << QByteArray()
                               << QStringLiteral("{url} 返回 HTTP 502");
    QTest::newRow("502 white space only, query left out of the URL")
        << QStringLiteral("song-insights?app_user_id=secret-user&device_id=secret-device") << 502 << plain
        << QByteArray(" \r\n\t ") << QStringLiteral("{url} 返回 HTTP 502");
    QTest::newRow("not UTF-8") << QStringLiteral("song-insights") << 500 << plain << QByteArray("\xff\xfe\xfd")
                               << QStringLiteral("{url} 返回 HTTP 500");
    QTest::newRow("404 HTML with a title on a QQ Music integration")
        << QStringLiteral("integrations/qqmusic/playlists?app_user_id=secret-user") << 404 << html << titledPage
        << text("{url} 接口不存在（404 Not Found）。线上服务可能未部署最新版本。");
    QTest::newRow("404 HTML on a NetEase integration")
        << QStringLiteral("integrations/netease/status") << 404 << html << titledPage
        << text("{url} 接口不存在（404 Not Found）。线上服务可能未部署最新版本。");
    QTest::newRow("the same page on song-insights") << QStringLiteral("song-insights") << 404 << html << titledPage
                                                    << text("{url} 返回 404 Not Found");
    QTest::newRow("a 500 HTML page on an integration is not a missing endpoint")
        << QStringLiteral("integrations/qqmusic/status") << 500 << html << titledPage
        << text("{url} 返回 404 Not Found");
    QTest::newRow("Message: paragraph wins over the title, any case")
        << QStringLiteral("v1/recognition/ai") << 500 << html
        << QByteArray("<!doctype HTML><HTML><head><TITLE>Error</TITLE></head><body>"
                      "<P> message:  Worker crashed \n</p></body></HTML>")
        << text("{url} 返回 Worker crashed");
    QTest::newRow("h1 when there is no title") << QStringLiteral("song-insights") << 500 << html
                                               << QByteArray("<html><body><h1 class=\"e\">\n Bad Gateway </h1></body></html>")
                                               << text("{url} 返回 Bad Gateway");
    QTest::newRow("neither paragraph, title nor h1")
        << QStringLiteral("song-insights") << 500 << html << QByteArray("<html><body><p>oops</p></body></html>")
        << text("{url} 返回 HTML 错误页");
    QTest::newRow("407 from the server itself") << QStringLiteral("song-insights") << 407 << plain
                                                << QByteArray("log in first") << QStringLiteral("log in first");
    QTest::newRow("199") << QStringLiteral("song-insights") << 199 << plain << QByteArray()
                         << QStringLiteral("{url} 返回 HTTP 199");
    QTest::newRow("300") << QStringLiteral("song-insights") << 300 << plain << QByteArray("choose")
                         << QStringLiteral("choose");
}

void TestBillingClientTransport::turnsFailingAnswersIntoHttpErrors()
{
    QFETCH(QString, target);
    QFETCH(int, status);
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, body);
    QFETCH(QString, message);

    FakeHttpServer server;
    FakeResponse answer = FakeResponse::text(body, status, contentType);
    server.setFallback([answer](const TestSupport::RecordedRequest &) { return answer; });
    const BillingClient client(QUrl(server.baseUrl() + QStringLiteral("/api/")));
    const QUrl url = QUrl::fromEncoded(client.endpointURL(target).toEncoded(), QUrl::StrictMode);

    const std::optional<BillingClientError> error = billingErrorOf(client.perform(getRequest(url)));
    QVERIFY(error);
    QCOMPARE(error->kind(), BillingClientError::Kind::httpError);
    QCOMPARE(error->statusCode(), status);
    const QString shownURL = server.baseUrl() + QStringLiteral("/api/") + target.section(u'?', 0, 0);
    const QString expectedMessage = QString(message).replace(QStringLiteral("{url}"), shownURL);
    QCOMPARE(error->message(), expectedMessage);
    QCOMPARE(error->description(), QStringLiteral("服务器错误 (%1): %2").arg(status).arg(expectedMessage));
    QVERIFY(!error->description().contains(u"secret"));
}

void TestBillingClientTransport::endsARequestAtItsTimeOut()
{
    FakeHttpServer server;
    server.route("GET", QStringLiteral("/api/song-insights"), FakeResponse::hold());
    const BillingClient client(QUrl(server.baseUrl() + QStringLiteral("/api")));
    const QUrl url = QUrl::fromEncoded(
        client.endpointURL(QStringLiteral("song-insights?app_user_id=secret-user")).toEncoded(), QUrl::StrictMode);

    // The server never answers, so only the client's own time-out can end it.
    const std::optional<BillingClientError> error = billingErrorOf(client.perform(getRequest(url, 300ms)));
    QVERIFY(error);
    QCOMPARE(error->kind(), BillingClientError::Kind::networkError);
    QVERIFY(error->networkFailure());
    QCOMPARE(error->networkFailure()->kind, FailureKind::timedOut);
    QCOMPARE(error->url(), std::optional<QUrl>(url));
    QCOMPARE(error->description(), text("网络请求失败：请求超时。"));
}

void TestBillingClientTransport::reportsARefusedConnection()
{
    const BillingClient client(QUrl(QStringLiteral("http://127.0.0.1:%1/api/").arg(closedPort())));
    const QUrl url = client.endpointURL(QStringLiteral("v1/lyrics/resolve"));

    const std::optional<BillingClientError> error = billingErrorOf(client.perform(getRequest(url)));
    QVERIFY(error);
    QCOMPARE(error->kind(), BillingClientError::Kind::networkError);
    QCOMPARE(error->networkFailure()->kind, FailureKind::cannotConnect);
    QCOMPARE(error->url(), std::optional<QUrl>(url));
    QCOMPARE(error->description(), text("网络请求失败：未能连接到服务器。"));
}

void TestBillingClientTransport::cancelsARequestInFlight()
{
    FakeHttpServer server;
    server.route("GET", QStringLiteral("/slow"), FakeResponse::hold());
    const BillingClient client(QUrl(server.baseUrl()));
    CancellationToken cancellation;

    // Cancel once the server holds the request.
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, &watch, [&] {
        if (!server.requests().isEmpty())
            cancellation.cancel();
    });
    watch.start(5);

    const std::optional<BillingClientError> error =
        billingErrorOf(client.perform(getRequest(client.endpointURL(QStringLiteral("slow"))), cancellation));
    QVERIFY(error);
    QCOMPARE(error->kind(), BillingClientError::Kind::networkError);
    QCOMPARE(error->networkFailure()->kind, FailureKind::cancelled);
    QCOMPARE(server.requests().size(), 1);
}

void TestBillingClientTransport::cancelsBeforeSending()
{
    FakeHttpServer server;
    server.setFallback([](const TestSupport::RecordedRequest &) { return FakeResponse::json("{}"); });
    const BillingClient client(QUrl(server.baseUrl()));
    CancellationToken cancellation;
    cancellation.cancel();

    const std::optional<BillingClientError> error =
        billingErrorOf(client.perform(getRequest(client.endpointURL(QStringLiteral("ping"))), cancellation));
    QVERIFY(error);
    QCOMPARE(error->networkFailure()->kind, FailureKind::cancelled);
    QVERIFY(server.requests().isEmpty());
}

void TestBillingClientTransport::stopsReadingAnOversizedAnswer_data()
{
    QTest::addColumn<FakeResponse>("answer");

    const QByteArray oversized(BillingClient::maximumResponseBytes + 1, 'x');
    QTest::newRow("declared length") << FakeResponse::text(oversized, 200);
    FakeResponse chunked = FakeResponse::text(oversized, 200);
    chunked.chunked = true;
    QTest::newRow("chunked, one write, no length") << chunked;
    FakeResponse failing = chunked;
    failing.status = 500;
    QTest::newRow("chunked error page") << failing;
}

void TestBillingClientTransport::stopsReadingAnOversizedAnswer()
{
    QFETCH(FakeResponse, answer);
    FakeHttpServer server;
    server.route("GET", QStringLiteral("/big"), answer);
    const BillingClient client(QUrl(server.baseUrl()));

    const std::optional<BillingClientError> error =
        billingErrorOf(client.perform(getRequest(client.endpointURL(QStringLiteral("big")))));
    QVERIFY(error);
    QCOMPARE(error->kind(), BillingClientError::Kind::networkError);
    QCOMPARE(error->networkFailure()->kind, FailureKind::responseTooLarge);
}

void TestBillingClientTransport::sendsNoCookiesBack()
{
    FakeHttpServer server;
    FakeResponse withCookie = FakeResponse::json("{}");
    withCookie.headers.append({QByteArray("Set-Cookie"), QByteArray("session=abc; Path=/")});
    server.setFallback([withCookie](const TestSupport::RecordedRequest &) { return withCookie; });
    const BillingClient client(QUrl(server.baseUrl()));

    runTask(client.perform(getRequest(client.endpointURL(QStringLiteral("first")))));
    runTask(client.perform(getRequest(client.endpointURL(QStringLiteral("second")))));

    QCOMPARE(server.requests().size(), 2);
    QCOMPARE(server.requests().last().header("Cookie"), std::optional<QByteArray>());
}

ORVANE_TEST_GUILESS_MAIN(TestBillingClientTransport)
#include "tst_billingclienttransport.moc"
