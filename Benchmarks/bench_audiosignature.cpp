// The signature of a 5 s window of 44.1 kHz mono audio (decoding excluded),
// on one core. Goal: under 10 ms.

#include "Platform/AudioSignature.h"
#include "Support/AudioFixture.h"
#include "Support/SyntheticSong.h"

#include <benchmark/benchmark.h>

using TestSupport::SyntheticSong;
namespace AudioFixture = TestSupport::AudioFixture;

namespace {

void BM_SignatureOfFiveSeconds(benchmark::State &state)
{
    const auto song = SyntheticSong(4242).renderMono(40);
    const auto window = AudioFixture::excerpt(song, 1, SyntheticSong::sampleRate, 17.3, 5.0);
    // The shared FFT plan is made once per process, before the timing.
    (void)AudioSignatureGenerator::signature(window.data(), qsizetype(window.size()));
    size_t peaks = 0;
    for (auto _ : state) {
        const AudioSignature signature = AudioSignatureGenerator::signature(window.data(), qsizetype(window.size()));
        peaks = signature.peaks().size();
        benchmark::DoNotOptimize(peaks);
    }
    state.counters["peaks"] = double(peaks);
}

BENCHMARK(BM_SignatureOfFiveSeconds)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
