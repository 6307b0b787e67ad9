// One query signature (5 s, with noise at 10 dB SNR) against a catalogue of
// 10,000 songs of 4 minutes at the synthetic songs' fingerprint density, on
// one core. Goal: under 100 ms per match (every speed from -3 % to +3 % is
// searched). Also reports the catalogue's size on disk and in memory (peaks
// and index), which must stay within twice what the fingerprint before the
// speed search needed (10,000 songs: 313 MB on disk, 1.08 GB in memory).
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

#include <QDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <random>

using TestSupport::SyntheticSong;
namespace AudioFixture = TestSupport::AudioFixture;

namespace {

constexpr int catalogueSize = 10000;
constexpr int renderedSongs = 12;
constexpr double songSeconds = 240;
constexpr double excerptSeconds = 5;
constexpr quint32 pieceFrames = quint32(8.0 / AudioSignature::secondsPerFrame);
constexpr int queryCount = 24;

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
        std::vector<std::vector<float>> audio;
        std::vector<AudioSignature> pool;
        for (int i = 0; i < renderedSongs; ++i) {
            audio.push_back(SyntheticSong(5000 + quint64(i)).renderMono(songSeconds));
            pool.push_back(AudioSignatureGenerator::signature(audio.back().data(), qsizetype(audio.back().size())));
        }
        for (int i = 0; i < catalogueSize; ++i) {
            CatalogueItem item;
            item.title = QStringLiteral("Song %1").arg(i);
            result.catalogue.add(i < renderedSongs ? pool[size_t(i)] : filler(pool[size_t(i) % pool.size()], random), item);
        }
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

} // namespace

BENCHMARK_MAIN();
