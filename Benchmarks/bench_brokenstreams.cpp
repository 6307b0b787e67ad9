// What a listener meets when a station breaks after it started, with the
// player as the program runs it (GStreamer, its own timers) against servers
// on 127.0.0.1:
// - StalledStream/SilenceShownAsPlaying: a stream whose connection stays open
//   and falls silent after two seconds of audio; the time from its last
//   audio at the output until the player stops showing "playing" (goal: at
//   most 5 s).
// - SegmentOutage/RequestsPerSecond: a live HLS station whose segments all
//   answer 404 for 20 s after it played; the requests its server sees per
//   second meanwhile, across the player's attempts to open it again (goal: a
//   few).
//
// Run: build/bin/bench_brokenstreams

#include "Playback/MacAudioPlayer.h"
#include "Platform/GStreamerAudioEngine.h"

#include "Support/AudioFixtures.h"
#include "Support/FakeHttpServer.h"
#include "Support/RawHttpPeer.h"
#include "Support/RunTask.h"
#include "Support/TempFolder.h"
#include "Support/TestStation.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <atomic>

using namespace std::chrono_literals;
using namespace TestSupport;

namespace {

// 128 kbit/s, the rate the MP3 fixture is encoded at.
constexpr qsizetype twoSecondsOfMp3 = 32'000;
constexpr auto outageLength = 20s;

struct Player
{
    GStreamerAudioEngine *engine = nullptr;
    std::unique_ptr<MacAudioPlayer> player;

    Player()
    {
        auto owned = std::make_unique<GStreamerAudioEngine>();
        engine = owned.get();
        player = std::make_unique<MacAudioPlayer>(std::move(owned));
    }
    bool playing() const { return player->status().kind() == MacAudioPlayer::PlaybackStatus::Kind::Playing; }
};

void silenceShownAsPlaying(benchmark::State &state, const QByteArray &mp3)
{
    for (auto _ : state) {
        RawHttpPeer silent;
        silent.head = "HTTP/1.0 200 OK\r\nContent-Type: audio/mpeg\r\n\r\n";
        silent.body = mp3;
        silent.endless = true;
        silent.bytesPerSecond = 32'000;
        silent.stopAfter = twoSecondsOfMp3;
        Player listener;
        listener.player->play(makeStation(QStringLiteral("stall"), QStringLiteral("静默电台"),
                                          silent.url(QStringLiteral("/live.mp3")).toString()));
        if (!waitUntil([&] { return listener.playing(); }, 60s)) {
            state.SkipWithError("the stream did not start");
            return;
        }
        qint64 seen = listener.engine->outputBufferCount();
        auto lastAudio = std::chrono::steady_clock::now();
        const bool left = waitUntil(
                [&] {
                    if (listener.engine->outputBufferCount() > seen) {
                        seen = listener.engine->outputBufferCount();
                        lastAudio = std::chrono::steady_clock::now();
                    }
                    return !listener.playing();
                },
                120s);
        if (!left) {
            state.SkipWithError("silence stayed \"playing\"");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - lastAudio).count());
        listener.player->pause();
    }
}

void requestsDuringOutage(benchmark::State &state, const AudioFixtures::HlsTone &tone)
{
    for (auto _ : state) {
        // A live playlist of the newest four one-second segments, one more each second.
        const auto start = std::chrono::steady_clock::now();
        auto outage = std::make_shared<std::atomic<bool>>(false);
        QList<QByteArray> segments;
        for (const auto &[name, content] : tone.segments)
            segments.append(content);
        FakeHttpServer server;
        server.setFallback([segments, start, outage](const RecordedRequest &request) {
            const QString path = QString::fromUtf8(request.path);
            if (path == QLatin1String("/live/stream.m3u8")) {
                const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start);
                const int newest = std::min<int>(4 + int(seconds.count()), int(segments.size()));
                QByteArray playlist = "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXT-X-MEDIA-SEQUENCE:"
                        + QByteArray::number(newest - 4) + '\n';
                for (int index = newest - 4; index < newest; ++index)
                    playlist += "#EXTINF:1.000,\nsegment" + QByteArray::number(index) + ".ts\n";
                return FakeResponse::text(playlist, 200, "application/vnd.apple.mpegurl");
            }
            const int index = path.mid(13, path.size() - 16).toInt();
            if (*outage || !path.startsWith(QLatin1String("/live/segment")) || index < 0 || index >= segments.size())
                return FakeResponse::text("no such segment", 404);
            return FakeResponse::text(segments.at(index), 200, "video/mp2t");
        });
        Player listener;
        listener.player->play(makeStation(QStringLiteral("outage"), QStringLiteral("断流电台"),
                                          server.baseUrl() + QStringLiteral("/live/stream.m3u8")));
        if (!waitUntil([&] { return listener.playing(); }, 60s)) {
            state.SkipWithError("the station did not start");
            return;
        }
        *outage = true;
        const qsizetype before = server.requests().size();
        waitUntil([] { return false; }, outageLength);
        const qsizetype during = server.requests().size() - before;
        state.SetIterationTime(double(during) / std::chrono::duration<double>(outageLength).count());
        state.counters["requests"] = double(during);
        // 1 when the station was shown failed by the end of the outage.
        state.counters["failed"] = listener.player->status().kind() == MacAudioPlayer::PlaybackStatus::Kind::Failed;
        listener.player->pause();
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("ORVANE_AUDIO_SINK"))
        qputenv("ORVANE_AUDIO_SINK", "fakesink sync=true");
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (!GStreamerAudioEngine::initialise())
        return 1;

    TempFolder work;
    const QByteArray mp3 = AudioFixtures::toneMp3(work.path(), 4.0);
    const AudioFixtures::HlsTone hls = AudioFixtures::toneHls(work.path(), 60.0, 1.0);

    // Seconds of silence per stall, reported as the iteration time.
    benchmark::RegisterBenchmark("StalledStream/SilenceShownAsPlaying", silenceShownAsPlaying, mp3)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(5);
    // Requests per second, reported as the iteration "time" in seconds.
    benchmark::RegisterBenchmark("SegmentOutage/RequestsPerSecond", requestsDuringOutage, hls)
        ->UseManualTime()
        ->Unit(benchmark::kSecond)
        ->Iterations(2);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
