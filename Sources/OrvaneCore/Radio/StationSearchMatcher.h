#pragma once

#include "OrvaneCore/Radio/Station.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// Decides which of the stations the directory returns for a search match what
// the listener typed, and in which order they are shown; proposes the terms of
// a second, looser search when nothing matches.
//
// Traditional and Simplified Chinese compare alike; case, accents and
// full-width forms are folded; Chinese qualifiers such as "中文" become
// optional when the query also names a Latin-script station. Counts, prefixes
// and edit distances are taken in user-perceived characters.
namespace StationSearchMatcher {

// Words that are worth a search of their own.
const QStringList &knownAnchors();
// Chinese qualifiers that may be left out of a query naming a Latin-script station.
const QStringList &optionalCJKQualifiers();

// Simplified, folded, lower-cased text in which every run of characters other
// than letters, marks and numbers is one space, without leading or trailing
// space.
QString normalizedSearchText(const QString &text);
QStringList tokens(const QString &text);
// The tokens of a query, without the optional Chinese qualifiers when a Latin
// word of two characters or more names the station (unless nothing would be left).
QStringList queryTokens(const QString &text);

bool containsASCIILetter(const QString &text);
bool containsCJK(const QString &text);
int levenshteinDistance(const QString &a, const QString &b);

// Lower is better; absent is no match. 0: the same text; 1: the candidate
// contains the whole query; from 10: every query word matched by some
// candidate word (0 exact, 1 contained, 5 to 7 a close spelling).
std::optional<int> score(const QString &candidate, const QString &query);

// The matching stations, best first (ties in input order), at most `limit`.
QList<Station> filteredStations(const QList<Station> &stations, const QString &query, int limit);

// The terms of the fuzzy second pass, in the order they are tried; the last
// is the empty text (the directory's most-clicked stations).
QStringList fallbackTerms(const QString &term);

} // namespace StationSearchMatcher
