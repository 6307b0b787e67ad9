/*
 * Drives an AppState in testing mode and checks how it reacts to the sleep timer, network path
 * changes, system sleep and player status. A Scene puts hand-operated fakes into the collaborators
 * and builds the state last; a test then triggers an event on a fake and reads the state's
 * properties or the strings logged by the recording coordinator. Audio runs through a GStreamer
 * engine fed by a local server, so steps that need sound must wait, while timers and clock move at
 * the test's word. The order of the log matters, so some tests clear it once setup is over.
 */
#include "Orvane/State/AppStateTestSupport.h"

#include "Platform/NetworkPathMonitor.h"
#include "Platform/SystemSleepMonitor.h"

#include "Support/AudioFixtures.h"
#include "Support/RunTask.h"
#include "Support/TestMain.h"

#include <QtTest>

using namespace std::chrono_literals;
using namespace TestSupport;
using namespace AppStateTesting;

namespace {

// Records what the central state asks of automatic recognition.
class RecordingCoordinator final : public AutoRecognitionCoordinating
{
public:
    void setCallbacks(AutoRecognitionCallbacks) override {}
    bool enabled() const override { return m_enabled; }
    void setEnabled(bool enabled) override
    {
        // QString::arg prints a bool as 0 or 1, so switching on is logged as "setEnabled(1)"; the
        // expected strings in the tests depend on this form.
        calls.append(QStringLiteral("setEnabled(%1)").arg(enabled));
        m_enabled = enabled;
    }
    bool online() const override { return m_online; }
    void setOnline(bool online) override
    {
        calls.append(QStringLiteral("setOnline(%1)").arg(online));
        m_online = online;
    }
    bool armed() const override { return isArmed; }
    bool stale() const override { return false; }
    void stop() override { calls.append(QStringLiteral("stop")); }
    void cancel() override { calls.append(QStringLiteral("cancel")); }
    void schedule(double seconds) override { calls.append(QStringLiteral("schedule(%1)").arg(seconds)); }
    void publish() override { calls.append(QStringLiteral("publish")); }
    void setContext(const std::optional<QString> &stationID, bool playing) override
    {
        // A missing station is logged as "none", so no station and no playback gives
        // "setContext(none,0)".
        calls.append(QStringLiteral("setContext(%1,%2)").arg(stationID.value_or(QStringLiteral("none"))).arg(playing));
    }
    bool hasWork() const override { return false; }
    // Starts the manual recognition at once, which fits hasWork(): there is no automatic work that
    // would have to give way first.
    void yieldToManual(std::function<void()> start) override { start(); }
    void manualStarted() override {}
    void manualSucceeded(const SongRecognitionResult &) override {}
    void manualFailed() override {}
    void manualLyricsOffsetChanged(double) override {}

    QStringList calls;
    bool isArmed = false;

private:
    bool m_enabled = false;
    // Starts as online, so online() is still true when the state reports nothing at all.
    bool m_online = true;
};

// Opens no system source: start() only counts, and report() emits the signal when a test wants the
// path to change.
class ScriptedNetworkPathMonitor final : public NetworkPathMonitor
{
public:
    void start() override { ++starts; }
    void report(bool online) { Q_EMIT pathChanged(online); }
    int starts = 0;
};

// The same idea for system sleep: the test emits both signals itself, and the count shows whether
// the state started the monitor.
class ScriptedSleepMonitor final : public SystemSleepMonitor
{
public:
    void start() override { ++starts; }
    void sleep() { Q_EMIT willSleep(); }
    void wake() { Q_EMIT didWake(); }
    int starts = 0;
};

} // namespace

class AppStateSystemTest : public QObject
{
    Q_OBJECT

private:
    // The state is declared last and so destroyed first, while the installation, clock, timers and
    // monitors it was given still exist.
    struct Scene
    {
        Installation installation;
        std::shared_ptr<FixedClock> clock = std::make_shared<FixedClock>(Timestamp::fromReferenceSeconds(790'000'000));
        std::shared_ptr<ManualTimers> timers = std::make_shared<ManualTimers>();
        std::shared_ptr<ScriptedNetworkPathMonitor> network = std::make_shared<ScriptedNetworkPathMonitor>();
        std::shared_ptr<ScriptedSleepMonitor> sleep = std::make_shared<ScriptedSleepMonitor>();
        // Borrowed: the factory hands the owning pointer to its caller. This stays null until the
        // factory has run and must not be used once the coordinator is gone.
        RecordingCoordinator *coordinator = nullptr;
        GStreamerAudioEngine *engine = nullptr;
        // One entry for each request to quit, holding the player's status at that moment, so a
        // test can check both the number of requests and what happened before them.
        QList<MacAudioPlayer::PlaybackStatus::Kind> statusAtQuit;
        std::unique_ptr<AppState> state;

