// The login sheet in the real main window, the central state's account flow
// on a fake account server: the WeChat attempt that starts by itself, its
// challenge page, an expired QR code and its retry, switching to the phone
// form and back, closing while connecting, a phone login typed into the real
// fields, the links and help, and no session token or page cookie in any
// file under the test's home and XDG folders. Screenshots under
// <build>/screenshots (login-*.png).

#include "Orvane/State/AccountFlowTestSupport.h"
#include "Platform/RecordingDesktopServices.h"
#include "Support/GeneratedShaders.h"
#include "Support/MappedLibraries.h"
#include "Support/TempFolder.h"
#include "Support/XcbTestMain.h"

#include "Support/AccountViewsWindow.h"

#include "ViewModels/AccountSettingsViewModel.h"
#include "ViewModels/LoginViewModel.h"

#include <QDirIterator>
#include <QFont>
#include <QQuickStyle>

using namespace AccountFlowTesting;

namespace {

// What the window is built on, made first.
struct SceneParts
{
    AccountFlow flow;
    std::shared_ptr<RecordingDesktopServices> desktop = std::make_shared<RecordingDesktopServices>();

    AccountViewsModel::Services services()
    {
        AccountViewsModel::Services services;
        services.desktop = desktop;
        services.clock = flow.clock;
        services.sleeper = flow.sleeper;
        return services;
    }
};

// The main window over the account flow; links are recorded.
struct Scene : SceneParts, AccountViewsWindow
{
    Scene() : AccountViewsWindow(flow.start(), services()) {}

    AppState &state() { return *flow.state; }
    LoginViewModel *sheet() const { return views->loginView(); }
    bool panelIs(const QString &panel) const
    {
        return waitUntil([&] { return sheet() && sheet()->weChatPanel() == panel; });
    }
    int weChatStarts() const { return int(flow.requestPaths().count(QStringLiteral("auth/wechat/start"))); }
};

// Files under `folder` whose bytes hold `secret`.
QStringList filesHolding(const QString &folder, const QByteArray &secret)
{
    QStringList found;
    QDirIterator files(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        if (file.open(QIODevice::ReadOnly) && file.readAll().contains(secret))
            found.append(file.fileName());
    }
    return found;
}

} // namespace

class LoginViewTest : public QObject
{
    Q_OBJECT

    TestSupport::FreshShaderCache m_shaderCache;

    TestSupport::TempFolder m_home;

private Q_SLOTS:
    void cleanupTestCase()
    {
        // Every effect the views above drew used a shader baked with the program.
        const QStringList generated = m_shaderCache.generatedShaders();
        QVERIFY2(generated.isEmpty(), qPrintable(generated.join(QLatin1Char(' '))));
    }

    void initTestCase()
    {
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        QQuickStyle::setStyle(QStringLiteral("Basic"));
        qputenv("ORVANE_AUDIO_SINK", "fakesink sync=true");
        // Everything the run writes for the listener lands here.
        qputenv("HOME", m_home.path().toUtf8());
        qputenv("XDG_CONFIG_HOME", m_home.filePath(QStringLiteral("config")).toUtf8());
        qputenv("XDG_DATA_HOME", m_home.filePath(QStringLiteral("data")).toUtf8());
        // (The cache folder is m_shaderCache's.)
        qputenv("XDG_STATE_HOME", m_home.filePath(QStringLiteral("state")).toUtf8());
    }

