// The mini player bar on the X display of the test run, over a real central
// state playing a fake radio: when it shows, where a click opens the full
// player and where it plays or pauses, and its playing and paused looks; and
// what it, the full player, the sidebar's on-air card and the tray strip say
// while a station connects, reconnects or cannot play, and while a station
// that started breaks (bad HLS segments, a playlist that stops, audio that
// stops coming).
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

namespace {

// A live HLS station on a fake server: a playlist of the newest four
// one-second segments of a tone, one more each second; one segment, or
// every one, can fail, and the playlist can stop growing.
class LiveHls
{
public:
    enum class Fault { NotFound, ServerError, Noise, NoAnswer, AllNotFound, Frozen };
    // The segment that fails; it appears three seconds in.
    static constexpr int badSegment = 7;
    static constexpr int windowSize = 4;
    static constexpr int frozenAfter = 8;
    // A few requests a second: starting asks for the playlist and three
    // segments at once, then about one of each a second, and a failed
    // segment adds its successor at once (8 to 10 in three seconds on an idle
    // machine). Counted over three seconds, at five a second at most: on a
    // busy machine the requests of one moment may come in a burst after a
    // late timer, which is no hammering (a feed that hammers asks tens of
    // times a second).
    static constexpr std::chrono::seconds busiestWindow{3};
    static constexpr qsizetype busiestWindowLimit = 15;

    LiveHls(const AudioFixtures::HlsTone &tone, Fault fault)
    {
        const auto start = std::chrono::steady_clock::now();
        QList<QByteArray> segments;
        for (const auto &[name, content] : tone.segments)
            segments.append(content);
        server.setFallback([segments, fault, start](const RecordedRequest &request) {
            const QString path = QString::fromUtf8(request.path);
            if (path == QLatin1String("/live/stream.m3u8")) {
                const auto elapsed = std::chrono::steady_clock::now() - start;
                int newest = windowSize + int(std::chrono::duration_cast<std::chrono::seconds>(elapsed).count());
                newest = std::min<int>(newest, fault == Fault::Frozen ? frozenAfter : int(segments.size()));
                QByteArray playlist = "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:1\n#EXT-X-MEDIA-SEQUENCE:"
                        + QByteArray::number(newest - windowSize) + '\n';
                for (int index = newest - windowSize; index < newest; ++index)
                    playlist += "#EXTINF:1.000,\nsegment" + QByteArray::number(index) + ".ts\n";
                return FakeResponse::text(playlist, 200, "application/vnd.apple.mpegurl");
            }
            const int index = segmentIndex(path);
            if (index < 0 || index >= segments.size())
                return FakeResponse::text("no such segment", 404);
            if (fault == Fault::AllNotFound || (fault == Fault::NotFound && index == badSegment))
                return FakeResponse::text("no such segment", 404);
            if (index == badSegment && fault == Fault::ServerError)
                return FakeResponse::text("upstream broke", 500);
            if (index == badSegment && fault == Fault::NoAnswer)
                return FakeResponse::hold();
            if (index == badSegment && fault == Fault::Noise)
                return FakeResponse::text(AudioFixtures::noiseBytes(segments.at(index).size()), 200, "video/mp2t");
            return FakeResponse::text(segments.at(index), 200, "video/mp2t");
        });
    }

    static int segmentIndex(const QString &path)
    {
        static const QString prefix = QStringLiteral("/live/segment");
        if (!path.startsWith(prefix) || !path.endsWith(QLatin1String(".ts")))
            return -1;
        bool ok = false;
        const int index = path.mid(prefix.size(), path.size() - prefix.size() - 3).toInt(&ok);
        return ok ? index : -1;
    }

    QString url() const { return server.baseUrl() + QStringLiteral("/live/stream.m3u8"); }
    qsizetype requestsOf(int segment) const
    {
        return server.requests(QStringLiteral("/live/segment%1.ts").arg(segment)).size();
    }
    // The most requests the server saw within any `busiestWindow`.
    qsizetype busiestWindowCount() const
    {
        const QList<RecordedRequest> requests = server.requests();
        qsizetype busiest = 0;
        for (qsizetype first = 0; first < requests.size(); ++first) {
            qsizetype within = 0;
            for (qsizetype next = first; next < requests.size(); ++next) {
                if (requests.at(next).receivedAt - requests.at(first).receivedAt < busiestWindow)
                    ++within;
            }
            busiest = std::max(busiest, within);
        }
        return busiest;
    }

