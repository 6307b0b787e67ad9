#include "OrvaneCore/Support/Text.h"

#include <unicode/brkiter.h>
#include <unicode/normalizer2.h>
#include <unicode/translit.h>
#include <unicode/uchar.h>
#include <unicode/uniset.h>
#include <unicode/unistr.h>
#include <unicode/uscript.h>

#include <algorithm>
#include <memory>
#include <mutex>

namespace {

icu::UnicodeString toIcu(const QString &text)
{
    return icu::UnicodeString(reinterpret_cast<const UChar *>(text.utf16()), static_cast<int32_t>(text.size()));
}

QString fromIcu(const icu::UnicodeString &text)
{
    return QString(reinterpret_cast<const QChar *>(text.getBuffer()), text.length());
}

bool isWidthVariant(UChar32 c)
{
    return c == 0x3000 || (c >= 0xFF01 && c <= 0xFFEE);
}

bool isAscii(const QString &text)
{
    for (const QChar c : text) {
        if (c.unicode() >= 0x80)
            return false;
    }
    return true;
}

// True when every code point of the text is a grapheme cluster of its own:
// no code point that joins its neighbours (extenders, spacing marks, joiners,
// prepended marks, Hangul jamo, regional indicators, CR before LF).
bool hasOnlySingleCodePointGraphemes(const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t unit = text.at(i).unicode();
        if (unit < 0x80) {
            if (unit == u'\r')
                return false;
            continue;
        }
        char32_t c = unit;
        if (QChar::isHighSurrogate(unit) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            c = QChar::surrogateToUcs4(unit, text.at(++i).unicode());
        const auto kind = u_getIntPropertyValue(static_cast<UChar32>(c), UCHAR_GRAPHEME_CLUSTER_BREAK);
        if (kind != U_GCB_OTHER && kind != U_GCB_CONTROL)
            return false;
    }
    return true;
}

// Text that neither decomposes, nor holds a non-spacing mark, nor composes
// comes out of mark removal unchanged.
bool isComposedWithoutMarks(const icu::Normalizer2 &nfd, const icu::Normalizer2 &nfc, const icu::UnicodeString &text)
{
    UErrorCode status = U_ZERO_ERROR;
    if (!nfd.isNormalized(text, status) || !nfc.isNormalized(text, status) || U_FAILURE(status))
        return false;
    for (int32_t i = 0; i < text.length(); i = text.moveIndex32(i, 1)) {
        if (u_charType(text.char32At(i)) == U_NON_SPACING_MARK)
            return false;
    }
    return true;
}

} // namespace

