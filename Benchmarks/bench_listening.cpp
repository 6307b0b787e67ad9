// By-hand measure (not a test): memory and processor of the program as a
// listener starts it, while the listener plays a station. The measure builds
// what the entry builds (the central state in production with its files in a
// fresh profile, the hot keys, the tray, danmaku, the update check, the
// start-up actions, the main window at its own size) and plays an endless
// 128 kbit/s MP3 stream served from 127.0.0.1, where the product server's
// address points as well (its answers: not found, except the recognition by
// lyrics below). The servers run in a child process: what is measured is the
// program alone.
//   idle          the pages, nothing playing, 10 s after the window shows;
//   playing       60 s of the stream on the discover page;
//   full player   opened while playing, 30 s;
//   paused        the full player open, the stream paused, 20 s;
//   two recognitions by lyrics, one after the other, each read
//     before      the full player playing, the 15 s just before the card;
//     AI card     its progress card over the full player while the sample
//                 is taken and the server thinks (it then answers 503), 15 s;
//     after it    the failure card in its place, 5 s;
//     left        the failure card dismissed, the full player playing on
//                 (after the second: what the first left that a second does
//                 not add again, caches);
//   trimmed       the same after the allocator gave back what it could.
// The card's processor share is compared with the reading just before it,
// for each card, and the mean of the two differences is the figure: the
// share of one unchanged view drifts by up to 3 points between two 10 s
// readings on a software renderer.
// Each step prints RSS and PSS, the resident memory split by kind of mapping
// (heap and anonymous memory, the JIT's code, thread stacks, shared images,
// fonts, libraries, other files), the allocator's figures (in use, free
// inside its arenas), the threads, and the frames and the share of one core
// over the step's last 10 s, then the differences to the idle step. A table
// of each figure beside its goal ends the run.
//
//     DISPLAY=:99 build/bin/bench_listening [--short]
//
// --short waits 2 s before each reading and reads over at most 6 s (to try
// the program, or to compare the processor of two builds; not for memory).
// The audio goes to a synchronised fakesink unless ORVANE_AUDIO_SINK says
// otherwise.

#include "App/Application.h"
#include "ProcessMeasures.h"
#include "State/AppState.h"
#include "ViewModels/MainWindowModel.h"
#include "ViewModels/NowPlayingModel.h"
#include "ViewModels/RecognitionCardsModel.h"

#include "Support/AudioFixtures.h"
#include "Support/FakeHttpServer.h"
#include "Support/RunTask.h"
#include "Support/TempFolder.h"
#include "Support/TestStation.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QQuickWindow>
#include <QRegularExpression>

#include <malloc.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <optional>

namespace {

using BenchmarkSupport::pause;
using BenchmarkSupport::processCpuSeconds;

// Resident memory in MB by kind of mapping and by mapped file, from
// /proc/self/smaps.
struct Resident
{
    std::map<QString, double> kinds;
    std::map<QString, double> files;
};

Resident residentByMapping()
{
    Resident resident;
    std::map<QString, double> &kinds = resident.kinds;
    QFile smaps(QStringLiteral("/proc/self/smaps"));
    if (!smaps.open(QIODevice::ReadOnly))
        return resident;
    static const QRegularExpression header(QStringLiteral("^[0-9a-f]+-[0-9a-f]+ (\\S{4}) \\S+ \\S+ \\S+\\s*(.*)$"));
    QString kind;
    QString file;
    const QList<QByteArray> lines = smaps.readAll().split('\n');
    for (const QByteArray &raw : lines) {
        const QString line = QString::fromUtf8(raw);
        if (const QRegularExpressionMatch match = header.match(line); match.hasMatch()) {
            const QString permissions = match.captured(1);
            const QString name = match.captured(2);
            file = name.startsWith(QLatin1Char('/')) ? name : QString();
            if (name.isEmpty() || name == QLatin1String("[heap]"))
                kind = permissions.contains(QLatin1Char('x')) ? QStringLiteral("JIT code") : QStringLiteral("heap and anonymous");
            else if (name.startsWith(QLatin1String("[stack")))
                kind = QStringLiteral("stacks");
            else if (name.startsWith(QLatin1String("/memfd:")) || name.startsWith(QLatin1String("/SYSV"))
                     || name.startsWith(QLatin1String("/dev/shm")))
                kind = QStringLiteral("shared images");
            else if (name.endsWith(QLatin1String(".ttc")) || name.endsWith(QLatin1String(".otf"))
                     || name.endsWith(QLatin1String(".ttf")))
                kind = QStringLiteral("fonts");
            else if (name.contains(QLatin1String(".so")))
                kind = QStringLiteral("libraries");
            else if (name.startsWith(QLatin1Char('[')))
                kind = QStringLiteral("kernel");
            else
                kind = QStringLiteral("other files");
            continue;
        }
        if (line.startsWith(QLatin1String("Rss:"))) {
            const double megabytes = line.section(QLatin1Char(' '), 1, 1, QString::SectionSkipEmpty).toDouble() / 1024;
            kinds[kind] += megabytes;
            if (!file.isEmpty())
                resident.files[file] += megabytes;
        }
    }
    return resident;
}

double statusField(const char *file, const char *field)
{
    QFile status(QString::fromLatin1(file));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').constFirst().toDouble() / 1024;
    }
    return 0;
}

