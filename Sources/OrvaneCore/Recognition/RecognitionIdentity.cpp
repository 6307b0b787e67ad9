/*
 * Builds the key by which two matches count as the same song. The "catalog:" and "weak:" prefixes
 * keep an id key from equalling a title key.
 */
#include "OrvaneCore/Recognition/RecognitionIdentity.h"

#include "OrvaneCore/Support/Text.h"

namespace {

// Letter case and full-width forms are folded; accents are kept.
QString foldedPart(const std::optional<QString> &text)
{
    return Text::trimmed(Text::folded(text.value_or(QString()), Text::FoldOptions{true, false, true}));
}

} // namespace

RecognitionIdentity RecognitionIdentity::make(const std::optional<QString> &id, const std::optional<QString> &title,
                                              const std::optional<QString> &artist)
{
    if (id) {
        const QString trimmedID = Text::trimmed(*id);
        // An id that trims to nothing counts as absent and falls through to the weak key, where a
        // missing title or artist becomes empty text.
        if (!trimmedID.isEmpty())
            return RecognitionIdentity{QStringLiteral("catalog:") + trimmedID, true};
    }
    return RecognitionIdentity{QStringLiteral("weak:") + foldedPart(title) + QStringLiteral("::") + foldedPart(artist),
                               false};
}
