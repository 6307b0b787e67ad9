/*
 * Drives station searches and discovery through the central state against fake directory servers,
 * and checks the results, the message line, the queue and the stored search terms together. A
 * search trims its term, records it, asks the directory and then fills the results and, when
 * nothing is playing, the queue. An older search that finishes late must not touch what a newer
 * one has set. Stored terms are read back through a second settings object on the same file, so
 * the checks cover what was written and not just what is held in memory.
 */
#include "Orvane/State/AppStateTestSupport.h"

#include "Support/AudioFixtures.h"
#include "Support/RunTask.h"
#include "Support/TestMain.h"

#include <QtTest>


using namespace std::chrono_literals;
using namespace TestSupport;
using namespace AppStateTesting;

// Each test makes its own installation, so search terms and queues cannot leak from one to the
// next. The encoded tone is the one thing they share.
class AppStateSearchTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // The fakesink drops the sound but keeps real time through sync=true, so a station can
        // stay playing during a test without a sound device.
        qputenv("ORVANE_AUDIO_SINK", "fakesink sync=true");
        m_mp3 = AudioFixtures::toneMp3(m_work.path(), 2.0);
    }

    // The outcome of one search: the results, the line and the history.
    void searchOutcome_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("found");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("resultsAfter");

        QTest::newRow("seven stations") << 200 << 7 << QStringLiteral("找到 7 个电台") << 7;
        QTest::newRow("nothing found") << 200 << 0 << QStringLiteral("没有找到匹配电台") << 0;
        // A failure keeps the results of the search before.
        QTest::newRow("directory fails") << 503 << 0 << QStringLiteral("电台搜索失败，请稍后再试") << 2;
    }

    // Runs two searches: the first always finds two stations, and the second has the outcome given
    // by the row. The first leaves something behind that the second must replace, clear or keep.
    void searchOutcome()
    {
        QFETCH(int, status);
        QFETCH(int, found);
        QFETCH(QString, message);
        QFETCH(int, resultsAfter);

        FakeHttpServer directory;
        // The queued answer serves the first request alone; after that the route below takes over.
        // This gives the two searches different answers from the same path.
        directory.enqueue("GET", QStringLiteral("/json/stations/search"),
                          FakeResponse::json(directoryAnswer(directoryRecords(QStringLiteral("before"), 2))));
        // Every later request, the directory's looser second pass included.
        directory.route("GET", QStringLiteral("/json/stations/search"),
                        FakeResponse::json(directoryAnswer(directoryRecords(QStringLiteral("jazz"), found)), status));
        Installation installation;
        AppState state(installation.collaborators(QStringLiteral("http://127.0.0.1:9"), directoryOn(directory)),
                       AppState::Mode::testing);
        runTask(state.searchStations(QStringLiteral("before")));
        // Makes sure that the two earlier results are really there, since the failing row expects
        // exactly these two to remain.
        QCOMPARE(state.searchResults().size(), 2);

        // The spaces, tab and newline around the term have to be gone both in the request and in
        // the recorded history.
        runTask(state.searchStations(QStringLiteral(" \tjazz \n")));
        QCOMPARE(state.stationSearchMessage(), std::optional<QString>(message));
        QCOMPARE(state.searchResults().size(), resultsAfter);
        QCOMPARE(state.isSearchingStations(), false);
        // Index 0 is the search for "before", so index 1 is the first request for "jazz". The last
        // request would be less certain, because an empty answer can lead to a second pass.
        QCOMPARE(directory.requests().at(1).queryValue(QStringLiteral("name")),
                 std::optional<QString>(QStringLiteral("jazz")));
        // The term is recorded trimmed, newest first, whatever the outcome.
        QCOMPARE(state.searchHistoryStore().terms(), (QStringList{QStringLiteral("jazz"), QStringLiteral("before")}));
        QCOMPARE(UserDefaults(installation.defaultsPath()).stringListValue(SearchHistoryStore::defaultsKey),
                 std::optional<QStringList>({QStringLiteral("jazz"), QStringLiteral("before")}));
        // With results, the queue takes over the same stations in the same order and selects the
        // first, but playback does not start by itself.
        if (found > 0) {
            QCOMPARE(ids(state.queue().stations()), ids(state.searchResults()));
            QCOMPARE(state.queue().selectedStationID(), std::optional<QString>(QStringLiteral("jazz1")));
            QCOMPARE(state.isPlaying(), false);
        }
    }

    // A blank term empties the results and the message that the search for "a" left. It sends no
    // request and is not recorded, so the request count stays at one and the history keeps just
    // "a".
    void aBlankTermClearsWithoutSearching()
    {
        FakeHttpServer directory;
        directory.route("GET", QStringLiteral("/json/stations/search"),
                        FakeResponse::json(directoryAnswer(directoryRecords(QStringLiteral("a"), 3))));
        Installation installation;
        AppState state(installation.collaborators(QStringLiteral("http://127.0.0.1:9"), directoryOn(directory)),
                       AppState::Mode::testing);
        runTask(state.searchStations(QStringLiteral("a")));
        runTask(state.searchStations(QStringLiteral(" \n ")));
        QVERIFY(state.searchResults().isEmpty());
        QCOMPARE(state.stationSearchMessage(), std::optional<QString>());
        QCOMPARE(directory.requests().size(), 1);
        QCOMPARE(state.searchHistoryStore().terms(), QStringList{QStringLiteral("a")});
    }

    // A slow first search answers after a fast second one: only the second's
    // results and message remain, and the flag stays set until the newest ends.
    void aNewerSearchVoidsAnOlderOne()
    {
        FakeHttpServer directory;
        AnswerGate gate;
        // The handler holds back the answer for "slow" until the gate opens and answers any other
        // term at once. The two searches therefore finish in the opposite order to their start on
        // each run, without relying on delays.
        directory.route("GET", QStringLiteral("/json/stations/search"), [opened = gate.opened()](const RecordedRequest &request) {
            if (request.queryValue(QStringLiteral("name")) == QStringLiteral("slow")) {
                opened.wait();
                return FakeResponse::json(directoryAnswer(directoryRecords(QStringLiteral("slow"), 5)));
            }
            return FakeResponse::json(directoryAnswer(directoryRecords(QStringLiteral("fast"), 2)));
        });
        Installation installation;
        AppState state(installation.collaborators(QStringLiteral("http://127.0.0.1:9"), directoryOn(directory)),
                       AppState::Mode::testing);

        // A QCoro task starts running when it is called, so the search is under way although
        // nothing waits for it yet. The task is kept so that it can be finished later.
        QCoro::Task<void> slow = state.searchStations(QStringLiteral("slow"));
        // The slow request must have reached the server before the fast search begins; otherwise
        // it would not be certain which of the two is the older.
        QVERIFY(waitUntil([&] { return directory.requests().size() == 1; }));
        QCOMPARE(state.isSearchingStations(), true);
        runTask(state.searchStations(QStringLiteral("fast")));
        QCOMPARE(state.stationSearchMessage(), std::optional<QString>(QStringLiteral("找到 2 个电台")));
        // The flag follows the newest search: it is already cleared here although the slow one is
        // still waiting for its answer.
        QCOMPARE(state.isSearchingStations(), false);

        // Now the five slow stations arrive. Running that task to its end before checking is what
        // proves that they were dropped and not merely late.
        gate.open();
        runTask(std::move(slow));
        QCOMPARE(ids(state.searchResults()), (QStringList{QStringLiteral("fast1"), QStringLiteral("fast2")}));
        QCOMPARE(ids(state.queue().stations()), (QStringList{QStringLiteral("fast1"), QStringLiteral("fast2")}));
        QCOMPARE(state.stationSearchMessage(), std::optional<QString>(QStringLiteral("找到 2 个电台")));
        QCOMPARE(state.isSearchingStations(), false);
    }

    // While a station plays, new lists fill the pages but leave the queue.
    void listsLeaveThePlayingQueueAlone()
    {
        FakeHttpServer directory;
        directory.route("GET", QStringLiteral("/json/stations/search"),
                        FakeResponse::json(directoryAnswer(directoryRecords(QStringLiteral("x"), 3))));
        FakeHttpServer radio;
        radio.route("GET", QStringLiteral("/live.mp3"), FakeResponse::endless(m_mp3, 16000));
        Installation installation;
        AppState::Collaborators collaborators =
            installation.collaborators(QStringLiteral("http://127.0.0.1:9"), directoryOn(directory));
        const Station playing = station(QStringLiteral("p"), QStringLiteral("正在播"), radio.url(QStringLiteral("/live.mp3")).toString());
        collaborators.stations = QList<Station>{playing};
        WatchedPlayer watched = watchedPlayer();
        // Taken before the player is moved into the collaborators, because waitForPlaying still
        // needs the engine afterwards.
        GStreamerAudioEngine &engine = *watched.engine;
        collaborators.audioPlayer = std::move(watched.player);
        AppState state(std::move(collaborators), AppState::Mode::testing);
        state.selectStation(playing, std::nullopt, std::nullopt, std::nullopt, std::nullopt);
        QCOMPARE(state.isPlaybackActive(), true);
        // Playback counts as active as soon as the station is selected. Waiting until it really
        // plays makes sure that the lists below arrive during playback and not while it is
        // starting.
        QVERIFY(waitForPlaying(state, engine));
        const PlaybackQueue before = state.queue();

        runTask(state.searchStations(QStringLiteral("x")));
        QCOMPARE(state.searchResults().size(), 3);
        // With nothing playing, this same call replaces the queue, as the next test shows, so here
        // playback is what protects it.
        runTask(state.discoverStations(true));
        QVERIFY(state.stations().size() > 1);
        QCOMPARE(state.queue(), before);
    }

    // The launch-time discovery keeps a restored queue; the main window's
    // discovery (select when idle) replaces it.
    void discoveryAndTheRestoredQueue()
    {
        Installation installation;
        const Station saved = station(QStringLiteral("saved"), QStringLiteral("保存台"), QStringLiteral("http://127.0.0.1:9/s"));
        {
            // The first state lives in its own block, so it is gone before the second opens the
            // same installation and restores the queue that it left.
            AppState::Collaborators collaborators = installation.collaborators();
            collaborators.stations = QList<Station>{saved};
            AppState first(std::move(collaborators), AppState::Mode::testing);
            first.selectStation(saved, std::nullopt, std::nullopt, std::nullopt, std::nullopt);
        }
        AppState::Collaborators collaborators = installation.collaborators();
        collaborators.stations = QList<Station>{saved};
        AppState state(std::move(collaborators), AppState::Mode::testing);
        // The stations are loaded, but the restored queue keeps its single saved entry and no
        // message line appears.
        runTask(state.discoverStations(false));
        QVERIFY(state.stations().size() > 1); // the preset catalogue
        QCOMPARE(ids(state.queue().stations()), QStringList{saved.id});
        QCOMPARE(state.stationSearchMessage(), std::optional<QString>());

        // The same discovery, now allowed to select: the queue becomes the full station list with
        // its first station selected, still without playing.
        runTask(state.discoverStations(true));
        QCOMPARE(ids(state.queue().stations()), ids(state.stations()));
        QCOMPARE(state.queue().selectedStationID(), std::optional<QString>(state.stations().first().id));
        QCOMPARE(state.isPlaying(), false);
        QCOMPARE(state.isSearchingStations(), false);
    }

    void removingAndClearingRewriteTheStoredTerms()
    {
        Installation installation;
        // Stored before the central state is created, so that the state starts with these two
        // terms. The temporary settings object lives until the end of the statement, which covers
        // the save.
        SearchHistoryStore({QStringLiteral("b"), QStringLiteral("a")}, 20)
            .save(*std::make_shared<UserDefaults>(installation.defaultsPath()), SearchHistoryStore::defaultsKey);
        AppState state(installation.collaborators(), AppState::Mode::testing);
        // Removal compares case: "A" does not match the stored "a", so both terms stay.
        state.removeSearchHistoryTerm(QStringLiteral("A"));
        QCOMPARE(UserDefaults(installation.defaultsPath()).stringListValue(SearchHistoryStore::defaultsKey),
                 std::optional<QStringList>({QStringLiteral("b"), QStringLiteral("a")}));
        state.removeSearchHistoryTerm(QStringLiteral("a"));
        QCOMPARE(state.searchHistoryStore().terms(), QStringList{QStringLiteral("b")});
        state.clearSearchHistory();
        // Clearing leaves an empty list under the key instead of removing the key; a missing value
        // would not equal this expectation.
        QCOMPARE(UserDefaults(installation.defaultsPath()).stringListValue(SearchHistoryStore::defaultsKey),
                 std::optional<QStringList>(QStringList{}));
    }

private:
    // Folder in which the tone is encoded; m_mp3 keeps the encoded bytes for the fake radio.
    TempFolder m_work;
    QByteArray m_mp3;
};

ORVANE_TEST_MAIN(AppStateSearchTest)
#include "tst_appstatesearch.moc"
