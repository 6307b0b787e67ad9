// The song catalogue at the size of a music library.
//
// In memory: one query signature (5 s, with noise at 10 dB SNR) against a
// catalogue of 10,000 songs of 4 minutes at the synthetic songs' fingerprint
// density, on one core. Goal: under 100 ms per match (every speed from -3 %
// to +3 % is searched). Also reports the catalogue's size on disk.
//
// As a listener meets it: catalogues of 30, 1,000 and 10,000 four-minute
// songs are written to files, then
//   - the first recognition in a fresh process: `orvane-catalogue match` of a
//     real excerpt (10 s of a catalogued song through 64 kbit/s MP3 with
//     noise), which opens the catalogue file and matches as the application's
//     first recognition does; wall time and peak memory (the child's maximum
//     resident set, from wait4), the median of three runs;
//   - adding one song: `orvane-catalogue add` of a real four-minute WAV to
//     an empty catalogue and to the 10,000-song one.
// Goals: the first recognition at 10,000 songs within 1 s of the 30-song
// figure and under 200 MB above its memory; adding one song to 10,000 within
// twice adding it to an empty catalogue. Each figure is printed beside its
// goal. Needs ffmpeg on the PATH; writes about 2 GB under the temporary
// folder.
//
// Rendering and fingerprinting 10,000 songs would take most of an hour, so
// the catalogue holds a pool of truly rendered songs plus fillers made from
// their constellations: each filler is a pool song cut into 8 s pieces,
// shuffled, and moved up or down in pitch by a few bins. The fillers have the
// density, the hash statistics and the musical structure of real renders, but
// each one is a different arrangement. Queries come from the rendered songs,
// so every match must still find the right one among the 10,000.

#include "Platform/AudioSignature.h"
#include "Platform/SignatureCatalogue.h"
#include "Support/AudioFixture.h"
#include "Support/SyntheticSong.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <stdexcept>

extern char **environ;

using TestSupport::SyntheticSong;
namespace AudioFixture = TestSupport::AudioFixture;

