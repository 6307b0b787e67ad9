/*
 * Tests how a repository stores the recognition history of a guest and of each account as JSON
 * state files below one folder. Each test builds its own temporary folder, puts files there
 * directly or through the repository, and then compares the returned states and the files on disk.
 * The path under test runs from a legacy history file, which migrates into the guest state, to a
 * claim that marks this state with one account's key. The caller then copies the claimed entries
 * into the account's state and saves it before the guest state is cleared.
 */
#include "OrvaneCore/Library/FavoritesSyncRepository.h"
#include "OrvaneCore/Library/RecognitionHistorySyncRepository.h"
#include "OrvaneCore/Support/Errors.h"
#include "OrvaneCore/Support/Uuid.h"

#include "Support/FileSizeLimit.h"
#include "Support/TempFolder.h"
#include "Support/TestMain.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QtTest>

using TestSupport::TempFolder;

namespace {

const QString legacyFile = QStringLiteral("recognition-history.json");
const QString guestFile = QStringLiteral("AccountLibrary/guest/recognition-history-state.json");

// Reads from the source tree, whose path is joined in at compile time. A missing fixture ends the
// whole run through qFatal, so no test goes on with empty bytes.
QByteArray fixture(const char *name)
{
    QFile file(QStringLiteral(ORVANE_SOURCE_DIR "/Tests/OrvaneCore/Library/Fixtures/") + QString::fromUtf8(name));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", name);
    return file.readAll();
}

// Two repositories made for the same folder work on the same files, which lets a test write
// without a limit and read back with one.
RecognitionHistorySyncRepository makeRepository(const TempFolder &folder, std::optional<qsizetype> limit = std::nullopt)
{
    return RecognitionHistorySyncRepository(folder.filePath(QStringLiteral("AccountLibrary")), folder.filePath(legacyFile),
                                            limit);
}

RecognizedSongHistoryEntry song(const char *title, double referenceSeconds)
{
    return RecognizedSongHistoryEntry{Uuid::make(), QString::fromUtf8(title), QStringLiteral("artist"), std::nullopt,
                                      std::nullopt, std::nullopt, Timestamp::fromReferenceSeconds(referenceSeconds),
                                      QStringLiteral("shazam"), std::nullopt, std::nullopt};
}

// Every file and folder below the temporary folder, as relative paths.
QStringList contents(const TempFolder &folder)
{
    QStringList paths;
    QDir root(folder.path());
    // Hidden entries count too, so a leftover dot file would be found. Without NoDotAndDotDot the
    // walk would queue the folder itself and its parent and never end.
    const auto filters = QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden;
    QList<QString> pending{folder.path()};
    while (!pending.isEmpty()) {
        const QDir dir(pending.takeFirst());
        for (const auto &info : dir.entryInfoList(filters)) {
            paths.append(root.relativeFilePath(info.filePath()));
            if (info.isDir())
                pending.append(info.filePath());
        }
    }
    paths.sort();
    return paths;
}

} // namespace

