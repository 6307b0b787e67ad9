// The favourites sync coordinator against a recording service: local edits
// and their queue, synchronisation runs, account activation and the guest
// hand-over.

#include "Orvane/Account/AccountTestSupport.h"
#include "Orvane/Account/SyncCoordinatorFixture.h"

#include "Account/FavoritesSyncCoordinator.h"
#include "OrvaneCore/Support/AtomicFile.h"
#include "OrvaneCore/Support/Uuid.h"
#include "Support/RunTask.h"
#include "Support/TempFolder.h"
#include "Support/TestMain.h"
#include "Support/TestStation.h"

#include <QTest>

using namespace AccountTestSupport;
using namespace Qt::StringLiterals;
using TestSupport::runTask;

namespace {

// Name and stream address come from the id, so equal ids give equal stations and different ids
// never share a stream. Tests that need a shared stream set the address themselves.
Station station(const QString &id)
{
    return TestSupport::makeStation(id, QStringLiteral("电台 ") + id,
                                    QStringLiteral("https://stream.example.test/") + id);
}

// Binds the shared fixture to the favourites types. The member pointer tells it which part of the
// recording service holds the answer for this collection.
struct Fixture
    : SyncCoordinatorFixture<FavoritesSyncCoordinator, FavoritesSyncRepository, &RecordingLibraryService::favorites>
{
    // The clock starts at a fixed time and moves only when a test assigns fixture.now, so retry
    // times can be compared exactly.
    Fixture() : SyncCoordinatorFixture(at("2025-03-01T10:00:00Z"), QStringLiteral("favorites.json")) {}

    // Reads the file afresh rather than the coordinator's memory. The account file must exist,
    // since the optional is dereferenced unchecked.
    FavoritesSyncState savedAccountState() const { return FavoritesSyncState::fromFileBytes(*bytes(accountFile())); }
};

// The queue in words: "upsertStation:s1@2>G1", "deleteGroup:G1", "reorder:G1|s2,s1", ...
// Group ids become G1, G2, ... in order of appearance.
QStringList describe(const QList<FavoritesPendingMutation> &queue)
{
    QHash<QString, QString> names;
    // Created groups have generated ids that differ from run to run. An id gets the next number
    // when it is first met and keeps it, so a later mention in the same queue reads the same.
    const auto group = [&](const QString &id) {
        if (!names.contains(id))
            names.insert(id, QStringLiteral("G%1").arg(names.size() + 1));
        return names.value(id);
    };
    QStringList words;
    for (const FavoritesPendingMutation &mutation : queue) {
        switch (mutation.kind()) {
        case FavoritesPendingMutation::Kind::upsertGroup: {
            // A group is numbered at its first mention in the queue, not by when it was created.
            // If B's upsert stands before A's, B is G1.
            const auto &record = mutation.payloadIf<FavoriteGroupPendingMutation>()->group;
            words.append(QStringLiteral("upsertGroup:%1=%2@%3").arg(group(record.id), record.name).arg(record.sortIndex));
            break;
        }
        case FavoritesPendingMutation::Kind::deleteGroup:
            words.append(QStringLiteral("deleteGroup:") + group(mutation.payloadIf<FavoriteDeletePendingMutation>()->id));
            break;
        case FavoritesPendingMutation::Kind::upsertStation: {
            const auto &record = mutation.payloadIf<FavoriteStationPendingMutation>()->favorite;
            QString word = QStringLiteral("upsertStation:%1@%2").arg(record.id).arg(record.sortIndex);
            // The part after ">" is written only for a grouped station: "s1@0" has no group,
            // "s1@0>G2" is in the second group named.
            if (record.groupID)
                word += u'>' + group(*record.groupID);
            words.append(word);
            break;
        }
        case FavoritesPendingMutation::Kind::deleteStation:
            words.append(QStringLiteral("deleteStation:") + mutation.payloadIf<FavoriteDeletePendingMutation>()->id);
            break;
        case FavoritesPendingMutation::Kind::reorder: {
            // Groups stand before the bar and stations after it. Without groups the left side is
            // empty, as in "reorder:|s3,s1,s2".
            const auto *reorder = mutation.payloadIf<FavoritesReorderPendingMutation>();
            QStringList groups;
            for (const QString &id : reorder->groupOrder)
                groups.append(group(id));
            words.append(QStringLiteral("reorder:") + groups.join(u',') + u'|' + reorder->stationOrder.join(u','));
            break;
        }
        }
    }
    return words;
}

// Groups first, then stations, both in store order, so the expected lists also check positions.
// Group ids are written as they are, which suits tests that choose their own ids, such as "s2>g1".
QStringList describe(const FavoritesStore &store)
{
    QStringList words;
    for (const FavoriteGroup &group : store.favoriteGroups())
        words.append(QStringLiteral("group %1=%2").arg(group.id, group.name));
    for (const Station &favorite : store.favoriteStations()) {
        const auto group = store.groupID(favorite);
        words.append(favorite.id + (group ? u'>' + *group : QString()));
    }
    return words;
}

// Finds the generated id of a group by its exact name. The result is empty when there is no such
// group.
QString groupID(const FavoritesSyncCoordinator &coordinator, const QString &name)
{
    for (const FavoriteGroup &group : coordinator.favorites().favoriteGroups()) {
        if (group.name == name)
            return group.id;
    }
    return {};
}

using Steps = std::function<void(FavoritesSyncCoordinator &)>;
using MergeSetup = std::function<void(FavoritesSyncState &, AccountFavoritesResponse &)>;

// One page of the change feed. The cursors and hasMore are the caller's, so a test can chain pages
// or build one that makes no progress.
AccountLibrarySyncResponse page(qint64 cursor, qint64 nextCursor, bool hasMore, QList<AccountLibraryChange> changes)
{
    AccountLibrarySyncResponse response;
    response.schemaVersion = 1;
    response.cursor = cursor;
    response.nextCursor = nextCursor;
    response.hasMore = hasMore;
    // Every page reports generation 9, the value a test finds in the state after a pull.
    response.generations.insert(QStringLiteral("favorites"), 9);
    response.changes = std::move(changes);
    return response;
}

AccountLibraryChange groupChange(const FavoriteGroupSyncRecord &record)
{
    return AccountLibraryChange{1, QStringLiteral("favorites"), QStringLiteral("favorite_group"), record.id, 1, false,
                                AccountLibraryChangePayload{record}};
}

// The id is copied before the record is moved: the elements of a braced list are evaluated from
// left to right, so record.id is still intact when it is read.
AccountLibraryChange stationChange(FavoriteStationSyncRecord record)
{
    return AccountLibraryChange{1, QStringLiteral("favorites"), QStringLiteral("favorite_station"), record.id, 1, false,
                                AccountLibraryChangePayload{std::move(record)}};
}

// A deletion carries the entity type and id but no payload, so applying it can rely on nothing
// else.
AccountLibraryChange deletion(const QString &entityType, const QString &id)
{
    return AccountLibraryChange{1, QStringLiteral("favorites"), entityType, id, 1, true, std::nullopt};
}

} // namespace

