// The main window's report to the danmaku controller, from the real central
// state: the playing station and the installation identity start polls,
// pausing and hiding the window stop them.

#include "Danmaku/DanmakuClient.h"
#include "Danmaku/DanmakuController.h"
#include "Danmaku/DanmakuSessionBinding.h"
#include "Orvane/State/AppStateTestSupport.h"
#include "Platform/GStreamerAudioEngine.h"
#include "Support/AudioFixtures.h"
#include "Support/FakeDanmakuServer.h"
#include "Support/RunTask.h"
#include "Support/TestMain.h"

#include <QtTest>

using namespace std::chrono_literals;
using namespace TestSupport;
using namespace AppStateTesting;

namespace {

// The real client, with a note of the station of every poll it was asked for
// (a poll cancelled at once may never reach the server's log).
class RecordingDanmakuClient final : public DanmakuServicing
{
public:
    explicit RecordingDanmakuClient(QUrl baseURL) : m_client(std::move(baseURL)) {}

    QCoro::Task<DanmakuSnapshot> fetch(QString stationID, QString deviceID, qint64 after,
                                       CancellationToken cancellation) override
    {
        polledStations.append(stationID);
        return m_client.fetch(std::move(stationID), std::move(deviceID), after, std::move(cancellation));
    }
    QCoro::Task<DanmakuMessage> postText(QString stationID, BillingIdentity identity, QString content,
                                         CancellationToken cancellation) override
    {
        return m_client.postText(std::move(stationID), std::move(identity), std::move(content),
                                 std::move(cancellation));
    }
    QCoro::Task<DanmakuMessage> postReaction(QString stationID, BillingIdentity identity, DanmakuReaction reaction,
                                             CancellationToken cancellation) override
    {
        return m_client.postReaction(std::move(stationID), std::move(identity), reaction, std::move(cancellation));
    }

    QStringList polledStations;

private:
    DanmakuClient m_client;
};

} // namespace

