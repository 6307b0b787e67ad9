// Recognition accuracy of the landmark fingerprint under broadcast-like
// damage: 5 s excerpts at random offsets, white noise at 10 dB SNR, then
// re-encoded as 64 kbit/s MP3 and decoded again. Goals: the right song with
// an offset error under 0.2 s in at least 95 of 100 trials; no match for
// excerpts of songs outside the catalogue in 100 of 100.
//
// Also prints the vote scores of both groups, which is how the catalogue's
// vote threshold was calibrated.

#include "Platform/AudioDecoder.h"
#include "Platform/AudioSignature.h"
#include "Platform/LandmarkIndex.h"
#include "Platform/SignatureCatalogue.h"
#include "Support/AudioFixture.h"
#include "Support/SyntheticSong.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>

using TestSupport::SyntheticSong;
namespace AudioFixture = TestSupport::AudioFixture;

namespace {

constexpr int catalogueSongs = 50;
constexpr double songSeconds = 150;
constexpr int trials = 100;
constexpr double excerptSeconds = 5;
constexpr double snrDecibels = 10;
constexpr int mp3Kbps = 64;
constexpr double offsetTolerance = 0.2;
constexpr quint64 memberSeedBase = 1000;
constexpr quint64 strangerSeedBase = 900000;

const SignatureCatalogue &catalogue()
{
    static const SignatureCatalogue built = [] {
        SignatureCatalogue result;
        for (int i = 0; i < catalogueSongs; ++i) {
            const auto audio = SyntheticSong(memberSeedBase + quint64(i)).renderMono(songSeconds);
            CatalogueItem item;
            item.title = QStringLiteral("Song %1").arg(i);
            result.add(AudioSignatureGenerator::signature(audio.data(), qsizetype(audio.size())), item);
        }
        return result;
    }();
    return built;
}

// The same references without a threshold, to see the best score of any
// query, including those that the catalogue rightly turns away.
const LandmarkIndex &rawIndex()
{
    static const LandmarkIndex index = [] {
        std::vector<quint32> starts;
        quint32 next = LandmarkIndex::timelineGap;
        for (int i = 0; i < catalogueSongs; ++i) {
            starts.push_back(next);
            next += catalogue().reference(i).frameCount() + LandmarkIndex::timelineGap;
        }
        return LandmarkIndex(
            catalogueSongs, [](qsizetype i) -> const std::vector<SpectralPeak> & { return catalogue().reference(i).peaks(); },
            starts);
    }();
    return index;
}

int bestScore(const AudioSignature &query)
{
    const auto candidates = rawIndex().search(query.peaks(), 1);
    return candidates.empty() ? 0 : candidates.front().score;
}

// The excerpt as the recogniser would hear it: noisy, through MP3, decoded.
AudioSignature damagedExcerpt(const QTemporaryDir &folder, quint64 seed, double start, int trial)
{
    auto excerpt = AudioFixture::excerpt(SyntheticSong(seed).renderStereo(start + excerptSeconds), 2,
                                         SyntheticSong::sampleRate, start, excerptSeconds);
    AudioFixture::addWhiteNoise(excerpt, snrDecibels, seed * 7919 + quint64(trial));
    const QString path = folder.filePath(QStringLiteral("excerpt-%1.mp3").arg(trial));
    AudioFixture::encode(excerpt, SyntheticSong::sampleRate, 2, path, mp3Kbps);
    const DecodedAudio audio = AudioDecoder::decode(path, AudioDecoder::Request{});
    return AudioSignatureGenerator::signature(audio.samples.data(), qsizetype(audio.samples.size()));
}

struct Tally
{
    int correct = 0;
    int wrongSong = 0;
    int wrongOffset = 0;
    int missed = 0;
    int strangerMatches = 0;
    std::vector<int> memberScores;
    std::vector<int> strangerScores;
    std::vector<double> offsetErrors;
};

void BM_NoisyMp3ExcerptAccuracy(benchmark::State &state)
{
    const SignatureCatalogue &songs = catalogue();
    QTemporaryDir folder;
    Tally tally;
    for (auto _ : state) {
        tally = Tally();
        std::mt19937_64 random(20240601);
        for (int trial = 0; trial < trials; ++trial) {
            const int song = int(random() % catalogueSongs);
            const double start = std::uniform_real_distribution<double>(0, songSeconds - excerptSeconds)(random);
            const auto query = damagedExcerpt(folder, memberSeedBase + quint64(song), start, trial);
            tally.memberScores.push_back(bestScore(query));
            const auto found = songs.match(query);
            if (found.isEmpty()) {
                ++tally.missed;
                continue;
            }
            const double error = std::abs(found.first().matchOffset - start);
            if (found.first().item.title != QStringLiteral("Song %1").arg(song)) {
                ++tally.wrongSong;
            } else {
                tally.offsetErrors.push_back(error);
                if (error < offsetTolerance)
                    ++tally.correct;
                else
                    ++tally.wrongOffset;
            }
        }
        for (int trial = 0; trial < trials; ++trial) {
            const double start = std::uniform_real_distribution<double>(0, songSeconds - excerptSeconds)(random);
            const auto query = damagedExcerpt(folder, strangerSeedBase + quint64(trial), start, trials + trial);
            tally.strangerScores.push_back(bestScore(query));
            if (!songs.match(query).isEmpty())
                ++tally.strangerMatches;
        }
    }

    std::sort(tally.memberScores.begin(), tally.memberScores.end());
    std::sort(tally.strangerScores.begin(), tally.strangerScores.end());
    std::sort(tally.offsetErrors.begin(), tally.offsetErrors.end());
    state.counters["correct"] = tally.correct;
    state.counters["wrong_song"] = tally.wrongSong;
    state.counters["wrong_offset"] = tally.wrongOffset;
    state.counters["missed"] = tally.missed;
    state.counters["stranger_matches"] = tally.strangerMatches;
    std::printf("members: %d/%d correct (wrong song %d, offset off %d, missed %d); strangers matched: %d/%d\n",
                tally.correct, trials, tally.wrongSong, tally.wrongOffset, tally.missed, tally.strangerMatches, trials);
    if (!tally.memberScores.empty())
        std::printf("member scores: min %d, 5th %d, median %d\n", tally.memberScores.front(),
                    tally.memberScores[tally.memberScores.size() / 20], tally.memberScores[tally.memberScores.size() / 2]);
    if (!tally.strangerScores.empty())
        std::printf("stranger best scores: median %d, 95th %d, max %d\n",
                    tally.strangerScores[tally.strangerScores.size() / 2],
                    tally.strangerScores[tally.strangerScores.size() * 95 / 100], tally.strangerScores.back());
    if (!tally.offsetErrors.empty())
        std::printf("offset error: median %.3f s, max %.3f s\n", tally.offsetErrors[tally.offsetErrors.size() / 2],
                    tally.offsetErrors.back());
}

BENCHMARK(BM_NoisyMp3ExcerptAccuracy)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();
