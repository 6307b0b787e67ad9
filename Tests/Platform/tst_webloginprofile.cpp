// The QQ web login's web store: an off-the-record profile whose QQ cookies are
// kept in the Secret Service, and the cleaner that removes them. Real pages
// from a fake server under .localhost names (Chromium sends those to
// 127.0.0.1); the kept domain is the fake's "qq.localhost".

#include "Integrations/QQMusicWebDataCleaner.h"
#include "Platform/WebLoginProfile.h"
#include "Support/FakeHttpServer.h"
#include "Support/InMemorySecretStore.h"
#include "Support/RunTask.h"
#include "Support/TestMain.h"
#include "Support/WebPageHost.h"
#include "WebLogin/WebLoginPages.h"

#include <QGuiApplication>
#include <QQmlEngine>
#include <QTest>
#include <QtWebEngineQuick/QQuickWebEngineProfile>

using namespace TestSupport;

namespace {

const QString secretKey = QStringLiteral("qqMusic.webLogin.cookies");

WebLoginProfile::Options options(std::chrono::milliseconds saveDelay)
{
    WebLoginProfile::Options options;
    options.keptDomain = QStringLiteral("qq.localhost");
    options.saveDelay = saveDelay;
    return options;
}

FakeResponse pageSetting(const QList<QByteArray> &setCookies)
{
    FakeResponse response = FakeResponse::text("<html><body>page</body></html>", 200, "text/html; charset=utf-8");
    for (const QByteArray &line : setCookies)
        response.headers.append({"Set-Cookie", line});
    return response;
}

QStringList names(const QList<QNetworkCookie> &cookies)
{
    QStringList result;
    for (const QNetworkCookie &cookie : cookies)
        result.append(QString::fromUtf8(cookie.name() + '@' + cookie.domain().toUtf8()));
    result.sort();
    return result;
}

QList<QNetworkCookie> storedCookies(const InMemorySecretStore &store)
{
    const std::optional<QByteArray> data = store.read(secretKey);
    return data ? WebLoginProfile::decode(*data) : QList<QNetworkCookie>();
}

// The Cookie header of the last request of the path, or empty.
QByteArray lastCookieHeader(const FakeHttpServer &server, const QString &path)
{
    const QList<RecordedRequest> requests = server.requests(path);
    return requests.isEmpty() ? QByteArray() : requests.last().header("Cookie").value_or(QByteArray());
}

} // namespace

class WebLoginProfileTest : public QObject
{
    Q_OBJECT

    FakeHttpServer m_server;
    QQmlEngine m_engine;

    QUrl page(const QString &host, const QString &path) const
    {
        return QUrl(QStringLiteral("http://%1:%2%3").arg(host).arg(m_server.port()).arg(path));
    }

    // Loads the page on the profile and waits until the view's load ended;
    // false when it did not, or the server saw no request.
    bool visit(QObject *profile, const QUrl &url)
    {
        const qsizetype before = m_server.requests(url.path()).size();
        WebPageHost host(m_engine, profile, url);
        if (!host.isValid())
            return false;
        if (!QTest::qWaitFor([&host] { return host.finishedLoads() >= 1; }, 30000)) {
            qWarning("no end of the load of %s", qPrintable(url.toString()));
            return false;
        }
        return m_server.requests(url.path()).size() == before + 1;
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_server.route("GET", QStringLiteral("/qq/login"),
                       pageSetting({"uin=o123; Domain=qq.localhost; Path=/",
                                    "qqmusic_key=KEY-SECRET; Path=/; HttpOnly",
                                    "ptcz=abc; Domain=y.qq.localhost; Path=/; Max-Age=86400"}));
        m_server.route("GET", QStringLiteral("/other/set"), pageSetting({"other=value; Path=/"}));
        m_server.route("GET", QStringLiteral("/qq/check"), pageSetting({}));
        m_server.route("GET", QStringLiteral("/other/check"), pageSetting({}));
        m_server.setFallback([](const RecordedRequest &) { return pageSetting({}); });
    }

