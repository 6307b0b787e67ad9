/*
 * Judges whether a song that was searched for and one that was found are the same, by reducing
 * titles and artists to comparison forms. isMatch normalises both titles and passes them to
 * isNormalizedMatch, which compares text and pinyin as the strictness asks and leaves the artists
 * to artistsMatch. Artist names become sets of tokens widened by the alias snapshot, the one thing
 * an object holds; the other steps are static functions. The scoring, live-recording and lyric
 * functions stand apart from that path and mostly share its conversion to Simplified Chinese.
 */
#include "OrvaneCore/Lyrics/SongTextMatcher.h"

#include "OrvaneCore/Support/Log.h"
#include "OrvaneCore/Support/Text.h"
#include "OrvaneCore/Support/UnicodeRegex.h"

#include <QChar>
#include <QHash>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace {

// QString::contains finds an empty needle everywhere; these rules never do.
bool containsText(const QString &haystack, const QString &needle)
{
    return !needle.isEmpty() && haystack.contains(needle);
}

bool isPunctuationSymbolOrSpace(char32_t c)
{
    switch (QChar::category(c)) {
    case QChar::Punctuation_Connector:
    case QChar::Punctuation_Dash:
    case QChar::Punctuation_Open:
    case QChar::Punctuation_Close:
    case QChar::Punctuation_InitialQuote:
    case QChar::Punctuation_FinalQuote:
    case QChar::Punctuation_Other:
    case QChar::Symbol_Math:
    case QChar::Symbol_Currency:
    case QChar::Symbol_Modifier:
    case QChar::Symbol_Other:
    case QChar::Separator_Space:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return true;
    default:
        // Tab to carriage return and U+0085 are white space, but Unicode files them under control
        // characters, so the categories above miss them.
        return (c >= 0x0009 && c <= 0x000D) || c == 0x0085;
    }
}

// Keeps the code points for which `keep` holds.
template<typename Keep>
QString filterCodePoints(const QString &text, Keep &&keep)
{
    QString result;
    result.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // A surrogate pair is judged as one code point, and both halves are kept or dropped
        // together. A surrogate without its partner is judged by its own value in the branch
        // below.
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            if (keep(QChar::surrogateToUcs4(c, text.at(i + 1)))) {
                result.append(c);
                result.append(text.at(i + 1));
            }
            ++i;
        } else if (keep(char32_t(c.unicode()))) {
            result.append(c);
        }
    }
    return result;
}

QString mapSingleCharacters(QString text)
{
    // Expects text already simplified. Variants of one word fall together, so titles that differ
    // only in "妳" and "你" compare equal.
    static const std::pair<char16_t, char16_t> mapping[] = {
        {u'妳', u'你'}, {u'祂', u'他'}, {u'牠', u'它'}, {u'著', u'着'}};
    for (const auto &[from, to] : mapping)
        text.replace(QChar(from), QChar(to));
    return text;
}

QString removeWords(QString text)
{
    // The words are matched in lower case and in Simplified Chinese, so both conversions must come
    // first. They are removed inside longer words too: "musical" becomes "al", on both sides of a
    // comparison alike.
    static const QStringList words{QStringLiteral("粤语"), QStringLiteral("国语"), QStringLiteral("版"),
                                   QStringLiteral("music"), QStringLiteral("video"), QStringLiteral("official")};
    for (const QString &word : words)
        text.remove(word);
    return text;
}

// Every Han character, and every other character that "Hant-Hans" changes
// ("「" and "」"), lies at or above U+2E80: texts entirely below it come back
// unchanged, so the transliterator need not run for them.
QString simplified(const QString &text)
{
    const bool belowHan = std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x2E80; });
    return belowHan ? text : ChineseText::toSimplified(text);
}

// "Any-Latin" leaves ASCII text as it is.
QString latin(const QString &text)
{
    const bool ascii = std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x80; });
    return ascii ? text : Text::folded(ChineseText::toLatin(text), Text::FoldOptions{false, true, false});
}

// Characters in composed form, so that canonically equivalent characters
// compare equal.
QStringList comparableCharacters(const QString &text)
{
    return Text::graphemes(text.normalized(QString::NormalizationForm_C));
}

