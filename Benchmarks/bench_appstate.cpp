// The central state's start-up on a well-used installation (500 favourites in
// 20 groups, 200 played stations, 600 recognised songs) and its first save
// after a change. Each should stay under 50 ms on one core. A favourite toggle
// writes the favourites file only: the "otherFilesWritten" counter must stay 0.

#include "Billing/IdentityValueStore.h"
#include "Platform/UserDefaults.h"
#include "State/AppState.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <memory>

namespace {

// The same index always gives the same station, with the ID and stream address derived from it, so
// callers can rebuild a station instead of keeping it. The ranges used below don't overlap: 0 to
// 499 for favourites, 1000 to 1199 for played stations, 9999 for the one off air.
Station makeStation(int index)
{
    const QString number = QString::number(index);
    return Station(QStringLiteral("bench-") + number, QStringLiteral("测试电台 ") + number,
                   QStringLiteral("https://radio.example/") + number + QStringLiteral(".mp3"),
                   QStringLiteral("https://radio.example/"), std::nullopt,
                   {QStringLiteral("pop"), QStringLiteral("mandarin")}, QStringLiteral("China"),
                   QStringLiteral("chinese"));
}

// A station the player refuses at once (no network is touched).
Station offAir()
{
    // Index 9999 lies outside the favourites' range, so the first toggle on a fresh installation
    // adds this station rather than removing one of the 500.
    Station station = makeStation(9999);
    station.streamURL = QStringLiteral("about:blank");
    return station;
}

// A data folder and a defaults file shaped like a long-used installation.
class Installation
{
public:
    Installation()
    {
        FavoritesStore favorites;
        QList<QString> groupIDs;
        for (int group = 0; group < 20; ++group)
            groupIDs.append(favorites.createGroup(QStringLiteral("分组 ") + QString::number(group))->id);
        for (int index = 0; index < 500; ++index) {
            favorites.add(makeStation(index));
            // The groups fill evenly with 25 stations each: index 45 goes to group 45 % 20 = 5.
            favorites.assign(makeStation(index), groupIDs[index % 20]);
        }
        favorites.save(path(QStringLiteral("favorites.json")));

        HistoryStore history;
        // Each station is played once, a minute after the one before; distinct stations keep the
        // expected count at 200.
        for (int index = 0; index < 200; ++index)
            history.record(makeStation(1000 + index), Timestamp::fromReferenceSeconds(780'000'000 + index * 60.0));
        history.save(path(QStringLiteral("history.json")));

        RecognitionHistoryStore recognitions;
        // Titles are all distinct while artists repeat every 50 songs, so songs 0 and 50 share an
        // artist but remain separate entries, 15 minutes apart.
        for (int index = 0; index < 600; ++index) {
            recognitions.record(QStringLiteral("歌曲 ") + QString::number(index), QStringLiteral("歌手 ") + QString::number(index % 50),
                                QStringLiteral("专辑"), QUrl(QStringLiteral("https://art.example/a.jpg")),
                                QStringLiteral("测试电台"), Timestamp::fromReferenceSeconds(780'000'000 + index * 900.0),
                                QStringLiteral("Shazam"), std::nullopt);
        }
        recognitions.save(path(QStringLiteral("recognition-history.json")));
    }

    QString path(const QString &name) const { return m_folder.filePath(name); }

    // Each call makes new store and client objects over the same files, so successive states share
    // what is on disk but none of these objects.
    AppState::Collaborators collaborators() const
    {
        AppState::Collaborators collaborators;
        collaborators.favoritesURL = path(QStringLiteral("favorites.json"));
        collaborators.historyURL = path(QStringLiteral("history.json"));
        collaborators.recognitionHistoryURL = path(QStringLiteral("recognition-history.json"));
        collaborators.userDefaults = std::make_shared<UserDefaults>(path(QStringLiteral("defaults.json")));
        collaborators.billingIdentityStore =
            std::make_shared<BillingIdentityStore>(std::make_shared<InMemoryIdentityValueStore>());
        collaborators.billingClient = std::make_shared<BillingClient>(QUrl(QStringLiteral("http://127.0.0.1:9")));
        collaborators.stations = QList<Station>{makeStation(7), offAir()};
        return collaborators;
    }

private:
    QTemporaryDir m_folder;
};

// Built on the first call and kept until the process ends, so both benchmarks work on one set of
// files and changes saved by one are there for the other.
const Installation &installation()
{
    static const Installation shared;
    return shared;
}

void constructInTestMode(benchmark::State &state)
{
    // Fetched before the loop so that writing the files isn't timed. Each timed pass covers making
    // the collaborators, loading the state and destroying it.
    const Installation &files = installation();
    for (auto _ : state) {
        AppState appState(files.collaborators(), AppState::Mode::testing);
        benchmark::DoNotOptimize(appState.favoritesStore().favoriteStations().size());
        // A state that loaded only part of the data would look fast, so the counts must match what
        // the installation wrote.
        if (appState.favoritesStore().favoriteStations().size() != 500 || appState.historyStore().entries().size() != 200
            || appState.recognitionHistoryStore().entries().size() != 600) {
            state.SkipWithError("the installation did not load whole");
            break;
        }
    }
}
// Registered ahead of the toggle benchmark, which rewrites the shared favourites file: an odd
// number of toggles leaves 501 favourites, and the check for 500 would then fail.
BENCHMARK(constructInTestMode)->Unit(benchmark::kMillisecond);

// One favourite toggle of the station on air, saved at once; the toggles
// alternate between adding and removing a station that is not yet a favourite.
void firstSaveAfterAFavouriteToggle(benchmark::State &state)
{
    const Installation &files = installation();
    AppState appState(files.collaborators(), AppState::Mode::testing);
    appState.selectStation(offAir(), std::nullopt, std::nullopt, std::nullopt, std::nullopt);
    const QStringList others{QStringLiteral("history.json"), QStringLiteral("recognition-history.json"),
                             QStringLiteral("defaults.json")};
    // Taken after the state is made and the station selected, so only writes during the toggles
    // count. A file that doesn't exist yet has an invalid time, which differs from the valid one
    // it gets if a toggle creates it.
    QList<QDateTime> before;
    for (const QString &name : others)
        before.append(QFileInfo(files.path(name)).lastModified());
    for (auto _ : state) {
        appState.toggleFavorite();
        benchmark::DoNotOptimize(appState.isFavorite());
    }
    // A failed save is recognised by the opening words of the playback message, so this text must
    // match the state's wording.
    if (appState.playbackMessage().value_or(QString()).startsWith(QStringLiteral("收藏保存失败")))
        state.SkipWithError("the favourites could not be saved");
    // Counts changed files, not writes: ten saves of the history still add 1, so the result runs
    // from 0 to 3.
    int written = 0;
    for (qsizetype index = 0; index < others.size(); ++index)
        written += QFileInfo(files.path(others[index])).lastModified() != before[index] ? 1 : 0;
    state.counters["otherFilesWritten"] = written;
}
BENCHMARK(firstSaveAfterAFavouriteToggle)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // Set before any state exists, replacing a value from the environment, so the benchmarks never
    // use a real audio output.
    qputenv("ORVANE_AUDIO_SINK", "fakesink");
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
