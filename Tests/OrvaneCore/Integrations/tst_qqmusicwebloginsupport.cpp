// The view-less pieces of QQ Music's web login: modes and start pages, the
// WeChat redirect's code, the stored mode, the cookie rule and the diagnostic
// line.

#include "OrvaneCore/Integrations/QQMusicWebLogin.h"
#include "Support/TestMain.h"

#include <QTest>

// Makes the mode known to Qt's meta-type system, which Qt Test needs of a type it keeps as a table
// column. The macro specialises a Qt template, so it has to stand outside any namespace.
Q_DECLARE_METATYPE(QQMusicOfficialLoginMode)

namespace {

// Sets only the three properties that the cookie rule is tested on; path and expiry keep Qt's
// defaults. A leading dot in the domain stays as given, and the sort order below depends on it.
QNetworkCookie cookie(const char *name, const char *value, const char *domain)
{
    QNetworkCookie made(name, value);
    made.setDomain(QString::fromLatin1(domain));
    return made;
}

} // namespace

class QQMusicWebLoginSupportTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Compares encoded bytes rather than QUrl values, because the exact percent escapes are part
    // of what is checked.
    void startPagesAreTheExactTexts()
    {
        QCOMPARE(QQMusicOfficialLogin::startURL(QQMusicOfficialLoginMode::qq).toEncoded(),
                 QByteArray("https://y.qq.com/portal/pop_login.html"));
        // The return address sits inside the query, so its separators are escaped once, and the
        // address nested inside that one twice: %253A decodes to %3A and only then to a colon. The
        // escaped hash near the end keeps the last word within the href value; a plain one would
        // begin the URL's own fragment.
        QCOMPARE(QQMusicOfficialLogin::startURL(QQMusicOfficialLoginMode::wechat).toEncoded(),
                 QByteArray("https://open.weixin.qq.com/connect/qrconnect?appid=wx48db31d50e334801"
                            "&redirect_uri=https%3A%2F%2Fy.qq.com%2Fportal%2Fwx_redirect.html%3Flogin_type%3D2"
                            "%26surl%3Dhttps%253A%252F%252Fy.qq.com%252F"
                            "&response_type=code&scope=snsapi_login&state=STATE"
                            "&href=https%3A%2F%2Fy.qq.com%2Fmediastyle%2Fmusic_v17%2Fsrc%2Fcss%2Fpopup_wechat.css"
                            "%23wechat_redirect"));
    }

    // These texts are also what the stored preference and the diagnostic line carry. Parsing
    // respects case, so "WeChat" gives an empty optional instead of a mode.
    void modesKeepTheirRawValues()
    {
        QCOMPARE(toString(QQMusicOfficialLoginMode::qq), QStringLiteral("qq"));
        QVERIFY(qqMusicOfficialLoginModeFromString(QStringLiteral("wechat")) == QQMusicOfficialLoginMode::wechat);
        QVERIFY(!qqMusicOfficialLoginModeFromString(QStringLiteral("WeChat")));
    }

    // A code comes out only if the mode is WeChat, the host and the whole path match, login_type
    // is 2 and the code is not blank. The failing rows each break one of these conditions.
    void authorizationCode_data()
    {
        QTest::addColumn<QQMusicOfficialLoginMode>("mode");
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("code"); // empty: no code
        const auto wechat = QQMusicOfficialLoginMode::wechat;
        // The query is decoded before it is trimmed: %20abc123%0A becomes a space, the code and a
        // line feed, and the outer two go.
        QTest::newRow("redirect with blanks around the code")
            << wechat << QStringLiteral("https://y.qq.com/portal/wx_redirect.html?code=%20abc123%0A&login_type=2")
            << QStringLiteral("abc123");
        QTest::newRow("host in capitals") << wechat
                                          << QStringLiteral("https://Y.QQ.COM/portal/wx_redirect.html?login_type=2&code=c1")
                                          << QStringLiteral("c1");
        QTest::newRow("first code counts") << wechat
                                           << QStringLiteral("https://y.qq.com/portal/wx_redirect.html?code=a&code=b&login_type=2")
                                           << QStringLiteral("a");
        QTest::newRow("login type 1") << wechat << QStringLiteral("https://y.qq.com/portal/wx_redirect.html?code=a&login_type=1")
                                      << QString();
        QTest::newRow("no login type") << wechat << QStringLiteral("https://y.qq.com/portal/wx_redirect.html?code=a")
                                       << QString();
        // %20 decodes to one space, which trimming reduces to nothing, so the code counts as
        // absent.
        QTest::newRow("empty code") << wechat << QStringLiteral("https://y.qq.com/portal/wx_redirect.html?code=%20&login_type=2")
                                    << QString();
        QTest::newRow("trailing slash") << wechat
                                        << QStringLiteral("https://y.qq.com/portal/wx_redirect.html/?code=a&login_type=2")
                                        << QString();
        QTest::newRow("other path") << wechat << QStringLiteral("https://y.qq.com/portal/profile.html?code=a&login_type=2")
                                    << QString();
        // This host begins with the expected one but goes on after it. A prefix comparison would
        // accept it; the whole host has to match.
        QTest::newRow("other host") << wechat
                                    << QStringLiteral("https://y.qq.com.example.org/portal/wx_redirect.html?code=a&login_type=2")
                                    << QString();
        QTest::newRow("qq mode") << QQMusicOfficialLoginMode::qq
                                 << QStringLiteral("https://y.qq.com/portal/wx_redirect.html?code=a&login_type=2")
                                 << QString();
        // Path and query are right here, but a relative URL has no host to compare.
        QTest::newRow("no host") << wechat << QStringLiteral("/portal/wx_redirect.html?code=a&login_type=2") << QString();
    }

    void authorizationCode()
    {
        QFETCH(QQMusicOfficialLoginMode, mode);
        QFETCH(QString, url);
        QFETCH(QString, code);
        const auto found = QQMusicOfficialLogin::authorizationCode(mode, QUrl(url));
        // No row expects an empty code as a result, so an empty cell can stand for the missing
        // optional. A found code comes with the login type, which can only be "2".
        if (code.isEmpty()) {
            QCOMPARE(found, std::nullopt);
        } else {
            QCOMPARE(found, std::optional(QQMusicAuthorizationCode{code, QStringLiteral("2")}));
        }
        // Runs once per row, so a missing address is tried in both modes.
        QCOMPARE(QQMusicOfficialLogin::authorizationCode(mode, std::nullopt), std::nullopt);
    }

    // Anything but the exact text of a known mode falls back to qq: wrong case, no value, or a
    // value that is not text.
    void selectedMode_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QQMusicOfficialLoginMode>("mode");
        QTest::newRow("wechat") << QVariant(QStringLiteral("wechat")) << QQMusicOfficialLoginMode::wechat;
        QTest::newRow("WeChat") << QVariant(QStringLiteral("WeChat")) << QQMusicOfficialLoginMode::qq;
        QTest::newRow("qq") << QVariant(QStringLiteral("qq")) << QQMusicOfficialLoginMode::qq;
        QTest::newRow("nothing stored") << QVariant() << QQMusicOfficialLoginMode::qq;
        QTest::newRow("another type") << QVariant(true) << QQMusicOfficialLoginMode::qq;
    }

    void selectedMode()
    {
        QFETCH(QVariant, stored);
        QFETCH(QQMusicOfficialLoginMode, mode);
        InMemoryKeyValueStore defaults;
        // The value is written with its own type, so the boolean row really puts a boolean under
        // the key. An invalid QVariant writes nothing and leaves the key absent.
        if (stored.typeId() == QMetaType::QString)
            defaults.setValue(QStringLiteral("qqMusic.authorization.loginMode"), stored.toString());
        else if (stored.typeId() == QMetaType::Bool)
            defaults.setValue(QStringLiteral("qqMusic.authorization.loginMode"), stored.toBool());
        QCOMPARE(toString(QQMusicAuthorizationPreference(defaults).selectedMode()), toString(mode));
    }

    // A header text needs both an account cookie and a key cookie from a QQ domain. Once both are
    // there, other QQ cookies such as theme are joined in too.
    void authorizationCookie_data()
    {
        QTest::addColumn<QList<QNetworkCookie>>("cookies");
        QTest::addColumn<QString>("expected"); // empty: none
        QTest::newRow("account, key and a third cookie, sorted by name")
            << QList<QNetworkCookie>{cookie("uin", "o123", ".qq.com"), cookie("theme", "dark", "y.qq.com"),
                                     cookie("skey", "@abc", ".qq.com")}
            << QStringLiteral("skey=@abc; theme=dark; uin=o123");
        // Both uin cookies stay. Names sort first and domains break the tie: a leading dot comes
        // before a letter, so value 1 precedes value 2 although it was given later.
        QTest::newRow("same name on two QQ domains, by domain")
            << QList<QNetworkCookie>{cookie("uin", "2", "y.qq.com"), cookie("uin", "1", ".qq.com"),
                                     cookie("qm_keyst", "k", "music.qq.com")}
            << QStringLiteral("qm_keyst=k; uin=1; uin=2");
        // Only uin counts. One key's domain merely contains the QQ domain and the other ends in
        // its letters without a dot before them, so the account is left without a key.
        QTest::newRow("other domains are ignored")
            << QList<QNetworkCookie>{cookie("uin", "1", ".qq.com"), cookie("skey", "k", "qq.com.example.org"),
                                     cookie("p_skey", "k", "notqq.com")}
            << QString();
        QTest::newRow("account without key") << QList<QNetworkCookie>{cookie("uin", "1", ".qq.com")} << QString();
        QTest::newRow("key without account") << QList<QNetworkCookie>{cookie("qqmusic_key", "k", ".qq.com")} << QString();
        // A value of one space does not count as a key, so the result is the same as with no key
        // cookie.
        QTest::newRow("blank key value")
            << QList<QNetworkCookie>{cookie("wxuin", "1", ".qq.com"), cookie("skey", " ", ".qq.com")} << QString();
        QTest::newRow("no cookies") << QList<QNetworkCookie>{} << QString();
    }

    void authorizationCookie()
    {
        QFETCH(QList<QNetworkCookie>, cookies);
        QFETCH(QString, expected);
        const std::optional<QString> found = QQMusicWebCookieCollector::authorizationCookie(cookies);
        if (expected.isEmpty())
            QCOMPARE(found, std::nullopt);
        else
            QCOMPARE(found, std::optional(expected));
    }

    void diagnosticLine_data()
    {
        QTest::addColumn<QQMusicOfficialLoginMode>("mode");
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("line");
        // A missing address still yields a full line, with "unknown" in place of the host.
        QTest::newRow("wechat, no URL") << QQMusicOfficialLoginMode::wechat << QString()
                                        << QStringLiteral("[QQMusicAuthorization] mode=wechat host=unknown event=start");
        // The host is printed in lower case, and the path stays out of the line.
        QTest::newRow("qq, host in capitals")
            << QQMusicOfficialLoginMode::qq << QStringLiteral("https://Y.QQ.com/portal/pop_login.html")
            << QStringLiteral("[QQMusicAuthorization] mode=qq host=y.qq.com event=start");
    }

    void diagnosticLine()
    {
        QFETCH(QQMusicOfficialLoginMode, mode);
        QFETCH(QString, url);
        QFETCH(QString, line);
        // An empty cell becomes an absent address, not an empty QUrl, so the first row tests the
        // optional itself.
        const std::optional<QUrl> address = url.isEmpty() ? std::nullopt : std::optional(QUrl(url));
        QCOMPARE(QQMusicAuthorizationDiagnostic::message(mode, address, QStringLiteral("start")), line);
    }
};

ORVANE_TEST_GUILESS_MAIN(QQMusicWebLoginSupportTest)
#include "tst_qqmusicwebloginsupport.moc"