namespace Text {

QString trimmed(const QString &text)
{
    // QChar::isSpace covers the Unicode separators plus tab, line feed,
    // vertical tab, form feed, carriage return and NEL.
    return text.trimmed();
}

bool isBlank(const QString &text)
{
    for (const QChar c : text) {
        if (!isWhiteSpace(c.unicode()))
            return false;
    }
    return true;
}

bool isBlank(const std::optional<QString> &text)
{
    return !text || isBlank(*text);
}

std::optional<QString> nonBlank(const std::optional<QString> &text)
{
    if (isBlank(text))
        return std::nullopt;
    return trimmed(*text);
}

namespace {
template<typename F>
void forEachGrapheme(const QString &text, F &&visit)
{
    if (text.isEmpty())
        return;
    if (hasOnlySingleCodePointGraphemes(text)) {
        for (qsizetype i = 0; i < text.size();) {
            const qsizetype length =
                text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate() ? 2 : 1;
            if (!visit(i, length))
                return;
            i += length;
        }
        return;
    }
    UErrorCode status = U_ZERO_ERROR;
    thread_local std::unique_ptr<icu::BreakIterator> iterator(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (!iterator || U_FAILURE(status)) {
        for (qsizetype i = 0; i < text.size(); ++i)
            visit(i, qsizetype(1));
        return;
    }
    const icu::UnicodeString source = toIcu(text);
    iterator->setText(source);
    int32_t start = iterator->first();
    for (int32_t end = iterator->next(); end != icu::BreakIterator::DONE; start = end, end = iterator->next()) {
        if (!visit(qsizetype(start), qsizetype(end - start)))
            break;
    }
}
} // namespace

bool isLineBreak(char32_t codePoint)
{
    return (codePoint >= 0x000A && codePoint <= 0x000D) || codePoint == 0x0085 || codePoint == 0x2028
           || codePoint == 0x2029;
}

bool isWhiteSpace(char32_t codePoint)
{
    return QChar::isSpace(codePoint);
}

bool isSpaceOrTab(char32_t codePoint)
{
    return codePoint == U'\t' || QChar::category(codePoint) == QChar::Separator_Space;
}

QStringList splitAtLineBreaks(const QString &text)
{
    // Every line break is a single UTF-16 unit.
    QStringList pieces;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (isLineBreak(text.at(i).unicode())) {
            pieces.append(text.mid(start, i - start));
            start = i + 1;
        }
    }
    pieces.append(text.mid(start));
    return pieces;
}

bool isAlphanumeric(char32_t codePoint)
{
    switch (QChar::category(codePoint)) {
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
    case QChar::Number_DecimalDigit:
    case QChar::Number_Letter:
    case QChar::Number_Other:
        return true;
    default:
        return false;
    }
}

qsizetype graphemeCount(const QString &text)
{
    if (isAscii(text) && !text.contains(u'\r'))
        return text.size();
    qsizetype count = 0;
    forEachGrapheme(text, [&](qsizetype, qsizetype) { ++count; return true; });
    return count;
}

QStringList graphemes(const QString &text)
{
    QStringList result;
    forEachGrapheme(text, [&](qsizetype start, qsizetype length) {
        result.append(text.mid(start, length));
        return true;
    });
    return result;
}

QString graphemePrefix(const QString &text, qsizetype count)
{
    if (count <= 0)
        return QString();
    qsizetype end = 0, taken = 0;
    forEachGrapheme(text, [&](qsizetype start, qsizetype length) {
        end = start + length;
        return ++taken < count;
    });
    return text.left(end);
}

QString folded(const QString &text, FoldOptions options)
{
    // ASCII has no width variants and no combining marks, and folds its case
    // to lower case.
    if (isAscii(text))
        return options.caseInsensitive ? text.toLower() : text;

    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString value = toIcu(text);
    const bool hasWidthVariant = std::any_of(text.cbegin(), text.cend(), [](QChar c) { return isWidthVariant(c.unicode()); });
    if (options.widthInsensitive && hasWidthVariant) {
        const icu::Normalizer2 *nfkc = icu::Normalizer2::getNFKCInstance(status);
        icu::UnicodeString out;
        for (int32_t i = 0; i < value.length();) {
            const UChar32 c = value.char32At(i);
            const int32_t next = value.moveIndex32(i, 1);
            if (isWidthVariant(c) && U_SUCCESS(status)) {
                icu::UnicodeString single(c);
                out.append(nfkc->normalize(single, status));
            } else {
                out.append(value, i, next - i);
            }
            i = next;
        }
        value = out;
    }
    if (options.caseInsensitive)
        value.foldCase();
    if (options.diacriticInsensitive) {
        const icu::Normalizer2 *nfd = icu::Normalizer2::getNFDInstance(status);
        const icu::Normalizer2 *composer = icu::Normalizer2::getNFCInstance(status);
        if (U_SUCCESS(status) && !isComposedWithoutMarks(*nfd, *composer, value)) {
            const icu::UnicodeString decomposed = nfd->normalize(value, status);
            icu::UnicodeString stripped;
            for (int32_t i = 0; i < decomposed.length();) {
                const UChar32 c = decomposed.char32At(i);
                if (u_charType(c) != U_NON_SPACING_MARK)
                    stripped.append(c);
                i = decomposed.moveIndex32(i, 1);
            }
            value = stripped;
        }
    }
    // Canonically equivalent texts ("é" and "e" + U+0301) always compare
    // equal, whatever the options.
    const icu::Normalizer2 *nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_SUCCESS(status))
        value = nfc->normalize(value, status);
    return fromIcu(value);
}

bool equalFolded(const QString &a, const QString &b, FoldOptions options)
{
    return folded(a, options) == folded(b, options);
}

bool containsFolded(const QString &haystack, const QString &needle, FoldOptions options)
{
    if (needle.isEmpty())
        return false;
    const QString foldedNeedle = folded(needle, options);
    return !foldedNeedle.isEmpty() && folded(haystack, options).contains(foldedNeedle);
}

} // namespace Text

