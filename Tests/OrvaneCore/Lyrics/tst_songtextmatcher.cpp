// Normalising and comparing song titles and artist names across platforms.

#include "OrvaneCore/Lyrics/SongTextMatcher.h"
#include "Support/TestMain.h"

#include <QTest>

namespace {

// Checks how song titles and artist names are reduced to comparable forms and then matched, mostly
// through tables of inputs and expected results. Text is first normalised (brackets, script,
// numerals, punctuation), then compared directly, by containment, by a pinyin key or by edit
// distance. The text helpers are static and depend on their arguments alone. Artist matching needs
// a matcher object, because a name is expanded with aliases from a registry snapshot that can be
// replaced while the matcher lives. Many rows come in pairs that differ in one respect, to mark
// where a rule stops applying.
ArtistAliasRegistry registryOf(const QList<ArtistAliasEntry> &artists)
{
    return ArtistAliasRegistry(ArtistAliasRegistryPayload{1, std::nullopt, artists});
}

} // namespace

// Qt Test runs a function once for each row that its `_data` partner adds, so a new case usually
// means a new row and no new code.
class TestSongTextMatcher : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void normalizeString_data();
    void normalizeString();
    void parseChineseNumber_data();
    void parseChineseNumber();
    void pinyinKey_data();
    void pinyinKey();
    void isMatch_data();
    void isMatch();
    void isPinyinSimilar_data();
    void isPinyinSimilar();
    void levenshtein_data();
    void levenshtein();
    void artistTokens_data();
    void artistTokens();
    void artistsMatch_data();
    void artistsMatch();
    void aliasesFollowTheSnapshot();
    void scoreTextMatch_data();
    void scoreTextMatch();
    void comparisonForms();
    void keywordsAndIdeographs();
    void isLiveOrShow_data();
    void isLiveOrShow();
};

void TestSongTextMatcher::normalizeString_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("removeParentheses");
    QTest::addColumn<QString>("normalized");

    QTest::newRow("bracketed note removed") << QStringLiteral("Morning Song (Live Version)") << true
                                            << QStringLiteral("morningsong");
    // With brackets kept, only the signs go and the words inside join the title.
    QTest::newRow("bracketed note kept") << QStringLiteral("Morning Song (Live Version)") << false
                                         << QStringLiteral("morningsongliveversion");
    QTest::newRow("full-width brackets, Traditional") << QStringLiteral("雨後（粤语版）") << true << QStringLiteral("雨后");
    // Gives the same result as the row before although brackets are kept: the words inside are on
    // the list of words that are removed anyway.
    QTest::newRow("language words and punctuation") << QStringLiteral("雨後（粤语版）") << false
                                                    << QStringLiteral("雨后");
    // Square and curly brackets count as notes too, and the digit after them survives.
    QTest::newRow("square and curly brackets") << QStringLiteral("Song [Remix] {Demo} 2") << true
                                               << QStringLiteral("song2");
    QTest::newRow("Traditional to Simplified") << QStringLiteral("愛情轉移") << true << QStringLiteral("爱情转移");
    // These characters are folded as well as the usual Traditional ones: 妳 becomes 你, 祂 becomes 他,
    // 牠 becomes 它 and 著 becomes 着.
    QTest::newRow("妳 祂 牠 著") << QStringLiteral("妳是祂和牠的執著") << false << QStringLiteral("你是他和它的执着");
    QTest::newRow("tens numeral") << QStringLiteral("第十二期") << true << QStringLiteral("第12期");
    // The two characters do not form one number, so each is replaced by its own 10.
    QTest::newRow("two tens") << QStringLiteral("十十") << true << QStringLiteral("1010");
    // Only the part around 十 is converted: 二十 becomes 20, and 一百 stays as written.
    QTest::newRow("hundreds not handled") << QStringLiteral("一百二十") << true << QStringLiteral("一百20");
    QTest::newRow("full-width punctuation and ideographic space")
        << QStringLiteral("你好，世界。\u3000「晴天」！") << false << QStringLiteral("你好世界晴天");
    // Nothing but listed words, so nothing is left. Callers have to cope with an empty result from
    // text that was not empty.
    QTest::newRow("listed words") << QStringLiteral("Official Music Video 国语") << false << QString();
    // Only the full stop goes. Splitting at this word is left to the artist tokens.
    QTest::newRow("feat. stays a word") << QStringLiteral("A feat. B") << false << QStringLiteral("afeatb");
    QTest::newRow("symbols and emoji go") << QStringLiteral("晴天🎵 + ♥ $5") << false << QStringLiteral("晴天5");
    // 𠮷 takes two UTF-16 units. Testing them one by one would not recognise either as a letter, so
    // the text has to be read by whole characters.
    QTest::newRow("outside the Basic Multilingual Plane") << QStringLiteral("𠮷野家 (2)") << true
                                                          << QStringLiteral("𠮷野家");
    // Full-width letters are not turned into ASCII, so they will not equal the ordinary ones.
    QTest::newRow("full-width letters only lower-cased") << QStringLiteral("ＡＢＣ") << false
                                                         << QStringLiteral("ａｂｃ");
    QTest::newRow("only punctuation") << QStringLiteral("!!! ？？") << true << QString();
    // The letter and its combining accent become one character; otherwise the accent could be
    // dropped or make equal names differ.
    QTest::newRow("decomposed accent composed") << QString::fromUtf16(u"Cafe\u0301 (Live)") << true
                                               << QString::fromUtf16(u"caf\u00E9");
}

