/*
 * Runs a real AutoRecognitionCoordinator inside an AppState, with a scripted recognition service,
 * hand-moved time and a local product server, and checks what the listener sees after automatic
 * recognitions. Most tests call followSongA(), which plays the station and applies a manual match,
 * and then let the scheduled run fire, often through runAutomatically(). Moving the clock,
 * releasing a sleep and running a timer's action are separate steps, and the clock has to move
 * before the release so that the run sees the later time. Outcomes are read from the state, the
 * server's requests, the history and the stages in the clock log.
 */
#include "Orvane/Recognition/AutoRecognitionTestSupport.h"
#include "Orvane/State/AppStateTestSupport.h"
#include "Orvane/State/LyricsRecognitionTestSupport.h"

#include "Recognition/RecognitionClockDiagnostics.h"

#include "OrvaneCore/Recognition/SongRecognitionError.h"
#include "OrvaneCore/Support/Async.h"

#include "Support/AudioFixtures.h"
#include "Support/RunTask.h"
#include "Support/TestMain.h"

#include <QFile>
#include <QtTest>

using namespace std::chrono_literals;
using namespace TestSupport;
using namespace AppStateTesting;
using namespace AutoRecognitionTesting;

namespace {

const QString insightPath = QStringLiteral("/song-insights");
// Four lines a minute apart, so the shown line reveals the song time: 10 s gives the first, 100 s
// the second, 130 s the third and 200 s the fourth.
const QString lyricsOfA = QStringLiteral("[00:00.00]一\n[01:00.00]二\n[02:00.00]三\n[03:00.00]四\n");

// Manual recognitions answer at once; automatic ones when the test answers.
class ScriptedRecognitionService final : public SongRecognitionServicing
{
public:
    ProgressHandler progressHandler() const override { return handler; }
    void setProgressHandler(ProgressHandler newHandler) override { handler = std::move(newHandler); }

    QCoro::Task<SongRecognitionResult> recognize(Station, CancellationToken token) override
    {
        // Waits for the test's release or for cancellation. An event that is already set lets the
        // call straight through, so a test that wants to hold a recognition puts in a new one
        // first.
        co_await waitOrCancel(manualRelease, token);
        const SongRecognitionResult answer = manualResult;
        co_return answer;
    }
    QCoro::Task<SongRecognitionResult> recognizeAutomatically(Station station, CancellationToken token) override
    {
        // Noted before the wait, so a test can tell that the run has begun and only then prepare
        // its answer.
        automaticStations.append(station.id);
        // The copy shares its signal with the field, so a later set() still reaches it, while the
        // run keeps its own event if the field is replaced.
        const AsyncEvent answered = automaticAnswer;
        co_await waitOrCancel(answered, token);
        // Looked at only after the wait and before the result: a prepared error wins, and it may
        // be set at any moment up to the answer.
        if (automaticError)
            std::rethrow_exception(automaticError);
        const SongRecognitionResult answer = automaticResult;
        co_return answer;
    }
    // A fresh sample of the test's audio, captured now.
    QCoro::Task<StreamAudioSample> captureAIRecognitionSample(Station, CancellationToken) override
    {
        ++captures;
        // Each capture writes a file of its own, because the tests expect the files to be gone
        // once the lyrics recognition is over.
        const QString path = LyricsRecognitionTesting::writeSampleFile(QStringLiteral("orvane_stream_sample_"), sampleAudio);
        // Both times come from the test, so the sample's age is measured on the manual clock and
        // not on real time.
        co_return StreamAudioSample{QUrl::fromLocalFile(path), false, 0, capturedAt, capturedAt, 5.0};
    }
    QCoro::Task<SongRecognitionResult> enrichRecognitionResult(SongRecognitionResult result) override
    {
        // Without a prepared answer the result comes back unchanged. That still counts as an
        // enrichment and leaves its own stage in the log.
        co_return enriched ? *enriched : result;
    }
    void cancelInFlightRecognition() override { ++cancels; }
    // Offers no sample from the failed attempt, so the fallback to lyrics has to capture a new
    // one, which the captures counter shows.
    std::optional<StreamAudioSample> takeFailedSample() override { return std::nullopt; }