// Levenshtein distance over whole characters, where an insertion, a deletion and a substitution
// cost 1 each. Cell (i, j) holds the distance between the first i characters of a and the first j
// of b, so the answer is in the last cell.
int editDistance(const QStringList &a, const QStringList &b)
{
    const qsizetype n = a.size();
    const qsizetype m = b.size();
    std::vector<int> table(size_t((n + 1) * (m + 1)));
    const auto at = [&](qsizetype i, qsizetype j) -> int & { return table[size_t(i * (m + 1) + j)]; };
    // Against an empty text, i characters need i deletions; the first row is the same for
    // insertions.
    for (qsizetype i = 0; i <= n; ++i)
        at(i, 0) = int(i);
    for (qsizetype j = 0; j <= m; ++j)
        at(0, j) = int(j);
    for (qsizetype i = 1; i <= n; ++i) {
        for (qsizetype j = 1; j <= m; ++j) {
            const int cost = a.at(i - 1) == b.at(j - 1) ? 0 : 1;
            // The three ways to reach a cell: drop a character of a, add one of b, or pair the
            // two, which is free when they are equal.
            at(i, j) = std::min({at(i - 1, j) + 1, at(i, j - 1) + 1, at(i - 1, j - 1) + cost});
        }
    }
    return at(n, m);
}

// Returned in place of a distance when the lengths differ by more than the cut-off below. It is a
// marker for "far apart", not a measured value.
constexpr int distanceBeyondCutOff = 100;
constexpr qsizetype levenshteinLengthCutOff = 10;

QStringList splitAtWhiteSpace(const QString &text)
{
    QStringList pieces;
    qsizetype start = -1;
    // Runs one step past the end, so that a piece reaching to the end of the text is closed as
    // well. A start of -1 means no piece is open, which is why runs of blanks give no empty
    // pieces.
    for (qsizetype i = 0; i <= text.size(); ++i) {
        const bool space = i == text.size() || Text::isWhiteSpace(text.at(i).unicode());
        if (space && start >= 0) {
            pieces.append(text.mid(start, i - start));
            start = -1;
        } else if (!space && start < 0) {
            start = i;
        }
    }
    return pieces;
}

} // namespace

SongTextMatcher::SongTextMatcher(std::shared_ptr<const ArtistAliasRegistrySnapshot> aliases)
    : m_aliases(std::move(aliases))
{
    // With an empty snapshot in place of null, the token code can query m_aliases without a test.
    if (!m_aliases)
        m_aliases = std::make_shared<ArtistAliasRegistrySnapshot>();
}

// The order of steps matters. Brackets must go while they are still there to be found, the word
// list needs lower case, and punctuation is stripped last. For example "第十二夜 (Live)" loses its
// bracket, then becomes "第12夜".
QString SongTextMatcher::normalizeString(const QString &text, bool removeParenthesesContent)
{
    // Any opening bracket pairs with any closing one, so mixed round, square and full-width forms
    // are caught, together with the blanks before them.
    static const UnicodeRegex bracketed(QStringLiteral("\\s*[\\(\\[（\\{][^\\)\\]）\\}]*[\\)\\]）\\}]"));
    // One normalisation form first, so canonically equivalent texts agree.
    QString result = mapSingleCharacters(simplified(text.normalized(QString::NormalizationForm_C)));
    if (removeParenthesesContent)
        result = bracketed.replaceAll(result, QString());
    result = removeWords(result.toLower());
    // Done before blanks are stripped: "十 二" gives "10二", whereas joined first it would read as
    // 12.
    result = normalizeChineseNumerals(result);
    return withoutPunctuationSymbolsOrSpace(result);
}

QString SongTextMatcher::withoutPunctuationSymbolsOrSpace(const QString &text)
{
    return filterCodePoints(text, [](char32_t c) { return !isPunctuationSymbolOrSpace(c); });
}

std::optional<int> SongTextMatcher::chineseDigit(const QString &character)
{
    // Characters of more than one UTF-16 unit are none of the digits below.
    if (character.size() != 1)
        return std::nullopt;
    switch (character.at(0).unicode()) {
    case u'零':
    case u'〇':
        return 0;
    case u'一':
        return 1;
    case u'二':
    case u'两':
        return 2;
    case u'三':
        return 3;
    case u'四':
        return 4;
    case u'五':
        return 5;
    case u'六':
        return 6;
    case u'七':
        return 7;
    case u'八':
        return 8;
    case u'九':
        return 9;
    default:
        return std::nullopt;
    }
}

