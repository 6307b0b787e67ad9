// Text rules the listener sees: trimming, blank texts, user-perceived
// characters, folded comparison and the Chinese script transforms.

#include "OrvaneCore/Support/Text.h"
#include "Support/TestMain.h"

#include <QTest>

namespace {

// Runs the Text and ChineseText helpers against tables of literal inputs and expected results. Qt
// Test pairs a slot with the one of the same name plus _data: the _data slot fills the table, then
// the test slot runs once per row and reads the columns with QFETCH. A column's name and type must
// therefore agree in both slots. Folding flags travel through the tables as an int bit mask and
// become Text::FoldOptions only at the call. No state passes between tests, so rows can be added
// or reordered freely.
enum Fold { Case = 1, Diacritics = 2, Width = 4 };

// The three values are positional, so their order here must follow the order case, diacritics,
// width in FoldOptions. For example, flags 5 (Case | Width) give {true, false, true}, and 0 asks
// for no folding.
Text::FoldOptions foldOptions(int flags)
{
    return Text::FoldOptions{(flags & Case) != 0, (flags & Diacritics) != 0, (flags & Width) != 0};
}

} // namespace

// Qt Test finds the tests through the meta-object, so a new test has to be declared as a private
// slot; a _data slot is run as a table source and not as a test of its own.
class TestText : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void trimming_data();
    void trimming();
    void blankTexts_data();
    void blankTexts();
    void characterClasses_data();
    void characterClasses();
    void lineBreakSplitting_data();
    void lineBreakSplitting();
    void graphemes_data();
    void graphemes();
    void foldedEquality_data();
    void foldedEquality();
    void containsFolded_data();
    void containsFolded();
    void scriptTransforms_data();
    void scriptTransforms();
    void latinTransliteration_data();
    void latinTransliteration();
    void containsHan_data();
    void containsHan();
};

// The set of blanks goes well beyond ASCII, and only the two ends of a text are touched.
void TestText::trimming_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("trimmed");

    QTest::newRow("ASCII blanks and line breaks") << QStringLiteral(" \t\r\n华语金曲 \n") << QStringLiteral("华语金曲");
    QTest::newRow("ideographic space") << QStringLiteral("\u3000周杰伦\u3000\u3000") << QStringLiteral("周杰伦");
    QTest::newRow("no-break space") << QStringLiteral("\u00A0中国之声\u00A0") << QStringLiteral("中国之声");
    QTest::newRow("next line") << QStringLiteral("\u0085音乐之声\u0085") << QStringLiteral("音乐之声");
    QTest::newRow("line and paragraph separators") << QStringLiteral("\u2028经典音乐\u2029")
                                                   << QStringLiteral("经典音乐");
    QTest::newRow("vertical tab and form feed") << QStringLiteral("\v\f台湾\v") << QStringLiteral("台湾");
    // The ideographic space between the words survives, although the same character is removed at
    // the ends in an earlier row.
    QTest::newRow("inner blanks kept") << QStringLiteral("  中文 \u3000 电台  ") << QStringLiteral("中文 \u3000 电台");
    QTest::newRow("emoji at the ends kept") << QStringLiteral(" 🎵晴天🎵 ") << QStringLiteral("🎵晴天🎵");
    // U+FF21 is a letter, so nothing is removed; trimming must not change width either, and the
    // full-width letters come back as they went in.
    QTest::newRow("full-width letters are not blanks") << QStringLiteral("\uFF21 \uFF21") << QStringLiteral("\uFF21 \uFF21");
    // The expected value is a null QString. QString's == treats null and empty as equal, so the
    // row accepts either form from the helper.
    QTest::newRow("only blanks") << QStringLiteral(" \u3000\n\u00A0\u2028") << QString();
    QTest::newRow("empty") << QString() << QString();
}

void TestText::trimming()
{
    QFETCH(QString, text);
    QFETCH(QString, trimmed);

    QCOMPARE(Text::trimmed(text), trimmed);
    // The expected text serves twice: a text is blank exactly when nothing is left after trimming.
    // The two helpers must thus agree on what a blank is, and no separate column is needed.
    QCOMPARE(Text::isBlank(text), trimmed.isEmpty());
}