namespace ChineseText {
namespace {

// How much of a text a transliterator needs to see.
enum class TransliterationScope {
    // Every call transforms the whole text.
    wholeText,
    // A text without any character the rules can change is returned as it
    // is.
    skipsUntouchedText,
    // As above, and each run of such characters is transformed on its own:
    // valid for rule sets made only of plain replacements (no context, no
    // anchors), where no match can reach across a character outside the
    // rules. Rule sets of another shape fall back to skipsUntouchedText.
    replacesRuns,
};

class SharedTransliterator
{
public:
    SharedTransliterator(const char *id, TransliterationScope scope)
        : m_scope(scope)
    {
        UErrorCode status = U_ZERO_ERROR;
        m_transliterator.reset(icu::Transliterator::createInstance(
            icu::UnicodeString::fromUTF8(id), UTRANS_FORWARD, status));
        if (U_FAILURE(status)) {
            m_transliterator.reset();
            return;
        }
        if (m_scope == TransliterationScope::wholeText)
            return;
        m_transliterator->getSourceSet(m_sourceSet);
        m_sourceSet.freeze();
        if (m_sourceSet.isEmpty()) {
            // No source set reported: nothing can be skipped safely.
            m_scope = TransliterationScope::wholeText;
            return;
        }
        m_sourceSetHasAscii = !m_sourceSet.containsNone(0, 0x7F);
        if (m_scope == TransliterationScope::replacesRuns && !hasOnlyPlainReplacements())
            m_scope = TransliterationScope::skipsUntouchedText;
    }

    QString apply(const QString &text)
    {
        if (!m_transliterator || text.isEmpty())
            return text;
        if (m_scope == TransliterationScope::wholeText)
            return transliterated(text);

        QString result;
        qsizetype copiedUpTo = 0;
        qsizetype runStart = -1;
        const auto flushRun = [&](qsizetype runEnd) {
            result.append(QStringView(text).mid(copiedUpTo, runStart - copiedUpTo));
            result.append(transliterated(text.mid(runStart, runEnd - runStart)));
            copiedUpTo = runEnd;
            runStart = -1;
        };
        for (qsizetype i = 0; i < text.size();) {
            char32_t c = text.at(i).unicode();
            qsizetype length = 1;
            if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
                c = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
                length = 2;
            }
            const bool inRules = (c >= 0x80 || m_sourceSetHasAscii) && m_sourceSet.contains(static_cast<UChar32>(c));
            if (inRules && m_scope == TransliterationScope::skipsUntouchedText)
                return transliterated(text);
            if (inRules && runStart < 0)
                runStart = i;
            else if (!inRules && runStart >= 0)
                flushRun(i);
            i += length;
        }
        if (runStart >= 0)
            flushRun(text.size());
        if (copiedUpTo == 0)
            return text;
        result.append(QStringView(text).mid(copiedUpTo));
        return result;
    }

private:
    QString transliterated(const QString &text)
    {
        icu::UnicodeString value = toIcu(text);
        const std::lock_guard lock(m_mutex);
        m_transliterator->transliterate(value);
        return fromIcu(value);
    }

    bool hasOnlyPlainReplacements() const
    {
        if (m_transliterator->countElements() != 0 || m_transliterator->getFilter() != nullptr)
            return false;
        // With every character outside printable ASCII escaped, the syntax
        // of contexts, anchors, sets, groups, quantifiers, wildcards,
        // variables, cursors and nested transforms shows in plain ASCII.
        icu::UnicodeString rules;
        m_transliterator->toRules(rules, true);
        for (const char16_t special : u"{}^$|[]()*+?.:&@'") {
            if (special != 0 && rules.indexOf(special) >= 0)
                return false;
        }
        return !rules.isEmpty();
    }

    std::mutex m_mutex;
    std::unique_ptr<icu::Transliterator> m_transliterator;
    TransliterationScope m_scope;
    icu::UnicodeSet m_sourceSet;
    bool m_sourceSetHasAscii = false;
};

} // namespace

QString toSimplified(const QString &text)
{
    static SharedTransliterator transliterator("Hant-Hans", TransliterationScope::replacesRuns);
    return transliterator.apply(text);
}

QString toTraditional(const QString &text)
{
    static SharedTransliterator transliterator("Hans-Hant", TransliterationScope::skipsUntouchedText);
    return transliterator.apply(text);
}

QString toLatin(const QString &text)
{
    static SharedTransliterator transliterator("Any-Latin", TransliterationScope::wholeText);
    return transliterator.apply(text);
}

QString anyToSimplified(const QString &text)
{
    // ICU's "Any-Hans" finds no rule from the Han script and leaves the text
    // as it is; Traditional characters are what it is asked to convert, and
    // "Hant-Hans" converts them while leaving every other script alone.
    return toSimplified(text);
}

bool containsHan(const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text.at(i).unicode();
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
            ++i;
        }
        UErrorCode status = U_ZERO_ERROR;
        if (uscript_getScript(static_cast<UChar32>(c), &status) == USCRIPT_HAN)
            return true;
    }
    return false;
}

} // namespace ChineseText
