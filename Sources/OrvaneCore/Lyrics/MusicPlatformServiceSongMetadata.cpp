// Album, artwork and release date of a recognised song.

#include "OrvaneCore/Lyrics/MusicPlatformService.h"

#include "OrvaneCore/Lyrics/PlatformJson.h"
#include "OrvaneCore/Support/Errors.h"
#include "OrvaneCore/Support/Log.h"
#include "OrvaneCore/Support/OutsideNumber.h"
#include "OrvaneCore/Support/Text.h"

#include <algorithm>

namespace {

// Pairs a search result with its match score. Only results that matched at least one strictness
// row are stored, so a stored priority lies between 20 (fuzzy, no bonus) and 72 (strict 60, plus
// 8, plus 4).
struct ScoredCandidate
{
    MusicSearchCandidate candidate;
    int priority = 0;
};

// Higher priority; then a dated candidate; then QQ Music; then the earlier
// date; then the smaller id. Equal keys keep their list order.
bool comesFirst(const ScoredCandidate &a, const ScoredCandidate &b)
{
    if (a.priority != b.priority)
        return a.priority > b.priority;
    const auto &aDate = a.candidate.releaseDate;
    const auto &bDate = b.candidate.releaseDate;
    // A known date outranks the platform preference: with both at 68, a dated NetEase song goes
    // before an undated QQ Music song.
    if (aDate.has_value() != bDate.has_value())
        return aDate.has_value();
    if (a.candidate.platform != b.candidate.platform)
        return a.candidate.platform == MusicSearchPlatform::qqMusic;
    // From here on either both dates are set or both are missing, so testing aDate alone also
    // makes reading *bDate valid.
    if (aDate && *aDate != *bDate)
        return *aDate < *bDate;
    return a.candidate.id < b.candidate.id;
}

// Apple Music ids are decimal numbers.
bool isAppleMusicID(const QString &id)
{
    // std::all_of is true for an empty range, hence the separate isEmpty test. The plain range
    // check admits ASCII digits only, while QChar::isDigit would also accept digits of other
    // scripts.
    return !id.isEmpty() && std::all_of(id.cbegin(), id.cend(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

} // namespace

// Searches both platforms with one keyword, scores each result against the wanted song and answers
// from the best one alone. Fields are not merged across candidates, so a missing artwork stays
// missing even if the runner-up has one. Nothing is returned only when no candidate matched; a
// match may still carry no date.
QCoro::Task<std::optional<MusicPlatformResolvedSongMetadata>>
MusicPlatformService::resolveSongMetadataFromChinesePlatforms(QString title, QString artist,
                                                              std::optional<QString> album)
{
    co_await refreshArtistAliasRegistry();
    const QString keyword = title + QLatin1Char(' ') + artist;
    // QCoro tasks start running when they are called, so both searches are under way before the
    // first co_await. Awaiting each call directly would run them one after the other.
    auto qqSearch = searchQQSongCandidates(keyword, 8);
    auto netEaseSearch = searchNetEaseSongCandidates(keyword, 8);
    QList<MusicSearchCandidate> candidates = co_await std::move(qqSearch);
    candidates += co_await std::move(netEaseSearch);

    // Ordered from strictest to loosest because the loop stops at the first match. The steps of 20
    // exceed the largest bonus of 12, so a bonus only orders songs within a row: a title-only
    // match reaches at most 40 + 8 + 4 = 52, below a bare strict match at 60.
    static constexpr std::pair<MatchStrictness, int> rows[] = {
        {MatchStrictness::strict, 60}, {MatchStrictness::titleOnly, 40}, {MatchStrictness::fuzzy, 20}};
    const std::optional<QString> wantedAlbum =
        album ? std::optional<QString>(SongTextMatcher::normalizeString(*album, true)) : std::nullopt;

    QList<ScoredCandidate> scored;
    for (const MusicSearchCandidate &candidate : candidates) {
        int priority = 0;
        for (const auto &[strictness, value] : rows) {
            if (m_matcher.isMatch(title, artist, candidate.title, candidate.artist, strictness)) {
                priority = value;
                break;
            }
        }
        if (priority == 0)
            continue;
        // Not being a live or show version weighs more than album agreement: a strict studio match
        // without the album scores 68, a strict live match with it 64.
        if (!SongTextMatcher::isLiveOrShow(candidate.title))
            priority += 8;
        if (wantedAlbum && candidate.album && *wantedAlbum == SongTextMatcher::normalizeString(*candidate.album, true))
            priority += 4;
        scored.append(ScoredCandidate{candidate, priority});
    }
    std::stable_sort(scored.begin(), scored.end(), comesFirst);
    if (scored.isEmpty())
        co_return std::nullopt;

    const MusicSearchCandidate &best = scored.first().candidate;
    co_return MusicPlatformResolvedSongMetadata{Text::nonBlank(best.album), Text::nonBlank(best.artworkURL),
                                                best.releaseDate};
}

// The two Chinese platforms answer first; iTunes is asked only when they gave no date and an id is
// present. Album and artwork never come from iTunes. Whenever that fallback yields nothing, the
// platforms' answer is returned unchanged, which may itself be empty.
QCoro::Task<std::optional<MusicPlatformResolvedSongMetadata>>
MusicPlatformService::resolveSongMetadata(QString title, QString artist, std::optional<QString> album,
                                          std::optional<QString> appleMusicID)
{
    std::optional<MusicPlatformResolvedSongMetadata> platforms =
        co_await resolveSongMetadataFromChinesePlatforms(std::move(title), std::move(artist), std::move(album));
    // Only the date decides here: a dated answer without album or artwork is final.
    if (platforms && platforms->releaseDate)
        co_return platforms;
    const std::optional<QString> id = Text::nonBlank(appleMusicID);
    if (!id)
        co_return platforms;
    const std::optional<Timestamp> date = co_await fetchReleaseDateFromiTunes(*id);
    if (!date)
        co_return platforms;
    // Also reached when neither platform matched; the result then holds just the date.
    co_return MusicPlatformResolvedSongMetadata{platforms ? platforms->albumName : std::nullopt,
                                                platforms ? platforms->artworkURL : std::nullopt, date};
}

// Follows the same order of sources as resolveSongMetadata but hands out only the date. The album
// serves solely to rank the candidates.
QCoro::Task<std::optional<Timestamp>> MusicPlatformService::resolveReleaseDate(QString title, QString artist,
                                                                               std::optional<QString> album,
                                                                               std::optional<QString> appleMusicID)
{
    const std::optional<MusicPlatformResolvedSongMetadata> platforms =
        co_await resolveSongMetadataFromChinesePlatforms(std::move(title), std::move(artist), std::move(album));
    if (platforms && platforms->releaseDate)
        co_return platforms->releaseDate;
    const std::optional<QString> id = Text::nonBlank(appleMusicID);
    if (!id)
        co_return std::nullopt;
    co_return co_await fetchReleaseDateFromiTunes(*id);
}

// Looks the song up by id and reads the first result's date. Each failure ends in an empty answer,
// so callers cannot tell a failed request from a song without a date; only load and JSON errors
// are logged.
QCoro::Task<std::optional<Timestamp>> MusicPlatformService::fetchReleaseDateFromiTunes(QString appleMusicID)
{
    // The id goes into the address as it is, so only a decimal number may.
    const QString id = Text::trimmed(appleMusicID);
    if (!isAppleMusicID(id))
        co_return std::nullopt;
    // Digits only: percent-encoding leaves the id as it is.
    const std::optional<Http::Request> request = MusicPlatformRequests::request(
        MusicPlatformRequests::address(m_endpoints.iTunesLookup, QStringLiteral("/lookup"),
                                       {{QStringLiteral("id"), id}, {QStringLiteral("country"), QStringLiteral("CN")}}),
        std::chrono::seconds(60));
    if (!request)
        co_return std::nullopt;

    const Answer answer = co_await load(*request);
    // Load and parse errors share one variable so that both reach the same log line. After a
    // failed load the body is not parsed.
    std::optional<QString> failure = answer.failure;
    QJsonValue document;
    if (!failure) {
        try {
            document = PlatformJson::parse(answer.body);
        } catch (const DecodingError &error) {
            failure = error.description();
        }
    }
    if (failure) {
        qCCritical(lcLyrics, "iTunes 日期拉取失败 - %s", qUtf8Printable(*failure));
        co_return std::nullopt;
    }
    const auto top = PlatformJson::object(document);
    const auto results = top ? PlatformJson::objectList(top->value(u"results")) : std::nullopt;
    // An answer of another shape ends here without a log line. The isEmpty test must come before
    // first(), which requires a non-empty list.
    if (!results || results->isEmpty())
        co_return std::nullopt;
    const auto releaseDate = PlatformJson::string(results->first().value(u"releaseDate"));
    if (!releaseDate)
        co_return std::nullopt;
    const std::optional<Timestamp> date = Timestamp::fromIso8601(*releaseDate);
    if (!date)
        co_return std::nullopt;
    co_return OutsideNumber::plausibleDate(*date, u"iTunes releaseDate");
}
