// QQ Music's web login in the real view on the QQ web login's store: pages of
// a fake server under .localhost names stand in for QQ Music and WeChat
// (Chromium sends those names to 127.0.0.1); the hand-overs go to the fake
// product server through a central state in test mode.

#include "Orvane/Integrations/IntegrationTestSupport.h"
#include "Support/CategoryLog.h"
#include "Support/FakeHttpServer.h"
#include "Support/InMemorySecretStore.h"
#include "Support/RunTask.h"
#include "Support/TempFolder.h"
#include "Support/TestMain.h"
#include "Support/WebViewWindow.h"

#include "Platform/WebLoginProfile.h"
#include "WebLogin/WebLoginPages.h"
#include "WebLoginEngine/QQMusicLoginCoordinator.h"

#include <QDirIterator>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTest>

using namespace TestSupport;
using IntegrationTesting::Harness;

namespace {

const QString webHost = QStringLiteral("y.qq.localhost");
const QString weChatHost = QStringLiteral("open.weixin.qq.localhost");
// The tests look for this value again afterwards: diagnosticLines() in the log lines and
// noCookieOnDisk() in the files under the test's home. It therefore has to stay distinctive enough
// not to turn up there by chance.
const QByteArray keyValue = "KEY-7d1e5c-SECRET";

// Each entry of setCookies is appended as a header line of its own. Set-Cookie can't be folded
// into one comma-joined header the way other repeated headers can, so two cookies need two lines.
FakeResponse html(QByteArray body, const QList<QByteArray> &setCookies = {})
{
    FakeResponse response = FakeResponse::text(std::move(body), 200, "text/html; charset=utf-8");
    for (const QByteArray &line : setCookies)
        response.headers.append(std::pair<QByteArray, QByteArray>("Set-Cookie", line));
    return response;
}

// Swaps the coordinator's built-in https hosts for the fake ones. The port is a parameter so that
// a test can aim the same site at m_pages or, with closedPort(), at an address where nothing
// answers. The scheme has to be http here, which navigationRules() shows being refused when no
// site is set.
QVariantMap siteOn(quint16 port)
{
    return {{QStringLiteral("scheme"), QStringLiteral("http")},
            {QStringLiteral("port"), int(port)},
            {QStringLiteral("parentDomain"), QStringLiteral("qq.localhost")},
            {QStringLiteral("webHost"), webHost},
            {QStringLiteral("musicDomain"), QStringLiteral("music.qq.localhost")},
            {QStringLiteral("weChatOpenHost"), weChatHost}};
}

// keptDomain has to name the same parent domain as siteOn(), since the login cookies are set under
// qq.localhost. The 20 ms delay keeps a pending save from outlasting a short test.
WebLoginProfile::Options keptOnTheFakeDomain()
{
    WebLoginProfile::Options options;
    options.keptDomain = QStringLiteral("qq.localhost");
    options.saveDelay = std::chrono::milliseconds(20);
    return options;
}

} // namespace

class QQMusicLoginWebViewTest : public QObject
{
    Q_OBJECT

    FakeHttpServer m_pages;

    // The host names all lead to the one fake server and share its port. Routes are registered by
    // method and path without a host, so a page meant to be told apart in the request record needs
    // a path of its own, such as /elsewhere or /after.
    QString origin(const QString &host) const { return QStringLiteral("http://%1:%2").arg(host).arg(m_pages.port()); }

    // The QML text declares required properties, and the map fills them when the window is
    // created; a key missing from the map would leave a required property unset. The profile is
    // passed as a bare pointer and has to outlive the window, which is why the tests declare the
    // profile first: locals are destroyed in reverse order.
    std::unique_ptr<WebViewWindow> open(WebLoginProfile &profile, const QString &mode, const QVariantMap &site)
    {
        return std::make_unique<WebViewWindow>(
            QStringLiteral("required property var store\n    required property string mode\n"
                           "    required property var loginSite"),
            QStringLiteral("QQMusicOfficialLoginWebView { objectName: \"view\"; id: view; anchors.fill: parent; "
                           "webLoginProfile: window.store; loginMode: window.mode; site: window.loginSite }"),
            QVariantMap{{QStringLiteral("store"), QVariant::fromValue<QObject *>(&profile)},
                        {QStringLiteral("mode"), mode},
                        {QStringLiteral("loginSite"), site}});
    }

