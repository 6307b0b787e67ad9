// The music-platform authorisation overlays: the QR text decoded as a table,
// the polling loop on injected pauses (a poll's own time plus 2 s, a new QR
// key at once, closing stops it), the QQ Music login mode and its stored
// choice, the hand-overs, then the three overlays in the real main window on
// the fake integration server's states. Screenshots under <build>/screenshots
// (platform-authorization-*.png).

#include "Design/NeonColors.h"
#include "Orvane/Integrations/IntegrationTestSupport.h"
#include "Orvane/State/AccountFlowTestSupport.h"
#include "Support/XcbTestMain.h"

#include "Support/AccountViewsWindow.h"

#include "ViewModels/MusicAuthorizationPanelModel.h"

#include <QBuffer>
#include <QPainter>
#include <QQuickStyle>

using namespace IntegrationTesting;
using namespace TestSupport;
using AccountFlowTesting::HeldSleeper;

namespace {

// A QR-like picture: a fixed pattern of square modules.
QImage qrPicture(int side = 29)
{
    QImage image(side * 8, side * 8, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            const bool finder = (x < 7 && y < 7) || (x >= side - 7 && y < 7) || (x < 7 && y >= side - 7);
            const bool dark = finder ? (x % 6 == 0 || y % 6 == 0 || (x % 6 >= 2 && x % 6 <= 4 && y % 6 >= 2 && y % 6 <= 4))
                                     : ((x * 7 + y * 13 + x * y) % 5 < 2);
            if (dark)
                painter.fillRect(x * 8, y * 8, 8, 8, Qt::black);
        }
    }
    return image;
}

QByteArray png(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QString checkPath(Platform platform)
{
    return FakeIntegrationServer::path(platform, QStringLiteral("auth/check"));
}

qsizetype checks(Harness &harness, Platform platform)
{
    qsizetype count = 0;
    for (const RecordedRequest &request : harness.server.http().requests()) {
        if (QString::fromUtf8(request.path) == checkPath(platform))
            ++count;
    }
    return count;
}

// The real main window with the account views on the harness's state.
struct Window : Harness, AccountViewsWindow
{
    Window() : AccountViewsWindow(*state) {}
};

} // namespace

class MusicAuthorizationPanelsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        QQuickStyle::setStyle(QStringLiteral("Basic"));
        qputenv("ORVANE_AUDIO_SINK", "fakesink sync=true");
    }

    void decodingTheQRText_data()
    {
        QTest::addColumn<QVariant>("text"); // a QString, or nothing
        QTest::addColumn<bool>("decodes");
        const QString base64 = QString::fromLatin1(png(qrPicture()).toBase64());
        QString wrapped;
        for (qsizetype at = 0; at < base64.size(); at += 76)
            wrapped += base64.mid(at, 76) + QStringLiteral("\r\n");
        QTest::newRow("data URL") << QVariant(QStringLiteral("data:image/png;base64,") + base64) << true;
        QTest::newRow("bare Base64") << QVariant(base64) << true;
        QTest::newRow("line breaks inside") << QVariant(wrapped) << true;
        QTest::newRow("a comma inside the header only") << QVariant(QStringLiteral("x,") + base64) << true;
        QTest::newRow("bad Base64") << QVariant(QStringLiteral("data:image/png;base64,@@@@####")) << false;
        QTest::newRow("bytes that are no picture")
            << QVariant(QString::fromLatin1(QByteArray("no picture at all").toBase64())) << false;
        QTest::newRow("truncated picture") << QVariant(QStringLiteral("data:image/png;base64,iVBORw0KGgo=")) << false;
        QTest::newRow("a picture too large") << QVariant(QString::fromLatin1(png(QImage(4000, 8, QImage::Format_Mono)).toBase64()))
                                             << false;
        QTest::newRow("empty") << QVariant(QString()) << false;
        QTest::newRow("absent") << QVariant() << false;
    }

    void decodingTheQRText()
    {
        QFETCH(QVariant, text);
        QFETCH(bool, decodes);
        const std::optional<QString> qr = text.isValid() ? std::optional<QString>(text.toString()) : std::nullopt;
        const std::optional<QImage> image = MusicAuthorizationPanelModel::decodeQRImage(qr);
        QCOMPARE(image.has_value(), decodes);
        if (decodes)
            QCOMPARE(image->convertToFormat(QImage::Format_RGB32), qrPicture());
    }

    // The first poll at once; each next one 2 s after the previous has
    // returned (a 5 s poll: 7 s apart); a new QR key polls at once; closing ends it.
    void thePollingLoop()
    {
        Harness harness;
        AppState &state = *harness.state;
        auto clock = std::make_shared<FixedClock>(Timestamp::fromReferenceSeconds(800'000'000));
        auto sleeper = std::make_shared<HeldSleeper>();
        MusicAuthorizationPanelModel panel(MusicAuthorizationPanelModel::Platform::netEase, state, sleeper);
        QList<double> arrivals;

        FakeIntegrationServer::Hold first = harness.server.hold("GET", checkPath(Platform::netease));
        runTask(state.authorizeNetEaseFromSettings());
        QVERIFY(panel.isActive());
        QVERIFY(first.waitUntilArrived());
        arrivals << clock->now().secondsSinceReferenceDate;
        clock->advance(5); // the poll takes 5 s
        QVERIFY(!sleeper->isWaiting());
        first.release();
        QVERIFY(waitUntil([&] { return sleeper->isWaiting(); }));
        QCOMPARE(sleeper->durations.last(), std::chrono::milliseconds(2000));
        QCOMPARE(checks(harness, Platform::netease), 1);
        clock->advance(2);
        FakeIntegrationServer::Hold second = harness.server.hold("GET", checkPath(Platform::netease));
        sleeper->wake();
        QVERIFY(second.waitUntilArrived());
        arrivals << clock->now().secondsSinceReferenceDate;
        QCOMPARE(arrivals[1] - arrivals[0], 7.0);
        second.release();
        QVERIFY(waitUntil([&] { return sleeper->isWaiting(); }));

        // A new prompt (QR key) polls at once; the old loop's pause is cancelled.
        const QString oldID = panel.promptID();
        runTask(state.authorizeNetEaseFromSettings());
        QVERIFY(panel.promptID() != oldID);
        QVERIFY(waitUntil([&] { return checks(harness, Platform::netease) == 3; }));
        QVERIFY(waitUntil([&] { return sleeper->isWaiting(); }));

        // Closing: no poll after it.
        panel.cancel();
        QVERIFY(!panel.isActive());
        QVERIFY(!sleeper->isWaiting());
        sleeper->wake();
        QTest::qWait(50);
        QCOMPARE(checks(harness, Platform::netease), 3);
    }

    // The QQ Music mode: the stored choice (exactly "wechat" counts), the
    // buttons writing it, and what each mode shows.
    void theQQMusicLoginMode_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QString>("mode");
        QTest::newRow("unset") << QVariant() << "qq";
        QTest::newRow("wechat") << QVariant(QStringLiteral("wechat")) << "wechat";
        QTest::newRow("qq") << QVariant(QStringLiteral("qq")) << "qq";
        QTest::newRow("another string") << QVariant(QStringLiteral("WeChat")) << "qq";
    }

    void theQQMusicLoginMode()
    {
        QFETCH(QVariant, stored);
        QFETCH(QString, mode);
        Harness harness;
        AppState &state = *harness.state;
        if (stored.isValid())
            state.userDefaults().setValue(QQMusicAuthorizationPreference::defaultKey, stored.toString());
        harness.server.setQRImage(QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png(qrPicture()).toBase64()));
        MusicAuthorizationPanelModel panel(MusicAuthorizationPanelModel::Platform::qqMusic, state,
                                           std::make_shared<HeldSleeper>());
        runTask(state.authorizeQQMusicFromSettings());
        QVERIFY(panel.isActive());
        QCOMPARE(panel.loginModeName(), mode);
        QVERIFY(panel.hasQRImage());
        QCOMPARE(panel.showsQRImage(), mode == u"qq");
        QCOMPARE(panel.showsWebLogin(), mode == u"wechat");

        panel.selectLoginMode(QStringLiteral("wechat"));
        QCOMPARE(panel.loginModeName(), QStringLiteral("wechat"));
        QVERIFY(!panel.showsQRImage());
        QVERIFY(panel.showsWebLogin());
        QCOMPARE(panel.explanation(), QStringLiteral("使用微信完成 QQ 音乐登录。确认后会自动继续刚才的收藏操作。"));
        QCOMPARE(state.userDefaults().value(QQMusicAuthorizationPreference::defaultKey),
                 std::optional<KeyValue>(QStringLiteral("wechat")));
        panel.selectLoginMode(QStringLiteral("qq"));
        QCOMPARE(panel.explanation(), QStringLiteral("打开手机 QQ 扫一扫。确认登录后会自动继续刚才的收藏操作。"));
        QCOMPARE(state.userDefaults().value(QQMusicAuthorizationPreference::defaultKey),
                 std::optional<KeyValue>(QStringLiteral("qq")));
        panel.selectLoginMode(QStringLiteral("wechat"));

        // The next overlay opens in the last chosen mode.
        panel.cancel();
        QVERIFY(!panel.isActive());
        runTask(state.authorizeQQMusicFromSettings());
        QCOMPARE(panel.loginModeName(), QStringLiteral("wechat"));
    }

    // What the web login found goes to the central state, which links.
    void handOvers()
    {
        Harness harness;
        AppState &state = *harness.state;
        harness.server.setAcceptsHandOver(true);
        MusicAuthorizationPanelModel panel(MusicAuthorizationPanelModel::Platform::qqMusic, state,
                                           std::make_shared<HeldSleeper>());
        panel.submitCookie(QStringLiteral("uin=1")); // no prompt: nothing is sent
        runTask(state.authorizeQQMusicFromSettings());
        panel.submitAuthorizationCode(QStringLiteral("wx-code"), QStringLiteral("2"));
        QVERIFY(waitUntil([&] { return !state.qqMusicAuthorizationPrompt(); }));
        QCOMPARE(harness.server.handOvers(), QStringList{QStringLiteral("code:wx-code:2")});
    }

    // The three overlays in the window: loading, NetEase with and without a
    // QR code, QQ Music in both modes, both prompts at once.
    void theOverlaysInTheWindow()
    {
        Window w;
        QVERIFY(w.window);
        QVERIFY(QTest::qWaitForWindowExposed(w.window));
        AppState &state = *w.state;
        const QString qr = QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png(qrPicture()).toBase64());

        // Starting: the loading overlay alone.
        const QString startPath = FakeIntegrationServer::path(Platform::netease, QStringLiteral("auth/start"));
        FakeIntegrationServer::Hold start = w.server.hold("POST", startPath);
        IntegrationTesting::Running<void> starting(state.authorizeNetEaseFromSettings());
        QVERIFY(start.waitUntilArrived());
        QVERIFY(waitUntil([&] { return w.item(QStringLiteral("netEaseAuthorizationLoadingOverlay")) != nullptr; }));
        QCOMPARE(w.item(QStringLiteral("netEaseAuthorizationLoadingOverlay"))->z(), 117.0);
        QCOMPARE(w.item(QStringLiteral("authorizationLoadingText"))->property("text").toString(),
                 QStringLiteral("正在获取网易云音乐授权二维码…"));
        QVERIFY(w.shoot(QStringLiteral("platform-authorization-loading")));
        start.release();
        QVERIFY(starting.waitForEnd());

        // A prompt whose QR text is no picture: the placeholder, and no loading overlay.
        QVERIFY(state.netEaseAuthorizationPrompt());
        QQuickItem *netEase = w.shown(QStringLiteral("netEaseAuthorizationOverlay"));
        QVERIFY(netEase);
        QCOMPARE(netEase->z(), 118.0);
        QVERIFY(waitUntil([&] { return w.item(QStringLiteral("netEaseAuthorizationLoadingOverlay")) == nullptr; }));
        QQuickItem *glass = w.inside(netEase, QStringLiteral("authorizationPanel"));
        QVERIFY(w.still(glass));
        QCOMPARE(glass->width(), 360.0);
        QVERIFY(w.inside(netEase, QStringLiteral("authorizationQRPlaceholder")));
        QVERIFY(!w.inside(netEase, QStringLiteral("authorizationQRImage")));
        QCOMPARE(w.inside(netEase, QStringLiteral("authorizationTitle"))->property("text").toString(),
                 QStringLiteral("授权网易云音乐"));
        QVERIFY(w.shoot(QStringLiteral("platform-authorization-netease-placeholder")));

        // The backdrop takes a click and does nothing.
        QTest::mouseClick(w.window, Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
        QVERIFY(state.netEaseAuthorizationPrompt());

        // A new QR code with a picture.
        w.server.setQRImage(qr);
        runTask(state.authorizeNetEaseFromSettings());
        QVERIFY(waitUntil([&] { return w.inside(netEase, QStringLiteral("authorizationQRImage")) != nullptr; }));
        QVERIFY(w.shoot(QStringLiteral("platform-authorization-netease")));
        // The progress indicator under the message really draws.
        QVERIFY(pixelsNear(w.window->grabWindow(), w.inside(netEase, QStringLiteral("authorizationSpinner")), Qt::white) > 0);

        // QQ Music on top, in the QQ mode with its QR picture and hint.
        runTask(state.authorizeQQMusicFromSettings());
        QQuickItem *qq = w.shown(QStringLiteral("qqMusicAuthorizationOverlay"));
        QVERIFY(qq);
        QCOMPARE(qq->z(), 119.0);
        QVERIFY(w.item(QStringLiteral("netEaseAuthorizationOverlay")));
        QQuickItem *qqGlass = w.inside(qq, QStringLiteral("authorizationPanel"));
        QVERIFY(w.still(qqGlass));
        QCOMPARE(QSizeF(qqGlass->width(), qqGlass->height()), QSizeF(620, 640));
        QVERIFY(w.inside(qq, QStringLiteral("authorizationQRImage")));
        QCOMPARE(w.inside(qq, QStringLiteral("authorizationHint"))->property("text").toString(),
                 QStringLiteral("请打开手机 QQ 的扫一扫；不要用 QQ 音乐 App 扫这个码。"));
        QVERIFY(w.shoot(QStringLiteral("platform-authorization-qq")));
        QVERIFY(pixelsNear(w.window->grabWindow(), w.inside(qq, QStringLiteral("qqAuthorizationSpinner")),
                           NeonColors::palette().mint) > 0);

        // "微信登录": the web login at 336 × 396 instead of the picture and the hint.
        QVERIFY(w.click(w.inside(qq, QStringLiteral("authorizationMode_wechat"))));
        QVERIFY(waitUntil([&] { return w.inside(qq, QStringLiteral("qqMusicWebLoginArea")) != nullptr; }));
        QQuickItem *web = w.inside(qq, QStringLiteral("qqMusicWebLoginArea"));
        QCOMPARE(QSizeF(web->width(), web->height()), QSizeF(336, 396));
        QVERIFY(!w.inside(qq, QStringLiteral("authorizationQRImage")));
        QVERIFY(!w.inside(qq, QStringLiteral("authorizationHint")));
        QCOMPARE(w.inside(qq, QStringLiteral("authorizationExplanation"))->property("text").toString(),
                 QStringLiteral("使用微信完成 QQ 音乐登录。确认后会自动继续刚才的收藏操作。"));
        QVERIFY(w.shoot(QStringLiteral("platform-authorization-qq-wechat")));

        // Both panels poll while both are shown.
        const qsizetype netEaseChecks = checks(w, Platform::netease);
        const qsizetype qqChecks = checks(w, Platform::qqmusic);
        QVERIFY(waitUntil([&] {
            return checks(w, Platform::netease) > netEaseChecks && checks(w, Platform::qqmusic) > qqChecks;
        }));

        // Cancel: each overlay goes with its prompt.
        QVERIFY(w.click(w.inside(qq, QStringLiteral("qqAuthorizationCancelButton"))));
        QVERIFY(!state.qqMusicAuthorizationPrompt());
        QVERIFY(waitUntil([&] { return w.item(QStringLiteral("qqMusicAuthorizationOverlay")) == nullptr; }));
        QVERIFY(w.click(w.inside(netEase, QStringLiteral("authorizationCancelButton"))));
        QVERIFY(!state.netEaseAuthorizationPrompt());
        QVERIFY(waitUntil([&] { return w.item(QStringLiteral("netEaseAuthorizationOverlay")) == nullptr; }));
        QVERIFY2(w.warnings.isEmpty(), qPrintable(w.warnings.join(u'\n')));
    }
};

ORVANE_XCB_TEST_MAIN(MusicAuthorizationPanelsTest)
#include "tst_musicauthorizationpanels.moc"
