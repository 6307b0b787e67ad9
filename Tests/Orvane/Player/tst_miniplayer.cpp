// The mini player bar on the X display of the test run, over a real central
// state playing a fake radio: when it shows, where a click opens the full
// player and where it plays or pauses, and its playing and paused looks; and
// what it, the full player, the sidebar's on-air card and the tray strip say
// while a station connects, reconnects or cannot play.
// Screenshots under <build>/screenshots.

#include "Support/GeneratedShaders.h"
#include "Orvane/Player/PlayerScene.h"
#include "Support/TestMain.h"

#include "Design/NeonColors.h"
#include "Menubar/StatusBarCommandHandling.h"
#include "Menubar/StatusBarController.h"
#include "Support/RawHttpPeer.h"
#include "ViewModels/FullPlayerPresentation.h"

#include <QQmlListReference>
#include <QtTest>

using namespace PlayerTesting;

class MiniPlayerTest : public QObject
{
    Q_OBJECT

    TestSupport::FreshShaderCache m_shaderCache;

    std::unique_ptr<PlayerScene> m_scene;
    PlayerScene &scene() { return *m_scene; }

    QQuickItem *bar() { return scene().item(QStringLiteral("miniPlayerBar")); }
    QString text(const QString &name)
    {
        QQuickItem *found = scene().item(name);
        return found ? found->property("text").toString() : QStringLiteral("<%1 not shown>").arg(name);
    }
    // Waits until the mini player's status line reads `status`.
    bool showsStatus(const QString &status)
    {
        return waitUntil([&] { return text(QStringLiteral("miniPlayerStatus")) == status; }, 60s);
    }
    // Plays `station` as a one-station list, as a page's row does.
    void select(const Station &station)
    {
        scene().state->selectStation(station, QList<Station>{station}, QStringLiteral("测试"),
                                     MainWindowNavigationSection::discover, std::nullopt);
    }
    // The scene's own radio again, playing, so that the next test finds it
    // (the test's servers go with the test).
    bool backToTheRadio()
    {
        const QList<Station> stations = scene().state->stations();
        scene().state->selectStation(stations.first(), stations, QStringLiteral("电台"),
                                     MainWindowNavigationSection::discover, std::nullopt);
        return waitForPlaying(*scene().state, *scene().player.engine);
    }
    // The tray strip's title over the same central state.
    QString trayTitle()
    {
        AppStateStatusBarCommands commands(*scene().state);
        StatusBarController controller(false);
        controller.connectCommands(&commands, &commands);
        return controller.menuTitle();
    }
    // What every view says of a station that cannot play, and how it looks.
    void checkFailed(const QString &message, const QString &shot)
    {
        QVERIFY2(showsStatus(message), qPrintable(text(QStringLiteral("miniPlayerStatus"))));
        QVERIFY(!scene().state->isPlaying());
        QVERIFY(!scene().item(QStringLiteral("miniPlayerLevels")));
        // The button offers to try again.
        QCOMPARE(scene().item(QStringLiteral("miniPlayerPlaySymbol"))->property("symbol").toString(),
                 QStringLiteral("arrow.clockwise"));
        QCOMPARE(text(QStringLiteral("statusLabel")), QStringLiteral("NO SIGNAL"));
        QCOMPARE(text(QStringLiteral("statusNotice")), message);
        QCOMPARE(trayTitle(), message);
        QVERIFY(scene().shoot(QStringLiteral("playback-failed-") + shot));

        QVERIFY(scene().presentPlayer());
        QVERIFY(waitUntil([&] { return text(QStringLiteral("fullPlayerPlaybackNotice")) == message; }));
        QCOMPARE(scene().item(QStringLiteral("playPauseButton"))->property("label").toString(), QStringLiteral("重试"));
        QVERIFY(scene().shoot(QStringLiteral("playback-failed-full-player-") + shot));
        scene().model.dismissPlayer();
        QVERIFY(waitUntil([&] { return bar() != nullptr; }));
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(QGuiApplication::platformName() == QStringLiteral("xcb"),
                 "the player views need the X display of the run (scripts/test starts Xvfb)");
        qputenv("ORVANE_AUDIO_SINK", "fakesink sync=true");
        const TempFolder work;
        m_scene = std::make_unique<PlayerScene>(AudioFixtures::toneMp3(work.path(), 4));
        QVERIFY(scene().window);
        QVERIFY(QTest::qWaitForWindowExposed(scene().window));
    }