// Processor seconds of each thread so far, by the thread's name (numbers
// taken out, so that a pool's threads count as one).
std::map<QString, double> cpuSecondsByThread()
{
    std::map<QString, double> seconds;
    const double ticks = double(sysconf(_SC_CLK_TCK));
    const QDir tasks(QStringLiteral("/proc/self/task"));
    static const QRegularExpression digits(QStringLiteral("[0-9]+"));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat(tasks.filePath(task + QStringLiteral("/stat")));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        const qsizetype open = line.indexOf('(');
        const qsizetype close = line.lastIndexOf(')');
        if (open < 0 || close < open)
            continue;
        const QString name =
            QString::fromUtf8(line.mid(open + 1, close - open - 1)).replace(digits, QStringLiteral("#"));
        // After the name: the state, then ten fields before utime and stime.
        const QList<QByteArray> fields = line.mid(close + 2).split(' ');
        if (fields.size() < 13)
            continue;
        seconds[name] += (fields[11].toDouble() + fields[12].toDouble()) / ticks;
    }
    return seconds;
}

struct Snapshot
{
    QString name;
    double rss = 0;
    double pss = 0;
    std::map<QString, double> kinds;
    std::map<QString, double> files;
    double heapInUse = 0;
    double heapFree = 0;
    int threads = 0;
    double framesPerSecond = 0;
    double coreShare = 0;
    // The share of one core by thread name, over the same span.
    std::map<QString, double> coreShareByThread;
};

Snapshot take(const QString &name, QQuickWindow *window, int measuredMilliseconds)
{
    Snapshot snapshot;
    snapshot.name = name;
    int frames = 0;
    const auto connection = QObject::connect(window, &QQuickWindow::frameSwapped, window, [&] { ++frames; },
                                             Qt::QueuedConnection);
    QElapsedTimer wall;
    wall.start();
    const double cpuBefore = processCpuSeconds();
    const std::map<QString, double> threadsBefore = cpuSecondsByThread();
    pause(measuredMilliseconds);
    const double seconds = double(wall.elapsed()) / 1000.0;
    snapshot.coreShare = 100 * (processCpuSeconds() - cpuBefore) / seconds;
    for (const auto &[thread, total] : cpuSecondsByThread()) {
        const auto before = threadsBefore.find(thread);
        const double used = total - (before == threadsBefore.end() ? 0 : before->second);
        if (used > 0)
            snapshot.coreShareByThread[thread] = 100 * used / seconds;
    }
    QObject::disconnect(connection);
    snapshot.framesPerSecond = frames / seconds;
    snapshot.rss = statusField("/proc/self/status", "VmRSS:");
    snapshot.pss = statusField("/proc/self/smaps_rollup", "Pss:");
    Resident resident = residentByMapping();
    snapshot.kinds = std::move(resident.kinds);
    snapshot.files = std::move(resident.files);
    const struct mallinfo2 heap = mallinfo2();
    snapshot.heapInUse = double(heap.uordblks + heap.hblkhd) / (1024 * 1024);
    snapshot.heapFree = double(heap.fordblks) / (1024 * 1024);
    snapshot.threads = QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size();
    return snapshot;
}

