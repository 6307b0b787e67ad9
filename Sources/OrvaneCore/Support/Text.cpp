#include "OrvaneCore/Support/Text.h"

#include <unicode/brkiter.h>
#include <unicode/normalizer2.h>
#include <unicode/translit.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/uscript.h>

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
        if (!c.isSpace())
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

qsizetype graphemeCount(const QString &text)
{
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
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString value = toIcu(text);
    if (options.widthInsensitive) {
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
        if (U_SUCCESS(status)) {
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

class SharedTransliterator
{
public:
    explicit SharedTransliterator(const char *id)
    {
        UErrorCode status = U_ZERO_ERROR;
        m_transliterator.reset(icu::Transliterator::createInstance(
            icu::UnicodeString::fromUTF8(id), UTRANS_FORWARD, status));
        if (U_FAILURE(status))
            m_transliterator.reset();
    }

    QString apply(const QString &text)
    {
        if (!m_transliterator || text.isEmpty())
            return text;
        icu::UnicodeString value = toIcu(text);
        const std::lock_guard lock(m_mutex);
        m_transliterator->transliterate(value);
        return fromIcu(value);
    }

private:
    std::mutex m_mutex;
    std::unique_ptr<icu::Transliterator> m_transliterator;
};

} // namespace

QString toSimplified(const QString &text)
{
    static SharedTransliterator transliterator("Hant-Hans");
    return transliterator.apply(text);
}

QString toTraditional(const QString &text)
{
    static SharedTransliterator transliterator("Hans-Hant");
    return transliterator.apply(text);
}

QString toLatin(const QString &text)
{
    static SharedTransliterator transliterator("Any-Latin");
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
