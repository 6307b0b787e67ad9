// The recognition-history sync coordinator against a recording service: local
// changes and their queue, synchronisation runs, activation and the guest
// hand-over.

#include "Orvane/Account/AccountTestSupport.h"
#include "Orvane/Account/SyncCoordinatorFixture.h"

#include "Account/RecognitionHistorySyncCoordinator.h"
#include "OrvaneCore/Support/AtomicFile.h"
#include "OrvaneCore/Support/Uuid.h"
#include "Support/RunTask.h"
#include "Support/TempFolder.h"
#include "Support/TestMain.h"

#include <QTest>

using namespace AccountTestSupport;
using namespace Qt::StringLiterals;
using TestSupport::runTask;

namespace {

// Each test drives a coordinator through local edits, synchronisation runs or account switches,
// then compares up to three records of the outcome: the state in memory, the calls the recording
// service noted, and the JSON file on disk. The small builders make songs, snapshots and feed
// pages at fixed times, so results can be compared by value. Table-driven tests carry their steps
// as function objects in the data columns. Some tests edit the coordinator's state directly to
// play an earlier push or a pending retry. A feed page or failure must be set on the service
// before the run that is to meet it.
const Timestamp noon = at("2025-03-01T12:00:00Z");

// The offset sets the order in the history: 30 gives 12:30 and sorts ahead of 0, which is noon.
// The default id is made anew on each call, so two songs with the same title are separate entries
// until the coordinator folds them. Pass an id where a later step must find the entry again.
RecognizedSongHistoryEntry song(const QString &title, double minutesAfterNoon, QUuid id = Uuid::make())
{
    RecognizedSongHistoryEntry entry;
    entry.id = id;
    entry.title = title;
    entry.artist = QStringLiteral("歌手甲");
    entry.recognizedAt = noon.addingSeconds(60 * minutesAfterNoon);
    entry.source = QStringLiteral("shazam");
    return entry;
}

// Only the story varies and the time is fixed at noon, so two snapshots with the same story are
// equal. The tests for unchanged and newer snapshots depend on that.
SongInsightHistorySnapshot snapshot(const QString &story)
{
    return SongInsightHistorySnapshot{SongInsightPayload{story, {}, {}, {}}, std::nullopt, noon};
}

// Builds the server's form of a local entry under the same id. The recording id is derived from
// the title, so 七里香 becomes r-七里香.
AccountRecognitionEvent eventOf(const RecognizedSongHistoryEntry &entry, bool deleted = false)
{
    AccountRecognitionEvent event;
    event.id = entry.id;
    event.recordingID = QStringLiteral("r-") + entry.title;
    event.recognizedAt = entry.recognizedAt;
    event.stationName = entry.stationName;
    event.source = entry.source;
    event.deleted = deleted;
    event.recording.title = entry.title;
    event.recording.artist = entry.artist;
    event.recording.albumName = entry.albumName;
    return event;
}

// The payload may be left out, as the deletions and the clear do; an arriving entry needs its
// event there.
AccountLibraryChange change(const QString &collection, const QString &entityType, const QString &entityID,
                            bool deleted, std::optional<AccountLibraryChangePayload> payload = std::nullopt)
{
    return AccountLibraryChange{1, collection, entityType, entityID, 1, deleted, std::move(payload)};
}

// The generation 4 is put on each page, and feedChanges expects to find it in the state after the
// run. With hasMore set, the next page in the service's list should start at this page's
// nextCursor.
AccountLibrarySyncResponse page(qint64 cursor, qint64 nextCursor, bool hasMore, QList<AccountLibraryChange> changes)
{
    AccountLibrarySyncResponse response;
    response.cursor = cursor;
    response.nextCursor = nextCursor;
    response.hasMore = hasMore;
    response.generations.insert(QStringLiteral("recognition_history"), 4);
    response.changes = std::move(changes);
    return response;
}

struct Fixture : SyncCoordinatorFixture<RecognitionHistorySyncCoordinator, RecognitionHistorySyncRepository,
                                        &RecordingLibraryService::history>
{
    Fixture() : SyncCoordinatorFixture(at("2025-03-02T10:00:00Z"), QStringLiteral("recognition-history.json")) {}

    // Decodes what is really on disk instead of trusting the coordinator's memory. The file must
    // exist, because the result of bytes() is dereferenced without a check.
    RecognitionHistorySyncState saved(const QString &path) const
    {
        return RecognitionHistorySyncState::decoded(*bytes(path));
    }
};

// u"upsert:晴天"_s, u"delete:<title or id>"_s, u"clear"_s
QStringList describe(const QList<RecognitionHistoryPendingMutation> &queue)
{
    // Keeps the queue's order and the kind of each mutation. A deletion is reduced to the bare
    // word without its id, so tests that care about the id check it separately.
    QStringList words;
    for (const auto &mutation : queue) {
        if (const auto *upsert = mutation.upsert())
            words.append(QStringLiteral("upsert:") + upsert->entry.title);
        else if (mutation.deletion())
            words.append(QStringLiteral("delete"));
        else
            words.append(QStringLiteral("clear"));
    }
    return words;
}

// Keeps the store's own order, which is newest first: songs at 0 and 20 minutes come back as the
// later one, then the earlier.
QStringList titles(const RecognitionHistoryStore &history)
{
    QStringList words;
    for (const auto &entry : history.entries())
        words.append(entry.title);
    return words;
}

using Steps = std::function<void(RecognitionHistorySyncCoordinator &)>;
using MergeSetup = std::function<void(RecognitionHistorySyncState &, QList<RecognizedSongHistoryEntry> &,
                                      QSet<QUuid> &)>;

// A fixed id lets separate lambdas, such as a setup and a last step, refer to the same entry
// without sharing a variable.
const QUuid knownID = QUuid::fromString(QStringLiteral("{6f1c8a70-1111-4c3e-9d59-000000000001}"));

} // namespace

