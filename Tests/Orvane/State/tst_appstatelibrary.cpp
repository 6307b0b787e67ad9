/*
 * Changes favourites, favourite groups and recognition history through AppState and checks what
 * the state shows against what is on disk. Without an account client the changes go to the plain
 * files; with one they pass through a sync coordinator, and the tests open their own repository on
 * the same AccountLibrary folder to read the result. Collaborators have to be filled in before
 * they are moved into AppState, because the stores are loaded during construction. Failed saves
 * are provoked by putting a plain file where a folder is needed, after which the state must still
 * show what was stored last.
 */
#include "Orvane/Account/InMemoryAccountCredentialStore.h"
#include "Orvane/State/AppStateTestSupport.h"

#include "Account/AccountClient.h"
#include "OrvaneCore/Library/FavoritesSyncRepository.h"
#include "OrvaneCore/Library/RecognitionHistorySyncRepository.h"
#include "OrvaneCore/Support/Errors.h"
#include "Support/TestMain.h"

#include <QtTest>

using namespace TestSupport;
using namespace AppStateTesting;

namespace {

// A stored signed-in session: the central state's coordinators start on the
// account's files (without a token, so nothing is sent).
std::shared_ptr<AccountSessionStore> storedSession()
{
    auto store = std::make_shared<AccountSessionStore>(std::make_shared<InMemoryAccountCredentialStore>());
    // The session has to be in the store before AppState is built: the restored-account test reads
    // the active account id right after construction. "acct-1" is also the id under which that
    // test loads the account's saved favourites.
    store->saveSession(QStringLiteral("token-1"), AccountSummary{QStringLiteral("acct-1")});
    return store;
}

// Has to be the folder AppState itself uses, since the tests read back through their own
// repositories opened here. With another path they would look at an empty library.
QString libraryRoot(const Installation &installation)
{
    return installation.folder.filePath(QStringLiteral("AccountLibrary"));
}

// Makes every later save of the guest state fail: its folder becomes a file.
void blockGuestFolder(const Installation &installation)
{
    const QString guest = QDir(libraryRoot(installation)).filePath(QStringLiteral("guest"));
    // The folder must go first, as a file cannot be created under a name that a folder holds. A
    // folder that does not exist yet is fine.
    QDir(guest).removeRecursively();
    QFile file(guest);
    // Opening for writing creates the empty file, which stays behind when the QFile closes at the
    // end of the function. QVERIFY returns on failure, so this helper has to stay void.
    QVERIFY(file.open(QIODevice::WriteOnly));
}

} // namespace

// The slots share only the three stations, which none of them changes. Each test makes its own
// Installation and AppState, so files written by one are not seen by the next.
class AppStateLibraryTest : public QObject
{
    Q_OBJECT

private:
    // The tests start no server behind these addresses: a station only has to be selected here,
    // not heard. The ids differ, and the order a, b, c is the one the ordering checks start from.
    Station m_a = station(QStringLiteral("a"), QStringLiteral("甲台"), QStringLiteral("http://127.0.0.1:9/a"));
    Station m_b = station(QStringLiteral("b"), QStringLiteral("乙台"), QStringLiteral("http://127.0.0.1:9/b"));
    Station m_c = station(QStringLiteral("c"), QStringLiteral("丙台"), QStringLiteral("http://127.0.0.1:9/c"));

    // A central state on the plain files, with `current` selected.
    std::unique_ptr<AppState> plainState(const Installation &installation, const Station &current)
    {
        AppState::Collaborators collaborators = installation.collaborators();
        collaborators.stations = QList<Station>{m_a, m_b, m_c};
        auto state = std::make_unique<AppState>(std::move(collaborators), AppState::Mode::testing);
        // The empty optionals stand for list, title, section and favourite group. Without a list
        // the queue is made from the station list set above.
        state->selectStation(current, std::nullopt, std::nullopt, std::nullopt, std::nullopt);
        return state;
    }

private Q_SLOTS:
    // Set before the first AppState exists, so that a player created later finds it. The fakesink
    // discards the samples, and sync=true makes it keep to the clock, so no sound device is
    // needed.
    void initTestCase() { qputenv("ORVANE_AUDIO_SINK", "fakesink sync=true"); }

    void togglingAFavouriteWritesThePlainFile()
    {
        Installation installation;
        // Selects b rather than the first station, so the stored id proves that the toggle acts on
        // the current station.
        auto state = plainState(installation, m_b);
        state->toggleFavorite();
        QCOMPARE(state->isFavorite(), true);
        // Loads the file afresh instead of asking the state, so a change that stayed in memory
        // would be noticed.
        QCOMPARE(ids(FavoritesStore::load(installation.favoritesPath()).favoriteStations()), QStringList{m_b.id});
        state->toggleFavorite();
        QCOMPARE(state->isFavorite(), false);
        QVERIFY(FavoritesStore::load(installation.favoritesPath()).favoriteStations().isEmpty());
    }