        // The lambdas below capture this, so a Scene has to stay at the address where it was
        // built.
        Scene(const QList<Station> &stations, bool autoRecognitionEnabled = false)
        {
            // The preference is written before the state exists, because the state passes it on
            // during construction: with true, the first logged call is "setEnabled(1)".
            UserDefaults(installation.defaultsPath()).setValue(AppState::autoRecognitionEnabledKey, autoRecognitionEnabled);
            AppState::Collaborators collaborators = installation.collaborators();
            collaborators.stations = stations;
            WatchedPlayer watched = watchedPlayer();
            engine = watched.engine;
            collaborators.audioPlayer = std::move(watched.player);
            collaborators.clock = clock;
            collaborators.timers = timers;
            collaborators.networkMonitor = network;
            collaborators.systemSleepMonitor = sleep;
            collaborators.makeAutoRecognition = [this](AppState &) {
                auto made = std::make_unique<RecordingCoordinator>();
                coordinator = made.get();
                return made;
            };
            // The state pointer is still null here. It is read when quitting is requested, so that
            // may happen only after the constructor has returned.
            collaborators.quitApplication = [this] { statusAtQuit.append(state->audioPlayer().status().kind()); };
            state = std::make_unique<AppState>(std::move(collaborators), AppState::Mode::testing);
        }
    };

private Q_SLOTS:
    void initTestCase()
    {
        // The fake sink plays no sound, and sync=true makes it follow the pipeline clock instead
        // of consuming data as fast as it arrives.
        qputenv("ORVANE_AUDIO_SINK", "fakesink sync=true");
        m_mp3 = AudioFixtures::toneMp3(m_work.path(), 2.0);
        // The tone lasts two seconds but is served without an end, so a slow test does not run out
        // of audio.
        m_radio.route("GET", QStringLiteral("/live.mp3"), FakeResponse::endless(m_mp3, 16000));
        m_live = station(QStringLiteral("live"), QStringLiteral("夜间电台"), m_radio.url(QStringLiteral("/live.mp3")).toString());
    }