    // The navigation starts from script inside the page, so it meets the view's rules as a page's
    // own redirect would. The address goes unescaped between single quotes and must not contain a
    // quote or a backslash. Nothing here waits for the page; callers watch the request record, a
    // signal or the load count.
    void navigate(WebViewWindow &window, const QString &address)
    {
        window.evaluate(QStringLiteral("location.href = '%1'").arg(address));
    }

    // The official login view wraps the real web view, so the address is read from the inner
    // object behind its webView property.
    QUrl currentUrl(WebViewWindow &window) const
    {
        return window.view()->property("webView").value<QObject *>()->property("url").toUrl();
    }

private Q_SLOTS:
    // Runs once before the other slots. The pages embed m_pages.port() through origin(), so they
    // are built here rather than as constants. The tests share this server and none of them clears
    // its record, so an exact request count holds only while a single test asks for that path.
    void initTestCase()
    {
        // The two cookies differ on purpose. uin is set for the whole parent domain, while the key
        // has no Domain and so belongs to y.qq.localhost alone. Being HttpOnly, the key can't be
        // read by page script, so finding it in the hand-over shows that it came from the
        // browser's cookie store.
        m_pages.route("GET", QStringLiteral("/portal/pop_login.html"),
                      html("<html><body>login<iframe src=\"" + origin(QStringLiteral("widgets.localhost")).toUtf8()
                               + "/widget\"></iframe></body></html>",
                           {"uin=o10001; Domain=qq.localhost; Path=/",
                            "qqmusic_key=" + keyValue + "; Path=/; HttpOnly"}));
        // Sends uin again with the value it already has, so the cookie is written once more
        // without the login changing.
        m_pages.route("GET", QStringLiteral("/same"),
                      html("<html><body>same</body></html>", {"uin=o10001; Domain=qq.localhost; Path=/"}));
        m_pages.route("GET", QStringLiteral("/changed"),
                      html("<html><body>changed</body></html>", {"uin=o20002; Domain=qq.localhost; Path=/"}));
        m_pages.route("GET", QStringLiteral("/connect/qrconnect"), html("<html><body>QR</body></html>"));
        // The script opens its window while the page loads, without a click, and the target /popup
        // is answered by the fallback.
        m_pages.route("GET", QStringLiteral("/opener"),
                      html("<html><body><script>window.open('" + origin(webHost).toUtf8()
                           + "/popup', '_blank');</script></body></html>"));
        m_pages.route("GET", QStringLiteral("/outdated"),
                      html("<html><body><p>您的浏览器版本过低，请升级</p></body></html>"));
        // Paths without a route, such as /widget, /popup or /elsewhere, still get a proper page. A
        // request that slips past the navigation rules would thus succeed and be recorded, which
        // is what gives the checks for empty request lists their meaning.
        m_pages.setFallback([](const RecordedRequest &) { return html("<html><body>page</body></html>"); });
    }

