/*
 * Plays real MP3 streams from local HTTP servers through AppState and checks queue, messages,
 * saved playback context and station history. Selecting a station only begins the connection; the
 * history entry follows when its first audio plays, so tests wait for playback before expecting
 * one. The context is read back from the defaults file and the history from its own file, apart
 * from what the state holds in memory. One radio server, its fixture and three stations are
 * shared, and initTestCase must set them up before the other slots run. Servers that stay silent,
 * refuse or disappear are added by the tests that need them.
 */
#include "Orvane/State/AppStateTestSupport.h"

#include "OrvaneCore/Support/Json.h"
#include "Platform/GStreamerAudioEngine.h"

#include "Support/AudioFixtures.h"
#include "Support/RunTask.h"
#include "Support/TestMain.h"

#include <QtTest>

using namespace std::chrono_literals;
using namespace TestSupport;
using namespace AppStateTesting;

namespace {

// 128 kbit/s, the rate of the MP3 fixture.
constexpr int mp3BytesPerSecond = 16000;

// Keeps the store's order, which is newest first: after b and then c have played, the result is c,
// b.
QStringList historyIDs(const HistoryStore &history)
{
    QStringList result;
    for (const HistoryEntry &entry : history.entries())
        result.append(entry.station.id);
    return result;
}

// Opens the defaults file anew on each call, so it sees what was really saved and not what a
// running AppState remembers. Gives nullopt when no context has been saved yet.
std::optional<LastPlaybackState> storedContext(const QString &defaultsPath)
{
    const UserDefaults defaults(defaultsPath);
    const std::optional<QByteArray> data = defaults.bytesValue(AppState::lastPlaybackStateKey);
    if (!data)
        return std::nullopt;
    return LastPlaybackState::fromJson(Json::parseObject(*data));
}

} // namespace

