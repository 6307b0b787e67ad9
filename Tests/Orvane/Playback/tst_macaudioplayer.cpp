/*
 * Exercises the radio player at two levels: against local servers through the real GStreamer
 * engine, and against a scripted engine whose reports the test emits itself. Commands go from the
 * test through the player to the engine, and reports come back as signals carrying a stream
 * number, which the player turns into published statuses. The player owns its engine, so tests
 * take a reference before handing it over and read positions, volumes and stream numbers through
 * that. Most waits of the player run on manual timers, which lets a test end a time limit at a
 * chosen moment. The sound fixtures are made once, before the tests, and shared by them.
 */
#include "Playback/MacAudioPlayer.h"
#include "Platform/GStreamerAudioEngine.h"

#include "Orvane/State/AppStateTestSupport.h"
#include "Support/AudioFixtures.h"
#include "Support/CategoryLog.h"
#include "Support/FakeHttpServer.h"
#include "Support/RawHttpPeer.h"
#include "Support/RunTask.h"
#include "Support/TempFolder.h"
#include "Support/TestMain.h"
#include "Support/TestStation.h"

#include <QtTest>

#include <cmath>
#include <limits>

using namespace std::chrono_literals;
using namespace TestSupport;
using AppStateTesting::ManualTimers;

using Status = MacAudioPlayer::PlaybackStatus;
// Qt Test passes table values through QVariant, so a status needs a registered metatype to be used
// in addColumn and QFETCH. The macro specialises a Qt template and therefore has to stand outside
// the unnamed namespace below.
Q_DECLARE_METATYPE(MacAudioPlayer::PlaybackStatus)
using OptionalText = std::optional<QString>;
// The alias gives the optional text a plain name for the column and for QFETCH. It is the same
// type as std::optional<QString>, so rows may be filled with either spelling and still match the
// column's type.
Q_DECLARE_METATYPE(OptionalText)

namespace {

// 128 kbit/s, the rate the MP3 fixture is encoded at.
constexpr int mp3BytesPerSecond = 16000;

// The id is built from the name: 甲台 becomes "id-甲台". Two calls with the same name and address
// therefore give the same id, and a different name gives a different one.
Station station(const QString &name, const QString &streamURL)
{
    return TestSupport::makeStation(QStringLiteral("id-") + name, name, streamURL);
}

// The words of a table row, as the columns hold them.
QStringList words(std::initializer_list<const char *> items)
{
    // The tables hold Chinese status texts as well as ASCII step names, so the bytes have to be
    // read as UTF-8 to compare equal with the player's strings.
    QStringList list;
    for (const char *item : items)
        list << QString::fromUtf8(item);
    return list;
}

// Records every status the player publishes, as it publishes it.
struct StatusLog
{
    // A log has to be created before the first command whose statuses it should catch. The
    // connection keeps the log's address, so the log must stay where it is while the player
    // publishes.
    explicit StatusLog(MacAudioPlayer &player)
    {
        // The status is read inside the handler, at the moment of the signal, so short-lived
        // states are recorded too and not just the one a test finds later. With the player as
        // context, the connection goes away together with it.
        QObject::connect(&player, &MacAudioPlayer::statusChanged, &player,
                         [this, &player] { statuses.append(player.status()); });
    }
    QList<Status> statuses;
};

// An engine that records the commands and reports what a test tells it to.
class ScriptedEngine final : public AudioEngine
{
public:
    // Streams are numbered 1, 2, 3 and so on, and a new one replaces the current one without a
    // report about the old. One address is appended per number issued, so the size of `played`
    // equals the number of the newest stream; the step table relies on that.
    StreamId play(const QUrl &url) override
    {
        played.append(url);
        m_current = ++m_issued;
        return m_current;
    }
    // Pausing leaves the current stream in place, so a later failure of a paused stream still
    // arrives under the current number.
    void pause() override { ++pauses; }
    // Zero stands for no stream. The issue counter is left alone, so a number is not handed out
    // twice after a stop and a late report cannot be mistaken for one about a newer stream.
    void stop() override { m_current = 0; }
    void setVolume(double volume) override { m_volume = volume; }
    double volume() const override { return m_volume; }
    StreamId currentStream() const override { return m_current; }
    // The count moves when a test raises `output`. Leaving it unchanged between two looks of the
    // player is how a test plays silence.
    qint64 outputBufferCount() const override { return output; }

    // The number is passed on unchecked, so the test decides which stream the report is about.
    void start(StreamId stream) { Q_EMIT audioStarted(stream); }
    // As the real engine: a stream that failed or ended is no longer current.
    void fail(StreamId stream, Failure failure)
    {
        // A report about a replaced stream must not clear its successor: with stream 2 current,
        // failing stream 1 leaves 2 in place. The number is cleared before the signal, so a
        // handler that asks for the current stream already sees 0.
        if (stream == m_current)
            m_current = 0;
        Q_EMIT streamFailed(stream, failure, QStringLiteral("scripted"));
    }
    void end(StreamId stream)
    {
        // The same guard as for a failure, again ahead of the signal, so an end and a failure
        // leave the engine in the same state.
        if (stream == m_current)
            m_current = 0;
        Q_EMIT streamEnded(stream);
    }

