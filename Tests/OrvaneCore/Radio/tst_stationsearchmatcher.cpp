/*
 * Tests StationSearchMatcher through data-driven cases: each `_data` slot fills a table, and Qt
 * Test runs the slot of the same name once per row. The tables go from text normalization, query
 * splitting, CJK detection and edit distance up to the score of one candidate, where a lower
 * number is a better match. The filter tests then run whole station lists through the matcher and
 * compare the resulting names in order. The last table covers the shorter or converted terms
 * derived from a search term. The cases share no state, so they can run in any order.
 */
#include "OrvaneCore/Radio/Station.h"
#include "OrvaneCore/Radio/StationSearchMatcher.h"

#include "Support/TestMain.h"
#include "Support/TestStation.h"

#include <QtTest>

namespace {

// Stands in for an empty result in the score table. It cannot collide with a real score there,
// since the expected scores are 0 or more.
constexpr int noMatch = -1;

// Without a length argument, fromUtf16 reads up to the terminating zero, so a literal passed here
// cannot hold an embedded U+0000.
QString text(const char16_t *value)
{
    return QString::fromUtf16(value);
}

// The name is passed for both of the first two arguments, and its hash goes into the URL, so
// stations in one list should have different names to stay distinct. The hash may differ between
// runs, so no test should expect a fixed URL.
Station station(const QString &name, QStringList tags = {}, std::optional<QString> country = std::nullopt,
                std::optional<QString> language = std::nullopt)
{
    return TestSupport::makeStation(
            name, name, QStringLiteral("https://stream.example/") + QString::number(qHash(name)),
            {.tags = std::move(tags), .country = std::move(country), .language = std::move(language)});
}

// Reduces stations to their names in list order, so a comparison checks both selection and ranking
// and a failure prints readable text.
QStringList names(const QList<Station> &stations)
{
    QStringList result;
    for (const auto &s : stations)
        result.append(s.name);
    return result;
}

} // namespace

class StationSearchMatcherTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void normalizedSearchText_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");

        QTest::newRow("punctuation runs become one space") << QStringLiteral("  Hello,  World!! ") << QStringLiteral("hello world");
        QTest::newRow("Traditional to Simplified") << text(u"北京音樂臺") << text(u"北京音乐台");
        // Full-width letters and digits fold to ASCII, while the full-width stop and space count
        // as separators. That is why 97.4 ends up as two words, "fm97" and "4".
        QTest::newRow("full width") << text(u"ＦＭ９７．４　Ｈｉｔ") << QStringLiteral("fm97 4 hit");
        QTest::newRow("accents and dashes") << text(u"Café—Crème Brûlée") << QStringLiteral("cafe creme brulee");
        // No space is inserted where Latin meets Chinese. The opening bracket becomes a space, and
        // the closing one leaves nothing at the end.
        QTest::newRow("mixed scripts") << text(u"AsiaFM亚洲音乐台(新)") << text(u"asiafm亚洲音乐台 新");
        QTest::newRow("Traditional brackets") << text(u"「電台」") << text(u"电台");
        QTest::newRow("only punctuation") << QStringLiteral("!!! ...") << QString();
        QTest::newRow("empty") << QString() << QString();
        // U+F997 decomposes to the Traditional form of the character, so the expected text needs
        // both the compatibility folding and the conversion to Simplified.
        QTest::newRow("compatibility ideograph") << text(u"\uF997合之声") << text(u"联合之声");
    }

    void normalizedSearchText()
    {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        QCOMPARE(StationSearchMatcher::normalizedSearchText(input), expected);
        // A second pass changes nothing.
        QCOMPARE(StationSearchMatcher::normalizedSearchText(expected), expected);
    }

    void queryTokens_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("expected");

        // Language words such as 中文 are dropped only if a Latin name remains to search for. The
        // rows below mark the limits of that rule.
        QTest::newRow("qualifier dropped after a Latin name")
            << text(u"Beat FM 中文") << QStringList{QStringLiteral("beat"), QStringLiteral("fm")};
        // One qualifier is written in Traditional and the other in Simplified characters, and both
        // are recognized.
        QTest::newRow("several qualifiers dropped")
            << text(u"BBC 國語 华语广播") << QStringList{QStringLiteral("bbc")};
        QTest::newRow("only a qualifier") << text(u"中文") << QStringList{text(u"中文")};
        // A single letter is too little to count as a name, so the qualifier is kept and both
        // tokens take part in the search.
        QTest::newRow("one Latin letter names no station")
            << text(u"a 中文") << QStringList{QStringLiteral("a"), text(u"中文")};
        // Only a token that is a qualifier as a whole is dropped; 中文环球 merely starts with one.
        QTest::newRow("qualifier inside a word stays")
            << text(u"CRI 中文环球") << QStringList{QStringLiteral("cri"), text(u"中文环球")};
    }

    void queryTokens()
    {
        QFETCH(QString, query);
        QFETCH(QStringList, expected);
        QCOMPARE(StationSearchMatcher::queryTokens(query), expected);
    }

    void containsCJK_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<bool>("expected");

        QTest::newRow("Latin") << QStringLiteral("radio") << false;
        QTest::newRow("unified ideograph") << text(u"a中") << true;
        QTest::newRow("extension A") << text(u"\u3400") << true;
        QTest::newRow("compatibility ideograph") << text(u"\uF900") << true;
        // U+20000 takes two UTF-16 units, neither of which is an ideograph by itself, so the check
        // has to work on code points and not on single QChars.
        QTest::newRow("extension B (surrogate pair)") << text(u"\U00020000") << true;
        QTest::newRow("Bopomofo") << text(u"ㄅㄆ") << false;
        QTest::newRow("Hangul") << text(u"한국") << false;
        // U+3007 lies in the CJK symbols and punctuation block, outside the ideograph blocks
        // tested above, so it does not count although it is used as a numeral.
        QTest::newRow("ideographic zero") << text(u"〇") << false;
    }

    void containsCJK()
    {
        QFETCH(QString, input);
        QFETCH(bool, expected);
        QCOMPARE(StationSearchMatcher::containsCJK(input), expected);
    }

    void levenshteinDistance_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<int>("expected");

        QTest::newRow("empty") << QString() << QStringLiteral("abc") << 3;
        // Three edits: k to s, e to i, and an added g.
        QTest::newRow("classic") << QStringLiteral("kitten") << QStringLiteral("sitting") << 3;
        QTest::newRow("same") << QStringLiteral("jazz") << QStringLiteral("jazz") << 0;
        QTest::newRow("combining accent is one character") << text(u"e\u0301x") << QStringLiteral("ex") << 1;
        // The thumb and its skin tone are two code points in four UTF-16 units. Removing them
        // costs 1 only if the distance counts user-perceived characters; by code units it would be
        // 4.
        QTest::newRow("emoji with modifier is one character") << text(u"\U0001F44D\U0001F3FDa") << QStringLiteral("a") << 1;
        QTest::newRow("Chinese characters") << text(u"中文台") << text(u"中国台") << 1;
        // Dropping the second ideograph removes a surrogate pair, which must cost 1 and not 2.
        QTest::newRow("supplementary characters") << text(u"\U00020000\U00020001") << text(u"\U00020000") << 1;
    }

    // Both argument orders are checked because edit distance is symmetric, which an implementation
    // that swaps or shortens its inputs could break.
    void levenshteinDistance()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(int, expected);
        QCOMPARE(StationSearchMatcher::levenshteinDistance(a, b), expected);
        QCOMPARE(StationSearchMatcher::levenshteinDistance(b, a), expected);
    }

    // The scores fall into tiers: 0 for equal text, 1 for a candidate containing the whole query,
    // and 10 or more for word-by-word matches. In the last tier the rows fit 10 plus a cost per
    // query word: 0 for an exact word, 1 for one contained in a longer word, and 4 plus the edit
    // distance for a misspelt one. So "smooth clasics" against "Smoothest Classics" gives 10 + 1 +
    // 5 = 16.
    void score_data()
    {
        QTest::addColumn<QString>("candidate");
        QTest::addColumn<QString>("query");
        QTest::addColumn<int>("expected");

        // Same text.
        QTest::newRow("Traditional query, Simplified name") << text(u"北京音乐台") << text(u"北京音樂台") << 0;
        QTest::newRow("Simplified query, Traditional name") << text(u"北京音樂台") << text(u"北京音乐台") << 0;
        QTest::newRow("full-width query") << QStringLiteral("Jazz FM") << text(u"ＪＡＺＺ　ｆｍ") << 0;
        QTest::newRow("compatibility ideograph in the name") << text(u"\uF997合之声") << text(u"联合之声") << 0;
        QTest::newRow("accents and punctuation ignored") << text(u"Rádio Cidade!") << QStringLiteral("radio-cidade") << 0;
        QTest::newRow("Latin name with optional qualifier") << QStringLiteral("Beat FM") << text(u"Beat FM 中文") << 0;
        // The candidate contains the whole query.
        QTest::newRow("contained") << QStringLiteral("Jazz FM London") << QStringLiteral("jazz fm") << 1;
        // "jazzfm" is not a substring of "smooth jazz fm", so containment must also hold with the
        // spaces taken out.
        QTest::newRow("contained across words") << QStringLiteral("Smooth Jazz FM") << QStringLiteral("jazzfm") << 1;
        QTest::newRow("qualifier alone is a query word") << text(u"中文广播电台") << text(u"中文") << 1;
        // Token matches.
        QTest::newRow("words in another order") << QStringLiteral("London Jazz FM") << QStringLiteral("fm london") << 10;
        QTest::newRow("word inside a word") << QStringLiteral("Smoothest Classics") << QStringLiteral("smooth classics") << 11;
        QTest::newRow("second word misspelt") << QStringLiteral("Smooth Classics") << QStringLiteral("smooth clasics") << 15;
        QTest::newRow("first contained, second misspelt")
            << QStringLiteral("Smoothest Classics") << QStringLiteral("smooth clasics") << 16;
        QTest::newRow("four letters, one off") << QStringLiteral("Rock FM") << QStringLiteral("fm rack") << 15;
        // Both vowels and consonants count alike: "raak" is two edits from "rock", one more than a
        // four-letter word may have.
        QTest::newRow("four letters, two off") << QStringLiteral("Rock FM") << QStringLiteral("fm raak") << noMatch;
        // "brodkastinn" is three edits from "broadcasting" (missing a, k for c, n for g), hence 10
        // + 4 + 3 = 17.
        QTest::newRow("long words allow three") << QStringLiteral("Broadcasting House") << QStringLiteral("brodkastinn house") << 17;
        // Again three edits, but "brodkasd" and "broadcast" are too short for that many, so one
        // failed word rejects the whole candidate.
        QTest::newRow("shorter words allow two") << QStringLiteral("Broadcast House") << QStringLiteral("brodkasd house") << noMatch;
        QTest::newRow("two-letter word must be exact") << QStringLiteral("Jazz FM") << QStringLiteral("jazz fn") << noMatch;
        QTest::newRow("every query word must match") << QStringLiteral("Jazz FM") << QStringLiteral("jazz rock") << noMatch;
        // One character of four differs, which a Latin word would be forgiven. Chinese words get
        // no such tolerance, as a single character changes the meaning.
        QTest::newRow("Chinese word never close") << text(u"音乐之声") << text(u"音乐之生") << noMatch;
        QTest::newRow("Chinese word contained in no word")
            << text(u"北京音乐台 Beijing") << text(u"北京 音悦") << noMatch;
        QTest::newRow("Chinese word contained in a word") << text(u"北京音乐台 Beijing") << text(u"beijing 音乐") << 11;
        // The query normalizes to nothing. An empty string is contained in every text, so this
        // case must be caught before the containment test or every station would match.
        QTest::newRow("query only punctuation") << QStringLiteral("Jazz FM") << QStringLiteral("?!") << noMatch;
        QTest::newRow("candidate only punctuation") << QStringLiteral("***") << QStringLiteral("jazz") << noMatch;
    }

    void score()
    {
        QFETCH(QString, candidate);
        QFETCH(QString, query);
        QFETCH(int, expected);
        const auto result = StationSearchMatcher::score(candidate, query);
        QCOMPARE(result.value_or(noMatch), expected);
    }

    // Results are sorted by ascending score, and stations with equal scores keep their input
    // order: "Jazz FM" stays before "JAZZ-FM", both at 0.
    void filteredStationsOrder()
    {
        const QList<Station> stations{
            station(QStringLiteral("Jazz FM London")), // 1
            station(QStringLiteral("Rock Radio")),     // no match
            station(QStringLiteral("FM Jazz")),        // 10
            station(QStringLiteral("Jazz FM")),        // 0
            station(QStringLiteral("Smooth Jazz FM")), // 1
            station(QStringLiteral("JAZZ-FM")),        // 0
        };
        QCOMPARE(names(StationSearchMatcher::filteredStations(stations, QStringLiteral("Jazz FM"), 30)),
                 (QStringList{QStringLiteral("Jazz FM"), QStringLiteral("JAZZ-FM"), QStringLiteral("Jazz FM London"),
                              QStringLiteral("Smooth Jazz FM"), QStringLiteral("FM Jazz")}));
        // The limit applies after sorting. Cutting the input to three first would lose "Jazz FM",
        // which is fourth in the list.
        QCOMPARE(names(StationSearchMatcher::filteredStations(stations, QStringLiteral("Jazz FM"), 3)),
                 (QStringList{QStringLiteral("Jazz FM"), QStringLiteral("JAZZ-FM"), QStringLiteral("Jazz FM London")}));
        QVERIFY(StationSearchMatcher::filteredStations(stations, QStringLiteral("Jazz FM"), 0).isEmpty());
        QVERIFY(StationSearchMatcher::filteredStations(stations, QStringLiteral("Jazz FM"), -4).isEmpty());
        QVERIFY(StationSearchMatcher::filteredStations(stations, QStringLiteral("--"), 30).isEmpty());
    }

    // The names do not match these queries, so each hit comes through exactly one of the other
    // fields. The queries also differ in case from some of the stored values.
    void filteredStationsSearchTagsCountryAndLanguage()
    {
        const QList<Station> stations{
            station(QStringLiteral("Radio One"), {QStringLiteral("pop"), QStringLiteral("Jazz")}),
            station(QStringLiteral("Radio Two"), {}, QStringLiteral("China")),
            station(QStringLiteral("Radio Three"), {}, std::nullopt, QStringLiteral("mandarin")),
        };
        QCOMPARE(names(StationSearchMatcher::filteredStations(stations, QStringLiteral("jazz"), 10)),
                 QStringList{QStringLiteral("Radio One")});
        QCOMPARE(names(StationSearchMatcher::filteredStations(stations, QStringLiteral("china"), 10)),
                 QStringList{QStringLiteral("Radio Two")});
        QCOMPARE(names(StationSearchMatcher::filteredStations(stations, QStringLiteral("Mandarin"), 10)),
                 QStringList{QStringLiteral("Radio Three")});
    }

    // The order of the terms is part of the expected result, as list comparison is positional. In
    // these rows a non-blank term yields a list closed by an empty string, and the full normalized
    // term itself is not repeated in it.
    void fallbackTerms_data()
    {
        QTest::addColumn<QString>("term");
        QTest::addColumn<QStringList>("expected");

        QTest::newRow("single word, mixed case") << QStringLiteral(" JaZzYs ")
                                                 << QStringList{QStringLiteral("jazz"), QString()};
        // "am" is found in the middle of the word and comes before the four-letter prefix "drea".
        QTest::newRow("anchor inside a word") << QStringLiteral("Dreamland")
                                              << QStringList{QStringLiteral("am"), QStringLiteral("drea"), QString()};
        // The Traditional spelling comes first, then the anchors, then a prefix. A four-character
        // term is cut to three, since a prefix of four would be the term again.
        QTest::newRow("Simplified Chinese anchors")
            << text(u"音乐电台")
            << QStringList{text(u"音樂電台"), text(u"电台"), text(u"音乐"), text(u"音乐电"), QString()};
        QTest::newRow("several words")
            << text(u"Beat FM 中文")
            << QStringList{QStringLiteral("fm"), QStringLiteral("beat"), text(u"中文"), QStringLiteral("bea"), QString()};
        QTest::newRow("four letters with an accent") << text(u"Café")
                                                     << QStringList{QStringLiteral("caf"), QString()};
        // Blank input gives no terms at all, not even the closing empty one.
        QTest::newRow("only spaces") << QStringLiteral("  \n ") << QStringList();
    }

    void fallbackTerms()
    {
        QFETCH(QString, term);
        QFETCH(QStringList, expected);
        QCOMPARE(StationSearchMatcher::fallbackTerms(term), expected);
    }
};

// The class with Q_OBJECT is defined in this .cpp, so the moc output has to be included after it
// for the meta-object code to see the definition.
ORVANE_TEST_GUILESS_MAIN(StationSearchMatcherTest)
#include "tst_stationsearchmatcher.moc"
