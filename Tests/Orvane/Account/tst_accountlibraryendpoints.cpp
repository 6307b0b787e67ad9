// The library endpoints' answers and their strict decoding, the mapping of
// events to history entries, the services' failing defaults, and what the
// stateful fake server does with groups, reorders and clears.

#include "Orvane/Account/AccountTestSupport.h"

#include "Account/AccountClient.h"
#include "Account/AccountLibraryServicing.h"
#include "Account/AccountLibraryChangeFeed.h"
#include "Account/AccountLoginModels.h"
#include "OrvaneCore/Support/Errors.h"
#include "Support/CategoryLog.h"
#include "Support/FakeAccountServer.h"
#include "Support/RunTask.h"
#include "Support/TestMain.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

#include <QSet>

#include <functional>
#include <limits>
#include <vector>

using namespace AccountTestSupport;
using TestSupport::FakeAccountServer;
using TestSupport::runTask;

namespace {

// Written in upper case here, while the JSON carries it in lower case. The comparisons go through
// QUuid, whose parsing ignores case, so the two spellings name the same event.
const QString eventID = QStringLiteral("E621E1F8-C36C-495A-93FC-0C247A3E6E5F");

// The complete event that the rows start from and then change one field at a time, so a failing
// row points at that field. It carries stationName and insightVersionID but no
// songInsightSnapshot. It is marked deleted, which the mapping test relies on, and its release
// date has a +08:00 offset so that conversion to UTC gets exercised.
QJsonObject eventJson()
{
    return {{QStringLiteral("id"), eventID.toLower()},
            {QStringLiteral("recordingID"), QStringLiteral("r1")},
            {QStringLiteral("recognizedAt"), QStringLiteral("2025-03-01T12:00:00Z")},
            {QStringLiteral("stationName"), QStringLiteral("音乐之声")},
            {QStringLiteral("source"), QStringLiteral("shazam")},
            {QStringLiteral("insightVersionID"), QStringLiteral("v3")},
            {QStringLiteral("revision"), 2},
            {QStringLiteral("deleted"), true},
            {QStringLiteral("recording"),
             QJsonObject{{QStringLiteral("id"), QStringLiteral("r1")},
                         {QStringLiteral("title"), QStringLiteral("晴天")},
                         {QStringLiteral("artist"), QStringLiteral("歌手甲")},
                         {QStringLiteral("albumName"), QStringLiteral("叶惠美")},
                         {QStringLiteral("artworkURL"), QStringLiteral("https://img.example.test/a.jpg")},
                         {QStringLiteral("releaseDate"), QStringLiteral("2003-07-31T00:00:00+08:00")},
                         {QStringLiteral("externalIDs"),
                          QJsonArray{QJsonObject{{QStringLiteral("provider"), QStringLiteral("isrc")},
                                                 {QStringLiteral("value"), QStringLiteral("TW-A01-03-00001")}}}}}}};
}

// The three fields shared by the listing, mutation and delete answers. A feed page does not start
// from this, because it carries generations as an object and adds nextCursor and hasMore.
QJsonObject head()
{
    return {{QStringLiteral("schemaVersion"), 1}, {QStringLiteral("generation"), 3}, {QStringLiteral("cursor"), 40}};
}

// Takes the object by value and returns the changed copy, so calls can be nested and the caller's
// object stays as it was. An existing key is replaced. Passing QJsonValue::Null leaves the key
// present with a null, which is a different case from without().
QJsonObject with(QJsonObject object, const QString &key, const QJsonValue &value)
{
    object.insert(key, value);
    return object;
}

// Works on a copy like with(). Removing a key that is not there changes nothing, so a misspelt key
// would silently leave the row testing the unmodified object.
QJsonObject without(QJsonObject object, const QString &key)
{
    object.remove(key);
    return object;
}

// toObject() returns a copy of the nested recording, so the edited copy has to be inserted back
// into the event; changing the copy alone would have no effect.
QJsonObject recordingWith(const QString &key, const QJsonValue &value)
{
    QJsonObject event = eventJson();
    event.insert(QStringLiteral("recording"), with(event.value(QStringLiteral("recording")).toObject(), key, value));
    return event;
}

QJsonObject recordingWithout(const QString &key)
{
    QJsonObject event = eventJson();
    event.insert(QStringLiteral("recording"), without(event.value(QStringLiteral("recording")).toObject(), key));
    return event;
}

using Decoder = std::function<void(const QJsonObject &)>;

// Wraps the static fromJson of T in one common function type, so a single table can mix rows for
// different answer types. The decoded value is dropped: these rows ask whether decoding throws,
// not what it yields.
template<typename T>
Decoder decoder()
{
    return [](const QJsonObject &object) { T::fromJson(object); };
}

// A library service that offers only what it must.
class ListingOnlyService final : public AccountRecognitionLibraryServicing
{
public:
    // The two overrides here return empty answers and exist to make the class instantiable. The
    // test calls the three inherited members instead, whose default bodies are what it is about.
    QCoro::Task<AccountRecognitionHistoryResponse> fetchRecognitionHistory(QString, CancellationToken) const override
    {
        co_return AccountRecognitionHistoryResponse{};
    }
    QCoro::Task<AccountRecognitionMutationResponse> recordRecognitionHistory(RecognizedSongHistoryEntry, QString, QString,
                                                                             CancellationToken) const override
    {
        co_return AccountRecognitionMutationResponse{};
    }
};

// A signed-in client with a server of its own, so each test starts with an empty journal and fresh
// cursors. The order of the members matters: they are initialised from top to bottom, and the
// account needs the server, the token needs the account and the client needs the server's address.
// Destruction runs the other way, so the client goes before the server it talks to.
struct Signed
{
    FakeAccountServer server;
    QString accountID = server.createAccount();
    QString token = server.openSession(accountID);
    AccountClient client{server.baseURL()};
};

} // namespace