void print(const Snapshot &snapshot, const Snapshot *idle)
{
    std::printf("\n== %s\n", qPrintable(snapshot.name));
    std::fflush(stdout);
    std::printf("  RSS %.1f MB, PSS %.1f MB, %d threads; %.1f frames/s, %.1f %% of one core\n", snapshot.rss,
                snapshot.pss, snapshot.threads, snapshot.framesPerSecond, snapshot.coreShare);
    std::printf("  allocator: %.1f MB in use, %.1f MB free inside its arenas\n", snapshot.heapInUse,
                snapshot.heapFree);
    for (const auto &[kind, megabytes] : snapshot.kinds)
        std::printf("  %-20s %7.1f MB\n", qPrintable(kind), megabytes);
    QList<std::pair<double, QString>> busiest;
    for (const auto &[thread, share] : snapshot.coreShareByThread)
        busiest.append({share, thread});
    std::sort(busiest.begin(), busiest.end(), std::greater<>());
    busiest = busiest.first(std::min<qsizetype>(busiest.size(), 8));
    if (!busiest.isEmpty()) {
        std::printf("  %% of one core by thread:");
        for (const auto &[share, thread] : busiest)
            std::printf(" %s %.1f", qPrintable(thread), share);
        std::printf("\n");
    }
    std::fflush(stdout);
    if (!idle)
        return;
    std::printf("  against idle: RSS %+.1f MB, PSS %+.1f MB, in use %+.1f MB, free %+.1f MB\n",
                snapshot.rss - idle->rss, snapshot.pss - idle->pss, snapshot.heapInUse - idle->heapInUse,
                snapshot.heapFree - idle->heapFree);
    for (const auto &[kind, megabytes] : snapshot.kinds) {
        const auto before = idle->kinds.find(kind);
        const double change = megabytes - (before == idle->kinds.end() ? 0 : before->second);
        if (std::abs(change) >= 0.5)
            std::printf("    %-18s %+7.1f MB\n", qPrintable(kind), change);
    }
    QList<std::pair<double, QString>> grown;
    for (const auto &[file, megabytes] : snapshot.files) {
        const auto before = idle->files.find(file);
        const double change = megabytes - (before == idle->files.end() ? 0 : before->second);
        if (change >= 0.5)
            grown.append({change, file});
    }
    std::sort(grown.begin(), grown.end(), std::greater<>());
    if (!grown.isEmpty())
        std::printf("  files grown most:\n");
    for (qsizetype i = 0; i < std::min<qsizetype>(grown.size(), 12); ++i)
        std::printf("    %+6.1f MB %s\n", grown[i].first, qPrintable(grown[i].second));
    std::fflush(stdout);
}