    // A save that fails leaves the heart showing what the file holds.
    void aFailedSaveShowsTheKeptState()
    {
        Installation installation;
        // The favourites path is placed below this plain file, so its parent is no folder and the
        // save cannot succeed.
        const QString blocker = installation.folder.write(QStringLiteral("blocker"), "not a folder");
        AppState::Collaborators collaborators = installation.collaborators();
        collaborators.favoritesURL = blocker + QStringLiteral("/favorites.json");
        collaborators.stations = QList<Station>{m_a};
        AppState state(std::move(collaborators), AppState::Mode::testing);
        state.selectStation(m_a, std::nullopt, std::nullopt, std::nullopt, std::nullopt);
        // Created after the selection, so signals sent by selecting the station are not counted.
        QSignalSpy published(&state, &AppState::isFavoriteChanged);

        state.toggleFavorite();
        QVERIFY(state.playbackMessage().value_or(QString()).startsWith(QStringLiteral("收藏保存失败：")));
        QCOMPARE(state.isFavorite(), false);
        // The value is false before and after the failed toggle, yet the signal must still come: a
        // heart that flipped on the click has to read the property again.
        QVERIFY(published.count() >= 1);
        QVERIFY(state.favoritesStore().favoriteStations().isEmpty());

        // The window is told, once while the notice waits.
        QCOMPARE(state.libraryNotices().size(), 1);
        QCOMPARE(state.libraryNotices().first().title, QStringLiteral("收藏保存失败"));
        QCOMPARE(state.libraryNotices().first().message,
                 QStringLiteral("文件无法写入\n文件位置：") + blocker + QStringLiteral("/favorites.json"));
        // The message in the player is the short form; the file's path appears in the notice
        // alone.
        QCOMPARE(*state.playbackMessage(), QStringLiteral("收藏保存失败：文件无法写入"));
        // Fails a second time while the first notice is still waiting. The count stays at 1, so
        // repeated clicks do not pile up notices.
        state.toggleFavorite();
        QCOMPARE(state.libraryNotices().size(), 1);
        state.dismissLibraryNotice();
        QVERIFY(state.libraryNotices().isEmpty());
    }

    // With an empty station list nothing is selected, so the toggle ends with a message and does
    // not create the favourites file.
    void toggleWithoutAStationSaysSo()
    {
        Installation installation;
        AppState::Collaborators collaborators = installation.collaborators();
        collaborators.stations = QList<Station>{};
        AppState state(std::move(collaborators), AppState::Mode::testing);
        state.toggleFavorite();
        QCOMPARE(state.playbackMessage(), std::optional<QString>(QStringLiteral("没有可收藏的电台")));
        QVERIFY(!QFile::exists(installation.favoritesPath()));
    }

    void groupsAssignmentAndOrderOnThePlainFile()
    {
        Installation installation;
        // Saved before the state is built, which therefore starts with a, b and c as favourites.
        FavoritesStore({m_a, m_b, m_c}, {}, {}).save(installation.favoritesPath());
        auto state = plainState(installation, m_a);

        const std::optional<FavoriteGroup> group = state->createFavoriteGroup(QStringLiteral("夜晚"));
        QVERIFY(group);
        // A name of blanks alone is refused: creating gives no group, and renaming below gives
        // false and leaves the old name.
        QCOMPARE(state->createFavoriteGroup(QStringLiteral("  ")), std::optional<FavoriteGroup>());
        QCOMPARE(state->renameFavoriteGroup(group->id, QStringLiteral(" ")), false);
        QCOMPARE(state->renameFavoriteGroup(group->id, QStringLiteral("深夜")), true);
        state->assignFavoriteStation(m_c, group->id);
        // Takes the station at index 2 to the front: a, b, c becomes c, a, b. The group given to c
        // just before must survive the move, which is checked below on the stored file.
        QCOMPARE(state->moveFavoriteStations(FavoritesStore::IndexSet{2}, 0), true);
        // The first station moved to the first place changes nothing, so the answer is false.
        QCOMPARE(state->moveFavoriteStations(FavoritesStore::IndexSet{0}, 0), false);

        const FavoritesStore stored = FavoritesStore::load(installation.favoritesPath());
        QCOMPARE(stored, state->favoritesStore());
        QCOMPARE(ids(stored.favoriteStations()), (QStringList{m_c.id, m_a.id, m_b.id}));
        QCOMPARE(stored.favoriteGroups().size(), 1);
        QCOMPARE(stored.favoriteGroups().first().name, QStringLiteral("深夜"));
        QCOMPARE(stored.groupID(m_c), std::optional<QString>(group->id));

        state->deleteFavoriteGroup(group->id);
        QVERIFY(FavoritesStore::load(installation.favoritesPath()).favoriteGroups().isEmpty());
    }

