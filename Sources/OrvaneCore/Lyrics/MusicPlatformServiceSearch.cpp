// The two song searches every look-up starts from.

#include "OrvaneCore/Lyrics/MusicPlatformService.h"

#include "OrvaneCore/Lyrics/NetEaseSearchResolver.h"
#include "OrvaneCore/Lyrics/QQMusicSearch.h"
#include "OrvaneCore/Support/Errors.h"
#include "OrvaneCore/Support/Log.h"
#include "OrvaneCore/Support/Text.h"

#include <algorithm>

namespace {

constexpr Text::FoldOptions ignoringCase{true, false, false};

// Accompaniment and instrumental versions carry no sung lyrics.
QList<MusicSearchCandidate> withoutInstrumentals(QList<MusicSearchCandidate> candidates)
{
    // Built once and kept for later calls; being static, the list can be used in the lambdas
    // without a capture. A marker counts anywhere in the title and only there, so "Song
    // (Instrumental)" is dropped while an album with that word has no effect.
    static const QStringList markers{QStringLiteral("伴奏"), QStringLiteral("Instrumental"), QStringLiteral("Inst."),
                                     QStringLiteral("Off Vocal")};
    candidates.removeIf([](const MusicSearchCandidate &candidate) {
        return std::any_of(markers.cbegin(), markers.cend(), [&](const QString &marker) {
            return Text::containsFolded(candidate.title, marker, ignoringCase);
        });
    });
    return candidates;
}

} // namespace

QCoro::Task<QList<MusicSearchCandidate>> MusicPlatformService::searchQQSongs(QString keyword, int limit, int page)
{
    // Copied into the parser, which runs only after the answer has arrived, so it does not depend
    // on the service's fields at that time.
    const QString images = m_endpoints.qqMusicImages;
    co_return co_await search(QStringLiteral("QQ 搜索"),
                              QQMusicSearch::makeSearchRequest(m_endpoints.qqMusicAPI, keyword, limit, page),
                              [images](const QByteArray &body) { return QQMusicSearch::parseAnswer(body, images); });
}

QCoro::Task<QList<MusicSearchCandidate>> MusicPlatformService::searchNetEaseSongs(QString keyword, int limit)
{
    // Converts NetEase songs to the candidate type shared with QQ Music. It always returns a list,
    // so the nullopt case in search does not arise for this platform.
    const auto parse = [](const QByteArray &body) -> std::optional<QList<MusicSearchCandidate>> {
        QList<MusicSearchCandidate> candidates;
        for (const NetEaseSearchSong &song : NetEaseSearchResolver::parseSongs(body)) {
            // The initialiser goes by position and has to follow the field order of
            // MusicSearchCandidate.
            candidates.append(MusicSearchCandidate{MusicSearchPlatform::netEase, song.id, std::nullopt, song.title,
                                                   song.artist, song.album, song.artworkURL, song.releaseDate,
                                                   song.playbackAvailability});
        }
        return candidates;
    };
    co_return co_await search(QStringLiteral("网易云搜索"),
                              NetEaseSearchResolver::makeSearchRequest(m_endpoints.netEaseSearch, keyword, limit, 0),
                              parse);
}

// Every kind of failure ends in an empty list, so callers need no error handling but cannot tell a
// failed search from one without hits; the difference is only in the log.
QCoro::Task<QList<MusicSearchCandidate>> MusicPlatformService::search(QString stage,
                                                                      std::optional<Http::Request> request,
                                                                      SearchParser parse)
{
    const Timestamp start = m_clock->now();
    if (!request) {
        qCCritical(lcLyrics, "%s请求构造失败", qUtf8Printable(stage));
        logTiming(stage, start, QStringLiteral("结果=请求构造失败"));
        co_return QList<MusicSearchCandidate>();
    }

    // The status is dereferenced below whenever failure is unset, so load has to supply one or the
    // other.
    const Answer answer = co_await load(*request);
    // Collects the text of a failed load or a decoding error, and both then leave through the
    // shared log call at the end. The other outcomes log for themselves and return early.
    QString failure;
    if (answer.failure) {
        failure = *answer.failure;
    } else if (*answer.status < 200 || *answer.status > 299) {
        qCCritical(lcLyrics, "%s失败 - HTTP %d", qUtf8Printable(stage), *answer.status);
        logTiming(stage, start, QStringLiteral("结果=HTTP %1").arg(*answer.status));
        co_return QList<MusicSearchCandidate>();
    } else {
        try {
            const std::optional<QList<MusicSearchCandidate>> candidates = parse(answer.body);
            // Nullopt means the body did not have the expected structure, whereas an empty list is
            // a valid answer and is logged as 结果=0.
            if (!candidates) {
                qCCritical(lcLyrics, "%s返回结构异常", qUtf8Printable(stage));
                logTiming(stage, start, QStringLiteral("结果=返回结构异常"));
                co_return QList<MusicSearchCandidate>();
            }
            logTiming(stage, start, QStringLiteral("结果=%1").arg(candidates->size()));
            co_return *candidates;
        } catch (const DecodingError &error) {
            failure = error.description();
        }
    }
    logRequestFailure(stage, failure, start);
    co_return QList<MusicSearchCandidate>();
}

// The filter runs after the platform has applied the limit, and nothing is fetched to fill the
// gaps: with a limit of 5 and two instrumentals among the hits, three candidates remain.
QCoro::Task<QList<MusicSearchCandidate>> MusicPlatformService::searchQQSongCandidates(QString keyword, int limit)
{
    co_return withoutInstrumentals(co_await searchQQSongs(std::move(keyword), limit, 1));
}

// Used for lyric look-ups; the playback look-ups call searchNetEaseSongs directly, so
// instrumentals remain available there.
QCoro::Task<QList<MusicSearchCandidate>> MusicPlatformService::searchNetEaseSongCandidates(QString keyword, int limit)
{
    co_return withoutInstrumentals(co_await searchNetEaseSongs(std::move(keyword), limit));
}