    // Opening starts an attempt without a click; its page; an expired QR
    // code with its retry; the phone form and back; the links and help.
    void theWeChatPanel()
    {
        Scene scene;
        QVERIFY(scene.window);
        QVERIFY(QTest::qWaitForWindowExposed(scene.window));
        AppState &state = scene.state();
        QVERIFY(!scene.item(QStringLiteral("LoginView")));

        scene.flow.server.injectFault(QStringLiteral("auth/wechat/start"), FakeAccountServer::Fault::stall());
        state.requestAccountLogin();
        QVERIFY(waitUntil([&] { return scene.item(QStringLiteral("LoginView")) != nullptr; }));
        QVERIFY(scene.panelIs(QStringLiteral("connecting")));
        QVERIFY(scene.shown(QStringLiteral("weChatConnecting")));
        QCOMPARE(scene.text(QStringLiteral("weChatConnectingText")), QStringLiteral("正在连接微信…"));
        QCOMPARE(scene.shown(QStringLiteral("loginCard"))->width(), 460.0);
        QCOMPARE(scene.text(QStringLiteral("loginTitle")), QStringLiteral("登录鸥帆 FM"));
        QCOMPARE(scene.text(QStringLiteral("loginSwitchText")), QStringLiteral("切换至手机号登录"));
        // The sheet fades in: the picture shows it once it is fully there.
        QVERIFY(scene.still(scene.shown(QStringLiteral("loginLayer"))));
        QVERIFY(scene.shown(QStringLiteral("weChatConnectingSpinner")));
        QVERIFY(scene.shoot(QStringLiteral("login-wechat-connecting")));

        // "获取微信登录二维码" after a failed start, then the page.
        scene.flow.server.stop();
        QVERIFY(scene.panelIs(QStringLiteral("retry")));
        QCOMPARE(scene.text(QStringLiteral("weChatErrorText")), QStringLiteral("微信登录暂时不可用，请稍后重试。"));
        QVERIFY(scene.shoot(QStringLiteral("login-wechat-unavailable")));
        QVERIFY2(scene.warnings.isEmpty(), qPrintable(scene.warnings.join(u'\n')));
    }