void TestSongTextMatcher::normalizeString()
{
    QFETCH(QString, text);
    QFETCH(bool, removeParentheses);
    QFETCH(QString, normalized);
    QCOMPARE(SongTextMatcher::normalizeString(text, removeParentheses), normalized);
}

// Accepts one 十 with at most one digit on either side. A missing digit before it counts as 1 and a
// missing one after it as 0: 三十六 is 3 × 10 + 6 = 36, and 十 alone is 1 × 10 + 0 = 10.
void TestSongTextMatcher::parseChineseNumber_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("value"); // -1: none

    QTest::newRow("十") << QStringLiteral("十") << 10;
    QTest::newRow("十五") << QStringLiteral("十五") << 15;
    QTest::newRow("二十") << QStringLiteral("二十") << 20;
    QTest::newRow("三十六") << QStringLiteral("三十六") << 36;
    // 两 is accepted as 2 beside 二.
    QTest::newRow("两十") << QStringLiteral("两十") << 20;
    // Both zero signs, 〇 here and 零 in the next row, are allowed as the last digit.
    QTest::newRow("十〇") << QStringLiteral("十〇") << 10;
    QTest::newRow("九十零") << QStringLiteral("九十零") << 90;
    // The second 十 is not a digit, so the whole text is refused, not read in part.
    QTest::newRow("two 十") << QStringLiteral("十十") << -1;
    // A single digit without 十 is no number here.
    QTest::newRow("no 十") << QStringLiteral("五") << -1;
    QTest::newRow("not a digit before") << QStringLiteral("百十") << -1;
    QTest::newRow("not a digit after") << QStringLiteral("十期") << -1;
    QTest::newRow("empty") << QString() << -1;
}

void TestSongTextMatcher::parseChineseNumber()
{
    QFETCH(QString, text);
    QFETCH(int, value);
    // The optional result is flattened to -1, which the table uses for no number.
    QCOMPARE(SongTextMatcher::parseChineseNumber(text).value_or(-1), value);
}

void TestSongTextMatcher::pinyinKey_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("key");

    QTest::newRow("Han") << QStringLiteral("晴天") << QStringLiteral("qingtian");
    // The same key as the Han title above, which is what lets a romanised title meet its Chinese
    // original.
    QTest::newRow("Latin with spaces and capitals") << QStringLiteral("Qing Tian!") << QStringLiteral("qingtian");
    QTest::newRow("Traditional") << QStringLiteral("愛") << QStringLiteral("ai");
    // The key is reduced to plain letters and digits, with no tone marks, accents or spaces, so
    // that keys from different scripts can be compared letter by letter.
    QTest::newRow("digits kept, accents stripped") << QStringLiteral("七里香2 café") << QStringLiteral("qilixiang2cafe");
    QTest::newRow("empty") << QString() << QString();
}