// Lets QTest store the function in a table column. It has to stand at global scope, outside the
// unnamed namespace, and before the first addColumn or QFETCH that uses the type.
Q_DECLARE_METATYPE(Decoder)

class TestAccountLibraryEndpoints : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // QTest finds the private slots through the meta-object and pairs a slot with its table by
    // name: the _data slot must be called exactly like the test plus that suffix, or the test runs
    // without rows and QFETCH fails.
    void decodesAnswersStrictly_data();
    void decodesAnswersStrictly();
    void mapsAnEventToItsHistoryEntry();
    void writesIdentitiesWithoutAbsentKeys();
    void failsTheDefaultsWithoutSending();
    void rejectsAnExpiredSessionOnEveryLibraryCall();
    void deletingAGroupMovesItsStationsOut();
    void reorderRewritesSortIndexes();
    void clearingTombstonesEveryEvent();
    void servesCallsRunningAtTheSameTime();
    void uploadsOnlyDatesTheMessageCanCarry_data();
    void uploadsOnlyDatesTheMessageCanCarry();
    void holdsServerDatesToThePlausibleYears_data();
    void holdsServerDatesToThePlausibleYears();
};

void TestAccountLibraryEndpoints::decodesAnswersStrictly_data()
{
    // The values streamed into a row are matched to these columns by position and type, so a new
    // column has to be added to each row in the same order.
    QTest::addColumn<Decoder>("decode");
    QTest::addColumn<QJsonObject>("json");
    QTest::addColumn<bool>("decodes");

    const Decoder listing = decoder<AccountRecognitionHistoryResponse>();
    const Decoder deleteAnswer = decoder<AccountRecognitionDeleteResponse>();
    const Decoder favoriteDelete = decoder<AccountFavoriteDeleteResponse>();
    const Decoder summary = decoder<AccountSummary>();
    const Decoder mutation = decoder<AccountRecognitionMutationResponse>();
    // Wraps one event in an otherwise valid listing, so that a refusal can come from nothing but
    // the event.
    const auto events = [](const QJsonObject &event) {
        return with(head(), QStringLiteral("events"), QJsonArray{event});
    };
    // The valid delete answers and the valid account below are each varied by taking a single key
    // away, which shows which keys the decoder insists on.
    const QJsonObject eventDelete = with(with(with(head(), QStringLiteral("eventID"), eventID),
                                              QStringLiteral("revision"), 4),
                                         QStringLiteral("deleted"), true);
    const QJsonObject groupDelete = with(with(with(head(), QStringLiteral("entityID"), QStringLiteral("g1")),
                                              QStringLiteral("deleted"), true),
                                         QStringLiteral("movedStationCount"), 2);
    const QJsonObject account{{QStringLiteral("accountID"), QStringLiteral("a")},
                              {QStringLiteral("status"), QStringLiteral("active")},
                              {QStringLiteral("sessionID"), QStringLiteral("s")},
                              {QStringLiteral("identities"), QJsonArray()}};

    QTest::newRow("full event") << listing << events(eventJson()) << true;
    QTest::newRow("empty listing") << listing << with(head(), QStringLiteral("events"), QJsonArray()) << true;
    QTest::newRow("listing without events") << listing << head() << false;
    QTest::newRow("listing without cursor") << listing << without(events(eventJson()), QStringLiteral("cursor")) << false;
    // An explicit null and a missing key are separate cases in JSON. This row and the next require
    // both to read as absent for the optional event fields.
    QTest::newRow("optional event fields null")
        << listing
        << events(with(with(with(eventJson(), QStringLiteral("stationName"), QJsonValue::Null),
                            QStringLiteral("insightVersionID"), QJsonValue::Null),
                       QStringLiteral("songInsightSnapshot"), QJsonValue::Null))
        << true;
    QTest::newRow("optional event fields missing")
        << listing << events(without(without(eventJson(), QStringLiteral("stationName")), QStringLiteral("insightVersionID")))
        << true;
    // The required fields are removed one at a time. A single bad event refuses the whole listing
    // here, unlike an implausible date, which costs just the event that has it.
    QTest::newRow("event without revision") << listing << events(without(eventJson(), QStringLiteral("revision"))) << false;
    QTest::newRow("event without deleted") << listing << events(without(eventJson(), QStringLiteral("deleted"))) << false;
    QTest::newRow("event without recording") << listing << events(without(eventJson(), QStringLiteral("recording"))) << false;
    QTest::newRow("event id that is no UUID") << listing << events(with(eventJson(), QStringLiteral("id"), QStringLiteral("e1")))
                                              << false;
    // A malformed artwork address is an error and does not turn into an empty URL.
    QTest::newRow("artwork that is no URL") << listing << events(recordingWith(QStringLiteral("artworkURL"), QStringLiteral("::not a url")))
                                            << false;
    // The list of external ids is required: neither a missing key nor a null counts as an empty
    // list.
    QTest::newRow("external ids missing") << listing << events(recordingWithout(QStringLiteral("externalIDs"))) << false;
    QTest::newRow("external ids null") << listing << events(recordingWith(QStringLiteral("externalIDs"), QJsonValue::Null))
                                       << false;
    // 1 << 40 is 1099511627776, far beyond 32 bits. The shift is done on a qint64 because an int
    // would overflow, and the row fails if the decoder narrows revisions to int.
    QTest::newRow("64-bit revision") << listing << events(with(eventJson(), QStringLiteral("revision"), qint64(1) << 40))
                                     << true;
    // JSON numbers may have a fraction. A revision of 2.5 has to be refused and not cut down to 2.
    QTest::newRow("fractional revision") << listing << events(with(eventJson(), QStringLiteral("revision"), 2.5)) << false;
    QTest::newRow("record answer") << mutation << with(head(), QStringLiteral("event"), eventJson()) << true;
    QTest::newRow("event delete answer") << deleteAnswer << eventDelete << true;
    // The revision is optional in a delete answer, although the event itself requires it. The
    // deleted flag is required in both.
    QTest::newRow("event delete answer without revision") << deleteAnswer << without(eventDelete, QStringLiteral("revision")) << true;
    QTest::newRow("event delete answer without deleted") << deleteAnswer << without(eventDelete, QStringLiteral("deleted")) << false;
    QTest::newRow("favourite delete answer") << favoriteDelete << groupDelete << true;
    QTest::newRow("favourite delete answer without deleted") << favoriteDelete << without(groupDelete, QStringLiteral("deleted")) << false;
    // The moved count must be present too, so a client cannot mistake an answer without it for one
    // saying that no station was moved.
    QTest::newRow("favourite delete answer without moved count")
        << favoriteDelete << without(groupDelete, QStringLiteral("movedStationCount")) << false;
    // The identities may be an empty list, as in the account above, but the key itself must be
    // there.
    QTest::newRow("account without identities") << summary << without(account, QStringLiteral("identities")) << false;
    // The two keys given here are enough for an identity; displayHint and avatarURL may be absent,
    // and the identity test below checks what they then read as.
    QTest::newRow("identity without hints")
        << summary
        << with(account, QStringLiteral("identities"),
                QJsonArray{QJsonObject{{QStringLiteral("identityID"), QStringLiteral("i")}, {QStringLiteral("provider"), QStringLiteral("wechat")}}})
        << true;
}