    ProgressHandler handler;
    AsyncEvent manualRelease;
    SongRecognitionResult manualResult;
    AsyncEvent automaticAnswer;
    SongRecognitionResult automaticResult;
    std::exception_ptr automaticError;
    QByteArray sampleAudio;
    Timestamp capturedAt;
    int captures = 0;
    std::optional<SongRecognitionResult> enriched;
    QStringList automaticStations;
    int cancels = 0;
};

// Songs made here share artist, album, lyrics and source, so a test that needs another difference
// changes that field on its copy. The position is the song time in seconds at the moment of the
// match: 100 at the match means 130 half a minute later.
SongRecognitionResult song(const QString &title, const QString &appleMusicID, double position, Timestamp at)
{
    SongRecognitionResult result;
    result.title = title;
    result.artist = QStringLiteral("歌手");
    result.albumName = QStringLiteral("专辑一");
    result.appleMusicID = appleMusicID;
    result.lyrics = lyricsOfA;
    result.lyricSource = LyricSourceReference{LyricPlatform::qqMusic, QStringLiteral("001a")};
    result.matchOffset = position;
    result.matchedAt = at;
    result.source = QStringLiteral("Shazam");
    return result;
}

} // namespace

class AutomaticRecognitionTest : public QObject
{
    Q_OBJECT

private:
    // As the last member, the state is destroyed first, before the server, time, timers and
    // service it works with.
    struct Scene
    {
        Installation installation;
        FakeHttpServer productServer;
        // Supplies the state's clock and the coordinator's waits, so a test can move one without
        // ending the other.
        ManualTime time;
        // Kept apart from the coordinator's waits: these timers belong to the state, such as the
        // one that moves the lyric line.
        std::shared_ptr<ManualTimers> timers = std::make_shared<ManualTimers>();
        std::shared_ptr<ScriptedRecognitionService> service = std::make_shared<ScriptedRecognitionService>();
        QString logFolder;
        GStreamerAudioEngine *engine = nullptr;
        std::unique_ptr<AppState> state;

        explicit Scene(const Station &live)
        {
            productServer.route("GET", insightPath, FakeResponse::json(songInsightReadyAnswer()));
            logFolder = installation.folder.filePath(QStringLiteral("Logs"));
            AppState::Collaborators collaborators = installation.collaborators(productServer.baseUrl());
            collaborators.stations = QList<Station>{live};
            WatchedPlayer watched = watchedPlayer();
            engine = watched.engine;
            collaborators.audioPlayer = std::move(watched.player);
            collaborators.clock = time.clock;
            collaborators.timers = timers;
            collaborators.songRecognitionService = service;
            collaborators.recognitionClockLogFolder = logFolder;
            collaborators.makeAutoRecognition = [this](AppState &) {
                // The coordinator is the real one; only its timing is replaced, so its decisions
                // about when to run are part of what is tested.
                return std::make_unique<AutoRecognitionCoordinator>(time.timing());
            };
            state = std::make_unique<AppState>(std::move(collaborators), AppState::Mode::testing);
        }

        AutoRecognitionCoordinator &coordinator()
        {
            // The cast holds only because the factory above makes exactly this type; another
            // coordinator in the factory would make it undefined behaviour.
            return static_cast<AutoRecognitionCoordinator &>(state->autoRecognition());
        }

        QStringList logStages() const { return clockLogStages(logFolder); }

        // Switch on and play the station.
        void playWithAutomaticRecognition()
        {
            state->setAutoRecognitionEnabled(true);
            // A station has to be selected before the current one can be played.
            state->selectFirstStationIfNeeded();
            state->playCurrentStation();
            QVERIFY(waitForPlaying(*state, *engine));
        }

