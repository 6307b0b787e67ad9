/*
 * Completes a recognised song in a fixed order: names first, then album data, then lyrics, then
 * the lyric line at the match. Each step searches with what the earlier ones found, so the order
 * matters. The work is one coroutine on its own copy of the result, and the functions handed out
 * only bind its platforms and resolver. Stage times go to the recorder shared with the caller.
 */
#include "Recognition/PlatformEnrichment.h"

#include "OrvaneCore/Lyrics/LRCParser.h"
#include "OrvaneCore/Lyrics/LyricsPlaybackState.h"


namespace RecognitionEnrichments {

namespace {

// Takes the result by value so that the coroutine frame owns it until the task is awaited.
QCoro::Task<SongRecognitionResult> unchanged(SongRecognitionResult result, std::shared_ptr<RecognitionTimingRecorder>)
{
    co_return result;
}

// Makes an empty text and a missing one the same, so later tests need only ask whether the
// optional is set.
std::optional<QString> nonEmpty(const QString &text)
{
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

QCoro::Task<std::optional<LyricFetchResult>> resolveLocalLyrics(std::shared_ptr<MusicPlatformServicing> platforms,
                                                                 SongRecognitionResult current, QString title,
                                                                 QString artist,
                                                                 std::shared_ptr<RecognitionTimingRecorder> timing)
{
    // Lyrics that came with the hit win without a search, and no lyrics stage is recorded. The
    // current title, artist and album go along, so copying the answer back in enrich() leaves them
    // as they are.
    if (current.lyrics && !current.lyrics->isEmpty())
        co_return LyricFetchResult{*current.lyrics, current.lyricSource,     current.title,
                                   current.artist,  current.albumName, current.lyricsRulesetVersion};
    const Timestamp started = timing->now();
    std::optional<LyricFetchResult> found = co_await platforms->fetchLyricsResult(title, artist);
    timing->record(QStringLiteral("歌词搜索"), timing->now().secondsSince(started),
                   found ? QStringLiteral("结果=命中") : QStringLiteral("结果=未命中"));
    co_return found;
}

QCoro::Task<SongRecognitionResult> enrich(std::shared_ptr<MusicPlatformServicing> platforms,
                                          std::optional<ServerFirstLyricsResolver> resolver, SongRecognitionResult result,
                                          std::shared_ptr<RecognitionTimingRecorder> timing)
{
    const Timestamp started = timing->now();
    QStringList details;
    // Built before the names are rewritten below; later, the server would be asked for the cleaned
    // or translated names instead of the recognised ones.
    const ServerLyricsRequest request = serverLyricsRequest(result);

    const QString title1 = platforms->cleanTitle(platforms->toSimplifiedChinese(result.title));
    const QString artist1 = platforms->toSimplifiedChinese(result.artist);
    const QString album1 = platforms->cleanAlbum(platforms->toSimplifiedChinese(result.albumName.value_or(QString())));

    QString title2 = title1;
    QString artist2 = artist1;
    // One romanised name is enough for the lookup, and a hit replaces title and artist together,
    // so the two come from the same song. A miss keeps both.
    if (platforms->isPinyinOrRomanized(title1) || platforms->isPinyinOrRomanized(artist1)) {
        const std::optional<std::pair<QString, QString>> chinese = co_await platforms->fetchChineseMetadata(title1, artist1);
        if (chinese) {
            title2 = chinese->first;
            artist2 = chinese->second;
            details.append(QStringLiteral("中文元数据=命中"));
        } else {
            details.append(QStringLiteral("中文元数据=未命中"));
        }
    }
    result.title = title2;
    result.artist = artist2;
    result.albumName = nonEmpty(album1);

    if (result.albumName && result.artworkURL && result.releaseDate) {
        details.append(QStringLiteral("平台元数据=跳过"));
    } else {
        // The Apple Music ID goes along only while the release date is missing; with a date known,
        // the search runs on the names and album alone.
        const std::optional<QString> appleMusicID = result.releaseDate ? std::nullopt : result.appleMusicID;
        const std::optional<MusicPlatformResolvedSongMetadata> metadata =
            co_await platforms->resolveSongMetadata(title2, artist2, result.albumName, appleMusicID);
        details.append(metadata ? QStringLiteral("平台元数据=命中") : QStringLiteral("平台元数据=未命中"));
        // Fills gaps only: an album, artwork or date that the recognition brought is kept.
        if (metadata) {
            if (album1.isEmpty() && metadata->albumName)
                result.albumName = nonEmpty(platforms->cleanAlbum(platforms->toSimplifiedChinese(*metadata->albumName)));
            if (!result.artworkURL && metadata->artworkURL) {
                // Strict parsing still accepts relative addresses: "cover.jpg" is valid but has no
                // scheme, so the second test turns it down.
                const QUrl artwork(*metadata->artworkURL, QUrl::StrictMode);
                if (artwork.isValid() && !artwork.scheme().isEmpty())
                    result.artworkURL = artwork;
            }
            if (!result.releaseDate && metadata->releaseDate)
                result.releaseDate = metadata->releaseDate;
        }
    }
    // Recorded before the lyrics start, so the two stages do not overlap in the summary.
    timing->record(QStringLiteral("元数据补全"), timing->now().secondsSince(started),
                   details.isEmpty() ? std::nullopt : std::optional<QString>(details.join(QStringLiteral(", "))));

    // Captures the result as completed so far, so it must stay below the metadata step. It hands
    // copies to resolveLocalLyrics(), and nothing is searched until the resolver or the branch
    // below calls it.
    const auto local = [platforms, result, title2, artist2, timing]() {
        return resolveLocalLyrics(platforms, result, title2, artist2, timing);
    };
    // GCC 12 destroys the temporaries of a conditional operator around
    // co_await twice (heap corruption): one co_await per statement.
    std::optional<LyricFetchResult> lyrics;
    if (resolver)
        lyrics = co_await resolver->resolve(request, local);
    else
        lyrics = co_await local();

    if (lyrics) {
        result.lyrics = lyrics->lyrics;
        result.lyricSource = lyrics->source;
        // The lyrics' source may name the song differently; its title and artist win when present,
        // its album only when it is not empty.
        result.title = lyrics->title.value_or(title2);
        result.artist = lyrics->artist.value_or(artist2);
        if (lyrics->album && !lyrics->album->isEmpty())
            result.albumName = lyrics->album;
        result.lyricsRulesetVersion = lyrics->rulesetVersion;
        // The old line may belong to other lyrics. Clearing it makes the next step pick one from
        // the new text; without a match offset it stays unset.
        result.lyricLine.reset();
    }
    if (!result.lyricLine && result.lyrics && result.matchOffset) {
        if (const std::optional<LyricLine> line =
                LyricsPlaybackState::activeLine(LRCParser::parse(*result.lyrics), *result.matchOffset))
            result.lyricLine = line->text;
    }
    co_return result;
}

} // namespace

RecognitionEnrichment passThrough()
{
    return &unchanged;
}

RecognitionEnrichment onMusicPlatforms(std::shared_ptr<MusicPlatformServicing> platforms,
                                       std::optional<ServerFirstLyricsResolver> resolver)
{
    // Each call copies the platforms and the resolver into the coroutine, so the function can be
    // called again, or destroyed, while a task is still running.
    return [platforms = std::move(platforms), resolver = std::move(resolver)](
               SongRecognitionResult result, std::shared_ptr<RecognitionTimingRecorder> timing) {
        return enrich(platforms, resolver, std::move(result), std::move(timing));
    };
}

ServerLyricsRequest serverLyricsRequest(const SongRecognitionResult &result)
{
    ServerLyricsRequest request;
    request.schemaVersion = 1;
    request.title = result.title;
    request.artist = result.artist;
    request.album = result.albumName.value_or(QString());
    // At most one of the two IDs is set, since a result has a single lyric source; with no source
    // or another platform both keep their defaults.
    if (result.lyricSource && result.lyricSource->platform == LyricPlatform::qqMusic)
        request.qqMusicID = result.lyricSource->songID;
    if (result.lyricSource && result.lyricSource->platform == LyricPlatform::netEase)
        request.netEaseID = result.lyricSource->songID;
    request.clientPlatform = QStringLiteral("macos");
    return request;
}

} // namespace RecognitionEnrichments