// A row that should decode has no check of its own: an exception leaving the slot is what fails
// it. For the other rows the type counts as well, since an exception other than DecodingError does
// not satisfy the macro.
void TestAccountLibraryEndpoints::decodesAnswersStrictly()
{
    QFETCH(Decoder, decode);
    QFETCH(QJsonObject, json);
    QFETCH(bool, decodes);

    if (decodes)
        decode(json);
    else
        QVERIFY_THROWS_EXCEPTION(DecodingError, decode(json));
}

// Decodes the full event and compares the resulting entry as a whole, so a field that was swapped
// or lost on the way shows up without a check of its own.
void TestAccountLibraryEndpoints::mapsAnEventToItsHistoryEntry()
{
    const AccountRecognitionEvent event = AccountRecognitionEvent::fromJson(eventJson());
    QCOMPARE(event.id, QUuid::fromString(eventID));
    const RecognizedSongHistoryEntry entry = event.historyEntry();
    // The values are positional and must follow the order of the entry's fields. The release date
    // shows the conversion: midnight of 2003-07-31 at +08:00 is 16:00 UTC on the day before.
    const RecognizedSongHistoryEntry expected{
        QUuid::fromString(eventID),
        QStringLiteral("晴天"),
        QStringLiteral("歌手甲"),
        QStringLiteral("叶惠美"),
        QUrl(QStringLiteral("https://img.example.test/a.jpg")),
        QStringLiteral("音乐之声"),
        at("2025-03-01T12:00:00Z"),
        QStringLiteral("shazam"),
        at("2003-07-30T16:00:00Z"),
        std::nullopt,
    };
    // A deleted event still maps to the whole entry.
    QVERIFY(event.deleted);
    QCOMPARE(entry, expected);
}

// Checks both directions. Absent hints must read as nullopt, and writing them back must leave the
// keys out: comparing with the original object would fail on a null or an empty string just as on
// a wrong value.
void TestAccountLibraryEndpoints::writesIdentitiesWithoutAbsentKeys()
{
    const QJsonObject bare{{QStringLiteral("identityID"), QStringLiteral("i")}, {QStringLiteral("provider"), QStringLiteral("wechat")}};
    const AccountIdentitySummary identity = AccountIdentitySummary::fromJson(bare);
    QCOMPARE(identity.displayHint, std::nullopt);
    QCOMPARE(identity.avatarURL, std::nullopt);
    QCOMPARE(identity.toJson(), bare);

    // The summary holds the identity without hints, so this round trip also shows that the nested
    // object can be read again after its keys were left out.
    const AccountSummary summary{QStringLiteral("a"), QStringLiteral("active"), QStringLiteral("s"), {identity}};
    QCOMPARE(AccountSummary::fromJson(summary.toJson()), summary);
}

