/*
 * Checks a play history that puts the latest recording first and removes earlier entries sharing
 * its station id or its stream. Most expectations are written as a comma-joined list of ids, which
 * a small helper reads from the store from front to back. Three routes into a store are covered:
 * recording one play at a time, constructing from a finished list, and loading JSON. Construction
 * is held to the same result as recording that list from its end. The file tests cover saving as
 * well, including what becomes of a file that could not be decoded.
 */
#include "OrvaneCore/Library/HistoryStore.h"
#include "OrvaneCore/Support/Errors.h"
#include "OrvaneCore/Support/Json.h"

#include "Support/TempFolder.h"
#include "Support/TestMain.h"
#include "Support/TestStation.h"

#include <QDir>
#include <QtTest>

using TestSupport::TempFolder;
using OptionalLimit = std::optional<int>;
// Lets the data tables carry an optional limit as a column. An empty optional means no limit,
// which is distinct from a limit of 0.
Q_DECLARE_METATYPE(OptionalLimit)

namespace {

Station station(const QString &id, const QString &stream, const QString &name = QStringLiteral("电台"))
{
    return TestSupport::makeStation(id, name, stream);
}

QString order(const HistoryStore &store)
{
    QStringList ids;
    for (const auto &entry : store.entries())
        ids.append(entry.id());
    return ids.join(QLatin1Char(','));
}

Timestamp at(double seconds)
{
    return Timestamp::fromReferenceSeconds(seconds);
}

} // namespace