class TestDanmakuSessionBinding : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        qputenv("ORVANE_AUDIO_SINK", "fakesink sync=true");
        QVERIFY(GStreamerAudioEngine::initialise());
        const QByteArray tone = AudioFixtures::toneMp3(m_work.path(), 2.0);
        m_radio.route("GET", QStringLiteral("/a.mp3"), FakeResponse::endless(tone, 16000));
        m_radio.route("GET", QStringLiteral("/b.mp3"), FakeResponse::endless(tone, 16000));
    }

    void reportsTheSessionAndTheWindow()
    {
        FakeDanmakuServer danmaku;
        Installation installation;
        AppState state(installation.collaborators(), AppState::Mode::testing);
        QVERIFY(state.billingIdentity());
        InMemoryKeyValueStore defaults;
        // One poll per start: the pause after it outlasts the test.
        DanmakuController controller(std::make_shared<DanmakuClient>(danmaku.baseURL()), defaults, 1h, true);
        DanmakuSessionBinding binding(state, controller);

        binding.windowAppeared();
        QVERIFY(!controller.isPolling());

        const Station a = station(QStringLiteral("st-a"), QStringLiteral("城市音乐台"),
                                  m_radio.url(QStringLiteral("/a.mp3")).toString());
        state.selectStation(a, QList<Station>{a}, QStringLiteral("电台"), MainWindowNavigationSection::discover,
                            std::nullopt);
        // It polls once the station is on air.
        QVERIFY(waitUntil([&] { return state.isPlaying(); }, 60s));
        QVERIFY(controller.isPolling());
        QVERIFY(waitUntil([&] { return danmaku.gets().size() == 1; }));
        const RecordedRequest poll = danmaku.gets().first();
        QCOMPARE(poll.queryValue(QStringLiteral("station_id")), std::optional<QString>(a.id));
        QCOMPARE(poll.queryValue(QStringLiteral("device_id")), std::optional<QString>(state.billingIdentity()->deviceID));

        state.togglePlayback();
        QVERIFY(!controller.isPolling());
        // Played again: connecting is not yet on air.
        state.togglePlayback();
        QVERIFY(!controller.isPolling());
        QVERIFY(waitUntil([&] { return state.isPlaying(); }, 60s));
        QVERIFY(controller.isPolling());
        QVERIFY(waitUntil([&] { return danmaku.gets().size() == 2; }));

        binding.windowDisappeared();
        QVERIFY(!controller.isPolling());
        binding.windowAppeared();
        QVERIFY(controller.isPolling());
        QVERIFY(waitUntil([&] { return danmaku.gets().size() == 3; }));
        state.togglePlayback();
    }

    // A switch from a station on air polls for the next one only once that
    // one is on air: the old station's playing flag never starts a poll for
    // the new station, which the player's start cancelled again at once.
    // A server that refuses at once had often answered that poll already,
    // and Qt warned about the aborted reply's second error.
    void aSwitchPollsTheNextStationOnlyOnceItPlays_data()
    {
        QTest::addColumn<bool>("serverRefuses");
        QTest::newRow("the server answers") << false;
        QTest::newRow("the server refuses") << true;
    }

    void aSwitchPollsTheNextStationOnlyOnceItPlays()
    {
        QFETCH(bool, serverRefuses);
        QTest::failOnWarning(QRegularExpression(QStringLiteral("must only be called once")));
        FakeDanmakuServer danmaku;
        const QUrl server = serverRefuses ? QUrl(QStringLiteral("http://127.0.0.1:%1").arg(closedPort()))
                                          : danmaku.baseURL();
        Installation installation;
        AppState::Collaborators collaborators = installation.collaborators();
        WatchedPlayer watched = watchedPlayer();
        GStreamerAudioEngine &engine = *watched.engine;
        collaborators.audioPlayer = std::move(watched.player);
        AppState state(std::move(collaborators), AppState::Mode::testing);
        InMemoryKeyValueStore defaults;
        auto client = std::make_shared<RecordingDanmakuClient>(server);
        DanmakuController controller(client, defaults, 1h, true);
        DanmakuSessionBinding binding(state, controller);
        binding.windowAppeared();
        danmaku.setListenerCount(3);
        // The poll has its answer (or its refusal).
        const auto pollEnded = [&] { return serverRefuses ? !controller.isConnected() : controller.listenerCount() == 3; };

        const Station a = station(QStringLiteral("st-a"), QStringLiteral("城市音乐台"),
                                  m_radio.url(QStringLiteral("/a.mp3")).toString());
        const Station b = station(QStringLiteral("st-b"), QStringLiteral("海岸音乐台"),
                                  m_radio.url(QStringLiteral("/b.mp3")).toString());
        const QList<Station> list{a, b};
        state.selectStation(a, list, QStringLiteral("电台"), MainWindowNavigationSection::discover, std::nullopt);
        QVERIFY(waitForPlaying(state, engine));
        QCOMPARE(client->polledStations, QStringList{a.id});
        QVERIFY(waitUntil(pollEnded));

        state.playNext();
        QCOMPARE(state.queue().currentStation(), std::optional<Station>(b));
        QVERIFY(!controller.isPolling());
        QCOMPARE(client->polledStations, QStringList{a.id});

        QVERIFY(waitForPlaying(state, engine));
        QVERIFY(controller.isPolling());
        QCOMPARE(client->polledStations, (QStringList{a.id, b.id}));
        QVERIFY(waitUntil(pollEnded));
        if (!serverRefuses) {
            QCOMPARE(danmaku.gets().size(), 2);
            QCOMPARE(danmaku.gets().first().queryValue(QStringLiteral("station_id")), std::optional<QString>(a.id));
            QCOMPARE(danmaku.gets().last().queryValue(QStringLiteral("station_id")), std::optional<QString>(b.id));
        }
        state.togglePlayback();
    }

private:
    TempFolder m_work;
    FakeHttpServer m_radio;
};

ORVANE_TEST_MAIN(TestDanmakuSessionBinding)
#include "tst_danmakusessionbinding.moc"
