/*
 * Runs the favourites repository against real files in a temporary folder and checks what it
 * returns as well as what it leaves on disk. The main path goes from a legacy file to the guest
 * state, from there to the account that claims it, and ends when the claimed guest state is
 * cleared. Those steps depend on their order, because each reads files left by the one before. The
 * other tests cover a legacy file that is a bare array, which guest content can be claimed, a
 * guest file that does not decode, and an account save that fails halfway. Each test that touches
 * files has its own folder, so no state passes between tests.
 */
#include "OrvaneCore/Library/FavoritesSyncRepository.h"
#include "OrvaneCore/Support/Errors.h"

#include "Support/FileSizeLimit.h"
#include "Support/TempFolder.h"
#include "Support/TestMain.h"
#include "Support/TestStation.h"

#include <QDir>
#include <QtTest>

using TestSupport::TempFolder;

namespace {

// Legacy file in its object form. B is the second station and the one assigned to group G, so
// reading index 1 back shows that the assignment survived the migration.
const QByteArray legacyObject(
    "{\"favoriteStations\":[{\"id\":\"A\",\"name\":\"甲\",\"streamURL\":\"http://a.example/live\",\"tags\":[]},"
    "{\"id\":\"B\",\"name\":\"乙\",\"streamURL\":\"http://b.example/live\",\"tags\":[\"jazz\"]}],"
    "\"favoriteGroups\":[{\"id\":\"G\",\"name\":\"晚上\",\"createdAt\":760000000.123456}],"
    "\"favoriteGroupAssignments\":{\"B\":\"G\"}}");

// Spelled out as a literal, not computed, so a change in how the key is derived from the account
// name fails here instead of quietly moving the account folder.
const QString keyA = QStringLiteral("6c309f86803a3baf5bc7e161363ac678b0479d6264e527f486bfa0f9f1645422"); // "Listener-42"

// Neither path is created here: a test that needs a legacy or guest file writes it first, and the
// others start with nothing on disk.
FavoritesSyncRepository makeRepository(const TempFolder &folder)
{
    return FavoritesSyncRepository(folder.filePath(QStringLiteral("AccountLibrary")), folder.filePath(QStringLiteral("favorites.json")));
}

const QString guestFile = QStringLiteral("AccountLibrary/guest/favorites-state.json");

} // namespace

class FavoritesSyncRepositoryTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Follows one library through the whole migration: load as guest, claim, save as account,
    // clear.
    void legacyFavoritesReachTheFirstAccount()
    {
        TempFolder folder;
        folder.write(QStringLiteral("favorites.json"), legacyObject);
        const auto repository = makeRepository(folder);

        const FavoritesSyncState guest = repository.loadGuest();
        // The legacy file read directly gives the expected value, so the migration must neither
        // drop nor alter anything that the store itself can read.
        QCOMPARE(guest.favorites, FavoritesStore::load(folder.filePath(QStringLiteral("favorites.json"))));
        QCOMPARE(guest.favorites.groupID(guest.favorites.favoriteStations().at(1)), std::optional<QString>(QStringLiteral("G")));
        QVERIFY(guest.pendingMutations.isEmpty());
        QVERIFY(!guest.migrationAccountKey);
        // Loading alone has already written the guest file, while the legacy file keeps its exact
        // bytes.
        QCOMPARE(FavoritesSyncState::fromFileBytes(folder.read(guestFile)), guest);
        QCOMPARE(folder.read(QStringLiteral("favorites.json")), legacyObject);

        // Later changes to the legacy file are not seen.
        folder.write(QStringLiteral("favorites.json"), "[]");
        // The guest file now exists and takes precedence. If the legacy file were read again, its
        // empty array would wipe out both stations.
        QCOMPARE(repository.loadGuest(), guest);

        const auto claimed = repository.claimGuest(QStringLiteral("Listener-42"));
        QVERIFY(claimed);
        QCOMPARE(claimed->migrationAccountKey, std::optional<QString>(keyA));
        QCOMPARE(claimed->favorites, guest.favorites);
        // The claim is on disk too, not just in the returned copy, so it still holds after a
        // restart.
        QCOMPARE(repository.loadGuest().migrationAccountKey, std::optional<QString>(keyA));

        // The account keeps its own file in the folder named by its key.
        FavoritesSyncState account = repository.loadAccount(QStringLiteral("Listener-42"));
        // Loading an account that has no file gives a state but creates no folder. Claiming has
        // not written there either; the caller copies the favourites over and saves them.
        QVERIFY(!folder.exists(QStringLiteral("AccountLibrary/accounts")));
        account.favorites = claimed->favorites;
        account.cursor = 77;
        repository.save(account, QStringLiteral("Listener-42"));
        const QString accountFile = QStringLiteral("AccountLibrary/accounts/") + keyA + QStringLiteral("/favorites-state.json");
        QCOMPARE(repository.accountStateURL(QStringLiteral("Listener-42")), folder.filePath(accountFile));
        QCOMPARE(FavoritesSyncState::fromFileBytes(folder.read(accountFile)), account);

        // Account names are case-sensitive. The lower-case spelling is another account, so it can
        // neither take a guest state already claimed by "Listener-42" nor see that account's file.
        QVERIFY(!repository.claimGuest(QStringLiteral("listener-42")));
        QCOMPARE(repository.loadAccount(QStringLiteral("listener-42")), FavoritesSyncState());

        // Clearing leaves a guest file holding a default state instead of deleting it. With the
        // file gone, the next guest load could import the legacy file again.
        repository.clearClaimedGuest(QStringLiteral("Listener-42"));
        QCOMPARE(FavoritesSyncState::fromFileBytes(folder.read(guestFile)), FavoritesSyncState());
        QCOMPARE(repository.loadAccount(QStringLiteral("Listener-42")), account);
    }

    void bareArrayLegacyFileMigratesUngrouped()
    {
        TempFolder folder;
        folder.write(QStringLiteral("favorites.json"),
                     "[{\"id\":\"A\",\"name\":\"甲\",\"streamURL\":\"http://a\",\"tags\":[]},"
                     "{\"id\":\"C\",\"name\":\"丙\",\"streamURL\":\"http://a\",\"tags\":[]}]");
        const auto guest = makeRepository(folder).loadGuest();
        QCOMPARE(guest.favorites.favoriteStations().size(), 1);
        QVERIFY(guest.favorites.favoriteGroups().isEmpty());
        // An empty optional asks for the stations that belong to no group.
        QCOMPARE(guest.favorites.favoriteStations(std::optional<QString>()).size(), 1);
    }

    // A station, a group or a queued mutation is enough on its own to make the guest state
    // claimable. Sync bookkeeping is not: cursor 5 with generation 2 leaves nothing to hand over.
    void whatCountsAsGuestContent_data()
    {
        QTest::addColumn<QByteArray>("guest");
        QTest::addColumn<bool>("claimable");
        QTest::newRow("nothing") << QByteArray("{\"cursor\":5,\"generation\":2}") << false;
        QTest::newRow("a group only")
            << QByteArray("{\"favoriteGroups\":[{\"id\":\"G\",\"name\":\"n\",\"createdAt\":1.5}]}") << true;
        QTest::newRow("a pending deletion only")
            << QByteArray("{\"pendingMutations\":[{\"deleteStation\":{\"_0\":{\"mutationID\":\"0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D\",\"id\":\"A\"}}}]}")
            << true;
        QTest::newRow("a favourite") << QByteArray("{\"favoriteStations\":[{\"id\":\"A\",\"name\":\"甲\",\"streamURL\":\"http://a\",\"tags\":[]}]}")
                                     << true;
    }

    void whatCountsAsGuestContent()
    {
        QFETCH(QByteArray, guest);
        QFETCH(bool, claimable);
        TempFolder folder;
        folder.write(guestFile, guest);
        const auto repository = makeRepository(folder);
        QCOMPARE(repository.claimGuest(QStringLiteral("Listener-42")).has_value(), claimable);
        // A successful claim must change the file, since it records the account key. A refused one
        // must leave the bytes as they were.
        QCOMPARE(folder.read(guestFile) == guest, !claimable);
    }

    void corruptGuestFileWinsOverTheLegacyFile()
    {
        TempFolder folder;
        folder.write(QStringLiteral("favorites.json"), legacyObject);
        // Valid JSON, but the id is a number. The error must reach the caller, because falling
        // back to the legacy file would hide the damaged guest state.
        folder.write(guestFile, "{\"favoriteStations\":[{\"id\":1}]}");
        const auto repository = makeRepository(folder);
        QVERIFY_THROWS_EXCEPTION(DecodingError, repository.loadGuest());
        QVERIFY_THROWS_EXCEPTION(DecodingError, repository.claimGuest(QStringLiteral("Listener-42")));

        // A later save keeps the unreadable file aside instead of destroying it.
        repository.saveGuest(FavoritesSyncState());
        // The suffix after "unreadable-" is not fixed, so the file is found by pattern and its
        // content compared afterwards.
        const QStringList aside = QDir(folder.filePath(QStringLiteral("AccountLibrary/guest")))
                                      .entryList({QStringLiteral("favorites-state.json.unreadable-*")}, QDir::Files);
        QCOMPARE(aside.size(), 1);
        QCOMPARE(folder.read(QStringLiteral("AccountLibrary/guest/") + aside.first()), QByteArray("{\"favoriteStations\":[{\"id\":1}]}"));
        QCOMPARE(repository.loadGuest(), FavoritesSyncState());
    }

    void failedAccountWriteKeepsTheOldFile()
    {
        TempFolder folder;
        const auto repository = makeRepository(folder);
        FavoritesSyncState state;
        state.cursor = 3;
        repository.save(state, QStringLiteral("Listener-42"));
        const QString file = QStringLiteral("AccountLibrary/accounts/") + keyA + QStringLiteral("/favorites-state.json");
        const QByteArray before = folder.read(file);

        FavoritesSyncState bigger = state;
        bigger.favorites.add(TestSupport::makeStation(QStringLiteral("A"), QStringLiteral("甲"),
                                                      QStringLiteral("http://a.example/live")));
        {
            // The limit equals the size of the old file. The state with one more station needs
            // more bytes, so its write fails partway. The block ends the limit before the checks
            // that follow.
            TestSupport::FileSizeLimit limit(before.size());
            QVERIFY(limit.isActive());
            QVERIFY_THROWS_EXCEPTION(FileError, repository.save(bigger, QStringLiteral("Listener-42")));
        }
        QCOMPARE(folder.read(file), before);
        QCOMPARE(repository.loadAccount(QStringLiteral("Listener-42")), state);
    }
};

// The Q_OBJECT class is defined in this .cpp, so the moc output has to be included below for the
// test to link.
ORVANE_TEST_GUILESS_MAIN(FavoritesSyncRepositoryTest)
#include "tst_favoritessyncrepository.moc"