// QFETCH reads its values out of QVariant, which needs these types as metatypes. The macro has to
// stand outside any namespace, and the aliases keep the commas of the function signatures out of
// its argument.
Q_DECLARE_METATYPE(Steps)
Q_DECLARE_METATYPE(MergeSetup)
Q_DECLARE_METATYPE(AccountClientError::Kind)

class TestRecognitionHistorySyncCoordinator : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls a slot ending in _data first and then runs its namesake once for each row.
    void localChangesQueueAndSave_data();
    void localChangesQueueAndSave();
    void aRepeatFoldsIntoItsQueuedUpsert();
    void runWithoutAccountOrTokenSendsAndWritesNothing();
    void backOffGatesUnforcedRuns();
    void pullsPushesAndPullsAgain();
    void feedChanges();
    void feedWithoutProgressBacksOff();
    void failuresOfARun_data();
    void failuresOfARun();
    void fullFetchMerge_data();
    void fullFetchMerge();
    void contentChangedInFlightGoesOutUnderAFreshID();
    void guestClaimQueuesEveryEntry();
    void unreadableAccountFileKeepsThePreviousState();
    void unreadableGuestFileStillLeavesTheAccount();
};

// The setup column runs before the state file is removed and the last step after it, so
// lastStepSaves speaks of the last step alone. The values of a row must follow the order of the
// columns.
void TestRecognitionHistorySyncCoordinator::localChangesQueueAndSave_data()
{
    QTest::addColumn<bool>("account");
    QTest::addColumn<Steps>("setup");
    QTest::addColumn<Steps>("lastStep");
    QTest::addColumn<QStringList>("queue");
    QTest::addColumn<QStringList>("history");
    QTest::addColumn<bool>("lastStepSaves");

    const Steps none = [](RecognitionHistorySyncCoordinator &) {};
    const Steps recordKnown = [](auto &c) { c.record(song(u"晴天"_s, 0, knownID)); };
    // A guest has nobody to send to: the entry reaches the history and the guest file, but nothing
    // is queued.
    QTest::newRow("guest record")
        << false << none << Steps([](auto &c) { QVERIFY(c.record(song(u"晴天"_s, 0))); }) << QStringList()
        << QStringList{u"晴天"_s} << true;
    // A title of white space alone counts as blank. The record is refused with no id, and neither
    // queue, history nor file is touched.
    QTest::newRow("blank title")
        << true << none << Steps([](auto &c) { QCOMPARE(c.record(song(u" \n"_s, 0)), std::nullopt); })
        << QStringList() << QStringList() << false;
    // The two lists run in opposite directions: the queue keeps the order of recording, while the
    // history puts the later song first.
    QTest::newRow("record")
        << true << recordKnown << Steps([](auto &c) { QVERIFY(c.record(song(u"七里香"_s, 20))); })
        << QStringList{u"upsert:晴天"_s, u"upsert:七里香"_s} << QStringList{u"七里香"_s, u"晴天"_s} << true;
    // The random id matches no entry, so the update returns false and leaves the file unwritten.
    QTest::newRow("snapshot of an unknown entry")
        << true << recordKnown
        << Steps([](auto &c) { QVERIFY(!c.updateSongInsightSnapshot(snapshot(u"x"_s), Uuid::make())); })
        << QStringList{u"upsert:晴天"_s} << QStringList{u"晴天"_s} << false;
    QTest::newRow("an unchanged snapshot is queued again")
        << true << Steps([](auto &c) {
               // Emptying the queue by hand plays a finished push. Storing an equal snapshot
               // afterwards still returns true and queues the entry once more, so equality is no
               // reason to skip it.
               c.record(song(u"晴天"_s, 0, knownID));
               c.updateSongInsightSnapshot(snapshot(u"s"_s), knownID);
               c.state().pendingMutations.clear(); // pushed
           })
        << Steps([](auto &c) { QVERIFY(c.updateSongInsightSnapshot(snapshot(u"s"_s), knownID)); })
        << QStringList{u"upsert:晴天"_s} << QStringList{u"晴天"_s} << true;
    QTest::newRow("delete an unknown id")
        << true << Steps([](auto &c) {
               // The song has a random id, so deleting knownID leaves its upsert alone. The
               // deletion is queued although no such entry exists here, and since setup has
               // already made it once, the single delete expected shows that a repeated deletion
               // does not pile up.
               c.record(song(u"晴天"_s, 0));
               c.deleteEvent(knownID);
           })
        << Steps([](auto &c) { c.deleteEvent(knownID); }) << QStringList{u"upsert:晴天"_s, u"delete"_s}
        << QStringList{u"晴天"_s} << true;
    // The waiting upsert for the same id is superseded, so the queue holds the deletion alone
    // instead of an upsert followed by a delete.
    QTest::newRow("delete drops the queued upsert")
        << true << recordKnown << Steps([](auto &c) { c.deleteEvent(knownID); }) << QStringList{u"delete"_s}
        << QStringList() << true;
    // As with a guest's record, the change is saved but leaves no mutation behind.
    QTest::newRow("guest delete")
        << false << recordKnown << Steps([](auto &c) { c.deleteEvent(knownID); }) << QStringList() << QStringList()
        << true;
    QTest::newRow("clear replaces the queue")
        << true << Steps([](auto &c) {
               // Two upserts and one deletion are waiting before the clear. They shrink to a
               // single mutation, because clearing makes the earlier ones pointless.
               c.record(song(u"晴天"_s, 0));
               c.record(song(u"七里香"_s, 20));
               c.deleteEvent(Uuid::make());
           })
        << Steps([](auto &c) { c.clear(); }) << QStringList{u"clear"_s} << QStringList() << true;
}