    QList<QUrl> played;
    int pauses = 0;
    qint64 output = 0;

private:
    StreamId m_current = 0;
    StreamId m_issued = 0;
    // Starts outside the range 0 to 1, so a volume check can succeed only after the player has
    // really handed a value to the engine.
    double m_volume = -1;
};

} // namespace

// Qt Test runs the private slots one after another, with initTestCase first. Where a slot has a
// partner ending in `_data`, the partner fills a table and the test runs once per row, building
// its own player and engine for that row.
class MacAudioPlayerTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // The sink is chosen before GStreamer is initialised and before an engine exists. A
        // fakesink needs no sound device, and sync=true makes it consume buffers by the clock, so
        // positions advance in real time. Without that, the position checks would say nothing
        // about playing or pausing.
        qputenv("ORVANE_AUDIO_SINK", "fakesink sync=true");
        QVERIFY(GStreamerAudioEngine::initialise());
        m_mp3 = AudioFixtures::toneMp3(m_work.path(), 2.0);
        m_hls = AudioFixtures::toneHls(m_work.path(), 20.0, 1.0);
    }

    // --- real streams --------------------------------------------------------

    void playsPausesAndReplacesALiveMp3Stream()
    {
        FakeHttpServer server;
        // 128000 bits per second divided by 8 gives the 16000 bytes per second used here, so the
        // data arrives about as fast as it is played, as it does from a live station.
        server.route("GET", QStringLiteral("/first.mp3"), FakeResponse::endless(m_mp3, mp3BytesPerSecond));
        server.route("GET", QStringLiteral("/second.mp3"), FakeResponse::endless(m_mp3, mp3BytesPerSecond));
        auto engine = std::make_unique<GStreamerAudioEngine>();
        // The reference is taken before the engine is moved into the player and stays valid for as
        // long as the player lives.
        GStreamerAudioEngine &output = *engine;
        // With manual timers a slow machine cannot run into the limit for the first audio; the
        // generous waits below are then the only limits in play.
        MacAudioPlayer player(std::move(engine), std::make_shared<ManualTimers>());
        StatusLog log(player);
        // The address is trimmed before it is opened.
        const Station first = station(QStringLiteral("第一台"), QStringLiteral("  %1  ").arg(server.url(QStringLiteral("/first.mp3")).toString()));
        const Station second = station(QStringLiteral("第二台"), server.url(QStringLiteral("/second.mp3")).toString());

        // Connecting until the first audio reaches the output, then playing.
        player.play(first);
        // The loading status is published inside play itself, before the event loop runs, so
        // exactly one entry is expected at this point.
        QCOMPARE(log.statuses, QList<Status>{Status::loading(first)});
        QCOMPARE(player.currentStation(), std::optional<Station>(first));
        QVERIFY(server.waitForRequests(1, 30s));
        // The wait ends as soon as the condition holds; 60 seconds is just the upper bound for a
        // slow start.
        QVERIFY(waitUntil([&] { return player.status() == Status::playing(first); }, 60s));
        QVERIFY(output.outputBufferCount() > 0);
        QCOMPARE(log.statuses, (QList<Status>{Status::loading(first), Status::playing(first)}));
        // A position past 300 ms shows that sound keeps running, which a first buffer alone would
        // not prove. It also gives the pause below a position clearly above zero.
        QVERIFY(waitUntil([&] { return output.positionMilliseconds().value_or(0) > 300; }, 60s));

        player.pause();
        QCOMPARE(player.status(), Status::paused(first));
        QCOMPARE(player.status().message(), std::optional<QString>(QStringLiteral("已暂停 第一台")));
        // A missing position becomes -1 and fails the next check, so it cannot pass for a stream
        // paused at the start.
        const qint64 pausedAt = output.positionMilliseconds().value_or(-1);
        QVERIFY(pausedAt > 0);
        // Playing, the position would move by the whole window.
        waitUntil([] { return false; }, 1500ms);
        // In the 1500 ms window a playing stream would move far beyond the 100 ms tolerance. A
        // position that has vanished fails as well: with a pause at 400, the difference to -1 is
        // 401.
        QVERIFY(std::abs(output.positionMilliseconds().value_or(-1) - pausedAt) < 100);
        // A pause keeps the connection open; the old connection is closed by the next play.
        QVERIFY(server.closures().isEmpty());

        // No resume: the paused station starts over on a new connection.
        player.play(first);
        QCOMPARE(player.status(), Status::loading(first));
        // The server sees a second request for the same path, and then the connection of the
        // paused stream closes. Both are waited for, since they arrive through the event loop in
        // their own time.
        QVERIFY(waitUntil([&] { return server.requests(QStringLiteral("/first.mp3")).size() == 2; }, 30s));
        QVERIFY(waitUntil([&] { return server.closures().size() == 1; }, 30s));
        QVERIFY(waitUntil([&] { return output.positionMilliseconds().value_or(0) > 300; }, 60s));

        // Waits for playing so that the switch below replaces a stream that is sounding, not one
        // that is still connecting.
        QVERIFY(waitUntil([&] { return player.status() == Status::playing(first); }, 60s));
        player.play(second);
        QCOMPARE(player.status(), Status::loading(second));
        QVERIFY(waitUntil([&] { return server.closures().size() == 2; }, 30s));
        // Closures are listed in order: entry 0 is the connection left by the pause, entry 1 the
        // restarted stream that the second station replaced. Both belong to the first address.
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
        // The segments are served from the playlist's own folder under their own names, where
        // relative entries of a playlist are looked up.
        for (const auto &[name, content] : m_hls.segments)
            server.route("GET", QStringLiteral("/hls/") + name, FakeResponse::text(content, 200, "video/mp2t"));
        auto engine = std::make_unique<GStreamerAudioEngine>();
        GStreamerAudioEngine &output = *engine;
        MacAudioPlayer player(std::move(engine), std::make_shared<ManualTimers>());
        StatusLog log(player);
        const Station hls = station(QStringLiteral("直播流"), server.url(QStringLiteral("/hls/stream.m3u8")).toString());

        player.play(hls);
        QVERIFY(waitUntil([&] { return player.status() == Status::playing(hls); }, 60s));
        // Exactly two statuses are expected: fetching a playlist and then its segments must look
        // to the listener like one ordinary start.
        QCOMPARE(log.statuses, (QList<Status>{Status::loading(hls), Status::playing(hls)}));
        QVERIFY(waitUntil([&] { return output.positionMilliseconds().value_or(0) > 300; }, 60s));
        QVERIFY(!server.requests(QStringLiteral("/hls/stream.m3u8")).isEmpty());
        // A request for the first segment shows that the playlist was followed, not merely
        // downloaded.
        QVERIFY(!server.requests(QStringLiteral("/hls/") + m_hls.segments.first().first).isEmpty());
        QCOMPARE(player.status(), Status::playing(hls));
    }

    // A stream that never plays ends in `failed` with its reason, at once
    // or when its first audio is overdue; it is not retried.
    void aStreamThatCannotStartEndsInFailed_data()
    {
        // `kind` selects how the server misbehaves, `reason` is the part of the failure message
        // after the station's name. Two pairs of rows share a reason, since the listener is told
        // the same whether a web page or noise arrives, and whether the silence comes before or
        // after the headers.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");

        QTest::newRow("404") << "404" << "电台服务器拒绝了请求";
        QTest::newRow("closed port") << "closed port" << "无法连接电台";
        QTest::newRow("web page") << "html" << "不支持的音频格式";
        QTest::newRow("random bytes") << "random" << "不支持的音频格式";
        QTest::newRow("headers, then silence") << "silence" << "电台长时间没有传来音频";
        QTest::newRow("no answer") << "no answer" << "电台长时间没有传来音频";
    }

    void aStreamThatCannotStartEndsInFailed()
    {
        QFETCH(QString, kind);
        QFETCH(QString, reason);

        FakeHttpServer server;
        RawHttpPeer silent;
        // The empty line completes the headers, so the client sees an accepted MP3 response whose
        // body never begins.
        silent.head = "HTTP/1.0 200 OK\r\nContent-Type: audio/mpeg\r\n\r\n";
        std::unique_ptr<FakeHttpServer> closed;
        // This address serves the kinds that use the fake server; the closed port and the silent
        // peer put their own in its place below.
        QUrl url = server.url(QStringLiteral("/live.mp3"));
        const bool waitsForAudio = kind == QLatin1String("silence") || kind == QLatin1String("no answer");
        if (kind == QLatin1String("404")) {
            server.route("GET", QStringLiteral("/live.mp3"), FakeResponse::text("gone", 404));
        } else if (kind == QLatin1String("closed port")) {
            url = QUrl(QStringLiteral("http://127.0.0.1:%1/live.mp3").arg(closedPort()));
        } else if (kind == QLatin1String("html")) {
            // The request succeeds with status 200, so the failure has to come from the content
            // and not from the connection.
            server.route("GET", QStringLiteral("/live.mp3"),
                         FakeResponse::text("<!DOCTYPE html><html><body>No radio here</body></html>", 200,
                                            "text/html; charset=utf-8"));
        } else if (kind == QLatin1String("random")) {
            // Noise flows at the same rate as a real stream. Data is therefore not what is
            // lacking, and the format is the reason expected.
            server.route("GET", QStringLiteral("/live.mp3"), FakeResponse::endless(AudioFixtures::noiseBytes(), mp3BytesPerSecond));
        } else if (kind == QLatin1String("silence")) {
            url = silent.url(QStringLiteral("/live.mp3"));
        } else {
            server.route("GET", QStringLiteral("/live.mp3"), FakeResponse::hold());
        }

        auto timers = std::make_shared<ManualTimers>();
        auto engine = std::make_unique<GStreamerAudioEngine>();
        GStreamerAudioEngine &output = *engine;
        MacAudioPlayer player(std::move(engine), timers);
        StatusLog log(player);
        // Capturing begins before play, because an early failure may write its warning before the
        // test looks again.
        const CategoryLog radioLog("orvane.radio");
        const Station broken = station(QStringLiteral("测试台"), url.toString());
        const Status failed = Status::failed(QStringLiteral("无法播放 测试台：") + reason, broken);

        player.play(broken);
        QCOMPARE(player.status(), Status::loading(broken));
        // In these two cases nothing arrives that could end the attempt, so the test has to fire
        // the limit itself. In the others the engine's own report must end it, and no timer is
        // fired.
        if (waitsForAudio) {
            // The request is under way and nothing arrives: the limit ends it.
            QVERIFY(waitUntil([&] { return !server.requests().isEmpty() || !silent.requestHeads().isEmpty(); }, 30s));
            // The condition never holds, so this runs the event loop for the full 300 ms and gives
            // a premature failure time to show.
            waitUntil([] { return false; }, 300ms);
            QCOMPARE(player.status(), Status::loading(broken));
            QVERIFY(timers->fire(MacAudioPlayer::firstAudioLimit));
        }
        QVERIFY(waitUntil([&] { return player.status().kind() != Status::Kind::Loading; }, 60s));
        QCOMPARE(player.status(), failed);
        // The full list rules out a reconnecting status in between: a stream that has not played
        // yet goes from loading straight to failed.
        QCOMPARE(log.statuses, (QList<Status>{Status::loading(broken), failed}));
        // Other warnings may be in the log too, so the message is searched for instead of
        // comparing the whole list. If it is absent, the captured lines are printed with the
        // failure.
        QVERIFY2(radioLog.messages(QtWarningMsg).contains(QStringLiteral("MacAudioPlayer: ") + *failed.message()),
                 qPrintable(radioLog.messages().join(QLatin1Char('\n'))));
        // The failed station stays the current one, while the engine has let go of its stream and
        // no timer is left that could start another attempt.
        QCOMPARE(player.currentStation(), std::optional<Station>(broken));
        QCOMPARE(output.currentStream(), AudioEngine::StreamId(0));
        QVERIFY(timers->running().isEmpty());
        // Nobody asks again.
        const qsizetype asked = server.requests().size() + silent.requestHeads().size();
        waitUntil([] { return false; }, 500ms);
        QCOMPARE(server.requests().size() + silent.requestHeads().size(), asked);
    }

    // A live stream that played and broke off is opened again after a pause,
    // and plays again when its server is back; when the server stays away,
    // the third attempt ends in `failed`.
    void aDroppedStreamIsOpenedAgain_data()
    {
        QTest::addColumn<bool>("serverComesBack");
        QTest::newRow("the server comes back") << true;
        QTest::newRow("the server stays away") << false;
    }

    void aDroppedStreamIsOpenedAgain()
    {
        QFETCH(bool, serverComesBack);

        // The server is held by pointer so that it can be destroyed in mid-stream, which breaks
        // the connection as a vanished station would.
        auto server = std::make_unique<FakeHttpServer>();
        // The port is noted while the server still exists. The station's address contains it, so a
        // replacement has to listen on the same one.
        const quint16 port = server->port();
        server->route("GET", QStringLiteral("/live.mp3"), FakeResponse::endless(m_mp3, mp3BytesPerSecond));
        auto timers = std::make_shared<ManualTimers>();
        auto engine = std::make_unique<GStreamerAudioEngine>();
        GStreamerAudioEngine &output = *engine;
        MacAudioPlayer player(std::move(engine), timers);
        const Station live = station(QStringLiteral("直播台"), server->url(QStringLiteral("/live.mp3")).toString());
        player.play(live);
        QVERIFY(waitUntil([&] { return player.status() == Status::playing(live); }, 60s));

        // The server goes away in the middle of the stream.
        server.reset();
        QVERIFY(waitUntil([&] { return player.status().kind() != Status::Kind::Playing; }, 60s));
        // A stream that had played gets a first attempt announced instead of a failure. Nothing is
        // opened yet: the attempt starts when its delay is fired.
        QCOMPARE(player.status(), Status::reconnecting(live, 1));
        QCOMPARE(player.status().message(), std::optional<QString>(QStringLiteral("正在重新连接 直播台")));

        if (serverComesBack) {
            // The replacement must listen and have its route before the delay is fired, since
            // firing it sends the new request.
            server = std::make_unique<FakeHttpServer>(port);
            server->route("GET", QStringLiteral("/live.mp3"), FakeResponse::endless(m_mp3, mp3BytesPerSecond));
            QVERIFY(timers->fire(MacAudioPlayer::reconnectDelay(1)));
            QVERIFY(waitUntil([&] { return player.status() == Status::playing(live); }, 60s));
            // The new server counts from zero, so one request means that one attempt was enough
            // and no second was started beside it.
            QCOMPARE(server->requests(QStringLiteral("/live.mp3")).size(), 1);
            const qint64 before = output.outputBufferCount();
            // The count is compared with an earlier reading, because the status alone does not
            // show that sound keeps coming after the return.
            QVERIFY(waitUntil([&] { return output.outputBufferCount() > before + 10; }, 30s));
            return;
        }
        // Each round fires the delay of the current attempt and waits until the status moves on.
        // With three attempts it goes from reconnecting 1 to 2, to 3, and after the last one to
        // failed.
        for (int attempt = 1; attempt <= MacAudioPlayer::reconnectAttempts; ++attempt) {
            QCOMPARE(player.status(), Status::reconnecting(live, attempt));
            QVERIFY(timers->fire(MacAudioPlayer::reconnectDelay(attempt)));
            QVERIFY(waitUntil([&] { return !(player.status() == Status::reconnecting(live, attempt)); }, 60s));
        }
        // The reason names the lost connection, although the later attempts fail because nobody
        // answers: to the listener the station broke off.
        QCOMPARE(player.status(), Status::failed(QStringLiteral("无法播放 直播台：电台连接已断开"), live));
        QVERIFY(timers->running().isEmpty());
    }

    // A refused address changes the status but not the sound. The player then reports a failure
    // for one station while another is still current and playing, and a later pause acts on the
    // latter.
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
        // The stream number is kept because reopening the same address would issue a different
        // one; comparing it shows the stream was left alone.
        const auto stream = output.currentStream();

        const CategoryLog radioLog("orvane.radio");
        player.play(bad);
        // The address is judged inside play, so the failure is there at once, without the event
        // loop running.
        QCOMPARE(player.status(), Status::failed(QStringLiteral("无法播放 坏电台：电台地址无效"), bad));
        // The refusal is written down, with the address it refused.
        QCOMPARE(radioLog.messages(QtWarningMsg),
                 QStringList{QStringLiteral("MacAudioPlayer: 无法播放 坏电台：电台地址无效 "
                                            "(\"ftp://example.com/live.mp3\" is not an http or https address with a host)")});
        QCOMPARE(player.status().message(), std::optional<QString>(QStringLiteral("无法播放 坏电台：电台地址无效")));
        // The current station is the one whose stream is open, not the one the status names.
        QCOMPARE(player.currentStation(), std::optional<Station>(good));
        QCOMPARE(output.currentStream(), stream);
        const qint64 before = output.positionMilliseconds().value_or(0);
        // The position has to advance by another 500 ms after the refusal, which proves that the
        // old stream still runs and was not merely left current.
        QVERIFY(waitUntil([&] { return output.positionMilliseconds().value_or(0) > before + 500; }, 30s));
        QVERIFY(server.closures().isEmpty());

        player.pause();
        // Pausing clears the failure from view and names the station that was really playing.
        QCOMPARE(player.status(), Status::paused(good));
    }

    void aVolumeSetBeforePlayAppliesToTheFirstStream()
    {
        FakeHttpServer server;
        server.route("GET", QStringLiteral("/live.mp3"), FakeResponse::endless(m_mp3, mp3BytesPerSecond));
        auto engine = std::make_unique<GStreamerAudioEngine>();
        GStreamerAudioEngine &output = *engine;
        MacAudioPlayer player(std::move(engine));

        // There is no stream yet, so the player has to remember the value and apply it when one is
        // opened.
        player.setVolume(0.3F);
        player.play(station(QStringLiteral("音量"), server.url(QStringLiteral("/live.mp3")).toString()));
        // The tolerance is needed because 0.3F widened to double is about 0.300000012. A stream
        // without a volume reads as -1 and fails.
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
        // NaN compares false with both bounds, so a clamp made of plain comparisons could let it
        // through. The expected result is silence.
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
        // The expected value is widened from the same float, so the comparison is exact even for
        // 0.45F, which differs from the double 0.45. The engine starts at -1, so this also proves
        // that the value was passed on.
        QCOMPARE(scripted.volume(), double(expected));
    }

    // Rows vary one aspect at a time: the kind, the message, the attempt, the station, and whether
    // there is a station at all. A status that ignored one of them would make a real change look
    // like none.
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
        QTest::newRow("reconnecting, other attempts") << Status::reconnecting(one, 1) << Status::reconnecting(one, 2)
                                                      << false;
        QTest::newRow("reconnecting vs loading") << Status::reconnecting(one, 1) << Status::loading(one) << false;
        // A default-constructed status counts as idle.
        QTest::newRow("idle") << Status::idle() << Status() << true;
        // Neither side has a station or a visible text, so the kind alone has to keep them apart.
        QTest::newRow("idle vs failed without station") << Status::idle()
                                                        << Status::failed(QString(), std::nullopt) << false;
    }

    void statusEquality()
    {
        QFETCH(Status, a);
        QFETCH(Status, b);
        QFETCH(bool, equal);

        QCOMPARE(a == b, equal);
        // Compared in both directions, so an operator that looks at one side's optional parts
        // alone is caught.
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
        // A failure's text is given out as it was passed in; the station's name is not added to
        // it.
        QTest::newRow("failed") << Status::failed(QStringLiteral("出错了"), fm)
                                << std::optional<QString>(QStringLiteral("出错了"));
        // The attempt number is part of the status but not of the text, so the listener reads the
        // same line through all attempts.
        QTest::newRow("reconnecting") << Status::reconnecting(fm, 2)
                                      << std::optional<QString>(QStringLiteral("正在重新连接 中国之声"));
        // Idle has no message at all, which is different from having an empty one.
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
        // With no station to pause, the player publishes idle, and does so exactly once.
        QCOMPARE(log.statuses, QList<Status>{Status::idle()});

        // A failed play is no play.
        player.play(station(QStringLiteral("坏"), QStringLiteral("http:///no-host")));
        // The scheme is accepted but the address has no host, so play refuses it and no station
        // becomes current. That is why the pause below leads to idle and not to paused.
        QCOMPARE(player.status().kind(), Status::Kind::Failed);
        player.pause();
        QCOMPARE(player.status(), Status::idle());
    }

    // What a report of the engine does depends on what the player does:
    // connecting, a failure ends in `failed` with its reason; playing, a
    // break starts the first reconnection; paused, replaced or refused, it
    // changes nothing.
    void engineReports_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<bool>("ofCurrentStream");
        QTest::addColumn<QString>("report");
        QTest::addColumn<QString>("expected"); // a failure's message, "reconnecting", or "" (unchanged)

        QTest::newRow("no connection while connecting") << "loading" << true << "connection" << "无法播放 甲台：无法连接电台";
        QTest::newRow("unsupported while connecting") << "loading" << true << "format" << "无法播放 甲台：不支持的音频格式";
        QTest::newRow("refused while connecting") << "loading" << true << "refused" << "无法播放 甲台：电台服务器拒绝了请求";
        QTest::newRow("end while connecting") << "loading" << true << "ended" << "无法播放 甲台：电台连接已断开";
        QTest::newRow("drop while playing") << "playing" << true << "disconnected" << "reconnecting";
        QTest::newRow("end while playing") << "playing" << true << "ended" << "reconnecting";
        QTest::newRow("failure while playing") << "playing" << true << "connection" << "reconnecting";
        QTest::newRow("failure while paused") << "paused" << true << "connection" << "";
        QTest::newRow("end while paused") << "paused" << true << "ended" << "";
        QTest::newRow("failure after a bad address") << "bad address" << true << "connection" << "";
        // Here `before` describes the first stream; a second play follows, so the player is
        // already loading the replacement when the late report comes in.
        QTest::newRow("failure of a replaced stream") << "playing" << false << "connection" << "";
        QTest::newRow("end of a replaced stream") << "playing" << false << "ended" << "";
    }

    void engineReports()
    {
        QFETCH(QString, before);
        QFETCH(bool, ofCurrentStream);
        QFETCH(QString, report);
        QFETCH(QString, expected);

        auto engine = std::make_unique<ScriptedEngine>();
        ScriptedEngine &scripted = *engine;
        auto timers = std::make_shared<ManualTimers>();
        MacAudioPlayer player(std::move(engine), timers);
        const Station first = station(QStringLiteral("甲台"), QStringLiteral("http://radio.example/a.mp3"));
        player.play(first);
        // The number is kept because the report below is about this stream even after another has
        // taken its place.
        const auto firstStream = scripted.currentStream();
        if (before != QLatin1String("loading"))
            scripted.start(firstStream);
        // Playing the same station again opens stream 2 and makes 1 outdated. The station is the
        // same in both, so the player can tell the reports apart only by the stream number.
        if (!ofCurrentStream)
            player.play(first);
        if (before == QLatin1String("paused"))
            player.pause();
        // The scheme is refused, which leaves the status at failed for 乙台 while the first stream
        // stays current.
        if (before == QLatin1String("bad address"))
            player.play(station(QStringLiteral("乙台"), QStringLiteral("mms://radio.example/b")));
        // Taken just before the report, since the unchanged status differs by row: paused, failed
        // for the other station, or loading.
        const Status expectedUnchanged = player.status();

        if (report == QLatin1String("ended"))
            scripted.end(firstStream);
        else
            scripted.fail(firstStream, report == QLatin1String("format")         ? AudioEngine::Failure::UnsupportedFormat
                                       : report == QLatin1String("disconnected") ? AudioEngine::Failure::Disconnected
                                       : report == QLatin1String("refused")      ? AudioEngine::Failure::Refused
                                                                                 : AudioEngine::Failure::Connection);

        if (expected.isEmpty())
            QCOMPARE(player.status(), expectedUnchanged);
        else if (expected == QLatin1String("reconnecting"))
            QCOMPARE(player.status(), Status::reconnecting(first, 1));
        else
            QCOMPARE(player.status(), Status::failed(expected, first));
        // This holds in all rows, including the one with the refused address, where the status
        // names the other station.
        QCOMPARE(player.currentStation(), std::optional<Station>(first));
        // Only a stream on its way waits for anything: a reconnection, or the
        // replacing stream's first audio. A failed or paused player waits for nothing.
        const auto kind = player.status().kind();
        // Both sides can be compared directly because no row ends in playing, a state in which the
        // stall check keeps a timer running.
        QCOMPARE(!timers->running().isEmpty(), kind == Status::Kind::Reconnecting || kind == Status::Kind::Loading);
    }

    // A station's life after play, step by step: "audio" (the first audio of
    // the current stream), "drop" (it breaks off), "refuse" (the current
    // stream cannot connect), "silence" (its first audio is overdue), "wait"
    // (the pause before the next attempt ends), "steady" (a reconnected
    // stream has played long enough), "deadline" (the time to come back is
    // over), "pause", "refused" (the current stream is refused), "flow"
    // (audio reaches the output while the player looks), "quiet" (no audio
    // reaches it while the player looks long enough to call it a stall),
    // "nearly quiet" (one look short of that). After each step, the status
    // it leaves.
    void reconnection_data()
    {
        // `streamsOpened` counts the first stream plus one for each "wait" step: firing the delay
        // is what opens a new stream, while a drop by itself opens none.
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("statuses");
        QTest::addColumn<int>("streamsOpened");

        // These two texts recur in most rows. The failure names a lost connection, and is also the
        // outcome when the attempts after a drop cannot connect.
        const char *const playing = "playing";
        const char *const failed = "无法播放 甲台：电台连接已断开";
        QTest::newRow("back on the first attempt")
                << words({"audio", "drop", "wait", "audio"})
                << words({playing, "reconnecting 1", "reconnecting 1", playing}) << 2;
        // An attempt is used up in either way: the refusal moves the count from 1 to 2, the
        // overdue audio from 2 to 3. Stream 4 then plays, after three waits.
        QTest::newRow("back on the third attempt")
                << words({"audio", "drop", "wait", "refuse", "wait", "silence", "wait", "audio"})
                << words({playing, "reconnecting 1", "reconnecting 1", "reconnecting 2", "reconnecting 2",
                               "reconnecting 3", "reconnecting 3", playing})
                << 4;
        QTest::newRow("never back")
                << words({"audio", "drop", "wait", "refuse", "wait", "refuse", "wait", "refuse"})
                << words({playing, "reconnecting 1", "reconnecting 1", "reconnecting 2", "reconnecting 2",
                               "reconnecting 3", "reconnecting 3", failed})
                << 4;
        // The overall time limit ends the recovery although two of the three attempts are still
        // unused.
        QTest::newRow("not back in time")
                << words({"audio", "drop", "wait", "deadline"})
                << words({playing, "reconnecting 1", "reconnecting 1", failed}) << 2;
        // A stream that keeps breaking off soon after it came back uses up
        // its attempts; one that played steadily starts afresh.
        QTest::newRow("breaking off again and again")
                << words({"audio", "drop", "wait", "audio", "drop", "wait", "audio", "drop", "wait", "audio", "drop"})
                << words({playing, "reconnecting 1", "reconnecting 1", playing, "reconnecting 2", "reconnecting 2",
                               playing, "reconnecting 3", "reconnecting 3", playing, failed})
                << 4;
        // Firing the steady time resets the count, so the next drop is attempt 1 again where the
        // row above reaches 2.
        QTest::newRow("breaking off after steady play")
                << words({"audio", "drop", "wait", "audio", "steady", "drop"})
                << words({playing, "reconnecting 1", "reconnecting 1", playing, playing, "reconnecting 1"}) << 2;
        // The listener's pause is never retried.
        QTest::newRow("paused while reconnecting")
                << words({"audio", "drop", "pause"}) << words({playing, "reconnecting 1", "paused"}) << 1;
        // The break is reported for the paused stream and changes nothing, so no new stream is
        // opened.
        QTest::newRow("paused, then the stream breaks")
                << words({"audio", "pause", "drop"}) << words({playing, "paused", "paused"}) << 1;
        // Silence after the first audio is a break, not playing; a stream that
        // keeps falling silent after a little audio ends failed with that reason.
        QTest::newRow("silent while playing")
                << words({"audio", "flow", "quiet", "wait", "audio", "flow"})
                << words({playing, playing, "reconnecting 1", "reconnecting 1", playing, playing}) << 2;
        // Audio between two silences starts the count over. If the quiet looks were added up
        // across the flow, the second silence would already be taken for a stall.
        QTest::newRow("a short silence is no stall")
                << words({"audio", "nearly quiet", "flow", "nearly quiet", "flow"})
                << words({playing, playing, playing, playing, playing}) << 1;
        // The final reason is the one of the last break: silence here, where repeated drops end
        // with the lost connection.
        QTest::newRow("falling silent again and again")
                << words({"audio", "quiet", "wait", "audio", "quiet", "wait", "audio", "quiet", "wait", "audio",
                          "quiet"})
                << words({playing, "reconnecting 1", "reconnecting 1", playing, "reconnecting 2", "reconnecting 2",
                               playing, "reconnecting 3", "reconnecting 3", playing,
                               "无法播放 甲台：电台长时间没有传来音频"})
                << 4;
        // A server that answers and refuses is named as such at the end, unlike attempts that
        // cannot connect, which are put down to the lost connection.
        QTest::newRow("refused on every attempt")
                << words({"audio", "drop", "wait", "refused", "wait", "refused", "wait", "refused"})
                << words({playing, "reconnecting 1", "reconnecting 1", "reconnecting 2", "reconnecting 2",
                               "reconnecting 3", "reconnecting 3", "无法播放 甲台：电台服务器拒绝了请求"})
                << 4;
        // The pause comes one look before the stall would be declared. It must also stop the
        // checks, which the test confirms by finding no timer running.
        QTest::newRow("paused while silent")
                << words({"audio", "nearly quiet", "pause"}) << words({playing, playing, "paused"}) << 1;
        // Without a first audio there is nothing to reconnect to, so the first failure is final
        // and one stream is opened.
        QTest::newRow("never played") << words({"refuse"}) << words({"无法播放 甲台：无法连接电台"}) << 1;
        QTest::newRow("silent from the start")
                << words({"silence"}) << words({"无法播放 甲台：电台长时间没有传来音频"}) << 1;
    }

    void reconnection()
    {
        QFETCH(QStringList, steps);
        QFETCH(QStringList, statuses);
        QFETCH(int, streamsOpened);

        auto engine = std::make_unique<ScriptedEngine>();
        ScriptedEngine &scripted = *engine;
        auto timers = std::make_shared<ManualTimers>();
        MacAudioPlayer player(std::move(engine), timers);
        const Station first = station(QStringLiteral("甲台"), QStringLiteral("http://radio.example/a.mp3"));
        // Turns a status into the word the table uses. The attempt number is included because the
        // message leaves it out, and a failure falls through to its own text so that the reason is
        // compared as well.
        const auto describe = [](const Status &status) {
            switch (status.kind()) {
            case Status::Kind::Playing:
                return QStringLiteral("playing");
            case Status::Kind::Paused:
                return QStringLiteral("paused");
            case Status::Kind::Reconnecting:
                return QStringLiteral("reconnecting %1").arg(status.attempt());
            case Status::Kind::Loading:
                return QStringLiteral("loading");
            case Status::Kind::Idle:
                return QStringLiteral("idle");
            case Status::Kind::Failed:
                break;
            }
            return status.message().value_or(QString());
        };

        player.play(first);
        QCOMPARE(player.status(), Status::loading(first));
        // The stream the player waits on: the last one it opened.
        const auto stream = [&] { return AudioEngine::StreamId(scripted.played.size()); };
        QStringList seen;
        // Each step acts on the newest stream or fires one timer. For "wait" the attempt is read
        // from the player's status, because the delay to fire depends on it. One status is noted
        // per step, so both lists must have the same length.
        for (const QString &step : steps) {
            if (step == QLatin1String("audio"))
                scripted.start(stream());
            else if (step == QLatin1String("drop"))
                scripted.fail(stream(), AudioEngine::Failure::Disconnected);
            else if (step == QLatin1String("refuse"))
                scripted.fail(stream(), AudioEngine::Failure::Connection);
            else if (step == QLatin1String("silence"))
                QVERIFY(timers->fire(MacAudioPlayer::firstAudioLimit));
            else if (step == QLatin1String("wait"))
                QVERIFY(timers->fire(MacAudioPlayer::reconnectDelay(player.status().attempt())));
            else if (step == QLatin1String("steady"))
                QVERIFY(timers->fire(MacAudioPlayer::steadyPlayTime));
            else if (step == QLatin1String("deadline"))
                QVERIFY(timers->fire(MacAudioPlayer::reconnectLimit));
            else if (step == QLatin1String("pause"))
                player.pause();
            else if (step == QLatin1String("refused"))
                scripted.fail(stream(), AudioEngine::Failure::Refused);
            else if (step == QLatin1String("flow")) {
                for (int look = 0; look < MacAudioPlayer::stallChecks; ++look) {
                    // The count rises before each look, so no look finds the output standing
                    // still, and quiet looks counted earlier are forgotten.
                    ++scripted.output;
                    QVERIFY(timers->fire(MacAudioPlayer::stallCheckInterval));
                }
            } else if (step == QLatin1String("quiet") || step == QLatin1String("nearly quiet")) {
                // "quiet" takes the full number of looks that makes a stall, "nearly quiet" one
                // fewer. The output is not touched, so the player finds the same count each time.
                const int looks = MacAudioPlayer::stallChecks - (step == QLatin1String("quiet") ? 0 : 1);
                for (int look = 0; look < looks; ++look)
                    QVERIFY(timers->fire(MacAudioPlayer::stallCheckInterval));
            }
            seen << describe(player.status());
        }
        QCOMPARE(seen, statuses);
        // Catches a stream opened too often or not at all, which the statuses alone would not
        // show.
        QCOMPARE(scripted.played.size(), streamsOpened);
        QCOMPARE(player.currentStation(), std::optional<Station>(first));
        // The timer check covers the two states in which the player is at rest. While playing or
        // reconnecting, timers are expected to run.
        const Status::Kind last = player.status().kind();
        if (last == Status::Kind::Failed || last == Status::Kind::Paused)
            QVERIFY(timers->running().isEmpty());
        // A failure is left to the listener: playing again starts afresh.
        if (last == Status::Kind::Failed) {
            // After a failure the player must accept the same station again as a fresh start:
            // loading, not a further attempt, and playing once the new stream's audio begins.
            player.play(first);
            QCOMPARE(player.status(), Status::loading(first));
            scripted.start(stream());
            QCOMPARE(player.status(), Status::playing(first));
        }
    }

    // The waits between attempts grow, and all of them fit in the time a
    // dropped stream has to come back.
    void reconnectionWaitsAreBounded()
    {
        std::chrono::milliseconds total{0};
        for (int attempt = 1; attempt <= MacAudioPlayer::reconnectAttempts; ++attempt) {
            // A delay of zero would send the next request at once, straight at a server that has
            // just broken off.
            QVERIFY(MacAudioPlayer::reconnectDelay(attempt) > std::chrono::milliseconds(0));
            // The first attempt has no predecessor to compare with. From the second on the delay
            // must be strictly longer, so equal delays fail too.
            if (attempt > 1)
                QVERIFY(MacAudioPlayer::reconnectDelay(attempt) > MacAudioPlayer::reconnectDelay(attempt - 1));
            total += MacAudioPlayer::reconnectDelay(attempt);
        }
        // If the delays added up to the limit or more, the deadline would end the recovery before
        // the last attempt could begin. The strict comparison leaves some time for the attempts
        // themselves.
        QVERIFY(total < MacAudioPlayer::reconnectLimit);
    }

private:
    TempFolder m_work;
    // Filled once in initTestCase and only read afterwards, so the tests do not depend on the
    // order in which they run.
    QByteArray m_mp3;
    // Holds the playlist and its segments as pairs of name and content. The playlist test takes
    // the first segment, so there has to be at least one.
    AudioFixtures::HlsTone m_hls;
};

// The class is declared in a source file and not in a header, so the code moc generates for it has
// to be included at the end, after the class is complete.
ORVANE_TEST_GUILESS_MAIN(MacAudioPlayerTest)
#include "tst_macaudioplayer.moc"
