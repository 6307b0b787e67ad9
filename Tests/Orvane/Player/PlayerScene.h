#pragma once

// The now-playing views on the X display of the test run: the real main
// window QML over a real central state in testing mode whose stations are
// streams of a fake radio on 127.0.0.1 (an endless MP3, played into
// fakesink), a recognition service that answers what the test scripts, a
// danmaku controller without a service, and hand-fired timers for the lyric
// list. Card states are set through the central state's fields.

#include "Support/FrameCounter.h"
#include "Orvane/State/AppStateTestSupport.h"
#include "Support/AudioFixtures.h"
#include "Support/QuickItems.h"
#include "Support/QuickWindowDriver.h"

#include "App/MainWindowHost.h"
#include "Danmaku/DanmakuController.h"
#include "OrvaneCore/Recognition/SongRecognitionError.h"
#include "ViewModels/MainWindowModel.h"
#include "ViewModels/MainWindowStateBinding.h"
#include "ViewModels/NowPlayingModel.h"

#include <QAnimationDriver>
#include <QGuiApplication>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QVariantAnimation>

namespace PlayerTesting {

using namespace std::chrono_literals;
using namespace AppStateTesting;
using namespace TestSupport;

// The basic render loop lets a test step the animations by hand.
[[maybe_unused]] inline const bool basicRenderLoop = qputenv("QSG_RENDER_LOOP", "basic");

// Animation time that moves only when the test says so, from its creation
// to its end.
class SteppedAnimationDriver final : public QAnimationDriver
{
public:
    SteppedAnimationDriver()
    {
        install();
        // The driver runs from here on, so that animations start on its time.
        m_keepRunning.setDuration(1'000'000);
        m_keepRunning.setStartValue(0);
        m_keepRunning.setEndValue(1);
        m_keepRunning.start();
        step(0);
    }
    ~SteppedAnimationDriver() override
    {
        m_keepRunning.stop();
        uninstall();
    }

    void step(int milliseconds)
    {
        // Animations that were just started begin on the next turn of the loop.
        QCoreApplication::processEvents();
        m_elapsed += milliseconds;
        advance();
    }
    qint64 elapsed() const override { return m_elapsed; }

private:
    qint64 m_elapsed = 0;
    QVariantAnimation m_keepRunning;
};

inline const Timestamp sceneNow = Timestamp::fromReferenceSeconds(790'000'000);

// Answers each recognition at once with `result`, or with a miss.
class InstantRecognitionService final : public SongRecognitionServicing
{
public:
    ProgressHandler progressHandler() const override { return m_handler; }
    void setProgressHandler(ProgressHandler handler) override { m_handler = std::move(handler); }
    QCoro::Task<SongRecognitionResult> recognize(Station, CancellationToken) override
    {
        ++recognitions;
        if (!result)
            throw SongRecognitionError::noMatch();
        const SongRecognitionResult answer = *result;
        co_return answer;
    }
    QCoro::Task<SongRecognitionResult> recognizeAutomatically(Station, CancellationToken) override
    {
        throw SongRecognitionError::unavailable(QStringLiteral("unused"));
        co_return SongRecognitionResult();
    }
    QCoro::Task<StreamAudioSample> captureAIRecognitionSample(Station, CancellationToken) override
    {
        throw SongRecognitionError::unavailable(QStringLiteral("unused"));
        co_return StreamAudioSample();
    }
    QCoro::Task<SongRecognitionResult> enrichRecognitionResult(SongRecognitionResult result) override
    {
        co_return result;
    }
    void cancelInFlightRecognition() override {}
    std::optional<StreamAudioSample> takeFailedSample() override { return std::nullopt; }

