/*
 * Ranks stations against typed text. Both sides are normalised into words by the same steps, then
 * compared first as joined text and, failing that, word by word, with lower totals ranking higher.
 * A filtering run prepares the query once and each station's text in turn, scores them, and sorts
 * positions rather than stations. The fallback terms are built from the same words, so a change to
 * normalisation affects matching and the second search alike.
 */
#include "OrvaneCore/Radio/StationSearchMatcher.h"

#include "OrvaneCore/Support/Text.h"

#include <QVarLengthArray>

#include <algorithm>
#include <vector>

namespace StationSearchMatcher {
namespace {

bool isAscii(QStringView text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
}

bool isAsciiAlphanumeric(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
}

bool isCJK(char32_t c)
{
    return (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF)
        || (c >= 0x20000 && c <= 0x2FA1F);
}

template<typename Visit>
void forEachScalar(QStringView text, Visit &&visit)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text.at(i).unicode();
        // A surrogate pair is visited as one code point and the extra step of the index skips its
        // second half; an unpaired surrogate is visited with its own value.
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
            ++i;
        }
        if (!visit(c))
            return;
    }
}

// Text without CJK, marks or supplementary characters and below the combining
// marks: every UTF-16 unit is one user-perceived character.
bool isOneCharacterPerUnit(QStringView text)
{
    // A carriage return is excluded because it forms a single character with a line feed that
    // follows it.
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x300 && c != u'\r'; });
}

// The word-joining pass over text already simplified, folded and lower-cased.
QString joinedAlphanumericRuns(QStringView text)
{
    QString result;
    result.reserve(text.size());
    bool previousCopied = false;
    // A space is written only after a copied character, so a run of separators gives one space and
    // leading ones give none; the final trim removes a trailing one.
    forEachScalar(text, [&](char32_t c) {
        if (Text::isAlphanumeric(c)) {
            if (QChar::requiresSurrogates(c)) {
                result.append(QChar(QChar::highSurrogate(c)));
                result.append(QChar(QChar::lowSurrogate(c)));
            } else {
                result.append(QChar(static_cast<char16_t>(c)));
            }
            previousCopied = true;
        } else if (previousCopied) {
            result.append(u' ');
            previousCopied = false;
        }
        return true;
    });
    return Text::trimmed(result);
}

// ASCII needs no script conversion and folds to lower case.
QString normalizedAscii(QStringView text)
{
    QString result;
    result.reserve(text.size());
    bool previousCopied = false;
    for (const QChar c : text) {
        const char16_t unit = c.unicode();
        if (isAsciiAlphanumeric(unit)) {
            // Upper-case ASCII letters lie 32 below their lower-case forms, so "Asia--FM 1"
            // becomes "asia fm 1".
            result.append(QChar(unit >= u'A' && unit <= u'Z' ? char16_t(unit + 32) : unit));
            previousCopied = true;
        } else if (previousCopied) {
            result.append(u' ');
            previousCopied = false;
        }
    }
    if (result.endsWith(u' '))
        result.chop(1);
    return result;
}

// Levenshtein distance kept in a single row: after round i, row[j] is the cost of turning the
// first i elements of a into the first j of b. "clasic" and "classic" give 1.
template<typename Sequence>
int editDistance(const Sequence &a, const Sequence &b)
{
    const qsizetype rows = a.size();
    const qsizetype columns = b.size();
    if (rows == 0)
        return int(columns);
    if (columns == 0)
        return int(rows);
    QVarLengthArray<int, 64> row(columns + 1);
    for (qsizetype j = 0; j <= columns; ++j)
        row[j] = int(j);
    for (qsizetype i = 1; i <= rows; ++i) {
        int diagonal = row[0];
        row[0] = int(i);
        for (qsizetype j = 1; j <= columns; ++j) {
            // Before it is overwritten, row[j] still belongs to the previous round, while row[j -
            // 1] is already new. The old value must be saved here because the next column needs it
            // as its diagonal.
            const int above = row[j];
            const int substitution = diagonal + (a[i - 1] == b[j - 1] ? 0 : 1);
            row[j] = std::min({above + 1, row[j - 1] + 1, substitution});
            diagonal = above;
        }
    }
    return row[columns];
}

// A token with what scoring asks of it more than once.
struct Token
{
    QString text;
    // Must stay declared after text: members are initialised in declaration order, and this one is
    // computed from text.
    bool cjk = false;
    // Mutable so that a const token can cache its count; -1 means not counted yet.
    mutable qsizetype length = -1; // user-perceived characters, counted on demand

    explicit Token(QString value)
        : text(std::move(value))
        , cjk(containsCJK(text))
    {
    }

    qsizetype characterCount() const
    {
        if (length < 0)
            length = Text::graphemeCount(text);
        return length;
    }
};

struct PreparedText
{
    std::vector<Token> tokens;
    QString joined;
};

