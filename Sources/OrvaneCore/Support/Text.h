#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// Text helpers with the semantics the listener-facing rules rely on.
namespace Text {

// Trims Unicode white space and line breaks from both ends.
QString trimmed(const QString &text);
// Absent, empty and white-space-only texts are all "blank".
bool isBlank(const QString &text);
bool isBlank(const std::optional<QString> &text);
// The trimmed text, or absent when it trims to nothing.
std::optional<QString> nonBlank(const std::optional<QString> &text);

// Letters, marks and numbers of any script (Unicode categories L, M and N).
bool isAlphanumeric(char32_t codePoint);
// Line feed, vertical tab, form feed, carriage return, next line (U+0085),
// line separator and paragraph separator.
bool isLineBreak(char32_t codePoint);
// White space as trimmed() sees it: the Unicode space separators, tab and
// the line breaks.
bool isWhiteSpace(char32_t codePoint);
// Tab and the Unicode space separators: white space that does not end a line.
bool isSpaceOrTab(char32_t codePoint);
// The pieces between line breaks; each break ends one piece (so "a\r\nb"
// gives "a", "" and "b"), and the last piece follows the last break.
QStringList splitAtLineBreaks(const QString &text);

// User-perceived characters (extended grapheme clusters).
qsizetype graphemeCount(const QString &text);
QStringList graphemes(const QString &text);
// The first `count` user-perceived characters.
QString graphemePrefix(const QString &text, qsizetype count);

struct FoldOptions
{
    bool caseInsensitive = false;
    bool diacriticInsensitive = false;
    bool widthInsensitive = false;
};

// Folds the text so that texts equal under the options compare equal:
// case folding, removal of combining marks (after canonical decomposition),
// and mapping of full-width / half-width forms to their ordinary forms. The
// result is in composed form (NFC), so canonically equivalent texts fold alike.
QString folded(const QString &text, FoldOptions options);
bool equalFolded(const QString &a, const QString &b, FoldOptions options);
// An empty needle is never contained.
bool containsFolded(const QString &haystack, const QString &needle, FoldOptions options);

inline constexpr FoldOptions caseAndDiacritics{true, true, false};
inline constexpr FoldOptions caseDiacriticsAndWidth{true, true, true};

} // namespace Text

// ICU transforms between scripts. Each transliterator is created once and
// shared; calls are safe from any thread.
namespace ChineseText {

QString toSimplified(const QString &text);   // "Hant-Hans"
QString toTraditional(const QString &text);  // "Hans-Hant"
QString toLatin(const QString &text);        // "Any-Latin"
QString anyToSimplified(const QString &text); // "Any-Hans": Traditional characters become Simplified
// True when the text holds at least one Han character.
bool containsHan(const QString &text);

} // namespace ChineseText
