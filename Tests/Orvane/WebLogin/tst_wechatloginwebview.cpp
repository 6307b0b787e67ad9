// The WeChat QR-login web view: the navigation table, and the real view on
// pages of a fake server under .localhost names (Chromium sends those to
// 127.0.0.1) standing in for the product server and WeChat's hosts.

#include "Support/FakeHttpServer.h"
#include "Support/QuickItems.h"
#include "Support/TempFolder.h"
#include "Support/TestMain.h"
#include "Support/WebViewWindow.h"

#include "OrvaneCore/Support/ProductServerAddress.h"
#include "WebLogin/WeChatLoginNavigationPolicy.h"
#include "WebLogin/WebLoginPages.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QTest>

using namespace TestSupport;

namespace {

// One server plays three hosts. The names differ so that the browser sees separate origins and the
// view can tell WeChat's frames from the product server's.
const QString serverHost = QStringLiteral("server.localhost");
const QString weChatHost = QStringLiteral("open.weixin.localhost");
const QString resourceHost = QStringLiteral("res.wx.localhost");

// A frame page that tells its parent whether its tip is shown.
QByteArray framePage(const char *name)
{
    // The frame measures its own tip, because a page can't look into a frame of another origin;
    // for the same reason the result travels by postMessage with '*' as its target. The style is
    // read at the load event, so a rule that hides the tip has to be in place by then. The name
    // becomes the key under which the parent files the answer.
    return QByteArray("<html><body><div id=\"wx_default_tip\">tip</div><script>"
                      "window.addEventListener('load', function () { parent.postMessage({frame: '")
        + name
        + "', display: getComputedStyle(document.getElementById('wx_default_tip')).display}, '*'); });"
          "</script></body></html>";
}

FakeResponse html(QByteArray body)
{
    return FakeResponse::text(std::move(body), 200, "text/html; charset=utf-8");
}

} // namespace

class WeChatLoginWebViewTest : public QObject
{
    Q_OBJECT

    FakeHttpServer m_server;
    TempFolder m_fakeBin;

    QString origin(const QString &host) const
    {
        return QStringLiteral("http://%1:%2").arg(host).arg(m_server.port());
    }

    // Stands in for the view's built-in hosts. A host not listed here, such as
    // elsewhere.localhost, is refused even though the fake server would answer for it.
    QVariantMap hosts() const
    {
        return {{QStringLiteral("weChatOpenHost"), weChatHost},
                {QStringLiteral("weChatResourceHost"), resourceHost},
                {QStringLiteral("serverHosts"), QStringList{serverHost}}};
    }

    // The view's url is bound to the window's pageUrl, so a test can later load another page just
    // by setting that property.
    std::unique_ptr<WebViewWindow> open(const QUrl &url)
    {
        auto window = std::make_unique<WebViewWindow>(
            QStringLiteral("required property url pageUrl\n    required property var pageHosts"),
            QStringLiteral("WeChatLoginWebView { objectName: \"view\"; id: view; anchors.fill: parent; "
                           "url: window.pageUrl; hosts: window.pageHosts }"),
            QVariantMap{{QStringLiteral("pageUrl"), url}, {QStringLiteral("pageHosts"), hosts()}});
        return window;
    }