// An optional text has three cases that matter here: absent, present but blank, and present with
// content. The first two are both blank and both give an absent result.
void TestText::blankTexts_data()
{
    QTest::addColumn<std::optional<QString>>("text");
    QTest::addColumn<bool>("blank");
    QTest::addColumn<std::optional<QString>>("nonBlank");

    using Maybe = std::optional<QString>;
    QTest::newRow("absent") << Maybe() << true << Maybe();
    // This optional does hold a value, an empty string, unlike the absent one in the row before;
    // nonBlank must still turn it into an absent optional.
    QTest::newRow("empty") << Maybe(QString()) << true << Maybe();
    QTest::newRow("ideographic spaces") << Maybe(QStringLiteral("\u3000\u3000")) << true << Maybe();
    QTest::newRow("line breaks") << Maybe(QStringLiteral("\r\n\u2028")) << true << Maybe();
    // nonBlank hands back the trimmed text, not the original: the leading ideographic space, the
    // space and the line feed are gone from the result.
    QTest::newRow("text with blanks") << Maybe(QStringLiteral("\u3000 晴天\n")) << false
                                      << Maybe(QStringLiteral("晴天"));
    QTest::newRow("text") << Maybe(QStringLiteral("Jay Chou")) << false << Maybe(QStringLiteral("Jay Chou"));
}

void TestText::blankTexts()
{
    QFETCH(std::optional<QString>, text);
    QFETCH(bool, blank);
    QFETCH(std::optional<QString>, nonBlank);

    QCOMPARE(Text::isBlank(text), blank);
    // An absent optional equals only another absent one, so returning a present but empty string
    // for a blank text would fail here.
    QCOMPARE(Text::nonBlank(text), nonBlank);
}

// In these rows a white-space character is either a line break or a space or tab, never both, and
// a character that is not white space is neither. A new row should keep to that split.
void TestText::characterClasses_data()
{
    QTest::addColumn<uint>("codePoint");
    QTest::addColumn<bool>("lineBreak");
    QTest::addColumn<bool>("whiteSpace");
    QTest::addColumn<bool>("spaceOrTab");

    QTest::newRow("line feed") << 0x0Au << true << true << false;
    QTest::newRow("vertical tab") << 0x0Bu << true << true << false;
    QTest::newRow("form feed") << 0x0Cu << true << true << false;
    QTest::newRow("carriage return") << 0x0Du << true << true << false;
    QTest::newRow("next line") << 0x85u << true << true << false;
    QTest::newRow("line separator") << 0x2028u << true << true << false;
    QTest::newRow("paragraph separator") << 0x2029u << true << true << false;
    QTest::newRow("tab") << 0x09u << false << true << true;
    QTest::newRow("space") << 0x20u << false << true << true;
    // It forbids a line wrap, yet it counts as a space here, in line with the trimming row that
    // removes it at both ends.
    QTest::newRow("no-break space") << 0xA0u << false << true << true;
    QTest::newRow("ideographic space") << 0x3000u << false << true << true;
    // Despite its name this character does not have the Unicode White_Space property, so it fails
    // all three checks and trimming leaves it in place.
    QTest::newRow("zero-width space") << 0x200Bu << false << false << false;
    QTest::newRow("letter") << uint(u'a') << false << false << false;
    QTest::newRow("Han") << 0x665Au << false << false << false;
    // ICU's u_isWhitespace accepts this control character, while the helper must not; replacing
    // the helper's rule with that function would break this row.
    QTest::newRow("unit separator") << 0x1Fu << false << false << false;
}

void TestText::characterClasses()
{
    QFETCH(uint, codePoint);
    QFETCH(bool, lineBreak);
    QFETCH(bool, whiteSpace);
    QFETCH(bool, spaceOrTab);

    QCOMPARE(Text::isLineBreak(char32_t(codePoint)), lineBreak);
    QCOMPARE(Text::isWhiteSpace(char32_t(codePoint)), whiteSpace);
    QCOMPARE(Text::isSpaceOrTab(char32_t(codePoint)), spaceOrTab);
    // What is white space, trimming removes.
    const char32_t character = char32_t(codePoint);
    // The length 1 is needed because a single code point has no terminating zero. The "x" after it
    // gives trimming something to stop at: a space leaves "x", while U+200B leaves both
    // characters.
    const QString padded = QString::fromUcs4(&character, 1) + QStringLiteral("x");
    QCOMPARE(Text::trimmed(padded) == QStringLiteral("x"), whiteSpace);
}