// Both types are registered through their aliases. The comma inside MergeSetup's function type
// would otherwise split the macro argument in two.
Q_DECLARE_METATYPE(Steps)
Q_DECLARE_METATYPE(MergeSetup)

class TestFavoritesSyncCoordinator : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test pairs a slot ending in _data with the one of the same name without it and runs the
    // test once for each row. Each test makes its own Fixture, so files, clock and recorded calls
    // start fresh.
    void localEditsQueueAndSave_data();
    void localEditsQueueAndSave();
    void replacedMutationsKeepTheirIDsUntilSent();
    void runWithoutAccountOrTokenSendsAndWritesNothing();
    void pushesTheQueueInOrderThenPullsAgain();
    void aFailedRequestBacksOffAndKeepsTheRest();
    void backOffGrowsAndGatesUnforcedRuns();
    void rejectedSessionMidPushRecordsNothing();
    void expiredCursorTurnsIntoAFullFetch_data();
    void expiredCursorTurnsIntoAFullFetch();
    void feedPagesOfTheOtherCollectionAreSkipped();
    void feedWithoutProgressBacksOff();
    void feedPageAppliesItsChangesInOrder_data();
    void feedPageAppliesItsChangesInOrder();
    void fullFetchMerge_data();
    void fullFetchMerge();
    void queuedEditsSurviveAPull();
    void contentChangedInFlightGoesOutUnderAFreshID();
    void runsTakeTurns();
    void guestClaimQueuesAndClearsTheGuestFile();
    void guestClaimedByAnotherAccountIsNotMerged();
    void unreadableAccountFileKeepsThePreviousState();
    void unreadableGuestFileStillLeavesTheAccount();
    void logoutDuringAPushTouchesNoFile();
};

// The setup brings the coordinator into position and lastStep is the edit under test. The queue
// column describes the result of both, lastStepSaves only whether the last edit wrote the file.
void TestFavoritesSyncCoordinator::localEditsQueueAndSave_data()
{
    QTest::addColumn<bool>("account");
    QTest::addColumn<Steps>("setup");
    QTest::addColumn<Steps>("lastStep");
    QTest::addColumn<QStringList>("queue");
    QTest::addColumn<bool>("lastStepSaves");

    const Steps none = [](FavoritesSyncCoordinator &) {};
    QTest::newRow("guest toggle saves, queues nothing")
        << false << none << Steps([](auto &c) { QVERIFY(c.toggle(station(u"s1"_s))); }) << QStringList() << true;
    // A new favourite is placed at the end, so its sort index is the number of favourites before
    // it: 0 for s0 and 1 for s1.
    QTest::newRow("toggle a new station")
        << true << Steps([](auto &c) { c.toggle(station(u"s0"_s)); })
        << Steps([](auto &c) { QVERIFY(c.toggle(station(u"s1"_s))); })
        << QStringList{u"upsertStation:s0@0"_s, u"upsertStation:s1@1"_s} << true;
    // One station has at most one station mutation in the queue. The second toggle replaces the
    // queued upsert with a deletion instead of adding to it.
    QTest::newRow("toggle twice")
        << true << Steps([](auto &c) { c.toggle(station(u"s1"_s)); })
        << Steps([](auto &c) { QVERIFY(!c.toggle(station(u"s1"_s))); }) << QStringList{u"deleteStation:s1"_s} << true;
    // A replaced upsert moves to the end of the queue. s1 was queued before s2 but is assigned
    // last, so it follows s2, while its sort index stays 0 because its place among the favourites
    // has not changed.
    QTest::newRow("assign twice")
        << true << Steps([](auto &c) {
               c.createGroup(u"A"_s);
               c.createGroup(u"B"_s);
               c.toggle(station(u"s1"_s));
               c.assign(station(u"s1"_s), groupID(c, u"A"_s));
               c.toggle(station(u"s2"_s));
           })
        << Steps([](auto &c) { QVERIFY(c.assign(station(u"s1"_s), groupID(c, u"B"_s))); })
        << QStringList{u"upsertGroup:G1=A@0"_s, u"upsertGroup:G2=B@1"_s, u"upsertStation:s2@1"_s, u"upsertStation:s1@0>G2"_s}
        << true;
    // The deletion takes the place of the group's own upsert. The station's earlier upsert stays
    // and still names the group, which is why the group is numbered G1 there.
    QTest::newRow("delete a group with a queued upsert")
        << true << Steps([](auto &c) {
               c.createGroup(u"A"_s);
               c.toggle(station(u"s1"_s));
               c.assign(station(u"s1"_s), groupID(c, u"A"_s));
           })
        << Steps([](auto &c) { c.deleteGroup(groupID(c, u"A"_s)); })
        << QStringList{u"upsertStation:s1@0>G1"_s, u"deleteGroup:G1"_s} << true;
    // The target index counts positions before the move, so moving 0 to 3 in a list of three puts
    // the first at the end: s1,s2,s3 becomes s2,s3,s1 and then s3,s1,s2. A single reorder with the
    // latest order remains, and the upserts keep their first indexes.
    QTest::newRow("two reorders")
        << true << Steps([](auto &c) {
               for (const QString &id : {u"s1"_s, u"s2"_s, u"s3"_s})
                   c.toggle(station(id));
               QVERIFY(c.moveFavorites({0}, 3));
           })
        << Steps([](auto &c) { QVERIFY(c.moveFavorites({0}, 3)); })
        << QStringList{u"upsertStation:s1@0"_s, u"upsertStation:s2@1"_s, u"upsertStation:s3@2"_s, u"reorder:|s3,s1,s2"_s} << true;
    // Surrounding spaces, case and accents do not make a new name: " cafe " finds "Café" and
    // returns that group with its spelling unchanged. The queue keeps its one entry, yet the state
    // is saved.
    QTest::newRow("an existing name")
        << true << Steps([](auto &c) { c.createGroup(QStringLiteral("Café")); })
        << Steps([](auto &c) {
               const auto group = c.createGroup(QStringLiteral(" cafe "));
               QVERIFY(group);
               QCOMPARE(group->name, QStringLiteral("Café"));
               QCOMPARE(c.favorites().favoriteGroups().size(), 1);
           })
        << QStringList{QStringLiteral("upsertGroup:G1=Café@0")} << true;
    // "a" counts as the name of group A, since case is ignored. The rename is refused and neither
    // the queue nor the file is touched.
    QTest::newRow("a refused rename")
        << true << Steps([](auto &c) {
               c.createGroup(u"A"_s);
               c.createGroup(u"B"_s);
           })
        << Steps([](auto &c) { QVERIFY(!c.renameGroup(groupID(c, u"B"_s), u"a"_s)); })
        << QStringList{u"upsertGroup:G1=A@0"_s, u"upsertGroup:G2=B@1"_s} << false;
    // A's queued upsert is replaced and goes behind B's, so B is now named first and becomes G1.
    // The renamed group keeps index 0.
    QTest::newRow("a rename")
        << true << Steps([](auto &c) {
               c.createGroup(u"A"_s);
               c.createGroup(u"B"_s);
           })
        << Steps([](auto &c) { QVERIFY(c.renameGroup(groupID(c, u"A"_s), u"C"_s)); })
        << QStringList{u"upsertGroup:G1=B@1"_s, u"upsertGroup:G2=C@0"_s} << true;
    QTest::newRow("an unknown group id")
        << true << none << Steps([](auto &c) { c.deleteGroup(u"no-such-group"_s); }) << QStringList() << false;
    // Only favourites can be put into a group. The refused call does not add s9 and writes
    // nothing.
    QTest::newRow("assigning a station that is no favourite")
        << true << Steps([](auto &c) { c.createGroup(u"A"_s); })
        << Steps([](auto &c) { QVERIFY(!c.assign(station(u"s9"_s), groupID(c, u"A"_s))); })
        << QStringList{u"upsertGroup:G1=A@0"_s} << false;
}

