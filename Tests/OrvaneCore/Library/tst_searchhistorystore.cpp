/*
 * Exercises a list of search terms, newest first, that is trimmed, free of duplicates and capped
 * by a limit. Most slots come in pairs: the _data slot fills a table, and Qt Test runs its partner
 * once per row, fetching columns by name. Stores are built directly from a list or loaded from an
 * in-memory key-value store, and both ways must give equal results. The cases depend on no shared
 * state, since each run builds its own stores.
 */
#include "OrvaneCore/Library/SearchHistoryStore.h"
#include "Support/TestMain.h"

#include <QtTest>

namespace {

// Counts down so that the list has the order the store keeps: numberedTerms(3) gives "term 3",
// "term 2", "term 1". A count of 0 gives an empty list.
QStringList numberedTerms(int count)
{
    QStringList terms;
    for (int i = count; i >= 1; --i) // newest first
        terms.append(QStringLiteral("term %1").arg(i));
    return terms;
}

} // namespace

class SearchHistoryStoreTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void record_data()
    {
        QTest::addColumn<QStringList>("stored");
        QTest::addColumn<QString>("term");
        QTest::addColumn<QStringList>("expected");

        const QStringList some{QStringLiteral("新闻"), QStringLiteral("jazz"), QStringLiteral("Rock")};
        QTest::newRow("trimmed, at the front") << some << "  音乐 " << QStringList{QStringLiteral("音乐"), QStringLiteral("新闻"), QStringLiteral("jazz"), QStringLiteral("Rock")};
        QTest::newRow("capitals replaced by small letters") << QStringList{QStringLiteral("JAZZ FM")} << "jazz fm" << QStringList{QStringLiteral("jazz fm")};
        // Matching ignores case, yet the spelling just typed wins: "Rock" leaves the third place
        // and "rock" enters at the front, so the list keeps its length of three.
        QTest::newRow("further down moves to the front") << some << "rock" << QStringList{QStringLiteral("rock"), QStringLiteral("新闻"), QStringLiteral("jazz")};
        QTest::newRow("accents are not ignored") << QStringList{QStringLiteral("cafe")} << QStringLiteral("café") << QStringList{QStringLiteral("café"), QStringLiteral("cafe")};
        QTest::newRow("accented capitals match") << QStringList{QStringLiteral("CAFÉ")} << QStringLiteral("café") << QStringList{QStringLiteral("café")};
        // The stored text has one code point for the accented letter, the new one has a plain
        // letter plus a combining mark. They count as the same term, but the store keeps the new
        // text as typed, without composing it.
        QTest::newRow("decomposed accent matches precomposed") << QStringList{QStringLiteral("caf\u00e9")} << QStringLiteral("CAFE\u0301") << QStringList{QStringLiteral("CAFE\u0301")};
        // Full-width and ordinary letters stay two terms, so the comparison must not use a
        // compatibility normalisation that folds width.
        QTest::newRow("width is not ignored") << QStringList{QStringLiteral("fm")} << QStringLiteral("ｆｍ") << QStringList{QStringLiteral("ｆｍ"), QStringLiteral("fm")};
        QTest::newRow("empty") << some << "" << some;
        QTest::newRow("only spaces") << some << " \t\n " << some;
        // With 20 terms stored, "term 21" enters at the front and "term 1" falls off the end,
        // which leaves "term 21" down to "term 2".
        QTest::newRow("21st term drops the oldest") << numberedTerms(20) << "term 21" << numberedTerms(21).mid(0, 20);
    }

    void record()
    {
        QFETCH(QStringList, stored);
        QFETCH(QString, term);
        QFETCH(QStringList, expected);
        SearchHistoryStore store(stored, 20);
        // Construction must leave an already clean list unchanged. A new row therefore needs a
        // stored list that is trimmed, free of duplicates and at most 20 long, or it fails here
        // before anything is recorded.
        QCOMPARE(store.terms(), stored);
        store.record(term);
        QCOMPARE(store.terms(), expected);
        QCOMPARE(store.limit(), 20);
    }

    void construction_data()
    {
        QTest::addColumn<QStringList>("terms");
        QTest::addColumn<int>("limit");
        QTest::addColumn<int>("storedLimit");
        QTest::addColumn<QStringList>("expected");

        // A limit below 1 is raised to 1, so the newest term survives even with 0 or a negative
        // number.
        QTest::newRow("limit 0") << QStringList{QStringLiteral("新"), QStringLiteral("旧")} << 0 << 1 << QStringList{QStringLiteral("新")};
        QTest::newRow("limit -5") << QStringList{QStringLiteral("新"), QStringLiteral("旧")} << -5 << 1 << QStringList{QStringLiteral("新")};
        // Of two spellings the first one, which is the newer, is kept; " b " is trimmed and the
        // null string dropped.
        QTest::newRow("case duplicates, blanks and padding")
            << QStringList{QStringLiteral("a"), QStringLiteral("A"), QStringLiteral(" b "), QString()} << 20 << 20
            << QStringList{QStringLiteral("a"), QStringLiteral("b")};
        // Dropping comes before counting: "X" and the blank use up no places, so "y" is still kept
        // as the second term. Cutting the list to two first would leave only "x".
        QTest::newRow("limit counts kept terms") << QStringList{QStringLiteral("x"), QStringLiteral("X"), QStringLiteral(" "), QStringLiteral("y"), QStringLiteral("z")}
                                                 << 2 << 2 << QStringList{QStringLiteral("x"), QStringLiteral("y")};
    }

    void construction()
    {
        QFETCH(QStringList, terms);
        QFETCH(int, limit);
        QFETCH(int, storedLimit);
        QFETCH(QStringList, expected);
        const SearchHistoryStore store(terms, limit);
        QCOMPARE(store.limit(), storedLimit);
        QCOMPARE(store.terms(), expected);

        // Loading applies the same rules.
        InMemoryKeyValueStore defaults;
        defaults.setValue(SearchHistoryStore::defaultsKey, terms);
        QCOMPARE(SearchHistoryStore::load(defaults, SearchHistoryStore::defaultsKey, limit), store);
    }

    void remove_data()
    {
        QTest::addColumn<QString>("term");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("exact") << "ROCK" << QStringList{QStringLiteral("新闻")};
        // Removal compares the exact text, unlike recording, which ignores case and outer spaces.
        // A caller has to pass a term as the store lists it.
        QTest::newRow("other case") << "rock" << QStringList{QStringLiteral("ROCK"), QStringLiteral("新闻")};
        QTest::newRow("untrimmed") << " ROCK" << QStringList{QStringLiteral("ROCK"), QStringLiteral("新闻")};
        QTest::newRow("unknown") << "爵士" << QStringList{QStringLiteral("ROCK"), QStringLiteral("新闻")};
    }

    void remove()
    {
        QFETCH(QString, term);
        QFETCH(QStringList, expected);
        SearchHistoryStore store({QStringLiteral("ROCK"), QStringLiteral("新闻")}, 20);
        store.remove(term);
        QCOMPARE(store.terms(), expected);
    }

    void clearKeepsTheLimit()
    {
        SearchHistoryStore store({QStringLiteral("a"), QStringLiteral("b")}, 7);
        store.clear();
        QVERIFY(store.terms().isEmpty());
        QCOMPARE(store.limit(), 7);
    }

    void loadMalformedValues_data()
    {
        QTest::addColumn<KeyValue>("value");
        // A value of another type loads as an empty history instead of failing, and a lone string
        // is not taken for a list of one.
        QTest::newRow("single string") << KeyValue(QStringLiteral("jazz"));
        QTest::newRow("number") << KeyValue(qint64(3));
        // The bytes spell a JSON list, but they are not parsed.
        QTest::newRow("bytes") << KeyValue(QByteArray("[\"jazz\"]"));
    }

    void loadMalformedValues()
    {
        QFETCH(KeyValue, value);
        InMemoryKeyValueStore defaults;
        defaults.setValue(SearchHistoryStore::defaultsKey, value);
        QVERIFY(SearchHistoryStore::load(defaults, SearchHistoryStore::defaultsKey, 20).terms().isEmpty());
        // A store without the key gives the same empty history as a malformed value.
        QVERIFY(SearchHistoryStore::load(InMemoryKeyValueStore(), SearchHistoryStore::defaultsKey, 20).terms().isEmpty());
    }

    void saveAndLoad()
    {
        InMemoryKeyValueStore defaults;
        SearchHistoryStore store({}, 20);
        store.record(QStringLiteral("古典"));
        store.record(QStringLiteral("Jazz"));
        store.save(defaults, SearchHistoryStore::defaultsKey);
        // The key is written out here, not taken from the constant, so that changing the constant
        // fails the test; histories saved under the old key would no longer be found.
        QCOMPARE(defaults.stringListValue(QStringLiteral("search_history")),
                 std::optional<QStringList>({QStringLiteral("Jazz"), QStringLiteral("古典")}));
        QCOMPARE(SearchHistoryStore::load(defaults, QStringLiteral("search_history"), 20), store);
    }
};

ORVANE_TEST_GUILESS_MAIN(SearchHistoryStoreTest)
#include "tst_searchhistorystore.moc"
