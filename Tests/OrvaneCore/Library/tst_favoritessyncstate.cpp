/*
 * Checks the favourites sync state on its own, without a repository: how it decodes and encodes
 * JSON, schedules retries and drops acknowledged mutations. The decoding tests fall into two
 * groups, one for input that must be accepted with defaults and one for input that must raise a
 * DecodingError. Dates have two forms, reference-date seconds in the state file and ISO-8601 text,
 * and the caller passes the form down through the nested records. Tests with a _data twin run once
 * per row of its table, and each test builds its own state.
 */
#include "OrvaneCore/Library/FavoritesSyncState.h"
#include "OrvaneCore/Support/Errors.h"
#include "OrvaneCore/Support/Json.h"

#include "Support/TestMain.h"
#include "Support/TestStation.h"

#include <QtTest>

#include <limits>

using OptionalText = std::optional<QString>;

namespace {

// The saved form below contains these same ids, uuidA in two of its mutations, so changing a digit
// here means changing it there too.
const QString uuidA = QStringLiteral("0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D");
const QString uuidB = QStringLiteral("F0E1D2C3-B4A5-4968-8776-655443322110");

// QUuid::fromString gives a null UUID for text it cannot parse, so a typo in a test id would not
// raise an error here.
QUuid uuid(const QString &text)
{
    return QUuid::fromString(text);
}

// The name is the same for each station because the identity under test depends on the id and the
// stream URL alone.
Station station(const QString &id, const QString &stream)
{
    return TestSupport::makeStation(id, QStringLiteral("电台"), stream);
}

FavoritesPendingMutation deleteStation(const QString &mutationID, const QString &id)
{
    return FavoritesPendingMutation::deleteStation(FavoriteDeletePendingMutation{uuid(mutationID), id});
}

// A state file in exactly the form the state writes: every mutation case,
// upper-case UUIDs, reference-date doubles with sub-millisecond digits.
const QByteArray savedForm(
    "{\"favoriteStations\":[{\"id\":\"A\",\"name\":\"甲\",\"streamURL\":\"http://a.example/live\",\"tags\":[\"pop\"],"
    "\"country\":\"China\"},{\"id\":\"\",\"name\":\"乙\",\"streamURL\":\"http://b.example/live\",\"tags\":[]}],"
    "\"favoriteGroups\":[{\"id\":\"G\",\"name\":\"晚上\",\"createdAt\":760000000.1234567}],"
    "\"favoriteGroupAssignments\":{\"A\":\"G\"},"
    "\"pendingMutations\":["
    "{\"upsertGroup\":{\"_0\":{\"mutationID\":\"0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D\",\"group\":{\"id\":\"G\",\"name\":\"晚上\","
    "\"sortIndex\":0,\"createdAt\":760000000.1234567,\"revision\":0,\"deleted\":false}}}},"
    "{\"deleteGroup\":{\"_0\":{\"mutationID\":\"F0E1D2C3-B4A5-4968-8776-655443322110\",\"id\":\"OLD\"}}},"
    "{\"upsertStation\":{\"_0\":{\"mutationID\":\"11111111-2222-4333-8444-555555555555\",\"favorite\":{\"id\":\"A\","
    "\"stationIdentity\":{\"kind\":\"radio-browser-id\",\"value\":\"A\"},\"station\":{\"id\":\"A\",\"name\":\"甲\","
    "\"streamURL\":\"http://a.example/live\",\"tags\":[\"pop\"],\"country\":\"China\"},\"groupID\":\"G\",\"sortIndex\":3,"
    "\"createdAt\":760000001.0001234,\"revision\":41,\"deleted\":false}}}},"
    "{\"deleteStation\":{\"_0\":{\"mutationID\":\"0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D\",\"id\":\"B\"}}},"
    "{\"reorder\":{\"_0\":{\"mutationID\":\"66666666-7777-4888-9999-AAAAAAAAAAAA\",\"groupOrder\":[\"G\"],"
    "\"stationOrder\":[\"A\",\"\"]}}}],"
    "\"migrationAccountKey\":\"ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad\","
    "\"generation\":7,\"cursor\":9007199254740993,\"retryAttempt\":2,\"nextRetryAt\":760000300.0000005}");

// Comparing parsed values instead of bytes leaves key order and whitespace out of the comparison.
QJsonValue parsed(const QByteArray &bytes)
{
    return Json::parseValue(bytes);
}

} // namespace

class FavoritesSyncStateTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The trimmed id decides the kind: if anything is left it becomes a "radio-browser-id",
    // otherwise the trimmed stream URL is used as "stream-url".
    void stationIdentity_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("stream");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("value");
        QTest::newRow("id with blanks") << " 9617a958-0601-11e8-ae97-52543be04c81\n" << "http://x" << "radio-browser-id"
                                        << "9617a958-0601-11e8-ae97-52543be04c81";
        // Three blanks trim to nothing, so the stream URL is used, and its own blanks and newline
        // are trimmed as well.
        QTest::newRow("blank id") << "   " << "  http://x/live \n" << "stream-url" << "http://x/live";
        // With neither an id nor a stream the result is still a "stream-url" identity, with an
        // empty value, and not an error.
        QTest::newRow("nothing") << "" << "" << "stream-url" << "";
    }

    void stationIdentity()
    {
        QFETCH(QString, id);
        QFETCH(QString, stream);
        QFETCH(QString, kind);
        QFETCH(QString, value);
        QCOMPARE(FavoriteStationIdentity(station(id, stream)), FavoriteStationIdentity(kind, value));
    }

    // The wait doubles with each failure in a row, starting at 60 seconds and capped at 1800: 60,
    // 120, 240, 480, 960, 1800. It counts from the time passed in, not from the previous retry
    // time, which is why the first three failures use different times.
    void retryBackOff()
    {
        FavoritesSyncState state;
        const Timestamp t1 = Timestamp::fromReferenceSeconds(1000.5);
        const Timestamp t2 = Timestamp::fromReferenceSeconds(5000);
        const Timestamp t3 = Timestamp::fromReferenceSeconds(9000);
        state.recordSyncFailure(t1);
        QCOMPARE(state.nextRetryAt, std::optional(t1.addingSeconds(60)));
        state.recordSyncFailure(t2);
        QCOMPARE(state.nextRetryAt, std::optional(t2.addingSeconds(120)));
        state.recordSyncFailure(t3);
        QCOMPARE(state.nextRetryAt, std::optional(t3.addingSeconds(240)));
        QCOMPARE(state.retryAttempt, 3);

        state.recordSyncFailure(t3); // 8 minutes
        state.recordSyncFailure(t3); // 16 minutes
        // Uncapped, the sixth wait would be 60 * 2^5 = 1920 seconds.
        state.recordSyncFailure(t3); // the sixth: 30, not 32
        QCOMPARE(state.nextRetryAt, std::optional(t3.addingSeconds(1800)));
        state.recordSyncFailure(t3);
        QCOMPARE(state.nextRetryAt, std::optional(t3.addingSeconds(1800)));
        // The counter goes on rising after the wait has reached its cap.
        QCOMPARE(state.retryAttempt, 7);

        // A success clears both the counter and the retry time, so the next failure waits 60
        // seconds again instead of continuing the old series.
        state.recordSyncSuccess();
        QCOMPARE(state.retryAttempt, 0);
        QCOMPARE(state.nextRetryAt, std::optional<Timestamp>());
        state.recordSyncFailure(t1);
        QCOMPARE(state.nextRetryAt, std::optional(t1.addingSeconds(60)));
    }

    // Attempt counts for which a plain 60 * 2^n would overflow. The count is read from a file, so
    // such values can occur without that many real failures.
    void retryBackOffNeverOverflows_data()
    {
        QTest::addColumn<qint64>("attempt");
        QTest::addColumn<qint64>("attemptAfter");
        QTest::newRow("1024") << qint64(1024) << qint64(1025);
        // The addition binds tighter than the streaming operator, so the last column receives 2^62
        // + 1.
        QTest::newRow("2^62") << (qint64(1) << 62) << (qint64(1) << 62) + 1;
        // The counter stays at its maximum, because adding one to the largest qint64 is signed
        // overflow and therefore undefined behaviour.
        QTest::newRow("largest") << std::numeric_limits<qint64>::max() << std::numeric_limits<qint64>::max();
    }

    void retryBackOffNeverOverflows()
    {
        QFETCH(qint64, attempt);
        QFETCH(qint64, attemptAfter);
        FavoritesSyncState state;
        state.retryAttempt = attempt;
        const Timestamp at = Timestamp::fromReferenceSeconds(42);
        state.recordSyncFailure(at);
        // Whatever the count, the wait has to be exactly the 30-minute cap, not a wrapped,
        // negative or infinite number.
        QCOMPARE(state.nextRetryAt, std::optional(at.addingSeconds(1800)));
        QCOMPARE(state.retryAttempt, attemptAfter);
    }

    // With no retry time set, syncing is allowed at once. Otherwise the limit is inclusive: the
    // exact retry time is allowed, one second earlier is not.
    void allowsAutomaticSync()
    {
        FavoritesSyncState state;
        const Timestamp at = Timestamp::fromReferenceSeconds(760000000.5);
        QVERIFY(state.allowsAutomaticSync(at));
        state.nextRetryAt = at;
        QVERIFY(state.allowsAutomaticSync(at));
        QVERIFY(!state.allowsAutomaticSync(at.addingSeconds(-1)));
        QVERIFY(state.allowsAutomaticSync(at.addingSeconds(1)));
    }

    void acknowledge()
    {
        FavoritesSyncState state;
        // The deletion and the reorder share uuidA on purpose, to show that acknowledging an id
        // removes each entry carrying it, whatever its kind.
        state.pendingMutations = {deleteStation(uuidA, QStringLiteral("1")), deleteStation(uuidB, QStringLiteral("2")),
                                  FavoritesPendingMutation::reorder(FavoritesReorderPendingMutation{uuid(uuidA), {}, {}})};
        const auto before = state.pendingMutations;
        // An id that is not in the queue leaves the queue untouched, so a late or repeated
        // acknowledgement does no harm.
        state.acknowledge(uuid(QStringLiteral("99999999-9999-4999-8999-999999999999")));
        QCOMPARE(state.pendingMutations, before);
        state.acknowledge(uuid(uuidA));
        QCOMPARE(state.pendingMutations, (QList<FavoritesPendingMutation>{deleteStation(uuidB, QStringLiteral("2"))}));
    }

    // Decodes the saved form, checks values picked from it one by one, then encodes it again. The
    // single checks matter because an error made the same way in reading and writing would cancel
    // out in the round trip.
    void savedFormRoundTrip()
    {
        const auto state = FavoritesSyncState::fromFileBytes(savedForm);

        QCOMPARE(state.favorites.favoriteStations().size(), 2);
        QCOMPARE(state.favorites.favoriteGroups().at(0).createdAt, Timestamp::fromReferenceSeconds(760000000.1234567));
        QCOMPARE(state.favorites.favoriteGroupAssignments().value(QStringLiteral("A")), QStringLiteral("G"));
        QCOMPARE(state.pendingMutations.size(), 5);
        using Kind = FavoritesPendingMutation::Kind;
        // Same order as in the saved form, since the queue must keep its order. The kinds are
        // compared as text so that a failure prints their names.
        const QList<Kind> kinds{Kind::upsertGroup, Kind::deleteGroup, Kind::upsertStation, Kind::deleteStation, Kind::reorder};
        for (int i = 0; i < kinds.size(); ++i)
            QCOMPARE(toString(state.pendingMutations.at(i).kind()), toString(kinds.at(i)));
        QCOMPARE(state.pendingMutations.at(1).mutationID(), uuid(uuidB));
        // The payload is asked for by type and comes back as a pointer, null if the mutation holds
        // another kind, so it is checked before use.
        const auto *favorite = state.pendingMutations.at(2).payloadIf<FavoriteStationPendingMutation>();
        QVERIFY(favorite);
        QCOMPARE(favorite->favorite.groupID, OptionalText(QStringLiteral("G")));
        QCOMPARE(favorite->favorite.sortIndex, 3);
        QCOMPARE(favorite->favorite.revision, 41);
        QCOMPARE(favorite->favorite.createdAt, Timestamp::fromReferenceSeconds(760000001.0001234));
        QCOMPARE(favorite->favorite.stationIdentity, FavoriteStationIdentity(QStringLiteral("radio-browser-id"), QStringLiteral("A")));
        // The empty id belongs to the second station of the saved form. It has to keep its place
        // in the order and not be dropped as blank.
        QCOMPARE(state.pendingMutations.at(4).payloadIf<FavoritesReorderPendingMutation>()->stationOrder,
                 (QStringList{QStringLiteral("A"), QString()}));
        QCOMPARE(state.migrationAccountKey, OptionalText(QStringLiteral("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad")));
        QCOMPARE(state.generation, 7);
        // This is 2^53 + 1, the first whole number a double cannot hold. A cursor that passed
        // through a double would come back as 9007199254740992.
        QCOMPARE(state.cursor, Q_INT64_C(9007199254740993));
        QCOMPARE(state.retryAttempt, 2);
        // Doubles of this size lie about 1.2e-7 apart, so half a microsecond survives, whereas a
        // timestamp rounded to milliseconds would lose it.
        QCOMPARE(state.nextRetryAt, std::optional(Timestamp::fromReferenceSeconds(760000300.0000005)));

        const QByteArray saved = state.toFileBytes();
        QCOMPARE(parsed(saved), parsed(savedForm));
        QCOMPARE(FavoritesSyncState::fromFileBytes(saved), state);
    }

    // Input that must decode although keys are missing, null or unknown. The columns hold what
    // should remain: the number of stations and of mutations, and the cursor.
    void lenientTopLevel_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<int>("stationCount");
        QTest::addColumn<int>("mutationCount");
        QTest::addColumn<qint64>("cursor");

        QTest::newRow("empty object") << QByteArray("{}") << 0 << 0 << qint64(0);
        QTest::newRow("every key null")
            << QByteArray("{\"favoriteStations\":null,\"favoriteGroups\":null,\"favoriteGroupAssignments\":null,"
                          "\"pendingMutations\":null,\"migrationAccountKey\":null,\"generation\":null,\"cursor\":null,"
                          "\"retryAttempt\":null,\"nextRetryAt\":null}")
            << 0 << 0 << qint64(0);
        // Both stations have the id A, so one remains even though their stream URLs differ. The
        // unknown "schema" key is ignored and the cursor is still read.
        QTest::newRow("favourites without a queue, unknown keys")
            << QByteArray("{\"favoriteStations\":[{\"id\":\"A\",\"name\":\"甲\",\"streamURL\":\"http://a\",\"tags\":[]},"
                          "{\"id\":\"A\",\"name\":\"甲\",\"streamURL\":\"http://c\",\"tags\":[]}],\"cursor\":12,\"schema\":2}")
            << 1 << 0 << qint64(12);
        // Extra keys are tolerated at three depths: "trace" beside the case, "_1" beside the
        // wrapper and "note" inside the payload. Just one of them, "deleteGroup", names a case.
        QTest::newRow("lower-case UUID, unknown mutation keys beside the case")
            << QByteArray("{\"pendingMutations\":[{\"deleteGroup\":{\"_0\":{\"mutationID\":\"0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d\","
                          "\"id\":\"G\",\"note\":1},\"_1\":2},\"trace\":\"x\"}]}")
            << 0 << 1 << qint64(0);
    }

    void lenientTopLevel()
    {
        QFETCH(QByteArray, json);
        QFETCH(int, stationCount);
        QFETCH(int, mutationCount);
        QFETCH(qint64, cursor);
        const auto state = FavoritesSyncState::fromFileBytes(json);
        QCOMPARE(state.favorites.favoriteStations().size(), stationCount);
        QCOMPARE(state.pendingMutations.size(), mutationCount);
        QCOMPARE(state.cursor, cursor);
        // None of the rows gives these four fields a value, so they must have their defaults.
        QCOMPARE(state.generation, 0);
        QCOMPARE(state.retryAttempt, 0);
        QVERIFY(!state.migrationAccountKey);
        QVERIFY(!state.nextRetryAt);
        // The row spells the UUID in lower case. Comparing QUuid values ignores that, so it equals
        // uuidA.
        if (mutationCount == 1)
            QCOMPARE(state.pendingMutations.first().mutationID(), uuid(uuidA));
    }

    // Input that must be refused as a whole: a value of the wrong type, a missing required field
    // or a malformed mutation is not replaced by a default.
    void strictDecoding_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("reason"); // empty: any reason

        // Expected when the number of recognised case keys in a mutation is not one. The three
        // rows that use it have two, none and none, the last because case names are matched with
        // their exact letter case.
        const QString keys = QStringLiteral("Invalid number of keys found, expected one.");
        QTest::newRow("cursor is a string") << QByteArray("{\"cursor\":\"12\"}") << QString();
        QTest::newRow("generation is fractional") << QByteArray("{\"generation\":1.5}") << QString();
        // The state file holds dates as seconds, so even a well-formed ISO-8601 text is an error
        // here.
        QTest::newRow("nextRetryAt as text") << QByteArray("{\"nextRetryAt\":\"2025-01-01T00:00:00Z\"}") << QString();
        QTest::newRow("pendingMutations is an object") << QByteArray("{\"pendingMutations\":{}}") << QString();
        QTest::newRow("station without tags")
            << QByteArray("{\"favoriteStations\":[{\"id\":\"A\",\"name\":\"甲\",\"streamURL\":\"http://a\"}]}") << QString();
        QTest::newRow("two case keys")
            << QByteArray("{\"pendingMutations\":[{\"upsertGroup\":{\"_0\":{}},\"reorder\":{\"_0\":{}}}]}") << keys;
        QTest::newRow("only an unknown key") << QByteArray("{\"pendingMutations\":[{\"upsert\":{\"_0\":{}}}]}") << keys;
        QTest::newRow("case key in another letter case")
            << QByteArray("{\"pendingMutations\":[{\"DeleteGroup\":{\"_0\":{\"mutationID\":\"0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D\",\"id\":\"G\"}}}]}")
            << keys;
        // The payload sits directly under the case name. It has to be inside "_0", and the decoder
        // must not look for it one level higher.
        QTest::newRow("no _0 wrapper")
            << QByteArray("{\"pendingMutations\":[{\"deleteGroup\":{\"mutationID\":\"0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D\",\"id\":\"G\"}}]}")
            << QString();
        // QUuid::fromString accepts braces around a UUID, so the decoder has to be stricter than
        // that function.
        QTest::newRow("mutation id not a UUID")
            << QByteArray("{\"pendingMutations\":[{\"deleteGroup\":{\"_0\":{\"mutationID\":\"{0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D}\",\"id\":\"G\"}}}]}")
            << QString();
        // The other group fields are present and valid, so the missing revision alone has to cause
        // the error. Unlike the top-level keys, record fields have no default.
        QTest::newRow("group record without revision")
            << QByteArray("{\"pendingMutations\":[{\"upsertGroup\":{\"_0\":{\"mutationID\":\"0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D\","
                          "\"group\":{\"id\":\"G\",\"name\":\"n\",\"sortIndex\":0,\"createdAt\":1.5,\"deleted\":false}}}}]}")
            << QString();
        QTest::newRow("station record without identity")
            << QByteArray("{\"pendingMutations\":[{\"upsertStation\":{\"_0\":{\"mutationID\":\"0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D\","
                          "\"favorite\":{\"id\":\"A\",\"station\":{\"id\":\"A\",\"name\":\"甲\",\"streamURL\":\"http://a\",\"tags\":[]},"
                          "\"sortIndex\":0,\"createdAt\":1.5,\"revision\":0,\"deleted\":false}}}}]}")
            << QString();
        QTest::newRow("reorder without stationOrder")
            << QByteArray("{\"pendingMutations\":[{\"reorder\":{\"_0\":{\"mutationID\":\"0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D\",\"groupOrder\":[]}}}]}")
            << QString();
        // A 0 does not pass for false; the flag has to be a JSON boolean.
        QTest::newRow("deleted flag as a number")
            << QByteArray("{\"pendingMutations\":[{\"upsertGroup\":{\"_0\":{\"mutationID\":\"0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D\","
                          "\"group\":{\"id\":\"G\",\"name\":\"n\",\"sortIndex\":0,\"createdAt\":1.5,\"revision\":0,\"deleted\":0}}}}]}")
            << QString();
        QTest::newRow("top level is an array") << QByteArray("[]") << QString();
    }

    void strictDecoding()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, reason);
        // Written as try and catch because the text of the error is needed afterwards. If decoding
        // succeeds, QFAIL reports that the expected exception did not come.
        try {
            FavoritesSyncState::fromFileBytes(json);
            QFAIL("the state decoded");
        } catch (const DecodingError &error) {
            if (!reason.isEmpty())
                QCOMPARE(error.reason(), reason);
        }
    }

    // A station without a group may have "groupID" as null when read, but the key is left out when
    // written. All the other fields of the record are given here.
    void stationRecordGroupIsOptional()
    {
        const QJsonObject object = Json::parseObject(
            "{\"id\":\"A\",\"stationIdentity\":{\"kind\":\"stream-url\",\"value\":\"http://a\"},"
            "\"station\":{\"id\":\"A\",\"name\":\"甲\",\"streamURL\":\"http://a\",\"tags\":[]},\"groupID\":null,"
            "\"sortIndex\":0,\"createdAt\":1.5,\"revision\":0,\"deleted\":true}");
        const auto record = FavoriteStationSyncRecord::fromJson(object, DateForm::ReferenceSeconds);
        QCOMPARE(record.groupID, OptionalText());
        QVERIFY(record.deleted);
        QVERIFY(!record.toJson(DateForm::ReferenceSeconds).contains(QStringLiteral("groupID")));
    }

    void absentOptionalsAreNotWritten()
    {
        const QJsonObject object = FavoritesSyncState().toJson(DateForm::ReferenceSeconds);
        QVERIFY(!object.contains(QStringLiteral("migrationAccountKey")));
        QVERIFY(!object.contains(QStringLiteral("nextRetryAt")));
        // Comparing the whole object also catches extra keys. Empty lists and zero counters are
        // written out; just the two unset optionals are missing.
        QCOMPARE(object, Json::parseObject("{\"favoriteStations\":[],\"favoriteGroups\":[],\"favoriteGroupAssignments\":{},"
                                           "\"pendingMutations\":[],\"generation\":0,\"cursor\":0,\"retryAttempt\":0}"));
    }

    // The id goes in as lower case and must come out as upper case. QUuid prints lower case by
    // itself, so the encoder has to convert it.
    void mutationWireForm()
    {
        const auto mutation = deleteStation(QStringLiteral("0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d"), QStringLiteral("B"));
        QCOMPARE(mutation.toJson(DateForm::Iso8601),
                 Json::parseObject("{\"deleteStation\":{\"_0\":{\"mutationID\":\"0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D\",\"id\":\"B\"}}}"));
    }

    void recordsInIsoForm()
    {
        // Filled by position: id, name, sort index 2, creation time, revision 5, not deleted. Two
        // fields swapped in the struct could go unnoticed by the compiler.
        const FavoriteGroupSyncRecord group{QStringLiteral("G"), QStringLiteral("晚上"), 2,
                                            Timestamp::fromIso8601(QStringLiteral("2025-03-01T08:00:00Z")).value(), 5, false};
        const auto mutation = FavoritesPendingMutation::upsertGroup(FavoriteGroupPendingMutation{uuid(uuidA), group});
        const QJsonObject json = mutation.toJson(DateForm::Iso8601);
        // The date lies four levels deep, which shows that the chosen form reaches the nested
        // record. A missing key on the way gives an undefined value, so the comparison fails
        // without a crash.
        QCOMPARE(json[QStringLiteral("upsertGroup")][QStringLiteral("_0")][QStringLiteral("group")][QStringLiteral("createdAt")],
                 QJsonValue(QStringLiteral("2025-03-01T08:00:00Z")));
        QCOMPARE(FavoritesPendingMutation::fromJson(json, DateForm::Iso8601), mutation);

        // The same record with a reference-date number, or a date-only text, is not ISO-8601.
        QJsonObject numeric = group.toJson(DateForm::ReferenceSeconds);
        QVERIFY_THROWS_EXCEPTION(DecodingError, FavoriteGroupSyncRecord::fromJson(numeric, DateForm::Iso8601));
        // Replaces just the date in an otherwise valid record, so the date alone can be the reason
        // for the second error.
        numeric[QStringLiteral("createdAt")] = QStringLiteral("2025-03-01");
        QVERIFY_THROWS_EXCEPTION(DecodingError, FavoriteGroupSyncRecord::fromJson(numeric, DateForm::Iso8601));
    }
};

// As the class with Q_OBJECT is defined in a .cpp, its moc output is included after this macro.
ORVANE_TEST_GUILESS_MAIN(FavoritesSyncStateTest)
#include "tst_favoritessyncstate.moc"