// A fresh profile: every folder the program writes in, under one
// temporary folder.
void useFreshProfile(const TestSupport::TempFolder &profile)
{
    const QString runtime = profile.filePath(QStringLiteral("runtime"));
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", runtime.toLocal8Bit());
    for (const char *variable : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"})
        qputenv(variable, profile.filePath(QString::fromLatin1(variable).toLower()).toLocal8Bit());
    qunsetenv("MESA_SHADER_CACHE_DIR");
}

struct Goal
{
    QString figure;
    double measured = 0;
    double limit = 0;
    QString unit;
};

void printGoals(const QList<Goal> &goals)
{
    std::printf("\n== figures and goals\n");
    for (const Goal &goal : goals) {
        std::printf("  %-62s %8.1f %-4s goal <= %7.1f  %s\n", qPrintable(goal.figure), goal.measured,
                    qPrintable(goal.unit), goal.limit, goal.measured <= goal.limit ? "met" : "NOT MET");
    }
}

// The stream and the product server run in a process of their own, started
// before anything of the program, so that its memory and processor figures
// are the program's alone (a station's server is never in the listener's
// process). The child serves until this process ends. Returns the port.
std::optional<quint16> startServersApart(int argc, char **argv, std::chrono::milliseconds thinking)
{
    int portPipe[2];
    int lifeline[2];
    // Close-on-exec: the helper programs the measured process starts do not
    // keep the child alive.
    if (pipe2(portPipe, O_CLOEXEC) != 0 || pipe2(lifeline, O_CLOEXEC) != 0)
        return std::nullopt;
    const pid_t child = fork();
    if (child < 0)
        return std::nullopt;
    if (child == 0) {
        close(portPipe[0]);
        close(lifeline[1]);
        {
            QCoreApplication serving(argc, argv);
            const TestSupport::TempFolder work;
            TestSupport::FakeHttpServer server;
            const QByteArray tone = TestSupport::AudioFixtures::toneMp3(work.path(), 20, 128, 440);
            server.route("GET", QStringLiteral("/live.mp3"), TestSupport::FakeResponse::endless(tone, 128 * 1000 / 8));
            TestSupport::FakeResponse busy = TestSupport::FakeResponse::json(R"({"error":"busy"})", 503);
            busy.delay = thinking;
            server.route("POST", QStringLiteral("/v1/recognition/ai"), busy);
            const quint16 port = server.port();
            if (write(portPipe[1], &port, sizeof port) != sizeof port)
                _exit(1);
            close(portPipe[1]);
            // Until the measuring process closes its end (it ended).
            char ignored;
            while (read(lifeline[0], &ignored, 1) > 0) {
            }
        }
        _exit(0);
    }
    close(portPipe[1]);
    close(lifeline[0]);
    // lifeline[1] stays open in this process for its whole life.
    quint16 port = 0;
    const bool told = read(portPipe[0], &port, sizeof port) == sizeof port;
    close(portPipe[0]);
    if (!told) {
        std::fprintf(stderr, "the servers did not start\n");
        return std::nullopt;
    }
    return port;
}

} // namespace

