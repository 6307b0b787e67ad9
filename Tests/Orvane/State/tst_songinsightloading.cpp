/*
 * Drives AppState's song insight load against local servers and checks what is requested, shown
 * and kept. The network tests set up a server, build a Scene on its address, call loadSongInsight
 * and wait on finished() before they look at requests, pauses and messages. State and sleeper
 * share one FixedClock, and the sleeper lists the pauses it was asked for, so the timing rules are
 * read from that list. What the load keeps is looked up in the saved history file as well as in
 * the state. The last table tests the rule that decides which errors are worth another attempt.
 */
#include "Orvane/State/AppStateTestSupport.h"

#include "Support/RawHttpPeer.h"
#include "Support/RunTask.h"
#include "Support/TestMain.h"

#include <QtTest>

#include <atomic>

using namespace std::chrono_literals;
using namespace TestSupport;
using namespace AppStateTesting;

namespace {

// Used both to set up the answers and to look up the recorded requests, so the two can't drift
// apart.
const QString insightPath = QStringLiteral("/song-insights");
// Shown when the load gives up on a server that never answered; compared in full.
const QString stillPreparing = QStringLiteral("幕后信息仍在整理，请稍后重试");

} // namespace

class SongInsightLoadingTest : public QObject
{
    Q_OBJECT

private:
    // A central state showing a recognised song whose history entry exists.
    struct Scene
    {
        // Members are destroyed in reverse order, so with this one first the state is gone before
        // the installation whose paths it was given.
        Installation installation;
        // Must stay above the sleeper, whose initialiser reads this member.
        std::shared_ptr<FixedClock> clock = std::make_shared<FixedClock>(Timestamp::fromReferenceSeconds(780'000'000));
        std::shared_ptr<SteppingSleeper> sleeper = std::make_shared<SteppingSleeper>(clock);
        QUuid entryID;
        std::unique_ptr<AppState> state;

        explicit Scene(const QString &productServer)
        {
            // Written to disk before the AppState is built, so that the active entry ID set below
            // names an entry the state can find and attach a snapshot to.
            RecognitionHistoryStore history;
            entryID = *history.record(QStringLiteral("夜空中最亮的星"), QStringLiteral("逃跑计划"), QStringLiteral("世界"),
                                      std::nullopt, QStringLiteral("城市音乐台"),
                                      Timestamp::fromReferenceSeconds(779'000'000), QStringLiteral("Shazam"),
                                      std::nullopt);
            history.save(installation.recognitionHistoryPath());
            AppState::Collaborators collaborators = installation.collaborators(productServer);
            collaborators.clock = clock;
            collaborators.sleeper = sleeper;
            state = std::make_unique<AppState>(std::move(collaborators), AppState::Mode::testing);
            state->setActiveRecognitionHistoryEntryID(entryID);
            // The blank around the title and the newline after the artist are deliberate:
            // pollsUntilReadyAndKeepsTheSnapshot expects both trimmed in the query.
            state->setRecognizedSong(QStringLiteral(" 夜空中最亮的星 "), QStringLiteral("逃跑计划\n"), QStringLiteral("世界"),
                                     LyricSourceReference{LyricPlatform::qqMusic, QStringLiteral("003OUlho2HcRHC")});
        }

        // Loads the history file afresh instead of asking the state, so a snapshot seen here was
        // really saved. Relies on the one entry the constructor recorded.
        std::optional<SongInsightHistorySnapshot> storedSnapshot() const
        {
            const RecognitionHistoryStore stored =
                RecognitionHistoryStore::load(installation.recognitionHistoryPath(), std::nullopt);
            return stored.entries().first().songInsightSnapshot;
        }

        // Tells only that loading has stopped, not how it ended; callers check the outcome. A load
        // still running after 30 real seconds gives false.
        bool finished() const
        {
            return waitUntil([&] { return !state->isLoadingSongInsight(); }, 30s);
        }
    };

private Q_SLOTS:
    // GStreamer's fakesink discards the audio, so no sound device is needed. Qt Test runs
    // initTestCase before the test functions, hence before a Scene creates an AppState.
    void initTestCase() { qputenv("ORVANE_AUDIO_SINK", "fakesink sync=true"); }

