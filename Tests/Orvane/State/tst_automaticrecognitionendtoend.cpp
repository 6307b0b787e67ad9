// Automatic recognition through the whole application: the central state with
// the live recognition service it assembles, a real player on a fake radio on
// 127.0.0.1 streaming synthetic songs at their real rate, the application
// catalogue built from the reference songs, and the real music-platform
// service on fake QQ Music and NetEase Cloud Music servers. Only the
// coordinator's waits and clocks are the test's.

#include "Orvane/Recognition/AutoRecognitionTestSupport.h"
#include "Orvane/State/AppStateTestSupport.h"
#include "Orvane/State/LyricsRecognitionTestSupport.h"

#include "Recognition/AutoRecognitionAudioResources.h"

#include "OrvaneCore/Support/Json.h"

#include "Support/AudioFixture.h"
#include "Support/MusicPlatformTestService.h"
#include "Support/OutputCapture.h"
#include "Support/SyntheticCatalogue.h"
#include "Support/SyntheticSong.h"
#include "Support/TestMain.h"

#include <QDir>
#include <QFile>
#include <QtTest>

using namespace std::chrono_literals;
using namespace TestSupport;
using namespace AppStateTesting;
using namespace AutoRecognitionTesting;
using namespace LyricsRecognitionTesting;

namespace {

// Every excerpt has to fit inside this length: the MP3 streams cover seconds 20 to 50 of a song,
// and the six HLS segments cover 20 to 44.
constexpr double songSeconds = 60;
constexpr double streamStart = 20; // song position of the stream's first byte
// Must agree with the 4 s that mediaPlaylist() writes as target duration and as the length of each
// segment.
constexpr double hlsSegmentSeconds = 4;

// Both carry a catalogue ID: an automatic match of either is taken at once.
const CataloguedSong songA{61, QStringLiteral("Harbour Lights"), QStringLiteral("林宥嘉"), QStringLiteral("6100")};
// The seed selects the audio in encoded() and also names the fixture file, so two songs may not
// share one.
const CataloguedSong songB{62, QStringLiteral("夜航"), QStringLiteral("青柠乐队"), QStringLiteral("6200")};

// Builds 30 LRC lines for the seconds 0, 2, ... 58; second 8 with the words 灯火 gives
// "[00:08.00]灯火第 8 秒". Each line starts with the words passed in, so a test can tell from the
// visible line whose lyrics are running. The minute is fixed at 00, which is why the loop has to
// stop before 60.
QString lyricsEveryTwoSeconds(const QString &words)
{
    QString lrc;
    for (int second = 0; second < 60; second += 2)
        lrc += QStringLiteral("[00:%1.00]%2第 %3 秒\n").arg(second, 2, 10, QLatin1Char('0')).arg(words).arg(second);
    return lrc;
}

// A transport-stream packet that carries nothing (PID 0x1FFF): demuxers skip it.
QByteArray nullPackets(qint64 bytes)
{
    // Transport streams consist of 188-byte packets starting with the sync byte 0x47. The next two
    // bytes hold the PID, and 0x10 marks a packet with payload and no adaptation field.
    QByteArray packet(188, char(0xFF));
    packet[0] = char(0x47);
    packet[1] = char(0x1F);
    packet[2] = char(0xFF);
    packet[3] = char(0x10);
    QByteArray padding;
    // The loop appends whole packets and may pass the requested size by up to 187 bytes. For 12
    // MiB (12,582,912 bytes) it adds 66,931 packets, 12,583,028 bytes.
    padding.reserve(bytes + 188);
    while (padding.size() < bytes)
        padding += packet;
    return padding;
}

// Writes no end marker, so a player treats the list as live and keeps reloading it; that is how a
// test can swap in new segments later. The segment names are relative and resolve against the
// playlist's own address, so a0.ts in /budget/live.m3u8 is fetched from /budget/a0.ts.
QString mediaPlaylist(int firstSequence, const QStringList &segments)
{
    QString media = QStringLiteral("#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:4\n#EXT-X-MEDIA-SEQUENCE:%1\n")
                        .arg(firstSequence);
    for (const QString &segment : segments)
        media += QStringLiteral("#EXTINF:4.000,\n%1\n").arg(segment);
    return media;
}

// Lists files as well as folders, so a stray file left by a run shows up too. A root that does not
// exist also gives an empty list.
QStringList runFolders()
{
    return QDir(AutoRecognitionAudioResources::root()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
}

} // namespace

// The tests share the fixture folder, the temporary folder and the radio server, while each builds
// its own Scene with a separate installation, platforms and clocks. The normal course is to route
// the station, follow song A by hand, change what the radio serves, and only then release the
// automatic run.
class AutomaticRecognitionEndToEndTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<TempFolder> m_fixtures;
    std::unique_ptr<TempFolder> m_temp;
    // One server for all tests, so each test keeps to its own paths: /follow.mp3 here, /budget/
    // there.
    std::unique_ptr<FakeHttpServer> m_radio;

