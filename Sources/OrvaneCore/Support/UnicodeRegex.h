#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

// A regular expression with ICU semantics: \p{Han}, \p{Latin}, \p{Nd},
// Unicode-aware \b \w \s \d, look-behind, inline flags such as (?i).
//
// The pattern is compiled once, when the object is built; a compiled pattern
// is immutable, so one object may be used from several threads at once (each
// call makes its own matcher). Positions are QString (UTF-16) offsets.
class UnicodeRegex
{
public:
    enum class Option { none, caseInsensitive };

    struct Match
    {
        // Group 0 is the whole match. A group that took no part in the match
        // has start -1 and an empty text.
        QList<qsizetype> starts;
        QList<qsizetype> ends;
        QStringList texts;

        qsizetype start(int group = 0) const { return starts.value(group, -1); }
        qsizetype end(int group = 0) const { return ends.value(group, -1); }
        QString captured(int group = 0) const { return texts.value(group); }
        bool hasCaptured(int group) const { return start(group) >= 0; }
    };

    explicit UnicodeRegex(const QString &pattern, Option option = Option::none);
    ~UnicodeRegex();
    UnicodeRegex(const UnicodeRegex &) = delete;
    UnicodeRegex &operator=(const UnicodeRegex &) = delete;

    // False when the pattern did not compile; every query then finds nothing
    // and replaceAll returns the text unchanged.
    bool isValid() const { return m_pattern != nullptr; }

    // The first match anywhere in the text.
    std::optional<Match> firstMatch(const QString &text) const;
    // Every match, left to right, not overlapping.
    QList<Match> allMatches(const QString &text) const;
    bool containsMatch(const QString &text) const;
    // A match that begins at the very start of the text (it need not reach
    // its end).
    std::optional<Match> matchAtStart(const QString &text) const;
    // True when the whole text matches.
    bool matchesWhole(const QString &text) const;
    // Every match replaced by `replacement`, taken literally ("$" and "\" have
    // no special meaning).
    QString replaceAll(const QString &text, const QString &replacement) const;

private:
    struct Compiled;
    std::unique_ptr<const Compiled> m_pattern;
};