void TestFavoritesSyncCoordinator::localEditsQueueAndSave()
{
    QFETCH(bool, account);
    QFETCH(Steps, setup);
    QFETCH(Steps, lastStep);
    QFETCH(QStringList, queue);
    QFETCH(bool, lastStepSaves);

    Fixture fixture;
    // Without an account the coordinator works on the guest state, and edits go to the guest file.
    auto coordinator = fixture.make(account ? std::optional(accountID) : std::nullopt);
    setup(*coordinator);
    const QString file = account ? fixture.accountFile() : fixture.guestFile();
    // The setup may already have saved. With the file removed, its presence afterwards depends on
    // the last step alone.
    QFile::remove(file);
    lastStep(*coordinator);

    QCOMPARE(describe(coordinator->state().pendingMutations), queue);
    QCOMPARE(QFile::exists(file), lastStepSaves);
    if (lastStepSaves) {
        const FavoritesSyncState saved = FavoritesSyncState::fromFileBytes(*fixture.bytes(file));
        // The written file has to read back equal to the whole state in memory, not just to the
        // queue.
        QCOMPARE(saved, coordinator->state());
    }
    // Edits only queue. Nothing goes to the service before a synchronisation run.
    QVERIFY(fixture.service->calls.isEmpty());
}

void TestFavoritesSyncCoordinator::replacedMutationsKeepTheirIDsUntilSent()
{
    Fixture fixture;
    auto coordinator = fixture.make(accountID);
    coordinator->createGroup(u"A"_s);
    coordinator->toggle(station(u"s1"_s));
    coordinator->toggle(station(u"s2"_s));
    coordinator->moveFavorites({0}, 2);
    // The queue is now A, s1, s2, reorder, so s1 is at 1 and the reorder at 3. The IDs are kept as
    // values because the edits below rearrange the list.
    const QUuid stationID = coordinator->state().pendingMutations.at(1).mutationID();
    const QUuid reorderID = coordinator->state().pendingMutations.at(3).mutationID();
    const Timestamp createdAt =
        coordinator->state().pendingMutations.at(1).payloadIf<FavoriteStationPendingMutation>()->favorite.createdAt;

    // After the first move the order is s2,s1, so the new upsert of s1 carries index 1. The second
    // move restores s1,s2, which is the order the remaining reorder holds.
    coordinator->assign(station(u"s1"_s), groupID(*coordinator, u"A"_s));
    coordinator->moveFavorites({0}, 2);

    const auto &queue = coordinator->state().pendingMutations;
    QCOMPARE(describe(queue), (QStringList{u"upsertGroup:G1=A@0"_s, u"upsertStation:s2@1"_s, u"upsertStation:s1@1>G1"_s,
                                           u"reorder:G1|s1,s2"_s}));
    // s1's upsert now stands at 2 instead of 1 but keeps its mutation ID and the time it became a
    // favourite. An unsent mutation is rewritten, not issued anew.
    QCOMPARE(queue.at(2).mutationID(), stationID);
    QCOMPARE(queue.at(2).payloadIf<FavoriteStationPendingMutation>()->favorite.createdAt, createdAt);
    QCOMPARE(queue.at(3).mutationID(), reorderID);
}

void TestFavoritesSyncCoordinator::runWithoutAccountOrTokenSendsAndWritesNothing()
{
    Fixture fixture;
    // First a guest, then an account set up without a token. The run is forced, so a waiting
    // period cannot be the reason that nothing is sent.
    for (const std::optional<QString> &account : {std::optional<QString>(), std::optional(accountID)}) {
        auto coordinator = fixture.make(account);
        runTask(coordinator->synchronize(true));
        QVERIFY(fixture.service->calls.isEmpty());
        QVERIFY(!QFile::exists(fixture.accountFile()));
        QVERIFY(!QFile::exists(fixture.guestFile()));
    }
}

void TestFavoritesSyncCoordinator::pushesTheQueueInOrderThenPullsAgain()
{
    Fixture fixture;
    auto coordinator = fixture.signedIn(5);
    coordinator->createGroup(u"A"_s);
    coordinator->toggle(station(u"s1"_s));
    coordinator->toggle(station(u"s2"_s));
    // The second toggle leaves a deletion for s2, so three mutations are queued: group A, station
    // s1 and the removal of s2.
    coordinator->toggle(station(u"s2"_s));
    coordinator->moveFavorites({0}, 0); // unchanged: nothing queued
    QList<QString> queued;
    for (const auto &mutation : coordinator->state().pendingMutations)
        queued.append(Uuid::lowerText(mutation.mutationID()));

    runTask(coordinator->synchronize(false));

    // The run pulls first, so local edits meet the server's latest state, then sends the queue one
    // by one. Having sent something, it pulls again.
    QCOMPARE(fixture.service->operations(),
             (QStringList{u"fetchLibraryChanges"_s, u"upsertFavoriteGroup"_s, u"upsertFavoriteStation"_s,
                          u"deleteFavoriteStation"_s, u"fetchLibraryChanges"_s}));
    QList<QString> sent;
    for (const auto &call : fixture.service->calls) {
        QCOMPARE(call.token, token);
        // Pulls carry no mutation ID, which leaves just the pushes to compare with the queue.
        // Their IDs must match in value and order.
        if (!call.mutationID.isEmpty())
            sent.append(call.mutationID);
    }
    QCOMPARE(sent, queued);
    // The first number is the cursor the pull starts from, the 5 given to signedIn.
    QCOMPARE(fixture.service->calls.first().subject, QStringLiteral("5/200"));
    QVERIFY(coordinator->state().pendingMutations.isEmpty());
    // The emptied queue must also be on disk, or a restart would send the same mutations again.
    QCOMPARE(fixture.savedAccountState(), coordinator->state());

    // Nothing queued: one pull and no second one.
    fixture.service->calls.clear();
    runTask(coordinator->synchronize(false));
    QCOMPARE(fixture.service->operations(), QStringList{u"fetchLibraryChanges"_s});
}