    // With a coordinator, its state is the truth: the plain file is never
    // written, a failure shows the operation's text and publishes nothing.
    void theCoordinatorPath()
    {
        Installation installation;
        AppState::Collaborators collaborators = installation.collaborators();
        collaborators.stations = QList<Station>{m_a, m_b};
        // The account client is what brings the coordinator into being. No session is stored, so
        // the library in use is the guest's.
        collaborators.accountClient = std::make_shared<AccountClient>(QUrl(QStringLiteral("http://127.0.0.1:9")));
        AppState state(std::move(collaborators), AppState::Mode::testing);
        QVERIFY(state.favoritesSyncCoordinator());
        state.selectStation(m_a, std::nullopt, std::nullopt, std::nullopt, std::nullopt);

        state.toggleFavorite();
        QCOMPARE(state.isFavorite(), true);
        // The state's store must equal the coordinator's after a change; a difference would mean
        // that two copies have drifted apart.
        QCOMPARE(state.favoritesStore(), state.favoritesSyncCoordinator()->favorites());
        QVERIFY(!QFile::exists(installation.favoritesPath()));
        // A second repository on the same folder reads the guest state from disk, independently of
        // the coordinator.
        const FavoritesSyncRepository repository(libraryRoot(installation), installation.favoritesPath());
        QCOMPARE(ids(repository.loadGuest().favorites.favoriteStations()), QStringList{m_a.id});

        const std::optional<FavoriteGroup> group = state.createFavoriteGroup(QStringLiteral("通勤"));
        QVERIFY(group);
        state.assignFavoriteStation(m_a, group->id);
        QCOMPARE(state.favoritesStore().groupID(m_a), std::optional<QString>(group->id));
        QVERIFY(state.favoritesSyncCoordinator()->state().pendingMutations.isEmpty()); // a guest queues nothing

        // Comes after the successful changes, so the guest state holds a favourite and a group
        // that the failing calls below could wrongly alter.
        blockGuestFolder(installation);
        const FavoritesStore before = state.favoritesStore();
        state.toggleFavorite();
        QVERIFY(state.playbackMessage().value_or(QString()).startsWith(QStringLiteral("收藏保存失败：")));
        QCOMPARE(state.isFavorite(), true);
        QCOMPARE(state.favoritesStore(), before);
        // A group operation reports its failure twice: through the return value and through a
        // message with its own opening, different from that of the toggle above.
        QCOMPARE(state.renameFavoriteGroup(group->id, QStringLiteral("上班")), false);
        QVERIFY(state.playbackMessage().value_or(QString()).startsWith(QStringLiteral("收藏分组保存失败：")));
    }

    // A restored account's coordinators start on its files and queue every
    // change; the guest's library is not shown as the account's.
    void aRestoredAccountQueuesItsChanges()
    {
        Installation installation;
        // Puts b in the plain file as the guest's favourite. The account must start empty all the
        // same, which is checked right after construction.
        FavoritesStore({m_b}, {}, {}).save(installation.favoritesPath());
        AppState::Collaborators collaborators = installation.collaborators();
        collaborators.stations = QList<Station>{m_a, m_b};
        collaborators.accountClient = std::make_shared<AccountClient>(QUrl(QStringLiteral("http://127.0.0.1:9")));
        collaborators.accountSessionStore = storedSession();
        AppState state(std::move(collaborators), AppState::Mode::testing);
        QCOMPARE(state.favoritesSyncCoordinator()->activeAccountID(), std::optional<QString>(QStringLiteral("acct-1")));
        QVERIFY(state.favoritesStore().favoriteStations().isEmpty());
        state.selectStation(m_a, std::nullopt, std::nullopt, std::nullopt, std::nullopt);

        state.toggleFavorite();
        const std::optional<FavoriteGroup> group = state.createFavoriteGroup(QStringLiteral("通勤"));
        state.assignFavoriteStation(m_a, group->id);
        const FavoritesSyncState saved =
            FavoritesSyncRepository(libraryRoot(installation), installation.favoritesPath()).loadAccount(QStringLiteral("acct-1"));
        QCOMPARE(saved, state.favoritesSyncCoordinator()->state());
        // Three changes leave two entries. Assigning the group replaces the entry the toggle had
        // queued for the station, and the new one stands behind the group it refers to.
        QCOMPARE(saved.pendingMutations.size(), 2); // the group, then the station with its group
        QCOMPARE(saved.pendingMutations.last().payloadIf<FavoriteStationPendingMutation>()->favorite.groupID,
                 std::optional<QString>(group->id));
    }