    // The page is the login pages' library's (Qt WebEngine): not loaded with
    // the window or the sheet's other panels (no earlier test here shows a
    // page), opened for the first page.
    void aChallengeExpiresAndARetryShowsANewOne()
    {
        Scene scene;
        QVERIFY(QTest::qWaitForWindowExposed(scene.window));
        QVERIFY(!TestSupport::hasMapped(TestSupport::mappedFileNames(), QStringLiteral("libQt6WebEngineCore.so")));
        AppState &state = scene.state();
        state.requestAccountLogin();
        QVERIFY(scene.panelIs(QStringLiteral("web")));
        QCOMPARE(scene.weChatStarts(), 1);
        const WeChatLoginChallenge first = *state.weChatLoginChallenge();
        QCOMPARE(scene.sheet()->challengePageURL(), first.authorizationPageURL);
        QVERIFY(scene.shown(QStringLiteral("weChatWebViewLoader")));
        QTRY_COMPARE(scene.shown(QStringLiteral("weChatWebViewLoader"))->property("status").toInt(), 1); // Loader.Ready
        QVERIFY(TestSupport::hasMapped(TestSupport::mappedFileNames(), QStringLiteral("libQt6WebEngineCore.so")));
        QCOMPARE(scene.shown(QStringLiteral("weChatWebViewLoader"))->property("source").toUrl(),
                 QUrl(LoginViewModel::webViewSource()));
        QVERIFY(scene.shoot(QStringLiteral("login-wechat-page")));

        // The poll finds the QR code expired: the text and the button, no page.
        scene.flow.server.setWeChatLoginStatus(first.challengeID, QStringLiteral("expired"));
        QVERIFY(waitUntil([&] {
            scene.flow.sleeper->wake();
            return state.accountLoginErrorMessage().has_value();
        }));
        QVERIFY(scene.panelIs(QStringLiteral("retry")));
        QVERIFY(state.weChatLoginChallenge()); // still published, not shown
        QCOMPARE(scene.text(QStringLiteral("weChatErrorText")), QStringLiteral("登录二维码已失效，请重新扫码。"));
        QVERIFY(scene.shown(QStringLiteral("weChatRetryButton")));
        QVERIFY(scene.shoot(QStringLiteral("login-wechat-expired")));

        QVERIFY(scene.click(QStringLiteral("weChatRetryButton")));
        QVERIFY(scene.panelIs(QStringLiteral("web")));
        QVERIFY(state.weChatLoginChallenge()->challengeID != first.challengeID);
        QCOMPARE(scene.weChatStarts(), 2);

        // Switching to the phone form clears the attempt; back shows a new QR code.
        QVERIFY(scene.click(QStringLiteral("loginSwitchButton")));
        QVERIFY(waitUntil([&] { return scene.item(QStringLiteral("PhoneCodeForm")) != nullptr; }));
        QVERIFY(!state.weChatLoginChallenge());
        QVERIFY(!state.isStartingAccountLogin());
        QVERIFY(!state.accountLoginErrorMessage());
        QCOMPARE(scene.text(QStringLiteral("loginSwitchText")), QStringLiteral("切换至微信登录"));
        QCOMPARE(scene.shown(QStringLiteral("loginCard"))->width(), 460.0);
        QQuickItem *area = scene.shown(QStringLiteral("loginArea"));
        QCOMPARE(area->width(), 300.0);
        QVERIFY(area->height() >= 300.0);
        QCOMPARE(scene.text(QStringLiteral("verifyTitle")), QStringLiteral("登录"));
        QVERIFY(scene.shoot(QStringLiteral("login-phone")));
        QCOMPARE(scene.weChatStarts(), 2);
        QVERIFY(scene.click(QStringLiteral("loginSwitchButton")));
        QVERIFY(scene.panelIs(QStringLiteral("web")));
        QCOMPARE(scene.weChatStarts(), 3);

        // The consent links and help, with their exact addresses.
        QVERIFY(scene.click(QStringLiteral("termsLink")));
        QVERIFY(scene.click(QStringLiteral("privacyLink")));
        QVERIFY(scene.click(QStringLiteral("loginHelpButton")));
        QCOMPARE(scene.desktop->opened, (QList<QUrl>{QUrl(QStringLiteral("https://www.orvane.invalid/terms.html")),
                                                     QUrl(QStringLiteral("https://www.orvane.invalid/privacy.html"))}));
        QCOMPARE(scene.desktop->openedLinks,
                 QStringList{QStringLiteral(
                     "mailto:support@orvane.invalid?subject=%E9%B8%A5%E5%B8%86FM%E7%99%BB%E5%BD%95%E9%97%AE%E9%A2%98")});
        // A mail program took it: no address in the sheet.
        QVERIFY(!scene.item(QStringLiteral("loginHelpAddress")));

        // No mail program: the address shows, selectable to copy.
        scene.desktop->failingSchemes.insert(QStringLiteral("mailto"));
        QVERIFY(scene.click(QStringLiteral("loginHelpButton")));
        QCOMPARE(scene.desktop->openedLinks.size(), 2);
        QVERIFY(waitUntil([&] { return scene.item(QStringLiteral("loginHelpAddress")) != nullptr; }));
        QQuickItem *address = scene.item(QStringLiteral("loginHelpAddress"));
        QCOMPARE(address->property("text").toString(),
                 QStringLiteral("未能打开邮件程序。登录遇到问题，请发邮件至 support@orvane.invalid"));
        QCOMPARE(address->property("selectByMouse").toBool(), true);
        QVERIFY(scene.shoot(QStringLiteral("login-help-address")));

        // Closing: the dialog goes, the attempt stops.
        QVERIFY(scene.click(QStringLiteral("loginCloseButton")));
        QVERIFY(!state.isShowingLoginDialog());
        QVERIFY(!state.weChatLoginChallenge());
        QVERIFY(!state.hasAccountLoginPolling());
        QVERIFY(waitUntil([&] { return scene.item(QStringLiteral("LoginView")) == nullptr; }));
        QVERIFY2(scene.warnings.isEmpty(), qPrintable(scene.warnings.join(u'\n')));
    }