void TestSongTextMatcher::pinyinKey()
{
    QFETCH(QString, text);
    QFETCH(QString, key);
    QCOMPARE(SongTextMatcher::pinyinKey(text), key);
}

void TestSongTextMatcher::isMatch_data()
{
    QTest::addColumn<QString>("queryTitle");
    QTest::addColumn<QString>("queryArtist");
    QTest::addColumn<QString>("resultTitle");
    QTest::addColumn<QString>("resultArtist");
    QTest::addColumn<int>("strictness");
    QTest::addColumn<bool>("matches");

    // Strictness travels through the table as an int and is cast back in the test function.
    const int strict = int(MatchStrictness::strict);
    const int titleOnly = int(MatchStrictness::titleOnly);
    const int fuzzy = int(MatchStrictness::fuzzy);
    const QString jay = QStringLiteral("周杰伦");
    const QString jj = QStringLiteral("林俊杰");

    QTest::newRow("strict: same song") << QStringLiteral("晴天") << jay << QStringLiteral("晴天") << jay << strict << true;
    QTest::newRow("strict: Traditional title and artist")
        << QStringLiteral("愛情轉移") << QStringLiteral("陳奕迅") << QStringLiteral("爱情转移")
        << QStringLiteral("陈奕迅") << strict << true;
    QTest::newRow("strict: bracketed note") << QStringLiteral("晴天 (Live)") << jay << QStringLiteral("晴天") << jay
                                            << strict << true;
    QTest::newRow("strict: numerals") << QStringLiteral("第十二期") << jay << QStringLiteral("第12期") << jay << strict
                                      << true;
    // Strict matching still accepts another script: both titles give the key qingtian.
    QTest::newRow("strict: romanised title") << QStringLiteral("Qing Tian") << jay << QStringLiteral("晴天") << jay
                                             << strict << true;
    QTest::newRow("strict: other title") << QStringLiteral("晴天") << jay << QStringLiteral("七里香") << jay << strict
                                         << false;
    // Containment is not enough here; the same pair passes under fuzzy below.
    QTest::newRow("strict: longer title") << QStringLiteral("晴天") << jay << QStringLiteral("晴天之后") << jay << strict
                                          << false;
    QTest::newRow("strict: other artist") << QStringLiteral("晴天") << jay << QStringLiteral("晴天") << jj << strict
                                          << false;
    // The same input as the row above, which strict refuses. Only the artist check is dropped.
    QTest::newRow("title only: other artist") << QStringLiteral("晴天") << jay << QStringLiteral("晴天") << jj
                                              << titleOnly << true;
    QTest::newRow("title only: other title") << QStringLiteral("晴天") << jay << QStringLiteral("七里香") << jay
                                             << titleOnly << false;
    // Both titles normalise to nothing, and two empty titles count as equal.
    QTest::newRow("strict: punctuation-only titles") << QStringLiteral("!!!") << jay << QStringLiteral("？？") << jay
                                                     << strict << true;
    // With no title text left to compare, the artist is the only evidence, so a different one must
    // refuse the match.
    QTest::newRow("fuzzy: punctuation-only titles, artists decide") << QStringLiteral("!!!") << jay
                                                                    << QStringLiteral("？？") << jj << fuzzy << false;
    QTest::newRow("fuzzy: punctuation-only titles, same artist") << QStringLiteral("!!!") << jay
                                                                 << QStringLiteral("？？") << jay << fuzzy << true;
    QTest::newRow("fuzzy: containment") << QStringLiteral("晴天") << jay << QStringLiteral("晴天之后") << jay << fuzzy
                                        << true;
    // 晴 and 情 differ as characters but share the key qing.
    QTest::newRow("fuzzy: homophone") << QStringLiteral("晴天") << jay << QStringLiteral("情天") << jay << fuzzy << true;
    // The swapped letters cost two edits in 17 letters, about 12%, which is tolerated.
    QTest::newRow("fuzzy: misspelt long title")
        << QStringLiteral("Yesterday Once More") << QStringLiteral("Carpenters") << QStringLiteral("Yesterday Once Mroe")
        << QStringLiteral("Carpenters") << fuzzy << true;
    // The same kind of slip in 9 letters is 22%, which is too much. The empty artists do not block
    // a match, so the title alone decides.
    QTest::newRow("fuzzy: misspelt short title") << QStringLiteral("Love Story") << QString()
                                                 << QStringLiteral("Love Stroy") << QString() << fuzzy << false;
    // The titles would pass by containment, as shown above, so it is the artist that refuses.
    QTest::newRow("fuzzy: other artist") << QStringLiteral("晴天") << jay << QStringLiteral("晴天之后") << jj << fuzzy
                                         << false;
    QTest::newRow("title outside the Basic Multilingual Plane")
        << QStringLiteral("𠮷野家") << QString() << QStringLiteral("𠮷野家 (Live)") << QString() << strict << true;
}