void TestFavoritesSyncCoordinator::aFailedRequestBacksOffAndKeepsTheRest()
{
    Fixture fixture;
    auto coordinator = fixture.signedIn(5);
    coordinator->createGroup(u"A"_s);
    coordinator->toggle(station(u"s1"_s));
    coordinator->toggle(station(u"s2"_s));
    // The group goes through, and the push of s1 is the first to fail.
    fixture.service->failures.insert_or_assign(QStringLiteral("upsertFavoriteStation"),
                                               AccountClientError::networkError());

    // A network error does not leave the run as an exception. It ends quietly and records when to
    // try again.
    runTask(coordinator->synchronize(false));

    QCOMPARE(fixture.service->operations(),
             (QStringList{u"fetchLibraryChanges"_s, u"upsertFavoriteGroup"_s, u"upsertFavoriteStation"_s}));
    // A is gone because it was accepted. s1 stays because it failed and s2 because the run stops
    // at the first failure, so the order of the queue is kept.
    QCOMPARE(describe(coordinator->state().pendingMutations), (QStringList{u"upsertStation:s1@0"_s, u"upsertStation:s2@1"_s}));
    QCOMPARE(coordinator->state().retryAttempt, 1);
    // The first failure sets a wait of 60 seconds, counted from the fixture's clock.
    QCOMPARE(coordinator->state().nextRetryAt, fixture.now.addingSeconds(60));
    QCOMPARE(fixture.savedAccountState(), coordinator->state());
}

void TestFavoritesSyncCoordinator::backOffGrowsAndGatesUnforcedRuns()
{
    Fixture fixture;
    auto coordinator = fixture.signedIn(5);
    fixture.service->failures.insert_or_assign(QStringLiteral("fetchLibraryChanges"),
                                               AccountClientError::httpError(500, std::nullopt));
    // The wait starts at one minute and doubles with each failure up to 30: after 16 the next
    // would be 32 and is cut to 30. The runs are forced, since the wait from the previous failure
    // would hold back the others.
    for (const int minutes : {1, 2, 4, 8, 16, 30, 30}) {
        runTask(coordinator->synchronize(true));
        QCOMPARE(coordinator->state().nextRetryAt, fixture.now.addingSeconds(60.0 * minutes));
    }
    QCOMPARE(coordinator->state().retryAttempt, 7);

    fixture.service->calls.clear();
    // One second before the wait ends, an unforced run must not send anything.
    fixture.now = coordinator->state().nextRetryAt->addingSeconds(-1);
    runTask(coordinator->synchronize(false));
    QVERIFY(fixture.service->calls.isEmpty());

    // The waiting period survives a restart, and ends on its very second.
    fixture.service->failures.clear();
    // A new coordinator on the same files, which shows that the attempt count was saved.
    auto restarted = fixture.make(accountID);
    QCOMPARE(restarted->state().retryAttempt, 7);
    // The clock now equals nextRetryAt, and that counts as waited long enough. The successful pull
    // then clears both the count and the time.
    fixture.now = *coordinator->state().nextRetryAt;
    runTask(coordinator->synchronize(false));
    QCOMPARE(fixture.service->operations(), QStringList{u"fetchLibraryChanges"_s});
    QCOMPARE(coordinator->state().retryAttempt, 0);
    QCOMPARE(coordinator->state().nextRetryAt, std::nullopt);
}

void TestFavoritesSyncCoordinator::rejectedSessionMidPushRecordsNothing()
{
    Fixture fixture;
    auto coordinator = fixture.signedIn(5);
    coordinator->toggle(station(u"s1"_s));
    coordinator->toggle(station(u"s2"_s));
    coordinator->toggle(station(u"s3"_s));
    fixture.service->failures.insert_or_assign(QStringLiteral("upsertFavoriteStation"),
                                               AccountClientError::sessionExpired());
    // Lets one station upsert succeed before the failures begin: s1 is accepted and s2 is refused.
    fixture.service->failAfter.insert(QStringLiteral("upsertFavoriteStation"), 1);

    // An expired session is passed on to the caller, unlike a network error. It does not count as
    // a failed attempt either, since waiting would not bring the session back.
    const auto error = failureOf(coordinator->synchronize(false));
    QCOMPARE(error, std::optional(AccountClientError::sessionExpired()));
    QCOMPARE(describe(coordinator->state().pendingMutations), (QStringList{u"upsertStation:s2@1"_s, u"upsertStation:s3@2"_s}));
    QCOMPARE(coordinator->state().retryAttempt, 0);
    QCOMPARE(coordinator->state().nextRetryAt, std::nullopt);
    // The removal of s1 was saved although the run ended with an error, so s1 is not sent again
    // after the next sign-in.
    QCOMPARE(describe(fixture.savedAccountState().pendingMutations),
             (QStringList{u"upsertStation:s2@1"_s, u"upsertStation:s3@2"_s}));
}

void TestFavoritesSyncCoordinator::expiredCursorTurnsIntoAFullFetch_data()
{
    // The same error code comes with two HTTP statuses. Both must lead to a full fetch, so the
    // status alone does not decide.
    QTest::addColumn<int>("status");
    QTest::newRow("410") << 410;
    QTest::newRow("400") << 400;
}

void TestFavoritesSyncCoordinator::expiredCursorTurnsIntoAFullFetch()
{
    QFETCH(int, status);
    Fixture fixture;
    auto coordinator = fixture.signedIn(5);
    coordinator->toggle(station(u"s1"_s));
    fixture.service->failures.insert_or_assign(QStringLiteral("fetchLibraryChanges"),
                                               AccountClientError::httpError(status, QStringLiteral("SYNC_CURSOR_EXPIRED")));
    // Zero calls succeed first, so the very first pull already meets the expired cursor.
    fixture.service->failAfter.insert(QStringLiteral("fetchLibraryChanges"), 0);
    fixture.service->favorites.cursor = 40;
    fixture.service->favorites.generation = 3;
    // A station deleted elsewhere stays deleted; one queued here stays.
    fixture.service->favorites.stations = {favorite(u"s1"_s, std::nullopt, 0), favorite(u"s0"_s, std::nullopt, 1)};
    fixture.service->favorites.stations[1].deleted = true;
    // Put straight into the store, so nothing is queued for s0 and the server's deletion applies.
    // toggle would have queued an upsert, which wins over a deletion.
    coordinator->state().favorites.add(station(u"s0"_s));

    runTask(coordinator->synchronize(false));

    // Only the start is compared: the failed pull is followed by the full fetch within the same
    // run. The queued push comes after that.
    QCOMPARE(fixture.service->operations().mid(0, 2), (QStringList{u"fetchLibraryChanges"_s, u"fetchFavorites"_s}));
    QCOMPARE(describe(coordinator->favorites()), QStringList{u"s1"_s});
    QCOMPARE(coordinator->state().generation, 3);
    // The expired cursor was answered by the full fetch and is not counted as a failure.
    QCOMPARE(coordinator->state().retryAttempt, 0);
}

