// Time from starting a stream to its first audio buffer at the output, for a
// live MP3 stream and an HLS playlist served from 127.0.0.1.
//
// Run: ORVANE_AUDIO_SINK="fakesink sync=true" build/bin/bench_audioengine

#include "Platform/GStreamerAudioEngine.h"

#include "Support/AudioFixtures.h"
#include "Support/FakeHttpServer.h"
#include "Support/RunTask.h"
#include "Support/TempFolder.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <benchmark/benchmark.h>

using namespace std::chrono_literals;
using namespace TestSupport;

namespace {

// 128 kbit/s, the rate the MP3 fixture is encoded at.
constexpr int mp3BytesPerSecond = 16000;

// Plays `url` once; returns the seconds until the first audio buffer, or
// absent when the stream failed or took longer than a minute.
std::optional<double> timeToFirstAudio(GStreamerAudioEngine &engine, const QUrl &url)
{
    QElapsedTimer clock;
    std::optional<double> seconds;
    bool failed = false;
    const auto started = QObject::connect(&engine, &AudioEngine::audioStarted, &engine,
                                          [&] { seconds = clock.nsecsElapsed() / 1e9; });
    const auto stopped = QObject::connect(&engine, &AudioEngine::streamFailed, &engine, [&] { failed = true; });
    clock.start();
    engine.play(url);
    waitUntil([&] { return seconds || failed; }, 60s);
    QObject::disconnect(started);
    QObject::disconnect(stopped);
    engine.stop();
    return seconds;
}

void measure(benchmark::State &state, const QUrl &url)
{
    GStreamerAudioEngine engine;
    for (auto _ : state) {
        const auto seconds = timeToFirstAudio(engine, url);
        if (!seconds) {
            state.SkipWithError("the stream did not start");
            return;
        }
        state.SetIterationTime(*seconds);
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("ORVANE_AUDIO_SINK"))
        qputenv("ORVANE_AUDIO_SINK", "fakesink sync=true");
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);

    TempFolder work;
    const QByteArray mp3 = AudioFixtures::toneMp3(work.path(), 2.0);
    const AudioFixtures::HlsTone hls = AudioFixtures::toneHls(work.path(), 20.0, 1.0);
    FakeHttpServer server;
    server.route("GET", QStringLiteral("/live.mp3"), FakeResponse::endless(mp3, mp3BytesPerSecond));
    // A client keeps idle connections open for a while after its stream ended;
    // the fake server's few threads must not wait for them.
    const auto closing = [](FakeResponse response) {
        response.headers.append(std::pair<QByteArray, QByteArray>("Connection", "close"));
        return response;
    };
    server.route("GET", QStringLiteral("/hls/stream.m3u8"),
                 closing(FakeResponse::text(hls.playlist, 200, "application/vnd.apple.mpegurl")));
    for (const auto &[name, content] : hls.segments)
        server.route("GET", QStringLiteral("/hls/") + name, closing(FakeResponse::text(content, 200, "video/mp2t")));

    // The first start loads GStreamer's plugins; keep it out of the figures.
    {
        GStreamerAudioEngine warmUp;
        if (!GStreamerAudioEngine::initialise() || !timeToFirstAudio(warmUp, server.url(QStringLiteral("/live.mp3"))))
            return 1;
    }

    benchmark::RegisterBenchmark("FirstAudioBuffer/LocalMp3Stream", measure, server.url(QStringLiteral("/live.mp3")))
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(20);
    benchmark::RegisterBenchmark("FirstAudioBuffer/LocalHlsPlaylist", measure,
                                 server.url(QStringLiteral("/hls/stream.m3u8")))
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(20);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