// Qt Test runs a private slot as a test and pairs it with the slot of the same name ending in
// _data, calling it once per row. No members are kept, so the tests do not depend on their order.
class HistoryStoreTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void record_data()
    {
        QTest::addColumn<QList<Station>>("played"); // in playing order
        QTest::addColumn<QList<double>>("times");
        QTest::addColumn<OptionalLimit>("limit");
        QTest::addColumn<QString>("order");

        const Station a = station(QStringLiteral("A"), QStringLiteral("http://a"));
        const Station b = station(QStringLiteral("B"), QStringLiteral("http://b"));
        const Station c = station(QStringLiteral("C"), QStringLiteral("http://c"));
        QTest::newRow("same station twice") << QList<Station>{a, a} << QList<double>{1, 2} << OptionalLimit() << "A";
        // The id differs but the stream is equal, and one match is enough: A is removed and only
        // A2 remains.
        QTest::newRow("other id, same stream replaces")
            << QList<Station>{a, station(QStringLiteral("A2"), QStringLiteral("http://a"))} << QList<double>{1, 2} << OptionalLimit() << "A2";
        QTest::newRow("same name, other id and stream")
            << QList<Station>{a, station(QStringLiteral("Z"), QStringLiteral("http://z"), a.name)} << QList<double>{1, 2} << OptionalLimit() << "Z,A";
        // Streams are compared case-sensitively, even in the scheme and host, where URLs
        // themselves ignore case.
        QTest::newRow("stream differing in case is another station")
            << QList<Station>{a, station(QStringLiteral("Z"), QStringLiteral("HTTP://A"))} << QList<double>{1, 2} << OptionalLimit() << "Z,A";
        // The third recording makes C,B,A; cutting to two entries drops A from the back.
        QTest::newRow("limit 2") << QList<Station>{a, b, c} << QList<double>{1, 2, 3} << OptionalLimit(2) << "C,B";
        // After two plays the list is B,A. Recording A again removes its old entry before putting
        // the new one in front, giving A,B.
        QTest::newRow("replay moves to the front") << QList<Station>{a, b, a} << QList<double>{1, 2, 3} << OptionalLimit() << "A,B";
        // B is recorded second with the smaller time 5, yet stands before A at 10. Recording does
        // not sort.
        QTest::newRow("recording order, not time order") << QList<Station>{a, b} << QList<double>{10, 5} << OptionalLimit() << "B,A";
        QTest::newRow("limit 0") << QList<Station>{a, b} << QList<double>{1, 2} << OptionalLimit(0) << "";
        QTest::newRow("negative limit counts as 0") << QList<Station>{a} << QList<double>{1} << OptionalLimit(-3) << "";
    }

    void record()
    {
        QFETCH(QList<Station>, played);
        QFETCH(QList<double>, times);
        QFETCH(OptionalLimit, limit);
        QFETCH(QString, order);
        HistoryStore store({}, limit);
        // The two columns are read by the same index, so a row needs as many times as stations.
        for (qsizetype i = 0; i < played.size(); ++i)
            store.record(played.at(i), at(times.at(i)));
        // The fetched column hides the helper of the same name, hence the leading colons.
        QCOMPARE(::order(store), order);
        // With a limit of 0 or below nothing is stored, and first() must not be called on an empty
        // list.
        if (!store.entries().isEmpty()) {
            QCOMPARE(store.entries().first().playedAt, at(times.last()));
            QCOMPARE(store.entries().first().station, played.last());
        }
    }

    // A match by id replaces the whole entry. The new name and stream are kept along with the new
    // time, and nothing of the old station survives.
    void replayRefreshesTheStoredStation()
    {
        HistoryStore store;
        store.record(station(QStringLiteral("A"), QStringLiteral("http://a"), QStringLiteral("旧名")), at(1));
        const Station renamed = station(QStringLiteral("A"), QStringLiteral("http://a/new"), QStringLiteral("新名"));
        store.record(renamed, at(2));
        QCOMPARE(store.entries(), (QList<HistoryEntry>{HistoryEntry{renamed, at(2)}}));
    }

    void construction_data()
    {
        QTest::addColumn<QList<HistoryEntry>>("entries"); // newest first
        QTest::addColumn<OptionalLimit>("limit");
        QTest::addColumn<QString>("order");

        const QList<HistoryEntry> repeats{
            {station(QStringLiteral("A"), QStringLiteral("http://a")), at(30)},
            {station(QStringLiteral("B"), QStringLiteral("http://b")), at(20)},
            {station(QStringLiteral("A"), QStringLiteral("http://other")), at(40)},
            {station(QStringLiteral("C"), QStringLiteral("http://c")), at(10)},
        };
        // Position decides, not time: the second A is dropped although its time 40 is later than
        // the 30 of the first.
        QTest::newRow("first occurrence wins") << repeats << OptionalLimit() << "A,B,C";
        QTest::newRow("limit keeps the newest") << repeats << OptionalLimit(1) << "A";
        // B matches only the dropped A′ (by stream), not A: it goes as well.
        const QList<HistoryEntry> chain{
            {station(QStringLiteral("A"), QStringLiteral("http://a")), at(10)},
            {station(QStringLiteral("A"), QStringLiteral("http://a2")), at(20)},
            {station(QStringLiteral("B"), QStringLiteral("http://a2")), at(20)},
        };
        QTest::newRow("match of a dropped entry") << chain << OptionalLimit() << "A";
        // The two streams spell the same accented letter as one code point and as a plain e plus a
        // combining accent. They count as equal, so B is dropped as a repeat of A.
        const QList<HistoryEntry> composed{
            {station(QStringLiteral("A"), QStringLiteral("http://s/caf\u00e9")), at(20)},
            {station(QStringLiteral("B"), QStringLiteral("http://s/cafe\u0301")), at(10)},
        };
        QTest::newRow("canonically equivalent streams") << composed << OptionalLimit() << "A";
    }

    void construction()
    {
        QFETCH(QList<HistoryEntry>, entries);
        QFETCH(OptionalLimit, limit);
        QFETCH(QString, order);

        const HistoryStore built(entries, limit);
        QCOMPARE(::order(built), order);
        QCOMPARE(built.limit(), limit);
        // Holds for these rows because none has a limit below 1 and the front entry wins over its
        // repeats.
        QCOMPARE(built.entries().first(), entries.first());

        HistoryStore recorded({}, limit);
        // Records from oldest to newest. For the chain rows, B goes in first, the A with stream a2
        // replaces it by stream, and the front A then replaces that one by id. This is why
        // construction must also drop B.
        for (auto entry = entries.crbegin(); entry != entries.crend(); ++entry)
            recorded.record(entry->station, entry->playedAt);
        QCOMPARE(built, recorded);
    }

    void load_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("order");
        QTest::newRow("empty array") << QByteArray("[]") << "";
        // C shares its stream with A and goes, despite having the latest time, 9. Loading follows
        // file order just as construction follows list order.
        QTest::newRow("same station twice, first kept in place")
            << QByteArray("[{\"station\":{\"id\":\"A\",\"name\":\"甲\",\"streamURL\":\"http://a\",\"tags\":[]},\"playedAt\":3.5},"
                          "{\"station\":{\"id\":\"B\",\"name\":\"乙\",\"streamURL\":\"http://b\",\"tags\":[]},\"playedAt\":2},"
                          "{\"station\":{\"id\":\"C\",\"name\":\"丙\",\"streamURL\":\"http://a\",\"tags\":[]},\"playedAt\":9}]")
            << "A,B";
        QTest::newRow("unknown keys")
            << QByteArray("[{\"station\":{\"id\":\"A\",\"name\":\"甲\",\"streamURL\":\"http://a\",\"tags\":[],\"votes\":3},"
                          "\"playedAt\":3.5,\"source\":\"discover\"}]")
            << "A";
    }

    void load()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, order);
        TempFolder folder;
        QCOMPARE(::order(HistoryStore::load(folder.write(QStringLiteral("history.json"), content), std::nullopt)), order);
    }

    void loadFailsAsAWhole_data()
    {
        QTest::addColumn<QByteArray>("content");
        // A valid first entry, left open after its comma. The rows append a bad second entry, so a
        // load that skipped bad entries and returned A would fail the test.
        const QByteArray good("[{\"station\":{\"id\":\"A\",\"name\":\"甲\",\"streamURL\":\"http://a\",\"tags\":[]},\"playedAt\":1},");
        QTest::newRow("entry without playedAt")
            << QByteArray(good + "{\"station\":{\"id\":\"B\",\"name\":\"乙\",\"streamURL\":\"http://b\",\"tags\":[]}}]");
        QTest::newRow("playedAt null")
            << QByteArray(good + "{\"station\":{\"id\":\"B\",\"name\":\"乙\",\"streamURL\":\"http://b\",\"tags\":[]},\"playedAt\":null}]");
        QTest::newRow("playedAt as text")
            << QByteArray(good + "{\"station\":{\"id\":\"B\",\"name\":\"乙\",\"streamURL\":\"http://b\",\"tags\":[]},\"playedAt\":\"2025-01-01T00:00:00Z\"}]");
        QTest::newRow("station lacking its name") << QByteArray(good + "{\"station\":{\"id\":\"B\",\"streamURL\":\"http://b\",\"tags\":[]},\"playedAt\":1}]");
        QTest::newRow("station as text") << QByteArray(good + "{\"station\":\"B\",\"playedAt\":1}]");
        QTest::newRow("top-level object") << QByteArray("{\"entries\":[]}");
        QTest::newRow("truncated") << good;
    }

    void loadFailsAsAWhole()
    {
        QFETCH(QByteArray, content);
        TempFolder folder;
        QVERIFY_THROWS_EXCEPTION(DecodingError, HistoryStore::load(folder.write(QStringLiteral("history.json"), content), std::nullopt));
    }

    // A missing file is a normal start, not an error. The requested limit still applies, and
    // loading leaves no file behind.
    void missingFileIsEmpty()
    {
        TempFolder folder;
        QCOMPARE(HistoryStore::load(folder.filePath(QStringLiteral("history.json")), 5), HistoryStore({}, 5));
        QVERIFY(!folder.exists(QStringLiteral("history.json")));
    }

    void saveAndLoadRoundTrip()
    {
        // Doubles near 760,000,000 lie about 0.00000012 apart, so these fractions are lost if
        // times pass through milliseconds. B has no language, and the saved form must not gain a
        // key for it.
        const QByteArray fixture(
            "[{\"station\":{\"id\":\"A\",\"name\":\"甲\",\"streamURL\":\"http://a\",\"tags\":[\"news\"],\"language\":\"chinese\"},"
            "\"playedAt\":760000000.1234567},"
            "{\"station\":{\"id\":\"B\",\"name\":\"乙\",\"streamURL\":\"http://b\",\"tags\":[]},\"playedAt\":760000500.0000001}]");
        TempFolder folder;
        const auto store = HistoryStore::load(folder.write(QStringLiteral("history.json"), fixture), 10);
        const QString saved = folder.filePath(QStringLiteral("a/new/folder/history.json"));
        store.save(saved);
        // Compares parsed values, so key order and spacing may differ from the fixture.
        QCOMPARE(Json::parseValue(folder.read(QStringLiteral("a/new/folder/history.json"))), Json::parseValue(fixture));
        QCOMPARE(HistoryStore::load(saved, 10), store);
    }

    void saveAfterAFailedLoadKeepsTheFileAside()
    {
        TempFolder folder;
        const QString path = folder.write(QStringLiteral("history.json"), "[{\"station\":{}}]");
        QVERIFY_THROWS_EXCEPTION(DecodingError, HistoryStore::load(path, std::nullopt));
        // This store has no link to the failed load except the path, so the protection must work
        // for a store built from scratch.
        HistoryStore store;
        store.record(station(QStringLiteral("A"), QStringLiteral("http://a")), at(1));
        store.save(path);
        QCOMPARE(HistoryStore::load(path, std::nullopt), store);
        // The old content must survive byte for byte under a new name that begins with the
        // original file name.
        const QStringList aside = QDir(folder.path()).entryList({QStringLiteral("history.json.unreadable-*")}, QDir::Files);
        QCOMPARE(aside.size(), 1);
        QCOMPARE(folder.read(aside.first()), QByteArray("[{\"station\":{}}]"));
    }
};

ORVANE_TEST_GUILESS_MAIN(HistoryStoreTest)
#include "tst_historystore.moc"