namespace {

constexpr int catalogueSize = 10000;
constexpr int renderedSongs = 12;
constexpr double songSeconds = 240;
constexpr double excerptSeconds = 5;
constexpr quint32 pieceFrames = quint32(8.0 / AudioSignature::secondsPerFrame);
constexpr int queryCount = 24;
constexpr int rate = SyntheticSong::sampleRate;
// The first recognition's excerpt, and how often each process is run.
constexpr double fileExcerptStart = 97.3;
constexpr double fileExcerptSeconds = 10;
constexpr int repetitions = 3;

AudioSignature filler(const AudioSignature &source, std::mt19937_64 &random)
{
    const quint32 frames = source.frameCount();
    const quint32 pieces = (frames + pieceFrames - 1) / pieceFrames;
    std::vector<quint32> order(pieces);
    for (quint32 i = 0; i < pieces; ++i)
        order[i] = i;
    std::shuffle(order.begin(), order.end(), random);
    const int shift = (int(random() % 41) - 20) * AudioSignature::stepsPerBin;

    // The landmark and the fine peaks are rearranged alike.
    auto rearranged = [&](const std::vector<SpectralPeak> &sourcePeaks) {
        std::vector<SpectralPeak> peaks;
        peaks.reserve(sourcePeaks.size());
        for (quint32 slot = 0; slot < pieces; ++slot) {
            const quint32 from = order[slot] * pieceFrames;
            const auto first = std::lower_bound(sourcePeaks.begin(), sourcePeaks.end(), from,
                                                [](const SpectralPeak &peak, quint32 frame) { return peak.frame < frame; });
            for (auto it = first; it != sourcePeaks.end() && it->frame < from + pieceFrames; ++it) {
                const int bin = int(it->bin) + shift;
                const quint32 frame = slot * pieceFrames + (it->frame - from);
                if (bin >= 8 * AudioSignature::stepsPerBin && bin < 420 * AudioSignature::stepsPerBin && frame < frames)
                    peaks.push_back(SpectralPeak{frame, quint16(bin)});
            }
        }
        return peaks;
    };
    return AudioSignature(rearranged(source.peaks()), rearranged(source.finePeaks()), source.sampleCount());
}

// The rendered songs (mono) and their signatures, made once.
struct Pool
{
    std::vector<std::vector<float>> audio;
    std::vector<AudioSignature> signatures;
};

const Pool &pool()
{
    static const Pool built = [] {
        Pool result;
        for (int i = 0; i < renderedSongs; ++i) {
            result.audio.push_back(SyntheticSong(5000 + quint64(i)).renderMono(songSeconds));
            result.signatures.push_back(AudioSignatureGenerator::signature(result.audio.back().data(),
                                                                           qsizetype(result.audio.back().size())));
        }
        return result;
    }();
    return built;
}

// A catalogue of `size` songs: the rendered ones first, then fillers.
SignatureCatalogue catalogueOfSize(int size, std::mt19937_64 &random)
{
    const auto &signatures = pool().signatures;
    SignatureCatalogue catalogue;
    for (int i = 0; i < size; ++i) {
        CatalogueItem item;
        item.title = QStringLiteral("Song %1").arg(i);
        catalogue.add(i < renderedSongs ? signatures[size_t(i)] : filler(signatures[size_t(i) % signatures.size()], random),
                      item);
    }
    return catalogue;
}

struct Fixture
{
    SignatureCatalogue catalogue;
    std::vector<AudioSignature> queries;
    std::vector<int> querySongs;
    std::vector<double> queryStarts;
    std::vector<AudioSignature> strangers;
    std::vector<AudioSignature> fastQueries; // the same places, played 2 % fast
};

const Fixture &fixture()
{
    static const Fixture built = [] {
        Fixture result;
        std::mt19937_64 random(77);
        const auto &audio = pool().audio;
        result.catalogue = catalogueOfSize(catalogueSize, random);
        for (int q = 0; q < queryCount; ++q) {
            const int song = q % renderedSongs;
            const double start = std::uniform_real_distribution<double>(0, songSeconds - excerptSeconds)(random);
            auto excerpt = AudioFixture::excerpt(audio[size_t(song)], 1, SyntheticSong::sampleRate, start, excerptSeconds);
            AudioFixture::addWhiteNoise(excerpt, 10, quint64(q));
            result.queries.push_back(AudioSignatureGenerator::signature(excerpt.data(), qsizetype(excerpt.size())));
            result.querySongs.push_back(song);
            result.queryStarts.push_back(start);
            auto fast = AudioFixture::excerpt(audio[size_t(song)], 1, SyntheticSong::sampleRate, start, excerptSeconds * 1.02);
            fast = AudioFixture::playedAtSpeed(fast, 1, SyntheticSong::sampleRate, 1.02, QDir::tempPath());
            AudioFixture::addWhiteNoise(fast, 10, quint64(q));
            result.fastQueries.push_back(AudioSignatureGenerator::signature(fast.data(), qsizetype(fast.size())));

            auto stranger = SyntheticSong(700000 + quint64(q)).renderMono(start + excerptSeconds);
            stranger = AudioFixture::excerpt(stranger, 1, SyntheticSong::sampleRate, start, excerptSeconds);
            AudioFixture::addWhiteNoise(stranger, 10, quint64(q));
            result.strangers.push_back(AudioSignatureGenerator::signature(stranger.data(), qsizetype(stranger.size())));
        }
        // The index is built on the first match; not part of the timing.
        (void)result.catalogue.match(result.queries.front());
        return result;
    }();
    return built;
}

// Queries (one per place of the fixture) that find the right song within 0.1 s.
int correctMatches(const Fixture &data, const std::vector<AudioSignature> &queries)
{
    int correct = 0;
    for (size_t q = 0; q < queries.size(); ++q) {
        const auto found = data.catalogue.match(queries[q]);
        if (!found.isEmpty() && found.first().item.title == QStringLiteral("Song %1").arg(data.querySongs[q])
            && std::abs(found.first().matchOffset - data.queryStarts[q]) < 0.1)
            ++correct;
    }
    return correct;
}

void BM_MatchAgainstTenThousandSongs(benchmark::State &state)
{
    const Fixture &data = fixture();
    size_t next = 0;
    for (auto _ : state) {
        auto found = data.catalogue.match(data.queries[next]);
        benchmark::DoNotOptimize(found);
        next = (next + 1) % data.queries.size();
    }

    const int correct = correctMatches(data, data.queries);
    int strangerMatches = 0;
    for (const auto &stranger : data.strangers)
        strangerMatches += data.catalogue.match(stranger).isEmpty() ? 0 : 1;
    state.counters["correct"] = correct;
    state.counters["queries"] = double(data.queries.size());
    state.counters["stranger_matches"] = strangerMatches;
    state.counters["references"] = double(data.catalogue.count());

    state.counters["file_MB"] = double(data.catalogue.toBytes().size()) / 1e6;
    state.counters["memory_MB"] = double(data.catalogue.memoryBytes()) / 1e6;
}

BENCHMARK(BM_MatchAgainstTenThousandSongs)->Unit(benchmark::kMillisecond);

// The slower cases: a song outside the catalogue and a song played 2 % fast
// are searched at every speed.
void BM_StrangerAgainstTenThousandSongs(benchmark::State &state)
{
    const Fixture &data = fixture();
    size_t next = 0;
    for (auto _ : state) {
        auto found = data.catalogue.match(data.strangers[next]);
        benchmark::DoNotOptimize(found);
        next = (next + 1) % data.strangers.size();
    }
}

BENCHMARK(BM_StrangerAgainstTenThousandSongs)->Unit(benchmark::kMillisecond);

void BM_FastSongAgainstTenThousandSongs(benchmark::State &state)
{
    const Fixture &data = fixture();
    size_t next = 0;
    for (auto _ : state) {
        auto found = data.catalogue.match(data.fastQueries[next]);
        benchmark::DoNotOptimize(found);
        next = (next + 1) % data.fastQueries.size();
    }
    state.counters["correct"] = correctMatches(data, data.fastQueries);
}

BENCHMARK(BM_FastSongAgainstTenThousandSongs)->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------------------
// Catalogue files and fresh processes.

struct ChildRun
{
    int exitCode = -1;
    double seconds = 0;
    double peakMegabytes = 0;
    QByteArray out;
};

// Starts `argv` with its standard output in `outPath` and waits for it: its
// exit code, wall time and peak resident memory (kB).
struct Waited
{
    int exitCode = -1;
    double seconds = 0;
    long peakKilobytes = 0;
};

Waited spawnAndWait(char *const argv[], const char *outPath)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outPath, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const auto started = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int failed = posix_spawn(&pid, argv[0], &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0)
        throw std::runtime_error(std::string("cannot start ") + argv[0]);
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid)
        throw std::runtime_error(std::string("lost ") + argv[0]);
    Waited waited;
    waited.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    waited.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    waited.peakKilobytes = usage.ru_maxrss;
    return waited;
}