void TestRecognitionHistorySyncCoordinator::localChangesQueueAndSave()
{
    QFETCH(bool, account);
    QFETCH(Steps, setup);
    QFETCH(Steps, lastStep);
    QFETCH(QStringList, queue);
    QFETCH(QStringList, history);
    QFETCH(bool, lastStepSaves);

    Fixture fixture;
    auto coordinator = fixture.make(account ? std::optional(accountID) : std::nullopt);
    setup(*coordinator);
    const QString file = account ? fixture.accountFile() : fixture.guestFile();
    // Setup has usually saved already. Removing the file here means that its presence after the
    // last step proves that step wrote it.
    QFile::remove(file);
    lastStep(*coordinator);

    QCOMPARE(describe(coordinator->state().pendingMutations), queue);
    QCOMPARE(titles(coordinator->history()), history);
    QCOMPARE(QFile::exists(file), lastStepSaves);
    // Comparing the whole decoded state catches a field that changed in memory but was not saved.
    if (lastStepSaves)
        QCOMPARE(fixture.saved(file), coordinator->state());
    // Local changes only queue and save; sending waits for a synchronisation run.
    QVERIFY(fixture.service->calls.isEmpty());
}

void TestRecognitionHistorySyncCoordinator::aRepeatFoldsIntoItsQueuedUpsert()
{
    Fixture fixture;
    auto coordinator = fixture.make(accountID);
    const QUuid first = *coordinator->record(song(u"晴天"_s, 0));
    // Taken before the repeat, to show later that folding edits the queued mutation in place and
    // does not replace it with a new one.
    const QUuid mutationID = coordinator->state().pendingMutations.first().mutationID();
    RecognizedSongHistoryEntry repeat = song(u"晴天"_s, 9);
    // The first record has no station name, so finding 电台 in the queued entry shows that the
    // repeat's details were merged in.
    repeat.stationName = QStringLiteral("电台");
    QCOMPARE(coordinator->record(repeat), std::optional(first));

    const auto &queue = coordinator->state().pendingMutations;
    QCOMPARE(queue.size(), 1);
    QCOMPARE(queue.first().mutationID(), mutationID);
    QCOMPARE(queue.first().upsert()->entry.stationName, std::optional(QStringLiteral("电台")));

    // Once that upsert is gone, the repeat is queued anew.
    coordinator->state().pendingMutations.clear();
    // This song is 18 minutes after the first and 9 after the previous repeat. It still resolves
    // to the first id, but with no upsert left to fold into, it needs a new one.
    QCOMPARE(coordinator->record(song(u"晴天"_s, 18)), std::optional(first));
    QCOMPARE(describe(coordinator->state().pendingMutations), QStringList{u"upsert:晴天"_s});
}