void TestFavoritesSyncCoordinator::feedPagesOfTheOtherCollectionAreSkipped()
{
    Fixture fixture;
    auto coordinator = fixture.signedIn(5);
    // The entity type and payload would make a valid favourite group. The collection name alone
    // keeps g9 out of the store.
    AccountLibraryChange event{2, QStringLiteral("recognition_history"), QStringLiteral("favorite_group"),
                               QStringLiteral("g9"), 1, false, AccountLibraryChangePayload{group(u"g9"_s, u"X"_s, 0)}};
    AccountLibraryChange deletedStation{3, QStringLiteral("favorites"), QStringLiteral("favorite_station"),
                                        QStringLiteral("s1"), 1, true, std::nullopt};
    coordinator->state().favorites.add(station(u"s1"_s));
    coordinator->state().favorites.add(station(u"s2"_s));
    // The first page says there is more, so the second is requested from its next cursor, 7. The
    // skipped change does not hold the cursor back.
    fixture.service->pages = {page(5, 7, true, {event, groupChange(group(u"g1"_s, u"华语"_s, 5))}),
                              page(7, 8, false, {deletedStation})};

    runTask(coordinator->synchronize(false));

    QCOMPARE(describe(coordinator->favorites()), (QStringList{u"group g1=华语"_s, u"s2"_s}));
    QCOMPARE(coordinator->state().cursor, 8);
    QCOMPARE(coordinator->state().generation, 9);
    QCOMPARE(fixture.service->calls.at(1).subject, QStringLiteral("7/200"));
}

void TestFavoritesSyncCoordinator::feedWithoutProgressBacksOff()
{
    Fixture fixture;
    auto coordinator = fixture.signedIn(5);
    // The page promises more but its next cursor is still 5. Following it would request the same
    // page endlessly, so the run treats it as a failure and waits.
    fixture.service->pages = {page(5, 5, true, {groupChange(group(u"g1"_s, u"A"_s, 0))})};

    runTask(coordinator->synchronize(false));

    QCOMPARE(coordinator->state().cursor, 5);
    QCOMPARE(describe(coordinator->favorites()), QStringList{u"group g1=A"_s}); // applied before the check
    QCOMPARE(coordinator->state().retryAttempt, 1);
    QCOMPARE(coordinator->state().nextRetryAt, fixture.now.addingSeconds(60));
    QCOMPARE(fixture.savedAccountState().retryAttempt, 1);
}

// A page's changes in the order they come, each on what the ones before it
// left: over favourites s1, s2 (in group g1), s3.
void TestFavoritesSyncCoordinator::feedPageAppliesItsChangesInOrder_data()
{
    QTest::addColumn<QList<AccountLibraryChange>>("changes");
    QTest::addColumn<QStringList>("expected");

    FavoriteStationSyncRecord onS1Stream = favorite(u"s4"_s, u"g1"_s, 9);
    // s4 arrives with s1's stream address. Two favourites cannot share a stream, so placing s4
    // removes s1.
    onS1Stream.station.streamURL = station(u"s1"_s).streamURL;
    // The same visible letter as one code point and as "e" with a combining accent. station()
    // builds addresses from ids, so the two addresses differ in the same way.
    const QString composed = u"\u00e9"_s;
    const QString decomposed = u"e\u0301"_s;

    // The first change gives s2, s3, s1 with s1 in g1. The second takes s1 back to the front and
    // out of the group, so the last change decides both place and group.
    QTest::newRow("the same station twice")
        << QList{stationChange(favorite(u"s1"_s, u"g1"_s, 2)), stationChange(favorite(u"s1"_s, std::nullopt, 0))}
        << QStringList{u"group g1=A"_s, u"s1"_s, u"s2>g1"_s, u"s3"_s};
    // The deletion clears what the first placement set: s4 returns without its group. Index 9 lies
    // beyond the end, so s4 is appended.
    QTest::newRow("placed, deleted, placed again")
        << QList{stationChange(favorite(u"s4"_s, u"g1"_s, 0)), deletion(u"favorite_station"_s, u"s4"_s),
                 stationChange(favorite(u"s4"_s, std::nullopt, 9))}
        << QStringList{u"group g1=A"_s, u"s1"_s, u"s2>g1"_s, u"s3"_s, u"s4"_s};
    // Its group did not exist yet when the member came.
    QTest::newRow("a member before its group")
        << QList{stationChange(favorite(u"s4"_s, u"g2"_s, 1)), groupChange(group(u"g2"_s, u"B"_s, 0))}
        << QStringList{u"group g2=B"_s, u"group g1=A"_s, u"s1"_s, u"s4"_s, u"s2>g1"_s, u"s3"_s};
    // Index 9 puts s4 at the end and s1 goes, leaving s2, s3, s4. The deletion then finds s2 and
    // leaves s3, s4.
    QTest::newRow("a stream address taken over, then a deletion")
        << QList{stationChange(onS1Stream), deletion(u"favorite_station"_s, u"s2"_s)}
        << QStringList{u"group g1=A"_s, u"s3"_s, u"s4>g1"_s};
    // Deleting g1 keeps its member s2 as an ungrouped favourite. s5 names the missing group and is
    // placed at 0 without one.
    QTest::newRow("a group deleted, then a member of it")
        << QList{deletion(u"favorite_group"_s, u"g1"_s), stationChange(favorite(u"s5"_s, u"g1"_s, 0))}
        << QStringList{u"s5"_s, u"s1"_s, u"s2"_s, u"s3"_s};
    // Ids and stream addresses equal but for their composition: the one that
    // stands first stays.
    QTest::newRow("an equivalent favourite before it stays")
        << QList{stationChange(favorite(composed, std::nullopt, 0)), stationChange(favorite(decomposed, u"g1"_s, 9))}
        << QStringList{u"group g1=A"_s, composed, u"s1"_s, u"s2>g1"_s, u"s3"_s};
    // Here the decomposed form is placed at 0, ahead of the composed one at the end, so the
    // earlier entry is removed and the new one keeps its group.
    QTest::newRow("an equivalent favourite after it goes")
        << QList{stationChange(favorite(composed, std::nullopt, 9)), stationChange(favorite(decomposed, u"g1"_s, 0))}
        << QStringList{u"group g1=A"_s, decomposed + u">g1"_s, u"s1"_s, u"s2>g1"_s, u"s3"_s};
}