// Reads a number from the characters around a single "十": "三十五" gives 3 * 10 + 5 = 35, "二十" gives
// 20 and "十" alone gives 10. Text with no "十", or with more than one, is absent.
std::optional<int> SongTextMatcher::parseChineseNumber(const QString &text)
{
    const QStringList characters = Text::graphemes(text);
    const QString ten = QStringLiteral("十");
    const qsizetype first = characters.indexOf(ten);
    if (first < 0 || characters.lastIndexOf(ten) != first)
        return std::nullopt;
    int tens = 1;
    if (first > 0) {
        // Only the direct neighbours of "十" are read, which is enough for
        // normalizeChineseNumerals, whose matches are at most three characters long.
        const auto digit = chineseDigit(characters.at(first - 1));
        if (!digit)
            return std::nullopt;
        tens = *digit;
    }
    int units = 0;
    if (first + 1 < characters.size()) {
        const auto digit = chineseDigit(characters.at(first + 1));
        if (!digit)
            return std::nullopt;
        units = *digit;
    }
    return tens * 10 + units;
}

QString SongTextMatcher::normalizeChineseNumerals(const QString &text)
{
    static const UnicodeRegex numeral(QStringLiteral("[一二两三四五六七八九]?十[零〇一二两三四五六七八九]?"));
    // Numbers without "十" stay as they are, so "五" is not turned into "5". Larger ones change only
    // in part: "一百二十" becomes "一百20".
    if (!numeral.isValid() || !text.contains(QChar(u'十')))
        return text;
    const QList<UnicodeRegex::Match> matches = numeral.allMatches(text);
    QString result = text;
    // From the last to the first, so that earlier positions stay valid.
    for (auto it = matches.crbegin(); it != matches.crend(); ++it) {
        if (const auto number = parseChineseNumber(it->captured()))
            result.replace(it->start(), it->end() - it->start(), QString::number(*number));
    }
    return result;
}

// Gives words that sound alike the same key: "晴天" and "晴田" both become "qingtian". The result
// holds only letters and digits, without blanks or tone marks.
QString SongTextMatcher::pinyinKey(const QString &text)
{
    // Accents are stripped after the transliteration (the pinyin's tone marks).
    QString key = latin(text);
    key.remove(QLatin1Char(' '));
    key = key.toLower();
    key.remove(QLatin1Char(' '));
    return filterCodePoints(key, Text::isAlphanumeric);
}

bool SongTextMatcher::isMatch(const QString &queryTitle, const QString &queryArtist, const QString &resultTitle,
                              const QString &resultArtist, MatchStrictness strictness) const
{
    return isNormalizedMatch(normalizeString(queryTitle, true), queryArtist, normalizeString(resultTitle, true),
                             resultArtist, strictness);
}

// Takes titles already in the form normalizeString gives with bracketed text removed, but artists
// as they were written, because artistsMatch needs the separators that normalisation would strip.
bool SongTextMatcher::isNormalizedMatch(const QString &qt, const QString &queryArtist, const QString &rt,
                                        const QString &resultArtist, MatchStrictness strictness) const
{
    switch (strictness) {
    case MatchStrictness::strict:
    case MatchStrictness::titleOnly: {
        // The pinyin keys are worked out only when the texts differ, so equal titles avoid the
        // transliteration.
        const bool titleAccepted = qt == rt || pinyinKey(qt) == pinyinKey(rt);
        if (!titleAccepted)
            return false;
        return strictness == MatchStrictness::titleOnly || artistsMatch(queryArtist, resultArtist);
    }
    case MatchStrictness::fuzzy: {
        // The tests for empty text are needed because every string contains the empty one.
        // Containment of any length is enough here: "晴天" is accepted within "晴天娃娃", and the
        // artists then decide.
        const bool contained = !qt.isEmpty() && !rt.isEmpty() && (qt.contains(rt) || rt.contains(qt));
        if (!contained && !isPinyinSimilar(pinyinKey(qt), pinyinKey(rt)))
            return false;
        return artistsMatch(queryArtist, resultArtist);
    }
    }
    return false;
}