void TestRecognitionHistorySyncCoordinator::runWithoutAccountOrTokenSendsAndWritesNothing()
{
    Fixture fixture;
    // The first pass is a guest, the second an account given no token. Both runs are forced, so it
    // is the missing credentials and not a back-off that stop them.
    for (const std::optional<QString> &account : {std::optional<QString>(), std::optional(accountID)}) {
        auto coordinator = fixture.make(account);
        runTask(coordinator->synchronize(true));
        QVERIFY(fixture.service->calls.isEmpty());
        QVERIFY(!QFile::exists(fixture.accountFile()));
    }
}

void TestRecognitionHistorySyncCoordinator::backOffGatesUnforcedRuns()
{
    Fixture fixture;
    auto coordinator = fixture.signedIn(3);
    // One second ahead of the fixture's clock is enough to hold back an unforced run. A forced run
    // ignores the time and clears it on success.
    coordinator->state().nextRetryAt = fixture.now.addingSeconds(1);
    runTask(coordinator->synchronize(false));
    QVERIFY(fixture.service->calls.isEmpty());
    runTask(coordinator->synchronize(true));
    // With an empty queue the run makes a single pull; the second pull in pullsPushesAndPullsAgain
    // follows pushes.
    QCOMPARE(fixture.service->operations(), QStringList{u"fetchLibraryChanges"_s});
    QCOMPARE(coordinator->state().nextRetryAt, std::nullopt);
}

