/*
 * Checks the rules for keeping a guest state and separate account states in files, using a small
 * note list as the state type. Each test makes a temporary folder and a repository over it, then
 * compares what the repository returns with the bytes and file names on disk. A guest state can
 * come from an older file, be claimed by one account, and be cleared once that account has taken
 * it over. Failures are provoked with damaged files and with a file size limit, and must leave the
 * existing data readable or untouched.
 */
#include "OrvaneCore/Library/SyncStateRepository.h"
#include "OrvaneCore/Support/Errors.h"
#include "OrvaneCore/Support/Json.h"

#include "Support/FileSizeLimit.h"
#include "Support/TempFolder.h"
#include "Support/TestMain.h"

#include <QDir>
#include <QtTest>

using TestSupport::TempFolder;

namespace {

// A minimal library state: enough to drive the shared repository rules.
struct NoteState
{
    QStringList notes;
    // Unset while nobody has claimed the state; after a claim it holds the key of the claiming
    // account, not the account ID itself.
    std::optional<QString> migrationAccountKey;
    // The tests compare whole states with QCOMPARE, so a field added here is compared as well.
    bool operator==(const NoteState &) const = default;
};

const QString stateFileName = QStringLiteral("notes-state.json");

// Throws DecodingError if the bytes are not JSON or "notes" is not a list of strings. The
// repository relies on such a throw to tell an unreadable file from an empty state.
NoteState decodeNotes(const QByteArray &bytes)
{
    const QJsonObject object = Json::parseObject(bytes);
    return NoteState{Json::requireStringList(object, u"notes"), Json::optionalString(object, u"migrationAccountKey")};
}

QByteArray encodeNotes(const NoteState &state)
{
    QJsonObject object{{QStringLiteral("notes"), Json::fromStringList(state.notes)}};
    Json::putOptional(object, QStringLiteral("migrationAccountKey"), state.migrationAccountKey);
    return Json::serialize(object);
}

// Describes the state type to the repository through functions, so the repository itself needs to
// know nothing about notes. Nothing is created on disk until a state is written.
SyncStateRepository<NoteState> makeRepository(const TempFolder &folder)
{
    const QString legacyPath = folder.filePath(QStringLiteral("notes.json"));
    SyncStateRepository<NoteState>::Format format;
    format.fileName = stateFileName;
    format.emptyState = [] { return NoteState{}; };
    format.decode = decodeNotes;
    format.encode = encodeNotes;
    // Decides whether there is anything to claim. The account key does not count as content, only
    // the notes do.
    format.hasContent = [](const NoteState &state) { return !state.notes.isEmpty(); };
    // The path is captured by value because the function object outlives this call. No old file
    // means no migration, whereas a damaged one throws, so the two cases stay distinct.
    format.migrateLegacy = [legacyPath]() -> std::optional<NoteState> {
        const auto bytes = AtomicFile::readIfExists(legacyPath);
        if (!bytes)
            return std::nullopt;
        QStringList notes;
        for (const auto &note : Json::decodeList(Json::parseArray(*bytes), Json::toString))
            notes.append(note);
        return NoteState{notes, std::nullopt};
    };
    // A pointer to the member lets the repository read and set the claim in a type it otherwise
    // treats as opaque.
    format.migrationAccountKey = &NoteState::migrationAccountKey;
    return SyncStateRepository<NoteState>(folder.filePath(QStringLiteral("AccountLibrary")), format);
}

const QString guestFile = QStringLiteral("AccountLibrary/guest/notes-state.json");

// Hidden files are included so that a leftover temporary file with a leading dot would also be
// noticed.
QStringList filesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

} // namespace

class SyncStateRepositoryTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void loadGuestWithoutAnyFileWritesNothing()
    {
        TempFolder folder;
        const auto repository = makeRepository(folder);
        QCOMPARE(repository.loadGuest(), NoteState{});
        QCOMPARE(repository.loadGuest(), NoteState{});
        // Loading twice must not even create the folder; an empty state is returned without being
        // stored.
        QVERIFY(!folder.exists(QStringLiteral("AccountLibrary")));
    }

    void loadGuestMigratesTheLegacyFileOnce()
    {
        TempFolder folder;
        const QByteArray legacy = "[\"first\",\"second\"]";
        folder.write(QStringLiteral("notes.json"), legacy);
        const auto repository = makeRepository(folder);

        const NoteState expected{{QStringLiteral("first"), QStringLiteral("second")}, std::nullopt};
        QCOMPARE(repository.loadGuest(), expected);
        QVERIFY(folder.exists(guestFile));
        QCOMPARE(decodeNotes(folder.read(guestFile)), expected);
        // Migration copies: the old file keeps its exact bytes.
        QCOMPARE(folder.read(QStringLiteral("notes.json")), legacy);

        // Once the guest file exists, the legacy file is never read again.
        folder.write(QStringLiteral("notes.json"), "[\"changed\"]");
        QCOMPARE(repository.loadGuest(), expected);
    }

    void failedMigrationLeavesNoGuestFile()
    {
        TempFolder folder;
        // The second item is a number, so decoding fails halfway. The good first item must not end
        // up in a guest file, since that file would stop any later migration and lose the rest.
        folder.write(QStringLiteral("notes.json"), "[\"first\", 2]");
        const auto repository = makeRepository(folder);
        QVERIFY_THROWS_EXCEPTION(DecodingError, repository.loadGuest());
        QVERIFY(!folder.exists(guestFile));

        // The write of the migrated state fails: still no guest file, and the
        // next load tries the migration again.
        folder.write(QStringLiteral("notes.json"), "[\"a note long enough to pass the size limit\"]");
        {
            // Eight bytes are fewer than the encoded state needs, so the write fails after
            // decoding has succeeded. The inner block ends the limit before the load below, which
            // has to be able to write.
            TestSupport::FileSizeLimit limit(8);
            QVERIFY(limit.isActive());
            QVERIFY_THROWS_EXCEPTION(FileError, repository.loadGuest());
        }
        QVERIFY(!folder.exists(guestFile));
        QCOMPARE(repository.loadGuest().notes, QStringList{QStringLiteral("a note long enough to pass the size limit")});
        QVERIFY(folder.exists(guestFile));
    }

    // A damaged guest file is not treated as a missing one. Although a valid old file lies beside
    // it, loading, claiming and clearing all throw, and the damaged bytes stay in place under the
    // same name.
    void unreadableGuestFileFailsEveryGuestOperation()
    {
        TempFolder folder;
        folder.write(QStringLiteral("notes.json"), "[\"legacy\"]");
        folder.write(guestFile, "{\"notes\": [");
        const auto repository = makeRepository(folder);

        QVERIFY_THROWS_EXCEPTION(DecodingError, repository.loadGuest());
        QVERIFY_THROWS_EXCEPTION(DecodingError, repository.claimGuest(QStringLiteral("A")));
        QVERIFY_THROWS_EXCEPTION(DecodingError, repository.clearClaimedGuest(QStringLiteral("A")));
        QCOMPARE(folder.read(guestFile), QByteArray("{\"notes\": ["));
        QCOMPARE(filesIn(folder.filePath(QStringLiteral("AccountLibrary/guest"))), QStringList{stateFileName});
    }

    void guestStateGoesToTheFirstClaimingAccountOnly()
    {
        TempFolder folder;
        const auto repository = makeRepository(folder);
        const NoteState guest{{QStringLiteral("kept")}, std::nullopt};
        repository.saveGuest(guest);

        // The claim is recorded as the derived key, so the expected value has to go through the
        // same function.
        const QString keyA = AccountLibrary::accountKey(QStringLiteral("A"));
        const auto claimed = repository.claimGuest(QStringLiteral("A"));
        QVERIFY(claimed);
        QCOMPARE(claimed->notes, guest.notes);
        QCOMPARE(claimed->migrationAccountKey, std::optional<QString>(keyA));
        const QByteArray claimedFile = folder.read(guestFile);
        // The claim is already on disk when the call returns, so a hand-over that stops afterwards
        // can be taken up again by the same account.
        QCOMPARE(decodeNotes(claimedFile), *claimed);

        // The same account may claim again (an interrupted hand-over).
        QCOMPARE(repository.claimGuest(QStringLiteral("A")), claimed);
        QVERIFY(!repository.claimGuest(QStringLiteral("B")));
        // Account IDs are case-sensitive: "a" is a different account from "A" and gets nothing.
        QVERIFY(!repository.claimGuest(QStringLiteral("a")));

        // Clearing by an account that does not hold the claim is silently ignored. Otherwise it
        // could delete notes that the first account has not saved yet.
        repository.clearClaimedGuest(QStringLiteral("B"));
        QCOMPARE(folder.read(guestFile), claimedFile);

        repository.clearClaimedGuest(QStringLiteral("A"));
        // The file remains, but holds the empty state without a claim. Because it still exists,
        // the old file is not migrated a second time.
        QCOMPARE(decodeNotes(folder.read(guestFile)), NoteState{});
        QVERIFY(!repository.claimGuest(QStringLiteral("A")));
        QVERIFY(!repository.claimGuest(QStringLiteral("B")));
    }

    void guestWithoutContentIsNotClaimed()
    {
        TempFolder folder;
        const auto repository = makeRepository(folder);
        QVERIFY(!repository.claimGuest(QStringLiteral("A")));
        // A refused claim writes nothing, whether the guest file is missing, as here, or holds no
        // notes, as below.
        QVERIFY(!folder.exists(QStringLiteral("AccountLibrary")));

        repository.saveGuest(NoteState{});
        const QByteArray before = folder.read(guestFile);
        QVERIFY(!repository.claimGuest(QStringLiteral("A")));
        QCOMPARE(folder.read(guestFile), before);
    }

    void clearWithoutClaimChangesNothing()
    {
        TempFolder folder;
        const auto repository = makeRepository(folder);
        // These notes belong to nobody yet, so clearing them would lose the only copy.
        repository.saveGuest(NoteState{{QStringLiteral("unclaimed")}, std::nullopt});
        const QByteArray before = folder.read(guestFile);
        repository.clearClaimedGuest(QStringLiteral("A"));
        QCOMPARE(folder.read(guestFile), before);
    }

    void accountKey_data()
    {
        QTest::addColumn<QString>("accountID");
        QTest::addColumn<QString>("key");
        // The key is the SHA-256 digest of the ID in UTF-8, written as 64 lower-case hex digits.
        // Existing account folders are named after it, so another digest or encoding would leave
        // their states unfound.
        QTest::newRow("abc") << "abc" << "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
        QTest::newRow("empty") << "" << "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
        QTest::newRow("mixed case") << "Listener-42" << "6c309f86803a3baf5bc7e161363ac678b0479d6264e527f486bfa0f9f1645422";
        QTest::newRow("lower case") << "listener-42" << "6089ea7cc4ab6b936e58b594491db2bffeab44a2312b923677c13c4889ac5b91";
        QTest::newRow("utf-8") << QStringLiteral("用户") << "0d0e1a86b3aa787709b00329fcd32b5baf036c87067c8d6c27a466675cb6b355";
    }

    void accountKey()
    {
        QFETCH(QString, accountID);
        QFETCH(QString, key);
        QCOMPARE(AccountLibrary::accountKey(accountID), key);

        TempFolder folder;
        const auto repository = makeRepository(folder);
        // The hashed key names the folder, so characters in an ID that are not allowed in paths do
        // no harm.
        QCOMPARE(repository.accountStatePath(accountID),
                 folder.filePath(QStringLiteral("AccountLibrary/accounts/") + key + QStringLiteral("/notes-state.json")));
    }

    void accountStatesAreKeptApart()
    {
        TempFolder folder;
        const auto repository = makeRepository(folder);
        QCOMPARE(repository.loadAccount(QStringLiteral("Listener-42")), NoteState{});
        QVERIFY(!folder.exists(QStringLiteral("AccountLibrary")));

        const NoteState upper{{QStringLiteral("upper")}, std::nullopt};
        const NoteState lower{{QStringLiteral("lower")}, std::nullopt};
        repository.save(upper, QStringLiteral("Listener-42"));
        repository.save(lower, QStringLiteral("listener-42"));
        QCOMPARE(repository.loadAccount(QStringLiteral("Listener-42")), upper);
        QCOMPARE(repository.loadAccount(QStringLiteral("listener-42")), lower);
        // IDs that differ only in case get two unrelated digests and so two folders, even on a
        // file system that ignores case.
        QCOMPARE(QDir(folder.filePath(QStringLiteral("AccountLibrary/accounts"))).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 2);
        // Account states are not the guest's.
        QCOMPARE(repository.loadGuest(), NoteState{});
    }

    // Guest and account states are saved through different methods, so both have to keep this
    // promise.
    void failedWriteLeavesTheOldFileWhole_data()
    {
        QTest::addColumn<bool>("guest");
        QTest::newRow("guest") << true;
        QTest::newRow("account") << false;
    }

    void failedWriteLeavesTheOldFileWhole()
    {
        QFETCH(bool, guest);
        TempFolder folder;
        const auto repository = makeRepository(folder);
        const QString account = QStringLiteral("A");
        const NoteState old{{QStringLiteral("old")}, std::nullopt};
        const NoteState bigger{{QStringLiteral("a new note that does not fit under the limit")}, std::nullopt};
        const QString path = guest ? repository.guestStatePath() : repository.accountStatePath(account);
        auto save = [&](const NoteState &state) {
            if (guest)
                repository.saveGuest(state);
            else
                repository.save(state, account);
        };
        save(old);
        // The repository returns a full path, while the folder helper reads relative to its own
        // root.
        const QByteArray before = folder.read(QDir(folder.path()).relativeFilePath(path));
        {
            // The new note has 44 characters against 3 in the old one, so its file grows by 41
            // bytes and cannot fit into the 4 spare ones.
            TestSupport::FileSizeLimit limit(before.size() + 4);
            QVERIFY(limit.isActive());
            QVERIFY_THROWS_EXCEPTION(FileError, save(bigger));
        }
        QCOMPARE(folder.read(QDir(folder.path()).relativeFilePath(path)), before);
        // The failed attempt must not leave a partial file next to the good one.
        QCOMPARE(filesIn(QFileInfo(path).absolutePath()), QStringList{stateFileName});
        QCOMPARE(guest ? repository.loadGuest() : repository.loadAccount(account), old);
    }

    void saveAfterAFailedLoadKeepsTheUnreadableFileAside_data()
    {
        QTest::addColumn<bool>("guest");
        QTest::addColumn<QByteArray>("unreadable");
        QTest::newRow("guest, not JSON") << true << QByteArray("{\"notes\": [");
        QTest::newRow("guest, wrong type") << true << QByteArray("{\"notes\": \"one\"}");
        // The length is passed because the text begins with a zero byte, at which a plain C string
        // would end; two control bytes and seven letters make 9.
        QTest::newRow("account, not JSON") << false << QByteArray("\x00\x01garbage", 9);
    }

    // A caller may go on after a failed load and save a new state. The unreadable file is then
    // renamed, not overwritten, so its contents can still be recovered.
    void saveAfterAFailedLoadKeepsTheUnreadableFileAside()
    {
        QFETCH(bool, guest);
        QFETCH(QByteArray, unreadable);
        TempFolder folder;
        const auto repository = makeRepository(folder);
        const QString account = QStringLiteral("A");
        const QString path = guest ? repository.guestStatePath() : repository.accountStatePath(account);
        const QString relative = QDir(folder.path()).relativeFilePath(path);
        folder.write(relative, unreadable);

        if (guest)
            QVERIFY_THROWS_EXCEPTION(DecodingError, repository.loadGuest());
        else
            QVERIFY_THROWS_EXCEPTION(DecodingError, repository.loadAccount(account));

        const NoteState fresh{{QStringLiteral("fresh")}, std::nullopt};
        if (guest)
            repository.saveGuest(fresh);
        else
            repository.save(fresh, account);

        QCOMPARE(decodeNotes(folder.read(relative)), fresh);
        const QStringList files = filesIn(QFileInfo(path).absolutePath());
        QCOMPARE(files.size(), 2);
        // Takes whichever of the two names is not the state file, so the check does not depend on
        // how the listing sorts them.
        const QString aside = files.at(0) == stateFileName ? files.at(1) : files.at(0);
        // Only the start of the name is fixed; the part after the hyphen is left open.
        QVERIFY2(aside.startsWith(stateFileName + QStringLiteral(".unreadable-")), qPrintable(aside));
        QCOMPARE(folder.read(QFileInfo(relative).path() + QLatin1Char('/') + aside), unreadable);

        // A save over a readable file sets nothing aside.
        if (guest)
            repository.saveGuest(NoteState{});
        else
            repository.save(NoteState{}, account);
        QCOMPARE(filesIn(QFileInfo(path).absolutePath()).size(), 2);
    }
};

ORVANE_TEST_GUILESS_MAIN(SyncStateRepositoryTest)
#include "tst_syncstaterepository.moc"