// Tries three grounds in turn: one key contained in the other, the shorter key close to the start
// of the longer, and both keys close as a whole.
bool SongTextMatcher::isPinyinSimilar(const QString &a, const QString &b)
{
    if (a == b)
        return true;
    const QStringList aCharacters = comparableCharacters(a);
    const QStringList bCharacters = comparableCharacters(b);
    const bool bShorter = bCharacters.size() < aCharacters.size();
    const QString &shorter = bShorter ? b : a;
    const QString &longer = bShorter ? a : b;
    const QStringList &shorterCharacters = bShorter ? bCharacters : aCharacters;
    const QStringList &longerCharacters = bShorter ? aCharacters : bCharacters;
    const qsizetype shorterCount = shorterCharacters.size();
    const qsizetype longerCount = longerCharacters.size();

    if (containsText(longer, shorter)) {
        // A short key inside a long one says little, so it must have more than 10 characters or
        // make up more than half. "qingtian" in "qingtianwawa" is 8 of 12 and passes; "ai" in
        // "aiqing" is 2 of 6 and does not.
        if (shorterCount > 10 || double(shorterCount) / double(longerCount) > 0.5)
            return true;
    }
    // Six is the shortest length at which one edit stays below the limit: 1/6 is about 0.17, while
    // 1/5 is exactly 0.2 and fails.
    if (shorterCount >= 6) {
        // Cutting the longer key to the same length means that whatever follows the shared start
        // costs nothing.
        const QStringList prefix = longerCharacters.mid(0, shorterCount);
        if (double(editDistance(shorterCharacters, prefix)) / double(shorterCount) < 0.2) {
            qCInfo(lcLyrics, "[Pinyin] Fuzzy Prefix Match: %s ~= %s (Full: %s)", qUtf8Printable(shorter),
                   qUtf8Printable(prefix.join(QString())), qUtf8Printable(longer));
            return true;
        }
    }
    // Keys five or more characters apart are refused on this last ground, however long they are.
    if (std::abs(aCharacters.size() - bCharacters.size()) > 4)
        return false;
    // Not both empty: equal texts returned above.
    const qsizetype larger = std::max(aCharacters.size(), bCharacters.size());
    // With 12 characters two edits pass, at about 0.17; with 10 they give 0.2 and fail.
    return double(editDistance(aCharacters, bCharacters)) / double(larger) < 0.2;
}

int SongTextMatcher::levenshtein(const QString &a, const QString &b)
{
    const QStringList aCharacters = comparableCharacters(a);
    const QStringList bCharacters = comparableCharacters(b);
    // The distance is at least the difference in length, so beyond the cut-off it must be 11 or
    // more and the table is not filled.
    if (std::abs(aCharacters.size() - bCharacters.size()) > levenshteinLengthCutOff)
        return distanceBeyondCutOff;
    return editDistance(aCharacters, bCharacters);
}

// Compares the whole names first, then their sets of tokens. The sets hold aliases beside the
// names, so the sizes tested below count both. The two sides are not treated alike: the rules
// depend mainly on how many tokens the query has.
bool SongTextMatcher::artistsMatch(const QString &queryArtist, const QString &resultArtist) const
{
    const QString qa = normalizeString(queryArtist, false);
    const QString ra = normalizeString(resultArtist, false);
    // An artist that is missing, or empty once punctuation is stripped, does not rule a match out;
    // the decision is then left to the title.
    if (qa.isEmpty() || ra.isEmpty() || qa == ra)
        return true;

    const QStringList queryList = normalizedArtistTokens(queryArtist);
    const QStringList resultList = normalizedArtistTokens(resultArtist);
    const QSet<QString> q(queryList.cbegin(), queryList.cend());
    const QSet<QString> r(resultList.cbegin(), resultList.cend());
    if (!q.isEmpty() && !r.isEmpty()) {
        const QSet<QString> overlap = QSet<QString>(q).intersect(r);
        if (!overlap.isEmpty()) {
            // A query for one artist accepts a result that lists further ones.
            if (q.size() == 1)
                return true;
            // The query has several tokens and the result one, so a shared token alone could hide
            // a missing second artist. Only a second spelling of the same name is let through.
            if (r.size() == 1)
                return isSingleArtistAliasMatch(q, r, overlap);
            if (q.size() == 2)
                return overlap.size() == 2;
            // From three query tokens on, 60 percent must be shared, rounded up: three need 2,
            // four need 3 and six need 4.
            const qsizetype needed = std::max<qsizetype>(2, qsizetype(std::ceil(0.6 * double(q.size()))));
            return overlap.size() >= needed;
        }
        // Several query tokens with nothing in common are a mismatch. A single one still gets the
        // containment test below, which accepts "beyond" against "beyond乐队".
        if (q.size() > 1)
            return false;
    }
    return qa.contains(ra) || ra.contains(qa);
}

