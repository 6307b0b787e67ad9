// The music-service card of the settings page: the row state as a table of
// the central state's values, then the real card
// against the fake product server: loading, the three answers, a retry and
// an authorisation that finds the link already made.

#include "Design/NeonColors.h"
#include "Orvane/Shell/SettingsWindow.h"
#include "ViewModels/MusicServiceSettings.h"
#include "Support/TestMain.h"

#include <QApplication>
#include <QQuickStyle>

using namespace TestSupport;
using namespace AppStateTesting;
using Control = MusicServiceRowState::Control;
using Tone = MusicServiceRowState::Tone;
using Inputs = MusicServiceRowState::Inputs;

// The rowState table keeps a column of Inputs, and QFETCH reads it back by this type, so the
// struct is declared to Qt's meta-type system at global scope.
Q_DECLARE_METATYPE(MusicServiceRowState::Inputs)

namespace {

// Both names pick a row of the card in the window helper's calls, such as serviceStatus and
// serviceButton.
const QString netEase = QStringLiteral("NetEaseLogo");
const QString qqMusic = QStringLiteral("QQMusicLogo");

// The colour comes in by value, so building an expected colour leaves the shared palette
// untouched.
QColor alpha(QColor color, float value)
{
    color.setAlphaF(value);
    return color;
}

} // namespace

class MusicServiceSettingsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs once before the other tests. The style has to be chosen before any QML that uses Qt
    // Quick Controls is loaded.
    void initTestCase()
    {
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        QQuickStyle::setStyle(QStringLiteral("Basic"));
    }

    // Inputs is filled by position. Going by the rows, the order is: status known, authorised,
    // account name, failure, prompt open, starting, identity present. Inputs{} takes the struct's
    // defaults, which cannot all be false and empty, because the last row spells out those values
    // and expects a failure instead of loading.
    void rowState_data()
    {
        QTest::addColumn<Inputs>("inputs");
        QTest::addColumn<QString>("text");
        QTest::addColumn<Tone>("tone");
        QTest::addColumn<Control>("control");
        const std::optional<QString> failure(QStringLiteral("网易云音乐授权状态检查失败：超时"));
        QTest::newRow("loading") << Inputs{} << QStringLiteral("加载中…") << Tone::plain << Control::progress;
        // Text and control follow the open prompt while the tone still follows the failure, so the
        // three results are not chosen by one shared case.
        QTest::newRow("prompt with an error")
            << Inputs{false, false, std::nullopt, failure, true, false, true} << QStringLiteral("正在授权…")
            << Tone::failed << Control::progress;
        // A start in progress outranks the known status for text and control, yet the tone stays
        // that of the authorised account.
        QTest::newRow("starting over an authorised status")
            << Inputs{true, true, QStringLiteral("小明"), std::nullopt, false, true, true} << QStringLiteral("正在授权…")
            << Tone::authorized << Control::progress;
        QTest::newRow("failed") << Inputs{false, false, std::nullopt, failure, false, false, true}
                                << QStringLiteral("状态获取失败") << Tone::failed << Control::retry;
        QTest::newRow("authorised with a name")
            << Inputs{true, true, QStringLiteral("小明"), std::nullopt, false, false, true}
            << QStringLiteral("已授权：小明") << Tone::authorized << Control::revoke;
        QTest::newRow("authorised without name")
            << Inputs{true, true, std::nullopt, std::nullopt, false, false, true} << QStringLiteral("已授权：当前账号")
            << Tone::authorized << Control::revoke;
        // The optional holds an empty string here, which differs from no name: the fallback to
        // 当前账号 applies only to an absent optional, so nothing follows the colon.
        QTest::newRow("authorised with an empty name")
            << Inputs{true, true, QString(), std::nullopt, false, false, true} << QStringLiteral("已授权：")
            << Tone::authorized << Control::revoke;
        QTest::newRow("not authorised") << Inputs{true, false, std::nullopt, std::nullopt, false, false, true}
                                        << QStringLiteral("未授权") << Tone::plain << Control::authorize;
        // Apart from the identity flag nothing is set, neither a status nor a failure. Without an
        // identity the row must still leave the loading state and offer a retry.
        QTest::newRow("no installation identity: failed, not loading forever")
            << Inputs{false, false, std::nullopt, std::nullopt, false, false, false} << QStringLiteral("状态获取失败")
            << Tone::failed << Control::retry;
    }

    void rowState()
    {
        QFETCH(Inputs, inputs);
        QFETCH(QString, text);
        QFETCH(Tone, tone);
        QFETCH(Control, control);
        const MusicServiceRowState state = MusicServiceRowState::make(inputs);
        QCOMPARE(state.statusText, text);
        QVERIFY(state.tone == tone);
        QVERIFY(state.control == control);
    }

    // The colours are compared exactly, alpha included, so a changed opacity in toneColor fails
    // here even if the hue stays the same.
    void toneAndButtonColours()
    {
        const auto &palette = NeonColors::palette();
        QCOMPARE(MusicServiceRowState::toneColor(Tone::failed), alpha(palette.red, 0.82f));
        QCOMPARE(MusicServiceRowState::toneColor(Tone::authorized), palette.mint);
        QCOMPARE(MusicServiceRowState::toneColor(Tone::plain), alpha(Qt::white, 0.56f));
        QCOMPARE(MusicServiceRowState::controlTitle(Control::retry), QStringLiteral("重试"));
        QCOMPARE(MusicServiceRowState::controlTitle(Control::revoke), QStringLiteral("解除授权"));
        QCOMPARE(MusicServiceRowState::controlTitle(Control::authorize), QStringLiteral("授权账号"));
    }

    // One window goes through the whole sequence, so each step starts from the state the one
    // before it left. The server's answers are prepared before the settings are shown, because
    // showing them sends the first status requests.
    void theCardFollowsTheServer()
    {
        FakeIntegrationServer server;
        Installation installation;
        SettingsWindow w(installation, server);
        QVERIFY(w.window);
        server.setLinked(SettingsWindow::Platform::netease, w.installationID(), true, QStringLiteral("小明"));
        // The first status answers wait: both rows load.
        auto netEaseHold = server.hold("GET", FakeIntegrationServer::path(SettingsWindow::Platform::netease, QStringLiteral("status")));
        // This failure is queued for one request. The later retry gets the fake server's ordinary
        // answer, which is an unlinked account.
        server.http().enqueue("GET", FakeIntegrationServer::path(SettingsWindow::Platform::qqmusic, QStringLiteral("status")),
                              FakeResponse::json("{}", 500));
        w.showSettings();
        // The request has reached the server and is being held, so the loading text checked next
        // cannot vanish before the pictures are taken.
        QVERIFY(netEaseHold.waitUntilArrived());
        QVERIFY(waitUntil([&] { return w.serviceStatus(netEase) == QStringLiteral("加载中…"); }));
        QVERIFY(w.showsProgress(netEase));
        // The progress indicator takes the button's place, so there is nothing to click while a
        // check runs.
        QVERIFY(!w.serviceButton(netEase));
        // The card lies below the fold of the page: the pictures show it.
        WindowDriver::scrollTo(w.item(QStringLiteral("musicServiceSettingsCard")));
        w.shoot(QStringLiteral("settings-music-services-loading"));
        // The progress indicator really draws, in mint.
        QVERIFY(pixelsNear(w.window->grabWindow(), findVisibleItem(w.serviceRow(netEase), QStringLiteral("musicServiceProgress")),
                           NeonColors::palette().mint) > 0);

        // A failed check offers a retry.
        QVERIFY(waitUntil([&] { return w.serviceStatus(qqMusic) == QStringLiteral("状态获取失败"); }));
        QCOMPARE(w.serviceButtonText(qqMusic), QStringLiteral("重试"));
        // Only now does the held answer go out, carrying the linked account and its name set at
        // the start.
        netEaseHold.release();
        QVERIFY(waitUntil([&] { return w.serviceStatus(netEase) == QStringLiteral("已授权：小明"); }));
        QCOMPARE(w.serviceButtonText(netEase), QStringLiteral("解除授权"));
        WindowDriver::scrollTo(w.item(QStringLiteral("musicServiceSettingsCard")));
        w.shoot(QStringLiteral("settings-music-services"));

        w.clickItem(w.serviceButton(qqMusic));
        QVERIFY(waitUntil([&] { return w.serviceStatus(qqMusic) == QStringLiteral("未授权"); }));
        QCOMPARE(w.serviceButtonText(qqMusic), QStringLiteral("授权账号"));
        // The failed first check and the retry make two requests; a higher number would mean the
        // row also polls or repeats by itself.
        QCOMPARE(SettingsWindow::requests(server, SettingsWindow::Platform::qqmusic, QStringLiteral("status")).size(), 2);

        // The link was made elsewhere meanwhile: authorising finds it, with no QR panel.
        server.setLinked(SettingsWindow::Platform::qqmusic, w.installationID(), true);
        // setLinked changed only the server, so the row still says 未授权 and this click is an
        // authorisation, not a revocation.
        w.clickItem(w.serviceButton(qqMusic));
        QVERIFY(waitUntil([&] { return w.serviceStatus(qqMusic) == QStringLiteral("已授权：当前账号"); }));
        QVERIFY(!w.state.qqMusicAuthorizationPrompt().has_value());
        // With no start request sent, the authorised text can only come from finding the existing
        // link.
        QCOMPARE(SettingsWindow::requests(server, SettingsWindow::Platform::qqmusic, QStringLiteral("auth/start")).size(), 0);
        QCOMPARE(w.serviceButtonText(qqMusic), QStringLiteral("解除授权"));
    }

    void withoutAnIdentityTheRowsOfferARetry()
    {
        FakeIntegrationServer server;
        Installation installation;
        // An identity store that can neither read nor keep an identity.
        struct NoIdentity final : IdentityValueStoring
        {
            std::optional<QString> read(const QString &) override { return std::nullopt; }
            // Throwing here keeps a newly made identity from being stored, while read reports that
            // there is no earlier one.
            void write(const QString &key, const QString &) override { throw FileError(key, QStringLiteral("read-only")); }
        };
        AppState::Collaborators collaborators = installation.collaborators(server.baseUrl());
        // The store is replaced before the collaborators are moved into AppState, which gets them
        // in its constructor.
        collaborators.billingIdentityStore = std::make_shared<BillingIdentityStore>(std::make_shared<NoIdentity>());
        AppState state(std::move(collaborators), AppState::Mode::testing);
        // Checks the premise: with an identity present, the remaining checks would test an
        // ordinary status request.
        QVERIFY(!state.billingIdentity());
        SettingsPageModel settings(state);
        // The results are read without waiting, as the failure is settled locally and no answer is
        // due.
        settings.pageAppeared();
        QCOMPARE(settings.netEase()->statusText(), QStringLiteral("状态获取失败"));
        QCOMPARE(settings.qqMusic()->buttonTitle(), QStringLiteral("重试"));
        // The button is a retry at this point. Pressing it must end in the same failure and still
        // send nothing, which the empty request list confirms for both rows.
        settings.netEase()->activate();
        QCOMPARE(settings.netEase()->statusText(), QStringLiteral("状态获取失败"));
        QVERIFY(server.http().requests().isEmpty());
    }
};

// The application object must exist before the tests create windows. qExec's result, the number of
// failed tests, becomes the return value.
static int runTest(int argc, char *argv[])
{
    QApplication app(argc, argv);
    MusicServiceSettingsTest test;
    return QTest::qExec(&test, argc, argv);
}
ORVANE_TEST_ENTRY(runTest)

#include "tst_musicservicesettings.moc"
