// Lyricist and composer credits read from lyrics texts.

#include "OrvaneCore/Lyrics/LyricCreditParser.h"
#include "OrvaneCore/Support/Json.h"
#include "Support/TestMain.h"

#include <QTest>

// Checks that credits are read from untimed lyrics in text order, and that one credit survives the
// trip to JSON and back. The declaration lets a list of credits travel as a column value between
// parse_data() and parse(). The small helpers build the expected credits, and describe() turns the
// parsed ones into text for a failure message.
Q_DECLARE_METATYPE(QList<LyricCredit>)

namespace {

LyricCredit lyricist(const QString &name)
{
    return LyricCredit{LyricCreditRole::lyricist, name};
}

LyricCredit composer(const QString &name)
{
    return LyricCredit{LyricCreditRole::composer, name};
}

QString describe(const QList<LyricCredit> &credits)
{
    QStringList parts;
    for (const LyricCredit &credit : credits)
        parts.append(toString(credit.role) + QLatin1Char('=') + credit.name);
    return parts.join(QStringLiteral(" | "));
}

} // namespace

class TestLyricCreditParser : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void parse_data();
    void parse();
    void jsonForm();
};

void TestLyricCreditParser::parse_data()
{
    QTest::addColumn<QString>("lyrics");
    QTest::addColumn<QList<LyricCredit>>("credits");

    using Credits = QList<LyricCredit>;
    QTest::newRow("two lines, both colons")
        << QStringLiteral("作词：方文山\n作曲 : 周杰伦\n故事的小黄花")
        << Credits{lyricist(QStringLiteral("方文山")), composer(QStringLiteral("周杰伦"))};
    // A value ends where the next lyricist or composer label starts, so 林夕 does not swallow the 曲
    // part.
    QTest::newRow("two labels on one line")
        << QStringLiteral("词：林夕 曲：陈小霞")
        << Credits{lyricist(QStringLiteral("林夕")), composer(QStringLiteral("陈小霞"))};
    // 编曲 neither ends the value nor counts as a composer through its last character. The colon
    // inside the value comes back in its half-width form.
    QTest::newRow("arranger part stays in the lyricist's value")
        << QStringLiteral("作词：李宗盛 编曲：陈志远 作曲：李宗盛")
        << Credits{lyricist(QStringLiteral("李宗盛 编曲:陈志远")), composer(QStringLiteral("李宗盛"))};
    QTest::newRow("arranger alone") << QStringLiteral("编曲：钟兴民\n編曲: 鍾興民") << Credits{};
    QTest::newRow("label without a value") << QStringLiteral("作词：\n作曲:   ") << Credits{};
    // Three different labels give the same role and name, so the later two are dropped as
    // duplicates.
    QTest::newRow("repeated credit kept once")
        << QStringLiteral("作词：方文山\r\n填词：方文山\n作詞：方文山")
        << Credits{lyricist(QStringLiteral("方文山"))};
    QTest::newRow("stamped and tag lines are not read")
        << QStringLiteral("[00:01.00]作词：方文山\n[ar:作曲：周杰伦]") << Credits{};
    // 歌词 and 谱曲 count because they end in 词 and 曲, while 编曲 above is the exception.
    QTest::newRow("text before the label ignored; a word ending in the label counts")
        << QStringLiteral("原唱 歌词：某甲\n谱曲: 某乙")
        << Credits{lyricist(QStringLiteral("某甲")), composer(QStringLiteral("某乙"))};
    // The result follows the text, not a fixed role order: the composer comes first here. U+2029
    // also ends a line.
    QTest::newRow("traditional labels")
        << QStringLiteral("譜曲：周杰倫\u2029詞：方文山")
        << Credits{composer(QStringLiteral("周杰倫")), lyricist(QStringLiteral("方文山"))};
    QTest::newRow("several people stay one name")
        << QStringLiteral("作词：方文山/黄俊郎") << Credits{lyricist(QStringLiteral("方文山/黄俊郎"))};
    QTest::newRow("no credits") << QStringLiteral("故事的小黄花\n从出生那年就飘着") << Credits{};
}

void TestLyricCreditParser::parse()
{
    QFETCH(QString, lyrics);
    QFETCH(QList<LyricCredit>, credits);
    const QList<LyricCredit> parsed = LyricCreditParser::parse(lyrics);
    // The message lists what was parsed, since a failed comparison alone would not show it.
    QVERIFY2(parsed == credits, qPrintable(describe(parsed)));
}

void TestLyricCreditParser::jsonForm()
{
    const LyricCredit credit = composer(QStringLiteral("周杰伦"));
    const QJsonObject object = credit.toJson();
    // Exactly two keys are written, so a new field in the JSON form makes this fail.
    QCOMPARE(object.size(), 2);
    QCOMPARE(object.value(QStringLiteral("role")).toString(), QStringLiteral("作曲"));
    QCOMPARE(object.value(QStringLiteral("name")).toString(), QStringLiteral("周杰伦"));
    QVERIFY(LyricCredit::fromJson(object) == credit);

    // This is a copy, so changing the role leaves object as it was.
    QJsonObject unknownRole = object;
    unknownRole.insert(QStringLiteral("role"), QStringLiteral("编曲"));
    // A role outside the known ones must throw rather than fall back to a default.
    QVERIFY_THROWS_EXCEPTION(DecodingError, LyricCredit::fromJson(unknownRole));
}

ORVANE_TEST_GUILESS_MAIN(TestLyricCreditParser)
#include "tst_lyriccreditparser.moc"
