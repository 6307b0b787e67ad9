// Lyrics: the search queries, the two passes, the downloads and the choice of
// the best hit.

#include "OrvaneCore/Lyrics/MusicPlatformService.h"

#include "OrvaneCore/Lyrics/LyricCandidateRanking.h"
#include "OrvaneCore/Lyrics/PlatformJson.h"
#include "OrvaneCore/Support/Errors.h"
#include "OrvaneCore/Support/Text.h"

#include <QUrl>

#include <algorithm>

namespace {

// An address that cannot be turned into a request is not handled here: the nullopt travels on to
// fetchLyricText, which then ends without loading anything.
std::optional<Http::Request> lyricRequest(const QString &address, const char *referer)
{
    return MusicPlatformRequests::request(address, std::chrono::seconds(60), referer,
                                          MusicPlatformRequests::plainUserAgent);
}

// An empty string counts as no lyrics, the same as a missing or non-string value, so the caller
// goes on to its next id or candidate instead of accepting a blank text.
std::optional<QString> nonEmptyString(const QJsonValue &value)
{
    if (value.isString() && !value.toString().isEmpty())
        return value.toString();
    return std::nullopt;
}

} // namespace

// The artist as given comes first, then one query for each alias, in the order the snapshot lists
// them. Comparison uses the normalised form while the query itself keeps its spelling.
// m_aliasSnapshot is dereferenced untested and must be set before the call.
QStringList MusicPlatformService::lyricSearchQueries(const QString &title, const QString &artist) const
{
    const QString first = title + QLatin1Char(' ') + artist;
    QStringList queries{first};
    QStringList seen{SongTextMatcher::normalizeString(first, false)};
    for (const QString &alias : m_aliasSnapshot->aliases(SongTextMatcher::normalizeString(artist, false))) {
        const QString query = title + QLatin1Char(' ') + alias;
        const QString key = SongTextMatcher::normalizeString(query, false);
        // An alias that normalises to the same text as the given artist or an earlier alias is
        // dropped here, which saves a search on both platforms.
        if (seen.contains(key))
            continue;
        seen.append(key);
        queries.append(query);
    }
    return queries;
}

// The fuzzy pass starts only when the strict one ended without lyrics, which includes the case
// where strict candidates existed but none of their downloads gave a text. Both passes run the
// same searches, since strictness affects the ranking and not the queries.
QCoro::Task<std::optional<LyricFetchResult>> MusicPlatformService::fetchLyricsResult(QString title, QString artist)
{
    // Awaited before the first pass because lyricSearchQueries reads the aliases without waiting
    // for anything. The clock starts afterwards, so the total logged at the end leaves this step
    // out.
    co_await refreshArtistAliasRegistry();
    const Timestamp flowStart = m_clock->now();
    log(QStringLiteral("歌词流程开始: title='") + loggable(title) + QStringLiteral("', artist='") + loggable(artist)
        + QLatin1Char('\''));

    for (const MatchStrictness strictness : {MatchStrictness::strict, MatchStrictness::fuzzy}) {
        const Timestamp passStart = m_clock->now();
        const QString stage = QStringLiteral("歌词匹配(") + logLabel(strictness) + QLatin1Char(')');
        const std::optional<LyricsSearchHit> hit = co_await fetchBestLyrics(title, artist, strictness);
        if (!hit) {
            logTiming(stage, passStart, QStringLiteral("结果=未命中"));
            continue;
        }
        logTiming(stage, passStart, QStringLiteral("结果=命中"));
        LyricFetchResult result;
        result.lyrics = hit->lyrics;
        // Only a strict hit names its song; a QQ Music entry without a mid
        // names none.
        const MusicSearchCandidate &candidate = hit->candidate;
        // The platform is tested first, so only QQ Music ids have to pass isUsableSongMid. When
        // the condition fails the lyrics are still returned, with the source left unset.
        if (strictness == MatchStrictness::strict
            && (candidate.platform == MusicSearchPlatform::netEase
                || LyricCandidateRanking::isUsableSongMid(candidate.id)))
            result.source = LyricSourceReference{toLyricPlatform(candidate.platform), candidate.id};
        logTiming(QStringLiteral("歌词总"), flowStart);
        co_return result;
    }
    log(QStringLiteral("所有渠道均未匹配到歌词"));
    logTiming(QStringLiteral("歌词总"), flowStart);
    co_return std::nullopt;
}

