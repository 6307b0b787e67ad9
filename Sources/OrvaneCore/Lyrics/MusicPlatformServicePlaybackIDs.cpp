// Playback ids: which platform songs match a recognised song, best first,
// and whether each can be played there.

#include "OrvaneCore/Lyrics/MusicPlatformService.h"

#include "OrvaneCore/Lyrics/LyricCandidateRanking.h"
#include "OrvaneCore/Lyrics/NetEaseSearchResolver.h"

#include <algorithm>

namespace {

QString availabilityName(MusicPlatformPlaybackAvailability availability)
{
    // There is no default case, so a compiler can warn when an enumerator is added without a name.
    // The empty string after the switch covers a value outside the enumeration.
    switch (availability) {
    case MusicPlatformPlaybackAvailability::playable: return QStringLiteral("playable");
    case MusicPlatformPlaybackAvailability::preview: return QStringLiteral("preview");
    case MusicPlatformPlaybackAvailability::unavailable: return QStringLiteral("unavailable");
    }
    return {};
}

// Keeps the order of the matches, so the first id is still the best one.
QStringList songIDs(const QList<MusicPlatformPlaybackMatch> &matches)
{
    QStringList ids;
    for (const MusicPlatformPlaybackMatch &match : matches)
        ids.append(match.songID);
    return ids;
}

// A kept QQ Music result with what orders it.
struct RankedMatch
{
    MusicPlatformPlaybackMatch match;
    // The result of playbackTitleMatchPriority, from 0 to 100; higher goes first.
    int titlePriority = 0;
    // Index in the search answer, used as the last tie-break; lower goes first.
    qsizetype position = 0;
};

} // namespace

// Tells three outcomes apart: at least one match, no candidates at all, and candidates of which
// none was kept. The last one names the first candidate, so the log shows what the search offered
// instead.
QString MusicPlatformService::playbackResolutionLogDetails(const QString &idMode,
                                                           const QList<MusicSearchCandidate> &candidates,
                                                           const QList<MusicPlatformPlaybackMatch> &matches)
{
    QString details = QStringLiteral("idMode=%1, 候选=%2, 匹配=%3").arg(idMode).arg(candidates.size()).arg(matches.size());
    if (!matches.isEmpty()) {
        return details + QStringLiteral(", 结果=完全匹配命中, 首选ID=") + matches.first().songID
               + QStringLiteral(", 可用性=") + availabilityName(matches.first().availability);
    }
    if (candidates.isEmpty())
        return details + QStringLiteral(", 结果=无搜索候选");
    // first() needs a non-empty list, which the return just above ensures.
    const MusicSearchCandidate &first = candidates.first();
    return details + QStringLiteral(", 结果=未完全匹配, 首个候选='") + loggable(first.title) + QStringLiteral("'/'")
           + loggable(first.artist) + QStringLiteral("', 可用性=") + availabilityName(first.playbackAvailability);
}

// Grades a title for sorting: 100 for equal normalised titles, 90 for equal pinyin keys, 40 when
// one contains the other, 20 for similar keys and 0 otherwise. Containment is tested before the
// keys, so 90 is reached only when neither title contains the other, as with 后来 and a Latin
// spelling of it.
int MusicPlatformService::playbackTitleMatchPriority(const QString &queryTitle, const QString &candidateTitle)
{
    const QString query = SongTextMatcher::normalizeString(queryTitle, true);
    const QString candidate = SongTextMatcher::normalizeString(candidateTitle, true);
    // An empty title would be contained in every other and earn 40, so it is graded 0 first.
    if (query.isEmpty() || candidate.isEmpty())
        return 0;
    if (query == candidate)
        return 100;
    if (query.contains(candidate) || candidate.contains(query))
        return 40;
    const QString queryKey = SongTextMatcher::pinyinKey(query);
    const QString candidateKey = SongTextMatcher::pinyinKey(candidate);
    if (queryKey == candidateKey)
        return 90;
    if (SongTextMatcher::isPinyinSimilar(queryKey, candidateKey))
        return 20;
    // Zero does not reject a song. Whether it is kept was decided by the matcher; this grade only
    // puts it behind the others.
    return 0;
}