void TestSongTextMatcher::isMatch()
{
    QFETCH(QString, queryTitle);
    QFETCH(QString, queryArtist);
    QFETCH(QString, resultTitle);
    QFETCH(QString, resultArtist);
    QFETCH(int, strictness);
    QFETCH(bool, matches);

    const SongTextMatcher matcher;
    QCOMPARE(matcher.isMatch(queryTitle, queryArtist, resultTitle, resultArtist, MatchStrictness(strictness)), matches);
}

void TestSongTextMatcher::isPinyinSimilar_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<bool>("similar");

    QTest::newRow("equal") << QStringLiteral("qingtian") << QStringLiteral("qingtian") << true;
    QTest::newRow("both empty") << QString() << QString() << true;
    // Contained without being at the start, and 12 of 20 letters is 60%.
    QTest::newRow("long key inside a longer one") << QStringLiteral("abcdefghijkl")
                                                  << QStringLiteral("xxabcdefghijklxxxxxx") << true;
    // Contained, but 3 of 7 letters is about 43%. The next row's 4 of 7, about 57%, is enough.
    QTest::newRow("short key, low ratio") << QStringLiteral("abc") << QStringLiteral("abcdefg") << false;
    QTest::newRow("more than half") << QStringLiteral("abcd") << QStringLiteral("abcdefg") << true;
    // Not contained because of the last letter, and nine edits away from the whole longer key.
    // Against that key's first eight letters it is one edit away.
    QTest::newRow("near prefix") << QStringLiteral("abcdefgx") << QStringLiteral("abcdefghijklmnop") << true;
    // Against the first five letters of the longer key this is one edit in five, 20%, which is too
    // many.
    QTest::newRow("far apart in length") << QStringLiteral("abcdx") << QStringLiteral("abcdefghij") << false;
    // One edit in eight letters, 12.5%, passes; two in nine, about 22%, in the next row do not.
    QTest::newRow("one edit in eight") << QStringLiteral("qingtian") << QStringLiteral("qintian") << true;
    QTest::newRow("two edits in nine") << QStringLiteral("lovestory") << QStringLiteral("lovestroy") << false;
    // An empty string is contained in every string, so it must not pass as containment.
    QTest::newRow("empty against text") << QString() << QStringLiteral("abc") << false;
    // One edit in four characters is 25%. Counted in UTF-16 units it would look like one in seven,
    // about 14%.
    QTest::newRow("characters outside the Basic Multilingual Plane count once")
        << QStringLiteral("𠮷𠮷𠮷a") << QStringLiteral("𠮷𠮷𠮷b") << false;
}