void TestFavoritesSyncCoordinator::feedPageAppliesItsChangesInOrder()
{
    QFETCH(QList<AccountLibraryChange>, changes);
    QFETCH(QStringList, expected);
    Fixture fixture;
    auto coordinator = fixture.signedIn(5);
    // The store is set directly, so the queue is empty and no local edit shields a favourite from
    // the page's changes.
    coordinator->state().favorites =
        FavoritesStore({station(u"s1"_s), station(u"s2"_s), station(u"s3"_s)},
                       {FavoriteGroup{u"g1"_s, u"A"_s, at("2025-03-01T08:00:00Z")}}, {{u"s2"_s, u"g1"_s}});
    fixture.service->pages = {page(5, 6, false, changes)};

    runTask(coordinator->synchronize(false));

    QCOMPARE(describe(coordinator->favorites()), expected);
    // What was saved reads back the same.
    QCOMPARE(describe(fixture.savedAccountState().favorites), expected);
}

void TestFavoritesSyncCoordinator::fullFetchMerge_data()
{
    using Setup = MergeSetup;
    QTest::addColumn<Setup>("setup");
    QTest::addColumn<QStringList>("store");

    const FavoriteGroup local{QStringLiteral("L1"), QStringLiteral("Jazz"), at("2025-01-01T00:00:00Z")};
    // Equal indexes are settled by id: gc at 0 comes first, then ga before gb, both at 1. A
    // negative index is allowed and puts s1 in front.
    QTest::newRow("sorted by index, then id")
        << Setup([](auto &, auto &remote) {
               remote.groups = {group(u"gb"_s, u"B"_s, 1), group(u"gc"_s, u"C"_s, 0), group(u"ga"_s, u"A"_s, 1)};
               remote.stations = {favorite(u"s2"_s, u"gb"_s, 3), favorite(u"s1"_s, std::nullopt, -1), favorite(u"s0"_s, u"ga"_s, 3)};
           })
        << QStringList{u"group gc=C"_s, u"group ga=A"_s, u"group gb=B"_s, u"s1"_s, u"s0>ga"_s, u"s2>gb"_s};
    // The local group L1 gives way to the server's g1 because their names differ only in case. s9
    // exists only locally, and its assignment moves from L1 to g1 instead of being lost.
    QTest::newRow("a group of the same name in other case is the server's")
        << Setup([local](auto &state, auto &remote) {
               state.favorites = FavoritesStore({station(u"s9"_s)}, {local}, {{u"s9"_s, u"L1"_s}});
               remote.groups = {group(u"g1"_s, u"jAZZ"_s, 0)};
           })
        << QStringList{u"group g1=jAZZ"_s, u"s9>g1"_s};
    // The id is enough to recognise the group, so the server's name replaces the local one and s9
    // stays in it.
    QTest::newRow("a group renamed elsewhere is matched by id")
        << Setup([local](auto &state, auto &remote) {
               state.favorites = FavoritesStore({station(u"s9"_s)}, {local}, {{u"s9"_s, u"L1"_s}});
               remote.groups = {group(u"L1"_s, u"Blues"_s, 0)};
           })
        << QStringList{u"group L1=Blues"_s, u"s9>L1"_s};
    QTest::newRow("a repeated id keeps the first")
        << Setup([](auto &, auto &remote) { remote.groups = {group(u"g1"_s, u"A"_s, 0), group(u"g1"_s, u"B"_s, 1)}; })
        << QStringList{u"group g1=A"_s};
    // The deleted group and the deleted station disappear locally. s8 was in that group but was
    // not deleted itself, so it stays without one.
    QTest::newRow("tombstones remove the local items and never come alive")
        << Setup([local](auto &state, auto &remote) {
               state.favorites = FavoritesStore({station(u"s9"_s), station(u"s8"_s)}, {local}, {{u"s8"_s, u"L1"_s}});
               remote.groups = {group(u"L1"_s, u"Jazz"_s, 0)};
               remote.groups[0].deleted = true;
               remote.stations = {favorite(u"s9"_s, std::nullopt, 0)};
               remote.stations[0].deleted = true;
           })
        << QStringList{u"s8"_s};
    // A local edit not yet sent is newer than the server's deletion, so s9 stays. The same record
    // is used on both sides, which leaves the queue as the only reason.
    QTest::newRow("a queued upsert brings a tombstoned favourite back")
        << Setup([](auto &state, auto &remote) {
               state.favorites = FavoritesStore({station(u"s9"_s)}, {}, {});
               const auto record = favorite(u"s9"_s, std::nullopt, 0);
               state.pendingMutations = {
                   FavoritesPendingMutation::upsertStation(FavoriteStationPendingMutation{Uuid::make(), record})};
               remote.stations = {record};
               remote.stations[0].deleted = true;
           })
        << QStringList{u"s9"_s};
    // For s1, known to both sides, the server's group g1 replaces L1. L1 and s9 are unknown to the
    // server and are kept, placed after its own items.
    QTest::newRow("local-only items follow the server's")
        << Setup([local](auto &state, auto &remote) {
               state.favorites = FavoritesStore({station(u"s9"_s), station(u"s1"_s)}, {local}, {{u"s9"_s, u"L1"_s}, {u"s1"_s, u"L1"_s}});
               remote.groups = {group(u"g1"_s, u"A"_s, 0)};
               remote.stations = {favorite(u"s1"_s, u"g1"_s, 0)};
           })
        << QStringList{u"group g1=A"_s, u"group L1=Jazz"_s, u"s1>g1"_s, u"s9>L1"_s};
}

void TestFavoritesSyncCoordinator::fullFetchMerge()
{
    using Setup = MergeSetup;
    QFETCH(Setup, setup);
    QFETCH(QStringList, store);

    Fixture fixture;
    auto coordinator = fixture.make(accountID);
    AccountFavoritesResponse remote;
    remote.cursor = 12;
    setup(coordinator->state(), remote);
    // Calls the merge directly, without a run or a request. The setup has filled both the local
    // state and the response before this.
    coordinator->mergeRemote(remote);
    QCOMPARE(describe(coordinator->favorites()), store);
    // The cursor comes from the response, so the next pull continues from what was just merged.
    QCOMPARE(coordinator->state().cursor, 12);
}