// Gives up the source reference; callers that need to know which song the text belongs to use
// fetchLyricsResult.
QCoro::Task<std::optional<QString>> MusicPlatformService::fetchLyrics(QString title, QString artist)
{
    const std::optional<LyricFetchResult> result = co_await fetchLyricsResult(std::move(title), std::move(artist));
    if (!result)
        co_return std::nullopt;
    co_return result->lyrics;
}

// Collects candidates from both platforms for every query, ranks them together, downloads the
// leading few and lets the texts themselves take part in the final choice. Returns nullopt both
// when nothing ranks and when no download yields a text.
QCoro::Task<std::optional<LyricsSearchHit>> MusicPlatformService::fetchBestLyrics(QString title, QString artist,
                                                                                  MatchStrictness strictness)
{
    const Timestamp searchStart = m_clock->now();
    QList<MusicSearchCandidate> qqMusic;
    QList<MusicSearchCandidate> netEase;
    for (const QString &query : lyricSearchQueries(title, artist)) {
        // Both platforms at once; the next query waits for both.
        auto qqSearch = searchQQSongCandidates(query, 5);
        auto netEaseSearch = searchNetEaseSongCandidates(query, 5);
        // QCoro tasks start running when they are called, so both searches are already under way
        // here and awaiting them one after the other does not make them sequential. The lists are
        // filled in query order whichever platform answers first.
        qqMusic += co_await std::move(qqSearch);
        netEase += co_await std::move(netEaseSearch);
    }
    // Several alias queries can return the same song, so repeats are removed before ranking. This
    // is done for each platform separately, and the counts logged next are those that remain.
    qqMusic = LyricCandidateRanking::uniqueLyricsCandidates(qqMusic);
    netEase = LyricCandidateRanking::uniqueLyricsCandidates(netEase);
    logTiming(QStringLiteral("歌词候选搜索"), searchStart,
              QStringLiteral("匹配=%1, QQ=%2, 网易云=%3").arg(logLabel(strictness)).arg(qqMusic.size()).arg(netEase.size()));

    const LyricCandidateRanking::Query query(title, artist);
    // QQ Music candidates are placed before NetEase ones in the list handed to the ranking.
    const QList<LyricCandidateRanking::RankedCandidate> ranked =
        LyricCandidateRanking::rankedCandidates(m_matcher, query, qqMusic + netEase, strictness);

    const Timestamp fetchStart = m_clock->now();
    // At most four candidates are downloaded: 7 ranked give 4, 2 give 2, and none skips the loop
    // and ends in nullopt. The template argument is spelled out because size() and the literal
    // have different types, which std::min cannot deduce.
    const qsizetype tried = std::min<qsizetype>(ranked.size(), 4);
    QList<LyricsSearchHit> hits;
    for (qsizetype i = 0; i < tried; ++i) {
        // The binding refers into ranked, which lives in the coroutine's frame and is not changed,
        // so candidate and priority stay valid across the download.
        const auto &[candidate, priority] = ranked.at(i);
        // Downloads run one at a time. One without lyrics is left out of the hits but still uses
        // up one of the four tries.
        const std::optional<QString> lyrics = co_await fetchCandidateLyrics(candidate);
        if (lyrics)
            hits.append(LyricsSearchHit{candidate, *lyrics, priority,
                                        LyricCandidateRanking::lyricContentQualityScore(*lyrics)});
    }
    logTiming(QStringLiteral("歌词内容拉取"), fetchStart,
              QStringLiteral("候选=%1, 命中=%2").arg(tried).arg(hits.size()));

    // The first text to arrive does not win; all hits are compared by isBetterLyricsHit. The sort
    // is stable, so hits it holds equal keep their ranked order.
    std::stable_sort(hits.begin(), hits.end(), LyricCandidateRanking::isBetterLyricsHit);
    if (hits.isEmpty())
        co_return std::nullopt;
    co_return hits.first();
}

// A NetEase candidate has one id to ask with. A QQ Music candidate may have two, and the second is
// tried when the mid is unusable or gave no text, so one candidate can cost two requests.
QCoro::Task<std::optional<QString>> MusicPlatformService::fetchCandidateLyrics(MusicSearchCandidate candidate)
{
    if (candidate.platform == MusicSearchPlatform::netEase)
        co_return co_await fetchNetEaseLyrics(candidate.id);
    if (LyricCandidateRanking::isUsableSongMid(candidate.id)) {
        if (std::optional<QString> lyrics = co_await fetchQQLyrics(QStringLiteral("songmid"), candidate.id))
            co_return lyrics;
    }
    if (candidate.playbackID && !candidate.playbackID->isEmpty())
        co_return co_await fetchQQLyrics(QStringLiteral("musicid"), *candidate.playbackID);
    co_return std::nullopt;
}

