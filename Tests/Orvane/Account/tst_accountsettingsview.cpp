// The account row of the settings page: the row of each account state as a
// table, then the real QML on the X display with the central state on a fake
// account server: the signed-in row with its picture, binding a number
// through the sheet's fields, logging out, and the other rows. Screenshots
// under <build>/screenshots (login-account-*.png).

#include "Orvane/State/AccountFlowTestSupport.h"
#include "Support/QmlViewWindow.h"
#include "Support/XcbTestMain.h"

#include "ViewModels/AccountSettingsViewModel.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QQuickStyle>

using namespace AccountFlowTesting;

// Registers the type with Qt's meta-type system so that addColumn and QFETCH can carry an
// AccountState through the table. The macro specialises a Qt template, so it has to stand at
// global scope, outside the unnamed namespace below.
Q_DECLARE_METATYPE(AccountState)

namespace {

// The id is built from the provider alone, so two identities of one provider share it: both WeChat
// entries of a row get "id-wechat". The rows about "first of two" therefore rest on list order,
// not on ids.
AccountIdentitySummary identity(const QString &provider, std::optional<QString> hint = std::nullopt,
                                std::optional<QUrl> avatar = std::nullopt)
{
    return AccountIdentitySummary{QStringLiteral("id-") + provider, provider, std::move(hint), std::move(avatar)};
}

// Account id, status and session id are fixed, so the rows made with this differ in nothing but
// the identities and their order.
AccountState signedIn(QList<AccountIdentitySummary> identities)
{
    return AccountState::authenticated(
        AccountSummary{QStringLiteral("acct-1"), QStringLiteral("active"), QStringLiteral("ses-1"), std::move(identities)});
}

// Draws the picture in memory, a white circle on orange, so the test depends on no image file on
// disk.
QByteArray avatarPng()
{
    QImage image(64, 64, QImage::Format_ARGB32);
    image.fill(QColor(0xFF, 0x8A, 0x00));
    QPainter painter(&image);
    painter.setBrush(Qt::white);
    painter.drawEllipse(QRect(16, 12, 32, 32));
    // Ends painting before the image is read. Without this the painter would stay active on the
    // image until the function returns, which is after the save.
    painter.end();
    QByteArray bytes;
    // The buffer writes straight into bytes, which therefore holds the finished PNG once save
    // returns. It has to be open for writing first.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The name accountModel must match the one each test passes to QmlViewWindow. The width leaves 24
// pixels on both sides: in a parent 560 wide the view is 512 wide.
const QString window = QStringLiteral(
    "  AccountSettingsView { x: 24; y: 24; width: parent.width - 48; model: accountModel; presentation: \"standalone\" }\n");

} // namespace

// The table test calls AccountSettingsRow::make directly, without server or QML. The other tests
// each build their own flow, model and window, so no session or typed text passes from one to the
// next.
class AccountSettingsViewTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // Stops the run when another platform plugin was loaded: when initTestCase fails, Qt Test
        // runs none of the test functions.
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        // Qt Quick Controls takes its style when the first QML importing it is loaded, so this has
        // to come before any window is made.
        QQuickStyle::setStyle(QStringLiteral("Basic"));
        qputenv("ORVANE_AUDIO_SINK", "fakesink sync=true");
    }

    // Expected rows by state. When signed in, the first "wechat" identity supplies title and
    // picture and the first "phone" identity supplies the detail. The bind button shows as long as
    // no "phone" identity exists.
    void rowOfEachState_data()
    {
        QTest::addColumn<AccountState>("state");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("detail");
        QTest::addColumn<bool>("showsAvatar");
        // An empty URL in this column means no picture address, because the test reads the row's
        // optional address with an empty URL as its fallback.
        QTest::addColumn<QUrl>("avatar");
        QTest::addColumn<bool>("showsBindPhone");
        QTest::addColumn<QString>("placeholder");

        const QUrl first(QStringLiteral("https://img.example.test/first.png"));
        const QUrl second(QStringLiteral("https://img.example.test/second.png"));
        const QString tile = QStringLiteral("person.crop.circle.fill");

        QTest::newRow("guest") << AccountState::guest() << "guest" << "游客模式"
                               << "登录后，收藏和识别历史会同步到你的账号。" << false << QUrl() << false
                               << "person.crop.circle";
        QTest::newRow("expired") << AccountState::sessionExpired() << "expired" << "登录已失效"
                                 << "登录已过期，请重新登录。" << false << QUrl() << false << "person.crop.circle";
        QTest::newRow("restoring") << AccountState::restoringSession() << "restoring" << "" << "" << false << QUrl()
                                   << false << "person.crop.circle.badge.clock";
        // Signed in with nothing to show: the title falls back to the general user name, the
        // detail to "已登录", and binding a number is offered.
        QTest::newRow("no identities") << signedIn({}) << "account" << "鸥帆 FM 用户" << "已登录" << false << QUrl()
                                       << true << tile;
        QTest::newRow("wechat without a name") << signedIn({identity(QStringLiteral("wechat"), std::nullopt, first)})
                                               << "account" << "微信用户" << "已登录" << true << first << true << tile;
        // The hint keeps its leading and trailing spaces: the row hands the name on as it came,
        // without trimming.
        QTest::newRow("wechat name shown unchanged")
            << signedIn({identity(QStringLiteral("wechat"), QStringLiteral("  小鸥 "), first)}) << "account"
            << "  小鸥 " << "已登录" << true << first << true << tile;
        // The avatar area depends on the WeChat identity, not on its picture: showsAvatar is true
        // although the address is empty, and the symbol is still given.
        QTest::newRow("wechat without a picture") << signedIn({identity(QStringLiteral("wechat"), QStringLiteral("小鸥"))})
                                                  << "account" << "小鸥" << "已登录" << true << QUrl() << true << tile;
        QTest::newRow("first of two wechat")
            << signedIn({identity(QStringLiteral("wechat"), QStringLiteral("一"), first),
                         identity(QStringLiteral("wechat"), QStringLiteral("二"), second)})
            << "account" << "一" << "已登录" << true << first << true << tile;
        // A phone hint goes to the detail and not to the title, which keeps the fallback name. Of
        // two numbers the first in the list is shown.
        QTest::newRow("first of two phones")
            << signedIn({identity(QStringLiteral("phone"), QStringLiteral("138****0001")),
                         identity(QStringLiteral("phone"), QStringLiteral("139****0002"))})
            << "account" << "鸥帆 FM 用户" << "138****0001" << false << QUrl() << false << tile;
        // An identity without a hint still counts as a bound number: the button is gone although
        // the detail has only "已登录" to show.
        QTest::newRow("phone without a hint") << signedIn({identity(QStringLiteral("phone"))}) << "account"
                                              << "鸥帆 FM 用户" << "已登录" << false << QUrl() << false << tile;
        // Providers match by exact case. "WeChat" and "Phone" count as neither, so the row looks
        // like that of an account without identities and still offers binding.
        QTest::newRow("providers compared exactly")
            << signedIn({identity(QStringLiteral("WeChat"), QStringLiteral("大写"), first),
                         identity(QStringLiteral("Phone"), QStringLiteral("138****0001"))})
            << "account" << "鸥帆 FM 用户" << "已登录" << false << QUrl() << true << tile;
    }

    void rowOfEachState()
    {
        QFETCH(AccountState, state);
        QFETCH(QString, kind);
        QFETCH(QString, title);
        QFETCH(QString, detail);
        QFETCH(bool, showsAvatar);
        QFETCH(QUrl, avatar);
        QFETCH(bool, showsBindPhone);
        QFETCH(QString, placeholder);

        const AccountSettingsRow row = AccountSettingsRow::make(state);
        QCOMPARE(row.title, title);
        QCOMPARE(row.detail, detail);
        QCOMPARE(row.showsAvatar, showsAvatar);
        QCOMPARE(row.avatarURL.value_or(QUrl()), avatar);
        QCOMPARE(row.showsBindPhone, showsBindPhone);
        QCOMPARE(row.placeholderSymbol, placeholder);
        // The table writes the kind as a word, translated here. Words other than the first three
        // stand for the account row.
        QCOMPARE(static_cast<int>(row.kind),
                 static_cast<int>(kind == u"guest"       ? AccountSettingsRow::Kind::guest
                                  : kind == u"expired"   ? AccountSettingsRow::Kind::expired
                                  : kind == u"restoring" ? AccountSettingsRow::Kind::restoring
                                                         : AccountSettingsRow::Kind::account));
    }

    // Signed in with WeChat: name and picture; binding a number through the
    // sheet's real fields turns the detail into the number's hint and takes
    // the button away; "退出登录" brings the guest row back without a question.
    void signedInRowBindsANumberAndLogsOut()
    {
        // Declared before the flow and the view, so the picture server is destroyed after them and
        // can answer as long as the window exists.
        FakeHttpServer pictures;
        FakeResponse picture = FakeResponse::text(avatarPng(), 200, "image/png");
        pictures.route("GET", QStringLiteral("/avatar.png"), picture);

        AccountFlow flow;
        flow.server.createAccount(QStringLiteral("acct-7"));
        flow.server.addWeChatIdentity(QStringLiteral("acct-7"), QStringLiteral("鸥帆听众"),
                                      pictures.url(QStringLiteral("/avatar.png")));
        const QString token = flow.server.openSession(QStringLiteral("acct-7"));
        // The stored summary has no identities and an old session id. The name checked below can
        // therefore only come from the server's answer during the restore. It is saved before the
        // flow starts.
        flow.session->saveSession(token, AccountSummary{QStringLiteral("acct-7"), QStringLiteral("active"),
                                                        QStringLiteral("old"), {}});
        AppState &state = flow.start();
        runTask(state.restoreAccountSession());
        QVERIFY(state.accountState().isAuthenticated());

        // Declared before the view, which holds a plain pointer to it, so that the model is
        // destroyed after the QML that uses it.
        AccountSettingsViewModel model(state, flow.clock);
        QmlViewWindow view(window, {{QStringLiteral("accountModel"), QVariant::fromValue(&model)}}, QSize(560, 480));
        QVERIFY(view.window);
        // Clicks, focus and screenshots need a window that is really on the display.
        QVERIFY(QTest::qWaitForWindowExposed(view.window));

        QCOMPARE(view.text(QStringLiteral("accountTitle")), QStringLiteral("鸥帆听众"));
        QCOMPARE(view.text(QStringLiteral("accountDetail")), QStringLiteral("已登录"));
        QQuickItem *avatar = view.item(QStringLiteral("accountAvatarImage"));
        QVERIFY(avatar);
        // The texts can be read at once because the account was restored before the view was
        // built. The picture is still fetched over HTTP, so it has to be waited for.
        QVERIFY(waitUntil([&] { return avatar->property("ready").toBool(); }));
        QVERIFY(view.item(QStringLiteral("bindPhoneButton")));
        QVERIFY(!view.item(QStringLiteral("accountLoginButton")));
        QVERIFY(view.shoot(QStringLiteral("login-account-signed-in")));

        QVERIFY(view.click(QStringLiteral("bindPhoneButton")));
        QVERIFY(waitUntil([&] { return view.item(QStringLiteral("PhoneCodeForm")) != nullptr; }));
        QCOMPARE(view.text(QStringLiteral("verifyTitle")), QStringLiteral("确认绑定"));
        QCOMPARE(view.text(QStringLiteral("phoneFormFootnote")), QStringLiteral("绑定后，可用手机号登录当前账号。"));
        // The full number is typed here. The row later shows it as "138****8000", the first three
        // and last four digits.
        QVERIFY(view.type(QStringLiteral("phoneField"), QStringLiteral("13800138000")));
        QVERIFY(view.click(QStringLiteral("resendButton")));
        QVERIFY(waitUntil([&] { return view.text(QStringLiteral("phoneFormMessage")) == QStringLiteral("验证码已发送。"); }));
        QCOMPARE(view.text(QStringLiteral("resendTitle")), QStringLiteral("60 秒后重发"));
        // The keys below are sent without naming a field, so they go to whatever has focus. Typing
        // before the form has moved the focus to the code field would put the code elsewhere.
        QVERIFY(waitUntil([&] { return view.item(QStringLiteral("codeField"))->hasActiveFocus(); }));
        view.keys(FakeAccountServer::defaultPhoneCode);
        QVERIFY(view.shoot(QStringLiteral("login-account-binding-sheet")));
        QVERIFY(view.click(QStringLiteral("verifyButton")));

        // A successful check closes the sheet without a further click, and the model's flag has to
        // agree with what the QML shows.
        QVERIFY(waitUntil([&] { return view.item(QStringLiteral("PhoneCodeForm")) == nullptr; }));
        QVERIFY(!model.showPhoneBinding());
        QVERIFY(waitUntil([&] { return view.text(QStringLiteral("accountDetail")) == QStringLiteral("138****8000"); }));
        QVERIFY(!view.item(QStringLiteral("bindPhoneButton")));
        // Binding adds a second identity but leaves the title alone: the name still comes from
        // WeChat.
        QCOMPARE(view.text(QStringLiteral("accountTitle")), QStringLiteral("鸥帆听众"));

        QVERIFY(view.click(QStringLiteral("logoutButton")));
        QVERIFY(waitUntil([&] { return view.text(QStringLiteral("accountTitle")) == QStringLiteral("游客模式"); }));
        // Logging out also closes the session on the server. This is read as soon as the guest row
        // appears, so the session must be closed by then.
        QVERIFY(!flow.server.isSessionOpen(token));
        QVERIFY(view.item(QStringLiteral("accountLoginButton")));
        QVERIFY(view.shoot(QStringLiteral("login-account-guest")));

        QVERIFY(view.click(QStringLiteral("accountLoginButton")));
        QVERIFY(state.isShowingLoginDialog());
        // Checked last, so that QML warnings from every step above count. The joined texts become
        // the failure message.
        QVERIFY2(view.warnings.isEmpty(), qPrintable(view.warnings.join(u'\n')));
    }

    // The binding sheet's "关闭" closes it and drops what was typed.
    void closingTheBindingSheetStartsAfresh()
    {
        AccountFlow flow;
        // The account has no identities, so the row shows the fallback name and offers the bind
        // button this test needs.
        flow.server.createAccount(QStringLiteral("acct-8"));
        const QString token = flow.server.openSession(QStringLiteral("acct-8"));
        flow.session->saveSession(token, AccountSummary{QStringLiteral("acct-8"), QStringLiteral("active"),
                                                        QStringLiteral("old"), {}});
        AppState &state = flow.start();
        runTask(state.restoreAccountSession());
        AccountSettingsViewModel model(state, flow.clock);
        QmlViewWindow view(window, {{QStringLiteral("accountModel"), QVariant::fromValue(&model)}}, QSize(560, 480));
        QVERIFY(QTest::qWaitForWindowExposed(view.window));
        QCOMPARE(view.text(QStringLiteral("accountTitle")), QStringLiteral("鸥帆 FM 用户"));

        QVERIFY(view.click(QStringLiteral("bindPhoneButton")));
        QVERIFY(waitUntil([&] { return view.item(QStringLiteral("phoneField")) != nullptr; }));
        // An incomplete number is enough: the test needs some text in the field that would be
        // noticed if it survived the closing.
        QVERIFY(view.type(QStringLiteral("phoneField"), QStringLiteral("139")));
        QVERIFY(view.click(QStringLiteral("phoneBindingCloseButton")));
        QVERIFY(waitUntil([&] { return view.item(QStringLiteral("PhoneCodeForm")) == nullptr; }));
        QVERIFY(view.click(QStringLiteral("bindPhoneButton")));
        QVERIFY(waitUntil([&] { return view.item(QStringLiteral("phoneField")) != nullptr; }));
        QCOMPARE(view.text(QStringLiteral("phoneField")), QString());
        // Typing and closing asked the server for no code. A challenge would exist only after a
        // request to send one.
        QVERIFY(flow.server.phoneChallengeIDs().isEmpty());
    }

    // The rows without an account: expired (the server refused the stored
    // session) and restoring (the check still runs), each drawn for review.
    void expiredAndRestoringRows()
    {
        AccountFlow flow;
        const QString first = flow.storeSession(QStringLiteral("acct-9"));
        AppState &state = flow.start();
        AccountSettingsViewModel model(state, flow.clock);
        // The window is built before the session is checked, so the row has to follow the state
        // changes while it is on display.
        QmlViewWindow view(window, {{QStringLiteral("accountModel"), QVariant::fromValue(&model)}}, QSize(560, 480));
        QVERIFY(QTest::qWaitForWindowExposed(view.window));

        // The token is still stored on this side but no longer valid on the server, which is what
        // turns the restore into an expired session rather than a guest.
        flow.server.revokeSession(first);
        runTask(state.restoreAccountSession());
        QCOMPARE(state.accountState().kind(), AccountState::Kind::sessionExpired);
        QCOMPARE(view.text(QStringLiteral("accountTitle")), QStringLiteral("登录已失效"));
        QCOMPARE(view.text(QStringLiteral("accountDetail")), QStringLiteral("登录已过期，请重新登录。"));
        QVERIFY(view.item(QStringLiteral("accountLoginButton")));
        QVERIFY(view.shoot(QStringLiteral("login-account-expired")));

        // The first session was revoked, so a new one is stored for the second restore.
        flow.storeSession(QStringLiteral("acct-9"));
        // The account request gets no answer, which holds the state in restoring long enough to
        // look at the row.
        flow.server.injectFault(QStringLiteral("account/me"), FakeAccountServer::Fault::stall());
        // Kept in a variable instead of being passed to runTask, which would wait for the stalled
        // request and never reach the checks below.
        auto restoring = state.restoreAccountSession();
        QVERIFY(waitUntil([&] { return view.item(QStringLiteral("accountRestoringText")) != nullptr; }));
        QCOMPARE(view.text(QStringLiteral("accountRestoringText")), QStringLiteral("正在恢复登录…"));
        QVERIFY(view.item(QStringLiteral("accountRestoringSpinner")));
        QVERIFY(view.settle());
        // Finding the item only proves that it exists. At least one nearly white pixel in its area
        // shows that the spinner is drawn.
        QVERIFY(pixelsNear(view.window->grabWindow(), view.item(QStringLiteral("accountRestoringSpinner")), Qt::white) > 0);
        QVERIFY(!view.item(QStringLiteral("accountLoginButton")));
        QVERIFY(!view.item(QStringLiteral("logoutButton")));
        QVERIFY(view.shoot(QStringLiteral("login-account-restoring")));
        // The connection breaks: the stored account is shown.
        flow.server.stop();
        // A broken connection, unlike a refusal, does not end the session: the row returns to the
        // signed-in form with its logout button.
        QVERIFY(waitUntil([&] { return view.item(QStringLiteral("logoutButton")) != nullptr; }));
    }
};

ORVANE_XCB_TEST_MAIN(AccountSettingsViewTest)
#include "tst_accountsettingsview.moc"
