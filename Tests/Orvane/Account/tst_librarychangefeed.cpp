// The library change feed: decoding of changes by entity type, the paging
// rules, and two clients meeting in one account of the stateful fake server.

#include "Orvane/Account/AccountTestSupport.h"

#include "Account/AccountClient.h"
#include "Account/AccountLibraryChangeFeed.h"
#include "OrvaneCore/Support/Uuid.h"
#include "Support/FakeAccountServer.h"
#include "Support/RunTask.h"
#include "Support/TestMain.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using namespace AccountTestSupport;
using TestSupport::FakeAccountServer;
using TestSupport::runTask;

namespace {

// Tests how library changes are decoded, how a client pages through them and how a mutation by one
// client reaches another. Small JSON builders feed table-driven cases for single changes and whole
// pages, while the paging rules are checked on response objects filled in by hand. The last test
// drives two real clients against a fake server, one writing and one reading, and its steps depend
// on each other: the mutations fix the feed order, the reader's final cursor is reused for the
// idle request, and compaction then makes that cursor expire.
const QJsonObject groupPayload{{QStringLiteral("id"), QStringLiteral("g1")},
                               {QStringLiteral("name"), QStringLiteral("华语")},
                               {QStringLiteral("sortIndex"), 0},
                               {QStringLiteral("createdAt"), QStringLiteral("2025-03-01T08:00:00Z")},
                               {QStringLiteral("revision"), 3},
                               {QStringLiteral("deleted"), false}};

// Builds one change around the given entity type and payload. Everything else is fixed, so cursor
// 7 and entity ID g1 hold for every row and can be checked before the payload kind is looked at. A
// null payload still leaves the key in the object; a test that needs the key absent has to remove
// it afterwards.
QJsonObject change(const QString &entityType, const QJsonValue &payload)
{
    return {{QStringLiteral("cursor"), 7},
            {QStringLiteral("collection"), QStringLiteral("favorites")},
            {QStringLiteral("entityType"), entityType},
            {QStringLiteral("entityID"), QStringLiteral("g1")},
            {QStringLiteral("revision"), 3},
            {QStringLiteral("deleted"), false},
            {QStringLiteral("payload"), payload}};
}

// Builds a page envelope. Unless a test passes its own generations, only favorites has one, with
// the value 4, and keepsTheGenerationOfAbsentCollections relies on both facts.
QJsonObject page(qint64 cursor, qint64 nextCursor, bool hasMore, const QJsonArray &changes,
                 const QJsonObject &generations = {{QStringLiteral("favorites"), 4}})
{
    return {{QStringLiteral("schemaVersion"), 1},           {QStringLiteral("cursor"), cursor},
            {QStringLiteral("nextCursor"), nextCursor},    {QStringLiteral("hasMore"), hasMore},
            {QStringLiteral("generations"), generations}, {QStringLiteral("changes"), changes}};
}

// The expected outcome of decoding: none means the change decodes but carries no payload, fails
// means decoding throws, and the other values name the payload accessor that must be filled.
enum class PayloadKind { none, group, station, event, fails };

} // namespace

// QVariant needs the type registered before a test column can hold it. The macro specialises a Qt
// template, so it has to stand outside the anonymous namespace.
Q_DECLARE_METATYPE(PayloadKind)

class TestLibraryChangeFeed : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls a slot ending in _data first, then runs the slot of the same name once for
    // each row it added. The names must therefore stay paired.
    void decodesPayloadsByEntityType_data();
    void decodesPayloadsByEntityType();
    void failsTheWholePageOnOneBadChange();
    void holdsPagesToThePagingRules_data();
    void holdsPagesToThePagingRules();
    void keepsTheGenerationOfAbsentCollections();
    void recognisesTheExpiredCursorByItsCodeAlone();
    void twoClientsMeetInOneAccount();
};