// Every break separates two pieces and is itself dropped, so n breaks give n + 1 pieces: the three
// Unicode separators below yield four.
void TestText::lineBreakSplitting_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("pieces");

    // With no breaks there is still one piece, so an empty text gives a list with one empty string
    // rather than an empty list.
    QTest::newRow("empty") << QString() << QStringList{QString()};
    QTest::newRow("one line") << QStringLiteral("晴天") << QStringList{QStringLiteral("晴天")};
    // CR and LF count as two breaks here, which leaves an empty piece between them. This differs
    // from the grapheme rules, where the pair is one character.
    QTest::newRow("CR LF leaves an empty piece")
        << QStringLiteral("a\r\nb") << QStringList{QStringLiteral("a"), QString(), QStringLiteral("b")};
    QTest::newRow("Unicode separators") << QStringLiteral("a\u2028b\u2029c\u0085d")
                                        << QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"),
                                                       QStringLiteral("d")};
    QTest::newRow("trailing break") << QStringLiteral("a\n") << QStringList{QStringLiteral("a"), QString()};
    QTest::newRow("tabs and spaces stay") << QStringLiteral(" a\tb ") << QStringList{QStringLiteral(" a\tb ")};
}

void TestText::lineBreakSplitting()
{
    QFETCH(QString, text);
    QFETCH(QStringList, pieces);

    QCOMPARE(Text::splitAtLineBreaks(text), pieces);
}

// The count and prefix length are in user-perceived characters, not in QChars, so the expected
// numbers are often smaller than QString::size().
void TestText::graphemes_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("prefixLength");
    QTest::addColumn<QString>("prefix");

    QTest::newRow("Chinese") << QStringLiteral("华语金曲") << 4 << 2 << QStringLiteral("华语");
    // The first two characters each take a surrogate pair: five QChars make three characters, and
    // a prefix of two is four QChars long.
    QTest::newRow("Han outside the basic plane") << QStringLiteral("𠀀𠀁字") << 3 << 2 << QStringLiteral("𠀀𠀁");
    // Four emoji held together by three zero-width joiners form one character of eleven QChars.
    // Cutting inside it would show separate people.
    QTest::newRow("family emoji") << QStringLiteral("👨‍👩‍👧‍👦一家") << 3 << 1 << QStringLiteral("👨‍👩‍👧‍👦");
    // Regional indicators pair up from the start of the run: six of them make three flags, and a
    // prefix of two keeps four indicators.
    QTest::newRow("flags") << QStringLiteral("🇨🇳🇭🇰🇹🇼") << 3 << 2 << QStringLiteral("🇨🇳🇭🇰");
    QTest::newRow("skin tone") << QStringLiteral("👍🏽好") << 2 << 1 << QStringLiteral("👍🏽");
    QTest::newRow("keycap") << QStringLiteral("1\uFE0F\u20E3号") << 2 << 1 << QStringLiteral("1\uFE0F\u20E3");
    // Nine QChars make seven characters, as each accent belongs to the letter before it. The
    // prefix of two is therefore three QChars long and keeps its accent.
    QTest::newRow("combining marks") << QStringLiteral("Be\u0301yonce\u0301") << 7 << 2 << QStringLiteral("Be\u0301");
    QTest::newRow("pinyin with stacked marks") << QStringLiteral("u\u0308\u0301e") << 2 << 1
                                               << QStringLiteral("u\u0308\u0301");
    QTest::newRow("CRLF is one") << QStringLiteral("a\r\nb") << 3 << 2 << QStringLiteral("a\r\n");
    QTest::newRow("Hangul jamo") << QStringLiteral("\u1100\u1161\u11A8가") << 2 << 1 << QStringLiteral("\u1100\u1161\u11A8");
    // This row and the next two fix the limits of the length: 5 of 2 characters gives the whole
    // text, and both 0 and -1 give an empty one.
    QTest::newRow("prefix longer than the text") << QStringLiteral("晴天") << 2 << 5 << QStringLiteral("晴天");
    QTest::newRow("empty prefix") << QStringLiteral("晴天") << 2 << 0 << QString();
    QTest::newRow("negative prefix") << QStringLiteral("晴天") << 2 << -1 << QString();
    QTest::newRow("empty text") << QString() << 0 << 3 << QString();
}