    // `seconds` of a song from `from` on, encoded; the extension picks the
    // container.
    QByteArray encoded(const CataloguedSong &song, double from, double seconds, const QString &extension) const
    {
        // The file name is made of seed, start and extension, for example 61-20.mp3. The length is
        // not part of it, so calls that differ only in `seconds` use the same path.
        return AudioFixture::encodedSongExcerpt(
            song.seed, from, seconds,
            m_fixtures->filePath(QStringLiteral("%1-%2.%3").arg(song.seed).arg(from).arg(extension)));
    }

    // Member order matters: `state` comes last and is therefore destroyed first, while the
    // servers, platforms and clocks it was given are still alive. The coordinator factory captures
    // `this`, so a Scene has to stay where it was built.
    struct Scene
    {
        Installation installation;
        MusicPlatformTestService platforms;
        FakeHttpServer product;
        ManualTime time;
        QString logFolder;
        // Not owned: it belongs to the player that the constructor moves into the central state,
        // and is kept here only to watch playback.
        GStreamerAudioEngine *engine = nullptr;
        std::unique_ptr<AppState> state;

        explicit Scene(const Station &live)
        {
            // Title and artist repeat the catalogue's entry, while the platform's own IDs differ
            // from it (6101 against 6100). The words 灯火 and 航线 keep the lyrics of the two songs
            // apart.
            platforms.qqMusic.addSong(PlatformSong{QStringLiteral("0061AAAAAAAAAA"), QStringLiteral("6101"),
                                                   songA.title, songA.artist, QStringLiteral("灯塔"),
                                                   QStringLiteral("0061ALBUMAAAAA"), QStringLiteral("2020-05-01"),
                                                   lyricsEveryTwoSeconds(QStringLiteral("灯火")), std::nullopt, {},
                                                   false});
            platforms.qqMusic.addSong(PlatformSong{QStringLiteral("0062BBBBBBBBBB"), QStringLiteral("6201"),
                                                   songB.title, songB.artist, QStringLiteral("夜航"),
                                                   QStringLiteral("0062ALBUMBBBBB"), QStringLiteral("2021-06-01"),
                                                   lyricsEveryTwoSeconds(QStringLiteral("航线")), std::nullopt, {},
                                                   false});
            // The product server finds nothing on either route, so any lyrics a test sees have to
            // come from the fake platforms.
            product.route("POST", QStringLiteral("/v1/lyrics/resolve"),
                          FakeResponse::json("{\"schemaVersion\":1,\"rulesetVersion\":3,\"status\":\"no_match\"}"));
            product.route("POST", QStringLiteral("/recognition/metadata/reconcile"),
                          FakeResponse::json("{\"status\":\"no_match\"}"));

            logFolder = installation.folder.filePath(QStringLiteral("Logs"));
            AppState::Collaborators collaborators = installation.collaborators(product.baseUrl());
            collaborators.stations = QList<Station>{live};
            WatchedPlayer watched = watchedPlayer();
            engine = watched.engine;
            collaborators.audioPlayer = std::move(watched.player);
            collaborators.clock = time.clock;
            // Not owned: the platforms outlive the central state.
            collaborators.musicPlatformService =
                std::shared_ptr<MusicPlatformServicing>(platforms.service.get(), [](MusicPlatformServicing *) {});
            collaborators.recognitionClockLogFolder = logFolder;
            // Builds the real coordinator and replaces only its timing, so its waits end when a
            // test releases them. coordinator() relies on this concrete type.
            collaborators.makeAutoRecognition = [this](AppState &) {
                return std::make_unique<AutoRecognitionCoordinator>(time.timing());
            };
            state = std::make_unique<AppState>(std::move(collaborators), AppState::Mode::testing);
        }

        AutoRecognitionCoordinator &coordinator()
        {
            // The cast is unchecked and holds because the factory in the constructor returns
            // exactly this type; a change there has to be made here too.
            return static_cast<AutoRecognitionCoordinator &>(state->autoRecognition());
        }

        QStringList logStages() const { return clockLogStages(logFolder); }

