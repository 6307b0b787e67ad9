#include "OrvaneCore/Lyrics/LyricSnippetScoring.h"

#include "OrvaneCore/Lyrics/LRCParser.h"
#include "OrvaneCore/Lyrics/SongTextMatcher.h"
#include "OrvaneCore/Support/Text.h"
#include "OrvaneCore/Support/UnicodeRegex.h"

#include <QHash>

#include <algorithm>
#include <cmath>

namespace LyricSnippetScoring {
namespace {

constexpr int shortestScoredSnippet = 6;
constexpr int shortestScoredWindow = 4;
constexpr double scoreTolerance = 0.0001;
constexpr double confidenceTolerance = 0.02;

// A text in comparison form with its character count.
struct ComparisonText
{
    double time = 0;
    QString text;
    qsizetype count = 0;
};

ComparisonText comparisonForm(double time, const QString &text)
{
    const QString normalized = SongTextMatcher::normalizedLyricSearchText(text);
    return ComparisonText{time, normalized, Text::graphemeCount(normalized)};
}

QList<ComparisonText> comparisonWindows(const QList<LyricLine> &lines)
{
    QList<ComparisonText> windows;
    for (const LyricWindow &window : buildLyricWindows(lines))
        windows.append(comparisonForm(window.time, window.text));
    return windows;
}

// The shorter-to-longer ratio when one text holds the other, else the bigram
// score.
double windowScore(const ComparisonText &snippet, const ComparisonText &window)
{
    if (window.text.contains(snippet.text) || snippet.text.contains(window.text))
        return double(std::min(snippet.count, window.count)) / double(std::max(snippet.count, window.count));
    return bigramDiceScore(snippet.text, window.text);
}

} // namespace

QList<LyricWindow> buildLyricWindows(const QList<LyricLine> &lines)
{
    QList<LyricWindow> windows;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const LyricLine &line = lines.at(i);
        windows.append(LyricWindow{line.time, line.text});
        if (i + 1 < lines.size())
            windows.append(LyricWindow{line.time, line.text + lines.at(i + 1).text});
        if (i + 2 < lines.size())
            windows.append(LyricWindow{line.time, line.text + lines.at(i + 1).text + lines.at(i + 2).text});
    }
    return windows;
}

QStringList makeBigrams(const QString &text)
{
    const QStringList characters = Text::graphemes(text);
    QStringList bigrams;
    for (qsizetype i = 0; i + 1 < characters.size(); ++i)
        bigrams.append(characters.at(i) + characters.at(i + 1));
    return bigrams;
}

double bigramDiceScore(const QString &lhs, const QString &rhs)
{
    const QStringList a = makeBigrams(lhs);
    const QStringList b = makeBigrams(rhs);
    if (a.isEmpty() || b.isEmpty())
        return 0;
    QHash<QString, int> remaining;
    for (const QString &bigram : b)
        ++remaining[bigram];
    int matches = 0;
    for (const QString &bigram : a) {
        auto it = remaining.find(bigram);
        if (it != remaining.end() && *it > 0) {
            ++matches;
            --*it;
        }
    }
    const double dice = 2.0 * matches / double(a.size() + b.size());
    const double containment = double(matches) / double(std::min(a.size(), b.size())) * 0.85;
    return std::max(dice, containment);
}

SnippetMatch bestSnippetMatchScore(const QString &lyrics, const QList<LyricSnippet> &snippets)
{
    SnippetMatch result;
    const QList<LyricLine> lines = LRCParser::parse(lyrics);
    if (lines.isEmpty() || snippets.isEmpty())
        return result;
    const QList<ComparisonText> windows = comparisonWindows(lines);

    for (const LyricSnippet &snippet : snippets) {
        const ComparisonText fragment = comparisonForm(0, snippet.text);
        if (fragment.count < shortestScoredSnippet)
            continue;
        double raw = 0;
        for (const ComparisonText &window : windows) {
            if (window.count < shortestScoredWindow)
                continue;
            raw = std::max(raw, windowScore(fragment, window));
        }
        if (raw >= matchThreshold)
            ++result.matchCount;
        const double adjusted = (0.15 * snippet.confidenceScore + 0.85) * raw;
        const bool clearlyBetter = adjusted - result.score > scoreTolerance;
        // At an equal score a fragment with a known start wins over one
        // without, since only it can place the clip in the song.
        const bool equalWithStart = snippet.start && std::abs(adjusted - result.score) <= scoreTolerance
                                    && (!result.matchedSnippet || !result.matchedSnippet->start);
        if (clearlyBetter || equalWithStart) {
            result.score = adjusted;
            result.matchedSnippet = snippet;
        }
    }
    return result;
}

