#pragma once

#include "OrvaneCore/Lyrics/MusicSearchTypes.h"
#include "OrvaneCore/Lyrics/SongTextMatcher.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <utility>

// How the lyric look-up chooses among search results: which results may be
// the queried song, how well each one's metadata fits, how good a downloaded
// lyric text is, and which hit wins. Pure functions over a matcher (for the
// artist aliases).
namespace LyricCandidateRanking {

// The queried song's comparison forms, computed once per pass.
struct Query
{
    QString title;
    QString artist;
    QString normalizedTitle; // with bracketed notes removed
    bool liveOrShow = false;

    Query(QString title, QString artist);
};

// A candidate with its metadata priority.
using RankedCandidate = std::pair<MusicSearchCandidate, int>;

// An accompaniment, instrumental, DJ or remix version (case-insensitive).
bool isDerivative(const QString &text);
// The non-empty texts inside brackets of the trimmed title, in order.
QStringList titleSubtitles(const QString &title);
// A subtitle that names a different song rather than a version: at least six
// Chinese characters, no version, live or weak keyword.
bool isMeaningfulTitleSubtitle(const QString &text);
// 35 when the titles agree apart from brackets and the candidate's brackets
// hold a meaningful subtitle, else 0.
int meaningfulSubtitlePriority(const QString &queryTitle, const QString &candidateTitle);
// How well two artist fields agree, 0...1.
double artistMatchScore(const SongTextMatcher &matcher, const QString &queryArtist, const QString &resultArtist);
// Larger is better; a looser strictness never raises it.
int lyricCandidateMetadataPriority(const SongTextMatcher &matcher, const QString &queryTitle,
                                   const QString &queryArtist, const MusicSearchCandidate &candidate,
                                   MatchStrictness strictness);
int lyricCandidateMetadataPriority(const SongTextMatcher &matcher, const Query &query,
                                   const MusicSearchCandidate &candidate, MatchStrictness strictness);

// The candidates that may be the queried song (same liveness, a match at the
// strictness), with their priority, best first: higher priority, then NetEase
// Cloud Music, then the smaller id.
QList<RankedCandidate> rankedCandidates(const SongTextMatcher &matcher, const Query &query,
                                        const QList<MusicSearchCandidate> &candidates, MatchStrictness strictness);
// The first candidate of each platform and id, order kept. QQ Music entries
// without a usable mid are never the same hit: their numeric id decides.
QList<MusicSearchCandidate> uniqueLyricsCandidates(const QList<MusicSearchCandidate> &candidates);

// Timed LRC text scores above plain text; 0...420.
int lyricContentQualityScore(const QString &lyrics);
// Whether hit a is better than hit b.
bool isBetterLyricsHit(const LyricsSearchHit &a, const LyricsSearchHit &b);

// A search text made from a heard lyric: white space runs collapsed, at most
// eight words, a single long word cut to 18 characters.
QString compactLyricQuery(const QString &text);

// A QQ Music song mid that names a song: not empty and not "0" once trimmed.
bool isUsableSongMid(const QString &mid);

} // namespace LyricCandidateRanking