void TestRecognitionHistorySyncCoordinator::pullsPushesAndPullsAgain()
{
    Fixture fixture;
    auto coordinator = fixture.signedIn(3);
    coordinator->record(song(u"晴天"_s, 0));
    coordinator->record(song(u"七里香"_s, 30));
    coordinator->deleteEvent(knownID);
    // The ids are noted before the run because a successful run empties the queue. They are kept
    // as lower-case text, the form in which the service receives them.
    QStringList queued;
    for (const auto &mutation : coordinator->state().pendingMutations)
        queued.append(Uuid::lowerText(mutation.mutationID()));

    runTask(coordinator->synchronize(false));

    QCOMPARE(fixture.service->operations(),
             (QStringList{u"fetchLibraryChanges"_s, u"recordRecognitionHistory"_s, u"recordRecognitionHistory"_s,
                          u"deleteRecognitionHistory"_s, u"fetchLibraryChanges"_s}));
    QStringList sent;
    for (const auto &call : fixture.service->calls) {
        // Pulls carry no mutation id and are skipped, leaving the pushes in the order they were
        // sent, which must be the order of the queue.
        if (!call.mutationID.isEmpty())
            sent.append(call.mutationID);
    }
    QCOMPARE(sent, queued);
    QVERIFY(coordinator->state().pendingMutations.isEmpty());
    QCOMPARE(titles(coordinator->history()), (QStringList{u"七里香"_s, u"晴天"_s}));
    QCOMPARE(fixture.saved(fixture.accountFile()), coordinator->state());
}

void TestRecognitionHistorySyncCoordinator::feedChanges()
{
    Fixture fixture;
    auto coordinator = fixture.signedIn(3);
    coordinator->state().history = RecognitionHistoryStore({song(u"晴天"_s, 0, knownID), song(u"稻香"_s, 50)});
    const auto arriving = song(u"七里香"_s, 30);
    // The first page moves the cursor from 3 to 6 and announces more, so the same run fetches the
    // second and ends at 7. The entry id that is not a UUID must not stop the arriving song listed
    // after it. The second page then removes 晴天, leaving the songs at 50 and 30 minutes.
    fixture.service->pages = {
        page(3, 6, true,
             {change(u"favorites"_s, u"recognition_event"_s, knownID.toString(QUuid::WithoutBraces), true),
              change(u"recognition_history"_s, u"recognition_event"_s, u"not-a-uuid"_s, true),
              change(u"recognition_history"_s, u"recognition_event"_s, arriving.id.toString(), false,
                     AccountLibraryChangePayload{eventOf(arriving)})}),
        page(6, 7, false, {change(u"recognition_history"_s, u"recognition_event"_s, knownID.toString(QUuid::WithoutBraces), true)})};

    runTask(coordinator->synchronize(false));

    QCOMPARE(titles(coordinator->history()), (QStringList{u"稻香"_s, u"七里香"_s}));
    QCOMPARE(coordinator->state().cursor, 7);
    QCOMPARE(coordinator->state().generation, 4);

    // The entity type alone decides here: the change is not marked deleted and its id is no UUID,
    // yet the whole history is emptied.
    fixture.service->pages = {page(7, 8, false, {change(u"recognition_history"_s, u"recognition_clear"_s, u"x"_s, false)})};
    runTask(coordinator->synchronize(false));
    QVERIFY(coordinator->history().entries().isEmpty());
}

void TestRecognitionHistorySyncCoordinator::feedWithoutProgressBacksOff()
{
    Fixture fixture;
    auto coordinator = fixture.signedIn(3);
    // The page promises more but leaves the cursor at 3, so following it would ask the same
    // question for ever. The run stops, counts one failed attempt and sets the next try 60 seconds
    // ahead, without throwing.
    fixture.service->pages = {page(3, 3, true, {})};
    runTask(coordinator->synchronize(false));
    QCOMPARE(coordinator->state().cursor, 3);
    QCOMPARE(coordinator->state().retryAttempt, 1);
    QCOMPARE(coordinator->state().nextRetryAt, fixture.now.addingSeconds(60));
    QCOMPARE(fixture.saved(fixture.accountFile()).retryAttempt, 1);
}