    // Two "processing" answers, then "ready".
    void pollsUntilReadyAndKeepsTheSnapshot()
    {
        FakeHttpServer server;
        // Queued answers are used up in order. The flag decides whether a "processing" answer
        // carries a payload, so the load meets one without and one with it before the ready one.
        server.enqueue("GET", insightPath, FakeResponse::json(songInsightProcessingAnswer(false)));
        server.enqueue("GET", insightPath, FakeResponse::json(songInsightProcessingAnswer(true)));
        server.enqueue("GET", insightPath, FakeResponse::json(songInsightReadyAnswer()));
        Scene scene(server.baseUrl());
        const std::optional<BillingIdentity> identity = scene.state->billingIdentity();
        QVERIFY(identity);

        scene.state->loadSongInsight(true);
        // The flag must be up as soon as the call returns; otherwise finished() could pass before
        // the load had begun.
        QCOMPARE(scene.state->isLoadingSongInsight(), true);
        QVERIFY(scene.finished());

        const QList<RecordedRequest> requests = server.requests(insightPath);
        QCOMPARE(requests.size(), 3);
        // A list comparison, so the order of the names counts too. Eight describe the caller and
        // the song; retry comes ninth because loadSongInsight was called with true.
        QCOMPARE(requests[0].queryNames(),
                 (QStringList{QStringLiteral("app_user_id"), QStringLiteral("device_id"), QStringLiteral("title"),
                              QStringLiteral("artist"), QStringLiteral("track_id"), QStringLiteral("album"),
                              QStringLiteral("lyric_platform"), QStringLiteral("lyric_song_id"), QStringLiteral("retry")}));
        QCOMPARE(requests[0].queryValue(QStringLiteral("app_user_id")), std::optional<QString>(identity->appUserID));
        QCOMPARE(requests[0].queryValue(QStringLiteral("device_id")), std::optional<QString>(identity->deviceID));
        QCOMPARE(requests[0].queryValue(QStringLiteral("title")), std::optional<QString>(QStringLiteral("夜空中最亮的星")));
        QCOMPARE(requests[0].queryValue(QStringLiteral("artist")), std::optional<QString>(QStringLiteral("逃跑计划")));
        QCOMPARE(requests[0].queryValue(QStringLiteral("retry")), std::optional<QString>(QStringLiteral("1")));
        // Only the first request may ask for a retry. The polls after it repeat the other names: 9
        // − 1 = 8.
        for (const RecordedRequest &later : requests.mid(1)) {
            QVERIFY(!later.queryNames().contains(QStringLiteral("retry")));
            QCOMPARE(later.queryNames().size(), 8);
        }
        // Three requests have two gaps, and no pause follows the ready answer.
        QCOMPARE(scene.sleeper->pauses, (QList<std::chrono::milliseconds>{500ms, 500ms}));

        const SongInsightResponse ready = SongInsightResponse::fromJson(QJsonDocument::fromJson(songInsightReadyAnswer()).object());
        QCOMPARE(scene.state->songInsightResponse(), std::optional<SongInsightResponse>(ready));
        QCOMPARE(scene.state->songInsightErrorMessage(), std::optional<QString>());
        const std::optional<SongInsightHistorySnapshot> snapshot = scene.storedSnapshot();
        QVERIFY(snapshot);
        QCOMPARE(snapshot->payload, *ready.payload);
        QCOMPARE(snapshot->cacheKey, ready.cacheKey);
        // Holds because nothing pauses after the ready answer, so the clock still stands where it
        // stood at the save.
        QCOMPARE(snapshot->savedAt, scene.clock->now());
        // The copy in memory must match the one on disk.
        QCOMPARE(scene.state->recognitionHistoryStore().entries().first().songInsightSnapshot, snapshot);

        // Shown and ready: opening the tab again asks for nothing.
        scene.state->selectSongInsightSection();
        QCOMPARE(scene.state->fullPlayerDetailSection(), AppState::FullPlayerDetailSection::songInsight);
        QCOMPARE(scene.state->isLoadingSongInsight(), false);
        // Gives an unwanted request time to reach the server before the count is compared with the
        // earlier 3.
        QTest::qWait(50);
        QCOMPARE(server.requests(insightPath).size(), 3);

        // Clearing the shown song clears its insight and returns to the lyrics.
        scene.state->clearRecognitionDisplay();
        QCOMPARE(scene.state->songTitle(), std::optional<QString>());
        QCOMPARE(scene.state->songInsightResponse(), std::optional<SongInsightResponse>());
        QCOMPARE(scene.state->fullPlayerDetailSection(), AppState::FullPlayerDetailSection::lyrics);
        // With the song cleared even a forced load must not start, so the flag is already down
        // when the call returns.
        scene.state->loadSongInsight(true);
        QCOMPARE(scene.state->isLoadingSongInsight(), false);
    }