void TestSongTextMatcher::isPinyinSimilar()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(bool, similar);
    QCOMPARE(SongTextMatcher::isPinyinSimilar(a, b), similar);
    // The order of the arguments must not matter, so every row is checked both ways.
    QCOMPARE(SongTextMatcher::isPinyinSimilar(b, a), similar);
}

void TestSongTextMatcher::levenshtein_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<int>("distance");

    // Two replacements, k by s and e by i, and one added g.
    QTest::newRow("classic") << QStringLiteral("kitten") << QStringLiteral("sitting") << 3;
    QTest::newRow("empty") << QString() << QStringLiteral("abc") << 3;
    // Lengths 2 and 13 differ by 11, and the answer is then a flat 100 and not the real distance
    // of 11. Read it as "too far apart", not as a count.
    QTest::newRow("lengths differ by more than 10") << QStringLiteral("ab") << QStringLiteral("abcdefghijklm") << 100;
    // Lengths 2 and 12: the last difference for which the true distance is given.
    QTest::newRow("lengths differ by exactly 10") << QStringLiteral("ab") << QStringLiteral("abcdefghijkl") << 10;
    // One replacement. By UTF-16 units, two against one, it would cost two edits.
    QTest::newRow("one character outside the Basic Multilingual Plane") << QStringLiteral("𠮷") << QStringLiteral("吉")
                                                                        << 1;
    QTest::newRow("six such characters are six, not twelve") << QStringLiteral("𠮷𠮷𠮷𠮷𠮷𠮷") << QString() << 6;
    // Both spellings are brought to one form before counting, so the separate accent costs
    // nothing.
    QTest::newRow("canonically equivalent") << QStringLiteral("cafe\u0301") << QStringLiteral("café") << 0;
}

void TestSongTextMatcher::levenshtein()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(int, distance);
    QCOMPARE(SongTextMatcher::levenshtein(a, b), distance);
}

void TestSongTextMatcher::artistTokens_data()
{
    QTest::addColumn<QString>("artist");
    QTest::addColumn<QStringList>("tokens");

    // A space separates Han names, which are written without spaces inside.
    QTest::newRow("two Han names with a space") << QStringLiteral("周杰伦 林俊杰")
                                                << QStringList{QStringLiteral("周杰伦"), QStringLiteral("林俊杰")};
    // In Latin script a space belongs to the name, so it is dropped and does not split.
    QTest::newRow("a Latin name with a space stays one") << QStringLiteral("Blue Sky")
                                                         << QStringList{QStringLiteral("bluesky")};
    // These words split only when they stand as words of their own, whatever their case.
    QTest::newRow("feat., ft and and, in any case")
        << QStringLiteral("A FEAT. B ft C and D")
        << QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")};
    // With no spaces around it, the word stays part of one token.
    QTest::newRow("and inside a Han run does not split") << QStringLiteral("周杰伦and林俊杰")
                                                         << QStringList{QStringLiteral("周杰伦and林俊杰")};
    QTest::newRow("separators") << QStringLiteral("张三、李四／王五；赵六＋钱七|孙八")
                                << QStringList{QStringLiteral("张三"), QStringLiteral("李四"), QStringLiteral("王五"),
                                               QStringLiteral("赵六"), QStringLiteral("钱七"), QStringLiteral("孙八")};
    // Repeats are found after normalising, so the Traditional and the Simplified spelling leave
    // one token.
    QTest::newRow("repeats dropped") << QStringLiteral("周杰倫, 周杰伦") << QStringList{QStringLiteral("周杰伦")};
    // Aliases come straight after the name they belong to and before the next artist. The lists
    // are compared in order, so this order is part of what is checked.
    QTest::newRow("aliases follow their name")
        << QStringLiteral("Taylor Swift & 王菲")
        << QStringList{QStringLiteral("taylorswift"), QStringLiteral("泰勒斯威夫特"), QStringLiteral("泰勒斯威芙特"),
                       QStringLiteral("泰莱斯威夫特"), QStringLiteral("王菲"), QStringLiteral("菲姐")};
    // The spelling in the text stays first, and the registry's other name follows.
    QTest::newRow("an alias as written") << QStringLiteral("Eason Chan")
                                         << QStringList{QStringLiteral("easonchan"), QStringLiteral("陈奕迅")};
    // Pieces that normalise to nothing give no token, not an empty one.
    QTest::newRow("nothing usable") << QStringLiteral("!!! / ？？") << QStringList{};
}