        // Switch on, play the station and recognise song A by hand at 100 s.
        void followSongA()
        {
            playWithAutomaticRecognition();
            // QVERIFY returns only from the function it stands in, so a failure in the helper has
            // to be noticed here before going on.
            if (QTest::currentTestFailed())
                return;
            service->manualResult = song(QStringLiteral("歌曲甲"), QStringLiteral("100"), 100, time.clock->now());
            // Released before the start, so the manual recognition does not stop to wait. The
            // event stays set for later manual recognitions in the same scene.
            service->manualRelease.set();
            state->startRecognition();
            QVERIFY(waitUntil([&] { return !state->isMatching(); }, 30s));
            // Lets the remaining work finish, so that status and next delay are read after the
            // coordinator has made its plan.
            settle();
            QCOMPARE(state->autoRecognitionStatus(), QStringLiteral("自动跟随中"));
            // The other steps build on this number: the tests advance by 95 s and release a wait
            // of exactly 95 s.
            QCOMPARE(coordinator().nextDelay(), std::optional<double>(95));
        }

        // The scheduled run fires and the automatic recognition answers with
        // a match made at that moment.
        void runAutomatically(SongRecognitionResult answer)
        {
            time.advance(95);
            // Ends the pending wait of 95 s; the check fails if the coordinator is not waiting for
            // that long.
            QVERIFY(time.sleeper->release(95));
            QVERIFY(waitUntil([&] { return !service->automaticStations.isEmpty(); }));
            // Overwrites the time the caller gave, so the match belongs to the advanced clock. The
            // result must be stored before the event is set, because the service reads it right
            // after its wait.
            answer.matchedAt = time.clock->now();
            service->automaticResult = answer;
            service->automaticAnswer.set();
            // Work goes on after the answer, for instance with the enrichment of a new song, so
            // the end of all work is awaited and not just the result.
            QVERIFY(waitUntil([&] { return !coordinator().hasWork(); }));
            settle();
        }
    };

private Q_SLOTS:
    void initTestCase()
    {
        qputenv("ORVANE_AUDIO_SINK", "fakesink sync=true");
        // On Unix, Qt takes its temporary folder from TMPDIR, so temporary files created through
        // it land in a folder of this test.
        qputenv("TMPDIR", m_temp.path().toUtf8());
        m_mp3 = AudioFixtures::toneMp3(m_work.path(), 2.0);
        m_radio.route("GET", QStringLiteral("/live.mp3"), FakeResponse::endless(m_mp3, 16000));
        m_live = station(QStringLiteral("live"), QStringLiteral("夜间电台"), m_radio.url(QStringLiteral("/live.mp3")).toString());
    }

    void theFirstLaunchIsOffAndSwitchingOnIsKept()
    {
        Scene scene(m_live);
        QCOMPARE(scene.state->autoRecognitionEnabled(), false);
        // Switched off, the status is empty. Switched on without a song, it asks for one
        // recognition first, since following needs a match to start from.
        QCOMPARE(scene.state->autoRecognitionStatus(), QString());
        QVERIFY(!scene.coordinator().enabled());

        QSignalSpy enabled(scene.state.get(), &AppState::autoRecognitionEnabledChanged);
        scene.state->setAutoRecognitionEnabled(true);
        QCOMPARE(enabled.count(), 1);
        QCOMPARE(scene.state->autoRecognitionEnabled(), true);
        QCOMPARE(scene.state->autoRecognitionStatus(), QStringLiteral("识别一次后开始自动跟随"));
        // Read back through a second UserDefaults object, which shows that the switch was stored
        // and not just held by the state.
        QCOMPARE(UserDefaults(scene.installation.defaultsPath()).boolValue(AppState::autoRecognitionEnabledKey),
                 std::optional<bool>(true));
    }

    // A new song while the song-insight tab is open: the tab stays and the
    // new song's insight is asked for.
    void aNewSongKeepsTheInsightTabAndLoadsItsInsight()
    {
        Scene scene(m_live);
        scene.followSongA();
        scene.state->selectSongInsightSection();
        QVERIFY(waitUntil([&] { return scene.productServer.requests(insightPath).size() == 1; }));
        // The first load has to be over before the new song arrives, so the second request can
        // only belong to that song.
        QVERIFY(waitUntil([&] { return !scene.state->isLoadingSongInsight(); }));

        scene.runAutomatically(song(QStringLiteral("歌曲乙"), QStringLiteral("200"), 10, scene.time.clock->now()));
        QCOMPARE(scene.state->songTitle(), std::optional<QString>(QStringLiteral("歌曲乙")));
        QCOMPARE(scene.state->fullPlayerDetailSection(), AppState::FullPlayerDetailSection::songInsight);
        QVERIFY(waitUntil([&] { return scene.productServer.requests(insightPath).size() == 2; }));
        QCOMPARE(scene.productServer.requests(insightPath).last().queryValue(QStringLiteral("title")),
                 std::optional<QString>(QStringLiteral("歌曲乙")));
        // One entry from the manual recognition of the first song and one from the automatic
        // match.
        QCOMPARE(scene.state->recognitionHistoryStore().entries().size(), 2);
        // The new song is then completed (here without changes).
        QCOMPARE(scene.logStages(),
                 (QStringList{QStringLiteral("manual-applied"), QStringLiteral("automatic-new-applied"),
                              QStringLiteral("automatic-enriched"), QStringLiteral("automatic-update-applied")}));
        QCOMPARE(scene.state->autoRecognitionStatus(), QStringLiteral("自动跟随中"));
    }