void TestFavoritesSyncCoordinator::queuedEditsSurviveAPull()
{
    Fixture fixture;
    // Filled in before signedIn, because the edits below need g1, s1 and s2 to be in the local
    // store already.
    fixture.service->favorites.groups = {group(u"g1"_s, u"A"_s, 0)};
    fixture.service->favorites.stations = {favorite(u"s1"_s, std::nullopt, 0), favorite(u"s2"_s, std::nullopt, 1)};
    auto coordinator = fixture.signedIn(5);
    coordinator->renameGroup(u"g1"_s, u"Renamed"_s);
    coordinator->moveFavorites({0}, 2);
    // Elsewhere the group was renamed too, and a third favourite added.
    fixture.service->pages = {page(5, 6, false,
                                   {groupChange(group(u"g1"_s, u"Other"_s, 0)),
                                    AccountLibraryChange{2, u"favorites"_s, u"favorite_station"_s, u"s3"_s, 1, false,
                                                         AccountLibraryChangePayload{favorite(u"s3"_s, u"g1"_s, 99)}}})};
    // The renamed group is first in the queue. When its push fails, the whole queue stays and can
    // be examined after the pull.
    fixture.service->failures.insert_or_assign(QStringLiteral("upsertFavoriteGroup"),
                                               AccountClientError::networkError());

    runTask(coordinator->synchronize(false));

    // The queued rename wins over the server's "Other", and the queued order s2,s1 is kept. s3 is
    // new, and its index 99 puts it at the end.
    QCOMPARE(describe(coordinator->favorites()), (QStringList{u"group g1=Renamed"_s, u"s2"_s, u"s1"_s, u"s3>g1"_s}));
    // The queued reorder has taken in s3. Sent without it, the order would not cover all the
    // favourites now in the store.
    QCOMPARE(describe(coordinator->state().pendingMutations),
             (QStringList{u"upsertGroup:G1=Renamed@0"_s, u"reorder:G1|s2,s1,s3"_s}));
}

void TestFavoritesSyncCoordinator::contentChangedInFlightGoesOutUnderAFreshID()
{
    Fixture fixture;
    auto coordinator = fixture.signedIn(5);
    coordinator->createGroup(u"A"_s);
    coordinator->toggle(station(u"s1"_s));
    const QUuid sentID = coordinator->state().pendingMutations.at(1).mutationID();
    FavoritesSyncCoordinator *raw = coordinator.get();
    // The service calls this while the upsert is under way, so the assignment changes s1 after its
    // old content has gone out.
    fixture.service->onCall = [raw](const RecordingLibraryService::Call &call) {
        if (call.operation == QLatin1String("upsertFavoriteStation"))
            raw->assign(station(u"s1"_s), groupID(*raw, u"A"_s));
    };

    runTask(coordinator->synchronize(false));

    const auto &queue = coordinator->state().pendingMutations;
    // The finished request must not remove the newer edit: the queue still holds s1, now with its
    // group.
    QCOMPARE(describe(queue), QStringList{u"upsertStation:s1@0>G1"_s});
    // The old ID has already been sent with other content, so the edit needs a new one. A mutation
    // that was never sent keeps its ID when it is replaced.
    QVERIFY(queue.first().mutationID() != sentID);

    // With the hook left in place, the next push would trigger the assignment again.
    fixture.service->onCall = nullptr;
    fixture.service->calls.clear();
    runTask(coordinator->synchronize(false));
    QVERIFY(coordinator->state().pendingMutations.isEmpty());
    QCOMPARE(fixture.service->operations().count(QStringLiteral("upsertFavoriteStation")), 1);
}

void TestFavoritesSyncCoordinator::runsTakeTurns()
{
    Fixture fixture;
    auto coordinator = fixture.signedIn(5);
    coordinator->toggle(station(u"s1"_s));
    // A wait of ten minutes that an unforced run would respect if it looked at it now, before the
    // first run has succeeded.
    coordinator->state().nextRetryAt = fixture.now.addingSeconds(600);

    // All three are created before any is waited for, so the later two meet a run that is still
    // under way.
    auto first = coordinator->synchronize(true);
    auto unforced = coordinator->synchronize(false);
    auto forced = coordinator->synchronize(true);
    runTask(std::move(first));
    runTask(std::move(unforced));
    runTask(std::move(forced));

    // The queued upsert went out once; the forced run waited and ran; the
    // unforced one found the back-off reset by the first and ran as well.
    QCOMPARE(fixture.service->operations(),
             (QStringList{u"fetchLibraryChanges"_s, u"upsertFavoriteStation"_s, u"fetchLibraryChanges"_s,
                          u"fetchLibraryChanges"_s, u"fetchLibraryChanges"_s}));
}

void TestFavoritesSyncCoordinator::guestClaimQueuesAndClearsTheGuestFile()
{
    Fixture fixture;
    {
        // The scope ends the guest coordinator before the account one is made. What follows
        // depends on the guest file alone.
        auto guest = fixture.make();
        guest->createGroup(QStringLiteral("Café"));
        guest->createGroup(u"Rock"_s);
        for (const QString &id : {u"s1"_s, u"s2"_s, u"s3"_s})
            guest->toggle(station(id));
        guest->assign(station(u"s1"_s), groupID(*guest, u"Rock"_s));
        guest->assign(station(u"s2"_s), groupID(*guest, QStringLiteral("Café")));
    }
    // The account already has one of the groups, spelled otherwise.
    FavoritesSyncState existing;
    // Saved straight through the repository, so the account has the group but nothing in its
    // queue.
    existing.favorites.createGroup(QStringLiteral("CAFE"));
    fixture.repository().save(existing, accountID);
    // The claim happens during activation, before anything is sent. A failing fetch stops the run
    // there and leaves the queue to be examined.
    fixture.service->failures.insert_or_assign(QStringLiteral("fetchFavorites"), AccountClientError::networkError());

    auto coordinator = fixture.make();
    runTask(coordinator->activateAccount(accountID, token));

    QCOMPARE(fixture.service->operations(), QStringList{u"fetchFavorites"_s}); // the cursor was 0
    // Groups come before stations, so a station never names a group the server has not yet
    // received. Café joins the account's CAFE, which puts s2 in G1, while Rock is added as G2.
    // Each station has one upsert that already contains its group.
    QCOMPARE(describe(coordinator->state().pendingMutations),
             (QStringList{u"upsertGroup:G1=CAFE@0"_s, u"upsertGroup:G2=Rock@1"_s, u"upsertStation:s1@0>G2"_s,
                          u"upsertStation:s2@1>G1"_s, u"upsertStation:s3@2"_s}));
    QCOMPARE(fixture.savedAccountState(), coordinator->state());
    const auto guestState = FavoritesSyncState::fromFileBytes(*fixture.bytes(fixture.guestFile()));
    // The guest file is marked with the account but keeps its three stations until the push is
    // done, so a failure in between loses nothing.
    QCOMPARE(guestState.migrationAccountKey, FavoritesSyncRepository::accountKey(accountID));
    QCOMPARE(guestState.favorites.favoriteStations().size(), 3);

    fixture.service->failures.clear();
    fixture.service->calls.clear();
    // Forced, because the failed fetch has set a waiting period.
    runTask(coordinator->synchronize(true));
    QCOMPARE(fixture.service->operations(),
             (QStringList{u"fetchFavorites"_s, u"upsertFavoriteGroup"_s, u"upsertFavoriteGroup"_s, u"upsertFavoriteStation"_s,
                          u"upsertFavoriteStation"_s, u"upsertFavoriteStation"_s, u"fetchFavorites"_s}));
    // Once the queue has been sent, the guest file holds an empty state and the mark is gone too.
    QCOMPARE(FavoritesSyncState::fromFileBytes(*fixture.bytes(fixture.guestFile())), FavoritesSyncState());
}

