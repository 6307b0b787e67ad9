// The merges of a full listing into a local library, which run on the GUI
// thread: 2,000 recognition events over 2,000 local entries (half of them the
// same songs), and 500 favourites in 20 groups over as many local ones (half
// the same stations, the local groups named alike in other case). Each merge
// should stay under 50 ms.

#include "Account/FavoritesSyncCoordinator.h"
#include "Account/RecognitionHistorySyncCoordinator.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>

namespace {

const Timestamp start = Timestamp::fromReferenceSeconds(780'000'000);

Station makeStation(int index)
{
    const QString number = QString::number(index);
    return Station(QStringLiteral("bench-") + number, QStringLiteral("测试电台 ") + number,
                   QStringLiteral("https://radio.example/") + number + QStringLiteral(".mp3"), std::nullopt,
                   std::nullopt, {QStringLiteral("pop")}, std::nullopt, std::nullopt);
}

RecognizedSongHistoryEntry makeEntry(int index, double offsetSeconds)
{
    RecognizedSongHistoryEntry entry;
    entry.id = QUuid::createUuid();
    entry.title = QStringLiteral("歌曲 ") + QString::number(index);
    entry.artist = QStringLiteral("歌手 ") + QString::number(index % 97);
    entry.recognizedAt = start.addingSeconds(index * 900.0 + offsetSeconds);
    entry.source = QStringLiteral("shazam");
    return entry;
}

void mergeRecognitionHistory(benchmark::State &state)
{
    QTemporaryDir folder;
    RecognitionHistorySyncCoordinator coordinator(
        RecognitionHistorySyncRepository(folder.filePath(QStringLiteral("AccountLibrary")),
                                         folder.filePath(QStringLiteral("recognition-history.json"))),
        nullptr, QStringLiteral("account"));
    QList<RecognizedSongHistoryEntry> local;
    QList<RecognizedSongHistoryEntry> remote;
    for (int index = 0; index < 2000; ++index) {
        local.append(makeEntry(index, 30));
        remote.append(makeEntry(index + 1000, 0));
    }
    const RecognitionHistoryStore localHistory(local);
    for (auto _ : state) {
        coordinator.state().history = localHistory;
        coordinator.mergeRemote(remote);
        benchmark::DoNotOptimize(coordinator.history().entries().size());
    }
    state.counters["entries"] = double(coordinator.history().entries().size());
}
BENCHMARK(mergeRecognitionHistory)->Unit(benchmark::kMillisecond);

void mergeFavorites(benchmark::State &state)
{
    QTemporaryDir folder;
    FavoritesSyncCoordinator coordinator(
        FavoritesSyncRepository(folder.filePath(QStringLiteral("AccountLibrary")),
                                folder.filePath(QStringLiteral("favorites.json"))),
        nullptr, QStringLiteral("account"));
    FavoritesStore local;
    QStringList localGroups;
    for (int group = 0; group < 20; ++group)
        localGroups.append(local.createGroup(QStringLiteral("FENZU ") + QString::number(group))->id);
    AccountFavoritesResponse remote;
    for (int group = 0; group < 20; ++group)
        remote.groups.append(FavoriteGroupSyncRecord{QStringLiteral("g") + QString::number(group),
                                                     QStringLiteral("fenzu ") + QString::number(group), group, start,
                                                     1, false});
    for (int index = 0; index < 500; ++index) {
        local.add(makeStation(index));
        local.assign(makeStation(index), localGroups[index % 20]);
        const Station station = makeStation(index + 250);
        remote.stations.append(FavoriteStationSyncRecord{station.id, FavoriteStationIdentity(station), station,
                                                         QStringLiteral("g") + QString::number(index % 20), index,
                                                         start, 1, false});
    }
    for (auto _ : state) {
        coordinator.state().favorites = local;
        coordinator.mergeRemote(remote);
        benchmark::DoNotOptimize(coordinator.favorites().favoriteStations().size());
    }
    state.counters["favourites"] = double(coordinator.favorites().favoriteStations().size());
}
BENCHMARK(mergeFavorites)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
