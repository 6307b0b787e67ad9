// Regular expressions with ICU semantics on Chinese and mixed text.

#include "OrvaneCore/Support/UnicodeRegex.h"
#include "Support/TestMain.h"

#include <QTest>

// The tests pin down the behaviour that callers depend on for mixed scripts: what counts as a
// letter, a word or white space, how positions are counted, and what happens without a match or
// with a broken pattern.
class TestUnicodeRegex : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void replaceAll_data();
    void replaceAll();
    void groupsAndPositions();
    void anchoredQueries_data();
    void anchoredQueries();
    void invalidPatternFindsNothing();
};

void TestUnicodeRegex::replaceAll_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<bool>("caseInsensitive");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("replacement");
    QTest::addColumn<QString>("expected");

    // The class is negated, so whatever matches is deleted: spaces, brackets, the middle dot, the
    // full-width exclamation mark and the Hiragana letter, which is neither Han nor Latin.
    QTest::newRow("only Han, Latin and digits stay")
        << QStringLiteral("[^\\p{Han}\\p{Latin}\\p{Nd}]") << false << QStringLiteral("晴天 (Live) ·周杰伦！2003ん")
        << QString() << QStringLiteral("晴天Live周杰伦2003");
    // The first character takes two UTF-16 units. Matching unit by unit would see two halves that
    // are not Han and delete them.
    QTest::newRow("Han outside the Basic Multilingual Plane is Han")
        << QStringLiteral("[^\\p{Han}]") << false << QStringLiteral("𠮷野家 a") << QString()
        << QStringLiteral("𠮷野家");
    // Between Han letters "and" has no word boundary on either side and stays. After "FEAT." the
    // dot and the space are both non-word characters, so the last \b fails; the optional dot is
    // given back, "FEAT" alone matches, and the dot remains behind the comma.
    QTest::newRow("word boundary: Han letters are word characters")
        << QStringLiteral("\\b(feat\\.?|ft\\.?|and)\\b") << true
        << QStringLiteral("A FEAT. B and C周杰伦and林俊杰") << QStringLiteral(",")
        << QStringLiteral("A ,. B , C周杰伦and林俊杰");
    // The ideographic space, the no-break space and the plain space form one run and become one
    // space; the tab is a run of its own.
    QTest::newRow("Unicode white space runs")
        << QStringLiteral("\\s+") << false << QStringLiteral("周杰伦\u3000\u00A0 -\t晴天") << QStringLiteral(" ")
        << QStringLiteral("周杰伦 - 晴天");
    QTest::newRow("look-behind keeps arranger credits")
        << QStringLiteral("(?<![编編])曲") << false << QStringLiteral("编曲 作曲 編曲") << QStringLiteral("X")
        << QStringLiteral("编曲 作X 編曲");
    // Replacement syntaxes commonly read $0 or \1 as a captured group. Here both must arrive as
    // typed.
    QTest::newRow("replacement taken literally")
        << QStringLiteral("十") << false << QStringLiteral("第十期") << QStringLiteral("$0\\1")
        << QStringLiteral("第$0\\1期");
    QTest::newRow("no match leaves the text") << QStringLiteral("x") << false << QStringLiteral("晴天")
                                              << QStringLiteral("y") << QStringLiteral("晴天");
}

void TestUnicodeRegex::replaceAll()
{
    QFETCH(QString, pattern);
    QFETCH(bool, caseInsensitive);
    QFETCH(QString, text);
    QFETCH(QString, replacement);
    QFETCH(QString, expected);

    const UnicodeRegex regex(pattern, caseInsensitive ? UnicodeRegex::Option::caseInsensitive
                                                      : UnicodeRegex::Option::none);
    // Checked first because an invalid pattern returns the text unchanged, which would let the row
    // without a match pass for the wrong reason.
    QVERIFY(regex.isValid());
    QCOMPARE(regex.replaceAll(text, replacement), expected);
}