void TestText::graphemes()
{
    QFETCH(QString, text);
    QFETCH(int, count);
    QFETCH(int, prefixLength);
    QFETCH(QString, prefix);

    QCOMPARE(Text::graphemeCount(text), qsizetype(count));
    const QStringList pieces = Text::graphemes(text);
    QCOMPARE(pieces.size(), qsizetype(count));
    // The count alone would not notice a lost joiner or accent; putting the pieces together again
    // must restore the text exactly.
    QCOMPARE(pieces.join(QString()), text);
    QCOMPARE(Text::graphemePrefix(text, prefixLength), prefix);
}

// Each flag is tested both on and off with similar pairs, so that a fold which happens without
// being asked for is caught as well as one that is missing.
void TestText::foldedEquality_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<int>("options");
    QTest::addColumn<bool>("equal");

    const int all = Case | Diacritics | Width;
    QTest::newRow("full-width Latin, width folded") << QStringLiteral("ＡＢＣ") << QStringLiteral("abc") << all << true;
    QTest::newRow("full-width Latin, width kept") << QStringLiteral("ＡＢＣ") << QStringLiteral("abc")
                                                  << (Case | Diacritics) << false;
    // A lone flag is cast because the row's << takes the type of its value, which must match the
    // int column. Case | Diacritics needs no cast, since the | already yields an int.
    QTest::newRow("full-width digits") << QStringLiteral("９０年代") << QStringLiteral("90年代") << int(Width) << true;
    QTest::newRow("ideographic space, width folded") << QStringLiteral("周杰伦\u3000精选") << QStringLiteral("周杰伦 精选")
                                                     << int(Width) << true;
    QTest::newRow("ideographic space, width kept") << QStringLiteral("周杰伦\u3000精选") << QStringLiteral("周杰伦 精选")
                                                   << (Case | Diacritics) << false;
    QTest::newRow("half-width katakana") << QStringLiteral("ｶﾗｵｹ") << QStringLiteral("カラオケ") << int(Width) << true;
    QTest::newRow("accent and case") << QStringLiteral("É") << QStringLiteral("e") << (Case | Diacritics) << true;
    // The pair differs in case and in accent, so one fold is not enough: case alone leaves é
    // against e, and diacritics alone, in the next such row, leaves E against e.
    QTest::newRow("accent without diacritic folding") << QStringLiteral("É") << QStringLiteral("e") << int(Case)
                                                      << false;
    QTest::newRow("accent without case folding") << QStringLiteral("É") << QStringLiteral("e") << int(Diacritics)
                                                 << false;
    QTest::newRow("pinyin tones") << QStringLiteral("Zhōu Jiélún") << QStringLiteral("zhou jielun")
                                  << (Case | Diacritics) << true;
    // The capital carries both a diaeresis and a caron, and both are stripped. As a result lü and
    // lu compare equal.
    QTest::newRow("umlaut in pinyin") << QStringLiteral("LǙ") << QStringLiteral("lu") << (Case | Diacritics) << true;
    // The sharp s folds to two letters, so six characters equal seven. Comparing lengths first, or
    // folding one character to one, would break this.
    QTest::newRow("full case folding") << QStringLiteral("Straße") << QStringLiteral("STRASSE") << int(Case) << true;
    QTest::newRow("decomposed against composed, case only")
        << QStringLiteral("Cafe\u0301") << QStringLiteral("CAFÉ") << int(Case) << true;
    // Even with no flag set, composed and decomposed spellings are equal, so options of 0 do not
    // mean a plain comparison of code units.
    QTest::newRow("decomposed against composed, no folding")
        << QStringLiteral("Cafe\u0301") << QStringLiteral("Café") << 0 << true;
    QTest::newRow("Chinese unchanged") << QStringLiteral("华语金曲") << QStringLiteral("华语金曲") << all << true;
    QTest::newRow("folding does not convert scripts") << QStringLiteral("華語") << QStringLiteral("华语") << all
                                                      << false;
    QTest::newRow("different letters") << QStringLiteral("abc") << QStringLiteral("abd") << all << false;
}