int main(int argc, char **argv)
{
    const bool shortRun = argc > 1 && qstrcmp(argv[1], "--short") == 0;
    // The waits before each reading, and the spans each reading covers.
    const auto settle = [shortRun](int full) { return (shortRun ? 2 : full) * 1000; };
    const auto span = [shortRun](int full) { return (shortRun ? std::min(full, 6) : full) * 1000; };

    // The stream, and the product server: the recognition by lyrics thinks
    // long enough for the progress card to be read, then fails.
    const std::optional<quint16> port = startServersApart(argc, argv, std::chrono::milliseconds(settle(5) + span(15) + 2000));
    if (!port)
        return 1;
    const QString serverBase = QStringLiteral("http://127.0.0.1:%1").arg(*port);

    const TestSupport::TempFolder profile;
    useFreshProfile(profile);
    if (qEnvironmentVariableIsEmpty("ORVANE_AUDIO_SINK"))
        qputenv("ORVANE_AUDIO_SINK", "fakesink sync=true");

    prepareProcess();
    QApplication app(argc, argv);
    prepareApplicationObject(app);

    const QByteArray productServer = (serverBase + QLatin1Char('/')).toUtf8();
    qputenv("ORVANE_BILLING_SERVER_URL", productServer);
    qputenv("ORVANE_DANMAKU_SERVER_URL", productServer);
    const Station local = TestSupport::makeStation(QStringLiteral("st-local"), QStringLiteral("本地测试台"),
                                                   serverBase + QStringLiteral("/live.mp3"));

    ApplicationSession session(app);
    QQuickWindow *window = session.window();
    if (!window)
        return 1;
    AppState &state = session.state();
    MainWindowModel &model = session.windowModel();

    pause(settle(7));
    std::printf("main window %d × %d\n", window->width(), window->height());
    const Snapshot idle = take(QStringLiteral("idle: the pages, nothing playing"), window, span(3));
    print(idle, nullptr);

    // As a click on the station's card does.
    state.selectStation(local, QList<Station>{local}, std::nullopt, MainWindowNavigationSection::discover, std::nullopt);
    if (!TestSupport::waitUntil([&state] { return state.isPlaying(); }, std::chrono::seconds(15))) {
        std::fprintf(stderr, "the local stream did not start playing\n");
        return 2;
    }
    pause(settle(50));
    const Snapshot playing = take(QStringLiteral("playing 60 s on the discover page"), window, span(10));
    print(playing, &idle);

    model.presentPlayer();
    pause(settle(20));
    const Snapshot fullPlayer = take(QStringLiteral("full player open and playing, 30 s"), window, span(10));
    print(fullPlayer, &idle);

    state.togglePlayback();
    pause(settle(10));
    print(take(QStringLiteral("full player open, paused, 20 s"), window, span(10)), &idle);

    state.togglePlayback();
    if (!TestSupport::waitUntil([&state] { return state.isPlaying(); }, std::chrono::seconds(15))) {
        std::fprintf(stderr, "the local stream did not play again\n");
        return 2;
    }
    // Two recognitions by lyrics, each read just before its card, while its
    // card shows, then after the listener has dismissed its failure card
    // ("暂不").
    struct Recognition
    {
        Snapshot before;
        Snapshot card;
        Snapshot left;
    };
    pause(settle(5));
    const auto recognise = [&](const QString &run) -> std::optional<Recognition> {
        Recognition recognition;
        recognition.before = take(run + QStringLiteral(": the full player playing, just before its AI card"), window,
                                  span(15));
        print(recognition.before, &idle);
        state.startAIRecognition();
        if (!state.recognitionProgressCardState()) {
            std::fprintf(stderr, "the recognition by lyrics did not start\n");
            return std::nullopt;
        }
        pause(settle(5));
        recognition.card = take(run + QStringLiteral(": its AI progress card over the full player, playing"), window,
                                span(15));
        print(recognition.card, &idle);
        if (!TestSupport::waitUntil([&state] { return !state.recognitionProgressCardState(); },
                                    std::chrono::seconds(120))) {
            std::fprintf(stderr, "the AI progress card did not close\n");
            return std::nullopt;
        }
        pause(settle(5));
        print(take(run + QStringLiteral(": the AI card closed, its failure card shown, playing"), window, span(5)),
              &idle);
        model.nowPlaying()->cards()->dismissFailure();
        pause(settle(10));
        recognition.left = take(run + QStringLiteral(": its failure card dismissed, the full player playing"), window,
                                span(10));
        print(recognition.left, &idle);
        return recognition;
    };
    const std::optional<Recognition> first = recognise(QStringLiteral("the first recognition by lyrics"));
    const std::optional<Recognition> second =
        first ? recognise(QStringLiteral("a second recognition by lyrics")) : std::nullopt;
    if (!second)
        return 3;
    const auto meanOverCards = [&](double Snapshot::*figure) {
        return ((first->card.*figure - first->before.*figure) + (second->card.*figure - second->before.*figure)) / 2;
    };
    std::printf("\nthe AI cards against the full player just before each: %+.1f and %+.1f %% of a core, "
                "%+.1f and %+.1f frames/s\n",
                first->card.coreShare - first->before.coreShare, second->card.coreShare - second->before.coreShare,
                first->card.framesPerSecond - first->before.framesPerSecond,
                second->card.framesPerSecond - second->before.framesPerSecond);

    malloc_trim(0);
    print(take(QStringLiteral("the same after the allocator gave back what it could"), window, span(3)), &idle);

    printGoals({
        {QStringLiteral("playing 60 s, RSS against idle"), playing.rss - idle.rss, 30, QStringLiteral("MB")},
        {QStringLiteral("full player open and playing, RSS against idle"), fullPlayer.rss - idle.rss, 60, QStringLiteral("MB")},
        {QStringLiteral("AI card left, RSS against the full player before it"), first->left.rss - fullPlayer.rss, 3,
         QStringLiteral("MB")},
        {QStringLiteral("a second AI card left, RSS against the first left"), second->left.rss - first->left.rss, 3,
         QStringLiteral("MB")},
        // One frame in the 15 s read is 0.07 a second.
        {QStringLiteral("AI cards, frames/s above the player just before (mean)"),
         meanOverCards(&Snapshot::framesPerSecond), 0.5, QStringLiteral("/s")},
        {QStringLiteral("AI cards, % of a core above the player just before (mean)"),
         meanOverCards(&Snapshot::coreShare), 2, QStringLiteral("pts")},
    });
    return 0;
}
