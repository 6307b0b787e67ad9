// By-hand measure (not a test): what a change of the playing state or of the
// selected station costs the real main window while it shows the favourites
// page, with 10, 1,000 and 10,000 favourites (8 groups) in the listener's
// favourites file, one run for all three.
//
//     DISPLAY=:99 build/bin/bench_favoritesrowstate [--rounds N]
//
// The listener plays the first favourite from the page, then, each round:
// pauses, plays again (the station starting), moves the queue on to the next
// station, and clicks another row of the page. Each change is timed by the
// work the window does on the central state's signals it sends (from the
// first observer of a signal to its last, nested signals counted once): the
// sum over one change, and the longest single signal (the longest the window
// stood still). Beside them, the whole call that makes the change (the
// central state's own work and the window's in it), as a click feels it.
// Goal: each change at 10,000 favourites within 2x its cost at 10, and under
// one frame (16 ms).

#include "PlayingWindow.h"
#include "ProcessMeasures.h"

#include "ViewModels/StationBrowsingModel.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMetaMethod>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>

namespace {

using BenchmarkSupport::pause;
using BenchmarkSupport::PlayingWindow;

// The window's work on the central state's signals: `begin` is connected to
// every signal before the window's models observe the state, `end` after the
// window is made, so each signal's time runs from its first observer to its
// last.
class SignalWork : public QObject
{
    Q_OBJECT

public:
    static void observe(AppState &state, SignalWork &work, bool first)
    {
        const QMetaObject *meta = state.metaObject();
        const QMetaMethod slot = work.metaObject()->method(
            work.metaObject()->indexOfSlot(first ? "begin()" : "end()"));
        for (int i = QObject::staticMetaObject.methodCount(); i < meta->methodCount(); ++i) {
            const QMetaMethod signal = meta->method(i);
            if (signal.methodType() == QMetaMethod::Signal)
                QObject::connect(&state, signal, &work, slot);
        }
        // Signals sent before both ends were connected opened runs that never close.
        work.m_depth = 0;
    }

