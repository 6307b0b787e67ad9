#include "Playback/MacAudioPlayer.h"
#include "Platform/GStreamerAudioEngine.h"

#include "Support/AudioFixtures.h"
#include "Support/FakeHttpServer.h"
#include "Support/RunTask.h"
#include "Support/TempFolder.h"
#include "Support/TestMain.h"
#include "Support/TestStation.h"

#include <QtTest>

#include <cmath>
#include <limits>

using namespace std::chrono_literals;
using namespace TestSupport;

using Status = MacAudioPlayer::PlaybackStatus;
Q_DECLARE_METATYPE(MacAudioPlayer::PlaybackStatus)
using OptionalText = std::optional<QString>;
Q_DECLARE_METATYPE(OptionalText)

namespace {

// 128 kbit/s, the rate the MP3 fixture is encoded at.
constexpr int mp3BytesPerSecond = 16000;

Station station(const QString &name, const QString &streamURL)
{
    return TestSupport::makeStation(QStringLiteral("id-") + name, name, streamURL);
}

// Records every status the player publishes, as it publishes it.
struct StatusLog
{
    explicit StatusLog(MacAudioPlayer &player)
    {
        QObject::connect(&player, &MacAudioPlayer::statusChanged, &player,
                         [this, &player] { statuses.append(player.status()); });
    }
    QList<Status> statuses;
};

// An engine that records the commands and reports what a test tells it to.
class ScriptedEngine final : public AudioEngine
{
public:
    StreamId play(const QUrl &url) override
    {
        played.append(url);
        m_current = ++m_issued;
        return m_current;
    }
    void pause() override { ++pauses; }
    void stop() override { m_current = 0; }
    void setVolume(double volume) override { m_volume = volume; }
    double volume() const override { return m_volume; }
    StreamId currentStream() const override { return m_current; }

    void fail(StreamId stream, Failure failure) { Q_EMIT streamFailed(stream, failure, QStringLiteral("scripted")); }
    void end(StreamId stream) { Q_EMIT streamEnded(stream); }

    QList<QUrl> played;
    int pauses = 0;

private:
    StreamId m_current = 0;
    StreamId m_issued = 0;
    double m_volume = -1;
};

} // namespace

class MacAudioPlayerTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        qputenv("ORVANE_AUDIO_SINK", "fakesink sync=true");
        QVERIFY(GStreamerAudioEngine::initialise());
        m_mp3 = AudioFixtures::toneMp3(m_work.path(), 2.0);
        m_hls = AudioFixtures::toneHls(m_work.path(), 20.0, 1.0);
    }

    // --- real streams --------------------------------------------------------

    void playsPausesAndReplacesALiveMp3Stream()
    {
        FakeHttpServer server;
        server.route("GET", QStringLiteral("/first.mp3"), FakeResponse::endless(m_mp3, mp3BytesPerSecond));
        server.route("GET", QStringLiteral("/second.mp3"), FakeResponse::endless(m_mp3, mp3BytesPerSecond));
        auto engine = std::make_unique<GStreamerAudioEngine>();
        GStreamerAudioEngine &output = *engine;
        MacAudioPlayer player(std::move(engine));
        StatusLog log(player);
        // The address is trimmed before it is opened.
        const Station first = station(QStringLiteral("第一台"), QStringLiteral("  %1  ").arg(server.url(QStringLiteral("/first.mp3")).toString()));
        const Station second = station(QStringLiteral("第二台"), server.url(QStringLiteral("/second.mp3")).toString());

        player.play(first);
        QCOMPARE(log.statuses, (QList<Status>{Status::loading(first), Status::playing(first)}));
        QCOMPARE(player.currentStation(), std::optional<Station>(first));
        QVERIFY(server.waitForRequests(1, 30s));
        QVERIFY(waitUntil([&] { return output.positionMilliseconds().value_or(0) > 300; }, 60s));
        QVERIFY(output.outputBufferCount() > 0);

        player.pause();
        QCOMPARE(player.status(), Status::paused(first));
        QCOMPARE(player.status().message(), std::optional<QString>(QStringLiteral("已暂停 第一台")));
        const qint64 pausedAt = output.positionMilliseconds().value_or(-1);
        QVERIFY(pausedAt > 0);
        // Playing, the position would move by the whole window.
        waitUntil([] { return false; }, 1500ms);
        QVERIFY(std::abs(output.positionMilliseconds().value_or(-1) - pausedAt) < 100);
        QVERIFY(server.closures().isEmpty());

        // No resume: the paused station starts over on a new connection.
        player.play(first);
        QCOMPARE(player.status(), Status::playing(first));
        QVERIFY(waitUntil([&] { return server.requests(QStringLiteral("/first.mp3")).size() == 2; }, 30s));
        QVERIFY(waitUntil([&] { return server.closures().size() == 1; }, 30s));
        QVERIFY(waitUntil([&] { return output.positionMilliseconds().value_or(0) > 300; }, 60s));

        player.play(second);
        QCOMPARE(player.status(), Status::playing(second));
        QVERIFY(waitUntil([&] { return server.closures().size() == 2; }, 30s));
        QCOMPARE(server.closures().at(1).path, QByteArray("/first.mp3"));
        QVERIFY(waitUntil([&] { return !server.requests(QStringLiteral("/second.mp3")).isEmpty(); }, 30s));
        QVERIFY(waitUntil([&] { return output.positionMilliseconds().value_or(0) > 300; }, 60s));
        QCOMPARE(player.status(), Status::playing(second));
    }

    void playsAnHlsPlaylist()
    {
        FakeHttpServer server;
        server.route("GET", QStringLiteral("/hls/stream.m3u8"),
                     FakeResponse::text(m_hls.playlist, 200, "application/vnd.apple.mpegurl"));
        for (const auto &[name, content] : m_hls.segments)
            server.route("GET", QStringLiteral("/hls/") + name, FakeResponse::text(content, 200, "video/mp2t"));
        auto engine = std::make_unique<GStreamerAudioEngine>();
        GStreamerAudioEngine &output = *engine;
        MacAudioPlayer player(std::move(engine));
        StatusLog log(player);
        const Station hls = station(QStringLiteral("直播流"), server.url(QStringLiteral("/hls/stream.m3u8")).toString());

        player.play(hls);
        QCOMPARE(log.statuses, (QList<Status>{Status::loading(hls), Status::playing(hls)}));
        QVERIFY(waitUntil([&] { return output.positionMilliseconds().value_or(0) > 300; }, 60s));
        QVERIFY(!server.requests(QStringLiteral("/hls/stream.m3u8")).isEmpty());
        QVERIFY(!server.requests(QStringLiteral("/hls/") + m_hls.segments.first().first).isEmpty());
        QCOMPARE(player.status(), Status::playing(hls));
    }

    void aStreamThatFailsEndsInFailed_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");

        QTest::newRow("404") << "404" << "无法连接电台";
        QTest::newRow("closed port") << "closed port" << "无法连接电台";
        QTest::newRow("not audio") << "html" << "不支持的音频格式";
        QTest::newRow("connection cut") << "cut" << "电台连接已断开";
        QTest::newRow("stream came to its end") << "ended" << "电台连接已断开";
    }

    void aStreamThatFailsEndsInFailed()
    {
        QFETCH(QString, kind);
        QFETCH(QString, reason);

        FakeHttpServer server;
        QUrl url = server.url(QStringLiteral("/live.mp3"));
        if (kind == QLatin1String("404")) {
            server.route("GET", QStringLiteral("/live.mp3"), FakeResponse::text("gone", 404));
        } else if (kind == QLatin1String("closed port")) {
            auto closed = std::make_unique<FakeHttpServer>();
            url = closed->url(QStringLiteral("/live.mp3"));
        } else if (kind == QLatin1String("html")) {
            server.route("GET", QStringLiteral("/live.mp3"),
                         FakeResponse::text("<!DOCTYPE html><html><body>No radio here</body></html>", 200,
                                            "text/html; charset=utf-8"));
        } else if (kind == QLatin1String("cut")) {
            FakeResponse cut = FakeResponse::endless(m_mp3, mp3BytesPerSecond);
            cut.cutAfterBytes = 3 * mp3BytesPerSecond;
            // Only the first request is answered with audio.
            server.enqueue("GET", QStringLiteral("/live.mp3"), cut);
        } else {
            server.enqueue("GET", QStringLiteral("/live.mp3"), FakeResponse::text(m_mp3, 200, "audio/mpeg"));
        }

        MacAudioPlayer player(std::make_unique<GStreamerAudioEngine>());
        const Station broken = station(QStringLiteral("测试台"), url.toString());
        player.play(broken);
        QCOMPARE(player.status(), Status::playing(broken));

        QVERIFY(waitUntil([&] { return player.status().kind() != Status::Kind::Playing; }, 60s));
        QCOMPARE(player.status(), Status::failed(QStringLiteral("无法播放 测试台：") + reason, broken));
        QCOMPARE(player.currentStation(), std::optional<Station>(broken));
    }

    void anUnplayableAddressLeavesTheStreamPlaying()
    {
        FakeHttpServer server;
        server.route("GET", QStringLiteral("/live.mp3"), FakeResponse::endless(m_mp3, mp3BytesPerSecond));
        auto engine = std::make_unique<GStreamerAudioEngine>();
        GStreamerAudioEngine &output = *engine;
        MacAudioPlayer player(std::move(engine));
        const Station good = station(QStringLiteral("好电台"), server.url(QStringLiteral("/live.mp3")).toString());
        const Station bad = station(QStringLiteral("坏电台"), QStringLiteral("ftp://example.com/live.mp3"));

        player.play(good);
        QVERIFY(waitUntil([&] { return output.positionMilliseconds().value_or(0) > 300; }, 60s));
        const auto stream = output.currentStream();

        player.play(bad);
        QCOMPARE(player.status(), Status::failed(QStringLiteral("无法播放 坏电台：电台地址无效"), bad));
        QCOMPARE(player.status().message(), std::optional<QString>(QStringLiteral("无法播放 坏电台：电台地址无效")));
        QCOMPARE(player.currentStation(), std::optional<Station>(good));
        QCOMPARE(output.currentStream(), stream);
        const qint64 before = output.positionMilliseconds().value_or(0);
        QVERIFY(waitUntil([&] { return output.positionMilliseconds().value_or(0) > before + 500; }, 30s));
        QVERIFY(server.closures().isEmpty());

        player.pause();
        QCOMPARE(player.status(), Status::paused(good));
    }

    void aVolumeSetBeforePlayAppliesToTheFirstStream()
    {
        FakeHttpServer server;
        server.route("GET", QStringLiteral("/live.mp3"), FakeResponse::endless(m_mp3, mp3BytesPerSecond));
        auto engine = std::make_unique<GStreamerAudioEngine>();
        GStreamerAudioEngine &output = *engine;
        MacAudioPlayer player(std::move(engine));

        player.setVolume(0.3F);
        player.play(station(QStringLiteral("音量"), server.url(QStringLiteral("/live.mp3")).toString()));
        QVERIFY(std::abs(output.streamVolume().value_or(-1) - 0.3) < 1e-6);
        player.setVolume(0.7F);
        QVERIFY(std::abs(output.streamVolume().value_or(-1) - 0.7) < 1e-6);
    }

    // --- the player's own rules ---------------------------------------------

    void setVolumeClamps_data()
    {
        QTest::addColumn<float>("requested");
        QTest::addColumn<float>("expected");

        QTest::newRow("above one") << 1.7F << 1.0F;
        QTest::newRow("below zero") << -0.2F << 0.0F;
        QTest::newRow("zero") << 0.0F << 0.0F;
        QTest::newRow("inside") << 0.45F << 0.45F;
        QTest::newRow("one") << 1.0F << 1.0F;
        QTest::newRow("not a number") << std::numeric_limits<float>::quiet_NaN() << 0.0F;
    }

    void setVolumeClamps()
    {
        QFETCH(float, requested);
        QFETCH(float, expected);

        auto engine = std::make_unique<ScriptedEngine>();
        ScriptedEngine &scripted = *engine;
        MacAudioPlayer player(std::move(engine));
        QCOMPARE(player.volume(), 1.0F);

        player.setVolume(requested);
        QCOMPARE(player.volume(), expected);
        QCOMPARE(scripted.volume(), double(expected));
    }

    void statusEquality_data()
    {
        QTest::addColumn<Status>("a");
        QTest::addColumn<Status>("b");
        QTest::addColumn<bool>("equal");

        const Station one = station(QStringLiteral("一台"), QStringLiteral("http://example.com/1"));
        const Station two = station(QStringLiteral("二台"), QStringLiteral("http://example.com/2"));
        const Station oneRenamed = station(QStringLiteral("一台新名"), QStringLiteral("http://example.com/1"));

        QTest::newRow("failed, same message, no stations") << Status::failed(QStringLiteral("x"), std::nullopt)
                                                           << Status::failed(QStringLiteral("x"), std::nullopt) << true;
        QTest::newRow("failed, other messages") << Status::failed(QStringLiteral("x"), one)
                                                << Status::failed(QStringLiteral("y"), one) << false;
        QTest::newRow("failed, one without station") << Status::failed(QStringLiteral("x"), one)
                                                     << Status::failed(QStringLiteral("x"), std::nullopt) << false;
        QTest::newRow("playing, two stations") << Status::playing(one) << Status::playing(two) << false;
        QTest::newRow("playing, station differs in one field") << Status::playing(one) << Status::playing(oneRenamed)
                                                               << false;
        QTest::newRow("playing, same station") << Status::playing(one) << Status::playing(one) << true;
        QTest::newRow("loading vs playing") << Status::loading(one) << Status::playing(one) << false;
        QTest::newRow("paused vs playing") << Status::paused(one) << Status::playing(one) << false;
        QTest::newRow("idle") << Status::idle() << Status() << true;
        QTest::newRow("idle vs failed without station") << Status::idle()
                                                        << Status::failed(QString(), std::nullopt) << false;
    }

    void statusEquality()
    {
        QFETCH(Status, a);
        QFETCH(Status, b);
        QFETCH(bool, equal);

        QCOMPARE(a == b, equal);
        QCOMPARE(b == a, equal);
    }

    void statusMessages_data()
    {
        QTest::addColumn<Status>("status");
        QTest::addColumn<OptionalText>("message");

        const Station fm = station(QStringLiteral("中国之声"), QStringLiteral("http://example.com/1"));
        QTest::newRow("loading") << Status::loading(fm) << std::optional<QString>(QStringLiteral("正在连接 中国之声"));
        QTest::newRow("playing") << Status::playing(fm) << std::optional<QString>(QStringLiteral("正在播放 中国之声"));
        QTest::newRow("paused") << Status::paused(fm) << std::optional<QString>(QStringLiteral("已暂停 中国之声"));
        QTest::newRow("failed") << Status::failed(QStringLiteral("出错了"), fm)
                                << std::optional<QString>(QStringLiteral("出错了"));
        QTest::newRow("idle") << Status::idle() << std::optional<QString>();
    }

    void statusMessages()
    {
        QFETCH(Status, status);
        QFETCH(OptionalText, message);
        QCOMPARE(status.message(), message);
    }

    void pauseBeforeAnyPlayIsIdle()
    {
        MacAudioPlayer player(std::make_unique<ScriptedEngine>());
        StatusLog log(player);
        player.pause();
        QCOMPARE(log.statuses, QList<Status>{Status::idle()});

        // A failed play is no play.
        player.play(station(QStringLiteral("坏"), QStringLiteral("http:///no-host")));
        QCOMPARE(player.status().kind(), Status::Kind::Failed);
        player.pause();
        QCOMPARE(player.status(), Status::idle());
    }

    void engineReportsChangeTheStatusOnlyWhilePlaying_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<bool>("ofCurrentStream");
        QTest::addColumn<QString>("report");
        QTest::addColumn<QString>("expectedMessage"); // empty: the status stays as it was

        QTest::newRow("failure while playing") << "playing" << true << "connection" << "无法播放 甲台：无法连接电台";
        QTest::newRow("unsupported while playing") << "playing" << true << "format" << "无法播放 甲台：不支持的音频格式";
        QTest::newRow("drop while playing") << "playing" << true << "disconnected" << "无法播放 甲台：电台连接已断开";
        QTest::newRow("end while playing") << "playing" << true << "ended" << "无法播放 甲台：电台连接已断开";
        QTest::newRow("failure while paused") << "paused" << true << "connection" << "";
        QTest::newRow("end while paused") << "paused" << true << "ended" << "";
        QTest::newRow("failure after a bad address") << "bad address" << true << "connection" << "";
        QTest::newRow("failure of a replaced stream") << "playing" << false << "connection" << "";
        QTest::newRow("end of a replaced stream") << "playing" << false << "ended" << "";
    }

    void engineReportsChangeTheStatusOnlyWhilePlaying()
    {
        QFETCH(QString, before);
        QFETCH(bool, ofCurrentStream);
        QFETCH(QString, report);
        QFETCH(QString, expectedMessage);

        auto engine = std::make_unique<ScriptedEngine>();
        ScriptedEngine &scripted = *engine;
        MacAudioPlayer player(std::move(engine));
        const Station first = station(QStringLiteral("甲台"), QStringLiteral("http://radio.example/a.mp3"));
        player.play(first);
        const auto firstStream = scripted.currentStream();
        if (!ofCurrentStream)
            player.play(first);
        if (before == QLatin1String("paused"))
            player.pause();
        if (before == QLatin1String("bad address"))
            player.play(station(QStringLiteral("乙台"), QStringLiteral("mms://radio.example/b")));
        const Status expectedUnchanged = player.status();

        if (report == QLatin1String("ended"))
            scripted.end(firstStream);
        else
            scripted.fail(firstStream, report == QLatin1String("format")          ? AudioEngine::Failure::UnsupportedFormat
                                       : report == QLatin1String("disconnected") ? AudioEngine::Failure::Disconnected
                                                                                  : AudioEngine::Failure::Connection);

        if (expectedMessage.isEmpty())
            QCOMPARE(player.status(), expectedUnchanged);
        else
            QCOMPARE(player.status(), Status::failed(expectedMessage, first));
        QCOMPARE(player.currentStation(), std::optional<Station>(first));
    }

private:
    TempFolder m_work;
    QByteArray m_mp3;
    AudioFixtures::HlsTone m_hls;
};

ORVANE_TEST_GUILESS_MAIN(MacAudioPlayerTest)
#include "tst_macaudioplayer.moc"