void TestSongTextMatcher::artistTokens()
{
    QFETCH(QString, artist);
    QFETCH(QStringList, tokens);
    QCOMPARE(SongTextMatcher().normalizedArtistTokens(artist), tokens);
}

void TestSongTextMatcher::artistsMatch_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("result");
    QTest::addColumn<bool>("matches");

    // A side without usable tokens does not refuse the match. The next row shows the same for a
    // result made of punctuation only.
    QTest::newRow("empty query") << QString() << QStringLiteral("周杰伦") << true;
    QTest::newRow("empty result") << QStringLiteral("周杰伦") << QStringLiteral("!!") << true;
    QTest::newRow("Traditional and Simplified") << QStringLiteral("周杰倫") << QStringLiteral("周杰伦") << true;
    QTest::newRow("two artists in another order") << QStringLiteral("A & B") << QStringLiteral("B, A") << true;
    // Two of four is exactly half, and half is not enough.
    QTest::newRow("two of four shared") << QStringLiteral("A, B, C, D") << QStringLiteral("A, B") << false;
    QTest::newRow("three of four shared") << QStringLiteral("A, B, C, D") << QStringLiteral("A, B, C") << true;
    // Two of three, about 67%, is enough although each side has a name the other lacks.
    QTest::newRow("two of three shared") << QStringLiteral("A, B, C") << QStringLiteral("A, B, X") << true;
    QTest::newRow("one of two shared") << QStringLiteral("A, B") << QStringLiteral("A, C") << false;
    QTest::newRow("no overlap, several query artists") << QStringLiteral("A, B") << QStringLiteral("C") << false;
    // A single query artist may also match by containment, here as the beginning of a longer name.
    QTest::newRow("one query artist inside the result") << QStringLiteral("周杰伦") << QStringLiteral("周杰伦乐团")
                                                        << true;
    // By count this is one of two, which is refused elsewhere. A Chinese name with a Latin one
    // beside it is accepted against the Chinese name alone.
    QTest::newRow("Chinese and Latin name against the Chinese name")
        << QStringLiteral("林俊杰, JJ Lin") << QStringLiteral("林俊杰") << true;
    // Two Chinese names are two artists, so one of two is refused. The row after it reaches the
    // same result through the split at the space.
    QTest::newRow("two Chinese names against one") << QStringLiteral("林俊杰, 周杰伦") << QStringLiteral("林俊杰")
                                                   << false;
    QTest::newRow("two Han names separated by a space against one") << QStringLiteral("周杰伦 林俊杰")
                                                                    << QStringLiteral("林俊杰") << false;
    // The name is split into two artists, so only one of two is shared.
    QTest::newRow("and splits a band name") << QStringLiteral("Simon and Garfunkel") << QStringLiteral("Garfunkel")
                                            << false;
    // Both spellings split into the same two tokens, so the split does no harm when it happens on
    // both sides.
    QTest::newRow("and against &") << QStringLiteral("Simon and Garfunkel") << QStringLiteral("Simon & Garfunkel")
                                   << true;
    QTest::newRow("FEAT. in capitals") << QStringLiteral("A FEAT. B") << QStringLiteral("B & A") << true;
    QTest::newRow("Latin stage name alias") << QStringLiteral("陈奕迅") << QStringLiteral("Eason Chan") << true;
    // The middle dot disappears in normalising, and the rest is then found as an alias.
    QTest::newRow("transliteration alias") << QStringLiteral("Taylor Swift") << QStringLiteral("泰勒·斯威芙特") << true;
    QTest::newRow("different artists") << QStringLiteral("周杰伦") << QStringLiteral("林俊杰") << false;
    // Canonically equivalent spellings are one artist.
    QTest::newRow("composed and decomposed accent")
        << QString::fromUtf16(u"Beyonc\u00E9") << QString::fromUtf16(u"Beyonce\u0301") << true;
    // Fourteen separate jamo compose into the five syllables on the other side.
    QTest::newRow("Hangul syllables and conjoining jamo")
        << QString::fromUtf16(u"\uBC29\uD0C4\uC18C\uB144\uB2E8")
        << QString::fromUtf16(u"\u1107\u1161\u11BC\u1110\u1161\u11AB\u1109\u1169\u1102\u1167\u11AB\u1103\u1161\u11AB")
        << true;
}