PreparedText prepared(const QStringList &tokenTexts)
{
    PreparedText result;
    result.tokens.reserve(size_t(tokenTexts.size()));
    for (const QString &token : tokenTexts) {
        // The words are joined without spaces, so "asia fm" and "asiafm" compare as the same text.
        result.joined += token;
        result.tokens.emplace_back(token);
    }
    return result;
}

// Longer words tolerate more edits: none up to two characters, one for three or four, then two, or
// three once the longer word has at least twelve. The shorter word decides first, so a short word
// gains nothing from a long partner.
int allowedDistance(qsizetype shorter, qsizetype longer)
{
    if (shorter <= 2)
        return 0;
    if (shorter <= 4)
        return 1;
    if (longer >= 12)
        return 3;
    return 2;
}

// The cost of the close spelling of `candidate` for `query`, when close enough.
std::optional<int> spellingCost(const Token &candidate, const Token &query)
{
    const qsizetype shorter = std::min(candidate.characterCount(), query.characterCount());
    const qsizetype longer = std::max(candidate.characterCount(), query.characterCount());
    const int allowed = allowedDistance(shorter, longer);
    // The distance is at least the difference in length.
    if (longer - shorter > allowed)
        return std::nullopt;
    const int distance = levenshteinDistance(candidate.text, query.text);
    if (distance > allowed)
        return std::nullopt;
    // The added 4 ranks a close spelling behind containment, which costs 1: one edit costs 5 and
    // the maximum of three costs 7.
    return distance + 4;
}

// For the query "radio clasic" and the candidate "classic radio", the joined texts do not contain
// each other's query part, so words decide: "radio" is exact at 0, "clasic" is one edit from
// "classic" at 5, and the result is 0 + 5 + 10 = 15.
std::optional<int> scorePrepared(const PreparedText &candidate, const PreparedText &query)
{
    if (candidate.joined.isEmpty() || query.joined.isEmpty())
        return std::nullopt;
    if (candidate.joined == query.joined)
        return 0;
    if (candidate.joined.contains(query.joined))
        return 1;

    int total = 0;
    for (const Token &wanted : query.tokens) {
        std::optional<int> best;
        for (const Token &offered : candidate.tokens) {
            if (offered.text == wanted.text) {
                best = 0;
                break;
            }
            if (offered.text.contains(wanted.text)) {
                // Only an exact word can improve on containment, so the search goes on for one and
                // may replace an earlier, dearer spelling match.
                best = 1;
                continue;
            }
            // Chinese words match only exactly or by containment; a close
            // spelling costs at least 5, so it cannot beat what was found.
            if (offered.cjk || wanted.cjk || (best && *best <= 5))
                continue;
            if (const auto cost = spellingCost(offered, wanted); cost && (!best || *cost < *best))
                best = cost;
        }
        // One query word without a counterpart rejects the whole candidate.
        if (!best)
            return std::nullopt;
        total += *best;
    }
    // The added 10 keeps word-by-word results behind the whole-text results 0 and 1, even when
    // each word matched exactly.
    return total + 10;
}

QString searchableText(const Station &station)
{
    QString text = station.name;
    for (const QString &tag : station.tags) {
        text += u' ';
        text += tag;
    }
    if (station.country) {
        text += u' ';
        text += *station.country;
    }
    if (station.language) {
        text += u' ';
        text += *station.language;
    }
    return text;
}

} // namespace

const QStringList &knownAnchors()
{
    static const QStringList anchors{
        QStringLiteral("fm"), QStringLiteral("am"), QStringLiteral("radio"), QStringLiteral("station"),
        QStringLiteral("电台"), QStringLiteral("广播"), QStringLiteral("音乐"),
    };
    return anchors;
}

const QStringList &optionalCJKQualifiers()
{
    static const QStringList qualifiers{
        QStringLiteral("华语广播"), QStringLiteral("中文广播"), QStringLiteral("汉语广播"),
        QStringLiteral("普通话广播"), QStringLiteral("国语广播"), QStringLiteral("华语"),
        QStringLiteral("中文"), QStringLiteral("汉语"), QStringLiteral("普通话"), QStringLiteral("国语"),
    };
    return qualifiers;
}

QString normalizedSearchText(const QString &text)
{
    if (isAscii(text))
        return normalizedAscii(text);
    // Folding first brings compatibility ideographs to their unified form,
    // which the conversion to Simplified then knows.
    const QString folded = ChineseText::toSimplified(Text::folded(text, Text::caseDiacriticsAndWidth)).toLower();
    return joinedAlphanumericRuns(folded);
}

QStringList tokens(const QString &text)
{
    return normalizedSearchText(text).split(u' ', Qt::SkipEmptyParts);
}