    // A run signs in; its cookies of the kept domain reach the store in one
    // write (none while the wait lasts, the last one at shutdown), those of
    // another site never; the next run has them at once and sends them.
    void keptCookiesSurviveARestart()
    {
        const auto store = std::make_shared<InMemorySecretStore>();
        {
            WebLoginProfile profile(store, options(std::chrono::hours(1)));
            QVERIFY(!profile.hasProfile());
            // Made through the login pages' library, opened now.
            QObject *webProfile = profile.profile();
            QVERIFY(profile.hasProfile());
            QVERIFY(qobject_cast<QQuickWebEngineProfile *>(webProfile));
            QVERIFY(qobject_cast<QQuickWebEngineProfile *>(webProfile)->isOffTheRecord());
            QVERIFY(visit(webProfile, page(QStringLiteral("y.qq.localhost"), QStringLiteral("/qq/login"))));
            QVERIFY(visit(webProfile, page(QStringLiteral("www.other.localhost"), QStringLiteral("/other/set"))));
            QTRY_COMPARE(names(profile.cookies()),
                         QStringList({QStringLiteral("other@www.other.localhost"), QStringLiteral("ptcz@.y.qq.localhost"),
                                      QStringLiteral("qqmusic_key@y.qq.localhost"), QStringLiteral("uin@.qq.localhost")}));
            QCOMPARE(store->writes(), 0);
        }
        QCOMPARE(store->writes(), 1);
        const QList<QNetworkCookie> kept = storedCookies(*store);
        QCOMPARE(names(kept), QStringList({QStringLiteral("ptcz@.y.qq.localhost"),
                                           QStringLiteral("qqmusic_key@y.qq.localhost"),
                                           QStringLiteral("uin@.qq.localhost")}));
        const auto key = std::find_if(kept.cbegin(), kept.cend(),
                                      [](const QNetworkCookie &cookie) { return cookie.name() == "qqmusic_key"; });
        QVERIFY(key->isHttpOnly());
        QCOMPARE(key->value(), QByteArray("KEY-SECRET"));

        WebLoginProfile next(store, options(std::chrono::hours(1)));
        QObject *webProfile = next.profile();
        // Known before any page ran.
        QCOMPARE(names(next.cookies()), names(kept));
        QVERIFY(visit(webProfile, page(QStringLiteral("y.qq.localhost"), QStringLiteral("/qq/check"))));
        const QByteArray sent = lastCookieHeader(m_server, QStringLiteral("/qq/check"));
        QVERIFY2(sent.contains("uin=o123") && sent.contains("qqmusic_key=KEY-SECRET") && sent.contains("ptcz=abc"),
                 sent.constData());
        QVERIFY(!sent.contains("other="));
        // The host-only key stays on its host; the domain cookie reaches a sub-domain.
        QVERIFY(visit(webProfile, page(QStringLiteral("c.y.qq.localhost"), QStringLiteral("/qq/sub"))));
        const QByteArray subdomain = lastCookieHeader(m_server, QStringLiteral("/qq/sub"));
        QVERIFY2(subdomain.contains("uin=o123") && !subdomain.contains("qqmusic_key"), subdomain.constData());
    }

    // Changes are written after the wait; a cleared login leaves no item.
    void changesAreWrittenAfterTheWait()
    {
        const auto store = std::make_shared<InMemorySecretStore>();
        WebLoginProfile profile(store, options(std::chrono::milliseconds(50)));
        QVERIFY(visit(profile.profile(), page(QStringLiteral("y.qq.localhost"), QStringLiteral("/qq/login"))));
        QTRY_COMPARE(storedCookies(*store).size(), 3);
    }