// A child's peak memory counts the memory of the process that started it
// (Linux keeps the larger at exec), and this one holds the rendered songs:
// the program is started through a small copy of this executable
// (measureMode), which reports what it saw.
constexpr const char *measureMode = "--run-measured";
char *selfPath = nullptr;

int runMeasured(int argc, char **argv)
{
    // argv: self, measureMode, report file, output file, program, arguments...
    if (argc < 5)
        return 2;
    const Waited waited = spawnAndWait(argv + 4, argv[3]);
    FILE *report = std::fopen(argv[2], "w");
    if (!report)
        return 2;
    std::fprintf(report, "%d %.6f %ld\n", waited.exitCode, waited.seconds, waited.peakKilobytes);
    std::fclose(report);
    return 0;
}

// Runs a program to its end: its exit code, wall time, peak resident memory
// and standard output.
ChildRun runChild(const QString &program, const QStringList &arguments)
{
    QTemporaryDir folder;
    const QByteArray reportPath = (folder.path() + QStringLiteral("/report")).toLocal8Bit();
    const QByteArray outPath = (folder.path() + QStringLiteral("/out")).toLocal8Bit();
    std::vector<QByteArray> storage{QByteArray(selfPath), QByteArray(measureMode), reportPath, outPath, program.toLocal8Bit()};
    for (const QString &argument : arguments)
        storage.push_back(argument.toLocal8Bit());
    std::vector<char *> argv;
    for (QByteArray &item : storage)
        argv.push_back(item.data());
    argv.push_back(nullptr);
    const QByteArray discard = (folder.path() + QStringLiteral("/measure-out")).toLocal8Bit();
    if (spawnAndWait(argv.data(), discard.constData()).exitCode != 0)
        throw std::runtime_error("the measuring process failed");

    QFile report(QString::fromLocal8Bit(reportPath));
    if (!report.open(QIODevice::ReadOnly))
        throw std::runtime_error("no report from the measuring process");
    const QList<QByteArray> fields = report.readAll().trimmed().split(' ');
    ChildRun run;
    run.exitCode = fields.value(0).toInt();
    run.seconds = fields.value(1).toDouble();
    run.peakMegabytes = fields.value(2).toDouble() / 1024.0;
    QFile out(QString::fromLocal8Bit(outPath));
    if (out.open(QIODevice::ReadOnly))
        run.out = out.readAll();
    return run;
}