    // The same song again with the same lyrics: only the source and the
    // song clock change; no history entry; one log line.
    void anUpdateChangesOnlyTheSourceAndTheClock()
    {
        Scene scene(m_live);
        scene.followSongA();
        // The spies start after the first song is in place, so they count only what the automatic
        // run changes.
        QSignalSpy titles(scene.state.get(), &AppState::songTitleChanged);
        QSignalSpy lyrics(scene.state.get(), &AppState::lyricsChanged);
        // By its own clock the first song would stand at 100 + 95 = 195 s when the run fires. A
        // match at 200 s therefore moves the song clock, which the checks below can see.
        SongRecognitionResult again = song(QStringLiteral("歌曲甲"), QStringLiteral("100"), 200, scene.time.clock->now());
        again.source = QStringLiteral("ACRCloud");
        scene.runAutomatically(again);

        QCOMPARE(scene.state->songRecognitionSource(), std::optional<QString>(QStringLiteral("ACRCloud")));
        QCOMPARE(scene.state->lyricPlaybackState().matchOffset, 200.0);
        // No time has passed since the match, so the current song time equals the match offset;
        // 200 s lies past the fourth line's start at 180 s.
        QCOMPARE(scene.state->lyricPlaybackState().currentSongTime(scene.time.clock->now()), 200.0);
        QCOMPARE(scene.state->lyricLine(), std::optional<QString>(QStringLiteral("四")));
        QCOMPARE(titles.count(), 0);
        QCOMPARE(lyrics.count(), 0);
        // The repeated song adds no entry, so only the manual recognition is in the history.
        QCOMPARE(scene.state->recognitionHistoryStore().entries().size(), 1);
        QCOMPARE(scene.logStages(), (QStringList{QStringLiteral("manual-applied"), QStringLiteral("automatic-update-applied")}));
    }

    // An enrichment that changes the album: the insight is reset (and, with
    // the tab open, loaded again); two log lines.
    void anEnrichmentThatChangesTheAlbumResetsTheInsight()
    {
        Scene scene(m_live);
        scene.followSongA();
        scene.state->selectSongInsightSection();
        QVERIFY(waitUntil([&] { return scene.productServer.requests(insightPath).size() == 1; }));
        QVERIFY(waitUntil([&] { return !scene.state->isLoadingSongInsight(); }));
        SongRecognitionResult other = song(QStringLiteral("歌曲乙"), QStringLiteral("200"), 10, scene.time.clock->now());
        // Differs from the first answer in the album alone, so a renewed insight request can be
        // put down to that change.
        SongRecognitionResult completed = other;
        completed.albumName = QStringLiteral("专辑二");
        scene.service->enriched = completed;
        scene.runAutomatically(other);

        QVERIFY(waitUntil([&] { return scene.state->songAlbumName() == std::optional<QString>(QStringLiteral("专辑二")); }));
        QCOMPARE(scene.logStages(),
                 (QStringList{QStringLiteral("manual-applied"), QStringLiteral("automatic-new-applied"),
                              QStringLiteral("automatic-enriched"), QStringLiteral("automatic-update-applied")}));
        // The load for the new song may be cancelled before it reached the
        // server; the one that counts asks with the completed album.
        const auto askedWithTheAlbum = [&] {
            const auto requests = scene.productServer.requests(insightPath);
            return !requests.isEmpty()
                   && requests.last().queryValue(QStringLiteral("album"))
                              == std::optional<QString>(QStringLiteral("专辑二"));
        };
        QVERIFY(waitUntil(askedWithTheAlbum));
        QVERIFY(waitUntil([&] { return !scene.state->isLoadingSongInsight(); }));
        // Asked again after loading has ended, because a later request with another album could
        // have taken the last place in the meantime.
        QVERIFY(askedWithTheAlbum());
        const qsizetype requests = scene.productServer.requests(insightPath).size();
        // One request for the first song and one for the completed second song make two; a third
        // appears if the load with the old album reached the server before it was cancelled.
        QVERIFY2(requests == 2 || requests == 3, qPrintable(QString::number(requests)));
        QCOMPARE(scene.state->recognitionHistoryStore().entries().size(), 2);
    }