// The item name tells the service which kind of id the value is; fetchCandidateLyrics passes
// songmid with a mid and musicid with a playback id, and the two must not be mixed up.
QCoro::Task<std::optional<QString>> MusicPlatformService::fetchQQLyrics(QString queryItemName, QString value)
{
    using MusicPlatformRequests::QueryItem;
    QList<QueryItem> items{{queryItemName, value},
                           {QStringLiteral("format"), QStringLiteral("json")},
                           {QStringLiteral("nobase64"), QStringLiteral("1")}};
    items += MusicPlatformRequests::qqMusicWebPageItems();
    const QString address = MusicPlatformRequests::address(
        m_endpoints.qqMusicAPI, QStringLiteral("/lyric/fcgi-bin/fcg_query_lyric_new.fcg"), items);
    // An answer without a lyric string is a miss, not an error: it gives nullopt here and is
    // logged as 未命中 rather than as a failed request.
    const auto read = [](const QJsonValue &answer) -> std::optional<QString> {
        const auto object = PlatformJson::object(answer);
        return object ? nonEmptyString(object->value(u"lyric")) : std::nullopt;
    };
    co_return co_await fetchLyricText(lyricRequest(address, MusicPlatformRequests::qqMusicReferer),
                                      QStringLiteral("QQ 歌词拉取"), read);
}

QCoro::Task<std::optional<QString>> MusicPlatformService::fetchNetEaseLyrics(QString id)
{
    using MusicPlatformRequests::QueryItem;
    const QList<QueryItem> items{{QStringLiteral("id"), id},
                                 {QStringLiteral("lv"), QStringLiteral("1")},
                                 {QStringLiteral("kv"), QStringLiteral("1")},
                                 {QStringLiteral("tv"), QStringLiteral("-1")}};
    const QString address =
        MusicPlatformRequests::address(m_endpoints.netEaseLyrics, QStringLiteral("/api/song/lyric"), items);
    // NetEase nests the text one level deeper, as lyric inside lrc. If either object is absent or
    // the text is empty, the result is nullopt, as for QQ Music.
    const auto read = [](const QJsonValue &answer) -> std::optional<QString> {
        const auto object = PlatformJson::object(answer);
        const auto lrc = object ? PlatformJson::object(object->value(u"lrc")) : std::nullopt;
        return lrc ? nonEmptyString(lrc->value(u"lyric")) : std::nullopt;
    };
    co_return co_await fetchLyricText(lyricRequest(address, MusicPlatformRequests::netEaseLyricsReferer),
                                      QStringLiteral("网易云歌词拉取"), read);
}

// Shared by both platforms, which differ only in the request, the log label and the reader. The
// caller gets nullopt for a request that could not be built, a failed load, an unreadable body and
// an answer without lyrics; only the log tells the last three apart.
QCoro::Task<std::optional<QString>> MusicPlatformService::fetchLyricText(
    std::optional<Http::Request> request, QString stage, std::function<std::optional<QString>(const QJsonValue &)> read)
{
    if (!request)
        co_return std::nullopt;
    const Timestamp start = m_clock->now();
    const Answer answer = co_await load(*request);
    // The status is not examined: an answer in JSON is read whatever it is.
    if (!answer.failure) {
        try {
            // Parsing and reading share one try block, so a DecodingError from either is logged
            // and becomes nullopt. Other exception types are not caught here and pass to whoever
            // awaits the task.
            std::optional<QString> lyrics = read(PlatformJson::parse(answer.body));
            logTiming(stage, start, lyrics ? QStringLiteral("结果=命中") : QStringLiteral("结果=未命中"));
            co_return lyrics;
        } catch (const DecodingError &error) {
            logRequestFailure(stage, error.description(), start);
            co_return std::nullopt;
        }
    }
    // Reached only when the load itself failed, since both ways through the block above return;
    // that is why failure can be dereferenced.
    logRequestFailure(stage, *answer.failure, start);
    co_return std::nullopt;
}

QString MusicPlatformService::normalizedLyricSearchText(const QString &text)
{
    return SongTextMatcher::normalizedLyricSearchText(text);
}

QString MusicPlatformService::compactLyricQuery(const QString &text)
{
    return LyricCandidateRanking::compactLyricQuery(text);
}