void TestText::foldedEquality()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(int, options);
    QFETCH(bool, equal);

    QCOMPARE(Text::equalFolded(a, b, foldOptions(options)), equal);
    // Equality has to hold in both directions; many rows have only one side that changes when
    // folded, and the swap puts it in the other position.
    QCOMPARE(Text::equalFolded(b, a, foldOptions(options)), equal);
}

void TestText::containsFolded_data()
{
    QTest::addColumn<QString>("haystack");
    QTest::addColumn<QString>("needle");
    QTest::addColumn<int>("options");
    QTest::addColumn<bool>("contained");

    const int all = Case | Diacritics | Width;
    const QString station = QStringLiteral("周杰伦 Jay Chou 精选电台");
    QTest::newRow("Chinese part") << station << QStringLiteral("杰伦") << 0 << true;
    QTest::newRow("other case") << station << QStringLiteral("JAY") << int(Case) << true;
    QTest::newRow("other case, unfolded") << station << QStringLiteral("JAY") << 0 << false;
    QTest::newRow("full-width needle") << station << QStringLiteral("ｊａｙ") << all << true;
    QTest::newRow("full-width needle, width kept") << station << QStringLiteral("ｊａｙ") << (Case | Diacritics)
                                                   << false;
    QTest::newRow("accented needle") << QStringLiteral("Beyonce Radio") << QStringLiteral("Beyoncé") << all << true;
    QTest::newRow("accented haystack") << QStringLiteral("Radio Café Paris") << QStringLiteral("cafe") << all << true;
    // The one-character needle becomes "ss" and is found inside "strasse". The needle may thus be
    // longer after folding than before, and the search has to work on folded text.
    QTest::newRow("needle that folds longer") << QStringLiteral("STRASSE 1") << QStringLiteral("ß") << int(Case) << true;
    QTest::newRow("missing") << station << QStringLiteral("王菲") << all << false;
    // An empty needle is never contained, not even in an empty haystack as in the next row.
    // QString::contains answers true in that case, so it cannot be called without a check.
    QTest::newRow("empty needle") << station << QString() << all << false;
    QTest::newRow("empty needle and haystack") << QString() << QString() << 0 << false;
    // With diacritics folded the needle shrinks to nothing and must count as empty, although the
    // haystack does hold that very mark. The check for emptiness therefore belongs after folding.
    QTest::newRow("needle of marks only") << QStringLiteral("Beyonce\u0301") << QStringLiteral("\u0301") << all << false;
}

void TestText::containsFolded()
{
    QFETCH(QString, haystack);
    QFETCH(QString, needle);
    QFETCH(int, options);
    QFETCH(bool, contained);

    QCOMPARE(Text::containsFolded(haystack, needle, foldOptions(options)), contained);
}

