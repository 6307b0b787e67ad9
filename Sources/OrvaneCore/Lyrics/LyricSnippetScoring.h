#pragma once

#include "OrvaneCore/Lyrics/LyricLine.h"
#include "OrvaneCore/Lyrics/MusicPlatformTypes.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// How well lyric fragments heard in a stream clip fit a candidate song's
// timed lyrics, where in the song the clip began, and which of several
// fitting candidates to prefer. Pure functions.
namespace LyricSnippetScoring {

// One, two or three consecutive lyric lines joined without separator,
// stamped with the time of the first.
struct LyricWindow
{
    double time = 0;
    QString text;

    bool operator==(const LyricWindow &) const = default;
};

struct SnippetMatch
{
    double score = 0;                          // weighted score of the best fragment
    std::optional<LyricSnippet> matchedSnippet; // the best fragment
    int matchCount = 0;                         // fragments whose raw score reached 0.55
};

// Fragments below this raw score do not count as matches.
inline constexpr double matchThreshold = 0.55;

// For each line: the line alone, with the next, and with the next two.
QList<LyricWindow> buildLyricWindows(const QList<LyricLine> &lines);
// Every pair of adjacent characters, duplicates kept; none below 2 characters.
QStringList makeBigrams(const QString &text);
// The larger of the Dice coefficient and 0.85 × the containment of the two
// texts' bigram multisets, in 0...1.
double bigramDiceScore(const QString &lhs, const QString &rhs);

// The best-fitting fragment of `snippets` in the LRC `lyrics`. Fragments of
// fewer than 6 characters (in comparison form) are not scored.
SnippetMatch bestSnippetMatchScore(const QString &lyrics, const QList<LyricSnippet> &snippets);
// Seconds into the song at the clip's start, from where the fragment fits
// the lyrics best; none without a start time or without a good fit.
std::optional<double> estimateSongOffsetAtClipStart(const QString &lyrics, const LyricSnippet &matchedSnippet);

// How well a candidate fits the station's stream title ("Artist - Title"),
// in 0...1; 0 without a stream title.
double scoreCandidateAgainstMetadata(const QString &title, const QString &artist,
                                     const std::optional<QString> &streamTitle);

// Whether `a` should come before `b`: more matched fragments, then a studio
// version over a live or show one, then a clearly higher confidence (by 0.02
// or more), then a better fit with the stream title, then the earlier search
// result.
bool comesBefore(const LyricResolvedSong &a, const LyricResolvedSong &b, const std::optional<QString> &streamTitle);

// The songs ordered by comesBefore. Confidences closer than 0.02 count as
// equal, so the rule is not transitive (0.80, 0.81 and 0.83 can form a
// cycle); the songs are taken in search-result order and each is inserted
// before the first song it comes before, which gives one fixed order for
// every input.
QList<LyricResolvedSong> sortedResolvedSongs(const QList<LyricResolvedSong> &songs,
                                             const std::optional<QString> &streamTitle);

} // namespace LyricSnippetScoring