    // Closed while "正在连接微信…": a challenge that arrives later is not
    // published, and the next opening starts afresh.
    void closingWhileConnectingPublishesNothing()
    {
        Scene scene;
        QVERIFY(QTest::qWaitForWindowExposed(scene.window));
        AppState &state = scene.state();
        scene.flow.server.injectFault(QStringLiteral("auth/wechat/start"), FakeAccountServer::Fault::stall());
        state.requestAccountLogin();
        QVERIFY(scene.panelIs(QStringLiteral("connecting")));
        QVERIFY(waitUntil([&] { return scene.weChatStarts() == 1; }));
        QVERIFY(scene.click(QStringLiteral("loginCloseButton")));
        QVERIFY(!state.isShowingLoginDialog());
        QVERIFY(!state.isStartingAccountLogin());
        // The held answer breaks off now; nothing of it is published.
        scene.flow.server.stop();
        QTest::qWait(300);
        QVERIFY(!state.weChatLoginChallenge());
        QVERIFY(!state.accountLoginErrorMessage());
        QVERIFY(!state.isStartingAccountLogin());
        QVERIFY(!scene.item(QStringLiteral("LoginView")));
    }

    // A phone login typed into the real fields closes the sheet, the account
    // row names the account, and no file keeps the token or a page cookie.
    void aPhoneLoginThroughTheFields()
    {
        Scene scene;
        QVERIFY(QTest::qWaitForWindowExposed(scene.window));
        AppState &state = scene.state();
        state.requestAccountLogin();
        QVERIFY(scene.panelIs(QStringLiteral("web")));
        QVERIFY(scene.click(QStringLiteral("loginSwitchButton")));
        QVERIFY(waitUntil([&] { return scene.item(QStringLiteral("phoneField")) != nullptr; }));
        QVERIFY(scene.type(QStringLiteral("phoneField"), QStringLiteral("13800138000")));
        QVERIFY(scene.click(QStringLiteral("resendButton")));
        QVERIFY(waitUntil([&] { return scene.text(QStringLiteral("phoneFormMessage")) == QStringLiteral("验证码已发送。"); }));
        QCOMPARE(scene.text(QStringLiteral("resendTitle")), QStringLiteral("60 秒后重发"));
        QVERIFY(waitUntil([&] { return scene.item(QStringLiteral("codeField"))->hasActiveFocus(); }));
        for (const QChar digit : FakeAccountServer::defaultPhoneCode)
            QTest::keyClick(scene.window, digit.toLatin1());
        QVERIFY(scene.shoot(QStringLiteral("login-phone-code-sent")));
        // The sheet's text sizes: the fields in the body size, the status line
        // and the consent line in the callout size, the footnote smaller.
        const QList<std::pair<const char *, int>> sizes{{"phoneField", 13}, {"codeField", 13}, {"phoneFormMessage", 12},
                                                         {"phoneFormFootnote", 10}, {"consentLead", 12}, {"loginTitle", 28}};
        for (const auto &[name, size] : sizes)
            QVERIFY2(scene.item(QString::fromLatin1(name))->property("font").value<QFont>().pixelSize() == size, name);
        QTest::keyClick(scene.window, Qt::Key_Return);

        QVERIFY(waitUntil([&] { return !state.isShowingLoginDialog(); }));
        QVERIFY(waitUntil([&] { return scene.item(QStringLiteral("LoginView")) == nullptr; }));
        QVERIFY(state.accountState().isAuthenticated());
        AccountSettingsViewModel *row = scene.views->accountSettings();
        QCOMPARE(row->rowKind(), QStringLiteral("account"));
        QCOMPARE(row->title(), QStringLiteral("鸥帆 FM 用户"));
        QCOMPARE(row->detail(), QStringLiteral("138****8000"));

        const std::optional<QString> token = scene.flow.session->loadSessionToken();
        QVERIFY(token && !token->isEmpty());
        QCOMPARE(filesHolding(m_home.path(), token->toUtf8()), QStringList());
        QCOMPARE(filesHolding(m_home.path(), scene.flow.server.challengePageCookie().toUtf8()), QStringList());
        QVERIFY2(scene.warnings.isEmpty(), qPrintable(scene.warnings.join(u'\n')));
    }
};

ORVANE_XCB_TEST_MAIN(LoginViewTest)
#include "tst_loginview.moc"