void TestLibraryChangeFeed::decodesPayloadsByEntityType_data()
{
    QTest::addColumn<QJsonObject>("json");
    QTest::addColumn<PayloadKind>("payload");

    // Upper case is used here on purpose as input only; the change around it still carries entity
    // ID g1, so nothing compares the two.
    const QString eventID = QStringLiteral("E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
    const QJsonObject event{{QStringLiteral("id"), eventID},
                            {QStringLiteral("recordingID"), QStringLiteral("r1")},
                            {QStringLiteral("recognizedAt"), QStringLiteral("2025-03-01T12:00:00Z")},
                            {QStringLiteral("stationName"), QJsonValue::Null},
                            {QStringLiteral("source"), QStringLiteral("shazam")},
                            {QStringLiteral("revision"), 1},
                            {QStringLiteral("deleted"), false},
                            {QStringLiteral("recording"),
                             QJsonObject{{QStringLiteral("id"), QStringLiteral("r1")},
                                         {QStringLiteral("title"), QStringLiteral("晴天")},
                                         {QStringLiteral("artist"), QStringLiteral("歌手甲")},
                                         {QStringLiteral("externalIDs"), QJsonArray()}}}};
    // The station comes from the shared fixture and its own serialiser, so the row follows the
    // real wire form. The copy below differs by one key, which pins a failure on that key alone.
    QJsonObject station = AccountTestSupport::favorite(QStringLiteral("s1"), std::nullopt, 0).toJson(DateForm::Iso8601);
    QJsonObject stationWithoutIdentity = station;
    stationWithoutIdentity.remove(QStringLiteral("stationIdentity"));
    // A payload key that is absent is a different case from one that is null: this object must
    // fail, while the null row further down decodes without a payload.
    QJsonObject missingPayload = change(QStringLiteral("favorite_group"), groupPayload);
    missingPayload.remove(QStringLiteral("payload"));

    QTest::newRow("group") << change(QStringLiteral("favorite_group"), groupPayload) << PayloadKind::group;
    QTest::newRow("station") << change(QStringLiteral("favorite_station"), station) << PayloadKind::station;
    QTest::newRow("recognition event") << change(QStringLiteral("recognition_event"), event) << PayloadKind::event;
    QTest::newRow("group with a null payload") << change(QStringLiteral("favorite_group"), QJsonValue::Null)
                                               << PayloadKind::none;
    // An entity type that has no payload drops whatever the key holds, even a non-empty object.
    QTest::newRow("clear carries none") << change(QStringLiteral("recognition_clear"), QJsonObject{{QStringLiteral("x"), 1}})
                                        << PayloadKind::none;
    // Unknown types must not break decoding, so a client can still read past entities it does not
    // know. The payload is not inspected, which is why the number 5 in the next row passes as
    // well.
    QTest::newRow("unknown type with an object payload") << change(QStringLiteral("playlist"), groupPayload)
                                                         << PayloadKind::none;
    QTest::newRow("unknown type with a scalar payload") << change(QStringLiteral("playlist"), 5) << PayloadKind::none;
    // Entity types are matched exactly. Favorite_Group counts as unknown and so yields no payload
    // instead of a group.
    QTest::newRow("type in other letter case") << change(QStringLiteral("Favorite_Group"), groupPayload)
                                               << PayloadKind::none;
    // change() always writes favorites as the collection, yet the payload must come out as a
    // recognition event.
    QTest::newRow("type chosen by entity type, not collection")
        << change(QStringLiteral("recognition_event"), event) << PayloadKind::event;
    QTest::newRow("missing payload key") << missingPayload << PayloadKind::fails;
    QTest::newRow("station without its identity") << change(QStringLiteral("favorite_station"), stationWithoutIdentity)
                                                   << PayloadKind::fails;
    // The event has no name, sortIndex or createdAt, so reading it as a group has to throw and not
    // produce a half-filled one.
    QTest::newRow("group payload that is an event") << change(QStringLiteral("favorite_group"), event)
                                                    << PayloadKind::fails;
    // For a known type a scalar is an error, unlike the scalar under an unknown type above.
    QTest::newRow("payload that is not an object") << change(QStringLiteral("favorite_group"), QStringLiteral("g1"))
                                                   << PayloadKind::fails;
}

void TestLibraryChangeFeed::decodesPayloadsByEntityType()
{
    QFETCH(QJsonObject, json);
    QFETCH(PayloadKind, payload);

    // Failing rows end here, because there is no decoded change to compare.
    if (payload == PayloadKind::fails) {
        QVERIFY_THROWS_EXCEPTION(DecodingError, AccountLibraryChange::fromJson(json));
        return;
    }
    const AccountLibraryChange decoded = AccountLibraryChange::fromJson(json);
    QCOMPARE(decoded.cursor, 7);
    QCOMPARE(decoded.entityID, QStringLiteral("g1"));
    switch (payload) {
    case PayloadKind::none: QVERIFY(!decoded.payload); break;
    case PayloadKind::group:
        QVERIFY(decoded.payload && decoded.payload->favoriteGroup());
        // Writing the group back out must give the same object, which covers every key at once,
        // including revision, deleted and the date format.
        QCOMPARE(decoded.payload->favoriteGroup()->toJson(DateForm::Iso8601), groupPayload);
        break;
    case PayloadKind::station:
        QVERIFY(decoded.payload && decoded.payload->favoriteStation());
        QCOMPARE(decoded.payload->favoriteStation()->id, QStringLiteral("s1"));
        break;
    case PayloadKind::event:
        QVERIFY(decoded.payload && decoded.payload->recognitionEvent());
        // A JSON null for the station name becomes an empty optional, not an empty string. The
        // title checked next sits in the nested recording object, so historyEntry() has to flatten
        // it.
        QCOMPARE(decoded.payload->recognitionEvent()->stationName, std::nullopt);
        QCOMPARE(decoded.payload->recognitionEvent()->historyEntry().title, QStringLiteral("晴天"));
        break;
    case PayloadKind::fails: break;
    }
}

void TestLibraryChangeFeed::failsTheWholePageOnOneBadChange()
{
    // The valid change comes first, so a decoder that kept what it had read before the error would
    // be caught.
    QJsonObject bad = change(QStringLiteral("favorite_group"), groupPayload);
    bad.remove(QStringLiteral("payload"));
    const QJsonArray changes{change(QStringLiteral("favorite_group"), groupPayload), bad};
    QVERIFY_THROWS_EXCEPTION(DecodingError, AccountLibrarySyncResponse::fromJson(page(0, 8, false, changes)));

    // The unknown type stays in the list with an empty payload. It is neither skipped nor an
    // error, so positions and counts still match the page.
    const QJsonArray good{change(QStringLiteral("playlist"), groupPayload),
                          change(QStringLiteral("favorite_group"), groupPayload)};
    const auto decoded = AccountLibrarySyncResponse::fromJson(page(0, 8, false, good));
    QCOMPARE(decoded.changes.size(), 2);
    QVERIFY(!decoded.changes.at(0).payload);
    QVERIFY(decoded.changes.at(1).payload);

    // Generations must be JSON numbers; the string "4" is not converted, and it fails the page
    // even with no changes in it.
    QJsonObject badGeneration = page(0, 8, false, {}, {{QStringLiteral("favorites"), QStringLiteral("4")}});
    QVERIFY_THROWS_EXCEPTION(DecodingError, AccountLibrarySyncResponse::fromJson(badGeneration));
}

void TestLibraryChangeFeed::holdsPagesToThePagingRules_data()
{
    QTest::addColumn<qint64>("asked");
    QTest::addColumn<qint64>("nextCursor");
    QTest::addColumn<bool>("hasMore");
    QTest::addColumn<bool>("refused");
    QTest::addColumn<std::optional<qint64>>("nextRequest");

    // An empty optional means there is nothing more to request. In refused rows it is only a
    // filler, since the test returns before reading that column.
    const std::optional<qint64> done;
    QTest::newRow("last page") << qint64(10) << qint64(14) << false << false << done;
    QTest::newRow("empty page, nothing new") << qint64(10) << qint64(10) << false << false << done;
    // With 10 asked, 210 returned and more to come, the next request starts at 210.
    QTest::newRow("more after an advance") << qint64(10) << qint64(210) << true << false << std::optional<qint64>(210);
    // Following this page would ask for cursor 10 again and again, so it is refused. The same
    // cursors without hasMore are the ordinary empty page above.
    QTest::newRow("more without an advance") << qint64(10) << qint64(10) << true << true << done;
    // A cursor below the one asked is refused whatever hasMore says; this row and the next cover
    // both values.
    QTest::newRow("cursor going back") << qint64(10) << qint64(9) << false << true << done;
    QTest::newRow("cursor going back with more") << qint64(10) << qint64(3) << true << true << done;
}

void TestLibraryChangeFeed::holdsPagesToThePagingRules()
{
    QFETCH(qint64, asked);
    QFETCH(qint64, nextCursor);
    QFETCH(bool, hasMore);
    QFETCH(bool, refused);
    QFETCH(std::optional<qint64>, nextRequest);

    // The response is filled in directly, not decoded, so the rows exercise the paging rule
    // without the JSON reader.
    AccountLibrarySyncResponse response;
    response.cursor = asked;
    response.nextCursor = nextCursor;
    response.hasMore = hasMore;
    if (refused) {
        // The error value matters as well as the throw, hence the explicit catch: a refused page
        // must surface as invalidResponse.
        try {
            AccountLibraryPaging::nextRequestCursor(response, asked);
            QFAIL("the page was accepted");
        } catch (const AccountClientError &error) {
            QCOMPARE(error, AccountClientError::invalidResponse());
        }
        return;
    }
    QCOMPARE(AccountLibraryPaging::nextRequestCursor(response, asked), nextRequest);
}

void TestLibraryChangeFeed::keepsTheGenerationOfAbsentCollections()
{
    const auto decoded = AccountLibrarySyncResponse::fromJson(page(5, 5, false, {}));
    // The page states generation 4 for favorites, which replaces the known 2. It says nothing
    // about recognitionHistory, so the known 2 is kept there.
    QCOMPARE(AccountLibraryPaging::generationAfter(decoded, AccountLibraryCollection::favorites, 2), 4);
    QCOMPARE(AccountLibraryPaging::generationAfter(decoded, AccountLibraryCollection::recognitionHistory, 2), 2);
}

void TestLibraryChangeFeed::recognisesTheExpiredCursorByItsCodeAlone()
{
    // The code decides and the status does not: 400 with the code counts as expired, while 410
    // without it does not. Errors of another kind, including a decoding error, must give false and
    // not throw.
    QVERIFY(AccountLibraryPaging::isCursorExpired(AccountClientError::httpError(410, QStringLiteral("SYNC_CURSOR_EXPIRED"))));
    QVERIFY(AccountLibraryPaging::isCursorExpired(AccountClientError::httpError(400, QStringLiteral("SYNC_CURSOR_EXPIRED"))));
    QVERIFY(!AccountLibraryPaging::isCursorExpired(AccountClientError::httpError(410, std::nullopt)));
    QVERIFY(!AccountLibraryPaging::isCursorExpired(AccountClientError::sessionExpired()));
    QVERIFY(!AccountLibraryPaging::isCursorExpired(DecodingError(QString(), QString())));
}

void TestLibraryChangeFeed::twoClientsMeetInOneAccount()
{
    FakeAccountServer server;
    const QString accountID = server.createAccount();
    // Both sessions belong to one account. The tokens are passed with each call, so they and not
    // the client objects tell the two sides apart.
    const QString tokenA = server.openSession(accountID);
    const QString tokenB = server.openSession(accountID);
    const AccountClient a(server.baseURL());
    const AccountClient b(server.baseURL());

    // A records an event, upserts a group and a station in it, then deletes the station.
    const RecognizedSongHistoryEntry entry = minimalEntry();
    const auto recorded = runTask(a.recordRecognitionHistory(entry, QStringLiteral("m-1"), tokenA));
    // The event comes back with its time in whole seconds, so the expected entry gets that time
    // and must otherwise equal what was sent.
    RecognizedSongHistoryEntry wholeSeconds = entry;
    wholeSeconds.recognizedAt = at("2025-03-01T12:00:00Z");
    QCOMPARE(recorded.event.value().historyEntry(), wholeSeconds);
    runTask(a.upsertFavoriteGroup(group(QStringLiteral("g1"), QStringLiteral("华语"), 0), QStringLiteral("m-2"), tokenA));
    runTask(a.upsertFavoriteStation(favorite(QStringLiteral("s1"), QStringLiteral("g1"), 0), QStringLiteral("m-3"), tokenA));
    runTask(a.deleteFavoriteStation(QStringLiteral("s1"), QStringLiteral("m-4"), tokenA));

    // A repeated mutation adds nothing and answers as the first time.
    const auto first = server.changes(accountID).size();
    const auto again = runTask(a.upsertFavoriteGroup(group(QStringLiteral("g1"), QStringLiteral("华语"), 0),
                                                     QStringLiteral("m-2"), tokenA));
    // Still revision 1: the repeated ID m-2 returned the earlier result and did not count as a
    // second write.
    QCOMPARE(again.group.value().revision, 1);
    // The same mutation ID with a new name must change nothing either. The server notes it as a
    // repeat with another body; the identical repeat before it is not noted, so the list holds one
    // entry.
    runTask(a.upsertFavoriteGroup(group(QStringLiteral("g1"), QStringLiteral("改名"), 0), QStringLiteral("m-2"), tokenA));
    QCOMPARE(server.changes(accountID).size(), first);
    QCOMPARE(server.favoriteGroups(accountID).size(), 1);
    QCOMPARE(server.mutationRepeatsWithOtherBody().size(), 1);
    QCOMPARE(server.mutationRepeatsWithOtherBody().first().mutationID, QStringLiteral("m-2"));

    // B pages the feed from 0, two at a time, and sees every change in order.
    QList<AccountLibraryChange> seen;
    qint64 cursor = 0;
    int pages = 0;
    // The loop ends when nextRequestCursor returns nothing. Four changes at two per page take
    // exactly two requests, so the second page must already say that no more follow.
    for (std::optional<qint64> next = 0; next; ++pages) {
        const auto response = runTask(b.fetchLibraryChanges(*next, 2, tokenB));
        QVERIFY(response.changes.size() <= 2);
        seen += response.changes;
        const qint64 asked = *next;
        next = AccountLibraryPaging::nextRequestCursor(response, asked);
        // Kept apart from next, which is empty once the loop ends, while the reached position is
        // still needed for the requests below.
        cursor = response.nextCursor;
        // The fallback is 0, so a result of 1 can only come from the page itself.
        QCOMPARE(AccountLibraryPaging::generationAfter(response, AccountLibraryCollection::favorites, 0), 1);
    }
    QCOMPARE(pages, 2);
    QStringList order;
    for (const auto &item : seen)
        order.append(item.entityType + u':' + item.entityID + (item.deleted ? QStringLiteral(":deleted") : QString()));
    // The deletion is a change of its own after the upsert and does not replace it, so s1 appears
    // twice. The event is listed under its ID in lower case.
    QCOMPARE(order, (QStringList{QStringLiteral("recognition_event:") + Uuid::lowerText(entry.id),
                                 QStringLiteral("favorite_group:g1"), QStringLiteral("favorite_station:s1"),
                                 QStringLiteral("favorite_station:s1:deleted")}));
    QVERIFY(seen.at(0).payload && seen.at(0).payload->recognitionEvent());
    QCOMPARE(seen.at(0).collection, AccountLibraryCollection::recognitionHistory);
    QCOMPARE(seen.at(2).payload->favoriteStation()->groupID, std::optional<QString>(QStringLiteral("g1")));
    QCOMPARE(cursor, server.headCursor(accountID));

    // Nothing new: one empty page at the same cursor.
    const auto idle = runTask(b.fetchLibraryChanges(cursor, 200, tokenB));
    QVERIFY(idle.changes.isEmpty());
    QCOMPARE(AccountLibraryPaging::nextRequestCursor(idle, cursor), std::nullopt);

    // The favourites listing keeps the deleted station as a tombstone.
    const auto listing = runTask(b.fetchFavorites(tokenB));
    // The listing reports the same position the feed ended at, so the two views describe one
    // state.
    QCOMPARE(listing.cursor, cursor);
    QCOMPARE(listing.stations.size(), 1);
    QCOMPARE(listing.stations.first().id, QStringLiteral("s1"));
    QVERIFY(listing.stations.first().deleted);
    QCOMPARE(listing.groups.size(), 1);

    // After compaction B's old cursor is refused with the expired-cursor code.
    runTask(a.upsertFavoriteGroup(group(QStringLiteral("g2"), QStringLiteral("粤语"), 1), QStringLiteral("m-5"), tokenA));
    server.compactChanges(accountID);
    try {
        runTask(b.fetchLibraryChanges(cursor, 200, tokenB));
        QFAIL("an expired cursor was accepted");
    } catch (const AccountClientError &error) {
        QCOMPARE(error, AccountClientError::httpError(410, QStringLiteral("SYNC_CURSOR_EXPIRED")));
        QVERIFY(AccountLibraryPaging::isCursorExpired(error));
    }
    // The head itself is still accepted.
    QVERIFY(runTask(b.fetchLibraryChanges(server.headCursor(accountID), 200, tokenB)).changes.isEmpty());
}

// The test class is declared in this source file, so the moc output has to be included below for
// its slots to be found.
ORVANE_TEST_GUILESS_MAIN(TestLibraryChangeFeed)
#include "tst_librarychangefeed.moc"