void TestFavoritesSyncCoordinator::guestClaimedByAnotherAccountIsNotMerged()
{
    Fixture fixture;
    FavoritesSyncState guest;
    guest.favorites.add(station(u"s1"_s));
    // The mark says that another account has begun to take over these favourites, which reserves
    // them for it.
    guest.migrationAccountKey = FavoritesSyncRepository::accountKey(QStringLiteral("someone-else"));
    fixture.repository().saveGuest(guest);

    auto coordinator = fixture.make();
    runTask(coordinator->activateAccount(accountID, token));

    QVERIFY(coordinator->favorites().favoriteStations().isEmpty());
    QVERIFY(coordinator->state().pendingMutations.isEmpty());
    // The refused guest state stays complete on disk, including its mark, so the other account can
    // still finish.
    QCOMPARE(FavoritesSyncState::fromFileBytes(*fixture.bytes(fixture.guestFile())), guest);
}

void TestFavoritesSyncCoordinator::unreadableAccountFileKeepsThePreviousState()
{
    Fixture fixture;
    auto coordinator = fixture.make();
    coordinator->toggle(station(u"s1"_s));
    // write takes a path relative to the temporary folder, while the fixture gives the full one.
    fixture.folder.write(QDir(fixture.folder.path()).relativeFilePath(fixture.accountFile()), "{broken");

    // The caller gets the decoding error, and the coordinator stays what it was before: a guest
    // with s1.
    QVERIFY_THROWS_EXCEPTION(DecodingError, runTask(coordinator->activateAccount(accountID, token)));

    QCOMPARE(coordinator->activeAccountID(), std::nullopt);
    // An edit after the failure shows where the coordinator now writes. It goes to the guest file
    // and is not queued, and the broken account file keeps its bytes.
    coordinator->toggle(station(u"s2"_s));
    QVERIFY(coordinator->state().pendingMutations.isEmpty());
    QCOMPARE(*fixture.bytes(fixture.accountFile()), QByteArray("{broken"));
    QCOMPARE(describe(FavoritesSyncState::fromFileBytes(*fixture.bytes(fixture.guestFile())).favorites),
             (QStringList{u"s1"_s, u"s2"_s}));
    // Even a forced run sends nothing, so the token from the failed activation is not in use.
    runTask(coordinator->synchronize(true));
    QVERIFY(fixture.service->calls.isEmpty());
}

void TestFavoritesSyncCoordinator::unreadableGuestFileStillLeavesTheAccount()
{
    Fixture fixture;
    auto coordinator = fixture.signedIn(5);
    coordinator->toggle(station(u"s1"_s));
    const QByteArray accountBytes = *fixture.bytes(fixture.accountFile());
    fixture.folder.write(QDir(fixture.folder.path()).relativeFilePath(fixture.guestFile()), "[1,");

    // The error is reported, but the account has been left all the same. A logout must not depend
    // on the guest file being readable.
    QVERIFY_THROWS_EXCEPTION(DecodingError, coordinator->activateGuest());

    QCOMPARE(coordinator->activeAccountID(), std::nullopt);
    // The account's favourites are no longer shown. The guest starts empty in place of the file
    // that could not be read.
    QVERIFY(coordinator->favorites().favoriteStations().isEmpty());
    coordinator->toggle(station(u"s2"_s));
    runTask(coordinator->synchronize(true));
    QVERIFY(fixture.service->calls.isEmpty());
    // The edit and the run after the logout must not reach the account's file.
    QCOMPARE(*fixture.bytes(fixture.accountFile()), accountBytes);
    QCOMPARE(describe(FavoritesSyncState::fromFileBytes(*fixture.bytes(fixture.guestFile())).favorites),
             QStringList{u"s2"_s});
    // The unreadable guest file was set aside, not lost.
    const QStringList aside = QDir(QFileInfo(fixture.guestFile()).path()).entryList({u"*.unreadable-*"_s});
    QCOMPARE(aside.size(), 1);
}

void TestFavoritesSyncCoordinator::logoutDuringAPushTouchesNoFile()
{
    Fixture fixture;
    {
        auto guest = fixture.make();
        guest->toggle(station(u"g1"_s));
    }
    auto coordinator = fixture.signedIn(5);
    // The guest favourite was claimed and pushed; the guest file is empty now.
    coordinator->toggle(station(u"s1"_s));
    // Taken after the sign-in, so it is the guest file as the claim left it, and later changes
    // would come from the run below.
    const QByteArray guestBytes = *fixture.bytes(fixture.guestFile());
    FavoritesSyncCoordinator *raw = coordinator.get();
    // Logs out while the push of s1 is on its way, so the answer arrives when the coordinator
    // already holds the guest state.
    fixture.service->onCall = [raw](const RecordingLibraryService::Call &call) {
        if (call.operation == QLatin1String("upsertFavoriteStation"))
            raw->activateGuest();
    };

    runTask(coordinator->synchronize(false));

    QCOMPARE(coordinator->activeAccountID(), std::nullopt);
    // The rest of the run must not write the account's result into the guest file.
    QCOMPARE(*fixture.bytes(fixture.guestFile()), guestBytes);
    const FavoritesSyncState account = fixture.savedAccountState();
    // s1 is still queued in the account's file although the service received it: after the logout
    // the run records nothing. Its index is 1 because the claimed g1 stands before it.
    QCOMPARE(describe(account.pendingMutations), QStringList{u"upsertStation:s1@1"_s});
    QCOMPARE(describe(account.favorites), (QStringList{u"g1"_s, u"s1"_s}));

    fixture.service->onCall = nullptr;
    fixture.service->calls.clear();
    // Signing in again picks up the saved queue. s1 is sent once more and only then leaves the
    // queue.
    runTask(coordinator->activateAccount(accountID, token));
    QCOMPARE(fixture.service->operations().count(QStringLiteral("upsertFavoriteStation")), 1);
    QVERIFY(coordinator->state().pendingMutations.isEmpty());
}

ORVANE_TEST_GUILESS_MAIN(TestFavoritesSyncCoordinator)
#include "tst_favoritessynccoordinator.moc"
