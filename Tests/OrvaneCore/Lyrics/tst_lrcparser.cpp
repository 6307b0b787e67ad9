// Timed lyric lines and display lines read from LRC text.

#include "OrvaneCore/Lyrics/LRCParser.h"
#include "Support/TestMain.h"

#include <QSet>
#include <QTest>

// Feeds LRC samples to three LRCParser functions and compares the results with expected values. Qt
// Test calls a slot once for each row of the slot with the same name plus _data, and the slot
// fetches the row's values by column name. The parse rows cover timed lines, the displayLines rows
// the plain text list for both timed and untimed lyrics, and the creditLines rows the label check
// on a single line. No state is kept between slots, so they don't depend on their order.
class TestLRCParser : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void parse_data();
    void parse();
    void everyLineGetsItsOwnId();
    void displayLines_data();
    void displayLines();
    void creditLines_data();
    void creditLines();
};

void TestLRCParser::parse_data()
{
    // The names and types here must match the QFETCH calls in parse(). The times are in seconds,
    // and entry i of times belongs to entry i of texts.
    QTest::addColumn<QString>("lrc");
    QTest::addColumn<QList<double>>("times");
    QTest::addColumn<QStringList>("texts");

    using Times = QList<double>;
    QTest::newRow("empty") << QString() << Times{} << QStringList{};
    QTest::newRow("tags only") << QStringLiteral("[ti:晴天]\n[ar:周杰伦]\n[offset:500]") << Times{} << QStringList{};
    QTest::newRow("one-digit minutes") << QStringLiteral("[1:02]故事的小黄花") << Times{62} << QStringList{QStringLiteral("故事的小黄花")};
    // The fraction is scaled by its number of digits, so .5, .50 and .500 all add half a second to
    // 62.
    QTest::newRow("fraction of one digit") << QStringLiteral("[01:02.5]a") << Times{62.5} << QStringList{QStringLiteral("a")};
    QTest::newRow("fraction of two digits") << QStringLiteral("[01:02.50]a") << Times{62.5} << QStringList{QStringLiteral("a")};
    QTest::newRow("fraction of three digits") << QStringLiteral("[01:02.500]a") << Times{62.5} << QStringList{QStringLiteral("a")};
    // A leading zero counts: 05 is five hundredths, 0.05 s, not half a second.
    QTest::newRow("fraction 05") << QStringLiteral("[00:00.05]a") << Times{0.05} << QStringList{QStringLiteral("a")};
    // A stamp with too many or too few digits is not shortened or padded. It is no stamp at all,
    // and a line without one gives no timed line.
    QTest::newRow("four-digit fraction") << QStringLiteral("[01:02.5000]a") << Times{} << QStringList{};
    QTest::newRow("three-digit minutes") << QStringLiteral("[100:02]a") << Times{} << QStringList{};
    QTest::newRow("one-digit seconds") << QStringLiteral("[01:2]a") << Times{} << QStringList{};
    QTest::newRow("colon before the fraction") << QStringLiteral("[01:02:50]a") << Times{} << QStringList{};
    // Seconds are not limited to 59 and simply add up: 1 × 60 + 75 = 135.
    QTest::newRow("seconds above 59 kept") << QStringLiteral("[01:75]a") << Times{135} << QStringList{QStringLiteral("a")};
    // Trimming also covers the ideographic space U+3000, not just ASCII blanks and tabs.
    QTest::newRow("text before the stamp ignored, blanks trimmed")
        << QStringLiteral("前奏 [00:10] \u3000从前从前 \t") << Times{10} << QStringList{QStringLiteral("从前从前")};
    QTest::newRow("stamp only or blanks only") << QStringLiteral("[00:01]\n[00:02]   \n[00:03]x") << Times{3}
                                              << QStringList{QStringLiteral("x")};
    // Sorting by time has to be stable, or lines sharing a stamp could swap places.
    QTest::newRow("equal stamps keep text order") << QStringLiteral("[00:05]一\n[00:05]二") << Times{5, 5}
                                                 << QStringList{QStringLiteral("一"), QStringLiteral("二")};
    QTest::newRow("earlier stamp later in the text moves first")
        << QStringLiteral("[00:20]后\n[00:10]前") << Times{10, 20} << QStringList{QStringLiteral("前"), QStringLiteral("后")};
    // Only the first stamp on a line is consumed. A refrain with two stamps gives one line at 10 s
    // and none at 80 s, and the second stamp shows up in its text.
    QTest::newRow("second stamp stays in the text")
        << QStringLiteral("[00:10][01:20]副歌") << Times{10} << QStringList{QStringLiteral("[01:20]副歌")};
    QTest::newRow("offset tag not applied") << QStringLiteral("[offset:+2000]\n[00:10]a") << Times{10}
                                           << QStringList{QStringLiteral("a")};
    QTest::newRow("tag then stamp on one line") << QStringLiteral("[ti:x][00:03]a") << Times{3}
                                               << QStringList{QStringLiteral("a")};
    // Four different line breaks separate five lines: CR LF, a lone CR, U+2028 and U+0085.
    QTest::newRow("CRLF, CR and line separators")
        << QStringLiteral("[00:01]a\r\n[00:02]b\r[00:03]c\u2028[00:04]d\u0085[00:05]e") << Times{1, 2, 3, 4, 5}
        << QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d"), QStringLiteral("e")};
    QTest::newRow("stamped credit line is a line") << QStringLiteral("[00:00]作词：方文山") << Times{0}
                                                  << QStringList{QStringLiteral("作词：方文山")};
    // Full-width digits are accepted as digits when the stamp is matched, but their value comes
    // out as 0. The line is therefore kept at 0 s instead of 62 s.
    QTest::newRow("digits of another script read as 0")
        << QStringLiteral("[\uFF10\uFF11:\uFF10\uFF12]a") << Times{0} << QStringList{QStringLiteral("a")};
}