    // With a coordinator the guest state is written, never the plain file;
    // a failed save shows the operation's text and publishes nothing.
    void recognitionHistoryThroughTheCoordinator()
    {
        Installation installation;
        RecognitionHistoryStore legacy;
        const QUuid entry = *legacy.record(QStringLiteral("晴天"), QStringLiteral("周杰伦"), std::nullopt, std::nullopt,
                                           std::nullopt, Timestamp::fromReferenceSeconds(1000), QStringLiteral("Shazam"),
                                           std::nullopt);
        legacy.save(installation.recognitionHistoryPath());
        // Kept to show at the end that neither the failed deletion nor the clearing touched the
        // plain file.
        const QByteArray legacyBytes = installation.folder.read(QStringLiteral("recognition-history.json"));
        const RecognitionHistorySyncRepository repository(libraryRoot(installation), installation.recognitionHistoryPath());
        AppState::Collaborators collaborators = installation.collaborators();
        collaborators.accountClient = std::make_shared<AccountClient>(QUrl(QStringLiteral("http://127.0.0.1:9")));
        AppState state(std::move(collaborators), AppState::Mode::testing);
        // The entry was written to the plain file only, so the guest's history has been filled
        // from it at the start.
        QCOMPARE(state.recognitionHistoryStore().entries().size(), 1);

        blockGuestFolder(installation);
        state.deleteRecognitionHistoryEntry(entry);
        QVERIFY(state.playbackMessage().value_or(QString()).startsWith(QStringLiteral("识别历史删除失败：")));
        QCOMPARE(state.recognitionHistoryStore().entries().size(), 1);
        QCOMPARE(state.libraryNotices().size(), 1);
        QCOMPARE(state.libraryNotices().first().title, QStringLiteral("识别历史删除失败"));

        // Takes the blocking file away so that the guest folder can be created again. Otherwise
        // the clearing below would fail like the deletion.
        QVERIFY(QFile::remove(QDir(libraryRoot(installation)).filePath(QStringLiteral("guest"))));
        // Makes the entry active first, so that clearing can be seen to reset the active id as
        // well.
        state.setActiveRecognitionHistoryEntryID(entry);
        state.clearRecognitionHistory();
        QVERIFY(state.recognitionHistoryStore().entries().isEmpty());
        QCOMPARE(state.activeRecognitionHistoryEntryID(), std::optional<QUuid>());
        QVERIFY(repository.loadGuest().history.entries().isEmpty());
        QCOMPARE(installation.folder.read(QStringLiteral("recognition-history.json")), legacyBytes);
    }

    // Runs without an account client, so here the plain file itself is rewritten by each deletion
    // that finds its entry.
    void deletingRecognitionHistory()
    {
        Installation installation;
        RecognitionHistoryStore history;
        const QUuid first = *history.record(QStringLiteral("晴天"), QStringLiteral("周杰伦"), std::nullopt, std::nullopt,
                                            std::nullopt, Timestamp::fromReferenceSeconds(1000), QStringLiteral("Shazam"),
                                            std::nullopt);
        const QUuid second = *history.record(QStringLiteral("稻香"), QStringLiteral("周杰伦"), std::nullopt, std::nullopt,
                                             std::nullopt, Timestamp::fromReferenceSeconds(5000), QStringLiteral("Shazam"),
                                             std::nullopt);
        history.save(installation.recognitionHistoryPath());
        AppState state(installation.collaborators(), AppState::Mode::testing);
        // The entry that is deleted later is made active, because an active id left pointing at a
        // deleted entry would refer to nothing.
        state.setActiveRecognitionHistoryEntryID(second);
        // Read after construction, so a write made while loading would not count against the
        // deletion that follows.
        const QDateTime modified = QFileInfo(installation.recognitionHistoryPath()).lastModified();

        // An id no entry has writes nothing.
        state.deleteRecognitionHistoryEntry(QUuid::createUuid());
        QCOMPARE(QFileInfo(installation.recognitionHistoryPath()).lastModified(), modified);
        QCOMPARE(state.recognitionHistoryStore().entries().size(), 2);

        state.deleteRecognitionHistoryEntry(second);
        QCOMPARE(state.activeRecognitionHistoryEntryID(), std::optional<QUuid>());
        // The remaining entry is looked up by id in a fresh load, which shows that the right one
        // of the two was removed on disk.
        const RecognitionHistoryStore stored =
            RecognitionHistoryStore::load(installation.recognitionHistoryPath(), std::nullopt);
        QCOMPARE(stored.entries().size(), 1);
        QCOMPARE(stored.entries().first().id, first);

        state.clearRecognitionHistory();
        QVERIFY(RecognitionHistoryStore::load(installation.recognitionHistoryPath(), std::nullopt).entries().isEmpty());
        QVERIFY(state.recognitionHistoryStore().entries().isEmpty());
    }
};

ORVANE_TEST_MAIN(AppStateLibraryTest)
#include "tst_appstatelibrary.moc"
