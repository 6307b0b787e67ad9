// Chinese title and artist for songs known by a romanised title, and the text
// helpers the recognition applies to its results.

#include "OrvaneCore/Lyrics/MusicPlatformService.h"

#include "OrvaneCore/Lyrics/LyricCandidateRanking.h"
#include "OrvaneCore/Support/Log.h"
#include "OrvaneCore/Support/Text.h"
#include "OrvaneCore/Support/UnicodeRegex.h"

#include <algorithm>
#include <cstdlib>

namespace {

// Spaces and tabs only: line breaks stay.
QString trimmedOfSpacesAndTabs(const QString &text)
{
    // The range from begin to end shrinks from both sides, and begin < end is tested before each
    // read, so text of blanks alone ends as an empty string. For " \tAb " of size 5, begin stops
    // at 2 and end at 4, and mid(2, 2) gives "Ab".
    qsizetype begin = 0;
    qsizetype end = text.size();
    const auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    while (begin < end && blank(text.at(begin)))
        ++begin;
    while (end > begin && blank(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

// The patterns run in the order listed, each on what the one before left, and the blanks are
// trimmed once at the end. A pattern anchored to the end of the text therefore belongs last: in
// "Song - Live (Demo)" the bracket has to go before "- Live" stands at the end. The pointers are
// dereferenced untested and must not be null.
QString removingAll(QString text, const std::initializer_list<const UnicodeRegex *> patterns)
{
    for (const UnicodeRegex *pattern : patterns)
        text = pattern->replaceAll(text, QString());
    return trimmedOfSpacesAndTabs(text);
}

// Looks at UTF-16 units, and empty text passes because there is no unit to fail. Callers that need
// real text have to test for emptiness themselves.
bool isASCII(const QString &text)
{
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x80; });
}

} // namespace

QString MusicPlatformService::toSimplifiedChinese(const QString &text) const
{
    return ChineseText::toSimplified(text);
}

// A bracket goes only when it holds one of the marker words and nothing else but spaces: "Song
// (Live)" becomes "Song", while "Song (Live in Paris)" stays as it is. Opening and closing
// brackets are matched independently, so a full-width one may pair with an ASCII one. A title made
// of nothing but such a bracket comes back empty, which isChineseMetadataTitleMatch treats as no
// match.
QString MusicPlatformService::cleanTitle(const QString &title) const
{
    static const UnicodeRegex live(QStringLiteral("\\s*[\\(\\[（]\\s*(Live|LIVE|现场|演唱会)\\s*[\\)\\]）]"));
    static const UnicodeRegex demo(QStringLiteral("\\s*[\\(\\[（]\\s*(Demo|DEMO|试听|小样)\\s*[\\)\\]）]"));
    static const UnicodeRegex remix(QStringLiteral("\\s*[\\(\\[（]\\s*(Remix|REMIX|混音)\\s*[\\)\\]）]"));
    static const UnicodeRegex cover(QStringLiteral("\\s*[\\(\\[（]\\s*(Cover|COVER|翻唱)\\s*[\\)\\]）]"));
    static const UnicodeRegex instrumental(QStringLiteral("\\s*[\\(\\[（]\\s*(Instrumental|伴奏)\\s*[\\)\\]）]"));
    // Spaces around the hyphen are optional, and the marker has to end the text: "Song-Live"
    // becomes "Song", but "Song - Live Forever" is kept. The 版 after 现场 is optional.
    static const UnicodeRegex trailingLive(QStringLiteral("\\s*-\\s*(Live|LIVE|现场版?)\\s*$"));
    return removingAll(title, {&live, &demo, &remix, &cover, &instrumental, &trailingLive});
}

// The dash form counts only at the end of the name, the bracketed form anywhere: "Blue - Single"
// and "Blue (EP)" both become "Blue", while "Single - Blue" is kept. The result can be empty, and
// resolveSongsFromLyricSnippets then reports no album.
QString MusicPlatformService::cleanAlbum(const QString &album) const
{
    static const UnicodeRegex trailing(QStringLiteral("\\s*-\\s*(Single|EP)\\s*$"), UnicodeRegex::Option::caseInsensitive);
    static const UnicodeRegex bracketed(QStringLiteral("\\s*[\\(\\[（]\\s*(Single|EP)\\s*[\\)\\]）]"),
                                        UnicodeRegex::Option::caseInsensitive);
    return removingAll(album, {&trailing, &bracketed});
}

// No pinyin is looked up: any ASCII text of three characters or more passes, so "Hou Lai" and
// "Hello" both give true and "Hi" gives false. Read a true result as "not written in Chinese", not
// as proof of a romanised name.
bool MusicPlatformService::isPinyinOrRomanized(const QString &text) const
{
    return !text.isEmpty() && isASCII(text) && Text::graphemeCount(text) > 2;
}

// Tries up to three sources in turn and stops at the first that answers, so a later search costs a
// request only when the earlier ones found nothing. The strings are taken by value because the
// coroutine still needs them after it has been suspended, when a caller's temporaries may be gone.
QCoro::Task<std::optional<MusicPlatformService::TitleAndArtist>>
MusicPlatformService::fetchChineseMetadata(QString title, QString artist)
{
    qCInfo(lcLyrics, "开始转换中文元数据 - Title: %s, Artist: %s", qUtf8Printable(title), qUtf8Printable(artist));
    if (isPinyinOrRomanized(title)) {
        if (auto found = co_await fetchChineseMetadataByArtistSearch(title, artist))
            co_return found;
    }
    if (auto found = co_await fetchChineseMetadataFromQQ(title, artist))
        co_return found;
    qCInfo(lcLyrics, "QQ 音乐常规搜索失败，尝试网易云...");
    if (auto found = co_await fetchChineseMetadataFromNetEase(title, artist))
        co_return found;
    qCInfo(lcLyrics, "所有平台均未获取到中文元数据");
    co_return std::nullopt;
}

// Leaves the title out of the query and compares it locally instead, against up to 30 songs found
// for the artist. The first title that matches in search order wins, and the artist is returned as
// that result spells it.
QCoro::Task<std::optional<MusicPlatformService::TitleAndArtist>>
MusicPlatformService::fetchChineseMetadataByArtistSearch(QString title, QString artist)
{
    const QString query = SongTextMatcher::normalizeString(artist, true);
    qCInfo(lcLyrics, "[歌手反查] 搜索 Query: %s", qUtf8Printable(query));
    const QList<MusicSearchCandidate> results = co_await searchQQSongs(query, 30, 1);
    // The title is romanised (ASCII): lower case, letters and digits only.
    const QString key = SongTextMatcher::pinyinKey(title);
    for (const MusicSearchCandidate &result : results) {
        // The match function cleans its arguments and builds their keys itself, so passing the
        // finished key as the query title is allowed. The result title goes in raw, because its
        // brackets must still be there for cleanTitle to remove.
        if (result.title.isEmpty() || !isChineseMetadataTitleMatch(key, result.title))
            continue;
        qCInfo(lcLyrics, "[歌手反查] 匹配成功 - %s", qUtf8Printable(result.title));
        co_return TitleAndArtist{result.title, result.artist};
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<MusicPlatformService::TitleAndArtist>>
MusicPlatformService::fetchChineseMetadataFromQQ(QString title, QString artist)
{
    const QList<MusicSearchCandidate> results = co_await searchQQSongs(title + QLatin1Char(' ') + artist, 5, 1);
    co_return findBestChineseMatch(results, title, artist, QStringLiteral("QQ 音乐成功获取中文元数据: index="));
}

QCoro::Task<std::optional<MusicPlatformService::TitleAndArtist>>
MusicPlatformService::fetchChineseMetadataFromNetEase(QString title, QString artist)
{
    const QList<MusicSearchCandidate> results = co_await searchNetEaseSongs(title + QLatin1Char(' ') + artist, 5);
    co_return findBestChineseMatch(results, title, artist, QStringLiteral("网易云成功获取中文元数据: index="));
}

// Goes over the same results up to twice without a new request. Within a pass the first acceptable
// result wins, so the platform's own order decides between equals.
std::optional<MusicPlatformService::TitleAndArtist>
MusicPlatformService::findBestChineseMatch(const QList<MusicSearchCandidate> &results, const QString &title,
                                           const QString &artist, const QString &successText) const
{
    const bool romanisedArtist = isPinyinOrRomanized(artist);
    const QString queryArtist = SongTextMatcher::normalizeString(artist, false);
    // Non-derivative versions first; a derivative only when nothing else fits.
    for (const bool allowDerivative : {false, true}) {
        for (qsizetype index = 0; index < results.size(); ++index) {
            const MusicSearchCandidate &result = results.at(index);
            // A result whose own title passes isPinyinOrRomanized is skipped, since it would only
            // replace one Latin spelling with another.
            if (result.title.isEmpty() || (!allowDerivative && LyricCandidateRanking::isDerivative(result.title))
                || isPinyinOrRomanized(result.title) || !isChineseMetadataTitleMatch(title, result.title))
                continue;
            bool artistAccepted = false;
            // The query's script picks the comparison. A romanised artist can meet Chinese
            // characters only through the pinyin keys; otherwise the normalised names are compared
            // directly, and either may contain the other.
            if (romanisedArtist) {
                artistAccepted = isChineseMetadataArtistMatch(artist, result.artist);
            } else {
                const QString resultArtist = SongTextMatcher::normalizeString(result.artist, false);
                // The emptiness tests have to come first: every string contains the empty string,
                // so without them a result with no artist would match any query.
                artistAccepted = !queryArtist.isEmpty() && !resultArtist.isEmpty()
                                 && (queryArtist.contains(resultArtist) || resultArtist.contains(queryArtist));
            }
            if (!artistAccepted)
                continue;
            log(successText + QString::number(index));
            return TitleAndArtist{result.title, result.artist};
        }
    }
    return std::nullopt;
}

bool MusicPlatformService::isChineseMetadataTitleMatch(const QString &queryTitle, const QString &resultTitle) const
{
    // Both in Latin letters and digits, so that 后来 and Hou Lai meet.
    const QString q = SongTextMatcher::pinyinKey(cleanTitle(queryTitle));
    const QString r = SongTextMatcher::pinyinKey(cleanTitle(resultTitle));
    if (q.isEmpty() || r.isEmpty())
        return false;
    if (q == r)
        return true;
    const qsizetype qCount = Text::graphemeCount(q);
    const qsizetype rCount = Text::graphemeCount(r);
    const bool resultShorter = rCount < qCount;
    const QString &shorter = resultShorter ? r : q;
    const QString &longer = resultShorter ? q : r;
    // This branch returns either way, so a contained title that fails the ratio never reaches the
    // edit distance below.
    if (longer.contains(shorter))
        return double(std::min(qCount, rCount)) / double(std::max(qCount, rCount)) >= 0.65;
    // The distance is measured against the longer key and the limit is exclusive: for two keys of
    // 10 characters one edit gives 0.1 and passes, two give 0.2 and fail. A larger length gap is
    // refused without computing the distance.
    if (std::abs(qCount - rCount) <= 4)
        return double(SongTextMatcher::levenshtein(q, r)) / double(std::max(qCount, rCount)) < 0.2;
    return false;
}

// Names without a usable key are refused before the similarity test, so an unknown artist never
// counts as a match.
bool MusicPlatformService::isChineseMetadataArtistMatch(const QString &queryArtist, const QString &resultArtist) const
{
    const QString q = SongTextMatcher::pinyinKey(queryArtist);
    const QString r = SongTextMatcher::pinyinKey(resultArtist);
    return !q.isEmpty() && !r.isEmpty() && SongTextMatcher::isPinyinSimilar(q, r);
}
