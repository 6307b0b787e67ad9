// Songs identified from lyric fragments heard in a clip of the stream.

#include "OrvaneCore/Lyrics/MusicPlatformService.h"

#include "OrvaneCore/Lyrics/LyricCandidateRanking.h"
#include "OrvaneCore/Lyrics/LyricSnippetScoring.h"
#include "OrvaneCore/Support/Text.h"
#include "OrvaneCore/Support/UnicodeRegex.h"

#include <QSet>

#include <algorithm>

namespace {

// Title, artist and album (the title when there is none), lower case, only
// Han, Latin and decimal digits.
QString resultKey(const LyricResolvedSong &song)
{
    static const UnicodeRegex dropped(QStringLiteral("[^\\p{Han}\\p{Latin}\\p{Nd}]"));
    const auto form = [](const QString &text) { return dropped.replaceAll(text.toLower(), QString()); };
    // The pattern drops colons, so "::" cannot occur inside a part and the three parts cannot run
    // into one another.
    return form(song.title) + QStringLiteral("::") + form(song.artist) + QStringLiteral("::")
           + form(song.album.value_or(song.title));
}

} // namespace

// Searches by fragment, then confirms each song by scoring its full lyrics against the fragments,
// so a search hit alone is never enough. Names are tidied only after that check, and the sorted
// list is cleared of repeats last.
QCoro::Task<QList<LyricResolvedSong>>
MusicPlatformService::resolveSongsFromLyricSnippets(QList<LyricSnippet> snippets,
                                                    std::optional<QString> currentStreamTitle)
{
    QList<LyricSnippet> kept;
    for (const LyricSnippet &snippet : snippets) {
        // At least six characters must remain after normalising; shorter fragments are ignored
        // both as queries and for scoring.
        if (Text::graphemeCount(normalizedLyricSearchText(snippet.text)) > 5)
            kept.append(snippet);
    }
    if (kept.isEmpty())
        co_return QList<LyricResolvedSong>();

    // Up to three fragments as queries, each searched once, one request at a
    // time.
    QList<MusicSearchCandidate> candidates;
    QStringList searched;
    // The limit counts fragments and not searches, so a repeat among the first three uses up its
    // place and a fourth is not tried.
    for (qsizetype i = 0; i < std::min<qsizetype>(kept.size(), 3); ++i) {
        const QString query = compactLyricQuery(kept.at(i).text);
        const QString key = normalizedLyricSearchText(query);
        if (searched.contains(key))
            continue;
        searched.append(key);
        candidates += co_await searchQQSongCandidates(query, 6);
        candidates += co_await searchNetEaseSongCandidates(query, 6);
    }

    // One song found on both platforms is fetched once, where found first.
    QList<MusicSearchCandidate> unique;
    QSet<QString> songs;
    for (const MusicSearchCandidate &candidate : candidates) {
        const QString key = SongTextMatcher::normalizeString(candidate.title, true) + QStringLiteral("::")
                            + SongTextMatcher::normalizeString(candidate.artist, false);
        if (songs.contains(key))
            continue;
        songs.insert(key);
        unique.append(candidate);
    }

    QList<LyricResolvedSong> results;
    // At most 12 songs are downloaded. index is the place in unique and goes into the result, so
    // skipped songs leave gaps in the numbering.
    for (qsizetype index = 0; index < std::min<qsizetype>(unique.size(), 12); ++index) {
        const MusicSearchCandidate candidate = unique.at(index);
        const std::optional<QString> lyrics = co_await fetchCandidateLyrics(candidate);
        if (!lyrics)
            continue;
        // Scored against all kept fragments, including those beyond the three that were searched.
        const LyricSnippetScoring::SnippetMatch match = LyricSnippetScoring::bestSnippetMatchScore(*lyrics, kept);
        // This test also guards the dereferences of matchedSnippet below.
        if (!match.matchedSnippet || match.score < LyricSnippetScoring::matchThreshold)
            continue;

        // Conversion comes before cleaning because the patterns in cleanTitle are written in
        // simplified characters: （現場） is recognised only once it has become （现场）.
        QString title = cleanTitle(toSimplifiedChinese(candidate.title));
        QString artist = toSimplifiedChinese(candidate.artist);
        const QString album = cleanAlbum(toSimplifiedChinese(candidate.album.value_or(QString())));
        if (isPinyinOrRomanized(title)) {
            // Replaces the names only; the lyrics stay those of the candidate, and without a find
            // the Latin title is kept.
            if (const auto chinese = co_await fetchChineseMetadata(title, artist)) {
                title = chinese->first;
                artist = chinese->second;
            }
        }
        results.append(LyricResolvedSong{
            title, artist, album.isEmpty() ? std::nullopt : std::optional<QString>(album), *lyrics,
            match.matchedSnippet->text, match.score,
            LyricSnippetScoring::estimateSongOffsetAtClipStart(*lyrics, *match.matchedSnippet),
            toString(toLyricPlatform(candidate.platform)), index, match.matchCount, candidate.artworkURL,
            candidate.releaseDate});
    }

    QList<LyricResolvedSong> ordered;
    QSet<QString> seen;
    // A second removal of repeats is needed because conversion, cleaning and the Chinese names can
    // make two candidates equal that differed before. It follows the sort, so the better placed
    // one survives.
    for (LyricResolvedSong &song : LyricSnippetScoring::sortedResolvedSongs(results, currentStreamTitle)) {
        const QString key = resultKey(song);
        if (seen.contains(key))
            continue;
        seen.insert(key);
        ordered.append(std::move(song));
    }
    co_return ordered;
}

// With no stream title to weigh in the sorting, takes the first song of the ordered list.
QCoro::Task<std::optional<LyricResolvedSong>>
MusicPlatformService::resolveSongFromLyricSnippets(QList<LyricSnippet> snippets)
{
    const QList<LyricResolvedSong> songs = co_await resolveSongsFromLyricSnippets(std::move(snippets), std::nullopt);
    if (songs.isEmpty())
        co_return std::nullopt;
    co_return songs.first();
}