void TestLRCParser::parse()
{
    QFETCH(QString, lrc);
    QFETCH(QList<double>, times);
    QFETCH(QStringList, texts);

    const QList<LyricLine> lines = LRCParser::parse(lrc);
    QList<double> parsedTimes;
    QStringList parsedTexts;
    for (const LyricLine &line : lines) {
        parsedTimes.append(line.time);
        parsedTexts.append(line.text);
    }
    QCOMPARE(parsedTexts, texts);
    // The sizes must agree before the loop, which indexes parsedTimes by the length of times.
    QCOMPARE(parsedTimes.size(), times.size());
    // Times with fractions may differ in their last bits. An absolute tolerance also works for an
    // expected time of 0, where a relative one does not.
    for (qsizetype i = 0; i < times.size(); ++i)
        QVERIFY2(qAbs(parsedTimes.at(i) - times.at(i)) < 1e-9, qPrintable(QString::number(parsedTimes.at(i))));
}

void TestLRCParser::everyLineGetsItsOwnId()
{
    const QString lrc = QStringLiteral("[00:01]a\n[00:02]a\n[00:03]a");
    const QList<LyricLine> first = LRCParser::parse(lrc);
    const QList<LyricLine> second = LRCParser::parse(lrc);
    QSet<QUuid> ids;
    // Both parses read the same text, and even the lines within it share their words, so nothing
    // but the id can tell the six lines apart.
    for (const LyricLine &line : first + second) {
        QVERIFY(!line.id.isNull());
        ids.insert(line.id);
    }
    // A set drops duplicates, so six entries prove the ids unique within one parse and across
    // both.
    QCOMPARE(ids.size(), 6);
    // Times and texts are equal here, so the lists differ by id alone: comparing two parse results
    // is no way to find out whether the lyrics changed.
    QVERIFY(first != second);
}

void TestLRCParser::displayLines_data()
{
    QTest::addColumn<QString>("lyrics");
    QTest::addColumn<QStringList>("lines");

    QTest::newRow("empty") << QString() << QStringList{};
    QTest::newRow("tags only") << QStringLiteral("[ti:晴天]\n[by:someone]") << QStringList{};
    // When stamps are found, the result is the timed lines in time order, 0, 3 and 5 s, and the
    // credit at 0 s is not filtered out.
    QTest::newRow("timed text: sorted, credits kept")
        << QStringLiteral("[ti:晴天]\n[00:05]第二句\n[00:00]作词：方文山\n[00:03]第一句")
        << QStringList{QStringLiteral("作词：方文山"), QStringLiteral("第一句"), QStringLiteral("第二句")};
    // Without stamps the text is filtered line by line. Simplified labels go with either colon, OP
    // and SP in any case, but the Traditional 作詞 is not a known label and stays.
    QTest::newRow("untimed: credits, OP/SP and tags dropped")
        << QStringLiteral("作词：方文山\n作曲 : 周杰伦\n编曲:钟兴民\nop: 某公司\nSp：某公司\n[al:叶惠美]\n"
                          "  故事的小黄花  \n\n从出生那年就飘着\n作詞：方文山")
        << QStringList{QStringLiteral("故事的小黄花"), QStringLiteral("从出生那年就飘着"), QStringLiteral("作詞：方文山")};
    QTest::newRow("untimed: a line without a colon is kept")
        << QStringLiteral("作词 方文山") << QStringList{QStringLiteral("作词 方文山")};
    // A stamp without text gives no timed line, so this goes down the untimed path, where the bare
    // stamp must not appear as a lyric.
    QTest::newRow("untimed: only a stamp with nothing after it") << QStringLiteral("[00:10]") << QStringList{};
    QTest::newRow("untimed: stamps followed by blanks only") << QStringLiteral("[00:10]  \n[00:20]\u3000")
                                                            << QStringList{};
    // The name before the colon has 11 letters, too many for a tag, so the line is shown as text,
    // unlike [al:...] above.
    QTest::newRow("untimed: an overlong tag is a line")
        << QStringLiteral("[abcdefghijk:x]") << QStringList{QStringLiteral("[abcdefghijk:x]")};
}

void TestLRCParser::displayLines()
{
    QFETCH(QString, lyrics);
    QFETCH(QStringList, lines);
    QCOMPARE(LRCParser::displayTextLines(lyrics), lines);
}

void TestLRCParser::creditLines_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("credit");

    QTest::newRow("作词 full-width colon") << QStringLiteral("作词：方文山") << true;
    QTest::newRow("blanks before the colon") << QStringLiteral("  作曲 \u3000: 周杰伦") << true;
    QTest::newRow("出品") << QStringLiteral("出品:某公司") << true;
    QTest::newRow("op lower case") << QStringLiteral("op：某公司") << true;
    QTest::newRow("SP") << QStringLiteral("SP: 某公司") << true;
    QTest::newRow("traditional form") << QStringLiteral("作詞：方文山") << false;
    QTest::newRow("no colon") << QStringLiteral("作词 方文山") << false;
    // The label has to open the line once blanks are trimmed. 原作词 contains 作词 but starts with
    // another character, so it is no credit.
    QTest::newRow("label is a longer word") << QStringLiteral("原作词：某人") << false;
}

void TestLRCParser::creditLines()
{
    QFETCH(QString, line);
    QFETCH(bool, credit);
    QCOMPARE(LRCParser::isLyricCreditLine(line), credit);
}

ORVANE_TEST_GUILESS_MAIN(TestLRCParser)
#include "tst_lrcparser.moc"