    // Stale: the lyric timer stops and the line stands at the frozen time;
    // a confirmation lets the clock run again.
    void staleFreezesTheLyricsAndAConfirmationRestartsThem()
    {
        Scene scene(m_live);
        scene.followSongA();
        QCOMPARE(scene.timers->running().size(), 1);
        // The one running timer is the state's lyric timer, which looks at the song time every 250
        // ms.
        QCOMPARE(scene.timers->running().first()->delay, 250ms);
        QCOMPARE(scene.state->lyricLine(), std::optional<QString>(QStringLiteral("二")));

        const qsizetype scheduled = scene.timers->scheduled.size();
        scene.time.advance(30);
        // A tick by hand: 100 + 30 = 130 s passes the third line's start at 120 s. The tick also
        // schedules its successor, so the list grows by one while just one timer runs.
        scene.timers->running().first()->action();
        QVERIFY(waitUntil([&] { return scene.timers->scheduled.size() == scheduled + 1; }));
        QCOMPARE(scene.timers->running().size(), 1);
        QCOMPARE(scene.state->lyricLine(), std::optional<QString>(QStringLiteral("三")));

        // The wait for a confirmation runs apart from the clock. Releasing it makes the song stale
        // although the clock has moved only 30 s, so the frozen time is 130 s and not 250 s.
        QVERIFY(scene.time.continuous->release(150));
        QVERIFY(waitUntil([&] { return scene.state->autoRecognitionStale(); }));
        QCOMPARE(scene.state->autoRecognitionStatus(), QStringLiteral("上次识别 · 等待重新确认"));
        QCOMPARE(scene.state->autoRecognitionFrozenTime(), std::optional<double>(130));
        QVERIFY(scene.timers->running().isEmpty());
        // Later the line still stands at 130 s, whatever the clock says.
        scene.time.advance(60);
        // No timer runs any more, so the line is refreshed by hand. An unfrozen clock would now
        // give 190 s and the fourth line.
        scene.state->refreshCurrentLyricLine(scene.time.clock->now());
        QCOMPARE(scene.state->lyricLine(), std::optional<QString>(QStringLiteral("三")));

        // A new song confirms: the frozen time goes and the timer runs.
        scene.runAutomatically(song(QStringLiteral("歌曲乙"), QStringLiteral("200"), 10, scene.time.clock->now()));
        QCOMPARE(scene.state->autoRecognitionStale(), false);
        QCOMPARE(scene.state->autoRecognitionFrozenTime(), std::nullopt);
        QCOMPARE(scene.timers->running().size(), 1);
        QCOMPARE(scene.state->lyricLine(), std::optional<QString>(QStringLiteral("一")));
    }