// An expired session is passed to the caller and does not count as an attempt, since waiting would
// not renew it. The other failures stay inside the run and raise the attempt count to 1.
void TestRecognitionHistorySyncCoordinator::failuresOfARun_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<AccountClientError::Kind>("failure");
    QTest::addColumn<bool>("thrown");
    QTest::addColumn<int>("retryAttempt");

    QTest::newRow("offline") << u"recordRecognitionHistory"_s << AccountClientError::Kind::networkError << false << 1;
    QTest::newRow("401 on the push") << u"recordRecognitionHistory"_s << AccountClientError::Kind::sessionExpired << true << 0;
    QTest::newRow("401 on the pull") << u"fetchLibraryChanges"_s << AccountClientError::Kind::sessionExpired << true << 0;
    QTest::newRow("bad answer") << u"fetchLibraryChanges"_s << AccountClientError::Kind::decodingError << false << 1;
}

void TestRecognitionHistorySyncCoordinator::failuresOfARun()
{
    QFETCH(QString, operation);
    QFETCH(AccountClientError::Kind, failure);
    QFETCH(bool, thrown);
    QFETCH(int, retryAttempt);

    Fixture fixture;
    auto coordinator = fixture.signedIn(3);
    coordinator->record(song(u"晴天"_s, 0));
    // The column holds just the kind, so the error is built from it here. It is filed under the
    // operation's name, which lets a row fail the push while the pull before it succeeds.
    fixture.service->failures.insert_or_assign(operation, failure == AccountClientError::Kind::sessionExpired
                                                              ? AccountClientError::sessionExpired()
                                                          : failure == AccountClientError::Kind::networkError
                                                              ? AccountClientError::networkError()
                                                              : AccountClientError::decodingError());

    const auto error = failureOf(coordinator->synchronize(false));
    QCOMPARE(error.has_value(), thrown);
    // Whichever call failed, the unsent change must still be waiting for a later run.
    QCOMPARE(describe(coordinator->state().pendingMutations), QStringList{u"upsert:晴天"_s});
    QCOMPARE(coordinator->state().retryAttempt, retryAttempt);
    QCOMPARE(fixture.saved(fixture.accountFile()).retryAttempt, retryAttempt);
}

// An expected word is either a plain title or title@id/station. The longer form is for rows where
// it matters which side's id and fields survive the merge.
void TestRecognitionHistorySyncCoordinator::fullFetchMerge_data()
{
    QTest::addColumn<MergeSetup>("setup");
    QTest::addColumn<QStringList>("history");

    QTest::newRow("local entries unknown to the server stay")
        << MergeSetup([](auto &state, auto &remote, auto &) {
               state.history = RecognitionHistoryStore({song(u"晴天"_s, 0)});
               remote = {song(u"七里香"_s, 30)};
           })
        << QStringList{u"七里香"_s, u"晴天"_s};
    QTest::newRow("a repeat keeps the server's id, the local fields first")
        << MergeSetup([](auto &state, auto &remote, auto &) {
               // Same title and artist two minutes apart are one recognition seen by both sides.
               // The result takes the server's id, so later changes address the entry the server
               // knows, and keeps the local station 本地.
               auto local = song(u"晴天"_s, 2);
               local.stationName = QStringLiteral("本地");
               state.history = RecognitionHistoryStore({local});
               remote = {song(u"晴天"_s, 0, knownID)};
           })
        << QStringList{u"晴天@"_s + knownID.toString(QUuid::WithoutBraces) + u"/本地"_s};
    QTest::newRow("the same id under another title is one entry")
        << MergeSetup([](auto &state, auto &remote, auto &) {
               // The shared id settles the match although the titles differ and the times are 40
               // minutes apart. The local title wins, and the station missing locally is filled in
               // from the server.
               auto local = song(u"晴天 (Live)"_s, 0, knownID);
               state.history = RecognitionHistoryStore({local});
               auto server = song(u"晴天"_s, 40, knownID);
               server.stationName = QStringLiteral("服务器");
               remote = {server};
           })
        << QStringList{u"晴天 (Live)@"_s + knownID.toString(QUuid::WithoutBraces) + u"/服务器"_s};
    QTest::newRow("a tombstone removes the local entry")
        << MergeSetup([](auto &state, auto &, auto &deleted) {
               // Only the entry named by the tombstone goes; 稻香 has another id and stays.
               state.history = RecognitionHistoryStore({song(u"晴天"_s, 0, knownID), song(u"稻香"_s, 50)});
               deleted.insert(knownID);
           })
        << QStringList{u"稻香"_s};
    QTest::newRow("a queued upsert brings it back")
        << MergeSetup([](auto &state, auto &, auto &deleted) {
               state.history = RecognitionHistoryStore({song(u"晴天"_s, 0, knownID)});
               // The queued upsert is a local change the server has not yet seen, so it outweighs
               // the tombstone for the same id.
               state.enqueue(song(u"晴天"_s, 0, knownID), Uuid::make());
               deleted.insert(knownID);
           })
        << QStringList{u"晴天"_s};
}