// Serves two kinds of QQ Music id with the same search, filter and order; usesDesktopPlaybackID
// chooses which id the matches carry. The order of the returned list is part of the result, best
// first.
QCoro::Task<QList<MusicPlatformPlaybackMatch>>
MusicPlatformService::findQQMusicPlaybackMatches(QString title, QString artist, MatchStrictness strictness,
                                                 bool usesDesktopPlaybackID)
{
    co_await refreshArtistAliasRegistry();
    const Timestamp start = m_clock->now();
    const QList<MusicSearchCandidate> results = co_await searchQQSongs(title + QLatin1Char(' ') + artist, 5, 1);

    QList<RankedMatch> kept;
    for (qsizetype position = 0; position < results.size(); ++position) {
        const MusicSearchCandidate &result = results.at(position);
        // Songs marked unavailable go before any ranking, while previews stay and compete. The
        // cheap availability test stands first, so the matcher is not run for songs that are
        // dropped anyway.
        if (result.playbackAvailability == MusicPlatformPlaybackAvailability::unavailable
            || !m_matcher.isMatch(title, artist, result.title, result.artist, strictness))
            continue;
        QString id;
        // A result that lacks the requested kind of id is skipped rather than given the other
        // kind, so one list never mixes the two.
        if (usesDesktopPlaybackID) {
            if (!result.playbackID || result.playbackID->isEmpty())
                continue;
            id = *result.playbackID;
        } else {
            // An entry without a mid names no song for the library actions.
            if (!LyricCandidateRanking::isUsableSongMid(result.id))
                continue;
            id = result.id;
        }
        kept.append(RankedMatch{MusicPlatformPlaybackMatch{id, result.playbackAvailability},
                                playbackTitleMatchPriority(title, result.title), position});
    }
    // Title grade decides first, then availability, then search position. A song graded 100 at
    // position 3 goes ahead of one graded 90 at position 0; of two graded 100 with equal
    // availability, at positions 1 and 4, the one at 1 goes first.
    std::stable_sort(kept.begin(), kept.end(), [](const RankedMatch &a, const RankedMatch &b) {
        if (a.titlePriority != b.titlePriority)
            return a.titlePriority > b.titlePriority;
        // Compares the enumerators by value, which makes their order in the declaration part of
        // this ranking: reordering them changes which song is offered first.
        if (a.match.availability != b.match.availability)
            return a.match.availability < b.match.availability;
        return a.position < b.position;
    });
    QList<MusicPlatformPlaybackMatch> matches;
    for (const RankedMatch &entry : kept)
        matches.append(entry.match);

    const QString idMode = usesDesktopPlaybackID ? QStringLiteral("desktopSongID") : QStringLiteral("songmid");
    // Receives the unfiltered results next to the kept matches, so the log can tell an empty
    // search from one whose hits were all refused.
    logTiming(QStringLiteral("QQ 播放ID解析"), start, playbackResolutionLogDetails(idMode, results, matches));
    co_return matches;
}

// Asks for mids, so entries without a usable one are missing from the list. Availability is
// dropped; callers that need it have to use a function returning matches.
QCoro::Task<QStringList> MusicPlatformService::findQQMusicIDs(QString title, QString artist,
                                                              MatchStrictness strictness)
{
    co_return songIDs(co_await findQQMusicPlaybackMatches(std::move(title), std::move(artist), strictness, false));
}

// The same look-up with the desktop playback id, so its ids are not interchangeable with those of
// findQQMusicIDs.
QCoro::Task<QStringList> MusicPlatformService::findQQMusicDesktopPlaybackIDs(QString title, QString artist,
                                                                             MatchStrictness strictness)
{
    co_return songIDs(co_await findQQMusicPlaybackMatches(std::move(title), std::move(artist), strictness, true));
}

// Keeps the availability beside each desktop id, so a caller can tell a full song from a preview.
QCoro::Task<QList<MusicPlatformPlaybackMatch>>
MusicPlatformService::findQQMusicDesktopPlaybackMatches(QString title, QString artist, MatchStrictness strictness)
{
    co_return co_await findQQMusicPlaybackMatches(std::move(title), std::move(artist), strictness, true);
}

QCoro::Task<QStringList> MusicPlatformService::findNetEaseIDs(QString title, QString artist,
                                                              MatchStrictness strictness)
{
    co_return songIDs(co_await findNetEasePlaybackMatches(std::move(title), std::move(artist), strictness));
}

// Follows the QQ Music look-up but with a single kind of id, so no kept result is lost for want of
// one. The grade comes from NetEaseSearchResolver and takes in artist and album as well as the
// title.
QCoro::Task<QList<MusicPlatformPlaybackMatch>>
MusicPlatformService::findNetEasePlaybackMatches(QString title, QString artist, MatchStrictness strictness)
{
    co_await refreshArtistAliasRegistry();
    const Timestamp start = m_clock->now();
    const QList<MusicSearchCandidate> results = co_await searchNetEaseSongs(title + QLatin1Char(' ') + artist, 5);

    QList<std::pair<MusicSearchCandidate, int>> kept;
    for (const MusicSearchCandidate &result : results) {
        if (result.playbackAvailability == MusicPlatformPlaybackAvailability::unavailable
            || !m_matcher.isMatch(title, artist, result.title, result.artist, strictness))
            continue;
        kept.append({result, NetEaseSearchResolver::matchPriority(title, artist, result.title, result.artist,
                                                                   result.album)});
    }
    // Availability takes no part in this order, unlike for QQ Music. Equal grades fall back to the
    // id, compared as text, so "1000" goes before "999"; the order of equals thus does not depend
    // on how the platform sorted its answer.
    std::stable_sort(kept.begin(), kept.end(), [](const auto &a, const auto &b) {
        if (a.second != b.second)
            return a.second > b.second;
        return a.first.id < b.first.id;
    });
    QList<MusicPlatformPlaybackMatch> matches;
    for (const auto &[result, priority] : kept)
        matches.append(MusicPlatformPlaybackMatch{result.id, result.playbackAvailability});

    logTiming(QStringLiteral("网易云播放ID解析"), start,
              playbackResolutionLogDetails(QStringLiteral("songid"), results, matches));
    co_return matches;
}