        // Switches on, plays the station and recognises song A by hand.
        void followSongA()
        {
            state->setAutoRecognitionEnabled(true);
            state->selectFirstStationIfNeeded();
            state->playCurrentStation();
            QVERIFY(waitForPlaying(*state, *engine));
            state->startRecognition();
            QVERIFY(waitUntil([&] { return !state->isMatching(); }, 120s));
            settle();
            QCOMPARE(state->songTitle(), std::optional<QString>(songA.title));
            QCOMPARE(state->autoRecognitionStatus(), QStringLiteral("自动跟随中"));
            // A pending delay must exist at this point, because releaseScheduledRun() dereferences
            // it without asking.
            QVERIFY(coordinator().nextDelay());
        }

        // Lets the scheduled wait end now, on the test's clocks.
        void releaseScheduledRun()
        {
            // The delay is read first because the same value has to name the wait to release. The
            // clock moves before the release, so the run wakes to a time at which its delay has
            // already passed.
            const double delay = *coordinator().nextDelay();
            time.advance(delay);
            QVERIFY(time.sleeper->release(delay));
        }
    };

private Q_SLOTS:
    void initTestCase()
    {
        // fakesink needs no sound device, and sync=true makes it consume audio at the clock's
        // pace, so playback takes real time.
        qputenv("ORVANE_AUDIO_SINK", "fakesink sync=true");
        m_fixtures = std::make_unique<TempFolder>();
        // Set before the catalogue is saved, so that application data goes into the fixture folder
        // and not into the user's own.
        qputenv("XDG_DATA_HOME", m_fixtures->filePath(QStringLiteral("data")).toUtf8());
        saveApplicationCatalogue({songA, songB}, songSeconds);
        // Both folders are created before TMPDIR is changed, so neither lies inside the temporary
        // folder the application then uses.
        m_temp = std::make_unique<TempFolder>();
        qputenv("TMPDIR", m_temp->path().toUtf8());
        m_radio = std::make_unique<FakeHttpServer>();
    }

    // Song A is followed; the radio moves on to song B; the scheduled run
    // finds B and shows it as a new song; without a confirmation for 150 s
    // the result goes stale and the lyrics stand still.
    void followsTheRadioFromOneSongToTheNext()
    {
        const QString path = QStringLiteral("/follow.mp3");
        m_radio->route("GET", path,
                       FakeResponse::endless(encoded(songA, streamStart, 30, QStringLiteral("mp3")), 16000));
        Scene scene(station(QStringLiteral("follow"), QStringLiteral("跟随电台"), m_radio->url(path).toString()));
        scene.followSongA();
        // The count covers the requests made up to here, by player and manual recognition alike. A
        // higher count later shows that the stream was opened again for the automatic run.
        const qsizetype manualCaptures = m_radio->requests(path).size();

        // From now on every new listener hears song B.
        m_radio->route("GET", path,
                       FakeResponse::endless(encoded(songB, streamStart, 30, QStringLiteral("mp3")), 16000));
        scene.releaseScheduledRun();
        QVERIFY(waitUntil([&] { return scene.state->songTitle() == std::optional<QString>(songB.title); }, 120s));
        QVERIFY(m_radio->requests(path).size() > manualCaptures);
        // The title can change before the run has finished its work, so the log, the history and
        // the folders are looked at only once the coordinator is idle.
        QVERIFY(waitUntil([&] { return !scene.coordinator().hasWork(); }, 60s));
        settle();

        QCOMPARE(scene.state->artistName(), std::optional<QString>(songB.artist));
        QCOMPARE(scene.state->autoRecognitionStatus(), QStringLiteral("自动跟随中"));
        QCOMPARE(scene.state->recognitionFailureCardState(), std::nullopt);
        const QStringList stages = scene.logStages();
        QVERIFY2(stages.size() >= 2, qPrintable(stages.join(u',')));
        // Only the first two stages are fixed; the log may hold more.
        QCOMPARE(stages.mid(0, 2), (QStringList{QStringLiteral("manual-applied"), QStringLiteral("automatic-new-applied")}));
        const QList<RecognizedSongHistoryEntry> history =
            RecognitionHistoryStore::load(scene.installation.recognitionHistoryPath(), std::nullopt).entries();
        QCOMPARE(history.size(), 2);
        QCOMPARE(history.first().title, songB.title);
        QCOMPARE(history.last().title, songA.title);
        // B's lyrics from the platforms, running from the position heard.
        QVERIFY(waitUntil([&] { return scene.state->lyrics() == std::optional<QString>(lyricsEveryTwoSeconds(QStringLiteral("航线"))); }, 60s));
        QVERIFY(scene.state->lyricLine());
        QVERIFY2(scene.state->lyricLine()->startsWith(QStringLiteral("航线")), qPrintable(*scene.state->lyricLine()));

        // No confirmation for 150 s: stale, the line frozen.
        QVERIFY(scene.time.continuous->release(150));
        QVERIFY(waitUntil([&] { return scene.state->autoRecognitionStale(); }));
        QCOMPARE(scene.state->autoRecognitionStatus(), QStringLiteral("上次识别 · 等待重新确认"));
        QVERIFY(scene.state->autoRecognitionFrozenTime());
        const std::optional<QString> frozenLine = scene.state->lyricLine();
        // 20 s span ten lines of the two-second lyrics, so a clock still running would move the
        // line on.
        scene.time.advance(20);
        scene.state->refreshCurrentLyricLine(scene.time.clock->now());
        QCOMPARE(scene.state->lyricLine(), frozenLine);
        QCOMPARE(runFolders(), QStringList());
    }

