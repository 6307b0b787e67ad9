// The shortcuts of the text helpers (plain ASCII, one character per code
// point, script conversion of Han runs only) must give what the full ICU
// processing gives.
#include "OrvaneCore/Support/Text.h"
#include "Support/TestMain.h"

#include <QtTest>

namespace {

// Puts plain inputs next to ones where treating each code unit or Han run on its own would give a
// wrong answer. Expected values are literals, so the tests compare results only and never ask
// which path produced them. Counting, folding and simplifying use tables filled by _data slots;
// the other slots compare directly and run once. A changed shortcut condition should gain a row on
// each side of its new limit.
QString text(const char16_t *value)
{
    // With no size given, fromUtf16 reads up to the terminating zero, so a zero inside a literal
    // would cut the text short.
    return QString::fromUtf16(value);
}

} // namespace

class TextFastPathsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void graphemeCount_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<int>("expected");

        QTest::newRow("ASCII") << QStringLiteral("Jazz FM 97.4") << 12;
        // Pure ASCII, yet four code units make three characters. This pair is the reason ASCII
        // text cannot simply be counted by length; the lone CR in the next row does count by
        // itself.
        QTest::newRow("CR LF is one character") << QStringLiteral("a\r\nb") << 3;
        QTest::newRow("lone CR") << QStringLiteral("a\rb") << 3;
        QTest::newRow("Latin-1") << text(u"Crème") << 5;
        QTest::newRow("decomposed accent") << text(u"Cre\u0300me") << 5;
        QTest::newRow("Han") << text(u"北京音乐台") << 5;
        QTest::newRow("supplementary Han") << text(u"\U00020000\U00020001a") << 3;
        QTest::newRow("precomposed Hangul") << text(u"한국") << 2;
        // Leading consonant, vowel and final consonant join into one syllable, unlike the
        // precomposed row above, where each code point is a character.
        QTest::newRow("conjoining jamo") << text(u"\u1112\u1161\u11AB") << 1;
        QTest::newRow("emoji with skin tone") << text(u"\U0001F44D\U0001F3FD!") << 2;
        QTest::newRow("flag") << text(u"\U0001F1E8\U0001F1F3") << 1;
        QTest::newRow("ZWJ family") << text(u"\U0001F468\u200D\U0001F469\u200D\U0001F467") << 1;
        // The vowel sign is a spacing mark, which extended grapheme clusters attach to the
        // consonant before it; a rule covering only non-spacing marks would count 2.
        QTest::newRow("Devanagari spacing mark") << text(u"\u0915\u093F") << 1;
        QTest::newRow("empty") << QString() << 0;
    }

    void graphemeCount()
    {
        QFETCH(QString, input);
        QFETCH(int, expected);
        QCOMPARE(Text::graphemeCount(input), qsizetype(expected));
        // Counting and splitting must agree, whichever way each of them gets its result.
        QCOMPARE(Text::graphemes(input).size(), qsizetype(expected));
        QCOMPARE(Text::graphemes(input).join(QString()), input);
    }

    void graphemePrefix()
    {
        // Two characters are four code units here, so cutting by units would return only the first
        // ideograph.
        QCOMPARE(Text::graphemePrefix(text(u"\U00020000\U00020001abc"), 2), text(u"\U00020000\U00020001"));
        QCOMPARE(Text::graphemePrefix(text(u"e\u0301e\u0301e"), 2), text(u"e\u0301e\u0301"));
        QCOMPARE(Text::graphemePrefix(QStringLiteral("radio"), 4), QStringLiteral("radi"));
    }

    void folded_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");

        QTest::newRow("ASCII") << QStringLiteral("Jazz FM") << QStringLiteral("jazz fm");
        QTest::newRow("full width") << text(u"ＪＡＺＺ　ｆｍ") << QStringLiteral("jazz fm");
        QTest::newRow("precomposed accents") << text(u"Crème Brûlée") << QStringLiteral("creme brulee");
        QTest::newRow("decomposed accent") << text(u"Cre\u0300me") << QStringLiteral("creme");
        QTest::newRow("German sharp s") << text(u"Straße") << QStringLiteral("strasse");
        QTest::newRow("Han unchanged") << text(u"北京音乐台") << text(u"北京音乐台");
        // Han text is not always left alone: this compatibility ideograph has a canonical mapping
        // to U+8C48, which normalization applies.
        QTest::newRow("compatibility ideograph") << text(u"\uF900") << text(u"\u8C48");
        // The result is in composed form, so two jamo come back as one syllable.
        QTest::newRow("conjoining jamo compose") << text(u"\u1100\u1161") << text(u"\uAC00");
        QTest::newRow("Greek") << text(u"ΆΘΗΝΑ") << text(u"αθηνα");
    }

    void folded()
    {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        QCOMPARE(Text::folded(input, Text::caseDiacriticsAndWidth), expected);
    }

    void foldedKeepsWhatIsNotAsked()
    {
        QCOMPARE(Text::folded(QStringLiteral("Jazz"), Text::FoldOptions{}), QStringLiteral("Jazz"));
        // Case folding works within the full-width forms: Ｃ becomes ｃ, not c, while the accent on
        // é is removed.
        QCOMPARE(Text::folded(text(u"Ｃａｆé"), Text::caseAndDiacritics), text(u"ｃａｆe"));
        // The reverse of the row above: width changes alone, so the capital and the accent both
        // stay.
        QCOMPARE(Text::folded(text(u"Ｃａｆé"), Text::FoldOptions{false, false, true}), text(u"Café"));
    }

    void toSimplified_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");

        QTest::newRow("no Han") << QStringLiteral("Jazz FM 97.4") << QStringLiteral("Jazz FM 97.4");
        QTest::newRow("already Simplified") << text(u"音乐之声") << text(u"音乐之声");
        QTest::newRow("single characters") << text(u"北京音樂臺") << text(u"北京音乐台");
        // Phrases the conversion treats as a whole, next to other text.
        QTest::newRow("phrase at both ends") << text(u"甚麼 news 甚麼") << text(u"什么 news 什么");
        QTest::newRow("phrase between Latin") << text(u"a複數b複雜c") << text(u"a复数b复杂c");
        // The Latin letter breaks the phrase: 麼 still becomes 么, but 甚 stays. Joining the Han runs
        // across the letter would wrongly give 什.
        QTest::newRow("phrase split by Latin") << text(u"甚a麼") << text(u"甚a么");
        // The brackets are converted to curly quotes although containsHan answers false for them,
        // so that check alone cannot decide what needs converting.
        QTest::newRow("corner brackets") << text(u"「電台」 FM") << text(u"“电台” FM");
        QTest::newRow("empty") << QString() << QString();
    }

    void toSimplified()
    {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        QCOMPARE(ChineseText::toSimplified(input), expected);
    }

    void toTraditional()
    {
        QCOMPARE(ChineseText::toTraditional(text(u"音乐电台 FM")), text(u"音樂電台 FM"));
        QCOMPARE(ChineseText::toTraditional(QStringLiteral("Jazz")), QStringLiteral("Jazz"));
    }
};

// As the Q_OBJECT class lives in this .cpp, its moc output must be included after it.
ORVANE_TEST_GUILESS_MAIN(TextFastPathsTest)
#include "tst_textfastpaths.moc"