// One object serves all the slots, so routes and recorded requests pile up on the shared radio. A
// test that counts requests has to compare with an earlier count. Installations are made per test,
// so history and defaults do not carry over.
class AppStatePlaybackTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // Has to come before the engine is initialised and before a player is made. The fakesink
        // with sync=true consumes audio at its real pace without a sound device.
        qputenv("ORVANE_AUDIO_SINK", "fakesink sync=true");
        QVERIFY(GStreamerAudioEngine::initialise());
        m_mp3 = AudioFixtures::toneMp3(m_work.path(), 2.0);
        // Sent at 128000 / 8 = 16000 bytes a second, the pace at which the MP3 is played, so the
        // stream behaves like live radio instead of a quick download.
        for (const char *path : {"/a.mp3", "/b.mp3", "/c.mp3"})
            m_radio.route("GET", QString::fromLatin1(path), FakeResponse::endless(m_mp3, mp3BytesPerSecond));
        // The addresses contain the radio's own URL, so the stations are filled in here. The data
        // rows further down repeat the ids st-a, st-b and st-c as text and must be changed along
        // with these.
        m_a = station(QStringLiteral("st-a"), QStringLiteral("城市音乐台"), m_radio.url(QStringLiteral("/a.mp3")).toString());
        m_b = station(QStringLiteral("st-b"), QStringLiteral("海岸音乐台"), m_radio.url(QStringLiteral("/b.mp3")).toString());
        m_c = station(QStringLiteral("st-c"), QStringLiteral("晚风音乐台"), m_radio.url(QStringLiteral("/c.mp3")).toString());
    }

    // Search, play, step through with wrap-around, pause, change the volume;
    // a second start on the same files restores the context silently.
    void searchPlayAndRestoreEndToEnd()
    {
        FakeHttpServer directory;
        // The order a, b, c of this answer becomes the order of the results and of the queue, and
        // the steps below rely on it.
        directory.route("GET", QStringLiteral("/json/stations/search"),
                        FakeResponse::json(directoryAnswer({directoryRecord(m_a.id, m_a.name, m_a.streamURL),
                                                            directoryRecord(m_b.id, m_b.name, m_b.streamURL),
                                                            directoryRecord(m_c.id, m_c.name, m_c.streamURL)})));
        FakeHttpServer productServer;
        Installation installation;
        // Declared outside the inner block, because the second state is compared with them after
        // the first one is gone. The block makes sure that the two never have the files open
        // together.
        QList<Station> results;
        HistoryStore historyBefore;
        {
            AppState::Collaborators collaborators =
                installation.collaborators(productServer.baseUrl(), directoryOn(directory));
            auto engine = std::make_unique<GStreamerAudioEngine>();
            // Taken before the engine moves into the player, which then owns it. The pointer is
            // good only while the state lives, that is, inside this block.
            GStreamerAudioEngine *output = engine.get();
            collaborators.audioPlayer = std::make_unique<MacAudioPlayer>(std::move(engine));
            AppState state(std::move(collaborators), AppState::Mode::testing);
            QCOMPARE(state.isPlaying(), false);

            // The spaces and the line break around the term are trimmed: the search history below
            // holds the bare word.
            runTask(state.searchStations(QStringLiteral("  音乐\n")));
            QCOMPARE(state.stationSearchMessage(), std::optional<QString>(QStringLiteral("找到 3 个电台")));
            results = state.searchResults();
            QCOMPARE(ids(results), (QStringList{m_a.id, m_b.id, m_c.id}));
            // Nothing plays, so the results became the queue with the first selected.
            QCOMPARE(ids(state.queue().stations()), ids(results));
            QCOMPARE(state.queue().selectedStationID(), std::optional<QString>(m_a.id));
            QCOMPARE(state.isPlaying(), false);
            QCOMPARE(state.searchHistoryStore().terms(), QStringList{QStringLiteral("音乐")});

            // Chooses b, the middle one of three, so that there is a neighbour on both sides to
            // step to.
            state.selectStation(results[1], results, QStringLiteral("搜索结果"), MainWindowNavigationSection::search,
                                std::nullopt);
            QCOMPARE(state.isPlaybackActive(), true);
            QCOMPARE(state.playbackMessage(), std::optional<QString>(QStringLiteral("正在连接 海岸音乐台")));
            QCOMPARE(state.playlistTitle(), QStringLiteral("搜索结果"));
            // Still the single request made by the search: choosing a result does not ask the
            // directory again.
            QVERIFY(directory.requests().size() == 1);
            QVERIFY(m_radio.waitForRequests(1, 30s));
            // Buffers at the output show that audio was really decoded, which the state's own
            // message alone would not prove.
            QVERIFY(waitUntil([&] { return output->outputBufferCount() > 0; }, 60s));
            // Playing once its first audio is out.
            QVERIFY(waitUntil([&] {
                return state.playbackMessage() == std::optional<QString>(QStringLiteral("正在播放 海岸音乐台"));
            }, 60s));

            // From b this goes to c, then past the end to a, and playPrevious goes from a past the
            // start back to c. No wait stands between the steps, so a is left before it can be
            // heard.
            state.playNext();
            QCOMPARE(state.queue().selectedStationID(), std::optional<QString>(m_c.id));
            state.playNext();
            QCOMPARE(state.queue().selectedStationID(), std::optional<QString>(m_a.id));
            state.playPrevious();
            QCOMPARE(state.queue().selectedStationID(), std::optional<QString>(m_c.id));
            QCOMPARE(state.isPlaybackActive(), true);
            QCOMPARE(state.playbackMessage(), std::optional<QString>(QStringLiteral("正在连接 晚风音乐台")));
            // Only what played is history: the stations passed over before
            // their first audio are not.
            QCOMPARE(historyIDs(state.historyStore()), QStringList{m_b.id});
            // Once c is heard it goes in front of b; a was passed over and stays out.
            QVERIFY(waitUntil([&] { return state.isPlaying(); }, 60s));
            QCOMPARE(historyIDs(state.historyStore()), (QStringList{m_c.id, m_b.id}));

            // A toggle while playing pauses: the station stays selected and the message names it.
            state.togglePlayback();
            QCOMPARE(state.isPlaying(), false);
            QCOMPARE(state.playbackMessage(), std::optional<QString>(QStringLiteral("已暂停 晚风音乐台")));

            // 1.7 is above the range and is cut to 1.0. The stored value is the cut one, so a
            // restart does not bring back the excess.
            state.setVolume(1.7F);
            QCOMPARE(state.volume(), 1.0F);
            QCOMPARE(UserDefaults(installation.defaultsPath()).doubleValue(AppState::playbackVolumeKey),
                     std::optional<double>(1.0));
            // Copied after the last change of this block, as it has to equal what the second state
            // loads from the file.
            historyBefore = state.historyStore();

            // The context names c, which was reached by stepping, but keeps the search section
            // that was given when b was chosen.
            const std::optional<LastPlaybackState> context = storedContext(installation.defaultsPath());
            QVERIFY(context);
            QCOMPARE(context->selectedStationID, m_c.id);
            QCOMPARE(toString(context->navigationSection), toString(MainWindowNavigationSection::search));
        }

        // The first state's streams close in the background; a late request
        // of theirs is no request of the restore.
        QVERIFY(GStreamerAudioEngine::waitUntilStoppedStreamsClosed(30s));
        const qsizetype radioRequests = m_radio.requests().size();
        // Uses the same installation and therefore the files the first state left behind. No
        // watched player is needed, as nothing is to be played.
        AppState restored(installation.collaborators(productServer.baseUrl(), directoryOn(directory)),
                          AppState::Mode::testing);
        QCOMPARE(ids(restored.queue().stations()), ids(results));
        QCOMPARE(restored.queue().selectedStationID(), std::optional<QString>(m_c.id));
        QCOMPARE(restored.playlistTitle(), QStringLiteral("搜索结果"));
        QCOMPARE(ids(restored.playlistStations()), ids(results));
        QCOMPARE(restored.volume(), 1.0F);
        QCOMPARE(restored.historyStore(), historyBefore);
        QCOMPARE(toString(restored.lastPlaybackState()->navigationSection), toString(MainWindowNavigationSection::search));
        QCOMPARE(restored.isPlaying(), false);
        // Idle, not merely paused: the restore selects the station without handing it to the
        // player.
        QCOMPARE(restored.audioPlayer().status().kind(), MacAudioPlayer::PlaybackStatus::Kind::Idle);
        QCOMPARE(restored.playbackMessage(), std::optional<QString>());
        QCOMPARE(restored.searchHistoryStore().terms(), QStringList{QStringLiteral("音乐")});
        // Nothing was requested from the radio by the restore.
        QTest::qWait(200);
        QCOMPARE(m_radio.requests().size(), radioRequests);
    }

    // Which list becomes the queue, and what the saved context says.
    void selectStationBuildsQueueAndContext_data()
    {
        // withList says whether the list of st-a and st-b is handed to selectStation. The last two
        // columns are the ids expected in the queue and in the shown playlist.
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("withList");
        QTest::addColumn<QStringList>("expectedQueue");
        QTest::addColumn<QStringList>("expectedPlaylist");

        QTest::newRow("in the given list") << QStringLiteral("st-b") << true << QStringList{QStringLiteral("st-a"), QStringLiteral("st-b")}
                                           << QStringList{QStringLiteral("st-a"), QStringLiteral("st-b")};
        // st-c is not in the given list, so the list is dropped and the station stands alone
        // instead of being added to it.
        QTest::newRow("missing from the given list") << QStringLiteral("st-c") << true << QStringList{QStringLiteral("st-c")}
                                                     << QStringList{QStringLiteral("st-c")};
        // The queue falls back to the full station list, while the shown playlist stays empty
        // because no list was given.
        QTest::newRow("no list: the station list") << QStringLiteral("st-b") << false
                                                   << QStringList{QStringLiteral("st-a"), QStringLiteral("st-b"), QStringLiteral("st-c")} << QStringList{};
    }

    void selectStationBuildsQueueAndContext()
    {
        QFETCH(QString, target);
        QFETCH(bool, withList);
        QFETCH(QStringList, expectedQueue);
        QFETCH(QStringList, expectedPlaylist);

        Installation installation;
        AppState::Collaborators collaborators = installation.collaborators();
        WatchedPlayer watched = watchedPlayer();
        // The reference is taken while the player is still in the local struct. The engine itself
        // stays where it is when the player moves on, and it lives as long as the state.
        GStreamerAudioEngine &engine = *watched.engine;
        collaborators.audioPlayer = std::move(watched.player);
        collaborators.stations = QList<Station>{m_a, m_b, m_c};
        AppState state(std::move(collaborators), AppState::Mode::testing);
        const Station chosen = target == m_a.id ? m_a : (target == m_b.id ? m_b : m_c);

        state.selectStation(chosen, withList ? std::optional<QList<Station>>(QList<Station>{m_a, m_b}) : std::nullopt,
                            std::nullopt, std::nullopt, std::nullopt);

        // The history check at the end needs the first audio; before that moment the history would
        // still be empty.
        QVERIFY(waitForPlaying(state, engine));
        QCOMPARE(ids(state.queue().stations()), expectedQueue);
        QCOMPARE(state.queue().selectedStationID(), std::optional<QString>(target));
        QCOMPARE(ids(state.playlistStations()), expectedPlaylist);
        // The title used when the caller gives none.
        QCOMPARE(state.playlistTitle(), QStringLiteral("播放列表"));
        QCOMPARE(state.isPlaybackActive(), true);
        // Without a section and without a saved context, "discover" is saved.
        const std::optional<LastPlaybackState> context = storedContext(installation.defaultsPath());
        QVERIFY(context);
        QCOMPARE(toString(context->navigationSection), toString(MainWindowNavigationSection::discover));
        // The saved context holds the whole queue and not just the chosen station, which is what
        // lets a later start rebuild it.
        QCOMPARE(ids(context->stations), expectedQueue);
        QCOMPARE(historyIDs(state.historyStore()), QStringList{target});
    }

    void choosingFromTheQueueKeepsItAndTheSavedSection()
    {
        Installation installation;
        AppState::Collaborators collaborators = installation.collaborators();
        WatchedPlayer watched = watchedPlayer();
        GStreamerAudioEngine &engine = *watched.engine;
        collaborators.audioPlayer = std::move(watched.player);
        collaborators.stations = QList<Station>{m_a, m_b, m_c};
        AppState state(std::move(collaborators), AppState::Mode::testing);
        // Stale copies of listed stations, the chosen one and one in the
        // list, are replaced by the listed ones.
        Station staleC = m_c;
        // Only the address differs; the id is still that of m_c, and by it the listed station is
        // found.
        staleC.streamURL = QStringLiteral("http://127.0.0.1:9/old.mp3");
        const QList<Station> list{m_a, m_b, staleC};
        // Sets title, section and group once. The next call leaves all three out, and the checks
        // show that they are kept.
        state.selectStation(m_a, list, QStringLiteral("我的收藏"), MainWindowNavigationSection::favorites,
                            QStringLiteral("group-1"));
        Station oldCopy = m_b;
        oldCopy.name = QStringLiteral("旧名字");
        // Chosen from the same list with an outdated name. The current station must come out as
        // m_b in full, so the comparison below is on whole stations and not on ids.
        state.selectStation(oldCopy, list, std::nullopt, std::nullopt, std::nullopt);
        QVERIFY(waitForPlaying(state, engine));

        QCOMPARE(state.queue().currentStation(), std::optional<Station>(m_b));
        QCOMPARE(state.queue().stations(), (QList<Station>{m_a, m_b, m_c}));
        QCOMPARE(state.playbackMessage(), std::optional<QString>(QStringLiteral("正在播放 海岸音乐台")));
        QCOMPARE(state.playlistTitle(), QStringLiteral("我的收藏"));
        const std::optional<LastPlaybackState> context = storedContext(installation.defaultsPath());
        QCOMPARE(context->selectedStationID, m_b.id);
        QCOMPARE(toString(context->navigationSection), toString(MainWindowNavigationSection::favorites));
        QCOMPARE(context->favoriteGroupID, std::optional<QString>(QStringLiteral("group-1")));

        // The recognition history is not a place to resume from, so the saved context stays as it
        // was, group included.
        state.rememberPlaybackNavigation(MainWindowNavigationSection::recognitionHistory, std::nullopt);
        QCOMPARE(storedContext(installation.defaultsPath()), context);
        // The station history is remembered, and the absent group overwrites group-1 rather than
        // leaving it beside a section it does not belong to.
        state.rememberPlaybackNavigation(MainWindowNavigationSection::stationHistory, std::nullopt);
        QCOMPARE(toString(storedContext(installation.defaultsPath())->navigationSection), toString(MainWindowNavigationSection::stationHistory));
        QCOMPARE(storedContext(installation.defaultsPath())->favoriteGroupID, std::optional<QString>());
    }

    void nextWhilePausedMovesWithoutPlaying()
    {
        Installation installation;
        AppState::Collaborators collaborators = installation.collaborators();
        WatchedPlayer watched = watchedPlayer();
        GStreamerAudioEngine &engine = *watched.engine;
        collaborators.audioPlayer = std::move(watched.player);
        collaborators.stations = QList<Station>{m_a, m_b, m_c};
        AppState state(std::move(collaborators), AppState::Mode::testing);
        // Starts on the last station, so the step made while paused also has to wrap around to the
        // first.
        state.selectStation(m_c, std::nullopt, std::nullopt, std::nullopt, std::nullopt);
        QVERIFY(waitForPlaying(state, engine));
        state.togglePlayback();
        QCOMPARE(state.isPlaying(), false);

        state.playNext();
        QCOMPARE(state.queue().selectedStationID(), std::optional<QString>(m_a.id));
        QCOMPARE(state.isPlaying(), false);
        // The new selection is saved even though nothing plays, so a restart would come back to a
        // and not to c.
        QCOMPARE(storedContext(installation.defaultsPath())->selectedStationID, m_a.id);
        // Moving on without playing adds no entry: c is still the only station that was heard.
        QCOMPARE(historyIDs(state.historyStore()), QStringList{m_c.id});
    }

    // With no current station the toggle takes the first of the station list and makes that whole
    // list both the queue and the shown playlist.
    void toggleWithNothingSelectedStartsTheFirstStation()
    {
        Installation installation;
        AppState::Collaborators collaborators = installation.collaborators();
        WatchedPlayer watched = watchedPlayer();
        GStreamerAudioEngine &engine = *watched.engine;
        collaborators.audioPlayer = std::move(watched.player);
        collaborators.stations = QList<Station>{m_a, m_b};
        AppState state(std::move(collaborators), AppState::Mode::testing);
        QCOMPARE(state.queue().currentStation(), std::optional<Station>());

        state.togglePlayback();
        QCOMPARE(state.queue().selectedStationID(), std::optional<QString>(m_a.id));
        QCOMPARE(state.isPlaybackActive(), true);
        QVERIFY(waitForPlaying(state, engine));
        QCOMPARE(ids(state.playlistStations()), (QStringList{m_a.id, m_b.id}));
        QCOMPARE(toString(storedContext(installation.defaultsPath())->navigationSection), toString(MainWindowNavigationSection::discover));
    }

    // With an empty list the toggle has nothing to fall back on, so it ends with a message and
    // leaves the history empty.
    void playingWithoutAStationSaysSo()
    {
        Installation installation;
        AppState::Collaborators collaborators = installation.collaborators();
        collaborators.stations = QList<Station>{};
        AppState state(std::move(collaborators), AppState::Mode::testing);
        state.togglePlayback();
        QCOMPARE(state.playbackMessage(), std::optional<QString>(QStringLiteral("没有可播放的电台")));
        QCOMPARE(state.isPlaying(), false);
        QVERIFY(state.historyStore().entries().isEmpty());
    }

    // A station whose address the player refuses is not recorded as played.
    void aRefusedStationStaysOutOfTheHistory()
    {
        Installation installation;
        AppState state(installation.collaborators(), AppState::Mode::testing);
        // The ftp scheme is turned down before a connection is tried, so the result can be checked
        // straight after the selection, without waiting.
        const Station broken = station(QStringLiteral("broken"), QStringLiteral("坏电台"), QStringLiteral("ftp://x/y"));
        state.selectStation(broken, QList<Station>{broken}, std::nullopt, std::nullopt, std::nullopt);
        QCOMPARE(state.isPlaying(), false);
        QCOMPARE(state.playbackMessage(), std::optional<QString>(QStringLiteral("无法播放 坏电台：电台地址无效")));
        QVERIFY(state.historyStore().entries().isEmpty());
        // Not even an empty history file may be written for a station that was refused.
        QVERIFY(!QFile::exists(installation.historyPath()));
    }

    void anUnwritableHistoryIsReported()
    {
        Installation installation;
        AppState::Collaborators collaborators = installation.collaborators();
        // A plain file where the history's folder should be.
        const QString blocker = installation.folder.write(QStringLiteral("blocker"), "not a folder");
        // The path lies below a plain file, so the history has no folder to be saved in.
        collaborators.historyURL = blocker + QStringLiteral("/history.json");
        collaborators.stations = QList<Station>{m_a};
        AppState state(std::move(collaborators), AppState::Mode::testing);
        state.selectStation(m_a, std::nullopt, std::nullopt, std::nullopt, std::nullopt);
        // Right after the selection nothing is recorded yet, so the failed save can only come once
        // audio plays.
        QVERIFY(state.historyStore().entries().isEmpty());
        QVERIFY(waitUntil([&] {
            return state.playbackMessage().value_or(QString()).startsWith(QStringLiteral("电台历史保存失败："));
        }, 60s));
        // A failed save does not stop the music, and the entry stays in memory. This differs from
        // favourites, where a failed save takes the change back.
        QCOMPARE(state.isPlaying(), true);
        QCOMPARE(historyIDs(state.historyStore()), QStringList{m_a.id});
        state.togglePlayback();
    }

    // A station is history once its first audio plays, at that moment: not
    // while it connects, and not at all when it never plays; a station that
    // failed does not push a played one from the top.
    void aStationIsRecordedWhenItsFirstAudioPlays()
    {
        AnswerGate gate;
        // The handler waits for the gate before it answers, which holds the player in its
        // connecting phase. The route stays on the shared radio after this test, so the handler
        // captures copies and no references to locals.
        m_radio.route("GET", QStringLiteral("/gated.mp3"), [opened = gate.opened(), mp3 = m_mp3](const RecordedRequest &) {
            opened.wait();
            return FakeResponse::endless(mp3, mp3BytesPerSecond);
        });
        const Station gated = station(QStringLiteral("st-gated"), QStringLiteral("慢电台"),
                                      m_radio.url(QStringLiteral("/gated.mp3")).toString());
        Installation installation;
        AppState::Collaborators collaborators = installation.collaborators();
        WatchedPlayer watched = watchedPlayer();
        GStreamerAudioEngine &engine = *watched.engine;
        collaborators.audioPlayer = std::move(watched.player);
        const Timestamp selectedAt = Timestamp::fromReferenceSeconds(790'000'000);
        // Shared with the state, so the test can still move the time after the collaborators have
        // been handed over.
        auto clock = std::make_shared<FixedClock>(selectedAt);
        collaborators.clock = clock;
        AppState state(std::move(collaborators), AppState::Mode::testing);

        state.selectStation(gated, QList<Station>{gated}, std::nullopt, std::nullopt, std::nullopt);
        // The request has arrived but the answer is held back, so the state is active while no
        // audio can have played.
        QVERIFY(waitUntil([&] { return !m_radio.requests(QStringLiteral("/gated.mp3")).isEmpty(); }, 30s));
        QCOMPARE(state.isPlaybackActive(), true);
        QVERIFY(state.historyStore().entries().isEmpty());
        QVERIFY(!QFile::exists(installation.historyPath()));

        // Must come before the gate opens. The entry is then expected at 790000004.5 and not at
        // 790000000, which tells the moment of first audio from the moment of selection.
        clock->advance(4.5);
        gate.open();
        QVERIFY(waitForPlaying(state, engine));
        const HistoryStore played({HistoryEntry{gated, selectedAt.addingSeconds(4.5)}}, std::nullopt);
        QCOMPARE(state.historyStore(), played);
        // Memory and file are compared with the same expected store, so an entry that was shown
        // but not saved would be noticed.
        QCOMPARE(HistoryStore::load(installation.historyPath(), std::nullopt), played);

        // Neither a failed station nor its failure moves the history.
        const Station broken = station(QStringLiteral("st-broken"), QStringLiteral("坏电台"),
                                       m_radio.url(QStringLiteral("/missing.mp3")).toString());
        state.selectStation(broken, QList<Station>{broken}, std::nullopt, std::nullopt, std::nullopt);
        QVERIFY(waitUntil([&] {
            // The radio has no route for this path, so the attempt ends in Failed. Waiting for
            // that shows that neither the selection nor the later failure changes the history.
            return state.audioPlayer().status().kind() == MacAudioPlayer::PlaybackStatus::Kind::Failed;
        }, 60s));
        QCOMPARE(state.historyStore(), played);
        QCOMPARE(HistoryStore::load(installation.historyPath(), std::nullopt), played);
    }

    // Stations that never play are not history: refused, missing, not audio.
    void aStationThatNeverPlaysIsNotRecorded_data()
    {
        // kind decides how the server behaves, and reason is the text expected after the station's
        // name in the message.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        QTest::newRow("closed port") << QStringLiteral("closed port") << QStringLiteral("无法连接电台");
        // Needs no branch in the test: the server simply has no route for the path and refuses it.
        QTest::newRow("404") << QStringLiteral("404") << QStringLiteral("电台服务器拒绝了请求");
        QTest::newRow("a web page") << QStringLiteral("html") << QStringLiteral("不支持的音频格式");
    }

    void aStationThatNeverPlaysIsNotRecorded()
    {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        FakeHttpServer server;
        // The default address, used as it is for the 404 row. The closed port row replaces it, and
        // the web page row keeps it but adds a route.
        QString address = server.url(QStringLiteral("/live.mp3")).toString();
        if (kind == QLatin1String("closed port"))
            address = QStringLiteral("http://127.0.0.1:%1/live.mp3").arg(closedPort());
        else if (kind == QLatin1String("html"))
            server.route("GET", QStringLiteral("/live.mp3"),
                         FakeResponse::text("<!DOCTYPE html><html><body>No radio here</body></html>", 200,
                                            "text/html; charset=utf-8"));
        const Station broken = station(QStringLiteral("st-broken"), QStringLiteral("坏电台"), address);
        Installation installation;
        AppState state(installation.collaborators(), AppState::Mode::testing);

        state.selectStation(broken, QList<Station>{broken}, std::nullopt, std::nullopt, std::nullopt);
        // These failures come back from the network or the decoder, so unlike a refused address
        // they have to be waited for.
        QVERIFY(waitUntil([&] {
            return state.audioPlayer().status().kind() == MacAudioPlayer::PlaybackStatus::Kind::Failed;
        }, 60s));
        QCOMPARE(state.playbackMessage(), std::optional<QString>(QStringLiteral("无法播放 坏电台：") + reason));
        QVERIFY(state.historyStore().entries().isEmpty());
        // The file is missing altogether, so no empty history was saved on the way either.
        QVERIFY(!QFile::exists(installation.historyPath()));
    }

    // A station left before its first audio is not history; the one chosen
    // instead is, once it plays.
    void aSwitchBeforeTheFirstAudioRecordsOnlyTheNextStation()
    {
        FakeHttpServer silent;
        // The request is accepted but left without an answer, so this station can never reach its
        // first audio.
        silent.route("GET", QStringLiteral("/live.mp3"), FakeResponse::hold());
        const Station quiet = station(QStringLiteral("st-quiet"), QStringLiteral("无声台"),
                                      silent.url(QStringLiteral("/live.mp3")).toString());
        Installation installation;
        AppState::Collaborators collaborators = installation.collaborators();
        WatchedPlayer watched = watchedPlayer();
        GStreamerAudioEngine &engine = *watched.engine;
        collaborators.audioPlayer = std::move(watched.player);
        AppState state(std::move(collaborators), AppState::Mode::testing);
        const QList<Station> list{quiet, m_b};

        state.selectStation(quiet, list, std::nullopt, std::nullopt, std::nullopt);
        // Makes sure that the first station was really connecting. Without this wait the switch
        // could come before the player had contacted the server at all.
        QVERIFY(silent.waitForRequests(1, 30s));
        state.selectStation(m_b, list, std::nullopt, std::nullopt, std::nullopt);
        QVERIFY(waitForPlaying(state, engine));
        // Audio from m_b must be credited to m_b alone; the station that was left behind gets no
        // entry, in memory or in the file.
        QCOMPARE(historyIDs(state.historyStore()), QStringList{m_b.id});
        QCOMPARE(historyIDs(HistoryStore::load(installation.historyPath(), std::nullopt)), QStringList{m_b.id});
    }

    // A stream that broke off and came back is the same playback: it keeps
    // its entry and time. Playing again after a pause is a new start.
    void aReconnectionIsNoNewStartButAResumeIs()
    {
        // Held by pointer so that the test can take the server down in the middle of the stream
        // and start another.
        auto server = std::make_unique<FakeHttpServer>();
        // Kept for the second server: the station's address contains this port, so the replacement
        // has to listen on the same one.
        const quint16 port = server->port();
        server->route("GET", QStringLiteral("/live.mp3"), FakeResponse::endless(m_mp3, mp3BytesPerSecond));
        const Station live = station(QStringLiteral("st-live"), QStringLiteral("直播台"),
                                     server->url(QStringLiteral("/live.mp3")).toString());
        Installation installation;
        AppState::Collaborators collaborators = installation.collaborators();
        WatchedPlayer watched = watchedPlayer();
        GStreamerAudioEngine &engine = *watched.engine;
        // Keeps a hold on the timers after the player has moved into the state. They run out only
        // when fired by hand, so the reconnection happens exactly when the test wants it.
        std::shared_ptr<ManualTimers> timers = watched.timers;
        collaborators.audioPlayer = std::move(watched.player);
        const Timestamp startedAt = Timestamp::fromReferenceSeconds(790'000'000);
        auto clock = std::make_shared<FixedClock>(startedAt);
        collaborators.clock = clock;
        AppState state(std::move(collaborators), AppState::Mode::testing);

        state.selectStation(live, QList<Station>{live}, std::nullopt, std::nullopt, std::nullopt);
        QVERIFY(waitForPlaying(state, engine));
        // The clock has not moved yet, so the first entry carries startedAt itself.
        const HistoryStore first({HistoryEntry{live, startedAt}}, std::nullopt);
        QCOMPARE(state.historyStore(), first);

        // The server goes away in the middle of the stream and comes back.
        server.reset();
        // The break is noticed some time after the server is gone. Reconnecting also means that
        // the player is now waiting for its timer.
        QVERIFY(waitUntil([&] {
            return state.audioPlayer().status().kind() == MacAudioPlayer::PlaybackStatus::Kind::Reconnecting;
        }, 60s));
        // Has to listen before the timer is fired, or the attempt would find no server and fail.
        server = std::make_unique<FakeHttpServer>(port);
        server->route("GET", QStringLiteral("/live.mp3"), FakeResponse::endless(m_mp3, mp3BytesPerSecond));
        // Moves the time by 60 seconds, so a reconnection wrongly taken for a new start would show
        // up as a changed entry.
        clock->advance(60);
        // Ends the wait before the first attempt; the number passed to reconnectDelay counts the
        // attempts.
        QVERIFY(timers->fire(MacAudioPlayer::reconnectDelay(1)));
        QVERIFY(waitUntil([&] { return state.isPlaying(); }, 60s));
        QCOMPARE(state.historyStore(), first);
        QCOMPARE(HistoryStore::load(installation.historyPath(), std::nullopt), first);

        state.togglePlayback();
        QCOMPARE(state.isPlaying(), false);
        clock->advance(60);
        state.togglePlayback();
        // Resuming connects anew, so the old entry still stands until audio plays again.
        QCOMPARE(state.historyStore(), first);
        QVERIFY(waitUntil([&] { return state.isPlaying(); }, 60s));
        // 60 seconds passed during the reconnection and 60 during the pause, so the entry moves to
        // startedAt + 120. It replaces the old one: the same station does not appear twice.
        const HistoryStore resumed({HistoryEntry{live, startedAt.addingSeconds(120)}}, std::nullopt);
        QCOMPARE(state.historyStore(), resumed);
        QCOMPARE(HistoryStore::load(installation.historyPath(), std::nullopt), resumed);
        state.togglePlayback();
    }

private:
    // Holds the folder in which the MP3 fixture is made, once for the whole run.
    TempFolder m_work;
    QByteArray m_mp3;
    // Starts with the test object, before initTestCase adds the routes, and serves until the last
    // slot is done.
    FakeHttpServer m_radio;
    // Empty until initTestCase fills them, because they need the radio's address; the tests treat
    // them as constant from then on.
    Station m_a;
    Station m_b;
    Station m_c;
};

ORVANE_TEST_MAIN(AppStatePlaybackTest)
#include "tst_appstateplayback.moc"