    // A catalogue miss falls back to a fresh sample sung-lyrics upload; the
    // trusted result is a new song; the temporary files go.
    void aCatalogueMissFallsBackToTheLyrics()
    {
        Scene scene(m_live);
        scene.followSongA();
        using namespace LyricsRecognitionTesting;
        // Two candidates, of which the first has the higher score and a position of 30 s. The
        // title and match offset checked below show that this one is applied.
        scene.productServer.route(
            "POST", aiPath,
            FakeResponse::json(aiAnswer(QStringLiteral("matched"),
                                        {version(QStringLiteral("v1"), QStringLiteral("歌曲丙"), 0.9, 30.0),
                                         version(QStringLiteral("v2"), QStringLiteral("歌曲丁"), 0.8)},
                                        QStringLiteral("absent"))));
        scene.service->sampleAudio = m_mp3;
        scene.service->automaticError = std::make_exception_ptr(SongRecognitionError::noMatch());
        // These steps are written out because runAutomatically() answers with a match, while this
        // run has to fail in the catalogue first.
        scene.time.advance(95);
        // Set after the clock has moved, so the sample carries the time of the run and not that of
        // the manual match.
        scene.service->capturedAt = scene.time.clock->now();
        QVERIFY(scene.time.sleeper->release(95));
        QVERIFY(waitUntil([&] { return !scene.service->automaticStations.isEmpty(); }));
        // Lets the waiting recognition go on and throw the prepared error, which sends the run to
        // the lyrics.
        scene.service->automaticAnswer.set();
        QVERIFY(waitUntil([&] { return scene.productServer.requests(aiPath).size() == 1; }));
        QVERIFY(waitUntil([&] { return !scene.coordinator().hasWork(); }, 30s));
        settle();

        QCOMPARE(scene.service->captures, 1);
        QCOMPARE(scene.state->songTitle(), std::optional<QString>(QStringLiteral("歌曲丙")));
        QCOMPARE(scene.state->songRecognitionSource(), std::optional<QString>(QStringLiteral("AI 歌词识曲")));
        QCOMPARE(scene.state->lyricPlaybackState().matchOffset, 30.0);
        QCOMPARE(scene.state->recognitionHistoryStore().entries().size(), 2);
        // The miss in the catalogue is not shown as a failure, because the fallback found a song.
        QCOMPARE(scene.state->recognitionFailureCardState(), std::nullopt);
        QCOMPARE(scene.state->autoRecognitionStatus(), QStringLiteral("自动跟随中"));
        // The files may be removed a little after the result is applied, so their end is awaited.
        QVERIFY(waitUntil([&] { return lyricsRecognitionFiles().isEmpty(); }));
    }

    // A lyrics answer without a match is a failure: the automatic card.
    void aFallBackWithoutAMatchShowsTheAutomaticCard()
    {
        Scene scene(m_live);
        scene.followSongA();
        using namespace LyricsRecognitionTesting;
        // The answer is a regular response with no candidates, so this is the path for an unknown
        // song and not for a server error.
        scene.productServer.route("POST", aiPath, FakeResponse::json(aiAnswer(QStringLiteral("no_match"), {})));
        scene.service->sampleAudio = m_mp3;
        scene.service->automaticError = std::make_exception_ptr(SongRecognitionError::noMatch());
        scene.time.advance(95);
        QVERIFY(scene.time.sleeper->release(95));
        QVERIFY(waitUntil([&] { return !scene.service->automaticStations.isEmpty(); }));
        scene.service->automaticAnswer.set();
        QVERIFY(waitUntil([&] { return scene.state->recognitionFailureCardState().has_value(); }, 30s));
        QCOMPARE(scene.state->recognitionFailureCardState(),
                 std::optional<FullPlayerRecognitionFailureCardState>(
                     FullPlayerRecognitionFailureCardState::automaticRecognitionNoMatch()));
        // A failed run leaves the known song on show.
        QCOMPARE(scene.state->songTitle(), std::optional<QString>(QStringLiteral("歌曲甲")));
        // After the failure the next run comes in 60 s, sooner than the 95 s planned after the
        // manual match.
        QCOMPARE(scene.coordinator().nextDelay(), std::optional<double>(60));
        QVERIFY(waitUntil([&] { return lyricsRecognitionFiles().isEmpty(); }));
    }

    // A recognition by lyrics that finds no song, fails or is refused
    // leaves automatic recognition with nothing scheduled: no automatic run
    // (and no automatic card) follows it.
    void aFailedLyricsRecognitionSchedulesNoAutomaticRun_data()
    {
        QTest::addColumn<QString>("end");
        QTest::newRow("no match") << "no match";
        QTest::newRow("server error") << "server error";
        QTest::newRow("refused during a manual recognition") << "refused";
    }