// The class has no fields and each slot makes its own folder, so the tests do not depend on the
// order they run in.
class RecognitionHistorySyncRepositoryTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The first load without a guest file reads the legacy file and writes the guest file at once;
    // later loads use the guest file alone.
    void legacyHistoryMigratesOnce()
    {
        TempFolder folder;
        folder.write(legacyFile, fixture("recognition-history.json"));
        const auto repository = makeRepository(folder);

        const RecognitionHistorySyncState guest = repository.loadGuest();
        QCOMPARE(guest.history, RecognitionHistoryStore::load(folder.filePath(legacyFile), std::nullopt));
        QCOMPARE(guest.history.entries().size(), 3);
        QVERIFY(guest.pendingMutations.isEmpty());
        QVERIFY(!guest.migrationAccountKey);
        QCOMPARE(guest.generation, 0);
        QCOMPARE(guest.cursor, 0);
        QVERIFY(folder.exists(guestFile));
        QCOMPARE(RecognitionHistorySyncState::decoded(folder.read(guestFile)), guest);
        // Migration copies: the legacy file stays byte for byte as it was.
        QCOMPARE(folder.read(legacyFile), fixture("recognition-history.json"));

        // The guest file wins from now on, whatever the legacy file holds.
        folder.write(legacyFile, "[]");
        QCOMPARE(repository.loadGuest(), guest);
        // Text that is not JSON would make a load of the legacy file throw, so an equal state
        // shows that the file is no longer parsed.
        folder.write(legacyFile, "not JSON");
        QCOMPARE(repository.loadGuest(), guest);
    }

    void nothingToLoadWritesNothing()
    {
        TempFolder folder;
        const auto repository = makeRepository(folder, 50);
        // The second round would differ if the first load had left a file behind, and the listing
        // at the end also catches empty folders.
        for (int i = 0; i < 2; ++i) {
            const auto guest = repository.loadGuest();
            QCOMPARE(guest, repository.emptyState());
            QCOMPARE(guest.history.limit(), std::optional<qsizetype>(50));
            QCOMPARE(guest.history.dedupeWindow(), 600.0);
        }
        QCOMPARE(repository.loadAccount(QStringLiteral("listener-1")), repository.emptyState());
        QCOMPARE(repository.claimGuest(QStringLiteral("listener-1")), std::nullopt);
        repository.clearClaimedGuest(QStringLiteral("listener-1"));
        QCOMPARE(contents(folder), QStringList());
    }

    void guestGoesToTheFirstAccountOnly()
    {
        TempFolder folder;
        folder.write(legacyFile, fixture("recognition-history.json"));
        const auto repository = makeRepository(folder);
        const auto guest = repository.loadGuest();

        const auto claimed = repository.claimGuest(QStringLiteral("Listener-42"));
        QVERIFY(claimed);
        QCOMPARE(claimed->migrationAccountKey, std::optional<QString>(repository.accountKey(QStringLiteral("Listener-42"))));
        QCOMPARE(claimed->history, guest.history);
        QCOMPARE(repository.loadGuest(), *claimed);

        // The same account may claim again; another one gets nothing.
        const QByteArray marked = folder.read(guestFile);
        QCOMPARE(repository.claimGuest(QStringLiteral("Listener-42")), claimed);
        QCOMPARE(folder.read(guestFile), marked);
        // Account ids are compared exactly: a small first letter gives another key and so another
        // account.
        QCOMPARE(repository.claimGuest(QStringLiteral("listener-42")), std::nullopt);

        // Clearing under an account that does not hold the claim leaves the file untouched and
        // throws nothing.
        repository.clearClaimedGuest(QStringLiteral("listener-42"));
        QCOMPARE(folder.read(guestFile), marked);

        // The account's own state, in the folder named by its key.
        RecognitionHistorySyncState account = repository.loadAccount(QStringLiteral("Listener-42"));
        QCOMPARE(account, repository.emptyState());
        // Loading an account that has no file gives the empty state and does not create a folder
        // for it.
        QVERIFY(!folder.exists(QStringLiteral("AccountLibrary/accounts")));
        // The claimed entries go into the account's history and into its queue, each under a new
        // mutation id. This and the save must come before clearClaimedGuest, which empties the
        // guest state.
        for (const auto &entry : claimed->history.entries()) {
            account.history.record(entry);
            account.enqueue(entry, Uuid::make());
        }
        account.cursor = 9;
        repository.save(account, QStringLiteral("Listener-42"));
        QCOMPARE(repository.loadAccount(QStringLiteral("Listener-42")), account);

        repository.clearClaimedGuest(QStringLiteral("Listener-42"));
        QCOMPARE(repository.loadGuest(), repository.emptyState());
        // The cleared guest file stays in place with an empty state. Were it removed, the next
        // load would find no guest file and migrate the three legacy entries a second time.
        QCOMPARE(RecognitionHistorySyncState::decoded(folder.read(guestFile)), repository.emptyState());
        QCOMPARE(repository.claimGuest(QStringLiteral("Listener-42")), std::nullopt);
        QCOMPARE(repository.claimGuest(QStringLiteral("someone else")), std::nullopt);
        QCOMPARE(repository.loadAccount(QStringLiteral("Listener-42")), account);
    }

    void onlyAPendingClearCanBeClaimed()
    {
        TempFolder folder;
        const auto repository = makeRepository(folder);
        RecognitionHistorySyncState guest = repository.emptyState();
        guest.history.record(song("晴天", 760000000));
        // The clear empties the history, so the queued mutation is all that is left for the claim
        // to carry.
        guest.enqueueClear(Uuid::make());
        QVERIFY(guest.history.entries().isEmpty());
        repository.saveGuest(guest);

        const auto claimed = repository.claimGuest(QStringLiteral("a"));
        QVERIFY(claimed);
        QVERIFY(claimed->pendingClear());

        // Counters and a retry time alone are no content.
        TempFolder other;
        const auto second = makeRepository(other);
        RecognitionHistorySyncState counters = second.emptyState();
        counters.cursor = 5;
        counters.generation = 2;
        counters.recordSyncFailure(Timestamp::fromReferenceSeconds(1));
        second.saveGuest(counters);
        const QByteArray written = other.read(guestFile);
        QCOMPARE(second.claimGuest(QStringLiteral("a")), std::nullopt);
        // A claim that gives nothing must not mark the file either, so its bytes stay the same.
        QCOMPARE(other.read(guestFile), written);
    }

    void accountFolders()
    {
        TempFolder folder;
        const auto repository = makeRepository(folder);
        const QString first = repository.accountStateURL(QStringLiteral("user@example.com"));
        const QString second = repository.accountStateURL(QStringLiteral("User@example.com"));
        QVERIFY(first != second);

        // The account folder is named by 64 small hex digits, the 32 bytes of a SHA-256 hash, so
        // characters such as @ do not show up in the path.
        const QRegularExpression form(QStringLiteral("/AccountLibrary/accounts/([0-9a-f]{64})/recognition-history-state.json$"));
        for (const QString &path : {first, second}) {
            const auto match = form.match(path);
            QVERIFY2(match.hasMatch(), qPrintable(path));
            QVERIFY(path.startsWith(folder.path()));
        }
        // SHA-256 of "abc".
        QCOMPARE(repository.accountKey(QStringLiteral("abc")),
                 QStringLiteral("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));

        // Both libraries of one account share its folder.
        repository.save(repository.emptyState(), QStringLiteral("abc"));
        const FavoritesSyncRepository favorites(folder.filePath(QStringLiteral("AccountLibrary")),
                                                folder.filePath(QStringLiteral("favorites.json")));
        favorites.save(FavoritesSyncState(), QStringLiteral("abc"));
        const QString accountFolder = QStringLiteral("AccountLibrary/accounts/") + repository.accountKey(QStringLiteral("abc"));
        QCOMPARE(QDir(folder.filePath(accountFolder)).entryList(QDir::Files),
                 (QStringList{QStringLiteral("favorites-state.json"), QStringLiteral("recognition-history-state.json")}));
    }

    void limitAppliesToEveryHistory()
    {
        TempFolder folder;
        folder.write(legacyFile, fixture("recognition-history.json"));
        const auto repository = makeRepository(folder, 2);

        const auto guest = repository.loadGuest();
        QCOMPARE(guest.history.entries().size(), 2);
        QCOMPARE(guest.history.limit(), std::optional<qsizetype>(2));

        // A file written with more entries than the limit keeps the newest.
        const auto unlimited = makeRepository(folder);
        RecognitionHistorySyncState many = unlimited.emptyState();
        // The four recognitions of one title lie 1000 seconds apart, beyond the dedupe window of
        // 600, so they stay four entries. The newest two, at 760003000 and 760002000, are what a
        // limit of 2 keeps.
        for (int i = 0; i < 4; ++i)
            many.history.record(song("歌", 760000000 + i * 1000.0));
        many.generation = 3;
        unlimited.save(many, QStringLiteral("a"));
        const auto limited = repository.loadAccount(QStringLiteral("a"));
        QCOMPARE(limited.history.entries(), many.history.entries().first(2));
        QCOMPARE(limited.generation, 3);
        // The limited load did not shorten the file: all four entries are still there for a reader
        // without a limit.
        QCOMPARE(unlimited.loadAccount(QStringLiteral("a")), many);
    }

    // An unreadable guest file is an error in loading, claiming and clearing alike. There is no
    // fallback to the legacy file, although a readable one is present here.
    void corruptGuestFileFailsEverything()
    {
        TempFolder folder;
        folder.write(legacyFile, fixture("recognition-history.json"));
        folder.write(guestFile, "{\"entries\": [");
        const auto repository = makeRepository(folder);
        QVERIFY_THROWS_EXCEPTION(DecodingError, repository.loadGuest());
        QVERIFY_THROWS_EXCEPTION(DecodingError, repository.claimGuest(QStringLiteral("a")));
        QVERIFY_THROWS_EXCEPTION(DecodingError, repository.clearClaimedGuest(QStringLiteral("a")));
        QCOMPARE(folder.read(guestFile), QByteArray("{\"entries\": ["));

        // Saving over it keeps the unreadable file beside the new one.
        repository.saveGuest(repository.emptyState());
        QCOMPARE(repository.loadGuest(), repository.emptyState());
        const QStringList aside = QDir(folder.filePath(QStringLiteral("AccountLibrary/guest")))
                                      .entryList({QStringLiteral("recognition-history-state.json.unreadable-*")});
        QCOMPARE(aside.size(), 1);
    }

    void failedMigrationLeavesNoGuestFile()
    {
        TempFolder folder;
        // This is valid JSON, but the entry has a number as its id and lacks the other fields.
        folder.write(legacyFile, "[{\"id\": 1}]");
        const auto repository = makeRepository(folder);
        QVERIFY_THROWS_EXCEPTION(DecodingError, repository.loadGuest());
        QVERIFY(!folder.exists(guestFile));

        // A write that fails: the migration fails and is tried again later.
        folder.write(legacyFile, fixture("recognition-history.json"));
        {
            // The limit holds only until the end of this block, so the load after it can write
            // again.
            TestSupport::FileSizeLimit limit(16);
            if (!limit.isActive())
                QSKIP("cannot lower the file size limit");
            QVERIFY_THROWS_EXCEPTION(FileError, repository.loadGuest());
        }
        // No partly written guest file may remain: the next load would find it and fail to decode
        // it instead of starting the migration again.
        QVERIFY(!folder.exists(guestFile));
        QCOMPARE(repository.loadGuest().history.entries().size(), 3);
        QVERIFY(folder.exists(guestFile));
    }
};

ORVANE_TEST_GUILESS_MAIN(RecognitionHistorySyncRepositoryTest)
#include "tst_recognitionhistorysyncrepository.moc"
