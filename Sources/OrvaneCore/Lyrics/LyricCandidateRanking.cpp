/*
 * Turns raw search results into an ordered choice of lyrics for one song. A Query holds the
 * prepared forms of the wanted song; rankedCandidates drops results that differ in liveness or do
 * not match, then scores and sorts the rest through the private priority function, which
 * lyricCandidateMetadataPriority also uses. uniqueLyricsCandidates removes repeated entries,
 * lyricContentQualityScore rates a text, and isBetterLyricsHit weighs such a rating against the
 * metadata priority. Nothing is kept between calls except constant keyword lists and patterns,
 * built on first use.
 */
#include "OrvaneCore/Lyrics/LyricCandidateRanking.h"

#include "OrvaneCore/Lyrics/LRCParser.h"
#include "OrvaneCore/Support/Text.h"
#include "OrvaneCore/Support/UnicodeRegex.h"

#include <QSet>

#include <algorithm>

namespace LyricCandidateRanking {

namespace {

constexpr Text::FoldOptions ignoringCase{true, false, false};

// Empty texts are rejected first because QString::contains finds an empty string in every text,
// which would give an untitled result the points of a partial match.
bool containsEither(const QString &a, const QString &b)
{
    return !a.isEmpty() && !b.isEmpty() && (a.contains(b) || b.contains(a));
}

// Live or show by its title or, failing that, its album (absent: empty).
bool candidateIsLiveOrShow(const MusicSearchCandidate &candidate)
{
    return SongTextMatcher::isLiveOrShow(candidate.title)
           || SongTextMatcher::isLiveOrShow(candidate.album.value_or(QString()));
}

int subtitlePoints(const QString &normalizedQuery, const QString &normalizedCandidate, const QString &candidateTitle)
{
    // Both normalised titles have lost their brackets, so the raw candidate title is still needed
    // to read the subtitles.
    if (normalizedQuery.isEmpty() || normalizedQuery != normalizedCandidate)
        return 0;
    const QStringList subtitles = titleSubtitles(candidateTitle);
    return std::any_of(subtitles.cbegin(), subtitles.cend(), isMeaningfulTitleSubtitle) ? 35 : 0;
}

// Adds up independent points, so a weak field lowers a candidate without excluding it. At
// strictness value 0, an equal title (400), a full artist match (70), an album equal to the title
// (12), no live mark (8) and NetEase (2) make 492.
int priority(const SongTextMatcher &matcher, const Query &query, const QString &normalizedCandidateTitle,
             const MusicSearchCandidate &candidate, MatchStrictness strictness)
{
    const QString &q = query.normalizedTitle;
    const QString &c = normalizedCandidateTitle;
    // Uses the numeric value of the enumerator, so reordering MatchStrictness changes the scores.
    // One step costs 100, as much as the gap between an equal title and one with no overlap.
    int score = -100 * int(strictness);

    if (q == c)
        score += 400;
    else if (containsEither(q, c))
        score += 340;
    else
        score += 300;

    score += subtitlePoints(q, c, candidate.title);

    // A partial match gets 25 points plus 40 times its score: 0.5 gives 20 + 25 = 45. Just below
    // 0.99 it reaches 64, still under the 70 of a full match.
    const double artist = artistMatchScore(matcher, query.artist, candidate.artist);
    if (artist >= 0.99)
        score += 70;
    else if (artist > 0)
        score += int(40 * artist) + 25;

    // The album is compared with the queried title, not with a queried album, because Query has
    // none.
    if (candidate.album) {
        const QString album = SongTextMatcher::normalizeString(*candidate.album, true);
        if (album == q)
            score += 12;
        else if (containsEither(album, q))
            score += 4;
    }

    const QString album = candidate.album.value_or(QString());
    if (isDerivative(candidate.title) || isDerivative(album))
        score -= 30;
    // A live mark costs 38 points in effect, as the 8 are lost too. Within rankedCandidates this
    // term is the same for all kept candidates, since they share the liveness of the query; it
    // matters to direct callers of the metadata priority.
    if (SongTextMatcher::isLiveOrShow(candidate.title) || SongTextMatcher::isLiveOrShow(album))
        score -= 30;
    else
        score += 8;

    if (candidate.platform == MusicSearchPlatform::netEase)
        score += 2;
    return score;
}

} // namespace

// The parameters are moved from before the later members are computed, so those must read
// this->title. This relies on title being declared before normalizedTitle and liveOrShow in the
// struct.
Query::Query(QString title, QString artist)
    : title(std::move(title))
    , artist(std::move(artist))
    , normalizedTitle(SongTextMatcher::normalizeString(this->title, true))
    , liveOrShow(SongTextMatcher::isLiveOrShow(this->title))
{
}

bool isDerivative(const QString &text)
{
    static const QStringList markers{QStringLiteral("伴奏"), QStringLiteral("Instrumental"), QStringLiteral("Inst."),
                                     QStringLiteral("Off Vocal"), QStringLiteral("DJ"), QStringLiteral("Remix"),
                                     QStringLiteral("Club Mix")};
    // A marker counts anywhere in the text, even inside a longer word.
    return std::any_of(markers.cbegin(), markers.cend(),
                       [&](const QString &marker) { return Text::containsFolded(text, marker, ignoringCase); });
}

QStringList titleSubtitles(const QString &title)
{
    // The opening and closing brackets need not be of the same kind, and full-width parentheses
    // count too. "Song (A) [B]" gives "A" and "B".
    static const UnicodeRegex subtitle(QStringLiteral("[\\(\\[（\\{]([^\\)\\]）\\}]+)[\\)\\]）\\}]"));
    QStringList subtitles;
    for (const UnicodeRegex::Match &match : subtitle.allMatches(Text::trimmed(title))) {
        const QString text = Text::trimmed(match.captured(1));
        if (!text.isEmpty())
            subtitles.append(text);
    }
    return subtitles;
}

bool isMeaningfulTitleSubtitle(const QString &text)
{
    static const QStringList weakKeywords{
        QStringLiteral("加速"), QStringLiteral("降调"), QStringLiteral("升调"),   QStringLiteral("变速"),
        QStringLiteral("倍速"), QStringLiteral("氛围"), QStringLiteral("片段"),   QStringLiteral("秒"),
        QStringLiteral("remix"), QStringLiteral("mix"), QStringLiteral("sped"),   QStringLiteral("slowed"),
        QStringLiteral("nightcore"), QStringLiteral("干声"), QStringLiteral("版")};
    // The keywords are simplified and in lower case, so the text is brought to that form before
    // the comparison.
    const QString form = Text::trimmed(ChineseText::toSimplified(text)).toLower();
    if (form.isEmpty() || isDerivative(form) || SongTextMatcher::isLiveOrShow(form)
        || SongTextMatcher::containsAny(form, weakKeywords))
        return false;
    // Counted in code points, since a rare ideograph outside the basic plane takes two QChars and
    // would otherwise count twice.
    return SongTextMatcher::hanIdeographs(form).toUcs4().size() >= 6;
}

int meaningfulSubtitlePriority(const QString &queryTitle, const QString &candidateTitle)
{
    return subtitlePoints(SongTextMatcher::normalizeString(queryTitle, true),
                          SongTextMatcher::normalizeString(candidateTitle, true), candidateTitle);
}

double artistMatchScore(const SongTextMatcher &matcher, const QString &queryArtist, const QString &resultArtist)
{
    // The matcher decides first; the steps below only grade a pair it has accepted.
    if (!matcher.artistsMatch(queryArtist, resultArtist))
        return 0;
    const QString query = SongTextMatcher::normalizeString(queryArtist, false);
    const QString result = SongTextMatcher::normalizeString(resultArtist, false);
    // A name that normalises to nothing cannot be graded, so an accepted pair gets the middle
    // value.
    if (query.isEmpty() || result.isEmpty())
        return 0.5;
    if (query == result)
        return 1.0;
    const QStringList queryList = matcher.normalizedArtistTokens(queryArtist);
    const QStringList resultList = matcher.normalizedArtistTokens(resultArtist);
    if (!queryList.isEmpty() && !resultList.isEmpty()) {
        const QSet<QString> queryTokens(queryList.cbegin(), queryList.cend());
        const QSet<QString> resultTokens(resultList.cbegin(), resultList.cend());
        const qsizetype shared = QSet<QString>(queryTokens).intersect(resultTokens).size();
        // Dividing by the larger set makes extra artists on either side lower the score: one
        // shared token out of two against one gives 1/2. The sets also keep a repeated name from
        // counting twice.
        return double(shared) / double(std::max(queryTokens.size(), resultTokens.size()));
    }
    return SongTextMatcher::scoreTextMatch(query, result);
}

int lyricCandidateMetadataPriority(const SongTextMatcher &matcher, const QString &queryTitle,
                                   const QString &queryArtist, const MusicSearchCandidate &candidate,
                                   MatchStrictness strictness)
{
    return lyricCandidateMetadataPriority(matcher, Query(queryTitle, queryArtist), candidate, strictness);
}

int lyricCandidateMetadataPriority(const SongTextMatcher &matcher, const Query &query,
                                   const MusicSearchCandidate &candidate, MatchStrictness strictness)
{
    // Scores without filtering: a candidate that does not match at this strictness still gets a
    // number.
    return priority(matcher, query, SongTextMatcher::normalizeString(candidate.title, true), candidate, strictness);
}

QList<RankedCandidate> rankedCandidates(const SongTextMatcher &matcher, const Query &query,
                                        const QList<MusicSearchCandidate> &candidates, MatchStrictness strictness)
{
    QList<RankedCandidate> ranked;
    for (const MusicSearchCandidate &candidate : candidates) {
        // Works both ways: a live query drops studio results just as a studio query drops live
        // ones.
        if (candidateIsLiveOrShow(candidate) != query.liveOrShow)
            continue;
        // Normalised once here and used for both the match test and the score.
        const QString title = SongTextMatcher::normalizeString(candidate.title, true);
        if (!matcher.isNormalizedMatch(query.normalizedTitle, query.artist, title, candidate.artist, strictness))
            continue;
        ranked.append(RankedCandidate{candidate, priority(matcher, query, title, candidate, strictness)});
    }
    std::stable_sort(ranked.begin(), ranked.end(), [](const RankedCandidate &a, const RankedCandidate &b) {
        if (a.second != b.second)
            return a.second > b.second;
        if (a.first.platform != b.first.platform)
            return a.first.platform == MusicSearchPlatform::netEase;
        // Ids are compared as text, so "10" comes before "9".
        return a.first.id < b.first.id;
    });
    return ranked;
}

QList<MusicSearchCandidate> uniqueLyricsCandidates(const QList<MusicSearchCandidate> &candidates)
{
    QSet<QString> seen;
    QList<MusicSearchCandidate> unique;
    for (const MusicSearchCandidate &candidate : candidates) {
        QString key;
        if (candidate.platform == MusicSearchPlatform::qqMusic && !isUsableSongMid(candidate.id)) {
            // No mid to tell them apart: only the numeric id can.
            if (!candidate.playbackID || candidate.playbackID->isEmpty()) {
                // Without a usable mid or a numeric id nothing shows that two entries are the
                // same, so each one is kept, even if it looks repeated.
                unique.append(candidate);
                continue;
            }
            // The "#" sets these keys apart from the platform and id keys below, which use a
            // colon.
            key = QStringLiteral("QQMusic#") + *candidate.playbackID;
        } else {
            key = toString(candidate.platform) + QLatin1Char(':') + candidate.id;
        }
        if (seen.contains(key))
            continue;
        seen.insert(key);
        unique.append(candidate);
    }
    return unique;
}

int lyricContentQualityScore(const QString &lyrics)
{
    const QList<LyricLine> lines = LRCParser::parse(lyrics);
    // Untimed text earns one point per ten characters, up to 20: 150 characters give 15.
    if (lines.isEmpty())
        return int(std::min<qsizetype>(Text::graphemeCount(lyrics) / 10, 20));
    QStringList kept;
    qsizetype characters = 0;
    for (const LyricLine &line : lines) {
        const QString text = SongTextMatcher::normalizedLyricSearchText(line.text);
        if (text.isEmpty())
            continue;
        kept.append(text);
        characters += Text::graphemeCount(text);
    }
    // n counts the lines with searchable text, u the distinct ones among them, and d the repeats,
    // while timed also includes lines that normalise to nothing. With 40 timed lines, 36 kept, 30
    // distinct and 400 characters, the score is 120 + 50 + 60 - 6 = 224.
    const qsizetype n = kept.size();
    const qsizetype u = QSet<QString>(kept.cbegin(), kept.cend()).size();
    const qsizetype v = characters / 8;
    const qsizetype d = std::max<qsizetype>(n - u, 0);
    const qsizetype timed = lines.size();
    const qsizetype score = 3 * std::min<qsizetype>(timed, 80) + std::min<qsizetype>(v, 60)
                            + 2 * std::min<qsizetype>(u, 60) - std::min<qsizetype>(d, 20);
    return int(std::max<qsizetype>(score, 0));
}

bool isBetterLyricsHit(const LyricsSearchHit &a, const LyricsSearchHit &b)
{
    // One point of metadata priority is worth ten of content quality. Priority 450 with quality
    // 100 gives 4600 and loses to priority 440 with quality 224, which gives 4624.
    const int aKey = a.metadataPriority * 10 + a.contentQuality;
    const int bKey = b.metadataPriority * 10 + b.contentQuality;
    if (aKey != bKey)
        return aKey > bKey;
    if (a.contentQuality != b.contentQuality)
        return a.contentQuality > b.contentQuality;
    if (a.candidate.platform != b.candidate.platform)
        return a.candidate.platform == MusicSearchPlatform::netEase;
    return a.candidate.id < b.candidate.id;
}

QString compactLyricQuery(const QString &text)
{
    static const UnicodeRegex whiteSpaceRun(QStringLiteral("\\s+"));
    const QString compact = Text::trimmed(whiteSpaceRun.replaceAll(text, QStringLiteral(" ")));
    // Text of nothing but white space is handed back unchanged, so the caller may still get a
    // blank query.
    if (compact.isEmpty())
        return text;
    const QStringList words = compact.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.size() >= 9)
        return words.mid(0, 8).join(QLatin1Char(' '));
    // Text written without spaces, as Chinese usually is, counts as one word, so the word limit
    // cannot shorten it. The cut goes by whole characters and splits no surrogate pair.
    if (words.size() <= 1 && Text::graphemeCount(compact) > 18)
        return Text::graphemePrefix(compact, 18);
    return compact;
}

bool isUsableSongMid(const QString &mid)
{
    const QString trimmed = Text::trimmed(mid);
    return !trimmed.isEmpty() && trimmed != u"0";
}

} // namespace LyricCandidateRanking
