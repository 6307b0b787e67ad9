/*
 * Tests the sync state of the recognition history: the entries, the queue of changes still to be
 * sent, the counters and the time of the next retry. The queue tests drive a state with short text
 * steps through run() and turn the result back into text with describe(), using ids derived from
 * names so that both sides agree. Further tests cover the growing wait after failed syncs, and the
 * JSON form with its older queue key, null and missing keys, and input that must be refused with a
 * DecodingError. Dates have two written forms, and a reader must be told the one the writer used.
 */
#include "OrvaneCore/Library/RecognitionHistorySyncState.h"
#include "OrvaneCore/Support/Errors.h"
#include "OrvaneCore/Support/Json.h"
#include "OrvaneCore/Support/Uuid.h"
#include "Support/TestMain.h"

#include <QFile>
#include <QtTest>

#include <limits>

namespace {

// Entry times count from here, 10 seconds per version, so the versions of one entry stay well
// inside the 600 second dedupe window.
const Timestamp t0 = Timestamp::fromReferenceSeconds(760000000);

// A version 5 UUID is a hash of the namespace and the name, so the same name gives the same id on
// each call. Entry letters and mutation names share one namespace and must therefore differ, as
// "A" and "m1" do.
QUuid named(const QString &name)
{
    static const QUuid space(QStringLiteral("{6f1c2b8e-3d4a-4e5f-9a0b-1c2d3e4f5a6b}"));
    return QUuid::createUuidV5(space, name);
}

// Takes valid UUID text only, because the optional result is dereferenced without a check.
QUuid uuid(const char *textForm)
{
    return *Uuid::fromText(QString::fromUtf8(textForm));
}

// Entry "A" in content version n: same id and song, the version in its source.
RecognizedSongHistoryEntry entry(const QString &letter, int version)
{
    // Version 2 of "A" is recognized at t0 + 20 seconds and has the source "v2". The id depends on
    // the letter alone, so both versions carry the same one.
    return RecognizedSongHistoryEntry{named(letter), letter,      QStringLiteral("artist"), std::nullopt, std::nullopt,
                                      std::nullopt,   t0.addingSeconds(version * 10.0),
                                      QStringLiteral("v%1").arg(version), std::nullopt, std::nullopt};
}

// "up A1 m1", "del A m2", "clear m3", "ack m1": the coordinator's steps.
void run(RecognitionHistorySyncState &state, const QString &step)
{
    // The step is cut at single spaces, and "A1" is split after its first character into letter
    // and version, so letters must be one character long.
    const QStringList parts = step.split(QLatin1Char(' '));
    const QString &op = parts.at(0);
    if (op == QLatin1String("up")) {
        const auto value = entry(parts.at(1).left(1), parts.at(1).mid(1).toInt());
        const auto id = state.history.record(value);
        QVERIFY(id);
        // What is queued is the entry as the history holds it after recording, not the value
        // passed in, since recording may merge it with an earlier one. The id returned by record()
        // finds it.
        const auto recorded = std::find_if(state.history.entries().cbegin(), state.history.entries().cend(),
                                           [&](const auto &e) { return e.id == *id; });
        state.enqueue(*recorded, named(parts.at(2)));
    } else if (op == QLatin1String("del")) {
        state.enqueueDelete(named(parts.at(1)), named(parts.at(2)));
    } else if (op == QLatin1String("clear")) {
        state.enqueueClear(named(parts.at(1)));
    } else if (op == QLatin1String("ack")) {
        state.acknowledge(named(parts.at(1)));
    } else {
        QFAIL(qPrintable(step));
    }
}

// The queue as "up m1 A2", "del m3 A", "clear m4".
QStringList describe(const RecognitionHistorySyncState &state, const QStringList &names)
{
    const auto nameOf = [&](const QUuid &id) {
        for (const auto &name : names) {
            if (named(name) == id)
                return name;
        }
        return QStringLiteral("?");
    };
    QStringList queue;
    for (const auto &mutation : state.pendingMutations) {
        // Each accessor gives null unless the mutation is of its kind, so once upsert and deletion
        // are ruled out it must be a clear. The source loses its "v", so "v2" appears as 2 behind
        // the title.
        if (const auto *upsert = mutation.upsert())
            queue.append(QStringLiteral("up %1 %2%3")
                             .arg(nameOf(upsert->mutationID), upsert->entry.title, upsert->entry.source.mid(1)));
        else if (const auto *deletion = mutation.deletion())
            queue.append(QStringLiteral("del %1 %2").arg(nameOf(deletion->mutationID), nameOf(deletion->eventID)));
        else
            queue.append(QStringLiteral("clear %1").arg(nameOf(mutation.clear()->mutationID)));
    }
    return queue;
}

QByteArray fixture(const char *name)
{
    QFile file(QStringLiteral(ORVANE_SOURCE_DIR "/Tests/OrvaneCore/Library/Fixtures/") + QString::fromUtf8(name));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", name);
    return file.readAll();
}

QJsonObject mutationJson(const char *json)
{
    return Json::parseObject(QByteArray(json));
}

} // namespace

class RecognitionHistorySyncStateTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each row gives the steps, the queue expected after the last step and the titles left in the
    // history. An upload is shown with its mutation id first, then the entry's letter and version.
    void queue_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("queue");
        QTest::addColumn<QString>("historyTitles"); // newest first

        const auto list = [](std::initializer_list<const char *> items) {
            QStringList result;
            for (const char *item : items)
                result.append(QString::fromUtf8(item));
            return result;
        };

        // A2 replaces the content of the waiting upload, which keeps its id m1; m2 does not enter
        // the queue.
        QTest::newRow("same entry twice: first id, second content")
            << list({"up A1 m1", "up A2 m2"}) << list({"up m1 A2"}) << "A";
        QTest::newRow("upload after an acknowledged upload")
            << list({"up A1 m1", "ack m1", "up A2 m2"}) << list({"up m2 A2"}) << "A";
        // A2 takes the slot and the id of m1, ahead of B. In the history A comes first, because it
        // is now at t0 + 20 seconds and B at t0 + 10.
        QTest::newRow("replaced upload keeps its place")
            << list({"up A1 m1", "up B1 m2", "up A2 m3"}) << list({"up m1 A2", "up m2 B1"}) << "AB";
        QTest::newRow("delete drops the queued upload")
            << list({"up A1 m1", "up B1 m2", "del A m3"}) << list({"up m2 B1", "del m3 A"}) << "B";
        // The delete with m2 is removed and m4 is added behind B. Replacing in place, as for
        // uploads, would put "del m4 A" first.
        QTest::newRow("delete twice: one, the second, at the end")
            << list({"up A1 m1", "del A m2", "up B1 m3", "del A m4"}) << list({"up m3 B1", "del m4 A"}) << "B";
        QTest::newRow("delete of an entry never uploaded") << list({"del Z m1"}) << list({"del m1 Z"}) << "";
        // The upload does not cancel the delete. Both stay in order, so the entry is deleted and
        // then stored anew.
        QTest::newRow("upload after a delete of the same id")
            << list({"del A m1", "up A1 m2"}) << list({"del m1 A", "up m2 A1"}) << "A";
        QTest::newRow("clear replaces the queue")
            << list({"up A1 m1", "up B1 m2", "del Z m3", "up C1 m4", "clear m5"}) << list({"clear m5"}) << "";
        // A left the queue and the history with the clear, yet its later delete is still queued.
        QTest::newRow("changes after a clear stand behind it")
            << list({"up A1 m1", "clear m2", "up B1 m3", "del A m4"}) << list({"clear m2", "up m3 B1", "del m4 A"})
            << "B";
        QTest::newRow("acknowledging an unknown id") << list({"up A1 m1", "ack m9"}) << list({"up m1 A1"}) << "A";
        // m1 is given to two mutations here, and one acknowledgement removes both. A and C have
        // the same time, and the one recorded last stands first, hence "CA".
        QTest::newRow("acknowledging drops every mutation with the id")
            << list({"up A1 m1", "del B m1", "up C1 m2", "ack m1"}) << list({"up m2 C1"}) << "CA";
        QTest::newRow("acknowledging the clear") << list({"clear m1", "up A1 m2", "ack m1"}) << list({"up m2 A1"})
                                                  << "A";
    }

    void queue()
    {
        QFETCH(QStringList, steps);
        QFETCH(QStringList, queue);
        QFETCH(QString, historyTitles);

        RecognitionHistorySyncState state;
        for (const auto &step : steps) {
            run(state, step);
            // QVERIFY and QFAIL inside run() return from run() only, so without this check the
            // remaining steps would go on from a broken state.
            if (QTest::currentTestFailed())
                return;
        }
        QStringList names;
        // describe() can only name the ids in this list, m0 to m9 and the four letters; a row that
        // uses another name needs it added here.
        for (int i = 0; i < 10; ++i)
            names << QStringLiteral("m%1").arg(i);
        for (const char *letter : {"A", "B", "C", "Z"})
            names << QString::fromUtf8(letter);
        QCOMPARE(describe(state, names), queue);

        QString titles;
        for (const auto &e : state.history.entries())
            titles += e.title;
        QCOMPARE(titles, historyTitles);
    }

    void queueViews()
    {
        const RecognitionHistoryPendingUpsert a{named(QStringLiteral("m1")), entry(QStringLiteral("A"), 1)};
        const RecognitionHistoryPendingUpsert b{named(QStringLiteral("m4")), entry(QStringLiteral("B"), 1)};
        const RecognitionHistoryPendingDelete d{named(QStringLiteral("m3")), named(QStringLiteral("Z"))};
        const RecognitionHistoryPendingClear c1{named(QStringLiteral("m2"))};
        const RecognitionHistoryPendingClear c2{named(QStringLiteral("m5"))};
        RecognitionHistorySyncState state;
        state.pendingMutations = {a, c1, d, b, c2};
        QCOMPARE(state.pendingUpserts(), (QList<RecognitionHistoryPendingUpsert>{a, b}));
        QCOMPARE(state.pendingDeletes(), (QList<RecognitionHistoryPendingDelete>{d}));
        // With two clears in the queue the view gives the later one, c2.
        QCOMPARE(state.pendingClear(), std::optional(c2));
        QCOMPARE(state.pendingMutations.at(2).mutationID(), named(QStringLiteral("m3")));

        state.pendingMutations = {a};
        QCOMPARE(state.pendingClear(), std::nullopt);

        // The older form makes every upload an upsert, in order.
        const auto older = RecognitionHistorySyncState::withPendingUpserts(RecognitionHistoryStore(), {b, a},
                                                                           QStringLiteral("key"), 4, 5, 6, t0);
        QCOMPARE(older.pendingMutations, (QList<RecognitionHistoryPendingMutation>{b, a}));
        QCOMPARE(older.migrationAccountKey, std::optional<QString>(QStringLiteral("key")));
        QCOMPARE(older.generation, 4);
        QCOMPARE(older.cursor, 5);
        QCOMPARE(older.retryAttempt, 6);
        QCOMPARE(older.nextRetryAt, std::optional(t0));
    }

    void backOff()
    {
        RecognitionHistorySyncState state;
        QVERIFY(state.allowsAutomaticSync(t0));
        // The wait doubles with each failure and stops at 30 minutes: the sixth would be 32 and is
        // cut to 30.
        const QList<double> minutes{1, 2, 4, 8, 16, 30, 30, 30};
        for (qsizetype i = 0; i < minutes.size(); ++i) {
            // The failures are two hours apart, longer than the longest wait. For i = 2 the
            // failure is at t0 + 14400 seconds and the next retry 4 minutes later, at t0 + 14640.
            const Timestamp at = t0.addingSeconds(i * 7200.0);
            state.recordSyncFailure(at);
            QCOMPARE(state.retryAttempt, i + 1);
            QCOMPARE(state.nextRetryAt, std::optional(at.addingSeconds(minutes.at(i) * 60)));
            // The retry time itself already allows a sync; one second earlier does not.
            QVERIFY(state.allowsAutomaticSync(*state.nextRetryAt));
            QVERIFY(!state.allowsAutomaticSync(state.nextRetryAt->addingSeconds(-1)));
        }
        state.recordSyncSuccess();
        QCOMPARE(state.retryAttempt, 0);
        QCOMPARE(state.nextRetryAt, std::nullopt);
        QVERIFY(state.allowsAutomaticSync(Timestamp::fromReferenceSeconds(0)));

        state.recordSyncFailure(t0);
        QCOMPARE(state.nextRetryAt, std::optional(t0.addingSeconds(60)));
    }

    // These attempt counts are so large that doubling the wait that often no longer fits: 2 to the
    // power of 63 is too big for a signed 64 bit integer, and 2 to the power of 2000 too big for a
    // double.
    void backOffNeverOverflows_data()
    {
        QTest::addColumn<qint64>("attempt");
        QTest::addColumn<qint64>("after");

        const qint64 max = std::numeric_limits<qint64>::max();
        // The casts are needed, as the row values must have exactly the type of the column, and a
        // plain 63 is an int.
        QTest::newRow("63") << qint64(63) << qint64(64);
        QTest::newRow("64") << qint64(64) << qint64(65);
        QTest::newRow("2000") << qint64(2000) << qint64(2001);
        QTest::newRow("one below the largest") << max - 1 << max;
        // The count stops at the largest value, since adding one more would overflow a signed
        // integer.
        QTest::newRow("the largest") << max << max;
    }

    void backOffNeverOverflows()
    {
        QFETCH(qint64, attempt);
        QFETCH(qint64, after);
        RecognitionHistorySyncState state;
        state.retryAttempt = attempt;
        state.recordSyncFailure(t0);
        QCOMPARE(state.nextRetryAt, std::optional(t0.addingSeconds(30 * 60)));
        QCOMPARE(state.retryAttempt, after);
    }

    void readsHandWrittenFile()
    {
        const auto state = RecognitionHistorySyncState::decoded(fixture("recognition-history-state.json"));

        // The two recognitions 5 minutes apart are one entry.
        QCOMPARE(state.history.entries().size(), 2);
        QCOMPARE(state.history.limit(), std::nullopt);
        QCOMPARE(state.history.dedupeWindow(), 600.0);
        const auto &merged = state.history.entries().first();
        QCOMPARE(merged.id, uuid("A1B2C3D4-0000-4000-8000-000000000002"));
        QCOMPARE(merged.recognizedAt, Timestamp::fromReferenceSeconds(760000300.5));
        QCOMPARE(merged.albumName, std::optional<QString>(QString::fromUtf8("叶惠美")));
        QCOMPARE(merged.stationName, std::optional<QString>(QStringLiteral("Hit FM")));
        QVERIFY(merged.songInsightSnapshot);
        QCOMPARE(state.history.entries().last().title, QString::fromUtf8("后来"));

        // "pendingMutations" wins over the (here unreadable) "pendingUpserts".
        QCOMPARE(state.pendingMutations.size(), 3);
        QVERIFY(state.pendingMutations.at(0).upsert());
        QCOMPARE(state.pendingMutations.at(0).mutationID(), uuid("B0000000-0000-4000-8000-00000000000A"));
        QCOMPARE(state.pendingMutations.at(0).upsert()->entry.source, QStringLiteral("lyrics"));
        QVERIFY(state.pendingMutations.at(1).deletion());
        QCOMPARE(state.pendingMutations.at(1).deletion()->eventID, uuid("A1B2C3D4-0000-4000-8000-0000000000FF"));
        QVERIFY(state.pendingMutations.at(2).clear());

        QCOMPARE(state.migrationAccountKey,
                 std::optional<QString>(QStringLiteral("3f6c1d0b8a2e4f5a9c7b6d5e4f3a2b1c0d9e8f7a6b5c4d3e2f1a0b9c8d7e6f5a")));
        QCOMPARE(state.generation, 7);
        QCOMPARE(state.cursor, 1042);
        QCOMPARE(state.retryAttempt, 2);
        QCOMPARE(state.nextRetryAt, std::optional(Timestamp::fromReferenceSeconds(760003600.125)));

        // Written and read again: the same state, without the legacy key.
        const QByteArray written = state.encoded();
        QCOMPARE(RecognitionHistorySyncState::decoded(written), state);
        const QJsonObject object = Json::parseObject(written);
        QVERIFY(!object.contains(QStringLiteral("pendingUpserts")));
        QVERIFY(!object.contains(QStringLiteral("futureKey")));
        QCOMPARE(object.value(QStringLiteral("entries")).toArray().size(), 2);
        // The eighth of a second is kept: reference seconds are written as a number with its
        // fraction, not rounded.
        QCOMPARE(object.value(QStringLiteral("nextRetryAt")).toDouble(), 760003600.125);
    }

    // A file with the older "pendingUpserts" key still loads. Its uploads become upsert mutations
    // in the queue, and the next write uses "pendingMutations" alone, so the file is converted by
    // being saved.
    void readsLegacyQueue()
    {
        const auto state = RecognitionHistorySyncState::decoded(fixture("recognition-history-state-legacy.json"));
        QCOMPARE(state.pendingMutations.size(), 2);
        QCOMPARE(state.pendingUpserts().at(0).mutationID, uuid("B0000000-0000-4000-8000-000000000001"));
        QCOMPARE(state.pendingUpserts().at(1).entry.title, QString::fromUtf8("七里香"));
        QCOMPARE(state.generation, 3);
        QCOMPARE(state.cursor, 88);
        QCOMPARE(state.retryAttempt, 0);

        const QJsonObject written = Json::parseObject(state.encoded());
        QVERIFY(!written.contains(QStringLiteral("pendingUpserts")));
        QCOMPARE(written.value(QStringLiteral("pendingMutations")).toArray().size(), 2);
        QVERIFY(written.value(QStringLiteral("pendingMutations")).toArray().at(0).toObject().contains(QStringLiteral("upsert")));
        QCOMPARE(RecognitionHistorySyncState::fromJson(written, DateForm::ReferenceSeconds), state);
    }

    void equalTimesKeepTheirOrder()
    {
        auto first = entry(QStringLiteral("A"), 1);
        auto second = entry(QStringLiteral("B"), 1);
        RecognitionHistorySyncState state;
        state.history = RecognitionHistoryStore({first, second});
        QCOMPARE(state.history.entries(), (QList<RecognizedSongHistoryEntry>{first, second}));

        RecognitionHistorySyncState again = state;
        // Recording entries one by one puts a later one ahead of an equal time, so a decoder that
        // did so would swap A and B on each load. Two rounds also show that a second load changes
        // nothing more.
        for (int round = 0; round < 2; ++round) {
            again = RecognitionHistorySyncState::decoded(again.encoded());
            QCOMPARE(again.history.entries(), state.history.entries());
        }
    }

    void emptyObjectIsTheEmptyState()
    {
        const auto state = RecognitionHistorySyncState::decoded("{}");
        QCOMPARE(state, RecognitionHistorySyncState{});
        QVERIFY(state.history.entries().isEmpty());
        QVERIFY(state.pendingMutations.isEmpty());
        QCOMPARE(state.generation, 0);
        QCOMPARE(state.cursor, 0);
        QCOMPARE(state.retryAttempt, 0);
        QVERIFY(!state.migrationAccountKey);

        // An explicit null is read like a missing key, also for the lists.
        const auto nulls = RecognitionHistorySyncState::decoded(
            "{\"entries\":null,\"pendingMutations\":null,\"pendingUpserts\":null,\"generation\":null,"
            "\"nextRetryAt\":null,\"migrationAccountKey\":null}");
        QCOMPARE(nulls, RecognitionHistorySyncState());

        // Five keys are written even when zero or empty. The retry time and the claim mark have no
        // key at all while unset, rather than null.
        const QJsonObject written = RecognitionHistorySyncState().toJson(DateForm::ReferenceSeconds);
        QStringList keys = written.keys();
        keys.sort();
        QCOMPARE(keys, (QStringList{QStringLiteral("cursor"), QStringLiteral("entries"), QStringLiteral("generation"),
                                    QStringLiteral("pendingMutations"), QStringLiteral("retryAttempt")}));
    }

    void mutationForms()
    {
        const QUuid m = uuid("B0000000-0000-4000-8000-00000000000A");
        const QUuid e = uuid("A1B2C3D4-0000-4000-8000-000000000002");
        // Each mutation is an object with one key that names its kind, and the fields lie one
        // level deeper under "_0". Stored files depend on these exact names, so changing one makes
        // existing queues unreadable.
        const RecognitionHistoryPendingMutation deletion = RecognitionHistoryPendingDelete{m, e};
        QCOMPARE(deletion.toJson(DateForm::ReferenceSeconds),
                 mutationJson("{\"delete\":{\"_0\":{\"mutationID\":\"B0000000-0000-4000-8000-00000000000A\","
                              "\"eventID\":\"A1B2C3D4-0000-4000-8000-000000000002\"}}}"));
        const RecognitionHistoryPendingMutation clear = RecognitionHistoryPendingClear{m};
        QCOMPARE(clear.toJson(DateForm::ReferenceSeconds),
                 mutationJson("{\"clear\":{\"_0\":{\"mutationID\":\"B0000000-0000-4000-8000-00000000000A\"}}}"));

        RecognizedSongHistoryEntry value = entry(QStringLiteral("A"), 1);
        value.id = e;
        const RecognitionHistoryPendingMutation upsert = RecognitionHistoryPendingUpsert{m, value};
        QCOMPARE(upsert.toJson(DateForm::ReferenceSeconds),
                 mutationJson("{\"upsert\":{\"_0\":{\"mutationID\":\"B0000000-0000-4000-8000-00000000000A\","
                              "\"entry\":{\"id\":\"A1B2C3D4-0000-4000-8000-000000000002\",\"title\":\"A\","
                              "\"artist\":\"artist\",\"recognizedAt\":760000010,\"source\":\"v1\"}}}}"));
        for (const auto &mutation : {deletion, clear, upsert})
            QCOMPARE(RecognitionHistoryPendingMutation::fromJson(mutation.toJson(DateForm::ReferenceSeconds),
                                                                 DateForm::ReferenceSeconds),
                     mutation);
    }

    // A mutation object must hold exactly one of the known case keys. Other keys are ignored, so
    // an unknown key does no harm beside a case, but it does not count as one when it stands
    // alone.
    void mutationCaseKeys_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("readable");

        const QByteArray clear = "\"clear\":{\"_0\":{\"mutationID\":\"B0000000-0000-4000-8000-00000000000A\"}}";
        const QByteArray deletion = "\"delete\":{\"_0\":{\"mutationID\":\"B0000000-0000-4000-8000-00000000000A\","
                                    "\"eventID\":\"B0000000-0000-4000-8000-00000000000B\"}}";
        QTest::newRow("one case") << "{" + clear + "}" << true;
        QTest::newRow("one case and an unknown key") << "{" + clear + ",\"note\":1}" << true;
        QTest::newRow("no key") << QByteArray("{}") << false;
        QTest::newRow("only an unknown key") << QByteArray("{\"update\":{\"_0\":{}}}") << false;
        QTest::newRow("two cases") << "{" + clear + "," + deletion + "}" << false;
        // The empty upsert could not be read either, but the expected error is the one about the
        // number of keys, so the keys have to be counted before this content is read.
        QTest::newRow("three cases")
            << "{" + clear + "," + deletion + ",\"upsert\":{\"_0\":{}}}" << false;
        // A key with the value null still counts as a second case, unlike the null keys of the
        // state itself.
        QTest::newRow("second case null") << "{" + clear + ",\"upsert\":null}" << false;
    }

    void mutationCaseKeys()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, readable);
        const QJsonObject object = Json::parseObject(json);
        if (readable) {
            QVERIFY(RecognitionHistoryPendingMutation::fromJson(object, DateForm::ReferenceSeconds).clear());
            return;
        }
        try {
            RecognitionHistoryPendingMutation::fromJson(object, DateForm::ReferenceSeconds);
            QFAIL("read");
        } catch (const DecodingError &error) {
            QCOMPARE(error.reason(), QStringLiteral("Invalid number of keys found, expected one."));
        }

        // The whole file fails with it.
        const QByteArray file = "{\"pendingMutations\":[{\"clear\":{\"_0\":{\"mutationID\":"
                                "\"B0000000-0000-4000-8000-00000000000C\"}}}," + json + "]}";
        // The first mutation in the file is readable. One bad mutation fails the whole load rather
        // than being skipped, which would lose a queued change unnoticed.
        QVERIFY_THROWS_EXCEPTION(DecodingError, RecognitionHistorySyncState::decoded(file));
    }

    // Missing and null keys of a state are accepted, as tested above, but a value of the wrong
    // type or an incomplete mutation is an error.
    void unreadableStates_data()
    {
        QTest::addColumn<QByteArray>("json");

        QTest::newRow("cursor as text") << QByteArray("{\"cursor\":\"5\"}");
        QTest::newRow("fractional generation") << QByteArray("{\"generation\":1.5}");
        QTest::newRow("retry attempt as bool") << QByteArray("{\"retryAttempt\":true}");
        QTest::newRow("entries as object") << QByteArray("{\"entries\":{}}");
        // ISO text is the other date form; decoded() expects reference seconds as a number.
        QTest::newRow("date as ISO text") << QByteArray("{\"nextRetryAt\":\"2025-01-01T00:00:00Z\"}");
        QTest::newRow("numeric claim mark") << QByteArray("{\"migrationAccountKey\":5}");
        QTest::newRow("queue as object") << QByteArray("{\"pendingMutations\":{}}");
        QTest::newRow("delete without eventID")
            << QByteArray("{\"pendingMutations\":[{\"delete\":{\"_0\":{\"mutationID\":"
                          "\"B0000000-0000-4000-8000-00000000000A\"}}}]}");
        QTest::newRow("case without _0") << QByteArray("{\"pendingMutations\":[{\"clear\":{\"mutationID\":"
                                                       "\"B0000000-0000-4000-8000-00000000000A\"}}]}");
        QTest::newRow("mutation id not a UUID")
            << QByteArray("{\"pendingMutations\":[{\"clear\":{\"_0\":{\"mutationID\":\"m-1\"}}}]}");
        QTest::newRow("upsert entry without title")
            << QByteArray("{\"pendingMutations\":[{\"upsert\":{\"_0\":{\"mutationID\":"
                          "\"B0000000-0000-4000-8000-00000000000A\",\"entry\":{\"id\":"
                          "\"A1B2C3D4-0000-4000-8000-000000000002\",\"artist\":\"a\",\"recognizedAt\":1,"
                          "\"source\":\"s\"}}}}]}");
        QTest::newRow("legacy upload wrapped in a case")
            << QByteArray("{\"pendingUpserts\":[{\"clear\":{\"_0\":{\"mutationID\":"
                          "\"B0000000-0000-4000-8000-00000000000A\"}}}]}");
        QTest::newRow("top level array") << QByteArray("[]");
    }

    void unreadableStates()
    {
        QFETCH(QByteArray, json);
        QVERIFY_THROWS_EXCEPTION(DecodingError, RecognitionHistorySyncState::decoded(json));
    }

    // A state holds dates at several depths: in itself, in an entry and in the entry's insight
    // snapshot. The chosen form must reach them all.
    void dateFormOfMessages()
    {
        RecognitionHistorySyncState state;
        RecognizedSongHistoryEntry value = entry(QStringLiteral("A"), 1);
        value.releaseDate = Timestamp::fromReferenceSeconds(65318400);
        value.songInsightSnapshot = SongInsightHistorySnapshot{SongInsightPayload{}, std::nullopt, t0.addingSeconds(60)};
        state.history.record(value);
        state.enqueue(value, named(QStringLiteral("m1")));
        state.nextRetryAt = t0;

        const QJsonObject iso = state.toJson(DateForm::Iso8601);
        // Reference seconds count from the start of 2001 in UTC. 760000000 seconds are 8766 days
        // to the start of 2025, then 30 days, 7 hours, 6 minutes and 40 seconds.
        QCOMPARE(iso.value(QStringLiteral("nextRetryAt")).toString(), QStringLiteral("2025-01-31T07:06:40Z"));
        const QJsonObject isoEntry = iso.value(QStringLiteral("entries")).toArray().at(0).toObject();
        QCOMPARE(isoEntry.value(QStringLiteral("releaseDate")).toString(), QStringLiteral("2003-01-27T00:00:00Z"));
        QCOMPARE(isoEntry.value(QStringLiteral("songInsightSnapshot")).toObject().value(QStringLiteral("savedAt")).toString(),
                 QStringLiteral("2025-01-31T07:07:40Z"));
        QCOMPARE(RecognitionHistorySyncState::fromJson(iso, DateForm::Iso8601), state);
        // Reading with the wrong form throws on the ISO text instead of giving a wrong time.
        QVERIFY_THROWS_EXCEPTION(DecodingError, RecognitionHistorySyncState::fromJson(iso, DateForm::ReferenceSeconds));
    }
};

ORVANE_TEST_GUILESS_MAIN(RecognitionHistorySyncStateTest)
#include "tst_recognitionhistorysyncstate.moc"