    std::optional<SongRecognitionResult> result;
    int recognitions = 0;

private:
    ProgressHandler m_handler;
};

// A recognised song with synced lyrics, anchored at `matchedAt` with `offset`.
inline SongRecognitionResult song(const QString &title, const QString &lyrics, Timestamp matchedAt, double offset)
{
    SongRecognitionResult result;
    result.title = title;
    result.artist = QStringLiteral("逃跑计划");
    result.albumName = QStringLiteral("世界");
    result.source = QStringLiteral("Shazam");
    result.lyrics = lyrics;
    result.matchedAt = matchedAt;
    result.matchOffset = offset;
    return result;
}

// The automatic recognition as the central state drives it, with the
// callbacks kept so that a test can report a stale result.
class CallbackCoordinator final : public AutoRecognitionCoordinating
{
public:
    explicit CallbackCoordinator(std::shared_ptr<AutoRecognitionCallbacks> callbacks)
        : m_callbacks(std::move(callbacks))
    {
    }
    void setCallbacks(AutoRecognitionCallbacks callbacks) override { *m_callbacks = std::move(callbacks); }
    bool enabled() const override { return false; }
    void setEnabled(bool) override {}
    bool online() const override { return true; }
    void setOnline(bool) override {}
    bool armed() const override { return false; }
    bool stale() const override { return false; }
    void stop() override {}
    void cancel() override {}
    void schedule(double) override {}
    void publish() override {}
    void setContext(const std::optional<QString> &, bool) override {}
    bool hasWork() const override { return false; }
    void yieldToManual(std::function<void()> start) override { start(); }
    void manualLyricsOffsetChanged(double offset) override { manualOffsets.append(offset); }
    void manualStarted() override {}
    void manualSucceeded(const SongRecognitionResult &) override {}
    void manualFailed() override {}

    QList<double> manualOffsets;

private:
    std::shared_ptr<AutoRecognitionCallbacks> m_callbacks;
};

inline Station radioStation(const QString &id, const QString &name, const QString &url, QStringList tags = {})
{
    Station station = AppStateTesting::station(id, name, url);
    station.tags = std::move(tags);
    return station;
}

struct PlayerScene
{
    Installation installation;
    FakeHttpServer radio;
    FakeHttpServer productServer;
    std::shared_ptr<FixedClock> clock = std::make_shared<FixedClock>(sceneNow);
    std::shared_ptr<ManualTimers> timers = std::make_shared<ManualTimers>();
    std::shared_ptr<InstantRecognitionService> recognition = std::make_shared<InstantRecognitionService>();
    std::shared_ptr<AutoRecognitionCallbacks> autoRecognition = std::make_shared<AutoRecognitionCallbacks>();
    WatchedPlayer player = watchedPlayer();
    std::unique_ptr<AppState> state;
    MainWindowModel model;
    std::unique_ptr<MainWindowStateBinding> binding;
    std::unique_ptr<DanmakuController> danmaku;
    QQmlApplicationEngine engine;
    QQuickWindow *window = nullptr;
    QStringList warnings;

    QByteArray radioAudio;

