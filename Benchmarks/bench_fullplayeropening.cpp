// By-hand measure (not a test): how long the full player takes to open, the
// first time and later, over the real main window at 980 × 760 while a local
// stream plays.
//
//     DISPLAY=:99 build/bin/bench_fullplayeropening [--cache DIR]
//
// The caches (Qt's pipeline cache, Mesa's compiled shaders, the application's
// own) live in DIR, or in a fresh folder when none is given: a fresh profile.
// Run it twice with the same DIR to see a later start. Each opening prints
// the time from the request to the first frame that shows the player, the
// longest wait between two frames in the 3 s after the request (the window
// stands still that long), and the processor time of those 3 s. Then the
// files in the caches whose names show shaders generated at run time.

#include "PlayingWindow.h"
#include "ProcessMeasures.h"

#include "Support/TempFolder.h"

#include <QApplication>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QQmlApplicationEngine>
#include <QQuickWindow>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <memory>
#include <mutex>

namespace {

using BenchmarkSupport::pause;
using BenchmarkSupport::PlayingWindow;
using BenchmarkSupport::processCpuSeconds;

struct Opening
{
    qint64 firstFrameMs = -1;
    qint64 longestWaitMs = 0;
    double cpuMs = 0;
};

// Frames of the window from now on, with the time each was swapped (read on
// the thread that renders).
class FrameClock
{
public:
    explicit FrameClock(QQuickWindow *window)
    {
        m_clock.start();
        QObject::connect(window, &QQuickWindow::frameSwapped, window, [this] {
            const std::lock_guard lock(m_mutex);
            m_swaps.append(m_clock.elapsed());
        }, Qt::DirectConnection);
    }
    qint64 now() const { return m_clock.elapsed(); }
    QList<qint64> swapsSince(qint64 from)
    {
        const std::lock_guard lock(m_mutex);
        QList<qint64> since;
        std::copy_if(m_swaps.cbegin(), m_swaps.cend(), std::back_inserter(since), [from](qint64 at) { return at >= from; });
        return since;
    }

private:
    QElapsedTimer m_clock;
    std::mutex m_mutex;
    QList<qint64> m_swaps;
};

Opening open(MainWindowModel &model, FrameClock &frames)
{
    constexpr qint64 watchedMs = 3000;
    const double cpuBefore = processCpuSeconds();
    const qint64 requested = frames.now();
    model.presentPlayer();
    pause(int(watchedMs));
    Opening opening;
    opening.cpuMs = (processCpuSeconds() - cpuBefore) * 1000;
    const QList<qint64> swaps = frames.swapsSince(requested);
    qint64 previous = requested;
    for (const qint64 at : swaps) {
        if (opening.firstFrameMs < 0)
            opening.firstFrameMs = at - requested;
        opening.longestWaitMs = std::max(opening.longestWaitMs, at - previous);
        previous = at;
    }
    return opening;
}

} // namespace

int main(int argc, char **argv)
{
    std::unique_ptr<TestSupport::TempFolder> freshCache;
    QString cache;
    if (argc > 2 && qstrcmp(argv[1], "--cache") == 0) {
        cache = QString::fromLocal8Bit(argv[2]);
    } else {
        freshCache = std::make_unique<TestSupport::TempFolder>();
        cache = freshCache->path();
    }
    qputenv("XDG_CACHE_HOME", cache.toLocal8Bit());
    qunsetenv("MESA_SHADER_CACHE_DIR");

    QApplication app(argc, argv);

    PlayingWindow listening;
    QQuickWindow *window = listening.window();
    if (!window)
        return 1;
    MainWindowModel &model = listening.model();
    FrameClock frames(window);

    if (!listening.play()) {
        std::fprintf(stderr, "the local stream did not start playing\n");
        return 2;
    }
    pause(3000);

    std::printf("caches in %s%s\n", qPrintable(cache), freshCache ? " (fresh)" : "");
    std::printf("%-10s %22s %22s %14s\n", "opening", "to first frame ms", "longest wait ms", "CPU ms");
    for (int number = 1; number <= 3; ++number) {
        const Opening opening = open(model, frames);
        std::printf("%-10d %22lld %22lld %14.0f\n", number, static_cast<long long>(opening.firstFrameMs),
                    static_cast<long long>(opening.longestWaitMs), opening.cpuMs);
        model.dismissPlayer();
        pause(2000);
    }

    int generated = 0;
    for (QDirIterator it(cache, QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
        const QString file = it.next();
        if (file.contains(QStringLiteral("QGfxShaderBuilder"))) {
            std::printf("generated at run time: %s\n", qPrintable(file));
            ++generated;
        }
    }
    std::printf("%d shader files generated at run time\n", generated);
    return 0;
}