    // An HLS station whose next segment is 12 MiB: the automatic run stops at
    // its 10 MiB download budget, the attempt counts as failed and its folder
    // is gone.
    void aSegmentBeyondTheDownloadBudgetEndsTheAttempt()
    {
        // Segments a0 to a5 carry seconds 20 to 44 of song A without a gap and get the sequence
        // numbers 7 to 12.
        QStringList segments;
        for (int i = 0; i < 6; ++i) {
            const QString name = QStringLiteral("a%1.ts").arg(i);
            m_radio->route("GET", QStringLiteral("/budget/") + name,
                           FakeResponse::text(encoded(songA, streamStart + hlsSegmentSeconds * i, hlsSegmentSeconds,
                                                      QStringLiteral("ts")),
                                              200, "video/mp2t"));
            segments.append(name);
        }
        const QString playlist = QStringLiteral("/budget/live.m3u8");
        m_radio->route("GET", playlist,
                       FakeResponse::text(mediaPlaylist(7, segments).toUtf8(), 200, "application/vnd.apple.mpegurl"));
        Scene scene(station(QStringLiteral("budget"), QStringLiteral("大段电台"), m_radio->url(playlist).toString()));
        scene.followSongA();

        // Audio followed by empty packets up to 12 MiB.
        const QByteArray big = encoded(songA, streamStart, hlsSegmentSeconds, QStringLiteral("ts"))
                               + nullPackets(12 * 1024 * 1024);
        QVERIFY(big.size() > 12 * 1024 * 1024);
        // Routed before the playlist names it, so no reload can ask for a segment the server does
        // not have yet. The new list starts at 13, directly after a5.ts with 12, which makes
        // big.ts the next segment in order.
        m_radio->route("GET", QStringLiteral("/budget/big.ts"), FakeResponse::text(big, 200, "video/mp2t"));
        m_radio->route("GET", playlist,
                       FakeResponse::text(mediaPlaylist(13, {QStringLiteral("big.ts")}).toUtf8(), 200,
                                          "application/vnd.apple.mpegurl"));

        // Started after the manual recognition and before the release, so the captured output
        // belongs to the automatic run.
        OutputCapture printed(stdout);
        scene.releaseScheduledRun();
        QVERIFY(waitUntil([&] { return scene.state->recognitionFailureCardState().has_value(); }, 120s));
        QVERIFY(waitUntil([&] { return !scene.coordinator().hasWork(); }, 60s));
        settle();
        const QString output = QString::fromUtf8(printed.finish());

        QCOMPARE(scene.state->recognitionFailureCardState()->title, QStringLiteral("这段暂时没认出来"));
        // The card alone does not tell why the attempt failed; the printed error shows that it was
        // the download budget.
        QVERIFY2(output.contains(AudioBudgetError(AudioBudgetError::Kind::fileReadTooLarge).description()),
                 qPrintable(output.right(3000)));
        // A failed automatic attempt leaves the followed song in place and schedules the next one
        // in 60 s.
        QCOMPARE(scene.state->songTitle(), std::optional<QString>(songA.title));
        QCOMPARE(scene.coordinator().nextDelay(), std::optional<double>(60));
        QCOMPARE(runFolders(), QStringList());
        QVERIFY(waitUntil([&] { return lyricsRecognitionFiles().isEmpty(); }));
    }
};

ORVANE_TEST_GUILESS_MAIN(AutomaticRecognitionEndToEndTest)
#include "tst_automaticrecognitionendtoend.moc"