    // The mainFrame column separates two rules. A top-level page has to be on qq.com or below it,
    // whereas a frame may come from another host: example.com is refused as a page,
    // captcha.example.com is allowed as a frame. Plain http and app schemes are refused in both
    // places.
    void navigationRules_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("mainFrame");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("QQ Music") << QStringLiteral("https://y.qq.com/portal/pop_login.html") << true << true;
        QTest::newRow("QQ login host") << QStringLiteral("https://xui.ptlogin2.qq.com/cgi-bin/xlogin") << true << true;
        QTest::newRow("WeChat login") << QStringLiteral("https://open.weixin.qq.com/connect/qrconnect") << true << true;
        QTest::newRow("parent domain itself") << QStringLiteral("https://qq.com/") << true << true;
        QTest::newRow("blank") << QStringLiteral("about:blank") << true << true;
        QTest::newRow("main frame elsewhere") << QStringLiteral("https://example.com/") << true << false;
        // This row and the next guard the host comparison from both ends. "qq.com.example.com"
        // begins with the parent domain, and "notqq.com" ends with the same letters but without a
        // dot before them, so neither a prefix test nor a bare suffix test would do.
        QTest::newRow("parent domain inside another") << QStringLiteral("https://qq.com.example.com/") << true << false;
        QTest::newRow("look-alike") << QStringLiteral("https://notqq.com/") << true << false;
        QTest::newRow("widget frame elsewhere") << QStringLiteral("https://captcha.example.com/") << false << true;
        QTest::newRow("http on QQ") << QStringLiteral("http://y.qq.com/") << true << false;
        QTest::newRow("http frame") << QStringLiteral("http://captcha.example.com/") << false << false;
        QTest::newRow("WeChat app") << QStringLiteral("weixin://dl/scan") << true << false;
        QTest::newRow("WeChat app frame") << QStringLiteral("weixin://dl/scan") << false << false;
        QTest::newRow("file") << QStringLiteral("file:///etc/passwd") << true << false;
        QTest::newRow("javascript") << QStringLiteral("javascript:alert(1)") << false << false;
        QTest::newRow("nothing") << QString() << true << false;
    }

    // No site is set on this coordinator, so the rows are judged by its built-in hosts and not by
    // the .localhost ones.
    void navigationRules()
    {
        QFETCH(QString, url);
        QFETCH(bool, mainFrame);
        QFETCH(bool, allowed);
        QQMusicLoginCoordinator coordinator;
        QCOMPARE(coordinator.allowsNavigation(QUrl(url), mainFrame), allowed);
    }

    // The session cookies set by the login page (the key HttpOnly) make one
    // hand-over at the product server; the same cookies again make none, a
    // changed one another.
    void cookieHandOver()
    {
        Harness harness;
        AppState &state = *harness.state;
        runTask(state.authorizeQQMusicFromSettings());
        // The server is told not to accept, yet the cookie still has to appear in handOvers(): the
        // test is about what arrives there, not about a completed login.
        harness.server.setAcceptsHandOver(false);

        const auto secrets = std::make_shared<InMemorySecretStore>();
        WebLoginProfile profile(secrets, keptOnTheFakeDomain());
        std::unique_ptr<WebViewWindow> window = open(profile, QStringLiteral("qq"), siteOn(m_pages.port()));
        // Without a window the later calls would dereference null; the joined QML warnings say why
        // creation failed.
        QVERIFY2(window->window, qPrintable(window->warnings.join(u'\n')));
        // The signal is looked up by its text because the view is a QML item and offers no C++
        // member pointer for it. The spy hears only what is emitted after this line.
        QSignalSpy cookies(window->view(), SIGNAL(cookieDetected(QString)));
        QVERIFY(QTest::qWaitFor([&] { return !cookies.isEmpty(); }, 30000));
        const QString cookie = cookies.at(0).at(0).toString();
        // Both cookies travel in one text with qqmusic_key ahead of uin, although the page sets
        // uin first. The order of the headers therefore doesn't show in the result.
        QCOMPARE(cookie, QStringLiteral("qqmusic_key=") + QString::fromLatin1(keyValue) + QStringLiteral("; uin=o10001"));
        runTask(state.submitQQMusicAuthorizationCookie(cookie));
        QCOMPARE(harness.server.handOvers(), QStringList{QStringLiteral("cookie:") + cookie});
        // The page's own widget frame from another host loads.
        QVERIFY(QTest::qWaitFor([&] { return !m_pages.requests(QStringLiteral("/widget")).isEmpty(); }, 30000));

        navigate(*window, origin(webHost) + QStringLiteral("/same"));
        // Waiting until /same has been asked for keeps the next navigation from replacing it
        // before it was sent.
        QVERIFY(QTest::qWaitFor([&] { return !m_pages.requests(QStringLiteral("/same")).isEmpty(); }, 30000));
        navigate(*window, origin(webHost) + QStringLiteral("/changed"));
        QVERIFY(QTest::qWaitFor([&] { return cookies.size() >= 2; }, 30000));
        // Two signals account for the first login and for /changed; a third would mean that
        // rewriting the unchanged uin was taken for a new login. The second text ends in the new
        // uin, after the key that stayed in the store.
        QCOMPARE(cookies.size(), 2);
        QVERIFY(cookies.at(1).at(0).toString().endsWith(QStringLiteral("uin=o20002")));
    }

    // A WeChat redirect that carries a code is cancelled (the page is never
    // asked for) and its code handed on once; a new code again.
    void weChatCodeHandOver()
    {
        WebLoginProfile profile(std::make_shared<InMemorySecretStore>(), keptOnTheFakeDomain());
        std::unique_ptr<WebViewWindow> window = open(profile, QStringLiteral("wechat"), siteOn(m_pages.port()));
        QVERIFY(window->waitForLoads(1));
        // The exact count works because this is the one test that opens the view in WeChat mode.
        QCOMPARE(m_pages.requests(QStringLiteral("/connect/qrconnect")).size(), 1);
        QSignalSpy codes(window->view(), SIGNAL(authorizationCodeDetected(QString, QString)));
        // The address ends in "code=", so the code is simply appended: with C0DE1 the signal has
        // to carry C0DE1 and the login_type, "2".
        const QString redirect = origin(webHost) + QStringLiteral("/portal/wx_redirect.html?login_type=2&code=");

        navigate(*window, redirect + QStringLiteral("C0DE1"));
        // The first code has to be out before the next navigation begins, or the second could
        // supersede the first while it is still pending.
        QVERIFY(QTest::qWaitFor([&] { return !codes.isEmpty(); }, 30000));
        navigate(*window, redirect + QStringLiteral("C0DE2"));
        QVERIFY(QTest::qWaitFor([&] { return codes.size() >= 2; }, 30000));
        QCOMPARE(codes.size(), 2);
        QCOMPARE(codes.at(0), (QVariantList{QStringLiteral("C0DE1"), QStringLiteral("2")}));
        QCOMPARE(codes.at(1), (QVariantList{QStringLiteral("C0DE2"), QStringLiteral("2")}));
        // An empty record shows that the redirect was stopped before any request went out. For the
        // same reason the view still stands on the QR page: a cancelled navigation leaves the
        // current address alone.
        QVERIFY(m_pages.requests(QStringLiteral("/portal/wx_redirect.html")).isEmpty());
        QCOMPARE(currentUrl(*window).path(), QStringLiteral("/connect/qrconnect"));
    }

    // A code reappearing is cancelled again but handed on once; only the
    // WeChat mode reads codes.
    void codeHandedOnOnce()
    {
        // Works on the coordinator without a view. The return value tells whether the address was
        // taken as a code redirect and the navigation is to be cancelled; the spy tells separately
        // whether the code was handed on.
        QQMusicLoginCoordinator coordinator;
        coordinator.setSite(siteOn(m_pages.port()));
        QSignalSpy codes(&coordinator, &QQMusicLoginCoordinator::authorizationCodeDetected);
        const QUrl first(origin(webHost) + QStringLiteral("/portal/wx_redirect.html?code=A&login_type=2"));
        const QUrl second(origin(webHost) + QStringLiteral("/portal/wx_redirect.html?code=B&login_type=2"));
        // The mode has not been set to WeChat yet, so the very address that is accepted two lines
        // further down is left alone.
        QVERIFY(!coordinator.submitAuthorizationCodeIfNeeded(first));
        coordinator.setLoginMode(QStringLiteral("wechat"));
        QVERIFY(coordinator.submitAuthorizationCodeIfNeeded(first));
        QVERIFY(coordinator.submitAuthorizationCodeIfNeeded(first));
        // The query is the same as in the first address but the path is not the redirect page, so
        // a code parameter alone is not enough.
        QVERIFY(!coordinator.submitAuthorizationCodeIfNeeded(QUrl(origin(webHost) + QStringLiteral("/portal/other.html?code=A&login_type=2"))));
        // The hand-over is queued rather than emitted inside the call, so the event loop has to
        // run before the count means anything. Two accepted calls with code A then give one
        // signal, and code B brings the count to two.
        QCoreApplication::processEvents();
        QCOMPARE(codes.size(), 1);
        QVERIFY(coordinator.submitAuthorizationCodeIfNeeded(second));
        QCoreApplication::processEvents();
        QCOMPARE(codes.size(), 2);
        QCOMPARE(codes.at(1), (QVariantList{QStringLiteral("B"), QStringLiteral("2")}));
    }

    // A page that opens a window gets it in the view itself.
    void popUpLoadsInPlace()
    {
        WebLoginProfile profile(std::make_shared<InMemorySecretStore>(), keptOnTheFakeDomain());
        std::unique_ptr<WebViewWindow> window = open(profile, QStringLiteral("qq"), siteOn(m_pages.port()));
        QVERIFY(window->waitForLoads(1));
        navigate(*window, origin(webHost) + QStringLiteral("/opener"));
        // The request proves that the pop-up's address was loaded, and the view's own address then
        // shows where: in place of the opener.
        QVERIFY(QTest::qWaitFor([&] { return !m_pages.requests(QStringLiteral("/popup")).isEmpty(); }, 30000));
        QCOMPARE(currentUrl(*window).path(), QStringLiteral("/popup"));
    }

    // Refused: an app scheme, a file, a main frame on another host.
    void refusedNavigations()
    {
        WebLoginProfile profile(std::make_shared<InMemorySecretStore>(), keptOnTheFakeDomain());
        std::unique_ptr<WebViewWindow> window = open(profile, QStringLiteral("qq"), siteOn(m_pages.port()));
        QVERIFY(window->waitForLoads(1));
        navigate(*window, QStringLiteral("weixin://dl/scan"));
        navigate(*window, QStringLiteral("file:///etc/hostname"));
        navigate(*window, origin(QStringLiteral("elsewhere.localhost")) + QStringLiteral("/elsewhere"));
        // An allowed page goes last as a marker. Once the view has reached /after, the three
        // navigations before it have been dealt with, so the empty record for /elsewhere is not
        // merely a matter of looking too early.
        navigate(*window, origin(webHost) + QStringLiteral("/after"));
        QVERIFY(QTest::qWaitFor([&] { return currentUrl(*window).path() == u"/after"; }, 30000));
        QVERIFY(m_pages.requests(QStringLiteral("/elsewhere")).isEmpty());
    }

    // "版本过低" on a page makes one diagnostic line; a dead server the
    // failure line with Qt's error domain.
    void diagnosticLines()
    {
        // Created before either view so that it catches their lines from the first load on. The
        // profile too lives outside the inner block, since both views use it.
        CategoryLog log("orvane.billing");
        WebLoginProfile profile(std::make_shared<InMemorySecretStore>(), keptOnTheFakeDomain());
        {
            std::unique_ptr<WebViewWindow> window = open(profile, QStringLiteral("qq"), siteOn(m_pages.port()));
            QVERIFY(window->waitForLoads(1));
            navigate(*window, origin(webHost) + QStringLiteral("/outdated"));
            const QString outdated =
                QStringLiteral("info: [QQMusicAuthorization] mode=qq host=y.qq.localhost event=检测到版本过低");
            QVERIFY(QTest::qWaitFor([&] { return log.messages().contains(outdated); }, 30000));
            // A later page finishes after the check of the outdated one.
            navigate(*window, origin(webHost) + QStringLiteral("/after-outdated"));
            // The count runs over the window's whole life: the login page, /outdated and
            // /after-outdated make three.
            QVERIFY(window->waitForLoads(3));
            QCOMPARE(log.messages().count(outdated), 1);
            QVERIFY(log.messages().contains(
                QStringLiteral("info: [QQMusicAuthorization] mode=qq host=y.qq.localhost event=navigation_finished")));
        }
        // Nothing listens on this port, so the connection is refused. The load count still reaches
        // one, which means that a failed load is counted as well.
        std::unique_ptr<WebViewWindow> dead = open(profile, QStringLiteral("qq"), siteOn(closedPort()));
        QVERIFY(dead->waitForLoads(1));
        QVERIFY(QTest::qWaitFor([&] {
            return log.messages().contains(QStringLiteral(
                "info: [QQMusicAuthorization] mode=qq host=y.qq.localhost event=navigation_failed:ConnectionErrorDomain"));
        }, 30000));
        // The login page has put the key into the profile by now, so this goes through the lines
        // of both views to see that its value was not logged.
        for (const QString &line : log.messages())
            QVERIFY2(!line.contains(QString::fromLatin1(keyValue)), qPrintable(line));
    }

    // Cookies kept from an earlier run yield the hand-over at once; taken
    // down before the queued hand-over ran, nothing is handed on.
    void handOverAfterTeardown()
    {
        const auto secrets = std::make_shared<InMemorySecretStore>();
        QList<QNetworkCookie> kept = QNetworkCookie::parseCookies("uin=o1; Domain=.qq.localhost; Path=/");
        kept += QNetworkCookie::parseCookies("skey=s1; Domain=.qq.localhost; Path=/");
        // The store is filled through the profile's own encoder, so the data has the form that the
        // profile reads back at its start.
        secrets->write(QStringLiteral("qqMusic.webLogin.cookies"), WebLoginProfile::encode(kept));
        WebLoginProfile profile(secrets, keptOnTheFakeDomain());
        profile.profile();

        // The pass without stop() is the counter-check: it shows that these cookies do cause a
        // hand-over, so the zero of the first pass comes from stopping and not from an empty
        // store. A fresh coordinator per pass keeps the first from influencing the second.
        for (const bool takenDown : {true, false}) {
            QQMusicLoginCoordinator coordinator;
            coordinator.setSite(siteOn(closedPort()));
            coordinator.setWebLoginProfile(&profile);
            QSignalSpy handedOn(&coordinator, &QQMusicLoginCoordinator::cookieDetected);
            // The scan only queues the hand-over. Calling stop() before processEvents() therefore
            // lands exactly between finding the cookies and reporting them.
            coordinator.scanCookies();
            if (takenDown)
                coordinator.stop();
            QCoreApplication::processEvents();
            QCOMPARE(handedOn.size(), takenDown ? 0 : 1);
        }
    }

    // Nothing of the login reached the disk under the test's home.
    void noCookieOnDisk()
    {
        // Qt Test runs slots in the order of their declaration, so this one has to stay last to
        // see what the earlier logins left behind.
        const QByteArray needle = keyValue;
        for (const QString &folder : {qEnvironmentVariable("HOME"), qEnvironmentVariable("XDG_DATA_HOME"),
                                      qEnvironmentVariable("XDG_CONFIG_HOME"), qEnvironmentVariable("XDG_CACHE_HOME"),
                                      qEnvironmentVariable("XDG_STATE_HOME")}) {
            // Hidden is needed because much of what a program keeps in a home lies in folders
            // whose names begin with a dot.
            QDirIterator files(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
            while (files.hasNext()) {
                QFile file(files.next());
                if (file.open(QIODevice::ReadOnly))
                    QVERIFY2(!file.readAll().contains(needle), qPrintable(file.fileName()));
            }
        }
    }
};

static int runTest(int argc, char *argv[])
{
    // A home of its own, to look at what the web engine wrote there.
    TempFolder home;
    // The folders have to be in the environment before the application and the web engine start
    // and look them up. Each XDG folder is named after its variable, for example XDG_DATA_HOME
    // inside the temporary home.
    qputenv("HOME", home.path().toUtf8());
    for (const char *name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"})
        qputenv(name, (home.path() + u'/' + QLatin1String(name)).toUtf8());
    // Has to come before the application object, as Qt WebEngine needs its set-up done by then.
    // The test object follows the application because its server needs a running Qt, and it is
    // destroyed first.
    WebLoginPages::prepareApplication();
    QGuiApplication app(argc, argv);
    QQMusicLoginWebViewTest test;
    return QTest::qExec(&test, argc, argv);
}
ORVANE_TEST_ENTRY(runTest)

#include "tst_qqmusicloginwebview.moc"