    // The path is shared by the fake opener, which writes the file, and by the test, which expects
    // it not to exist.
    QString xdgOpenMarker() const { return m_fakeBin.path() + QStringLiteral("/xdg-open-called"); }

private Q_SLOTS:
    void initTestCase()
    {
        // The page is laid out for comparison. Both the page and its two frames contain an element
        // called wx_default_tip, and the frame "wx" sits in the login container while "plain" does
        // not, so a style that reaches too far shows up in one of the others. The link is made
        // large so that a real click can hit it.
        const QByteArray page = "<html><head><title>challenge</title></head><body style=\"margin:0\">"
                                "<div id=\"wechat-login-container\"><iframe id=\"wx\" src=\""
            + origin(weChatHost).toUtf8()
            + "/frame\"></iframe></div>"
              "<iframe id=\"plain\" src=\""
            + origin(serverHost).toUtf8()
            + "/plainframe\"></iframe>"
              "<div id=\"wx_default_tip\">main tip</div>"
              "<p><a id=\"weixin\" href=\"weixin://dl/scan\" style=\"font-size:40px\">weixin</a></p>"
              "<script>window.tips = {};"
              "window.addEventListener('message', function (e) { window.tips[e.data.frame] = e.data.display; });"
              "</script></body></html>";
        FakeResponse challenge = html(page);
        // Without an expiry this is a session cookie: it lasts as long as the browser profile that
        // received it, which is how the second view can show that it has a profile of its own.
        challenge.headers.append(std::pair<QByteArray, QByteArray>("Set-Cookie", "challenge_session=first-view; Path=/"));
        m_server.route("GET", QStringLiteral("/challenge"), challenge);
        m_server.route("GET", QStringLiteral("/frame"), html(framePage("wx")));
        m_server.route("GET", QStringLiteral("/plainframe"), html(framePage("plain")));
        m_server.setFallback([](const RecordedRequest &) { return html("<html><body>page</body></html>"); });

        // A desktop opener that only records being called.
        QFile opener(m_fakeBin.path() + QStringLiteral("/xdg-open"));
        QVERIFY(opener.open(QIODevice::WriteOnly));
        // The marker path sits between single quotes in the shell script, so the temporary path
        // must not contain one.
        opener.write("#!/bin/sh\necho \"$@\" > '" + xdgOpenMarker().toUtf8() + "'\n");
        // The script has to be closed before it can be run: until then its text may still be in
        // the buffer, and Linux refuses to execute a file that is open for writing.
        opener.close();
        opener.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        // Placed in front so that this xdg-open is found before the desktop's own. The old PATH
        // stays behind it because the test still has to find xdotool.
        qputenv("PATH", m_fakeBin.path().toUtf8() + ':' + qgetenv("PATH"));
    }