// The service has neither a client nor a server, so nothing could be sent. The defaults must still
// finish with a network error, which lets a caller treat an unsupported operation like any other
// failed call.
void TestAccountLibraryEndpoints::failsTheDefaultsWithoutSending()
{
    const ListingOnlyService service;
    const AccountRecognitionLibraryServicing &asService = service;
    // The three calls run while the list is being built, before the first comparison. They cover
    // the feed, the single delete and the clear, which ListingOnlyService does not override.
    for (auto failure : {failureOf(asService.fetchLibraryChanges(1, 200, QStringLiteral("t"))),
                         failureOf(asService.deleteRecognitionHistory(QUuid::createUuid(), QStringLiteral("m"), QStringLiteral("t"))),
                         failureOf(asService.clearRecognitionHistory(QStringLiteral("m"), QStringLiteral("t")))}) {
        QCOMPARE(failure, std::optional(AccountClientError::networkError()));
    }
}

// The token belongs to a real session that is revoked before the first call, so the refusal has to
// come from the server's answer. The calls go through the two interfaces, as in the code that uses
// them.
void TestAccountLibraryEndpoints::rejectsAnExpiredSessionOnEveryLibraryCall()
{
    Signed s;
    const AccountFavoritesLibraryServicing &favorites = s.client;
    const AccountRecognitionLibraryServicing &recognition = s.client;
    s.server.revokeAllSessions();
    const auto expired = std::optional(AccountClientError::sessionExpired());
    const QString token = s.token;
    QCOMPARE(failureOf(favorites.fetchFavorites(token)), expired);
    QCOMPARE(failureOf(favorites.upsertFavoriteGroup(group(QStringLiteral("g"), QStringLiteral("n"), 0), QStringLiteral("m"), token)), expired);
    QCOMPARE(failureOf(favorites.upsertFavoriteStation(favorite(QStringLiteral("s"), std::nullopt, 0), QStringLiteral("m"), token)), expired);
    QCOMPARE(failureOf(favorites.deleteFavoriteGroup(QStringLiteral("g"), QStringLiteral("m"), token)), expired);
    QCOMPARE(failureOf(favorites.deleteFavoriteStation(QStringLiteral("s"), QStringLiteral("m"), token)), expired);
    QCOMPARE(failureOf(favorites.reorderFavorites({}, {}, QStringLiteral("m"), token)), expired);
    QCOMPARE(failureOf(favorites.fetchLibraryChanges(1, 200, token)), expired);
    QCOMPARE(failureOf(recognition.fetchRecognitionHistory(token)), expired);
    QCOMPARE(failureOf(recognition.recordRecognitionHistory(minimalEntry(), QStringLiteral("m"), token)), expired);
    QCOMPARE(failureOf(recognition.deleteRecognitionHistory(QUuid::createUuid(), QStringLiteral("m"), token)), expired);
    QCOMPARE(failureOf(recognition.clearRecognitionHistory(QStringLiteral("m"), token)), expired);
    // Seven calls went through the favourites interface and four through the recognition
    // interface. A total of 11 shows that a refused call is neither repeated nor held back after
    // an earlier refusal, and that setting up the session leaves nothing in the journal.
    QCOMPARE(s.server.journal().size(), 11);
}

// Two stations start inside the group and one outside it. Deleting the group must release the
// first two without deleting them and must not touch the third.
void TestAccountLibraryEndpoints::deletingAGroupMovesItsStationsOut()
{
    Signed s;
    runTask(s.client.upsertFavoriteGroup(group(QStringLiteral("g1"), QStringLiteral("华语"), 0), QStringLiteral("m1"), s.token));
    runTask(s.client.upsertFavoriteStation(favorite(QStringLiteral("s1"), QStringLiteral("g1"), 0), QStringLiteral("m2"), s.token));
    runTask(s.client.upsertFavoriteStation(favorite(QStringLiteral("s2"), QStringLiteral("g1"), 1), QStringLiteral("m3"), s.token));
    runTask(s.client.upsertFavoriteStation(favorite(QStringLiteral("s3"), std::nullopt, 2), QStringLiteral("m4"), s.token));

    const auto answer = runTask(s.client.deleteFavoriteGroup(QStringLiteral("g1"), QStringLiteral("m5"), s.token));
    QCOMPARE(answer.movedStationCount, 2);
    QVERIFY(answer.deleted);

    const auto listing = runTask(s.client.fetchFavorites(s.token));
    // Equal cursors show that the delete and the moves it caused were complete when the answer was
    // given; nothing is added to the library afterwards.
    QCOMPARE(listing.cursor, answer.cursor);
    // The deleted group stays in the listing as a tombstone, so a client that still holds it can
    // learn of the deletion.
    QCOMPARE(listing.groups.size(), 1);
    QVERIFY(listing.groups.first().deleted);
    for (const auto &station : listing.stations) {
        QCOMPARE(station.groupID, std::nullopt);
        QVERIFY(!station.deleted);
    }
    // Index 0 is s1, created at revision 1 and raised to 2 by the move. Index 2 is s3, which was
    // never in the group and keeps revision 1.
    QCOMPARE(listing.stations.at(0).revision, 2); // moved out: a new revision
    QCOMPARE(listing.stations.at(2).revision, 1);
}