void TestUnicodeRegex::groupsAndPositions()
{
    // Groups 1 and 2 are always present in a match; group 3 sits inside an optional part and is
    // missing when a stamp has no fraction.
    const UnicodeRegex stamp(QStringLiteral("\\[(\\d{1,2}):(\\d{2})(?:\\.(\\d{1,3}))?\\]"));
    // Positions are UTF-16 offsets: the character before the stamps takes two.
    const QString text = QStringLiteral("𠮷[01:02]词[3:04.5]");
    const QList<UnicodeRegex::Match> matches = stamp.allMatches(text);
    QCOMPARE(matches.size(), 2);
    QCOMPARE(matches.at(0).start(), 2);
    QCOMPARE(matches.at(0).captured(), QStringLiteral("[01:02]"));
    QCOMPARE(matches.at(0).captured(1), QStringLiteral("01"));
    // Only hasCaptured tells a group that took no part from one that matched nothing, since null
    // and empty strings compare equal in the next line.
    QVERIFY(!matches.at(0).hasCaptured(3));
    QCOMPARE(matches.at(0).captured(3), QString());
    QCOMPARE(matches.at(1).captured(2), QStringLiteral("04"));
    QVERIFY(matches.at(1).hasCaptured(3));
    QCOMPARE(matches.at(1).captured(3), QStringLiteral("5"));
    // The end is exclusive. The second stamp starts at 2 + 7 + 1 = 10 and ends at 18, which gives
    // its eight characters.
    QCOMPARE(text.mid(matches.at(1).start(), matches.at(1).end() - matches.at(1).start()),
             QStringLiteral("[3:04.5]"));

    const auto first = stamp.firstMatch(QStringLiteral("前奏 [12:34] 副歌"));
    QVERIFY(first);
    QCOMPARE(first->captured(2), QStringLiteral("34"));
}

void TestUnicodeRegex::anchoredQueries_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("text");
    // The three answers grow stricter: a match of the whole text also starts at its beginning, and
    // a match at the beginning is also contained.
    QTest::addColumn<bool>("contains");
    QTest::addColumn<bool>("atStart");
    QTest::addColumn<bool>("whole");

    QTest::newRow("tag line") << QStringLiteral("\\[[A-Za-z]{1,10}:.*\\]") << QStringLiteral("[ti:晴天]") << true
                              << true << true;
    QTest::newRow("tag then text") << QStringLiteral("\\[[A-Za-z]{1,10}:.*\\]") << QStringLiteral("[ti:晴天] x")
                                   << true << true << false;
    // The match begins at index 3, so it is found but not at the start. The class accepts the
    // full-width colon beside the ASCII one.
    QTest::newRow("later in the text") << QStringLiteral("作词\\s*[:：]") << QStringLiteral("原唱 作词：某人")
                                       << true << false << false;
    QTest::newRow("two Han around white space") << QStringLiteral("\\p{Han}\\s+\\p{Han}")
                                                << QStringLiteral("周杰伦\u3000林俊杰") << true << false << false;
    QTest::newRow("Latin around white space") << QStringLiteral("\\p{Han}\\s+\\p{Han}")
                                              << QStringLiteral("Blue Sky") << false << false << false;
}

void TestUnicodeRegex::anchoredQueries()
{
    QFETCH(QString, pattern);
    QFETCH(QString, text);
    QFETCH(bool, contains);
    QFETCH(bool, atStart);
    QFETCH(bool, whole);

    const UnicodeRegex regex(pattern);
    QCOMPARE(regex.containsMatch(text), contains);
    QCOMPARE(regex.firstMatch(text).has_value(), contains);
    QCOMPARE(regex.matchAtStart(text).has_value(), atStart);
    QCOMPARE(regex.matchesWhole(text), whole);
}

void TestUnicodeRegex::invalidPatternFindsNothing()
{
    const UnicodeRegex regex(QStringLiteral("[unclosed"));
    QVERIFY(!regex.isValid());
    // The text equals the pattern, so a fallback to a literal search would be noticed.
    QVERIFY(!regex.containsMatch(QStringLiteral("[unclosed")));
    QVERIFY(regex.allMatches(QStringLiteral("[unclosed")).isEmpty());
    QCOMPARE(regex.replaceAll(QStringLiteral("晴天"), QStringLiteral("x")), QStringLiteral("晴天"));
}

ORVANE_TEST_GUILESS_MAIN(TestUnicodeRegex)
#include "tst_unicoderegex.moc"