    void policy_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("allowed");
        // Taken from the code rather than written out, so the row follows when the built-in
        // address changes.
        const QString builtIn = ProductServerAddress::builtIn().baseURL().host();
        QTest::newRow("nothing") << QString() << false;
        QTest::newRow("blank frame") << QStringLiteral("about:blank") << true;
        QTest::newRow("WeChat's QR page") << QStringLiteral("https://open.weixin.qq.com/connect/qrconnect?appid=x") << true;
        QTest::newRow("WeChat's resources") << QStringLiteral("https://res.wx.qq.com/connect/zh_CN/htmledition/style.css") << true;
        QTest::newRow("the product server") << QStringLiteral("https://%1/wechat/login").arg(builtIn) << true;
        // QUrl lower-cases the host while parsing, so the set may hold lower-case names alone.
        QTest::newRow("host in capitals is the same host") << QStringLiteral("https://OPEN.WEIXIN.QQ.COM/connect") << true;
        QTest::newRow("http to WeChat") << QStringLiteral("http://open.weixin.qq.com/connect") << false;
        QTest::newRow("another host") << QStringLiteral("https://example.com/") << false;
        // This row and the next pin the match to the whole host name: neither a longer name that
        // begins with an allowed host nor a sub-domain of one is let in.
        QTest::newRow("allowed host as a prefix") << QStringLiteral("https://open.weixin.qq.com.example.com/") << false;
        QTest::newRow("sub-domain of an allowed host") << QStringLiteral("https://x.open.weixin.qq.com/") << false;
        // Without a scheme QUrl reads the text as a relative path, so there is no host to compare.
        QTest::newRow("no scheme") << QStringLiteral("open.weixin.qq.com/connect") << false;
        QTest::newRow("file") << QStringLiteral("file:///etc/passwd") << false;
        QTest::newRow("javascript") << QStringLiteral("javascript:alert(1)") << false;
        QTest::newRow("WeChat app") << QStringLiteral("weixin://dl/scan") << false;
        QTest::newRow("data") << QStringLiteral("data:text/html,hi") << false;
        // Plain http needs two things at once, a loopback host and a place in the set.
        // server.localhost has both, other.localhost lacks the second and open.weixin.qq.com the
        // first. The port plays no part.
        QTest::newRow("http to an allowed loopback host") << QStringLiteral("http://server.localhost:8080/page") << true;
        QTest::newRow("http to another loopback host") << QStringLiteral("http://other.localhost:8080/page") << false;
    }

    void policy()
    {
        QFETCH(QString, url);
        QFETCH(bool, allowed);
        // An empty environment keeps a product server configured on the tester's machine out of
        // the set. The fake host is then added by hand for the two loopback rows.
        QSet<QString> hosts = WeChatLoginNavigationPolicy::standard(QProcessEnvironment()).allowedHosts();
        hosts.insert(serverHost);
        QCOMPARE(WeChatLoginNavigationPolicy(hosts).allows(QUrl(url)), allowed);
    }

    // The configured product server (when its address is accepted) serves
    // the page next to the built-in one; a refused address adds nothing.
    void standardHostsFollowTheConfiguredServer()
    {
        QProcessEnvironment environment;
        environment.insert(QLatin1String(ProductServerAddress::environmentKey), QStringLiteral("http://127.0.0.1:8123"));
        const WeChatLoginNavigationPolicy local = WeChatLoginNavigationPolicy::standard(environment);
        QVERIFY(local.allows(QUrl(QStringLiteral("http://127.0.0.1:8123/wechat"))));
        QVERIFY(local.allows(QUrl(QStringLiteral("https://%1/").arg(ProductServerAddress::builtIn().baseURL().host()))));

        // Inserting under the same key replaces the local address, so the second policy is built
        // from the refused one alone.
        environment.insert(QLatin1String(ProductServerAddress::environmentKey), QStringLiteral("http://example.com"));
        const WeChatLoginNavigationPolicy refused = WeChatLoginNavigationPolicy::standard(environment);
        // The address is tried with https although http was configured, so that a refusal can be
        // put down to the host and not to the scheme.
        QVERIFY(!refused.allows(QUrl(QStringLiteral("https://example.com/"))));
        // The three are WeChat's page host, its resource host and the built-in product server.
        QCOMPARE(refused.allowedHosts().size(), 3);
    }

    // The frame height applies in the main document; the tip is hidden only
    // in WeChat's frames. Refused links reach nothing; a new view starts
    // without the cookies of the last one.
    void pageInTheView()
    {
        const QUrl challenge(origin(serverHost) + QStringLiteral("/challenge"));
        {
            std::unique_ptr<WebViewWindow> window = open(challenge);
            QVERIFY2(window->window, qPrintable(window->warnings.join(u'\n')));
            QVERIFY(window->waitForLoads(1));
            // The frames report by message, which may reach the page after its own load has been
            // counted, so the test waits until both names are in window.tips.
            QVERIFY(QTest::qWaitFor([&] {
                return window->evaluate(QStringLiteral("Object.keys(window.tips).length")).toInt() == 2;
            }, 30000));
            QVERIFY(window->window->grabWindow().save(screenshotPath(QStringLiteral("login-wechat-webview"))));
            // The same element gives three answers: "none" in the frame from the WeChat host,
            // "block" in the product server's frame and "block" in the main page. The hiding thus
            // depends on the frame's host and not on the element's name.
            QCOMPARE(window->evaluate(QStringLiteral("window.tips.wx")).toString(), QStringLiteral("none"));
            QCOMPARE(window->evaluate(QStringLiteral("window.tips.plain")).toString(), QStringLiteral("block"));
            QCOMPARE(window->evaluate(QStringLiteral(
                         "getComputedStyle(document.getElementById('wx_default_tip')).display")).toString(),
                     QStringLiteral("block"));
            // 375px is the height the view gives to the frame in the login container. The other
            // frame keeps 150px, which is what browsers use for an iframe without a height, so the
            // rule did not spread.
            QCOMPARE(window->evaluate(QStringLiteral("getComputedStyle(document.getElementById('wx')).height")).toString(),
                     QStringLiteral("375px"));
            QCOMPARE(window->evaluate(QStringLiteral("getComputedStyle(document.getElementById('plain')).height")).toString(),
                     QStringLiteral("150px"));

            // Refused: a host outside the set, and http to a host that is not loopback.
            const QUrl elsewhere(origin(QStringLiteral("elsewhere.localhost")) + QStringLiteral("/elsewhere"));
            window->evaluate(QStringLiteral("location.href = '%1'").arg(elsewhere.toString()));
            window->evaluate(QStringLiteral("location.href = 'http://open.weixin.qq.com/insecure'"));
            // WeChat's app link, clicked for real.
            const QVariant box = window->evaluate(QStringLiteral(
                "(function () { var r = document.getElementById('weixin').getBoundingClientRect();"
                " return [r.left + r.width / 2, r.top + r.height / 2]; })()"));
            const QVariantList centre = box.toList();
            // Checked before the indexing below, since a failed script would give an empty list.
            QCOMPARE(centre.size(), 2);
            // The page has no margin and the view fills the window, so a position in the page can
            // be used as a position in the window and then mapped to the screen, which is what
            // xdotool expects.
            const QPoint onScreen = window->window->mapToGlobal(QPoint(centre[0].toInt(), centre[1].toInt()));
            // execute() waits for the tool to end and returns its exit code, or a negative number
            // if it can't be started. A missing xdotool therefore fails the test instead of
            // passing as a click without effect.
            QCOMPARE(QProcess::execute(QStringLiteral("xdotool"),
                                       {QStringLiteral("mousemove"), QString::number(onScreen.x()),
                                        QString::number(onScreen.y()), QStringLiteral("click"), QStringLiteral("1")}),
                     0);
            // An allowed page after them: once it is there, the refused ones had their turn.
            const QUrl next(origin(weChatHost) + QStringLiteral("/next"));
            window->evaluate(QStringLiteral("location.href = '%1'").arg(next.toString()));
            QVERIFY(QTest::qWaitFor([&] { return !m_server.requests(QStringLiteral("/next")).isEmpty(); }, 30000));
            QObject *webView = window->view()->property("webView").value<QObject *>();
            // The request arrives before the view has changed its address, so the two are waited
            // for one after the other.
            QVERIFY(QTest::qWaitFor([&] { return webView->property("url").toUrl() == next; }, 30000));
            QVERIFY(m_server.requests(QStringLiteral("/elsewhere")).isEmpty());
            // The missing marker shows that the click on the app link was not passed on to the
            // desktop.
            QVERIFY(!QFile::exists(xdgOpenMarker()));
        }
        // The first window is gone by now, as its block has ended, so this view can't share a
        // living one's session.
        std::unique_ptr<WebViewWindow> reopened = open(challenge);
        QVERIFY(reopened->waitForLoads(1));
        QCOMPARE(m_server.requests(QStringLiteral("/challenge")).size(), 2);
        // The first visit was answered with challenge_session, so a Cookie header in the second
        // request would mean that the first view's session had been carried over.
        QVERIFY(!m_server.requests(QStringLiteral("/challenge")).last().header("Cookie"));

        // A new challenge's page replaces the shown one.
        const QUrl renewed(origin(serverHost) + QStringLiteral("/challenge?renewed=1"));
        reopened->window->setProperty("pageUrl", renewed);
        // The load count goes on from the first page of this same window, hence two.
        QVERIFY(reopened->waitForLoads(2));
        // The record is looked up by path alone while target keeps the query, which is what tells
        // the renewed request from the earlier ones.
        QCOMPARE(m_server.requests(QStringLiteral("/challenge")).last().target, QByteArray("/challenge?renewed=1"));
    }
};

static int runTest(int argc, char *argv[])
{
    // The web engine's set-up has to precede the application object, so this program brings its
    // own start function instead of using a ready-made main.
    WebLoginPages::prepareApplication();
    QGuiApplication app(argc, argv);
    WeChatLoginWebViewTest test;
    return QTest::qExec(&test, argc, argv);
}
ORVANE_TEST_ENTRY(runTest)

#include "tst_wechatloginwebview.moc"
