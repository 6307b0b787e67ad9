// The upload of recognition by sung lyrics: the WAV of the first 15 s of a
// 40 s 128 kbit/s MP3 sample (decode, mix down, resample to 16 kHz, encode,
// write). One preparation should stay under 100 ms on one core.

#include "Recognition/AIRecognitionAudioPreparer.h"

#include "Support/AudioFixtures.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QTemporaryDir>

namespace {

void prepareFortySecondMp3(benchmark::State &state)
{
    const QTemporaryDir folder;
    const QString sample = folder.filePath(QStringLiteral("sample.mp3"));
    QFile file(sample);
    if (!file.open(QIODevice::WriteOnly)
        || file.write(TestSupport::AudioFixtures::toneMp3(folder.path(), 40, 128)) <= 0) {
        state.SkipWithError("cannot write the sample");
        return;
    }
    file.close();
    const AIRecognitionAudioPreparer preparer(15);
    for (auto _ : state) {
        const PreparedAIRecognitionAudio prepared = preparer.prepareWAVNow(sample);
        benchmark::DoNotOptimize(prepared.data.size());
        state.PauseTiming();
        QFile::remove(prepared.fileURL.toLocalFile());
        state.ResumeTiming();
    }
}
BENCHMARK(prepareFortySecondMp3)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
