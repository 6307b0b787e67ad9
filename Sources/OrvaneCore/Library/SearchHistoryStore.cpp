/*
 * Keeps a newest-first list of search terms and moves it to and from a key-value store. The
 * constructor and record() compare terms through caselessKey(), while remove() compares the stored
 * text itself. Loading goes through the constructor, so a stored list that is too long or holds
 * blanks or repeats is put in order on the way in.
 */
#include "OrvaneCore/Library/SearchHistoryStore.h"

#include "OrvaneCore/Support/Text.h"

#include <algorithm>

namespace {

// Caseless matching that also treats canonically equivalent texts as equal,
// without removing accents.
QString caselessKey(const QString &term)
{
    // Case folding can leave text that is no longer fully decomposed, so the result is normalised
    // a second time before keys are compared.
    return Text::folded(term.normalized(QString::NormalizationForm_D), Text::FoldOptions{true, false, false})
        .normalized(QString::NormalizationForm_D);
}

} // namespace

SearchHistoryStore::SearchHistoryStore(const QStringList &terms, int limit)
    : m_limit(std::max(limit, 1))
{
    QStringList keys;
    for (const auto &term : terms) {
        if (m_terms.size() >= m_limit)
            break;
        const QString trimmed = Text::trimmed(term);
        if (trimmed.isEmpty())
            continue;
        const QString key = caselessKey(trimmed);
        if (keys.contains(key))
            continue;
        keys.append(key);
        m_terms.append(trimmed);
    }
}

void SearchHistoryStore::record(const QString &term)
{
    const QString trimmed = Text::trimmed(term);
    if (trimmed.isEmpty())
        return;
    const QString key = caselessKey(trimmed);
    // The old spelling goes before the new one is added, so repeating a term at the limit pushes
    // nothing out: with limit 3, [a, b, c] and "B" give [B, a, c].
    m_terms.removeIf([&](const QString &stored) { return caselessKey(stored) == key; });
    m_terms.prepend(trimmed);
    if (m_terms.size() > m_limit)
        m_terms.resize(m_limit);
}

void SearchHistoryStore::remove(const QString &term)
{
    m_terms.removeAll(term);
}

void SearchHistoryStore::clear()
{
    m_terms.clear();
}

SearchHistoryStore SearchHistoryStore::load(const KeyValueStore &defaults, const QString &key, int limit)
{
    return SearchHistoryStore(defaults.stringListValue(key).value_or(QStringList()), limit);
}

void SearchHistoryStore::save(KeyValueStore &defaults, const QString &key) const
{
    defaults.setValue(key, m_terms);
}