void TestSongTextMatcher::artistsMatch()
{
    QFETCH(QString, query);
    QFETCH(QString, result);
    QFETCH(bool, matches);
    QCOMPARE(SongTextMatcher().artistsMatch(query, result), matches);
}

void TestSongTextMatcher::aliasesFollowTheSnapshot()
{
    const auto snapshot = std::make_shared<ArtistAliasRegistrySnapshot>();
    // The matcher shares the snapshot object and keeps no copy of its contents, so a later
    // replacement reaches it without building a new matcher.
    const SongTextMatcher matcher(snapshot);
    const QString query = QStringLiteral("五月天");
    const QString result = QStringLiteral("Mayday");
    QVERIFY(!matcher.artistsMatch(query, result));

    snapshot->replace(registryOf({ArtistAliasEntry{QStringLiteral("五月天"), {QStringLiteral("Mayday")}}}));
    QVERIFY(matcher.artistsMatch(query, result));
    // The extra parentheses keep the macro from splitting its arguments at the comma inside the
    // braces.
    QCOMPARE(matcher.normalizedArtistTokens(result), (QStringList{QStringLiteral("mayday"), QStringLiteral("五月天")}));
    // The alias also counts in a full strict match, along with the Traditional form of the title.
    QVERIFY(matcher.isMatch(QStringLiteral("倔强"), query, QStringLiteral("倔強"), result, MatchStrictness::strict));
    // The built-in names are gone with the replaced registry.
    QVERIFY(!matcher.artistsMatch(QStringLiteral("陈奕迅"), QStringLiteral("Eason Chan")));
    // Another matcher keeps its own snapshot.
    QVERIFY(!SongTextMatcher().artistsMatch(query, result));
}

// The score is the shorter length divided by the longer one if one text contains the other, and 0
// otherwise: abc in abcdef gives 3 / 6 = 0.5.
void TestSongTextMatcher::scoreTextMatch_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<double>("score");

    QTest::newRow("half") << QStringLiteral("abc") << QStringLiteral("abcdef") << 0.5;
    QTest::newRow("either direction") << QStringLiteral("abcdef") << QStringLiteral("abc") << 0.5;
    QTest::newRow("equal") << QStringLiteral("晴天") << QStringLiteral("晴天") << 1.0;
    QTest::newRow("empty") << QString() << QStringLiteral("晴天") << 0.0;
    // Two empty texts are equal but score 0, so missing text does not look like a perfect match,
    // and no length of zero is divided by.
    QTest::newRow("both empty") << QString() << QString() << 0.0;
    QTest::newRow("no containment") << QStringLiteral("晴天") << QStringLiteral("七里香") << 0.0;
    // Three of five characters, 0.6. By UTF-16 units it would be four of six, about 0.67.
    QTest::newRow("counted in characters") << QStringLiteral("𠮷野家") << QStringLiteral("𠮷野家牛丼") << 0.6;
}

void TestSongTextMatcher::scoreTextMatch()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(double, score);
    QCOMPARE(SongTextMatcher::scoreTextMatch(a, b), score);
}

