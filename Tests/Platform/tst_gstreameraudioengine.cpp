/*
 * Plays real MP3 and HLS data through the engine from a local HTTP server into a sink that makes
 * no sound, so that networking, decoding and timing all take part. The fixtures are made once
 * before the first test and then only read. Each test sets up routes, attaches signal spies,
 * starts a stream and waits for signals or server requests. The stream number returned by play
 * links a signal to its stream, and zero stands for no stream. What must not happen, such as a
 * failure after a stop, is checked by spies that stay empty.
 */
#include "Platform/GStreamerAudioEngine.h"
#include "Platform/HlsSegmentFeed.h"

#include "Support/AudioFixtures.h"
#include "Support/FakeHttpServer.h"
#include "Support/MappedLibraries.h"
#include "Support/RunTask.h"
#include "Support/TempFolder.h"
#include "Support/TestMain.h"

#include <QSignalSpy>
#include <QtTest>

using namespace std::chrono_literals;
using namespace TestSupport;

namespace {

// 128 kbit/s.
constexpr int mp3BytesPerSecond = 16000;

// When a stream is stopped, replaced or dropped with its engine.
enum class Moment { BeforeConnecting, WhileTheServerHolds, WhileDataArrives, WhilePlaying };
// How the running stream is given up. The last way leaves no engine behind, so the checks that
// need one are skipped for it.
enum class Ending { Stop, Replace, PauseAndDestroy };

} // namespace

class GStreamerAudioEngineTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // Set before the engine is initialised. With sync=true the sink waits for the clock at
        // each buffer, so positions advance in real time; without it the sink would swallow data
        // as fast as it is decoded.
        qputenv("ORVANE_AUDIO_SINK", "fakesink sync=true");
        // A failure here makes Qt Test skip all the test functions, as none of them could play
        // anything.
        QVERIFY(GStreamerAudioEngine::initialise());
        m_mp3 = AudioFixtures::toneMp3(m_work.path(), 2.0);
        m_hls = AudioFixtures::toneHls(m_work.path(), 20.0, 1.0);
    }

    void playsAnEndlessMp3StreamAtTheSetVolume()
    {
        FakeHttpServer server;
        // 128 kbit/s is 128000 / 8 = 16000 bytes a second, so the data comes at playing speed,
        // like that of a live station.
        server.route("GET", QStringLiteral("/live.mp3"), FakeResponse::endless(m_mp3, mp3BytesPerSecond));
        GStreamerAudioEngine engine;
        QSignalSpy started(&engine, &AudioEngine::audioStarted);
        QSignalSpy failed(&engine, &AudioEngine::streamFailed);

        // Set while nothing plays; the stream started next has to take it over from its beginning.
        engine.setVolume(0.25);
        const auto stream = engine.play(server.url(QStringLiteral("/live.mp3")));
        QVERIFY(stream != 0);
        QCOMPARE(engine.currentStream(), stream);
        // The fallback of -1 turns a missing volume into a difference of 1.25, which fails. The
        // small tolerance allows for rounding inside the pipeline.
        QVERIFY(std::abs(engine.streamVolume().value_or(-1) - 0.25) < 1e-6);

        QVERIFY(waitUntil([&] { return !started.isEmpty(); }, 60s));
        QCOMPARE(started.first().first().value<AudioEngine::StreamId>(), stream);
        // The stream must be opened once, without a separate request to find out its type.
        QCOMPARE(server.requests(QStringLiteral("/live.mp3")).size(), 1);

        QVERIFY(waitUntil([&] { return engine.positionMilliseconds().value_or(0) > 500; }, 30s));
        // Counted again after more waiting: ten further buffers show that sound keeps flowing, not
        // merely that it once began.
        const qint64 buffers = engine.outputBufferCount();
        QVERIFY(waitUntil([&] { return engine.outputBufferCount() > buffers + 10; }, 30s));

        engine.setVolume(0.6);
        QVERIFY(std::abs(engine.streamVolume().value_or(-1) - 0.6) < 1e-6);
        QVERIFY(failed.isEmpty());
        // MP3 is decoded without FFmpeg's plugin and the libraries it maps.
        QVERIFY(!hasMapped(mappedFileNames(), QStringLiteral("libgstlibav.so")));
    }

    void stopEndsTheConnection()
    {
        FakeHttpServer server;
        server.route("GET", QStringLiteral("/live.mp3"), FakeResponse::endless(m_mp3, mp3BytesPerSecond));
        GStreamerAudioEngine engine;
        QSignalSpy started(&engine, &AudioEngine::audioStarted);
        QSignalSpy failed(&engine, &AudioEngine::streamFailed);
        QSignalSpy ended(&engine, &AudioEngine::streamEnded);
        engine.play(server.url(QStringLiteral("/live.mp3")));
        // Waits for sound, so that there is an open connection for the stop to end.
        QVERIFY(waitUntil([&] { return !started.isEmpty(); }, 60s));

        engine.stop();
        // Checked without waiting: the engine has let go of the stream by the time stop returns,
        // even if the connection closes later.
        QCOMPARE(engine.currentStream(), AudioEngine::StreamId(0));
        QCOMPARE(engine.positionMilliseconds(), std::nullopt);
        // The server notices the closing in its own time, hence the wait.
        QVERIFY(waitUntil([&] { return !server.closures().isEmpty(); }, 30s));
        QCOMPARE(server.closures().first().path, QByteArray("/live.mp3"));
        // A stop the caller asked for is neither a failure nor a natural end, so both signals stay
        // silent.
        QVERIFY(failed.isEmpty());
        QVERIFY(ended.isEmpty());
    }

    // By its address, or by what it holds when the address does not say.
    void playsAnHlsPlaylist_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow(".m3u8") << QStringLiteral("/hls/stream.m3u8");
        QTest::newRow("no extension") << QStringLiteral("/hls/live");
    }

    void playsAnHlsPlaylist()
    {
        QFETCH(QString, path);
        FakeHttpServer server;
        serveHls(server, m_hls.playlist);
        // The same playlist under a path that says nothing about its kind. It sits in /hls/ as
        // well, because the segment names inside are relative to the playlist's address.
        server.route("GET", QStringLiteral("/hls/live"),
                     FakeResponse::text(m_hls.playlist, 200, "application/vnd.apple.mpegurl"));
        GStreamerAudioEngine engine;
        QSignalSpy started(&engine, &AudioEngine::audioStarted);
        QSignalSpy failed(&engine, &AudioEngine::streamFailed);

        engine.play(server.url(path));
        // Also ends on a failure, so that a broken stream is reported at once with its message
        // instead of after a minute.
        QVERIFY(waitUntil([&] { return !started.isEmpty() || !failed.isEmpty(); }, 60s));
        // The message is taken only when there is a failure, since an empty list has no first
        // entry. Argument 2 of the signal is the text.
        QVERIFY2(failed.isEmpty(), failed.isEmpty() ? "" : qPrintable(failed.first().at(2).toString()));
        QVERIFY(waitUntil([&] { return engine.positionMilliseconds().value_or(0) > 500; }, 30s));
        QVERIFY(!server.requests(path).isEmpty());
        QVERIFY(!server.requests(QStringLiteral("/hls/") + m_hls.segments.first().first).isEmpty());
        // So is AAC.
        QVERIFY(!hasMapped(mappedFileNames(), QStringLiteral("libgstlibav.so")));
    }

    // A finished playlist ends once its segments have played; a live one
    // whose playlist goes away ends as a broken stream after a few paced tries.
    void anHlsStreamStops_data()
    {
        QTest::addColumn<bool>("finished");
        QTest::newRow("finished playlist") << true;
        QTest::newRow("playlist gone") << false;
    }

    void anHlsStreamStops()
    {
        QFETCH(bool, finished);
        // Three segments of one second each. Without the end tag added below, HLS treats the
        // playlist as live and the player has to read it again for more.
        QByteArray playlist = "#EXTM3U\n#EXT-X-TARGETDURATION:1\n";
        for (int index = 0; index < 3; ++index)
            playlist += "#EXTINF:1.0,\n" + m_hls.segments.at(index).first.toUtf8() + '\n';
        if (finished)
            playlist += "#EXT-X-ENDLIST\n";
        FakeHttpServer server;
        serveHls(server, playlist);
        GStreamerAudioEngine engine;
        QSignalSpy started(&engine, &AudioEngine::audioStarted);
        QSignalSpy failed(&engine, &AudioEngine::streamFailed);
        QSignalSpy ended(&engine, &AudioEngine::streamEnded);
        const QString playlistPath = QStringLiteral("/hls/stream.m3u8");
        engine.play(server.url(playlistPath));
        QVERIFY(waitUntil([&] { return !started.isEmpty() || !failed.isEmpty(); }, 60s));
        QVERIFY(failed.isEmpty());
        // Taken before the route changes, so that the reads answered with 404 can be told from the
        // good ones.
        const qsizetype readsBefore = server.requests(playlistPath).size();
        if (!finished)
            server.route("GET", playlistPath, FakeResponse::text("gone", 404));

        QVERIFY(waitUntil([&] { return !ended.isEmpty() || !failed.isEmpty(); }, 60s));
        // Holds for both rows: once a stream has ended or failed, the engine has no current one.
        QCOMPARE(engine.currentStream(), AudioEngine::StreamId(0));
        if (finished) {
            QCOMPARE(ended.size(), 1);
            QVERIFY(failed.isEmpty());
            // A finished playlist is read once.
            QCOMPARE(server.requests(playlistPath).size(), 1);
            return;
        }
        QVERIFY(ended.isEmpty());
        QCOMPARE(failed.size(), 1);
        QCOMPARE(failed.first().at(1).value<AudioEngine::Failure>(), AudioEngine::Failure::Disconnected);
        const qsizetype refusedReads = server.requests(playlistPath).size() - readsBefore;
        // The lower bound shows that the feed kept trying up to its limit, the upper one that it
        // then gave up; one read more is tolerated.
        QVERIFY2(refusedReads >= HlsSegmentFeed::failedPlaylistLimit
                         && refusedReads <= HlsSegmentFeed::failedPlaylistLimit + 1,
                 qPrintable(QString::number(refusedReads)));
        const QList<RecordedRequest> reads = server.requests(playlistPath);
        // Starts one past the first later read, so each pair lies among the reads after the count.
        // The target duration is one second, and 900 ms leaves a little room for timing.
        for (qsizetype index = readsBefore + 1; index < reads.size(); ++index)
            QVERIFY(reads.at(index).receivedAt - reads.at(index - 1).receivedAt >= 900ms);
    }

    // A paused live playlist is not read again.
    void pausingHlsStopsAskingTheServer()
    {
        QByteArray playlist = "#EXTM3U\n#EXT-X-TARGETDURATION:1\n";
        for (int index = 0; index < 4; ++index)
            playlist += "#EXTINF:1.0,\n" + m_hls.segments.at(index).first.toUtf8() + '\n';
        FakeHttpServer server;
        serveHls(server, playlist);
        GStreamerAudioEngine engine;
        QSignalSpy started(&engine, &AudioEngine::audioStarted);
        engine.play(server.url(QStringLiteral("/hls/stream.m3u8")));
        QVERIFY(waitUntil([&] { return !started.isEmpty(); }, 60s));
        // Live: read again while playing.
        QVERIFY(waitUntil([&] { return server.requests(QStringLiteral("/hls/stream.m3u8")).size() >= 2; }, 30s));
        // Paused only after a second read of the playlist has been seen. Without that proof of
        // polling, the silence checked below would mean nothing.
        engine.pause();
        // (A request already on its way may still arrive.)
        waitUntil([] { return false; }, 500ms);
        // Counts requests for every path, so fetching another segment would show up as well as
        // reading the playlist.
        const qsizetype asked = server.requests().size();
        // The condition never holds, so this simply lets time pass: 2.5 seconds, more than two
        // target durations, in which a live playlist would be read again.
        waitUntil([] { return false; }, 2500ms);
        QCOMPARE(server.requests().size(), asked);
    }

    void aPlaylistNeverReachesLocalFiles()
    {
        // The segments exist on disk; a playlist that names them by file
        // address must not get them played.
        TempFolder local;
        QByteArray playlist;
        // Lines that are neither empty nor start with # name segments. Only those are turned into
        // file addresses; the tags stay as they are.
        for (const QByteArray &line : m_hls.playlist.split('\n')) {
            if (!line.isEmpty() && !line.startsWith('#')) {
                // Written empty at first to learn its path; the real content follows below under
                // the same name.
                const QString path = local.write(QString::fromUtf8(line), {});
                playlist += QUrl::fromLocalFile(path).toEncoded() + '\n';
            } else {
                playlist += line + '\n';
            }
        }
        // The files must hold playable data. If they were empty, silence would not show that the
        // engine had refused to open them.
        for (const auto &[name, content] : m_hls.segments)
            local.write(name, content);

        FakeHttpServer server;
        // Also serves the segments over HTTP, but this playlist does not point there.
        serveHls(server, playlist);
        GStreamerAudioEngine engine;
        QSignalSpy started(&engine, &AudioEngine::audioStarted);
        QSignalSpy failed(&engine, &AudioEngine::streamFailed);
        engine.play(server.url(QStringLiteral("/hls/stream.m3u8")));
        QVERIFY(server.waitForRequests(1, 60s));
        // Served over HTTP, the same segments sound within a second.
        waitUntil([&] { return !started.isEmpty() || !failed.isEmpty(); }, 5s);
        // The wait may end in a failure or run out, and both are fine. What counts is that no
        // sound started.
        QVERIFY(started.isEmpty());
        QCOMPARE(engine.outputBufferCount(), 0);
        // All requests were for the playlist, so the engine did not look for the segments on the
        // server either.
        QCOMPARE(server.requests().size(), server.requests(QStringLiteral("/hls/stream.m3u8")).size());
    }

    void endingAStreamAtAnyMomentIsSafe_data()
    {
        QTest::addColumn<Moment>("moment");
        QTest::addColumn<Ending>("ending");
        const std::pair<const char *, Moment> moments[] = {
            {"before connecting", Moment::BeforeConnecting},
            {"while the server holds", Moment::WhileTheServerHolds},
            {"while data arrives", Moment::WhileDataArrives},
            {"while playing", Moment::WhilePlaying},
        };
        const std::pair<const char *, Ending> endings[] = {
            {"stop", Ending::Stop},
            {"replace", Ending::Replace},
            {"pause and destroy", Ending::PauseAndDestroy},
        };
        // Four moments times three endings give twelve rows.
        for (const auto &[momentName, moment] : moments) {
            for (const auto &[endingName, ending] : endings)
                QTest::addRow("%s, %s", endingName, momentName) << moment << ending;
        }
    }

    // Listeners skip through stations faster than connections open; every
    // round must leave the engine playing what was asked last, and nothing
    // of an abandoned stream may reach it.
    void endingAStreamAtAnyMomentIsSafe()
    {
        QFETCH(Moment, moment);
        QFETCH(Ending, ending);
        const QString held = QStringLiteral("/held.mp3");
        const QString live = QStringLiteral("/live.mp3");
        const QString next = QStringLiteral("/next.mp3");
        // Rounds that first wait for sound take longer, so there are three of them instead of six.
        const int rounds = moment == Moment::WhilePlaying ? 3 : 6;
        for (int round = 0; round < rounds; ++round) {
            // Made anew each round, and before the engine, so that it is destroyed after it and
            // the engine never outlives the server it talks to.
            FakeHttpServer server;
            server.route("GET", held, FakeResponse::hold());
            server.route("GET", live, FakeResponse::endless(m_mp3, mp3BytesPerSecond));
            server.route("GET", next, FakeResponse::endless(m_mp3, mp3BytesPerSecond));
            auto engine = std::make_unique<GStreamerAudioEngine>();
            QSignalSpy started(engine.get(), &AudioEngine::audioStarted);
            QSignalSpy failed(engine.get(), &AudioEngine::streamFailed);
            QSignalSpy ended(engine.get(), &AudioEngine::streamEnded);

            // Both early moments use the route that accepts a request and does not answer, so no
            // data can arrive before the stream is given up.
            const bool holds = moment == Moment::BeforeConnecting || moment == Moment::WhileTheServerHolds;
            const auto first = engine->play(server.url(holds ? held : live));
            switch (moment) {
            // Goes straight on to the ending without running the event loop, so the connection has
            // had no chance to be reported.
            case Moment::BeforeConnecting:
                break;
            case Moment::WhileTheServerHolds:
            // Both wait for the request to arrive; the difference lies in the route chosen above,
            // which either holds or sends data at once.
            case Moment::WhileDataArrives:
                QVERIFY(server.waitForRequests(1, 30s));
                break;
            case Moment::WhilePlaying:
                QVERIFY(waitUntil([&] { return !started.isEmpty(); }, 60s));
                break;
            }
            // Sound may already have begun on the live route, so later counts are compared with
            // this number and not with zero.
            const qsizetype startedBefore = started.size();

            switch (ending) {
            case Ending::Stop:
                engine->stop();
                QCOMPARE(engine->currentStream(), AudioEngine::StreamId(0));
                // With no stream there is no volume to report, even though the engine itself is
                // still there.
                QCOMPARE(engine->streamVolume(), std::nullopt);
                // A new stream right after must not be disturbed by the old one.
                QVERIFY(engine->play(server.url(held)) > first);
                engine->stop();
                break;
            case Ending::Replace: {
                // Started without a stop in between, so play has to take down the old stream by
                // itself.
                const auto second = engine->play(server.url(next));
                QVERIFY(second > first);
                QCOMPARE(engine->currentStream(), second);
                QVERIFY(waitUntil([&] { return started.size() > startedBefore; }, 60s));
                // Exactly one more start, and it carries the second number: a late start of the
                // first stream would break one of these two checks.
                QCOMPARE(started.size(), startedBefore + 1);
                QCOMPARE(started.last().first().value<AudioEngine::StreamId>(), second);
                QCOMPARE(engine->currentStream(), second);
                break;
            }
            case Ending::PauseAndDestroy:
                engine->pause();
                // No stop before this, so destruction has to end a stream that is merely paused.
                // The spies stay readable afterwards because they hold their own records.
                engine.reset();
                break;
            }
            // A destroyed engine can send nothing more. For the others the wait runs the event
            // loop, which delivers messages still queued.
            if (engine) {
                // Whatever the abandoned pipeline still says arrives by now.
                QTest::qWait(50);
                QCOMPARE(started.size(), startedBefore + (ending == Ending::Replace ? 1 : 0));
            }
            QVERIFY2(failed.isEmpty(), failed.isEmpty() ? "" : qPrintable(failed.first().at(2).toString()));
            QVERIFY(ended.isEmpty());
        }
    }

private:
    // Serves all segments whatever the playlist says; which of them get fetched depends on the
    // playlist a test passes in.
    void serveHls(FakeHttpServer &server, const QByteArray &playlist)
    {
        server.route("GET", QStringLiteral("/hls/stream.m3u8"),
                     FakeResponse::text(playlist, 200, "application/vnd.apple.mpegurl"));
        for (const auto &[name, content] : m_hls.segments)
            server.route("GET", QStringLiteral("/hls/") + name, FakeResponse::text(content, 200, "video/mp2t"));
    }

    TempFolder m_work;
    QByteArray m_mp3;
    // The playlist text and the segments as pairs of name and content, held in memory so that
    // tests can build shorter or altered playlists from them.
    AudioFixtures::HlsTone m_hls;
};

ORVANE_TEST_GUILESS_MAIN(GStreamerAudioEngineTest)
#include "tst_gstreameraudioengine.moc"
