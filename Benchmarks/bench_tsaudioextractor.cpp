// ADTS audio out of 1 MiB of MPEG transport stream (an ffmpeg-made segment of
// AAC audio). Goal: under 5 ms.

#include "OrvaneCore/Recognition/TSAudioExtractor.h"
#include "Support/AudioFixture.h"
#include "Support/SyntheticSong.h"

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <stdexcept>

using TestSupport::SyntheticSong;
namespace AudioFixture = TestSupport::AudioFixture;

namespace {

constexpr qsizetype mebibyte = 1024 * 1024;

// Makes the input afresh and throws if it cannot be read or is too short, so a benchmark never
// times a smaller input than its name says.
QByteArray oneMebibyteOfTransportStream()
{
    // The folder and the segment are deleted on return; the bytes have been read into memory by
    // then.
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("segment.ts"));
    AudioFixture::encode(SyntheticSong(31337).renderStereo(75), SyntheticSong::sampleRate, 2, path, 128);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read the segment");
    QByteArray bytes = file.readAll();
    if (bytes.size() < mebibyte)
        throw std::runtime_error("segment shorter than 1 MiB");
    // 1 MiB is not a multiple of the 188-byte transport packet: 5,577 packets fit, and 100 bytes
    // of the next one end the input.
    bytes.truncate(mebibyte);
    return bytes;
}

void BM_ExtractAudioFromOneMebibyte(benchmark::State &state)
{
    const QByteArray stream = oneMebibyteOfTransportStream();
    qsizetype extracted = 0;
    for (auto _ : state) {
        const auto audio = TSAudioExtractor::extractAudio(stream);
        // A missing result shows up as -1 in the audio_bytes counter.
        extracted = audio ? audio->size() : -1;
        benchmark::DoNotOptimize(extracted);
    }
    state.counters["audio_bytes"] = double(extracted);
    // Throughput counts transport stream bytes read, not audio bytes produced.
    state.SetBytesProcessed(state.iterations() * stream.size());
}

BENCHMARK(BM_ExtractAudioFromOneMebibyte)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