void TestRecognitionHistorySyncCoordinator::fullFetchMerge()
{
    QFETCH(MergeSetup, setup);
    QFETCH(QStringList, history);

    Fixture fixture;
    auto coordinator = fixture.make(accountID);
    QList<RecognizedSongHistoryEntry> remote;
    QSet<QUuid> deleted;
    // The merge is called directly with the lists a full fetch would supply, so no service answer
    // is involved.
    setup(coordinator->state(), remote, deleted);
    coordinator->mergeRemote(remote, deleted);

    QStringList words;
    for (const auto &entry : coordinator->history().entries()) {
        QString word = entry.title;
        // The first expected word sets the form for all entries of the row, so the two forms
        // cannot be mixed within a row, and the expected list must not be empty.
        if (history.first().contains(u'@'))
            word += u'@' + entry.id.toString(QUuid::WithoutBraces) + u'/' + entry.stationName.value_or(QString());
        words.append(word);
    }
    QCOMPARE(words, history);
}

void TestRecognitionHistorySyncCoordinator::contentChangedInFlightGoesOutUnderAFreshID()
{
    Fixture fixture;
    auto coordinator = fixture.signedIn(3);
    coordinator->record(song(u"晴天"_s, 0, knownID));
    const QUuid sentID = coordinator->state().pendingMutations.first().mutationID();
    RecognitionHistorySyncCoordinator *raw = coordinator.get();
    // The hook runs while the push is being made, so the entry changes after its old content was
    // handed over. The plain pointer suffices because the coordinator outlives the run.
    fixture.service->onCall = [raw](const RecordingLibraryService::Call &call) {
        if (call.operation == QLatin1String("recordRecognitionHistory"))
            raw->updateSongInsightSnapshot(snapshot(u"newer"_s), knownID);
    };

    runTask(coordinator->synchronize(false));

    const auto &queue = coordinator->state().pendingMutations;
    QCOMPARE(queue.size(), 1);
    // Finishing the push must not take the newer content with it. The content waits under a
    // different mutation id, so it cannot be confused with the mutation already sent.
    QVERIFY(queue.first().mutationID() != sentID);
    QCOMPARE(queue.first().upsert()->entry.songInsightSnapshot, std::optional(snapshot(u"newer"_s)));
    QCOMPARE(coordinator->history().entries().first().songInsightSnapshot, std::optional(snapshot(u"newer"_s)));
}