// The median run of several, by wall time; memory is the largest seen.
ChildRun medianRun(const QString &program, const QStringList &arguments, const std::function<void()> &before = {})
{
    std::vector<ChildRun> runs;
    for (int r = 0; r < repetitions; ++r) {
        if (before)
            before();
        runs.push_back(runChild(program, arguments));
    }
    double peak = 0;
    for (const ChildRun &run : runs)
        peak = std::max(peak, run.peakMegabytes);
    std::sort(runs.begin(), runs.end(), [](const ChildRun &a, const ChildRun &b) { return a.seconds < b.seconds; });
    ChildRun median = runs[runs.size() / 2];
    median.peakMegabytes = peak;
    return median;
}

QString tool()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/orvane-catalogue");
}

struct Library
{
    QTemporaryDir folder;
    QString excerptPath;
    QString newSongPath;
    QString expectedTitle;
    std::map<int, QString> catalogues; // size → file

    QString path(const QString &name) const { return folder.filePath(name); }
};

Library &library()
{
    static Library built;
    static bool ready = false;
    if (ready)
        return built;
    ready = true;
    // The excerpt: song 3, through MP3 at 64 kbit/s with noise at 10 dB.
    auto excerpt = AudioFixture::excerpt(pool().audio[3], 1, rate, fileExcerptStart, fileExcerptSeconds);
    AudioFixture::addWhiteNoise(excerpt, 10, 3);
    built.excerptPath = built.path(QStringLiteral("excerpt.mp3"));
    AudioFixture::encode(excerpt, rate, 1, built.excerptPath, 64);
    built.expectedTitle = QStringLiteral("Song 3");
    // The song to add: four minutes of a song not yet catalogued, as WAV.
    built.newSongPath = built.path(QStringLiteral("new-song.wav"));
    AudioFixture::encode(SyntheticSong(6000).renderStereo(songSeconds), rate, 2, built.newSongPath);
    return built;
}