    void cleanupTestCase()
    {
        if (m_scene)
            QVERIFY2(scene().warnings.isEmpty(), qPrintable(scene().warnings.join(QLatin1Char('\n'))));
        m_scene.reset();
        // Every effect the views above drew used a shader baked with the program.
        const QStringList generated = m_shaderCache.generatedShaders();
        QVERIFY2(generated.isEmpty(), qPrintable(generated.join(QLatin1Char(' '))));
    }

    // No station: no bar (not even made: it is compiled with the first
    // station); a station: the bar; the full player: no bar again until it is
    // closed.
    void visibility()
    {
        QVERIFY(scene().settle());
        QVERIFY(!bar());
        QVERIFY(!scene().anyItem(QStringLiteral("miniPlayerBar")));
        QVERIFY(scene().play());
        QVERIFY(waitUntil([&] { return bar() != nullptr; }));

        scene().model.presentPlayer();
        QVERIFY(waitUntil([&] { return bar() == nullptr; }));
        scene().model.dismissPlayer();
        QVERIFY(waitUntil([&] { return bar() != nullptr; }));
        QVERIFY(waitUntil([&] { return scene().anyItem(QStringLiteral("miniPlayerLayer"))->opacity() == 1.0; }));
    }

    // Content 420 points wide plus the inner padding in a wide column; in a
    // narrow one the width offered less 34 points each side.
    void size_data()
    {
        QTest::addColumn<int>("windowWidth");
        QTest::addColumn<double>("width");
        QTest::newRow("980") << 980 << 448.0;
        QTest::newRow("1500") << 1500 << 448.0;
    }

    void size()
    {
        QFETCH(int, windowWidth);
        QFETCH(double, width);
        QVERIFY(scene().resize(windowWidth, 760));
        QVERIFY(bar());
        const QRectF rect = sceneRect(bar());
        QCOMPARE(rect.width(), width);
        QCOMPARE(rect.height(), 72.0);
        QCOMPARE(rect.bottom(), 760.0 - 16);
        QCOMPARE(rect.center().x(), 200 + (windowWidth - 200) / 2.0);
        QVERIFY(scene().resize(980, 760));
    }

    // Playing and paused, each with its texts, symbol and outline.
    void looks()
    {
        QVERIFY(scene().play());
        QVERIFY(scene().settle());
        QCOMPARE(scene().item(QStringLiteral("miniPlayerStationName"))->property("text").toString(),
                 QStringLiteral("城市音乐台"));
        QCOMPARE(scene().item(QStringLiteral("miniPlayerStatus"))->property("text").toString(), QStringLiteral("正在播放"));
        QVERIFY(scene().item(QStringLiteral("miniPlayerLevels")));
        QQuickItem *symbol = scene().item(QStringLiteral("miniPlayerPlaySymbol"));
        QCOMPARE(symbol->property("symbol").toString(), QStringLiteral("pause.fill"));
        QQuickItem *button = scene().item(QStringLiteral("miniPlayerPlayButton"));
        const double playingCentre = sceneRect(symbol).center().x();
        QCOMPARE(playingCentre, sceneRect(button).center().x());
        QVERIFY(scene().shoot(QStringLiteral("mini-player-playing")));

        // The button plays and pauses without opening the full player.
        QVERIFY(scene().click(button));
        QVERIFY(waitUntil([&] { return !scene().state->isPlaying(); }));
        QVERIFY(!scene().model.isPlayerPresented());
        QVERIFY(waitUntil([&] {
            QQuickItem *status = scene().item(QStringLiteral("miniPlayerStatus"));
            return status && status->property("text").toString() == QStringLiteral("已暂停");
        }));
        QVERIFY(scene().settle());
        QVERIFY(!scene().item(QStringLiteral("miniPlayerLevels")));
        QCOMPARE(symbol->property("symbol").toString(), QStringLiteral("play.fill"));
        // Paused, the play symbol sits one point right of the centre.
        QCOMPARE(sceneRect(symbol).center().x(), playingCentre + 1);
        QVERIFY(scene().shoot(QStringLiteral("mini-player-paused")));
    }

