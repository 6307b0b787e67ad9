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

class TestDanmakuSessionBinding : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        qputenv("ORVANE_AUDIO_SINK", "fakesink sync=true");
        QVERIFY(GStreamerAudioEngine::initialise());
        m_radio.route("GET", QStringLiteral("/a.mp3"),
                      FakeResponse::endless(AudioFixtures::toneMp3(m_work.path(), 2.0), 16000));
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

private:
    TempFolder m_work;
    FakeHttpServer m_radio;
};

ORVANE_TEST_MAIN(TestDanmakuSessionBinding)
#include "tst_danmakusessionbinding.moc"