    // The cleaner deletes the QQ cookies and the item, and no other item;
    // the next login on the same profile is seen and kept again.
    void cleanerRemovesTheQQData()
    {
        const auto store = std::make_shared<InMemorySecretStore>();
        store->write(QStringLiteral("another.item"), "kept");
        WebLoginProfile profile(store, options(std::chrono::milliseconds(50)));
        QObject *webProfile = profile.profile();
        QVERIFY(visit(webProfile, page(QStringLiteral("y.qq.localhost"), QStringLiteral("/qq/login"))));
        QVERIFY(visit(webProfile, page(QStringLiteral("www.other.localhost"), QStringLiteral("/other/set"))));
        QTRY_COMPARE(storedCookies(*store).size(), 3);

        QQMusicWebDataCleaner cleaner(&profile);
        runTask(cleaner.clearQQMusicWebData());
        QCOMPARE(store->keys(), QStringList{QStringLiteral("another.item")});
        QVERIFY(profile.cookies().isEmpty());

        // Clearing the cache restarts the profile's network context a moment
        // later, which drops the other site's cookie as well: wait for that.
        for (int attempt = 0; attempt < 50; ++attempt) {
            if (visit(webProfile, page(QStringLiteral("www.other.localhost"), QStringLiteral("/other/check")))
                && lastCookieHeader(m_server, QStringLiteral("/other/check")).isEmpty())
                break;
        }
        QCOMPARE(lastCookieHeader(m_server, QStringLiteral("/other/check")), QByteArray());
        QVERIFY(visit(webProfile, page(QStringLiteral("y.qq.localhost"), QStringLiteral("/qq/check"))));
        QCOMPARE(lastCookieHeader(m_server, QStringLiteral("/qq/check")), QByteArray());
        QCOMPARE(store->read(secretKey), std::nullopt);

        QVERIFY(visit(webProfile, page(QStringLiteral("y.qq.localhost"), QStringLiteral("/qq/login"))));
        QTRY_COMPARE(storedCookies(*store).size(), 3);
    }

    // Before any web view made the profile, only the item goes; no web
    // engine profile is made for it.
    void cleanerWithoutProfileRemovesTheItem()
    {
        const auto store = std::make_shared<InMemorySecretStore>();
        store->write(secretKey, WebLoginProfile::encode(QNetworkCookie::parseCookies("uin=o1; Domain=.qq.localhost")));
        WebLoginProfile profile(store, options(std::chrono::milliseconds(50)));
        QQMusicWebDataCleaner cleaner(&profile);
        runTask(cleaner.clearQQMusicWebData());
        QCOMPARE(store->read(secretKey), std::nullopt);
        QVERIFY(!profile.hasProfile());
    }

    // Without a Secret Service the login works and nothing is kept.
    void withoutSecretServiceNothingIsKept()
    {
        const auto store = std::make_shared<InMemorySecretStore>();
        store->failWith(SecretStore::unavailable);
        {
            WebLoginProfile profile(store, options(std::chrono::milliseconds(50)));
            QVERIFY(visit(profile.profile(), page(QStringLiteral("y.qq.localhost"), QStringLiteral("/qq/login"))));
            QTRY_COMPARE(profile.cookies().size(), 3);
            QQMusicWebDataCleaner cleaner(&profile);
            runTask(cleaner.clearQQMusicWebData());
            QCOMPARE(profile.cookies().size(), 0);
        }
        QCOMPARE(store->writes(), 0);
    }

    // Expired and foreign cookies in the item are not set back.
    void restoreSkipsExpiredAndForeignCookies()
    {
        const auto store = std::make_shared<InMemorySecretStore>();
        QList<QNetworkCookie> cookies = QNetworkCookie::parseCookies("uin=o1; Domain=.qq.localhost; Path=/");
        cookies += QNetworkCookie::parseCookies("skey=old; Domain=.qq.localhost; Path=/; Expires=Wed, 01 Jan 2020 00:00:00 GMT");
        cookies += QNetworkCookie::parseCookies("foreign=1; Domain=.other.localhost; Path=/");
        store->write(secretKey, WebLoginProfile::encode(cookies));
        WebLoginProfile profile(store, options(std::chrono::milliseconds(50)));
        profile.profile();
        QCOMPARE(names(profile.cookies()), QStringList{QStringLiteral("uin@.qq.localhost")});
    }

    void undecodableItemRestoresNothing()
    {
        const auto store = std::make_shared<InMemorySecretStore>();
        store->write(secretKey, "not json");
        WebLoginProfile profile(store, options(std::chrono::milliseconds(50)));
        profile.profile();
        QVERIFY(profile.cookies().isEmpty());
    }
};

static int runTest(int argc, char *argv[])
{
    WebLoginPages::prepareApplication();
    QGuiApplication app(argc, argv);
    WebLoginProfileTest test;
    return QTest::qExec(&test, argc, argv);
}
ORVANE_TEST_ENTRY(runTest)

#include "tst_webloginprofile.moc"