QStringList SongTextMatcher::normalizedArtistTokens(const QString &artist) const
{
    static const UnicodeRegex featuring(QStringLiteral("\\b(feat\\.?|ft\\.?|and)\\b"), UnicodeRegex::Option::caseInsensitive);
    static const UnicodeRegex separators(QStringLiteral("[,，;；、/／|&＋+]"));
    // Blanks separate names only when they stand between Han characters, since a Latin name may
    // contain blanks itself.
    static const UnicodeRegex spacedHanNames(QStringLiteral("\\p{Han}\\s+\\p{Han}"));

    QStringList tokens;
    // Each name is followed by its aliases, and theirs; names seen before end
    // every cycle. The snapshot's lock is held for one query at a time only.
    std::function<void(const QString &)> appendToken = [&](const QString &token) {
        if (token.isEmpty() || tokens.contains(token))
            return;
        tokens.append(token);
        const QStringList aliases = m_aliases->aliases(token);
        for (const QString &alias : aliases)
            appendToken(alias);
    };

    // All separators become commas before the split. "Alpha feat. Beta & Gamma" gives "alpha",
    // "beta" and "gamma"; the full stop left behind after "feat" disappears when the piece is
    // normalised.
    const QString separated = separators.replaceAll(featuring.replaceAll(artist, QStringLiteral(",")),
                                                    QStringLiteral(","));
    for (const QString &part : separated.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString trimmed = Text::trimmed(part);
        const QStringList pieces = spacedHanNames.containsMatch(trimmed) ? splitAtWhiteSpace(trimmed)
                                                                         : QStringList{trimmed};
        for (const QString &piece : pieces)
            appendToken(normalizeString(piece, false));
    }
    // A name made up entirely of a joining word, such as "And", leaves no parts, so the whole name
    // is used as one token. The list stays empty if that is empty too.
    if (tokens.isEmpty())
        appendToken(normalizeString(artist, false));
    return tokens;
}

// Accepts one artist written in two scripts. A query of "五月天" and "mayday" matches a result of
// "五月天" alone, while "五月天" and "苏打绿" does not, because the second token is Han as well and so may
// be another artist.
bool SongTextMatcher::isSingleArtistAliasMatch(const QSet<QString> &queryTokens, const QSet<QString> &resultTokens,
                                               const QSet<QString> &overlapTokens)
{
    static const UnicodeRegex han(QStringLiteral("\\p{Han}"));
    static const UnicodeRegex latinLetter(QStringLiteral("[A-Za-z]"));
    if (queryTokens.size() != 2 || resultTokens.size() != 1 || overlapTokens.size() != 1)
        return false;
    const QString shared = *overlapTokens.cbegin();
    // The shared token must be the Han one; a shared Latin name is not enough.
    if (!han.containsMatch(shared))
        return false;
    for (const QString &token : queryTokens) {
        if (token != shared)
            return latinLetter.containsMatch(token) && !han.containsMatch(token);
    }
    return false;
}

bool SongTextMatcher::containsAny(const QString &text, const QStringList &keywords)
{
    return std::any_of(keywords.cbegin(), keywords.cend(),
                       [&](const QString &keyword) { return containsText(text, keyword); });
}

QString SongTextMatcher::hanIdeographs(const QString &text)
{
    return filterCodePoints(text, [](char32_t c) {
        // Code points above U+FFFF arrive here as single values because filterCodePoints joins the
        // pairs. "々" and "〇" lie below the first range and are dropped.
        return (c >= 0x3400 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0x20000 && c <= 0x2A6DF)
               || (c >= 0x2A700 && c <= 0x2CEAF);
    });
}

// Gives 1 for equal texts, the ratio of the lengths when one contains the other, and 0 otherwise:
// "晴天" against "晴天娃娃" scores 2/4 = 0.5. The texts are compared as given, so any normalising has to
// be done before the call.
double SongTextMatcher::scoreTextMatch(const QString &a, const QString &b)
{
    if (a.isEmpty() || b.isEmpty())
        return 0;
    if (a == b)
        return 1;
    if (a.contains(b) || b.contains(a)) {
        const double aCount = double(Text::graphemeCount(a));
        const double bCount = double(Text::graphemeCount(b));
        return std::min(aCount, bCount) / std::max(aCount, bCount);
    }
    return 0;
}

// Milder than normalizeString: only text in round brackets is removed, and words such as "版" and
// Chinese numerals stay. "晴天[Live]" therefore becomes "晴天live".
QString SongTextMatcher::normalizeSongTextForCompare(const QString &text)
{
    // The shortest match is taken, so "a(b)c(d)" keeps its "c".
    static const UnicodeRegex roundBracketed(QStringLiteral("[（\\(].*?[）\\)]"));
    static const UnicodeRegex dropped(QStringLiteral("[^\\p{Han}\\p{Latin}\\p{Nd}]"));
    const QString lowered = simplified(text).toLower();
    return dropped.replaceAll(roundBracketed.replaceAll(lowered, QString()), QString());
}

