// By-hand measure (not a test): the full player of the real main window at
// 980 × 760 under the X display, over a central state in testing mode.
//   0. first the pages with the mini player, nothing playing: frames over
//      3 s (none expected: nothing moves);
//   1. the AI progress card, nothing playing: frames a second and the share
//      of one core over 5 s;
//   2. the same window hidden: frames over 2 s (none expected);
//   3. a song with 60 timed lines, a new line every 2 s: the share of one
//      core over 20 s and the frames that each centring is drawn in.
//
//     DISPLAY=:99 build/bin/bench_nowplayingviews

#include "ProcessMeasures.h"

#include "App/MainWindowHost.h"
#include "ViewModels/MainWindowModel.h"
#include "ViewModels/MainWindowStateBinding.h"

#include "Orvane/State/AppStateTestSupport.h"
#include "Support/TempFolder.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTimer>


#include <algorithm>
#include <cstdio>

namespace {

using namespace AppStateTesting;
using BenchmarkSupport::pause;
using BenchmarkSupport::processCpuSeconds;

struct Sample
{
    int frames = 0;
    double seconds = 0;
    double cpu = 0;
};

Sample measure(QQuickWindow *window, int milliseconds)
{
    int frames = 0;
    const auto connection = QObject::connect(window, &QQuickWindow::frameSwapped, window, [&] { ++frames; });
    QElapsedTimer wall;
    wall.start();
    const double cpuBefore = processCpuSeconds();
    pause(milliseconds);
    Sample sample{frames, double(wall.elapsed()) / 1000.0, processCpuSeconds() - cpuBefore};
    QObject::disconnect(connection);
    return sample;
}

// A recognition that answers at once with the song it is given.
class SongService final : public SongRecognitionServicing
{
public:
    ProgressHandler progressHandler() const override { return m_handler; }
    void setProgressHandler(ProgressHandler handler) override { m_handler = std::move(handler); }
    QCoro::Task<SongRecognitionResult> recognize(Station, CancellationToken) override
    {
        const SongRecognitionResult answer = result;
        co_return answer;
    }
    QCoro::Task<SongRecognitionResult> recognizeAutomatically(Station, CancellationToken) override
    {
        co_return SongRecognitionResult();
    }
    QCoro::Task<StreamAudioSample> captureAIRecognitionSample(Station, CancellationToken) override
    {
        co_return StreamAudioSample();
    }
    QCoro::Task<SongRecognitionResult> enrichRecognitionResult(SongRecognitionResult answer) override
    {
        co_return answer;
    }
    void cancelInFlightRecognition() override {}
    std::optional<StreamAudioSample> takeFailedSample() override { return std::nullopt; }

    SongRecognitionResult result;

private:
    ProgressHandler m_handler;
};

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Basic"));

    Installation installation;
    auto service = std::make_shared<SongService>();
    AppState::Collaborators collaborators = installation.collaborators();
    collaborators.stations = QList<Station>{station(QStringLiteral("st-a"), QStringLiteral("城市音乐台"),
                                                    QStringLiteral("http://127.0.0.1:9/a.mp3"))};
    collaborators.songRecognitionService = service;
    AppState state(std::move(collaborators), AppState::Mode::testing);
    state.selectFirstStationIfNeeded();
    MainWindowModel model;
    MainWindowStateBinding binding(state, model);
    QQmlApplicationEngine engine;
    QQuickWindow *window = MainWindowHost::load(engine, model);
    if (!window)
        return 1;
    // 0. The pages.
    pause(1500);
    const Sample idle = measure(window, 3000);
    std::printf("idle pages, nothing playing: %d frames in %.1f s, %.0f %% of one core\n", idle.frames, idle.seconds,
                100 * idle.cpu / idle.seconds);

    model.presentPlayer();
    pause(1500);

    // 1. The AI progress card.
    state.setRecognitionProgressCardState(FullPlayerRecognitionProgressCardState::aiLyricsMatching());
    pause(1000);
    const Sample card = measure(window, 5000);
    std::printf("AI progress card: %.1f frames/s, %.0f %% of one core\n", card.frames / card.seconds,
                100 * card.cpu / card.seconds);

    // 2. Hidden.
    window->hide();
    pause(500);
    const Sample hidden = measure(window, 2000);
    std::printf("hidden window: %d frames in %.1f s, %.0f %% of one core\n", hidden.frames, hidden.seconds,
                100 * hidden.cpu / hidden.seconds);
    window->show();
    state.setRecognitionProgressCardState(std::nullopt);
    pause(1000);

    // 3. Sixty lines, one every 2 s, from the moment of the match.
    QString lyrics;
    for (int i = 0; i < 60; ++i)
        lyrics += QStringLiteral("[%1:%2.00]第 %3 句：一行足够长的歌词用来占满宽度\n")
                      .arg(i * 2 / 60, 2, 10, QLatin1Char('0'))
                      .arg(i * 2 % 60, 2, 10, QLatin1Char('0'))
                      .arg(i + 1);
    service->result.title = QStringLiteral("六十行");
    service->result.artist = QStringLiteral("测试");
    service->result.source = QStringLiteral("Shazam");
    service->result.lyrics = lyrics;
    service->result.matchOffset = 0;
    service->result.matchedAt = Clock::system().now();
    state.startRecognition();
    if (!TestSupport::waitUntil([&] { return state.hasRecognizedSong(); }, std::chrono::seconds(10)))
        return 2;
    pause(500);
    QObject *centring = window->findChild<QObject *>(QStringLiteral("lyricsCentring"));
    QObject *list = window->findChild<QObject *>(QStringLiteral("timedLyricsList"));
    if (!centring || !list)
        return 3;
    // A centring's frames are the frames that show the list at a new place
    // while it runs. They are counted where each frame takes the items' state:
    // on the render thread while the GUI thread waits for the synchronisation.
    // (Counting frameSwapped on the GUI thread loses the frames it learns of
    // after the animation has ended there.)
    // A centring already running when the count starts is left out.
    QList<int> framesPerCentring;
    int during = 0;
    double lastY = list->property("contentY").toDouble();
    bool ranBefore = centring->property("running").toBool();
    bool seenStart = false;
    QObject::connect(
        window, &QQuickWindow::beforeSynchronizing, window,
        [&] {
            const double y = list->property("contentY").toDouble();
            const bool running = centring->property("running").toBool();
            const bool moved = y != lastY;
            lastY = y;
            if (running && !ranBefore) {
                seenStart = true;
                during = 0;
            }
            ranBefore = running;
            if (moved && running) {
                ++during;
            } else if (during > 0) {
                // The frame after the last step shows the place it came to.
                if (seenStart)
                    framesPerCentring.append(during + (moved ? 1 : 0));
                during = 0;
                seenStart = false;
            }
        },
        Qt::DirectConnection);
    const Sample lines = measure(window, 20000);
    const int fewest = framesPerCentring.isEmpty() ? 0 : *std::min_element(framesPerCentring.begin(), framesPerCentring.end());
    std::printf("60 timed lines: %.0f %% of one core over %.0f s, %lld centrings, fewest frames in one: %d\n",
                100 * lines.cpu / lines.seconds, lines.seconds, static_cast<long long>(framesPerCentring.size()),
                fewest);
    QString each;
    for (int frames : framesPerCentring)
        each += QLatin1Char(' ') + QString::number(frames);
    std::printf("frames of each centring:%s\n", qPrintable(each));
    return 0;
}