    // `mp3`: the radio's audio, repeated without end.
    explicit PlayerScene(const QByteArray &mp3)
        : radioAudio(mp3)
    {
        radio.route("GET", QStringLiteral("/a.mp3"), FakeResponse::endless(mp3, 32'000));
        radio.route("GET", QStringLiteral("/b.mp3"), FakeResponse::endless(mp3, 32'000));
        radio.route("GET", QStringLiteral("/c.mp3"), FakeResponse::endless(mp3, 32'000));
        AppState::Collaborators collaborators = installation.collaborators(productServer.baseUrl());
        collaborators.stations = QList<Station>{
            radioStation(QStringLiteral("st-a"), QStringLiteral("城市音乐台"), radio.baseUrl() + QStringLiteral("/a.mp3"),
                         {QStringLiteral("流行"), QStringLiteral("华语"), QStringLiteral("新歌")}),
            radioStation(QStringLiteral("st-b"), QStringLiteral("海岸音乐台"), radio.baseUrl() + QStringLiteral("/b.mp3")),
            radioStation(QStringLiteral("st-c"), QStringLiteral("山谷音乐台"), radio.baseUrl() + QStringLiteral("/c.mp3"))};
        collaborators.clock = clock;
        collaborators.audioPlayer = std::move(player.player);
        collaborators.songRecognitionService = recognition;
        const std::shared_ptr<AutoRecognitionCallbacks> callbacks = autoRecognition;
        collaborators.makeAutoRecognition = [callbacks](AppState &) {
            return std::make_unique<CallbackCoordinator>(callbacks);
        };
        state = std::make_unique<AppState>(std::move(collaborators), AppState::Mode::testing);
        binding = std::make_unique<MainWindowStateBinding>(*state, model,
                                                           NowPlayingModel::Collaborators{clock, timers});
        danmaku = std::make_unique<DanmakuController>(nullptr, state->userDefaults(), 2s, false);
        danmaku->setEnabled(false);
        MainWindowHost::prepareEngine(engine);
        QObject::connect(&engine, &QQmlEngine::warnings, [this](const QList<QQmlError> &errors) {
            for (const QQmlError &error : errors)
                warnings << error.toString();
        });
        window = MainWindowHost::load(engine, model, nullptr, danmaku.get());
    }

    ~PlayerScene()
    {
        // A stream still starting must get going before it is torn down.
        if (state && state->isPlaybackActive())
            waitForAudio(*player.engine);
        delete window;
        state.reset();
    }

    NowPlayingModel &nowPlaying() { return binding->nowPlaying(); }

    QQuickItem *item(const QString &name) const { return findVisibleItem(window->contentItem(), name); }
    // Also hidden ones.
    QQuickItem *anyItem(const QString &name) const { return window->findChild<QQuickItem *>(name); }

    // Waits for the next frame, so that what changed has been laid out.
    bool settle()
    {
        TestSupport::FrameCounter frames(window);
        window->update();
        return waitUntil([&] { return !frames.isEmpty(); });
    }

    // Resizes the window and waits until the X server has carried it out and
    // a frame of the new size is drawn: QWindow::resize only asks, and the
    // layout follows when the server's answer arrives.
    bool resize(int width, int height)
    {
        window->resize(width, height);
        return waitUntil([&] {
                   return window->width() == width && window->height() == height
                       && window->contentItem()->width() == width && window->contentItem()->height() == height;
               })
            && settle();
    }

    bool click(QQuickItem *target, QPointF at = QPointF(-1, -1))
    {
        if (!target || !settle())
            return false;
        const QPointF local = at.x() < 0 ? QPointF(target->width() / 2, target->height() / 2) : at;
        QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, target->mapToScene(local).toPoint());
        return true;
    }

    bool shoot(const QString &name)
    {
        if (!settle())
            return false;
        const QImage image = window->grabWindow();
        return !image.isNull() && image.save(screenshotPath(name));
    }

    // Plays the first station until its audio reaches the output.
    bool play()
    {
        state->selectFirstStationIfNeeded();
        if (!state->isPlaybackActive())
            state->togglePlayback();
        return waitForPlaying(*state, *player.engine);
    }

    // The full player, in place once its slide is over.
    bool presentPlayer()
    {
        model.presentPlayer();
        QQuickItem *slot = anyItem(QStringLiteral("fullPlayerSlot"));
        return slot && waitUntil([&] { return slot->y() == 0.0 && slot->opacity() == 1.0; });
    }

    // A recognised song, through the recognition command.
    bool recognise(const SongRecognitionResult &result)
    {
        recognition->result = result;
        state->startRecognition();
        return waitUntil([&] { return !state->isMatching() && state->hasRecognizedSong(); }, 30s);
    }
};

// Fires the oldest pending timer of `delay`; false when there is none.
inline bool fire(ManualTimers &timers, std::chrono::milliseconds delay)
{
    return timers.fire(delay);
}

// Geometry of an item in window coordinates.
inline QRectF sceneRect(const QQuickItem *item)
{
    return item ? QRectF(item->mapToScene(QPointF(0, 0)), QSizeF(item->width(), item->height())) : QRectF();
}

inline bool xdotool(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    return process.waitForFinished(10'000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// A real wheel notch (X button 4 up, 5 down) at `point` of `window`. Every
// test window of a run shares one X display at the same place, and the X
// server sends the wheel to whichever window is on top under the pointer:
// the window is raised, and the raise, the move and the click go as one
// xdotool command, so that a window another test maps meanwhile does not
// take the event.
inline bool wheel(QQuickWindow *window, QPoint point, int button)
{
    const QString id = QString::number(window->winId());
    return xdotool({QStringLiteral("windowraise"), id, QStringLiteral("mousemove"), QStringLiteral("--window"), id,
                    QString::number(point.x()), QString::number(point.y()), QStringLiteral("click"),
                    QString::number(button)});
}

} // namespace PlayerTesting