    void reset()
    {
        m_total = 0;
        m_longest = 0;
    }
    double totalMs() const { return double(m_total) / 1e6; }
    double longestMs() const { return double(m_longest) / 1e6; }

public Q_SLOTS:
    void begin()
    {
        if (m_depth++ == 0)
            m_started = m_clock.nsecsElapsed();
    }
    void end()
    {
        if (m_depth == 0 || --m_depth > 0)
            return;
        const qint64 spent = m_clock.nsecsElapsed() - m_started;
        m_total += spent;
        m_longest = std::max(m_longest, spent);
    }

private:
    QElapsedTimer m_clock = [] {
        QElapsedTimer clock;
        clock.start();
        return clock;
    }();
    int m_depth = 0;
    qint64 m_started = 0;
    qint64 m_total = 0;
    qint64 m_longest = 0;
};

struct Cost
{
    double totalMs = 0;
    double longestMs = 0;
    double callMs = 0;
};

double median(QList<double> values)
{
    if (values.isEmpty())
        return -1;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

const char *const changeNames[] = {"pause", "play (station starts)", "queue moves on", "another row clicked"};

// Median cost of each change over `rounds` rounds with `favorites` favourites;
// empty when the window or the stream failed.
std::map<QString, Cost> measure(int favorites, int rounds)
{
    SignalWork work;
    PlayingWindow::Options options;
    options.favoriteCount = favorites;
    options.beforeWindow = [&work](AppState &state) { SignalWork::observe(state, work, true); };
    PlayingWindow listening(options);
    if (!listening.window() || listening.state().favoritesStore().favoriteStations().size() != favorites)
        return {};
    AppState &state = listening.state();
    MainWindowModel &model = listening.model();
    model.selectSidebarSection(QStringLiteral("favorites"));
    BrowserPageModel *page = model.stationBrowsing()->browser();
    pause(1000);
    if (page->stations()->count() != favorites)
        return {};

    // Playing, and the queue's station is the one that last started.
    const auto playingSelected = [&state] {
        return TestSupport::waitUntil([&state] {
            const QList<HistoryEntry> &history = state.historyStore().entries();
            return state.isPlaying() && !history.isEmpty()
                && state.queue().selectedStationID() == history.first().station.id;
        }, std::chrono::seconds(15));
    };
    const auto paused = [&state] {
        return TestSupport::waitUntil([&state] { return !state.isPlaying(); }, std::chrono::seconds(15));
    };
    // The listener plays the first favourite from the page.
    page->selectRow(0);
    if (!playingSelected())
        return {};
    pause(500);
    SignalWork::observe(state, work, false);

    struct Change
    {
        const char *name;
        std::function<void(int round)> make;
        std::function<bool()> done;
    };
    const QList<Change> changes{
        {changeNames[0], [&state](int) { state.togglePlayback(); }, paused},
        {changeNames[1], [&state](int) { state.togglePlayback(); }, playingSelected},
        {changeNames[2], [&state](int) { state.playNext(); }, playingSelected},
        {changeNames[3], [page, favorites](int round) { page->selectRow((round * 7 + 3) % favorites); },
         playingSelected},
    };
    std::map<QString, QList<double>> totals;
    std::map<QString, QList<double>> longest;
    std::map<QString, QList<double>> calls;
    for (int round = 0; round < rounds; ++round) {
        for (const Change &change : changes) {
            work.reset();
            QElapsedTimer call;
            call.start();
            change.make(round);
            calls[QString::fromLatin1(change.name)].append(call.nsecsElapsed() / 1e6);
            if (!change.done())
                return {};
            // Late reports of the player.
            pause(300);
            totals[QString::fromLatin1(change.name)].append(work.totalMs());
            longest[QString::fromLatin1(change.name)].append(work.longestMs());
        }
    }
    std::map<QString, Cost> costs;
    for (const auto &[change, values] : totals)
        costs[change] = Cost{median(values), median(longest[change]), median(calls[change])};
    return costs;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    int rounds = 5;
    const QStringList arguments = QCoreApplication::arguments();
    if (const qsizetype at = arguments.indexOf(QStringLiteral("--rounds")); at >= 0 && at + 1 < arguments.size())
        rounds = std::max(1, arguments.at(at + 1).toInt());

    const QList<int> sizes{10, 1000, 10000};
    std::map<int, std::map<QString, Cost>> results;
    for (const int size : sizes) {
        results[size] = measure(size, rounds);
        if (results[size].empty()) {
            std::fprintf(stderr, "the window with %d favourites did not play\n", size);
            return 1;
        }
    }

    constexpr double frameMs = 16;
    std::printf("window work on the central state's signals per change, favourites page shown, median of %d rounds\n",
                rounds);
    std::printf("%-24s %7s %10s %12s %22s  %-6s %9s\n", "change", "N", "total ms", "longest ms", "goal (ms)", "",
                "call ms");
    for (const char *change : changeNames) {
        const QString key = QString::fromLatin1(change);
        const double base = results[sizes.first()][key].totalMs;
        for (const int size : sizes) {
            const Cost cost = results[size][key];
            const double goal = std::min(frameMs, 2 * base);
            const bool ok = size == sizes.first() || cost.totalMs <= goal;
            std::printf("%-24s %7d %10.2f %12.2f %22s  %-6s %9.2f\n", change, size, cost.totalMs, cost.longestMs,
                        size == sizes.first() ? "(base)"
                                              : qPrintable(QStringLiteral("<= %1 (2x base, 16)").arg(goal, 0, 'f', 2)),
                        size == sizes.first() ? "" : (ok ? "ok" : "MISSED"), cost.callMs);
        }
    }
    return 0;
}

#include "bench_favoritesrowstate.moc"