    // A later timer replaces the earlier one; firing pauses, then quits.
    void theSleepTimerPausesThenQuits()
    {
        Scene scene({m_live});
        scene.state->selectStation(m_live, std::nullopt, std::nullopt, std::nullopt, std::nullopt);
        QCOMPARE(scene.state->isPlaybackActive(), true);
        // Playback counts as active straight after the selection; waiting for audio makes sure the
        // timer later pauses a player that is really playing.
        QVERIFY(waitForPlaying(*scene.state, *scene.engine));

        scene.state->startSleepTimer(30 * 60);
        // The second timer counts from its own start: 60 s after the beginning plus 600 s gives
        // 790,000,660, not the 790,001,800 of the first timer.
        scene.clock->advance(60);
        scene.state->startSleepTimer(10 * 60);
        // Cancelled timers stay in the list, so index 0 is the replaced timer and index 1 the
        // current one.
        QCOMPARE(scene.timers->scheduled.size(), 2);
        QVERIFY(scene.timers->scheduled[0]->cancelled);
        QVERIFY(!scene.timers->scheduled[1]->cancelled);
        QCOMPARE(scene.timers->scheduled[1]->delay, std::chrono::milliseconds(600'000));
        QCOMPARE(scene.state->sleepTimerEndTime(),
                 std::optional<Timestamp>(Timestamp::fromReferenceSeconds(790'000'000 + 60 + 600)));
        QVERIFY(scene.state->sleepTimerEndTimeValue().isValid());

        // Running the action by hand stands for the timer expiring. The single Paused entry proves
        // that quitting was asked for once, and after the pause.
        scene.timers->scheduled[1]->action();
        QCOMPARE(scene.statusAtQuit, QList<MacAudioPlayer::PlaybackStatus::Kind>{MacAudioPlayer::PlaybackStatus::Kind::Paused});
        QCOMPARE(scene.state->isPlaying(), false);
        QCOMPARE(scene.state->sleepTimerEndTime(), std::optional<Timestamp>());
        // Firing also clears the end time and cancels the timer's own handle, so nothing is left
        // running.
        QVERIFY(scene.timers->scheduled[1]->cancelled);
    }

    void aCancelledSleepTimerNeverQuits()
    {
        Scene scene({m_live});
        // No playback is needed here: cancelling has to clear the end time and the scheduled
        // handle without a request to quit.
        scene.state->startSleepTimer(5 * 60);
        scene.state->cancelSleepTimer();
        QCOMPARE(scene.state->sleepTimerEndTime(), std::optional<Timestamp>());
        QVERIFY(scene.timers->scheduled[0]->cancelled);
        QVERIFY(scene.statusAtQuit.isEmpty());
    }

    // Every change of the network path reaches the coordinator, in order;
    // what it does with one is its own concern.
    void theNetworkMonitorSteersAutomaticRecognition()
    {
        Scene scene({m_live});
        QCOMPARE(scene.network->starts, 1);
        // Drops the calls made during construction, so the comparison below sees just the two
        // reports.
        scene.coordinator->calls.clear();

        scene.network->report(false);
        scene.network->report(true);
        // The calls may arrive after report() has returned. Comparing the whole list afterwards
        // also catches a repeated or swapped call.
        QVERIFY(waitUntil([&] { return scene.coordinator->calls.size() >= 2; }));
        QCOMPARE(scene.coordinator->calls, (QStringList{QStringLiteral("setOnline(0)"), QStringLiteral("setOnline(1)")}));
        QCOMPARE(scene.coordinator->online(), true);
    }

    // Sleep tells automatic recognition that nothing plays; waking gives it
    // the real context again.
    void sleepAndWakeSetTheContext()
    {
        Scene scene({m_live});
        QCOMPARE(scene.sleep->starts, 1);
        scene.state->selectStation(m_live, std::nullopt, std::nullopt, std::nullopt, std::nullopt);
        QVERIFY(waitForPlaying(*scene.state, *scene.engine));
        // Starting playback sets contexts of its own, so the log is cleared only once audio runs.
        scene.coordinator->calls.clear();
        scene.sleep->sleep();
        // The station is kept and only the playing part becomes 0, although the player itself has
        // not been paused.
        QCOMPARE(scene.coordinator->calls, QStringList{QStringLiteral("setContext(live,0)")});
        scene.sleep->wake();
        QCOMPARE(scene.coordinator->calls.last(), QStringLiteral("setContext(live,1)"));
    }

    // The player binding: the switch reaches the coordinator at once, and
    // each player status updates the flag, the context and the message.
    void thePlayerBindingMirrorsTheStatus()
    {
        Scene scene({m_live}, true);
        // Only the first two calls are compared: the switch comes before the context, which has no
        // station yet.
        QCOMPARE(scene.coordinator->calls.mid(0, 2),
                 (QStringList{QStringLiteral("setEnabled(1)"), QStringLiteral("setContext(none,0)")}));

        QSignalSpy playing(scene.state.get(), &AppState::isPlayingChanged);
        scene.state->selectStation(m_live, std::nullopt, std::nullopt, std::nullopt, std::nullopt);
        QVERIFY(playing.count() >= 1);
        QCOMPARE(scene.state->isPlaybackActive(), true);
        // Connecting is not playing yet; the first audio is.
        QCOMPARE(scene.coordinator->calls.last(), QStringLiteral("setContext(live,0)"));
        QVERIFY(waitUntil([&] { return scene.state->isPlaying(); }, 60s));
        QCOMPARE(scene.coordinator->calls.last(), QStringLiteral("setContext(live,1)"));
        // Pausing takes effect at once, so message and context are checked without waiting.
        scene.state->togglePlayback();
        QCOMPARE(scene.state->playbackMessage(), std::optional<QString>(QStringLiteral("已暂停 夜间电台")));
        QCOMPARE(scene.coordinator->calls.last(), QStringLiteral("setContext(live,0)"));
    }

    // Without given sources a test run watches neither the network nor sleep.
    void testingModeStartsNoSystemSources()
    {
        // Built by hand, because a Scene supplies both monitors and this test needs them left out.
        Installation installation;
        RecordingCoordinator *coordinator = nullptr;
        AppState::Collaborators collaborators = installation.collaborators();
        collaborators.makeAutoRecognition = [&coordinator](AppState &) {
            auto made = std::make_unique<RecordingCoordinator>();
            coordinator = made.get();
            return made;
        };
        AppState state(std::move(collaborators), AppState::Mode::testing);
        QVERIFY(coordinator);
        // Gives the event loop time to deliver a first path report, which would show up in the log
        // if a monitor had been started.
        QTest::qWait(50);
        QVERIFY(!coordinator->calls.contains(QStringLiteral("setOnline(1)")));
        QVERIFY(!coordinator->calls.contains(QStringLiteral("setOnline(0)")));
        QCOMPARE(coordinator->online(), true);
    }

private:
    TempFolder m_work;
    QByteArray m_mp3;
    FakeHttpServer m_radio;
    Station m_live;
};

ORVANE_TEST_MAIN(AppStateSystemTest)
#include "tst_appstatesystem.moc"