std::optional<double> estimateSongOffsetAtClipStart(const QString &lyrics, const LyricSnippet &matchedSnippet)
{
    if (!matchedSnippet.start)
        return std::nullopt;
    const QList<LyricLine> lines = LRCParser::parse(lyrics);
    if (lines.isEmpty())
        return std::nullopt;
    const ComparisonText fragment = comparisonForm(0, matchedSnippet.text);
    if (fragment.text.isEmpty())
        return std::nullopt;
    const QList<ComparisonText> windows = comparisonWindows(lines);
    if (windows.isEmpty())
        return std::nullopt;

    std::optional<double> bestScore;
    double bestTime = 0;
    for (const ComparisonText &window : windows) {
        if (window.text.isEmpty())
            continue;
        const double score = windowScore(fragment, window);
        if (!bestScore || score > *bestScore) {
            bestScore = score;
            bestTime = window.time;
        }
    }
    if (!bestScore || *bestScore < matchThreshold)
        return std::nullopt;
    return std::max(0.0, bestTime - *matchedSnippet.start);
}

double scoreCandidateAgainstMetadata(const QString &title, const QString &artist,
                                     const std::optional<QString> &streamTitle)
{
    if (!streamTitle || streamTitle->isEmpty())
        return 0;
    static const UnicodeRegex whiteSpaceRun(QStringLiteral("\\s+"));
    const QString text = Text::trimmed(whiteSpaceRun.replaceAll(*streamTitle, QStringLiteral(" ")));

    QString artistPart;
    QString titlePart = text;
    const QString separators[] = {QStringLiteral(" - "), QStringLiteral(" — "), QStringLiteral(" – "),
                                  QStringLiteral(" ~ ")};
    for (const QString &separator : separators) {
        const qsizetype at = text.indexOf(separator);
        if (at >= 0) {
            artistPart = Text::trimmed(text.left(at));
            titlePart = Text::trimmed(text.mid(at + separator.size()));
            break;
        }
    }
    if (artistPart.isEmpty()) {
        QStringList pieces = text.split(QLatin1Char('-'));
        if (pieces.size() >= 2) {
            artistPart = Text::trimmed(pieces.takeFirst());
            titlePart = Text::trimmed(pieces.join(QLatin1Char('-')));
        }
    }

    const double titleScore = SongTextMatcher::scoreTextMatch(SongTextMatcher::normalizeSongTextForCompare(title),
                                                              SongTextMatcher::normalizeSongTextForCompare(titlePart));
    const double artistScore = SongTextMatcher::scoreTextMatch(
        SongTextMatcher::normalizeSongTextForCompare(artist), SongTextMatcher::normalizeSongTextForCompare(artistPart));
    return std::min(1.0, 0.6 * titleScore + 0.4 * artistScore);
}

namespace {

// A song with the parts of the ordering that take work to compute.
struct RankedSong
{
    LyricResolvedSong song;
    bool liveOrShow = false;
    double metadataScore = 0;
};

RankedSong ranked(const LyricResolvedSong &song, const std::optional<QString> &streamTitle)
{
    return RankedSong{song, SongTextMatcher::isLiveOrShow(song.title),
                      streamTitle ? scoreCandidateAgainstMetadata(song.title, song.artist, streamTitle) : 0};
}

bool rankedBefore(const RankedSong &a, const RankedSong &b, bool streamTitleKnown)
{
    if (a.song.matchedSnippetsCount != b.song.matchedSnippetsCount)
        return a.song.matchedSnippetsCount > b.song.matchedSnippetsCount;
    if (a.liveOrShow != b.liveOrShow)
        return !a.liveOrShow;
    if (std::abs(a.song.confidenceScore - b.song.confidenceScore) >= confidenceTolerance)
        return a.song.confidenceScore > b.song.confidenceScore;
    if (streamTitleKnown && a.metadataScore != b.metadataScore)
        return a.metadataScore > b.metadataScore;
    return a.song.originalIndex < b.song.originalIndex;
}

} // namespace

bool comesBefore(const LyricResolvedSong &a, const LyricResolvedSong &b, const std::optional<QString> &streamTitle)
{
    return rankedBefore(ranked(a, streamTitle), ranked(b, streamTitle), streamTitle.has_value());
}

QList<LyricResolvedSong> sortedResolvedSongs(const QList<LyricResolvedSong> &songs,
                                             const std::optional<QString> &streamTitle)
{
    // Taken in search-result order, so that the outcome depends on the songs
    // alone, not on the order they were handed in.
    QList<LyricResolvedSong> input = songs;
    std::stable_sort(input.begin(), input.end(), [](const LyricResolvedSong &a, const LyricResolvedSong &b) {
        return a.originalIndex < b.originalIndex;
    });
    QList<RankedSong> order;
    order.reserve(input.size());
    for (const LyricResolvedSong &song : input) {
        RankedSong next = ranked(song, streamTitle);
        auto position = std::find_if(order.begin(), order.end(), [&](const RankedSong &placed) {
            return rankedBefore(next, placed, streamTitle.has_value());
        });
        order.insert(position, std::move(next));
    }
    QList<LyricResolvedSong> result;
    result.reserve(order.size());
    for (const RankedSong &entry : order)
        result.append(entry.song);
    return result;
}

} // namespace LyricSnippetScoring