QStringList queryTokens(const QString &text)
{
    const QStringList all = tokens(text);
    // A single Latin letter is not enough to make the qualifiers optional. "asiafm 中文" is reduced
    // to "asiafm", while "a 中文" keeps both words.
    const bool namesLatinStation = std::any_of(all.cbegin(), all.cend(), [](const QString &token) {
        return containsASCIILetter(token) && Text::graphemeCount(token) >= 2;
    });
    if (!namesLatinStation)
        return all;
    QStringList reduced;
    for (const QString &token : all) {
        // Whole tokens are compared, after conversion to Simplified. "fm中文" written without a
        // space is one token and therefore stays.
        if (!optionalCJKQualifiers().contains(token))
            reduced.append(token);
    }
    return reduced.isEmpty() ? all : reduced;
}

bool containsASCIILetter(const QString &text)
{
    return std::any_of(text.cbegin(), text.cend(), [](QChar c) {
        const char16_t unit = c.unicode();
        return (unit >= u'a' && unit <= u'z') || (unit >= u'A' && unit <= u'Z');
    });
}

bool containsCJK(const QString &text)
{
    bool found = false;
    forEachScalar(text, [&](char32_t c) {
        found = isCJK(c);
        // Returning false ends the walk at the first CJK character, which also keeps found from
        // being overwritten by a later one.
        return !found;
    });
    return found;
}

int levenshteinDistance(const QString &a, const QString &b)
{
    // Both texts must qualify for the direct comparison of units. Otherwise they are split into
    // graphemes, so that a letter with a combining accent counts as one edit, not two.
    if (isOneCharacterPerUnit(a) && isOneCharacterPerUnit(b))
        return editDistance(QStringView(a), QStringView(b));
    return editDistance(Text::graphemes(a), Text::graphemes(b));
}

std::optional<int> score(const QString &candidate, const QString &query)
{
    return scorePrepared(prepared(tokens(candidate)), prepared(queryTokens(query)));
}

QList<Station> filteredStations(const QList<Station> &stations, const QString &query, int limit)
{
    if (limit <= 0)
        return {};
    // A query made only of punctuation normalises to nothing and ends here, before the stations
    // are scored.
    const PreparedText preparedQuery = prepared(queryTokens(query));
    if (preparedQuery.joined.isEmpty())
        return {};

    struct Entry
    {
        int score;
        qsizetype position;
    };
    std::vector<Entry> entries;
    entries.reserve(size_t(stations.size()));
    for (qsizetype position = 0; position < stations.size(); ++position) {
        const auto stationScore =
            scorePrepared(prepared(tokens(searchableText(stations.at(position)))), preparedQuery);
        if (stationScore)
            entries.push_back({*stationScore, position});
    }
    // std::sort does not keep the order of equal elements, so the position is compared explicitly
    // to preserve input order among ties.
    std::sort(entries.begin(), entries.end(), [](const Entry &left, const Entry &right) {
        return left.score != right.score ? left.score < right.score : left.position < right.position;
    });

    QList<Station> result;
    const qsizetype count = std::min<qsizetype>(qsizetype(entries.size()), limit);
    result.reserve(count);
    for (qsizetype i = 0; i < count; ++i)
        result.append(stations.at(entries[size_t(i)].position));
    return result;
}

// Terms are added in order of trial: the Traditional form, known anchors, whole words, shortened
// words and finally the empty text. "asiafm" yields "fm", "asiafm", "asia" and the empty text; the
// removal at the end then takes out "asiafm" itself.
QStringList fallbackTerms(const QString &term)
{
    const QString trimmedTerm = Text::trimmed(term);
    if (trimmedTerm.isEmpty())
        return {};
    const QStringList termTokens = tokens(trimmedTerm);
    const QString joined = termTokens.join(QString());

    QStringList candidates;
    const auto add = [&](const QString &candidate) {
        if (!candidates.contains(candidate))
            candidates.append(candidate);
    };

    if (const QString traditional = ChineseText::toTraditional(trimmedTerm); traditional != trimmedTerm)
        add(traditional);
    for (const QString &anchor : knownAnchors()) {
        // The joined text is searched too, so an anchor is found inside a word or across a space.
        if (termTokens.contains(anchor) || joined.contains(anchor))
            add(anchor);
    }
    for (const QString &token : termTokens) {
        if (Text::graphemeCount(token) >= 2)
            add(token);
    }
    for (const QString &token : termTokens) {
        const qsizetype length = Text::graphemeCount(token);
        // Words of five or more characters are cut to four and words of exactly four to three;
        // shorter ones get no prefix.
        if (length >= 5)
            add(Text::graphemePrefix(token, 4));
        else if (length == 4)
            add(Text::graphemePrefix(token, 3));
    }
    add(QString());

    // A candidate that differs from the term only in case or accents would merely repeat the same
    // search.
    candidates.removeIf([&](const QString &candidate) {
        return Text::equalFolded(candidate, trimmedTerm, Text::caseAndDiacritics);
    });
    return candidates;
}

} // namespace StationSearchMatcher