    // Sixty "processing" answers carrying a payload: the payload is shown,
    // without a message, and never kept as if it were complete.
    void givesUpAfterSixtyAnswers()
    {
        FakeHttpServer server;
        // A route answers again and again, unlike the queue above, so only the load's own limit
        // can end the polling.
        server.route("GET", insightPath, FakeResponse::json(songInsightProcessingAnswer(true)));
        Scene scene(server.baseUrl());
        scene.state->loadSongInsight(false);
        QVERIFY(scene.finished());
        QCOMPARE(server.requests(insightPath).size(), 60);
        // No pause after the sixtieth answer: 60 − 1 = 59. That is well past the 24 pauses that
        // end a load of dropped connections, so that shorter limit doesn't apply while the server
        // answers.
        QCOMPARE(scene.sleeper->pauses.size(), 59);
        QVERIFY(scene.state->songInsightResponse()->payload);
        QCOMPARE(scene.state->songInsightErrorMessage(), std::optional<QString>());
        QCOMPARE(scene.storedSnapshot(), std::optional<SongInsightHistorySnapshot>());
    }

    // A server that drops every connection: retried every 0.5 s until 12 s
    // after the start, then the load gives up.
    void droppedConnectionsGiveUpAfterTwelveSeconds()
    {
        RawHttpPeer peer;
        // Closes each connection as soon as the request has arrived.
        peer.body = "-";
        peer.stopAfter = 0;
        peer.closeWhenDone = true;
        Scene scene(QStringLiteral("http://127.0.0.1:%1").arg(peer.port()));
        scene.state->loadSongInsight(false);
        QVERIFY(scene.finished());
        // Attempts at 0, 0.5, ... 12.0 s: 24 pauses between 25 attempts. (The
        // network layer may repeat a request whose connection closed unanswered.)
        QCOMPARE(scene.sleeper->pauses.size(), 24);
        QVERIFY(peer.requestHeads().size() >= 25);
        // The general message stands in for the network error, and no response is left behind.
        QCOMPARE(scene.state->songInsightErrorMessage(), std::optional<QString>(stillPreparing));
        QCOMPARE(scene.state->songInsightResponse(), std::optional<SongInsightResponse>());
    }

    // A status of 500 is an answer and therefore final, unlike a lost connection: one request, no
    // pause. The 503 in transientErrors checks the same rule directly.
    void aServerErrorEndsTheLoadAtOnce()
    {
        FakeHttpServer server;
        server.route("GET", insightPath, FakeResponse::json("{\"message\":\"维护中\"}", 500));
        Scene scene(server.baseUrl());
        scene.state->loadSongInsight(false);
        QVERIFY(scene.finished());
        QCOMPARE(server.requests(insightPath).size(), 1);
        // Only the beginning is fixed, with the status code in it; the wording after it is left
        // open.
        QVERIFY(scene.state->songInsightErrorMessage().value_or(QString()).startsWith(QStringLiteral("服务器错误 (500)")));
        QVERIFY(scene.sleeper->pauses.isEmpty());
    }

