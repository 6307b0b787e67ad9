#pragma once

#include "OrvaneCore/Support/KeyValueStore.h"

#include <QString>
#include <QStringList>

// The listener's recent station-search terms, newest first: trimmed, never
// empty, no two equal when letter case is ignored (accents still count), at
// most `limit` of them. Construction, recording and loading keep these rules.
class SearchHistoryStore
{
public:
    static inline const QString defaultsKey = QStringLiteral("search_history");

    // A limit below 1 counts as 1. Of terms equal ignoring case, the first
    // (newest) is kept with its spelling.
    SearchHistoryStore(const QStringList &terms, int limit);

    const QStringList &terms() const { return m_terms; }
    int limit() const { return m_limit; }

    // Puts the trimmed term at the front in the spelling given, replacing any
    // stored term equal to it ignoring case; a blank term changes nothing.
    void record(const QString &term);
    // Removes the terms exactly equal to `term` (as stored: no trimming, case
    // sensitive).
    void remove(const QString &term);
    void clear();

    // The value under `key` as a list of texts; anything else loads as empty.
    static SearchHistoryStore load(const KeyValueStore &defaults, const QString &key, int limit);
    void save(KeyValueStore &defaults, const QString &key) const;

    bool operator==(const SearchHistoryStore &) const = default;

private:
    QStringList m_terms;
    int m_limit = 1;
};
