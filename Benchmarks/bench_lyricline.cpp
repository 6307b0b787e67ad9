// The lyric line due now, as the lyric timer asks for it four times a second:
// the shown song's 300-line LRC is parsed anew on every call. One call should
// stay under 1 ms on one core.

#include "Billing/IdentityValueStore.h"
#include "Platform/UserDefaults.h"
#include "State/AppState.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <memory>

namespace {

const Timestamp matchedAt = Timestamp::fromReferenceSeconds(790'000'000);

// Three minutes and a half of lines, some with two time tags.
QString threeHundredLineLRC()
{
    QString lrc = QStringLiteral("[ti:长歌]\n[ar:歌手]\n");
    for (int line = 0; line < 300; ++line) {
        const double seconds = line * 0.7;
        const QString tag = QStringLiteral("[%1:%2]")
                                .arg(int(seconds) / 60, 2, 10, QLatin1Char('0'))
                                .arg(seconds - 60 * (int(seconds) / 60), 5, 'f', 2, QLatin1Char('0'));
        // Every tenth line carries the same tag twice, so the 300 lines hold 330 time tags, 30 of
        // them duplicates.
        lrc += tag + (line % 10 == 0 ? tag : QString()) + QStringLiteral("第 %1 行的歌词，唱到天亮\n").arg(line);
    }
    return lrc;
}

// A recognition that finds the long song at once.
class LongSongRecognition final : public SongRecognitionServicing
{
public:
    ProgressHandler progressHandler() const override { return m_handler; }
    void setProgressHandler(ProgressHandler handler) override { m_handler = std::move(handler); }
    QCoro::Task<SongRecognitionResult> recognize(Station, CancellationToken) override
    {
        SongRecognitionResult result;
        result.title = QStringLiteral("长歌");
        result.artist = QStringLiteral("歌手");
        result.source = QStringLiteral("Shazam");
        result.lyrics = threeHundredLineLRC();
        result.matchOffset = 100;
        result.matchedAt = matchedAt;
        co_return result;
    }
    QCoro::Task<SongRecognitionResult> recognizeAutomatically(Station station, CancellationToken token) override
    {
        return recognize(std::move(station), std::move(token));
    }
    QCoro::Task<StreamAudioSample> captureAIRecognitionSample(Station, CancellationToken) override
    {
        co_return StreamAudioSample();
    }
    QCoro::Task<SongRecognitionResult> enrichRecognitionResult(SongRecognitionResult result) override
    {
        co_return result;
    }
    void cancelInFlightRecognition() override {}
    std::optional<StreamAudioSample> takeFailedSample() override { return std::nullopt; }

private:
    ProgressHandler m_handler;
};

void currentLyricLine(benchmark::State &state)
{
    // Declared before appState so that it is destroyed after it: the files handed to the state lie
    // in this folder.
    QTemporaryDir folder;
    AppState::Collaborators collaborators;
    collaborators.favoritesURL = folder.filePath(QStringLiteral("favorites.json"));
    collaborators.historyURL = folder.filePath(QStringLiteral("history.json"));
    collaborators.recognitionHistoryURL = folder.filePath(QStringLiteral("recognition-history.json"));
    collaborators.recognitionClockLogFolder = folder.filePath(QStringLiteral("Logs"));
    collaborators.userDefaults = std::make_shared<UserDefaults>(folder.filePath(QStringLiteral("defaults.json")));
    collaborators.billingIdentityStore =
        std::make_shared<BillingIdentityStore>(std::make_shared<InMemoryIdentityValueStore>());
    collaborators.billingClient = std::make_shared<BillingClient>(QUrl(QStringLiteral("http://127.0.0.1:9")));
    collaborators.stations = QList<Station>{Station(QStringLiteral("bench"), QStringLiteral("测试电台"),
                                                    QStringLiteral("about:blank"), std::nullopt, std::nullopt, {},
                                                    std::nullopt, std::nullopt)};
    collaborators.songRecognitionService = std::make_shared<LongSongRecognition>();
    AppState appState(std::move(collaborators), AppState::Mode::testing);
    appState.selectFirstStationIfNeeded();
    appState.startRecognition();
    // The cap counts passes, not time, and keeps a recognition that does not finish from hanging
    // the benchmark.
    for (int round = 0; round < 1000 && appState.isMatching(); ++round)
        QCoreApplication::processEvents();
    // Without a song there would be no long LRC to parse, and the loop would report a misleadingly
    // small time.
    if (!appState.hasRecognizedSong()) {
        state.SkipWithError("the song was not applied");
        return;
    }

    double offset = 0;
    for (auto _ : state) {
        const std::optional<LyricLine> line = appState.currentLyricLine(matchedAt.addingSeconds(offset));
        benchmark::DoNotOptimize(line);
        // Runs 0, 0.25 and so on to 100.25, then back to 0, because 100 itself is not above 100.
        // Counted from the match offset of 100 s, the last moment is 200.25 s, still before the
        // final line at 209.3 s.
        offset = offset > 100 ? 0 : offset + 0.25;
    }
}
BENCHMARK(currentLyricLine)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