bool SongTextMatcher::isLiveOrShow(const QString &text)
{
    static const QStringList keywords{QStringLiteral("现场"), QStringLiteral("演唱会"), QStringLiteral("巡演"),
                                      QStringLiteral("综艺"), QStringLiteral("音乐会"), QStringLiteral("晚会"),
                                      QStringLiteral("舞台"), QStringLiteral("我是歌手"), QStringLiteral("歌手第")};
    // The word boundaries keep "alive" and "delivery" from counting as live recordings.
    static const UnicodeRegex livePattern(QStringLiteral("\\b(live|concert|tour)\\b"));
    static const UnicodeRegex episodePattern(QStringLiteral("第\\s*[0-9一二三四五六七八九十百]+\\s*(期|季)"));
    static const UnicodeRegex singerYearPattern(QStringLiteral("歌手\\s*\\d{4}"));

    // The keywords and patterns are in Simplified Chinese and lower case, so the text must be too:
    // "演唱會" is found as "演唱会".
    const QString lowered = simplified(text).toLower();
    if (containsAny(lowered, keywords))
        return true;
    return livePattern.containsMatch(lowered) || episodePattern.containsMatch(lowered)
           || singerYearPattern.containsMatch(lowered);
}

namespace {

// The lyric comparison form of a text already in Simplified Chinese.
QString lyricSearchFormOfSimplified(const QString &simplifiedText)
{
    static const UnicodeRegex bracketedTag(QStringLiteral("\\[[^\\]]+\\]"));
    static const UnicodeRegex dropped(QStringLiteral("[^\\p{Han}\\p{Latin}\\p{Nd}]"));
    // Tags go before the character filter, which would keep their digits: "[00:12.50]Hello" would
    // otherwise end as "001250hello", not "hello". The test for a bracket saves the replacement on
    // untagged lines.
    const QString untagged = simplifiedText.contains(QLatin1Char('['))
                                 ? bracketedTag.replaceAll(simplifiedText, QStringLiteral(" "))
                                 : simplifiedText;
    return dropped.replaceAll(untagged.toLower(), QString());
}

} // namespace

QString SongTextMatcher::normalizedLyricSearchText(const QString &text)
{
    return lyricSearchFormOfSimplified(simplified(text));
}

// Gives one form for each input, in the same order and with repeats, so callers can pair the two
// lists by index.
QStringList SongTextMatcher::normalizedLyricSearchTexts(const QStringList &texts)
{
    // Each distinct text once (lyrics repeat their choruses). The conversion
    // maps character by character, so converting the texts joined by line
    // feeds converts each of them.
    QHash<QString, qsizetype> indexOfText;
    QStringList distinct;
    for (const QString &text : texts) {
        if (!indexOfText.contains(text)) {
            indexOfText.insert(text, distinct.size());
            distinct.append(text);
        }
    }
    // A text with a line feed of its own would come apart into several when the joined text is
    // split again.
    const bool joinable = std::none_of(distinct.cbegin(), distinct.cend(),
                                       [](const QString &text) { return text.contains(QLatin1Char('\n')); });
    QStringList converted;
    // An empty list is left out because splitting an empty string still gives one piece.
    if (joinable && !distinct.isEmpty())
        converted = simplified(distinct.join(QLatin1Char('\n'))).split(QLatin1Char('\n'));
    // Reached with nothing converted when joining was ruled out, and also if the split gives an
    // unexpected number of pieces. Each text is then converted by itself, so that positions still
    // agree.
    if (converted.size() != distinct.size()) {
        converted.clear();
        for (const QString &text : distinct)
            converted.append(simplified(text));
    }
    QStringList distinctForms;
    distinctForms.reserve(converted.size());
    for (const QString &text : converted)
        distinctForms.append(lyricSearchFormOfSimplified(text));
    QStringList forms;
    forms.reserve(texts.size());
    // Maps the distinct forms back to the inputs: for "a", "b", "a" the positions are 0, 1, 0,
    // which gives three forms from two conversions.
    for (const QString &text : texts)
        forms.append(distinctForms.at(indexOfText.value(text)));
    return forms;
}