    // The bar's outline is drawn with three stops, faint cyan, purple and
    // magenta, from its top leading to its bottom trailing corner.
    void outline()
    {
        QVERIFY(scene().play());
        QVERIFY(waitUntil([&] { return bar() != nullptr; }));
        QQuickItem *outline = scene().item(QStringLiteral("miniPlayerOutline"));
        QVERIFY(outline);
        QCOMPARE(sceneRect(outline), sceneRect(bar()));
        QQuickItem *stroke = findVisibleItem(outline, QStringLiteral("cardOutlineStroke"));
        QVERIFY(stroke);
        QCOMPARE(stroke->property("start").toPointF(), QPointF(0, 0));
        QCOMPARE(stroke->property("end").toPointF(), QPointF(outline->width(), outline->height()));
        QQmlListReference stops(stroke->property("gradient").value<QObject *>(), "stops");
        QVERIFY(stops.isValid());
        const QList<QColor> expected = FullPlayerPresentation::miniPlayerOutlineColors();
        QCOMPARE(stops.count(), expected.size());
        for (qsizetype index = 0; index < stops.count(); ++index) {
            QCOMPARE(stops.at(index)->property("position").toDouble(), double(index) / (stops.count() - 1));
            QCOMPARE(stops.at(index)->property("color").value<QColor>(), expected.at(index));
        }
        QCOMPARE(expected.at(1).rgb() & RGB_MASK, NeonColors::palette().purple.rgb() & RGB_MASK);
    }

    // A station that cannot play: connecting (no levels, no "ON AIR") until
    // it fails or its first audio is overdue, then its failure and reason in
    // the mini player, the full player, the on-air card and the tray strip.
    void aStationThatCannotPlay_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");