    FakeHttpServer server;
};

} // namespace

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

    // Looks at the output as the player does, at its own pace in real time,
    // while a test waits: the player's other waits stay the test's to fire.
    struct RealTimeLooks
    {
        explicit RealTimeLooks(ManualTimers &timers)
        {
            QObject::connect(&ticker, &QTimer::timeout, &ticker,
                             [&timers] { timers.fire(MacAudioPlayer::stallCheckInterval); });
            ticker.start(MacAudioPlayer::stallCheckInterval);
        }
        QTimer ticker;
    };

    // Waits until the station stops showing "playing", and returns how long
    // before that its audio stopped reaching the output (absent when it did
    // not leave "playing" in time).
    std::optional<std::chrono::milliseconds> silenceShownAsPlaying()
    {
        GStreamerAudioEngine &engine = *scene().player.engine;
        qint64 seen = engine.outputBufferCount();
        auto lastAudio = std::chrono::steady_clock::now();
        const bool left = waitUntil(
                [&] {
                    // (Stopping the stream sets the count back to 0.)
                    const qint64 now = engine.outputBufferCount();
                    if (now > seen) {
                        seen = now;
                        lastAudio = std::chrono::steady_clock::now();
                    }
                    return !scene().state->isPlaying();
                },
                120s);
        if (!left)
            return std::nullopt;
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - lastAudio);
    }

    // What every view says while a stalled station is opened again.
    void checkReconnecting(int attempt, const QString &name)
    {
        QVERIFY2(showsStatus(QStringLiteral("正在重新连接（%1/3）").arg(attempt)),
                 qPrintable(text(QStringLiteral("miniPlayerStatus"))));
        QVERIFY(!scene().state->isPlaying());
        QVERIFY(!scene().item(QStringLiteral("miniPlayerLevels")));
        QCOMPARE(text(QStringLiteral("statusLabel")), QStringLiteral("RECONNECTING"));
        QCOMPARE(trayTitle(), QStringLiteral("正在重新连接 ") + name);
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
        QVERIFY(!outline->property("vertical").toBool());
        QVERIFY(outline->property("hasStrokeVia").toBool());
        const QList<QColor> expected = FullPlayerPresentation::miniPlayerOutlineColors();
        QCOMPARE(expected.size(), 3);
        QCOMPARE(outline->property("strokeFrom").value<QColor>(), expected.at(0));
        QCOMPARE(outline->property("strokeVia").value<QColor>(), expected.at(1));
        QCOMPARE(outline->property("strokeTo").value<QColor>(), expected.at(2));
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

    // A station that played and then breaks: a bad HLS segment costs that
    // segment and the station plays on, "playing" all along; segments that
    // are all refused fail it with the refusal; audio that stops coming
    // leaves "playing" within seconds, is opened again, and a station that
    // keeps falling silent ends failed with that reason. The server is
    // never asked more than a few times a second.
    void aStationThatBreaksAfterItStarted_data()
    {
        QTest::addColumn<QString>("kind");
        // "plays on", "refused", "stalls" (and is opened again), "stalls once"
        // (and plays on once opened again), "keeps stalling" (until it fails)
        QTest::addColumn<QString>("outcome");

        QTest::newRow("hls segment 404") << "404" << "plays on";
        QTest::newRow("hls segment 500") << "500" << "plays on";
        QTest::newRow("hls segment of random bytes") << "noise" << "plays on";
        QTest::newRow("hls segment that never answers") << "no answer" << "plays on";
        QTest::newRow("hls segments all 404") << "all 404" << "refused";
        QTest::newRow("hls playlist that stops growing") << "frozen" << "stalls";
        QTest::newRow("mp3 that turns into aac") << "aac" << "stalls once";
        QTest::newRow("connection held open silent once") << "silent once" << "stalls once";
        QTest::newRow("connection held open silent again and again") << "silent always" << "keeps stalling";
    }

    void aStationThatBreaksAfterItStarted()
    {
        QFETCH(QString, kind);
        QFETCH(QString, outcome);

        const TempFolder work;
        const std::map<QString, LiveHls::Fault> faults{
                {QStringLiteral("404"), LiveHls::Fault::NotFound},
                {QStringLiteral("500"), LiveHls::Fault::ServerError},
                {QStringLiteral("noise"), LiveHls::Fault::Noise},
                {QStringLiteral("no answer"), LiveHls::Fault::NoAnswer},
                {QStringLiteral("all 404"), LiveHls::Fault::AllNotFound},
                {QStringLiteral("frozen"), LiveHls::Fault::Frozen}};
        std::unique_ptr<LiveHls> hls;
        FakeHttpServer server;
        RawHttpPeer silent;
        QString url;
        const QByteArray mp3 = scene().radioAudio;
        // At 128 kbit/s.
        constexpr qsizetype twoSecondsOfMp3 = 32'000;
        if (const auto fault = faults.find(kind); fault != faults.end()) {
            hls = std::make_unique<LiveHls>(AudioFixtures::toneHls(work.path(), 40, 1), fault->second);
            url = hls->url();
        } else if (kind == QLatin1String("aac")) {
            const QString aacPath = work.path() + QStringLiteral("/tone.aac");
            AudioFixtures::ffmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                   QStringLiteral("sine=frequency=660:duration=30"), QStringLiteral("-ac"),
                                   QStringLiteral("2"), QStringLiteral("-c:a"), QStringLiteral("aac"),
                                   QStringLiteral("-f"), QStringLiteral("adts"), aacPath});
            QFile aac(aacPath);
            QVERIFY(aac.open(QIODevice::ReadOnly));
            // The first answer: two seconds of MP3, then AAC on the same connection.
            server.enqueue("GET", QStringLiteral("/live.mp3"),
                           FakeResponse::endless(mp3.left(twoSecondsOfMp3) + aac.readAll(), 32'000));
            server.route("GET", QStringLiteral("/live.mp3"), FakeResponse::endless(mp3, 32'000));
            url = server.baseUrl() + QStringLiteral("/live.mp3");
        } else {
            // Two seconds of audio on every connection, then silence on it.
            silent.head = "HTTP/1.0 200 OK\r\nContent-Type: audio/mpeg\r\n\r\n";
            silent.body = mp3;
            silent.endless = true;
            silent.bytesPerSecond = 32'000;
            silent.stopAfter = twoSecondsOfMp3;
            url = silent.url(QStringLiteral("/live.mp3")).toString();
        }
        const QString name = QStringLiteral("故障电台");
        ManualTimers &timers = *scene().player.timers;
        const RealTimeLooks looks(timers);
        select(radioStation(QStringLiteral("st-breaks-") + kind, name, url));

        if (outcome == QLatin1String("refused")) {
            checkFailed(QStringLiteral("无法播放 %1：电台服务器拒绝了请求").arg(name), QStringLiteral("hls-refused"));
            const qsizetype asked = hls->server.requests().size();
            waitUntil([] { return false; }, 2s);
            QCOMPARE(hls->server.requests().size(), asked);
            const auto outage = hls->server.requests().last().receivedAt - hls->server.requests().first().receivedAt;
            qInfo("segments all refused: %lld requests in %lld ms, at most %lld in three seconds", qlonglong(asked),
                  qlonglong(std::chrono::duration_cast<std::chrono::milliseconds>(outage).count()),
                  qlonglong(hls->busiestWindowCount()));
            QVERIFY2(hls->busiestWindowCount() <= LiveHls::busiestWindowLimit,
                     qPrintable(QString::number(hls->busiestWindowCount())));
            QVERIFY(backToTheRadio());
            return;
        }

        QVERIFY2(showsStatus(QStringLiteral("正在播放")), qPrintable(text(QStringLiteral("miniPlayerStatus"))));
        QCOMPARE(text(QStringLiteral("statusLabel")), QStringLiteral("ON AIR"));

        if (outcome == QLatin1String("plays on")) {
            // Playing, on air and sounding all along, until the segments
            // after the bad one have been fetched and played.
            QString broke;
            GStreamerAudioEngine &engine = *scene().player.engine;
            qint64 seen = engine.outputBufferCount();
            auto lastAudio = std::chrono::steady_clock::now();
            std::chrono::steady_clock::duration longestGap{};
            const bool through = waitUntil(
                    [&] {
                        if (!scene().state->isPlaying() || text(QStringLiteral("statusLabel")) != QLatin1String("ON AIR"))
                            broke = text(QStringLiteral("miniPlayerStatus"));
                        const auto now = std::chrono::steady_clock::now();
                        if (engine.outputBufferCount() > seen) {
                            seen = engine.outputBufferCount();
                            lastAudio = now;
                        }
                        longestGap = std::max(longestGap, now - lastAudio);
                        return !broke.isEmpty() || hls->requestsOf(LiveHls::badSegment + 3) > 0;
                    },
                    60s);
            QVERIFY2(through && broke.isEmpty(), qPrintable(broke));
            qInfo("%s: longest pause of the output %lld ms", qPrintable(kind),
                  qlonglong(std::chrono::duration_cast<std::chrono::milliseconds>(longestGap).count()));
            const qint64 before = scene().player.engine->outputBufferCount();
            QVERIFY(waitUntil([&] { return scene().player.engine->outputBufferCount() > before + 40; }, 30s));
            QVERIFY(scene().state->isPlaying());
            QCOMPARE(text(QStringLiteral("miniPlayerStatus")), QStringLiteral("正在播放"));
            QVERIFY(scene().item(QStringLiteral("miniPlayerLevels")));
            // The bad segment was asked for once and then left out.
            QCOMPARE(hls->requestsOf(LiveHls::badSegment), 1);
            for (int next = LiveHls::badSegment + 1; next <= LiveHls::badSegment + 3; ++next)
                QCOMPARE(hls->requestsOf(next), 1);
            qInfo("%s: at most %lld requests in three seconds", qPrintable(kind), qlonglong(hls->busiestWindowCount()));
            QVERIFY2(hls->busiestWindowCount() <= LiveHls::busiestWindowLimit,
                     qPrintable(QString::number(hls->busiestWindowCount())));
            if (kind == QLatin1String("404"))
                QVERIFY(scene().shoot(QStringLiteral("playback-segment-skipped")));
            QVERIFY(backToTheRadio());
            return;
        }

        // Audio that stops reaching the output leaves "playing".
        const auto silence = silenceShownAsPlaying();
        QVERIFY(silence);
        qInfo("%s: %lld ms of silence shown as playing", qPrintable(kind), qlonglong(silence->count()));
        checkReconnecting(1, name);
        QVERIFY(scene().shoot(QStringLiteral("playback-stalled-") + QString(kind).replace(QLatin1Char(' '), QLatin1Char('-'))));

        if (outcome == QLatin1String("stalls")) {
            // Opened again: the frozen playlist's last segments play once more.
            QVERIFY(timers.fire(MacAudioPlayer::reconnectDelay(1)));
            QVERIFY(showsStatus(QStringLiteral("正在播放")));
            qInfo("frozen playlist: at most %lld requests in three seconds", qlonglong(hls->busiestWindowCount()));
            QVERIFY2(hls->busiestWindowCount() <= LiveHls::busiestWindowLimit,
                     qPrintable(QString::number(hls->busiestWindowCount())));
            QVERIFY(backToTheRadio());
            return;
        }
        if (outcome == QLatin1String("stalls once")) {
            silent.stopAfter.reset();
            QVERIFY(timers.fire(MacAudioPlayer::reconnectDelay(1)));
            QVERIFY(showsStatus(QStringLiteral("正在播放")));
            QCOMPARE(text(QStringLiteral("statusLabel")), QStringLiteral("ON AIR"));
            // And it stays so while it sounds.
            const qint64 before = scene().player.engine->outputBufferCount();
            QVERIFY(waitUntil([&] { return scene().player.engine->outputBufferCount() > before + 80; }, 60s));
            QVERIFY(scene().state->isPlaying());
            QVERIFY(backToTheRadio());
            return;
        }

        // Each attempt plays a little and falls silent again; the attempts add up.
        for (int attempt = 1; attempt <= MacAudioPlayer::reconnectAttempts; ++attempt) {
            checkReconnecting(attempt, name);
            QVERIFY(timers.fire(MacAudioPlayer::reconnectDelay(attempt)));
            QVERIFY(waitUntil([&] { return scene().state->isPlaying(); }, 60s));
            QVERIFY(silenceShownAsPlaying());
        }
        checkFailed(QStringLiteral("无法播放 %1：电台长时间没有传来音频").arg(name),
                    QString(kind).replace(QLatin1Char(' '), QLatin1Char('-')));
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