    void aFailedLyricsRecognitionSchedulesNoAutomaticRun()
    {
        QFETCH(QString, end);
        using namespace LyricsRecognitionTesting;
        Scene scene(m_live);
        // No song has been recognised in this scene, so any scheduled run found later would come
        // from the lyrics recognition.
        scene.playWithAutomaticRecognition();
        scene.service->sampleAudio = m_mp3;
        scene.service->capturedAt = scene.time.clock->now();
        if (end == u"no match")
            scene.productServer.route("POST", aiPath, FakeResponse::json(aiAnswer(QStringLiteral("no_match"), {})));
        else
            scene.productServer.route("POST", aiPath, FakeResponse::json(R"({"message":"busy"})", 503));

        if (end == u"refused") {
            // A catalogue recognition holds the station.
            scene.service->manualRelease = AsyncEvent();
            scene.service->manualResult =
                song(QStringLiteral("歌曲甲"), QStringLiteral("100"), 100, scene.time.clock->now());
            scene.state->startRecognition();
            QVERIFY(scene.state->isMatching());
            scene.state->startAIRecognition();
            // The refusal comes at once and as a message, so there is nothing to wait for.
            QCOMPARE(scene.state->playbackMessageText(), QStringLiteral("暂时无法启动 AI 识别，请稍后重试"));
        } else {
            scene.state->startAIRecognition();
            QVERIFY(waitUntil([&] { return !scene.state->isMatching(); }, 30s));
            QVERIFY(scene.state->recognitionFailureCardState().has_value());
            QCOMPARE(scene.productServer.requests(aiPath).size(), 1);
        }
        settle();
        QCOMPARE(scene.coordinator().nextDelay(), std::nullopt);
        // Checks the waits as well as the plan: no sleep may be running, even if no next delay is
        // reported.
        QCOMPARE(scene.time.sleeper->runningSeconds(), QList<double>());
        QVERIFY(scene.service->automaticStations.isEmpty());
        // Both of these ends show a card, but it has to be another one than the card for automatic
        // runs.
        if (end != u"refused")
            QVERIFY(scene.state->recognitionFailureCardState()
                    != std::optional<FullPlayerRecognitionFailureCardState>(
                        FullPlayerRecognitionFailureCardState::automaticRecognitionNoMatch()));
        if (end == u"refused") {
            // Released only after the checks, because a manual match does schedule a run, as
            // followSongA() shows. Waiting for the end keeps the recognition from outliving the
            // scene.
            scene.service->manualRelease.set();
            QVERIFY(waitUntil([&] { return !scene.state->isMatching(); }, 30s));
        }
        QVERIFY(waitUntil([&] { return lyricsRecognitionFiles().isEmpty(); }));
    }

    void automaticRecognitionCannotRunDuringAManualOne()
    {
        Scene scene(m_live);
        scene.followSongA();
        // The event used by followSongA() is already set and would let this recognition finish at
        // once.
        scene.service->manualRelease = AsyncEvent();
        scene.state->startRecognition();
        QVERIFY(scene.state->isMatching());
        // The start of a manual recognition drops the run planned for 95 s later.
        QCOMPARE(scene.coordinator().nextDelay(), std::nullopt);
        // A run that still fired now is vetoed: following stops.
        scene.coordinator().schedule(1);
        scene.time.advance(1);
        // Gives the new schedule time to reach its wait; without a pending wait of 1 s the release
        // below would fail.
        settle();
        QVERIFY(scene.time.sleeper->release(1));
        settle();
        // The veto comes before the service is asked, so no station is noted and the coordinator
        // is no longer armed.
        QVERIFY(scene.service->automaticStations.isEmpty());
        QVERIFY(!scene.coordinator().armed());
        // Ends the held recognition, so it is over before the scene is taken apart.
        scene.service->manualRelease.set();
        QVERIFY(waitUntil([&] { return !scene.state->isMatching(); }, 30s));
    }

private:
    // Separate from the folder for the tone, which is set up once and has to stay out of the
    // temporary files that the tests expect to disappear.
    TempFolder m_temp;
    TempFolder m_work;
    QByteArray m_mp3;
    FakeHttpServer m_radio;
    Station m_live;
};

ORVANE_TEST_MAIN(AutomaticRecognitionTest)
#include "tst_automaticrecognition.moc"
