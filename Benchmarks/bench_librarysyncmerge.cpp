// The merges of a full listing into a local library, which run on the GUI
// thread: 2,000 recognition events over 2,000 local entries (half of them the
// same songs), and 500 favourites in 20 groups over as many local ones (half
// the same stations, the local groups named alike in other case). Each merge
// should stay under 50 ms.
//
// Then a page of the change feed as long as the library, over N favourites in
// 8 groups with 1,000 queued edits (N = 1,000, 3,000, 10,000): every change
// moves, regroups, deletes or adds a favourite, and the queued edits are
// applied again after it. Its cost should grow with N, not with N squared:
// the time per change stays about the same from 1,000 to 10,000.

#include "Account/FavoritesSyncCoordinator.h"
#include "Account/RecognitionHistorySyncCoordinator.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>

namespace {

// Fixed rather than read from the clock, so the generated data carries the same times in every
// run.
const Timestamp start = Timestamp::fromReferenceSeconds(780'000'000);

// The id and the stream address both come from the index, so two calls with one index describe the
// same station. The benchmarks build their overlaps on this.
Station makeStation(int index)
{
    const QString number = QString::number(index);
    return Station(QStringLiteral("bench-") + number, QStringLiteral("测试电台 ") + number,
                   QStringLiteral("https://radio.example/") + number + QStringLiteral(".mp3"), std::nullopt,
                   std::nullopt, {QStringLiteral("pop")}, std::nullopt, std::nullopt);
}

// Each call draws a fresh random id, so an entry made for the local side and one made for the
// remote side never share an id, even for the same song. What they share is title and artist.
RecognizedSongHistoryEntry makeEntry(int index, double offsetSeconds)
{
    RecognizedSongHistoryEntry entry;
    entry.id = QUuid::createUuid();
    entry.title = QStringLiteral("歌曲 ") + QString::number(index);
    entry.artist = QStringLiteral("歌手 ") + QString::number(index % 97);
    // Songs lie 900 s apart. Song 1000 is at start + 900,030 s locally and at start + 900,000 s
    // remotely: 30 s from its counterpart, far closer than to any neighbour.
    entry.recognizedAt = start.addingSeconds(index * 900.0 + offsetSeconds);
    entry.source = QStringLiteral("shazam");
    return entry;
}

void mergeRecognitionHistory(benchmark::State &state)
{
    // Declared before the coordinator and so destroyed after it: the folder with the coordinator's
    // files is removed last.
    QTemporaryDir folder;
    RecognitionHistorySyncCoordinator coordinator(
        RecognitionHistorySyncRepository(folder.filePath(QStringLiteral("AccountLibrary")),
                                         folder.filePath(QStringLiteral("recognition-history.json"))),
        nullptr, QStringLiteral("account"));
    QList<RecognizedSongHistoryEntry> local;
    QList<RecognizedSongHistoryEntry> remote;
    // Local songs are 0 to 1999 and remote ones 1000 to 2999, so 1000 to 1999 are on both sides
    // and the input holds 3,000 distinct songs.
    for (int index = 0; index < 2000; ++index) {
        local.append(makeEntry(index, 30));
        remote.append(makeEntry(index + 1000, 0));
    }
    const RecognitionHistoryStore localHistory(local);
    for (auto _ : state) {
        // Without this reset, the second iteration would merge into a history that already holds
        // the remote entries. The assignment is inside the timed loop, so its cost counts too.
        coordinator.state().history = localHistory;
        coordinator.mergeRemote(remote);
        benchmark::DoNotOptimize(coordinator.history().entries().size());
    }
    state.counters["entries"] = double(coordinator.history().entries().size());
}
BENCHMARK(mergeRecognitionHistory)->Unit(benchmark::kMillisecond);

// An account's favourites, kept in `folder`; no server.
FavoritesSyncCoordinator favoritesCoordinator(const QTemporaryDir &folder)
{
    return FavoritesSyncCoordinator(FavoritesSyncRepository(folder.filePath(QStringLiteral("AccountLibrary")),
                                                            folder.filePath(QStringLiteral("favorites.json"))),
                                    nullptr, QStringLiteral("account"));
}

void mergeFavorites(benchmark::State &state)
{
    QTemporaryDir folder;
    FavoritesSyncCoordinator coordinator = favoritesCoordinator(folder);
    FavoritesStore local;
    QStringList localGroups;
    for (int group = 0; group < 20; ++group)
        localGroups.append(local.createGroup(QStringLiteral("FENZU ") + QString::number(group))->id);
    AccountFavoritesResponse remote;
    for (int group = 0; group < 20; ++group)
        remote.groups.append(FavoriteGroupSyncRecord{QStringLiteral("g") + QString::number(group),
                                                     QStringLiteral("fenzu ") + QString::number(group), group, start,
                                                     1, false});
    // Local stations are 0 to 499 and remote ones 250 to 749, so 250 to 499 are shared. The two
    // sides disagree on the group of each shared station: station 250 is in local group 10 but in
    // remote group g0.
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

AccountLibraryChange stationChange(const Station &station, const std::optional<QString> &groupID, qint64 sortIndex)
{
    return AccountLibraryChange{1, AccountLibraryCollection::favorites, AccountLibraryEntityType::favoriteStation,
                                station.id, 1, false,
                                AccountLibraryChangePayload{FavoriteStationSyncRecord{
                                    station.id, FavoriteStationIdentity(station), station, groupID, sortIndex, start, 1,
                                    false}}};
}

void applyFeedPage(benchmark::State &state)
{
    // N must be at least 1,000: below that, count / 1000 in the loop that fills the queue is zero
    // and the modulo divides by zero.
    const int count = int(state.range(0));
    QTemporaryDir folder;
    FavoritesSyncCoordinator coordinator = favoritesCoordinator(folder);
    QStringList groups;
    QList<FavoriteGroup> groupList;
    for (int group = 0; group < 8; ++group) {
        groups.append(QStringLiteral("g") + QString::number(group));
        groupList.append(FavoriteGroup{groups.last(), QStringLiteral("分组 ") + QString::number(group), start});
    }
    QList<Station> stations;
    QMap<QString, QString> assignments;
    QList<Station> queued;
    for (int index = 0; index < count; ++index) {
        stations.append(makeStation(index));
        // Every fourth favourite starts without a group. The others never fall on g0 or g4, which
        // therefore start empty.
        if (index % 4)
            assignments.insert(stations.last().id, groups[index % 8]);
        // The step grows with N (1, 3, 10), which keeps the queue at 1,000 edits for all three
        // sizes.
        if (index % (count / 1000) == 0)
            queued.append(stations.last());
    }
    coordinator.state().favorites = FavoritesStore(stations, groupList, assignments);
    coordinator.enqueueStations(queued);
    // Copied once the favourites and the queued edits are in place, so that each iteration can
    // start from the same point.
    const FavoritesSyncState initial = coordinator.state();

    AccountLibrarySyncResponse page;
    page.cursor = 1;
    page.nextCursor = 2;
    for (int change = 0; change < count; ++change) {
        // 7919 shares no factor with the three sizes, so the indexes visit each favourite once in
        // scattered order: 0, 919, 838 and so on for N = 1,000. No favourite is changed twice in a
        // page.
        const int index = int((qint64(change) * 7919) % count);
        if (change % 5 == 4) {
            page.changes.append(AccountLibraryChange{1, AccountLibraryCollection::favorites,
                                                     AccountLibraryEntityType::favoriteStation,
                                                     makeStation(index).id, 1, true, std::nullopt});
        } else {
            // Of ten changes, numbers 4 and 9 delete, number 3 adds a station with an index from N
            // up, and seven update an existing favourite. Each update also changes the group: with
            // N = 1,000, change 1 takes station 919 from g7 to g1.
            const int station = change % 10 == 3 ? count + change : index;
            page.changes.append(stationChange(makeStation(station), groups[change % 8], (qint64(change) * 104729) % count));
        }
    }
    for (auto _ : state) {
        coordinator.state() = initial;
        coordinator.applyChanges(page);
        benchmark::DoNotOptimize(coordinator.favorites().favoriteStations().size());
    }
    state.counters["favourites"] = double(coordinator.favorites().favoriteStations().size());
    // The rate is N times the iterations over the measured time, and kInvert turns it into seconds
    // per change. Three passes of 10,000 changes in 0.3 s give 10 µs.
    state.counters["per change"] =
        benchmark::Counter(double(count), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(applyFeedPage)->Arg(1000)->Arg(3000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    // The Qt application object is created before the benchmarks run and outlives them.
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