void TestSongTextMatcher::comparisonForms()
{
    QCOMPARE(SongTextMatcher::normalizeSongTextForCompare(QStringLiteral("晴天（Live版）")), QStringLiteral("晴天"));
    // Only the text in round brackets is dropped. Square brackets lose their signs and keep their
    // word, unlike in `normalizeString`.
    QCOMPARE(SongTextMatcher::normalizeSongTextForCompare(QStringLiteral("Love Story (Taylor's Version) [Live]")),
             QStringLiteral("lovestorylive"));
    // The two notes are removed one by one. Removing from the first opening to the last closing
    // bracket would take 與 with them.
    QCOMPARE(SongTextMatcher::normalizeSongTextForCompare(QStringLiteral("愛情轉移 (A) 與 (B)")),
             QStringLiteral("爱情转移与"));
    QCOMPARE(SongTextMatcher::normalizeSongTextForCompare(QStringLiteral("第12期・ｘ")), QStringLiteral("第12期ｘ"));

    // For lyrics it is the other way round: square brackets hold time and info tags and go with
    // their contents, while the words in round brackets are sung text and stay.
    QCOMPARE(SongTextMatcher::normalizedLyricSearchText(QStringLiteral("[00:12.34]愛情 (Love)! ABC [ti:x] 2")),
             QStringLiteral("爱情loveabc2"));
    QCOMPARE(SongTextMatcher::normalizedLyricSearchText(QStringLiteral("……")), QString());
}

void TestSongTextMatcher::keywordsAndIdeographs()
{
    const QStringList keywords{QStringLiteral("remix"), QStringLiteral("版")};
    QVERIFY(SongTextMatcher::containsAny(QStringLiteral("晴天 (DJ版)"), keywords));
    // The search minds case, so callers have to bring text and keywords to the same case first.
    QVERIFY(!SongTextMatcher::containsAny(QStringLiteral("Remix"), keywords));
    QVERIFY(!SongTextMatcher::containsAny(QStringLiteral("晴天"), {}));
    // An empty keyword is contained in every text and would make everything match, so it has to be
    // skipped.
    QVERIFY(!SongTextMatcher::containsAny(QStringLiteral("晴天"), {QString()}));

    // Keeps Han characters in their order, including 𠮷 with its two UTF-16 units. The zero sign 〇
    // and kana are not counted as Han.
    QCOMPARE(SongTextMatcher::hanIdeographs(QStringLiteral("Live版（粤语）𠮷ab〇ん")),
             QStringLiteral("版粤语𠮷"));
}

void TestSongTextMatcher::isLiveOrShow_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("liveOrShow");

    QTest::newRow("LIVE as a word") << QStringLiteral("晴天 (LIVE)") << true;
    QTest::newRow("Live Version") << QStringLiteral("Morning Song - Live Version") << true;
    // The letters "live" are in this word, but only a whole word counts.
    QTest::newRow("live inside a word") << QStringLiteral("Oliver") << false;
    QTest::newRow("concert") << QStringLiteral("Concert in Taipei") << true;
    QTest::newRow("Traditional 現場") << QStringLiteral("晴天 (現場版)") << true;
    QTest::newRow("演唱會") << QStringLiteral("地表最強演唱會") << true;
    // Spaces around the number are allowed.
    QTest::newRow("episode") << QStringLiteral("第 3 期") << true;
    // The number may be written in Chinese numerals, and 季 counts like 期.
    QTest::newRow("season in Chinese numerals") << QStringLiteral("中国好声音第十二季") << true;
    QTest::newRow("singer and year") << QStringLiteral("歌手2019") << true;
    // The word alone is too common to be a sign of a show; the row before needs the year beside
    // it.
    QTest::newRow("singer alone") << QStringLiteral("歌手") << false;
    QTest::newRow("studio version") << QStringLiteral("晴天") << false;
    QTest::newRow("empty") << QString() << false;
}

void TestSongTextMatcher::isLiveOrShow()
{
    QFETCH(QString, text);
    QFETCH(bool, liveOrShow);
    QCOMPARE(SongTextMatcher::isLiveOrShow(text), liveOrShow);
}

ORVANE_TEST_GUILESS_MAIN(TestSongTextMatcher)
#include "tst_songtextmatcher.moc"