void TestRecognitionHistorySyncCoordinator::guestClaimQueuesEveryEntry()
{
    Fixture fixture;
    {
        // The inner scope ends this coordinator, so the next one has to read the guest's songs
        // from the file.
        auto guest = fixture.make();
        guest->record(song(u"晴天"_s, 0));
        guest->record(song(u"七里香"_s, 30));
    }
    // The failing full fetch ends activation before any push, which leaves the claimed entries in
    // the queue where they can be inspected.
    fixture.service->failures.insert_or_assign(QStringLiteral("fetchRecognitionHistory"),
                                               AccountClientError::networkError());
    auto coordinator = fixture.make();
    runTask(coordinator->activateAccount(accountID, token));

    QCOMPARE(fixture.service->operations(), QStringList{u"fetchRecognitionHistory"_s});
    QCOMPARE(describe(coordinator->state().pendingMutations), (QStringList{u"upsert:晴天"_s, u"upsert:七里香"_s}));
    // The claim is written to the guest file itself, so a coordinator made later can see which
    // account took the entries.
    QCOMPARE(fixture.saved(fixture.guestFile()).migrationAccountKey,
             RecognitionHistorySyncRepository::accountKey(accountID));

    // Another account finds the guest claimed and merges nothing.
    auto other = fixture.make();
    runTask(other->activateAccount(QStringLiteral("account-2"), token));
    QVERIFY(other->history().entries().isEmpty());

    fixture.service->failures.clear();
    // Forced, so that a back-off left by the failed fetch cannot hold it up. Once the run has
    // pushed the entries, the guest file no longer holds them.
    runTask(coordinator->synchronize(true));
    QVERIFY(coordinator->state().pendingMutations.isEmpty());
    QVERIFY(fixture.saved(fixture.guestFile()).history.entries().isEmpty());
}

void TestRecognitionHistorySyncCoordinator::unreadableAccountFileKeepsThePreviousState()
{
    Fixture fixture;
    auto coordinator = fixture.make();
    coordinator->record(song(u"晴天"_s, 0));
    // The folder's write takes a path relative to itself, hence the conversion.
    fixture.folder.write(QDir(fixture.folder.path()).relativeFilePath(fixture.accountFile()), "{broken");

    QVERIFY_THROWS_EXCEPTION(DecodingError, runTask(coordinator->activateAccount(accountID, token)));

    // The failed switch leaves the guest active: the next song is saved beside the earlier one in
    // the guest file, and nothing is queued. The unreadable account file keeps its bytes and is
    // not replaced by an empty state.
    QCOMPARE(coordinator->activeAccountID(), std::nullopt);
    coordinator->record(song(u"七里香"_s, 30));
    QVERIFY(coordinator->state().pendingMutations.isEmpty());
    QCOMPARE(*fixture.bytes(fixture.accountFile()), QByteArray("{broken"));
    QCOMPARE(titles(fixture.saved(fixture.guestFile()).history), (QStringList{u"七里香"_s, u"晴天"_s}));
}

void TestRecognitionHistorySyncCoordinator::unreadableGuestFileStillLeavesTheAccount()
{
    Fixture fixture;
    auto coordinator = fixture.signedIn(3);
    coordinator->record(song(u"晴天"_s, 0));
    // Taken before leaving, so the last checks can show that nothing done as guest reached the
    // account's file.
    const QByteArray accountBytes = *fixture.bytes(fixture.accountFile());
    fixture.folder.write(QDir(fixture.folder.path()).relativeFilePath(fixture.guestFile()), "[1,");

    QVERIFY_THROWS_EXCEPTION(DecodingError, coordinator->activateGuest());

    // Unlike a failed sign-in, leaving goes through even though it throws, or later songs would
    // still go to the account. The guest starts with an empty history, a forced run sends nothing,
    // and the next record replaces the unreadable guest file.
    QCOMPARE(coordinator->activeAccountID(), std::nullopt);
    QVERIFY(coordinator->history().entries().isEmpty());
    coordinator->record(song(u"七里香"_s, 30));
    runTask(coordinator->synchronize(true));
    QVERIFY(fixture.service->calls.isEmpty());
    QCOMPARE(*fixture.bytes(fixture.accountFile()), accountBytes);
    QCOMPARE(titles(fixture.saved(fixture.guestFile()).history), QStringList{u"七里香"_s});
}

// The include after this line brings in the meta-object code that Q_OBJECT needs when its class is
// defined in a source file; the test does not link without it.
ORVANE_TEST_GUILESS_MAIN(TestRecognitionHistorySyncCoordinator)
#include "tst_recognitionhistorysynccoordinator.moc"