        QTest::newRow("web page") << "html" << "不支持的音频格式";
        QTest::newRow("random bytes") << "random" << "不支持的音频格式";
        QTest::newRow("404") << "404" << "电台服务器拒绝了请求";
        QTest::newRow("closed port") << "closed port" << "无法连接电台";
        QTest::newRow("unsupported scheme") << "ftp" << "电台地址无效";
        QTest::newRow("headers, then silence") << "silence" << "电台长时间没有传来音频";
        QTest::newRow("no answer") << "no answer" << "电台长时间没有传来音频";
    }

    void aStationThatCannotPlay()
    {
        QFETCH(QString, kind);
        QFETCH(QString, reason);

        FakeHttpServer server;
        RawHttpPeer silent;
        silent.head = "HTTP/1.0 200 OK\r\nContent-Type: audio/mpeg\r\n\r\n";
        QString url = server.baseUrl() + QStringLiteral("/live.mp3");
        if (kind == QLatin1String("html"))
            server.route("GET", QStringLiteral("/live.mp3"),
                         FakeResponse::text("<!DOCTYPE html><html><body>维护中</body></html>", 200,
                                            "text/html; charset=utf-8"));
        else if (kind == QLatin1String("random"))
            server.route("GET", QStringLiteral("/live.mp3"), FakeResponse::endless(AudioFixtures::noiseBytes(), 32'000));
        else if (kind == QLatin1String("404"))
            server.route("GET", QStringLiteral("/live.mp3"), FakeResponse::text("not here", 404));
        else if (kind == QLatin1String("closed port"))
            url = QStringLiteral("http://127.0.0.1:%1/live.mp3").arg(closedPort());
        else if (kind == QLatin1String("ftp"))
            url = QStringLiteral("ftp://127.0.0.1/live.mp3");
        else if (kind == QLatin1String("silence"))
            url = silent.url(QStringLiteral("/live.mp3")).toString();
        else
            server.route("GET", QStringLiteral("/live.mp3"), FakeResponse::hold());
        const QString name = QStringLiteral("失联电台");
        select(radioStation(QStringLiteral("st-broken-") + kind, name, url));

        if (kind == QLatin1String("silence") || kind == QLatin1String("no answer")) {
            // Asked, and nothing comes: connecting, nothing on air.
            QVERIFY(waitUntil([&] { return !server.requests().isEmpty() || !silent.requestHeads().isEmpty(); }, 30s));
            QVERIFY(showsStatus(QStringLiteral("正在连接")));
            QVERIFY(!scene().state->isPlaying());
            QVERIFY(!scene().item(QStringLiteral("miniPlayerLevels")));
            QCOMPARE(scene().item(QStringLiteral("miniPlayerPlaySymbol"))->property("symbol").toString(),
                     QStringLiteral("pause.fill"));
            QCOMPARE(text(QStringLiteral("statusLabel")), QStringLiteral("CONNECTING"));
            QCOMPARE(trayTitle(), QStringLiteral("正在连接 ") + name);
            if (kind == QLatin1String("silence"))
                QVERIFY(scene().shoot(QStringLiteral("playback-connecting")));
            QVERIFY(scene().player.timers->fire(MacAudioPlayer::firstAudioLimit));
        }
        checkFailed(QStringLiteral("无法播放 %1：%2").arg(name, reason), kind.replace(QLatin1Char(' '), QLatin1Char('-')));
        QVERIFY(backToTheRadio());
    }

    // A station that played and whose server goes away is opened again,
    // the views saying so; it plays again when the server is back, and
    // fails after the last attempt when it stays away.
    void aDroppedStation_data()
    {
        QTest::addColumn<bool>("comesBack");
        QTest::newRow("server back") << true;
        QTest::newRow("server gone") << false;
    }

    void aDroppedStation()
    {
        QFETCH(bool, comesBack);

        const QByteArray mp3 = scene().radioAudio;
        auto server = std::make_unique<FakeHttpServer>();
        const quint16 port = server->port();
        server->route("GET", QStringLiteral("/live.mp3"), FakeResponse::endless(mp3, 32'000));
        const QString name = QStringLiteral("断线电台");
        select(radioStation(QStringLiteral("st-dropped"), name, server->baseUrl() + QStringLiteral("/live.mp3")));
        QVERIFY(waitUntil([&] { return scene().state->isPlaying(); }, 60s));
        QVERIFY(showsStatus(QStringLiteral("正在播放")));
        QCOMPARE(text(QStringLiteral("statusLabel")), QStringLiteral("ON AIR"));

        server.reset();
        QVERIFY(showsStatus(QStringLiteral("正在重新连接（1/3）")));
        QVERIFY(!scene().state->isPlaying());
        QVERIFY(!scene().item(QStringLiteral("miniPlayerLevels")));
        QCOMPARE(text(QStringLiteral("statusLabel")), QStringLiteral("RECONNECTING"));
        QCOMPARE(trayTitle(), QStringLiteral("正在重新连接 ") + name);
        QVERIFY(scene().shoot(QStringLiteral("playback-reconnecting")));

        ManualTimers &timers = *scene().player.timers;
        if (comesBack) {
            server = std::make_unique<FakeHttpServer>(port);
            server->route("GET", QStringLiteral("/live.mp3"), FakeResponse::endless(mp3, 32'000));
            QVERIFY(timers.fire(MacAudioPlayer::reconnectDelay(1)));
            QVERIFY(showsStatus(QStringLiteral("正在播放")));
            QCOMPARE(text(QStringLiteral("statusLabel")), QStringLiteral("ON AIR"));
            QVERIFY(scene().item(QStringLiteral("miniPlayerLevels")));
            QCOMPARE(trayTitle(), name);
            QVERIFY(backToTheRadio());
            return;
        }
        for (int attempt = 1; attempt <= MacAudioPlayer::reconnectAttempts; ++attempt) {
            QVERIFY(showsStatus(QStringLiteral("正在重新连接（%1/3）").arg(attempt)));
            QVERIFY(timers.fire(MacAudioPlayer::reconnectDelay(attempt)));
        }
        checkFailed(QStringLiteral("无法播放 %1：电台连接已断开").arg(name), QStringLiteral("dropped"));
        QVERIFY(backToTheRadio());
    }

    // After a failure the play button tries again, and the station plays
    // once its server answers.
    void tryingAgainAfterAFailure()
    {
        FakeHttpServer server;
        server.route("GET", QStringLiteral("/live.mp3"), FakeResponse::text("busy", 503));
        const QString name = QStringLiteral("重试电台");
        select(radioStation(QStringLiteral("st-retry"), name, server.baseUrl() + QStringLiteral("/live.mp3")));
        QVERIFY(showsStatus(QStringLiteral("无法播放 重试电台：电台服务器拒绝了请求")));
        const qsizetype refused = server.requests(QStringLiteral("/live.mp3")).size();

        server.route("GET", QStringLiteral("/live.mp3"), FakeResponse::endless(scene().radioAudio, 32'000));
        QVERIFY(scene().click(scene().item(QStringLiteral("miniPlayerPlayButton"))));
        QVERIFY(showsStatus(QStringLiteral("正在播放")));
        QVERIFY(!scene().model.isPlayerPresented());
        QVERIFY(server.requests(QStringLiteral("/live.mp3")).size() > refused);
        QCOMPARE(text(QStringLiteral("statusLabel")), QStringLiteral("ON AIR"));
        QVERIFY(backToTheRadio());
    }

    // Nothing moves on the pages under the bar, whether the station plays
    // (its level indicator stands still) or not: the window stops drawing.
    void stillWindowDrawsNothing_data()
    {
        QTest::addColumn<bool>("playing");
        QTest::newRow("playing") << true;
        QTest::newRow("paused") << false;
    }

    void stillWindowDrawsNothing()
    {
        QFETCH(bool, playing);
        QVERIFY(scene().play());
        if (!playing) {
            scene().state->togglePlayback();
            QVERIFY(waitUntil([&] { return !scene().state->isPlaying(); }));
        }
        QVERIFY(waitUntil([&] { return bar() != nullptr; }));
        QCOMPARE(scene().item(QStringLiteral("miniPlayerLevels")) != nullptr, playing);
        QVERIFY(fallsStill(scene().window));
    }

    // The cover, the texts and the empty middle all open the full player.
    void clickAreas_data()
    {
        QTest::addColumn<QString>("area");
        QTest::newRow("cover") << "miniPlayerCover";
        QTest::newRow("name") << "miniPlayerStationName";
        QTest::newRow("middle") << "";
    }

    void clickAreas()
    {
        QFETCH(QString, area);
        QVERIFY(waitUntil([&] { return bar() != nullptr; }));
        QQuickItem *target = area.isEmpty() ? bar() : scene().item(area);
        QVERIFY(target);
        // The middle: right of the texts, left of the button.
        const QPointF at = area.isEmpty() ? QPointF(bar()->width() - 90, bar()->height() / 2) : QPointF(-1, -1);
        QVERIFY(scene().click(target, at));
        QVERIFY(waitUntil([&] { return scene().model.isPlayerPresented(); }));
        QCOMPARE(scene().model.selectedSectionName(), QStringLiteral("discover"));
        scene().model.dismissPlayer();
        QVERIFY(waitUntil([&] { return bar() != nullptr; }));
    }
};

ORVANE_TEST_MAIN(MiniPlayerTest)
#include "tst_miniplayer.moc"
