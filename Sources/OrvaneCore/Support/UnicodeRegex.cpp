/*
 * Runs ICU regular expressions over QString text, with positions in UTF-16 units that index the
 * QString directly. The constructor compiles the pattern once; each query then makes its own
 * matcher over a view of the text, so no match state passes from one call to the next. If the
 * pattern does not compile, m_pattern stays unset: queries find nothing and replaceAll returns the
 * text as it is.
 */
#include "OrvaneCore/Support/UnicodeRegex.h"

#include <unicode/regex.h>
#include <unicode/unistr.h>

struct UnicodeRegex::Compiled
{
    std::unique_ptr<icu::RegexPattern> pattern;
};

namespace {

// A read-only ICU view of the QString's buffer; no copy. The QString must
// outlive the view.
icu::UnicodeString icuView(const QString &text)
{
    // The false means the buffer is not declared NUL-terminated; the length alone sets its end.
    return icu::UnicodeString(false, reinterpret_cast<const UChar *>(text.utf16()), static_cast<int32_t>(text.size()));
}

// Reads the matcher's present match, so a find, lookingAt or matches call must have succeeded just
// before. The three lists run in parallel, indexed by group, with the whole match at 0. For
// "a(b)?(c)" on "ac", the starts are 0, -1, 1 and the ends 2, -1, 2.
UnicodeRegex::Match currentMatch(icu::RegexMatcher &matcher, const QString &text)
{
    UnicodeRegex::Match match;
    const int32_t groups = matcher.groupCount();
    for (int32_t group = 0; group <= groups; ++group) {
        // A fresh status for each group, since ICU calls do nothing when handed a status that
        // already failed.
        UErrorCode status = U_ZERO_ERROR;
        const int32_t start = matcher.start(group, status);
        const int32_t end = matcher.end(group, status);
        if (U_FAILURE(status) || start < 0) {
            // A group that took no part still gets an entry, which keeps later groups at their own
            // index; its null text and -1 tell it from a group that matched empty text.
            match.starts.append(-1);
            match.ends.append(-1);
            match.texts.append(QString());
        } else {
            match.starts.append(start);
            match.ends.append(end);
            match.texts.append(text.mid(start, end - start));
        }
    }
    return match;
}

} // namespace

UnicodeRegex::UnicodeRegex(const QString &pattern, Option option)
{
    UErrorCode status = U_ZERO_ERROR;
    UParseError parseError;
    const uint32_t flags = option == Option::caseInsensitive ? UREGEX_CASE_INSENSITIVE : 0;
    // Unlike icuView, this constructor copies the characters, so the source does not depend on the
    // caller's string.
    const icu::UnicodeString source(reinterpret_cast<const UChar *>(pattern.utf16()), static_cast<int32_t>(pattern.size()));
    std::unique_ptr<icu::RegexPattern> compiled(icu::RegexPattern::compile(source, flags, parseError, status));
    if (U_SUCCESS(status) && compiled)
        m_pattern.reset(new Compiled{std::move(compiled)});
}

UnicodeRegex::~UnicodeRegex() = default;

std::optional<UnicodeRegex::Match> UnicodeRegex::firstMatch(const QString &text) const
{
    if (!m_pattern)
        return std::nullopt;
    // The matcher refers to this view without copying it, so the view needs a name and must be
    // declared before the matcher, to be destroyed after it.
    const icu::UnicodeString input = icuView(text);
    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<icu::RegexMatcher> matcher(m_pattern->pattern->matcher(input, status));
    if (U_FAILURE(status) || !matcher->find())
        return std::nullopt;
    return currentMatch(*matcher, text);
}

QList<UnicodeRegex::Match> UnicodeRegex::allMatches(const QString &text) const
{
    QList<Match> matches;
    if (!m_pattern)
        return matches;
    const icu::UnicodeString input = icuView(text);
    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<icu::RegexMatcher> matcher(m_pattern->pattern->matcher(input, status));
    if (U_FAILURE(status))
        return matches;
    // ICU steps past an empty match by itself, so the loop always ends.
    while (matcher->find())
        matches.append(currentMatch(*matcher, text));
    return matches;
}

bool UnicodeRegex::containsMatch(const QString &text) const
{
    if (!m_pattern)
        return false;
    const icu::UnicodeString input = icuView(text);
    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<icu::RegexMatcher> matcher(m_pattern->pattern->matcher(input, status));
    return U_SUCCESS(status) && matcher->find();
}

std::optional<UnicodeRegex::Match> UnicodeRegex::matchAtStart(const QString &text) const
{
    if (!m_pattern)
        return std::nullopt;
    const icu::UnicodeString input = icuView(text);
    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<icu::RegexMatcher> matcher(m_pattern->pattern->matcher(input, status));
    if (U_FAILURE(status))
        return std::nullopt;
    // lookingAt ties the match to the start but not to the end: "ab" matches in "abc" and fails in
    // "cab", where find() would succeed.
    const bool found = matcher->lookingAt(status);
    if (U_FAILURE(status) || !found)
        return std::nullopt;
    return currentMatch(*matcher, text);
}

bool UnicodeRegex::matchesWhole(const QString &text) const
{
    if (!m_pattern)
        return false;
    const icu::UnicodeString input = icuView(text);
    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<icu::RegexMatcher> matcher(m_pattern->pattern->matcher(input, status));
    if (U_FAILURE(status))
        return false;
    // matches() must use up the whole input and tries other alternatives to do so: "a|ab" matches
    // all of "ab", though find() would stop at "a".
    const bool found = matcher->matches(status);
    return U_SUCCESS(status) && found;
}

// Inserts the replacement literally, so "$1" stays as written, unlike in ICU's own replaceAll.
// Empty matches count as well: "x*" on "ab" with "-" gives "-a-b-".
QString UnicodeRegex::replaceAll(const QString &text, const QString &replacement) const
{
    if (!m_pattern)
        return text;
    const icu::UnicodeString input = icuView(text);
    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<icu::RegexMatcher> matcher(m_pattern->pattern->matcher(input, status));
    if (U_FAILURE(status))
        return text;
    QString result;
    qsizetype copied = 0;
    bool replaced = false;
    while (matcher->find()) {
        UErrorCode positionStatus = U_ZERO_ERROR;
        const int32_t start = matcher->start(positionStatus);
        const int32_t end = matcher->end(positionStatus);
        if (U_FAILURE(positionStatus))
            break;
        if (!replaced) {
            result.reserve(text.size());
            replaced = true;
        }
        // Copies the gap since the last match, then the replacement. For "[0-9]+" on "a12b3" with
        // "#", the matches 1 to 3 and 4 to 5 add "a#" and "b#".
        result.append(QStringView(text).mid(copied, start - copied));
        result.append(replacement);
        copied = end;
    }
    if (!replaced)
        return text;
    // The tail after the last replaced match, which is also what remains when the loop breaks off
    // early.
    result.append(QStringView(text).mid(copied));
    return result;
}