void TestAccountLibraryEndpoints::reorderRewritesSortIndexes()
{
    Signed s;
    // The sort index comes from the letter: a gives 0, b gives 1 and c gives 2. The order c, a, b
    // requested below therefore changes the index of all three stations.
    for (const QString &id : {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")})
        runTask(s.client.upsertFavoriteStation(favorite(id, std::nullopt, id.at(0).unicode() - 'a'), QStringLiteral("m-") + id, s.token));
    // Read after the three uploads, so that the difference measured below belongs to the reorder
    // alone.
    const qint64 before = s.server.headCursor(s.accountID);

    const auto answer = runTask(s.client.reorderFavorites({}, {QStringLiteral("c"), QStringLiteral("a"), QStringLiteral("b")},
                                                          QStringLiteral("m-r"), s.token));
    QCOMPARE(answer.stationOrder, (QStringList{QStringLiteral("c"), QStringLiteral("a"), QStringLiteral("b")}));
    // The cursor advances once per station: c goes from 2 to 0, a from 0 to 1 and b from 1 to 2.
    // One step for the whole request would give before + 1.
    QCOMPARE(answer.cursor, before + 3);

    const auto listing = runTask(s.client.fetchFavorites(s.token));
    // Each word joins the id with its stored index, so one comparison checks both the order of the
    // listing and the rewritten numbers, for example c@0.
    QStringList order;
    for (const auto &station : listing.stations)
        order.append(station.id + u'@' + QString::number(station.sortIndex));
    QCOMPARE(order, (QStringList{QStringLiteral("c@0"), QStringLiteral("a@1"), QStringLiteral("b@2")}));
}

// One of two events is deleted singly before the clear, so that the clear meets a tombstone as
// well as a live event and the two can be told apart in its count.
void TestAccountLibraryEndpoints::clearingTombstonesEveryEvent()
{
    Signed s;
    const auto first = minimalEntry();
    runTask(s.client.recordRecognitionHistory(first, QStringLiteral("m1"), s.token));
    runTask(s.client.recordRecognitionHistory(minimalEntry(), QStringLiteral("m2"), s.token));
    const auto removed = runTask(s.client.deleteRecognitionHistory(first.id, QStringLiteral("m3"), s.token));
    QCOMPARE(removed.eventID, first.id);
    // Recording made the first revision and the deletion makes the second; the tombstone is a new
    // state of the same event.
    QCOMPARE(removed.revision, std::optional<qint64>(2));

    const auto cleared = runTask(s.client.clearRecognitionHistory(QStringLiteral("m4"), s.token));
    // Just the event that was still live counts. The one deleted above is not counted again.
    QCOMPARE(cleared.deletedCount, 1);
    QVERIFY(cleared.cleared);
    QCOMPARE(cleared.generation, 2);

    const auto listing = runTask(s.client.fetchRecognitionHistory(s.token));
    // The listing must report the generation that the clear answered with. Both events are still
    // listed, as tombstones, so clearing does not empty the list.
    QCOMPARE(listing.generation, 2);
    QCOMPARE(listing.events.size(), 2);
    for (const auto &event : listing.events)
        QVERIFY(event.deleted);
    // Asking from one below the current cursor yields the newest change alone. That is the clear
    // itself, an entry about the whole collection, which is why it has no payload.
    const auto feed = runTask(s.client.fetchLibraryChanges(listing.cursor - 1, 200, s.token));
    QCOMPARE(feed.changes.size(), 1);
    QCOMPARE(feed.changes.first().entityType, QStringLiteral("recognition_clear"));
    QVERIFY(!feed.changes.first().payload);
}

// Overlapping uploads must each get a cursor of their own and none may be lost. Each uses its own
// station id and mutation id, so the calls do not compete for one record.
void TestAccountLibraryEndpoints::servesCallsRunningAtTheSameTime()
{
    Signed s;
    constexpr int count = 12;
    // Tasks start at once: all requests are in flight together.
    std::vector<QCoro::Task<AccountFavoriteStationMutationResponse>> calls;
    // The tasks are kept in the vector while the rest are started. Awaiting each one inside this
    // loop would put the requests one after another and test nothing about overlap.
    for (int i = 0; i < count; ++i) {
        const QString id = QStringLiteral("s%1").arg(i);
        calls.push_back(s.client.upsertFavoriteStation(favorite(id, std::nullopt, i), QStringLiteral("m-") + id, s.token));
    }
    QSet<qint64> cursors;
    for (auto &call : calls) {
        // A task cannot be copied, so it is moved out of the vector. The answers are collected in
        // starting order, whichever request finished first.
        const auto answer = runTask(std::move(call));
        QCOMPARE(answer.favorite.value().revision, 1);
        cursors.insert(answer.cursor);
    }
    // A set drops duplicates, so a size of 12 means 12 different cursors. Together with the head
    // cursor of 12 below, this leaves no upload that shared or skipped a step.
    QCOMPARE(cursors.size(), count);
    QCOMPARE(s.server.headCursor(s.accountID), count);
    QCOMPARE(runTask(s.client.fetchFavorites(s.token)).stations.size(), count);
}

// Dates of local entries and favourites on their way up: a release date
// outside the plausible years is left out as unknown (one line); a
// recognition or creation time that the ISO-8601 form cannot carry stops the
// call before anything is sent, instead of overflowing into some other year.
void TestAccountLibraryEndpoints::uploadsOnlyDatesTheMessageCanCarry_data()
{
    // Seconds count from 2001-01-01 UTC, as the row for 0 shows. The third column steers the
    // release date check, the second the checks on the two required dates.
    QTest::addColumn<double>("referenceSeconds");
    QTest::addColumn<QString>("isoText"); // empty: the form cannot carry it
    QTest::addColumn<bool>("plausible");

    // The first whole number above the range of qint64, and exact as a double. Converting such a
    // double to a 64-bit integer is undefined in C++, so the range has to be checked before the
    // conversion.
    const double twoTo63 = 9223372036854775808.0;
    const double infinity = std::numeric_limits<double>::infinity();
    QTest::newRow("NaN") << std::numeric_limits<double>::quiet_NaN() << QString() << false;
    QTest::newRow("+infinity") << infinity << QString() << false;
    QTest::newRow("-infinity") << -infinity << QString() << false;
    // Fits easily into 64 bits, yet is about 285 million years in seconds. A check for integer
    // overflow alone would let it through.
    QTest::newRow("2^53") << 9007199254740992.0 << QString() << false;
    QTest::newRow("2^63") << twoTo63 << QString() << false;
    QTest::newRow("-2^63") << -twoTo63 << QString() << false;
    QTest::newRow("1e18") << 1e18 << QString() << false;
    QTest::newRow("0") << 0.0 << QStringLiteral("2001-01-01T00:00:00Z") << true;
    // 762508800 seconds are 8825 days and 8 hours. 8766 days lead to the start of 2025 and 59 more
    // to 1 March, hence 08:00 on that day.
    QTest::newRow("normal") << 762508800.0 << QStringLiteral("2025-03-01T08:00:00Z") << true;
}

// Sends the same date in three roles: as a release date, which may be left out, and then as
// recognizedAt and createdAt, which may not. The first upload therefore succeeds in each row, even
// for NaN.
void TestAccountLibraryEndpoints::uploadsOnlyDatesTheMessageCanCarry()
{
    QFETCH(double, referenceSeconds);
    QFETCH(QString, isoText);
    QFETCH(bool, plausible);
    const Timestamp date = Timestamp::fromReferenceSeconds(referenceSeconds);
    Signed s;
    // Has to exist before the upload, since the line about a dropped release date is written
    // during that call.
    TestSupport::CategoryLog log("orvane.input");

    RecognizedSongHistoryEntry released = minimalEntry();
    released.releaseDate = date;
    runTask(s.client.recordRecognitionHistory(released, QStringLiteral("m1"), s.token));
    // Reads the body the server received, not the entry the client holds, because the point is
    // what was put into the message.
    const QJsonObject recording =
        QJsonDocument::fromJson(s.server.journal().last().body).object().value(u"recording").toObject();
    if (plausible) {
        QCOMPARE(recording.value(u"releaseDate").toString(), isoText);
        QCOMPARE(log.messages(), QStringList());
    } else {
        // The key must be missing altogether. On failure the message shows the text that was sent,
        // which tells an overflowed year from an empty value.
        QVERIFY2(!recording.contains(u"releaseDate"), qPrintable(recording.value(u"releaseDate").toString()));
        QCOMPARE(log.messages().size(), 1);
    }

    // The release date upload has already added to the journal, so the refused calls below are
    // measured against this count and not against zero.
    const qsizetype sent = s.server.journal().size();
    RecognizedSongHistoryEntry recognized = minimalEntry();
    recognized.recognizedAt = date;
    FavoriteStationSyncRecord station = favorite(QStringLiteral("s1"), std::nullopt, 0);
    station.createdAt = date;
    if (isoText.isEmpty()) {
        QVERIFY_THROWS_EXCEPTION(EncodingError,
                                 runTask(s.client.recordRecognitionHistory(recognized, QStringLiteral("m2"), s.token)));
        QVERIFY_THROWS_EXCEPTION(EncodingError,
                                 runTask(s.client.upsertFavoriteStation(station, QStringLiteral("m3"), s.token)));
        // An unchanged journal shows that both calls failed while the message was being built and
        // no request reached the server.
        QCOMPARE(s.server.journal().size(), sent);
        // The remaining checks expect both uploads to succeed, which cannot happen for these rows.
        return;
    }
    const auto event = runTask(s.client.recordRecognitionHistory(recognized, QStringLiteral("m2"), s.token));
    // The date has gone out as text and come back in the answer, so equality shows that the form
    // loses nothing for these whole seconds.
    QCOMPARE(event.event.value().recognizedAt, date);
    const auto favoriteAnswer = runTask(s.client.upsertFavoriteStation(station, QStringLiteral("m3"), s.token));
    QCOMPARE(favoriteAnswer.favorite.value().createdAt, date);
}

namespace {

// What an answer kept, in a few words; "refused" when it did not decode.
using Reading = std::function<QString(const QJsonObject &)>;

// Names just the parts that date checks can remove. A full event without a snapshot reads as its
// title followed by +release; losing the release date leaves the bare title.
QString describeEvent(const AccountRecognitionEvent &event)
{
    return event.recording.title + (event.recording.releaseDate ? QStringLiteral("+release") : QString())
           + (event.songInsightSnapshot ? QStringLiteral("+snapshot") : QString());
}

// Gives each event a new id, so two events in one listing are never the same record. The release
// date of 2003 is inherited from the full event, which is why the surviving ones read +release.
QJsonObject eventAt(const QString &title, const QString &recognizedAt)
{
    QJsonObject event = recordingWith(QStringLiteral("title"), title);
    event.insert(QStringLiteral("id"), QUuid::createUuid().toString(QUuid::WithoutBraces));
    event.insert(QStringLiteral("recognizedAt"), recognizedAt);
    return event;
}

// The payload is well formed, with empty lists where it needs lists, so savedAt is the one thing
// that can decide whether the snapshot is kept.
QJsonObject withSnapshotSavedAt(QJsonObject event, const QString &savedAt)
{
    const QJsonObject payload{{QStringLiteral("story"), QStringLiteral("故事")},
                              {QStringLiteral("credits"), QJsonArray()},
                              {QStringLiteral("creatorWorks"), QJsonArray()},
                              {QStringLiteral("sources"), QJsonArray()}};
    event.insert(QStringLiteral("songInsightSnapshot"),
                 QJsonObject{{QStringLiteral("payload"), payload}, {QStringLiteral("savedAt"), savedAt}});
    return event;
}

// Writes the record in its ISO form and then replaces the date as text. A row can thus use any
// date string without first making a Timestamp of it.
template<typename Record>
QJsonObject createdAt(const Record &record, const QString &date)
{
    return with(record.toJson(DateForm::Iso8601), QStringLiteral("createdAt"), date);
}

} // namespace

// A different type from Decoder, because it returns a QString, so it needs a declaration of its
// own.
Q_DECLARE_METATYPE(Reading)

// Dates from the account server are held to the years 1900 to 2200 where
// they are read: a record whose required date lies outside them is left out
// (a listing keeps the rest, an answer to a push has none, a change of the
// feed keeps its place without it), an optional date or snapshot is dropped,
// each with one line. A date that does not parse still refuses the answer.
void TestAccountLibraryEndpoints::holdsServerDatesToThePlausibleYears_data()
{
    // The column kept holds what the reading must return and lines the number of log messages
    // expected, so a record that vanishes silently fails as surely as one wrongly kept.
    QTest::addColumn<Reading>("read");
    QTest::addColumn<QJsonObject>("json");
    QTest::addColumn<QString>("kept");
    QTest::addColumn<int>("lines");

    // Joins the surviving events in listing order. A listing that lost all its events gives an
    // empty string, which stays distinct from the word for a refused answer.
    const Reading listing = [](const QJsonObject &json) {
        QStringList words;
        for (const auto &event : AccountRecognitionHistoryResponse::fromJson(json).events)
            words.append(describeEvent(event));
        return words.join(u'|');
    };
    // A dash means that the answer decoded but holds no event; it must not be confused with a
    // refusal.
    const Reading recorded = [](const QJsonObject &json) {
        const auto answer = AccountRecognitionMutationResponse::fromJson(json);
        return answer.event ? describeEvent(*answer.event) : QStringLiteral("-");
    };
    const Reading favorites = [](const QJsonObject &json) {
        const auto answer = AccountFavoritesResponse::fromJson(json);
        return QStringLiteral("groups=%1 stations=%2").arg(answer.groups.size()).arg(answer.stations.size());
    };
    const Reading groupAnswer = [](const QJsonObject &json) {
        const auto answer = AccountFavoriteGroupMutationResponse::fromJson(json);
        return answer.group ? answer.group->name : QStringLiteral("-");
    };
    // The entity type comes from the change and +payload is added if its record survived, so a row
    // can tell a change without a payload from a change that was dropped.
    const Reading feed = [](const QJsonObject &json) {
        QStringList words;
        for (const auto &change : AccountLibrarySyncResponse::fromJson(json).changes)
            words.append(change.entityType + (change.payload ? QStringLiteral("+payload") : QString()));
        return words.join(u'|');
    };
    const Reading session = [](const QJsonObject &json) {
        return AccountSessionExchangeResponse::fromJson(json).expiresAt.toIso8601();
    };
    const auto events = [](const QJsonArray &list) { return with(head(), QStringLiteral("events"), list); };
    // A valid companion for the listings that hold a bad event. Its presence in the result shows
    // that the rest of the list was kept.
    const QJsonObject later = eventAt(QStringLiteral("稻香"), QStringLiteral("2025-03-02T12:00:00Z"));
    // One page with a single change, moving the cursor from 40 to 41. The caller supplies just the
    // payload; the change around it is valid in each row.
    const auto page = [](const QJsonObject &payload) {
        const QJsonObject change{{QStringLiteral("cursor"), 41},
                                 {QStringLiteral("collection"), QStringLiteral("recognition_history")},
                                 {QStringLiteral("entityType"), QStringLiteral("recognition_event")},
                                 {QStringLiteral("entityID"), eventID.toLower()},
                                 {QStringLiteral("revision"), 2},
                                 {QStringLiteral("deleted"), false},
                                 {QStringLiteral("payload"), payload}};
        return QJsonObject{{QStringLiteral("schemaVersion"), 1}, {QStringLiteral("cursor"), 40},
                           {QStringLiteral("nextCursor"), 41}, {QStringLiteral("hasMore"), false},
                           {QStringLiteral("generations"), QJsonObject()}, {QStringLiteral("changes"), QJsonArray{change}}};
    };

    QTest::newRow("an event of 2500 is left out of the listing")
        << listing << events({eventAt(QStringLiteral("晴天"), QStringLiteral("2500-01-01T00:00:00Z")), later})
        << QStringLiteral("稻香+release") << 1;
    QTest::newRow("the last second of 2200 stays")
        << listing << events({eventAt(QStringLiteral("晴天"), QStringLiteral("2200-12-31T23:59:59Z")), later})
        << QStringLiteral("晴天+release|稻香+release") << 0;
    // The upper bound is exclusive at the start of 2201. With the row above, the limit is fixed to
    // the second.
    QTest::newRow("the first moment of 2201 does not")
        << listing << events({eventAt(QStringLiteral("晴天"), QStringLiteral("2201-01-01T00:00:00Z")), later})
        << QStringLiteral("稻香+release") << 1;
    QTest::newRow("the first moment of 1900 stays")
        << listing << events({eventAt(QStringLiteral("晴天"), QStringLiteral("1900-01-01T00:00:00Z"))})
        << QStringLiteral("晴天+release") << 0;
    // With its offset this is 1899-12-31T23:59:59 in UTC. The text says 1900, so the row fails if
    // the year is taken from the string and not from the moment it names.
    QTest::newRow("a second before it does not")
        << listing << events({eventAt(QStringLiteral("晴天"), QStringLiteral("1900-01-01T07:59:59+08:00"))})
        << QString() << 1;
    // The release date is optional, so losing it costs one log line but not the event, in contrast
    // to a bad recognizedAt.
    QTest::newRow("a release date of 1000-07-31 is dropped, the event kept")
        << listing << events({recordingWith(QStringLiteral("releaseDate"), QStringLiteral("1000-07-31T00:00:00Z"))})
        << QStringLiteral("晴天") << 1;
    QTest::newRow("a snapshot saved in 2500 is dropped, the event kept")
        << listing << events({withSnapshotSavedAt(eventJson(), QStringLiteral("2500-01-01T00:00:00Z"))})
        << QStringLiteral("晴天+release") << 1;
    QTest::newRow("a snapshot saved in 2025 stays")
        << listing << events({withSnapshotSavedAt(eventJson(), QStringLiteral("2025-03-01T12:00:00Z"))})
        << QStringLiteral("晴天+release+snapshot") << 0;
    // Month 13 does not parse, so it is a fault of form and not of range. The whole answer is
    // refused, the valid second event included, and no line is logged.
    QTest::newRow("a date that does not parse still refuses the listing")
        << listing << events({eventAt(QStringLiteral("晴天"), QStringLiteral("2500-13-01T00:00:00Z")), later})
        << QStringLiteral("refused") << 0;
    QTest::newRow("a record answer of 2500 has no event")
        << recorded << with(head(), QStringLiteral("event"), eventAt(QStringLiteral("晴天"), QStringLiteral("2500-01-01T00:00:00Z")))
        << QStringLiteral("-") << 1;
    // The group of 3964 and the station of 1899 are left out with one line each, hence two lines.
    // The group of 2025 remains, so a bad record affects neither its neighbours nor the other
    // list.
    QTest::newRow("a favourites listing: a group of 3964, a station of 1899")
        << favorites
        << with(with(head(), QStringLiteral("groups"),
                     QJsonArray{createdAt(group(QStringLiteral("g1"), QStringLiteral("夜晚"), 0), QStringLiteral("3964-05-01T00:00:00Z")),
                                createdAt(group(QStringLiteral("g2"), QStringLiteral("清晨"), 1), QStringLiteral("2025-03-01T08:00:00Z"))}),
                QStringLiteral("stations"),
                QJsonArray{createdAt(favorite(QStringLiteral("s1"), std::nullopt, 0), QStringLiteral("1899-12-31T23:59:59Z"))})
        << QStringLiteral("groups=1 stations=0") << 2;
    QTest::newRow("a group answer of 3964 has no group")
        << groupAnswer
        << with(head(), QStringLiteral("group"),
                createdAt(group(QStringLiteral("g1"), QStringLiteral("夜晚"), 0), QStringLiteral("3964-05-01T00:00:00Z")))
        << QStringLiteral("-") << 1;
    // The change still reports its entity type. Dropping it together with its event would hide
    // from the reader that something changed at that cursor.
    QTest::newRow("a change of the feed keeps its place without its event of 2500")
        << feed << page(eventAt(QStringLiteral("晴天"), QStringLiteral("2500-01-01T00:00:00Z")))
        << QStringLiteral("recognition_event") << 1;
    QTest::newRow("a change of the feed with its event of 2025")
        << feed << page(eventAt(QStringLiteral("晴天"), QStringLiteral("2025-03-01T12:00:00Z")))
        << QStringLiteral("recognition_event+payload") << 0;
    // The limit on years does not apply to the expiry of a session: 9999 must come through
    // unchanged and without a log line.
    QTest::newRow("a session may expire in 9999: it is never kept")
        << session
        << QJsonObject{{QStringLiteral("accountID"), QStringLiteral("a")}, {QStringLiteral("sessionID"), QStringLiteral("s")},
                       {QStringLiteral("sessionToken"), QStringLiteral("t")},
                       {QStringLiteral("expiresAt"), QStringLiteral("9999-12-31T23:59:59Z")}}
        << QStringLiteral("9999-12-31T23:59:59Z") << 0;
}

// Runs the row's reading and turns a refusal into a word, so that refused, shortened and complete
// answers are all compared in the same way.
void TestAccountLibraryEndpoints::holdsServerDatesToThePlausibleYears()
{
    QFETCH(Reading, read);
    QFETCH(QJsonObject, json);
    QFETCH(QString, kept);
    QFETCH(int, lines);
    TestSupport::CategoryLog log("orvane.input");

    QString result;
    // Catches just the decoding failure. Another kind of exception leaves the slot and fails the
    // row instead of passing as a refusal.
    try {
        result = read(json);
    } catch (const DecodingError &) {
        result = QStringLiteral("refused");
    }

    QCOMPARE(result, kept);
    // Counts the messages without looking at their wording, so the text of a log line can change
    // without breaking the table.
    QCOMPARE(log.messages().size(), lines);
}

// The class with Q_OBJECT is defined in this source file, so the generated moc code has to be
// included after it; without that include the meta-object would be missing when linking.
ORVANE_TEST_GUILESS_MAIN(TestAccountLibraryEndpoints)
#include "tst_accountlibraryendpoints.moc"