const QString &catalogueOf(int size)
{
    Library &data = library();
    auto &path = data.catalogues[size];
    if (!path.isEmpty())
        return path;
    std::mt19937_64 random(77 + quint64(size));
    const SignatureCatalogue catalogue = catalogueOfSize(size, random);
    path = data.path(QStringLiteral("catalogue-%1.sig").arg(size));
    catalogue.save(path);
    return path;
}

struct Figures
{
    double seconds = 0;
    double megabytes = 0;
};
std::map<int, Figures> firstRecognitions;
std::map<int, Figures> additions;

void firstRecognition(benchmark::State &state)
{
    const int size = int(state.range(0));
    const QString catalogue = catalogueOf(size);
    const Library &data = library();
    ChildRun run;
    for (auto _ : state) {
        run = medianRun(tool(), {QStringLiteral("match"), catalogue, data.excerptPath, QStringLiteral("--window"),
                                 QString::number(fileExcerptSeconds)});
        state.SetIterationTime(run.seconds);
    }
    const bool right = run.exitCode == 0 && run.out.startsWith(QStringLiteral("title: %1\n").arg(data.expectedTitle).toUtf8());
    firstRecognitions[size] = Figures{run.seconds, run.peakMegabytes};
    const Figures &base = firstRecognitions.begin()->second;
    std::printf("first recognition, %5d songs (file %.0f MB): %.2f s (goal <= %.2f s), peak memory %.0f MB "
                "(goal <= %.0f MB)%s\n",
                size, double(QFileInfo(catalogue).size()) / 1e6, run.seconds, base.seconds + 1.0, run.peakMegabytes,
                base.megabytes + 200, right ? "" : ", WRONG ANSWER");
    if (!right)
        std::printf("  output: %s\n", run.out.constData());
    std::fflush(stdout);
    state.counters["seconds"] = run.seconds;
    state.counters["peak_MB"] = run.peakMegabytes;
    state.counters["right"] = right ? 1 : 0;
}

void addOneSong(benchmark::State &state)
{
    const int size = int(state.range(0));
    const Library &data = library();
    const QString source = size > 0 ? catalogueOf(size) : QString();
    const QString target = data.path(QStringLiteral("adding.sig"));
    ChildRun run;
    for (auto _ : state) {
        run = medianRun(tool(),
                        {QStringLiteral("add"), target, data.newSongPath, QStringLiteral("--title"), QStringLiteral("New")},
                        [&] {
                            QFile::remove(target);
                            if (!source.isEmpty() && !QFile::copy(source, target))
                                throw std::runtime_error("cannot copy the catalogue");
                        });
        state.SetIterationTime(run.seconds);
    }
    additions[size] = Figures{run.seconds, run.peakMegabytes};
    const bool right = run.exitCode == 0;
    if (size == 0)
        std::printf("add one song to an empty catalogue: %.2f s, peak memory %.0f MB%s\n", run.seconds,
                    run.peakMegabytes, right ? "" : ", FAILED");
    else
        std::printf("add one song to %5d songs: %.2f s (goal <= %.2f s), peak memory %.0f MB%s\n", size, run.seconds,
                    2 * additions[0].seconds, run.peakMegabytes, right ? "" : ", FAILED");
    std::fflush(stdout);
    state.counters["seconds"] = run.seconds;
    state.counters["peak_MB"] = run.peakMegabytes;
    QFile::remove(target);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc > 1 && std::strcmp(argv[1], measureMode) == 0)
        return runMeasured(argc, argv);
    selfPath = argv[0];
    QCoreApplication application(argc, argv);
    for (int size : {30, 1000, 10000})
        benchmark::RegisterBenchmark("FirstRecognition", firstRecognition)
            ->Arg(size)
            ->Iterations(1)
            ->UseManualTime()
            ->Unit(benchmark::kSecond);
    for (int size : {0, 10000})
        benchmark::RegisterBenchmark("AddOneSong", addOneSong)->Arg(size)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