// The first column names the function to call, which lets the three conversions share one table.
// Texts already in the target script must come back unchanged.
void TestText::scriptTransforms_data()
{
    QTest::addColumn<QString>("transform");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    const QString simplified = QStringLiteral("simplified"), traditional = QStringLiteral("traditional"),
                  any = QStringLiteral("anyToSimplified");
    QTest::newRow("to simplified") << simplified << QStringLiteral("華語金曲") << QStringLiteral("华语金曲");
    QTest::newRow("to simplified, mixed scripts") << simplified << QStringLiteral("周杰倫 Jay Chou 音樂電台")
                                                  << QStringLiteral("周杰伦 Jay Chou 音乐电台");
    QTest::newRow("simplified stays") << simplified << QStringLiteral("广播电台") << QStringLiteral("广播电台");
    QTest::newRow("to traditional") << traditional << QStringLiteral("华语金曲") << QStringLiteral("華語金曲");
    QTest::newRow("to traditional, mixed scripts") << traditional << QStringLiteral("广播 FM 97.2")
                                                   << QStringLiteral("廣播 FM 97.2");
    QTest::newRow("traditional stays") << traditional << QStringLiteral("音樂") << QStringLiteral("音樂");
    QTest::newRow("any to simplified") << any << QStringLiteral("華語金曲 周杰倫") << QStringLiteral("华语金曲 周杰伦");
    // Only the Han text changes, 藝 to 艺; the Latin and the katakana pass through.
    QTest::newRow("any to simplified, other scripts kept") << any << QStringLiteral("Jay 藝人 カラオケ")
                                                           << QStringLiteral("Jay 艺人 カラオケ");
    QTest::newRow("empty") << simplified << QString() << QString();
}

void TestText::scriptTransforms()
{
    QFETCH(QString, transform);
    QFETCH(QString, text);
    QFETCH(QString, expected);

    // The last branch takes any name other than the first two, so a further transform needs its
    // own branch here as well as its rows.
    if (transform == u"simplified")
        QCOMPARE(ChineseText::toSimplified(text), expected);
    else if (transform == u"traditional")
        QCOMPARE(ChineseText::toTraditional(text), expected);
    else
        QCOMPARE(ChineseText::anyToSimplified(text), expected);
}

// The expected column holds the folded form, so the rows fix the syllables and the spaces between
// them but not the tone marks or capitals.
void TestText::latinTransliteration_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("foldedLatin");

    QTest::newRow("name") << QStringLiteral("周杰伦") << QStringLiteral("zhou jie lun");
    QTest::newRow("traditional") << QStringLiteral("華語") << QStringLiteral("hua yu");
    QTest::newRow("mixed") << QStringLiteral("晴天 Live") << QStringLiteral("qing tian live");
    QTest::newRow("Latin stays") << QStringLiteral("Radio 1") << QStringLiteral("radio 1");
}

void TestText::latinTransliteration()
{
    QFETCH(QString, text);
    QFETCH(QString, foldedLatin);

    const QString latin = ChineseText::toLatin(text);
    // Checked before folding, and the message prints the transliteration so that a failure shows
    // which Han characters were left.
    QVERIFY2(!ChineseText::containsHan(latin), qPrintable(latin));
    // Folding strips tone marks and case, for instance "zhōu jié lún" to "zhou jie lun". Width is
    // not folded, so full-width letters in the result would fail.
    QCOMPARE(Text::folded(latin, Text::caseAndDiacritics), foldedLatin);
}

// The question is about script, not about East Asian text in general: kana, Hangul, CJK
// punctuation and full-width letters all answer false.
void TestText::containsHan_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("han");

    QTest::newRow("Simplified") << QStringLiteral("华语") << true;
    QTest::newRow("Traditional among Latin") << QStringLiteral("Jay 周杰倫 Chou") << true;
    QTest::newRow("ideographic zero") << QStringLiteral("二〇二五") << true;
    // The only Han character here is a surrogate pair, so a check of single QChars against the
    // basic-plane ranges would miss it.
    QTest::newRow("beyond the basic plane only") << QStringLiteral("x𠀀") << true;
    QTest::newRow("Latin") << QStringLiteral("Jay Chou") << false;
    QTest::newRow("kana") << QStringLiteral("カラオケ") << false;
    QTest::newRow("Hangul") << QStringLiteral("가요") << false;
    QTest::newRow("CJK punctuation") << QStringLiteral("「」，。：") << false;
    QTest::newRow("full-width Latin") << QStringLiteral("ＦＭ") << false;
    QTest::newRow("empty") << QString() << false;
}

void TestText::containsHan()
{
    QFETCH(QString, text);
    QFETCH(bool, han);

    QCOMPARE(ChineseText::containsHan(text), han);
}

// The moc output has to be included below because the Q_OBJECT class is defined in a .cpp; without
// it the class's meta-object code would be missing at link time.
ORVANE_TEST_GUILESS_MAIN(TestText)
#include "tst_text.moc"