    // The song changes while its insight is on the way: nothing is applied.
    void aNewSongVoidsTheLoad()
    {
        FakeHttpServer server;
        AnswerGate gate;
        // Holds the ready answer back until the gate opens, so the song is sure to change while
        // the request is under way.
        server.route("GET", insightPath, [opened = gate.opened()](const RecordedRequest &) {
            opened.wait();
            return FakeResponse::json(songInsightReadyAnswer());
        });
        Scene scene(server.baseUrl());
        scene.state->loadSongInsight(false);
        // Without this wait the song could change before the request was sent, and the late answer
        // would never be tried.
        QVERIFY(waitUntil([&] { return server.requests(insightPath).size() == 1; }));

        scene.state->setRecognizedSong(QStringLiteral("平凡之路"), QStringLiteral("朴树"), std::nullopt, std::nullopt);
        gate.open();
        QVERIFY(scene.finished());
        // Leaves the late answer time to arrive, so that applying it by mistake would show in the
        // checks below.
        QTest::qWait(100);
        QCOMPARE(scene.state->songInsightResponse(), std::optional<SongInsightResponse>());
        QCOMPARE(scene.state->songInsightErrorMessage(), std::optional<QString>());
        QCOMPARE(scene.storedSnapshot(), std::optional<SongInsightHistorySnapshot>());
        // Still one: the void load doesn't poll on, and the new song doesn't start a load by
        // itself.
        QCOMPARE(server.requests(insightPath).size(), 1);
    }

    void nothingIsRequestedWithoutASong()
    {
        FakeHttpServer server;
        Scene scene(server.baseUrl());
        // A title of blanks counts as no song, even with an artist present.
        scene.state->setRecognizedSong(QStringLiteral("  "), QStringLiteral("朴树"), std::nullopt, std::nullopt);
        scene.state->loadSongInsight(true);
        QCOMPARE(scene.state->isLoadingSongInsight(), false);
        QTest::qWait(50);
        QVERIFY(server.requests().isEmpty());
    }

    // Failures to reach the server or keep the connection are worth another attempt; a cancelled
    // request, an oversized answer or an unnamed failure is not.
    void transientErrors_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("transient");
        using Kind = BillingNetworkFailure::Kind;
        QTest::newRow("timed out") << int(Kind::timedOut) << true;
        QTest::newRow("connection lost") << int(Kind::connectionLost) << true;
        QTest::newRow("offline") << int(Kind::notConnectedToInternet) << true;
        QTest::newRow("cannot connect") << int(Kind::cannotConnect) << true;
        QTest::newRow("host not found") << int(Kind::hostNotFound) << true;
        QTest::newRow("cancelled") << int(Kind::cancelled) << false;
        QTest::newRow("too large") << int(Kind::responseTooLarge) << false;
        QTest::newRow("other") << int(Kind::other) << false;
    }

    void transientErrors()
    {
        QFETCH(int, kind);
        QFETCH(bool, transient);
        const BillingClientError error = BillingClientError::networkError(
            QUrl(QStringLiteral("https://api.example/song-insights")),
            BillingNetworkFailure::make(static_cast<BillingNetworkFailure::Kind>(kind)));
        QCOMPARE(AppState::isTransientSongInsightPollingError(error), transient);
        // These two don't depend on the row: errors that aren't network failures are final, even a
        // 503.
        QCOMPARE(AppState::isTransientSongInsightPollingError(BillingClientError::httpError(503, QString())), false);
        QCOMPARE(AppState::isTransientSongInsightPollingError(DecodingError(QStringLiteral("status"), QString())), false);
    }
};

ORVANE_TEST_MAIN(SongInsightLoadingTest)
#include "tst_songinsightloading.moc"
