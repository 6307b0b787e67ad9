/*
 * Measures how well heard lyric fragments fit a song's timed lyrics, where in the song a clip
 * begins, and in which order resolved songs are listed. Lyrics are parsed into lines and joined
 * into windows of one to three lines, since a fragment may run across line ends. Fragments and
 * windows go through the same normalisation into ComparisonText, and windowScore compares them by
 * containment or shared bigrams. Song ordering is a separate part that combines snippet counts,
 * liveness, confidence and agreement with a stream title.
 */
#include "OrvaneCore/Lyrics/LyricSnippetScoring.h"

#include "OrvaneCore/Lyrics/LRCParser.h"
#include "OrvaneCore/Lyrics/SongTextMatcher.h"
#include "OrvaneCore/Support/Text.h"
#include "OrvaneCore/Support/UnicodeRegex.h"

#include <QHash>

#include <vector>

#include <algorithm>
#include <cmath>

namespace LyricSnippetScoring {
namespace {

// Both lengths count characters after normalisation. Shorter texts are left out of the score
// because a few common characters match too easily.
constexpr int shortestScoredSnippet = 6;
constexpr int shortestScoredWindow = 4;
constexpr double scoreTolerance = 0.0001;
// Confidences closer than this count as equal, which makes the song order non-transitive; see
// rankedBefore.
constexpr double confidenceTolerance = 0.02;

// A text in comparison form with its character count and its bigrams,
// computed once. Bigrams are pairs of code points packed into one number and
// sorted, so that two texts share bigrams by one merge. A text with a code
// point that may join its neighbour into one character keeps its bigrams as
// texts instead (the comparison form holds only Han, Latin and digits, so
// that is rare).
struct ComparisonText
{
    double time = 0;
    QString text;
    qsizetype count = 0;
    std::vector<quint64> packedBigrams;
    // When set, packedBigrams is empty, and readers must look here first.
    std::optional<QStringList> textBigrams;
};

// A Han or Latin character or a decimal digit: always a character of its own
// (no mark, no joiner, no line break, no Hangul jamo, no regional indicator).
bool standsAlone(char32_t c)
{
    // Digits are decided by category because their script is Common, so the script test below
    // would refuse them.
    switch (QChar::category(c)) {
    case QChar::Number_DecimalDigit:
        return true;
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
        return false;
    default: {
        const QChar::Script script = QChar::script(c);
        return script == QChar::Script_Han || script == QChar::Script_Latin;
    }
    }
}

// Expects text that is already normalised, or that is to be compared as it stands. Builds count
// and bigrams in one pass, and gives up the packed form for the whole text at the first code point
// that may not stand alone.
ComparisonText prepared(double time, QString normalized)
{
    ComparisonText form;
    form.time = time;
    form.text = std::move(normalized);
    // Code points in order, read without a copy.
    char32_t previous = 0;
    qsizetype count = 0;
    form.packedBigrams.reserve(size_t(form.text.size()));
    for (qsizetype i = 0; i < form.text.size(); ++i) {
        char32_t c = form.text.at(i).unicode();
        // The increment inside the call consumes the low surrogate. An unpaired surrogate stays as
        // it is, fails standsAlone and leads to the text form.
        if (QChar::isHighSurrogate(c) && i + 1 < form.text.size() && form.text.at(i + 1).isLowSurrogate())
            c = QChar::surrogateToUcs4(char16_t(c), form.text.at(++i).unicode());
        if (!standsAlone(c)) {
            // Pairs collected so far must go, since a text holds its bigrams in one form only.
            form.packedBigrams.clear();
            form.count = Text::graphemeCount(form.text);
            form.textBigrams = makeBigrams(form.text);
            return form;
        }
        // The earlier code point fills the upper 32 bits: "ab" becomes 0x6100000062. The first
        // code point has no predecessor and makes no pair.
        if (count > 0)
            form.packedBigrams.push_back(quint64(previous) << 32 | c);
        previous = c;
        ++count;
    }
    // Every code point is a character of its own.
    form.count = count;
    // sharedBigrams merges two lists in ascending order and would miss pairs without this sort.
    std::sort(form.packedBigrams.begin(), form.packedBigrams.end());
    return form;
}

ComparisonText comparisonForm(double time, const QString &text)
{
    return prepared(time, SongTextMatcher::normalizedLyricSearchText(text));
}

// The windows in comparison form. Each line is normalised once and a window
// joins the normalised lines, which is the normalised joined text: the
// normalisation works character by character, except for a bracketed tag,
// which could span lines that hold "[" or "]"; those windows are normalised
// whole.
QList<ComparisonText> comparisonWindows(const QList<LyricLine> &lines)
{
    QStringList texts;
    QList<bool> bracketed;
    texts.reserve(lines.size());
    for (const LyricLine &line : lines) {
        texts.append(line.text);
        bracketed.append(line.text.contains(QLatin1Char('[')) || line.text.contains(QLatin1Char(']')));
    }
    const QStringList normalized = SongTextMatcher::normalizedLyricSearchTexts(texts);
    QList<ComparisonText> windows;
    // An upper bound, as the last two lines start fewer windows: five lines give 12, not 15.
    windows.reserve(3 * lines.size());
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QString joined;
        QString raw;
        bool anyBracket = false;
        // Each pass widens the window by one line, while its time stays that of the first line.
        // Once a bracket has been seen, the wider windows from the same start count as bracketed
        // too.
        for (qsizetype span = 0; span < 3 && i + span < lines.size(); ++span) {
            joined += normalized.at(i + span);
            raw += lines.at(i + span).text;
            anyBracket = anyBracket || bracketed.at(i + span);
            // A window of one line can use its own normalised form even with brackets, because no
            // tag can reach beyond it.
            windows.append(anyBracket && span > 0 ? comparisonForm(lines.at(i).time, raw)
                                                  : prepared(lines.at(i).time, joined));
        }
    }
    return windows;
}

qsizetype sharedBigrams(const ComparisonText &a, const ComparisonText &b)
{
    // Packed and text bigrams cannot be compared with each other, so one text in the fallback form
    // brings both to text.
    if (a.textBigrams || b.textBigrams) {
        const QStringList aList = a.textBigrams ? *a.textBigrams : makeBigrams(a.text);
        const QStringList bList = b.textBigrams ? *b.textBigrams : makeBigrams(b.text);
        QHash<QString, int> remaining;
        for (const QString &bigram : bList)
            ++remaining[bigram];
        qsizetype matches = 0;
        for (const QString &bigram : aList) {
            auto it = remaining.find(bigram);
            // Each occurrence can be used up once: "aaa" holds "aa" twice but shares it only once
            // with "aa".
            if (it != remaining.end() && *it > 0) {
                ++matches;
                --*it;
            }
        }
        return matches;
    }
    // The size of the multiset intersection of two sorted lists.
    qsizetype matches = 0;
    auto left = a.packedBigrams.cbegin();
    auto right = b.packedBigrams.cbegin();
    while (left != a.packedBigrams.cend() && right != b.packedBigrams.cend()) {
        if (*left < *right) {
            ++left;
        } else if (*right < *left) {
            ++right;
        } else {
            ++matches;
            ++left;
            ++right;
        }
    }
    return matches;
}

// The number is the same in either form, since packed texts have one character per code point;
// mixed pairs can therefore be scored together.
qsizetype bigramCount(const ComparisonText &form)
{
    return form.textBigrams ? form.textBigrams->size() : qsizetype(form.packedBigrams.size());
}

double diceScore(const ComparisonText &a, const ComparisonText &b)
{
    const qsizetype aCount = bigramCount(a);
    const qsizetype bCount = bigramCount(b);
    // Texts of fewer than two characters have no bigrams; this also keeps the divisions below from
    // dividing by zero.
    if (aCount == 0 || bCount == 0)
        return 0;
    const double matches = double(sharedBigrams(a, b));
    const double dice = 2.0 * matches / double(aCount + bCount);
    // Helps a short text whose bigrams all occur in a much longer one. With 5 and 15 bigrams and 5
    // shared, dice is 10/20 = 0.5 but containment gives 0.85. The factor keeps this route below
    // the 1.0 of equal bigram sets.
    const double containment = matches / double(std::min(aCount, bCount)) * 0.85;
    return std::max(dice, containment);
}

// The shorter-to-longer ratio when one text holds the other, else the bigram
// score.
double windowScore(const ComparisonText &snippet, const ComparisonText &window)
{
    // At least one text must be non-empty, or the ratio becomes 0/0; both callers skip empty texts
    // beforehand. A snippet of 8 characters inside a window of 10 scores 0.8, inside one of 20
    // only 0.4, so the window closest in length wins.
    const bool contained = window.text.size() >= snippet.text.size() ? window.text.contains(snippet.text)
                                                                      : snippet.text.contains(window.text);
    if (contained)
        return double(std::min(snippet.count, window.count)) / double(std::max(snippet.count, window.count));
    return diceScore(snippet, window);
}

} // namespace

// Gives the raw joined texts in the same order as comparisonWindows: by starting line, then by
// width. Near the end the wider windows are left out instead of being shortened.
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

// Pairs overlap: "abc" gives "ab" and "bc". A text of fewer than two characters gives an empty
// list.
QStringList makeBigrams(const QString &text)
{
    const QStringList characters = Text::graphemes(text);
    QStringList bigrams;
    for (qsizetype i = 0; i + 1 < characters.size(); ++i)
        bigrams.append(characters.at(i) + characters.at(i + 1));
    return bigrams;
}

// Compares the texts as given, so callers must normalise them first if case or punctuation should
// not count. The time is not used in the score.
double bigramDiceScore(const QString &lhs, const QString &rhs)
{
    return diceScore(prepared(0, lhs), prepared(0, rhs));
}

SnippetMatch bestSnippetMatchScore(const QString &lyrics, const QList<LyricSnippet> &snippets)
{
    SnippetMatch result;
    const QList<LyricLine> lines = LRCParser::parse(lyrics);
    if (lines.isEmpty() || snippets.isEmpty())
        return result;
    const QList<ComparisonText> windows = comparisonWindows(lines);
    QStringList snippetTexts;
    for (const LyricSnippet &snippet : snippets)
        snippetTexts.append(snippet.text);
    // Fragments must pass through the same normalisation as the windows, and the forms are read by
    // the index of their snippet.
    const QStringList snippetForms = SongTextMatcher::normalizedLyricSearchTexts(snippetTexts);

    for (qsizetype index = 0; index < snippets.size(); ++index) {
        const LyricSnippet &snippet = snippets.at(index);
        const ComparisonText fragment = prepared(0, snippetForms.at(index));
        if (fragment.count < shortestScoredSnippet)
            continue;
        double raw = 0;
        for (const ComparisonText &window : windows) {
            if (window.count < shortestScoredWindow)
                continue;
            raw = std::max(raw, windowScore(fragment, window));
        }
        // Counts on the raw score, before the confidence weight, so a doubtful but well-fitting
        // fragment still counts. A fragment below the threshold can become matchedSnippet while
        // matchCount stays 0.
        if (raw >= matchThreshold)
            ++result.matchCount;
        // Confidence moves the score by at most 15 percent between 0 and 1: a raw 0.8 at
        // confidence 0.5 becomes 0.925 * 0.8 = 0.74.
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

// Finds the window that fits the fragment best and counts back from its time by the fragment's
// start within the clip. Gives no value without a start, without timed lines, or when the best fit
// is below the threshold. Unlike bestSnippetMatchScore it sets no minimum length beyond non-empty
// text.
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
        // The strict comparison keeps the first of equal windows, so a repeated chorus is placed
        // at its earliest occurrence in the line order.
        if (!bestScore || score > *bestScore) {
            bestScore = score;
            bestTime = window.time;
        }
    }
    if (!bestScore || *bestScore < matchThreshold)
        return std::nullopt;
    // A line at 42.5 with a fragment starting 3 into the clip gives 39.5. A negative result means
    // the clip began before the song and becomes 0.
    return std::max(0.0, bestTime - *matchedSnippet.start);
}

double scoreCandidateAgainstMetadata(const QString &title, const QString &artist,
                                     const std::optional<QString> &streamTitle)
{
    if (!streamTitle || streamTitle->isEmpty())
        return 0;
    static const UnicodeRegex whiteSpaceRun(QStringLiteral("\\s+"));
    // White space is collapsed first so that tabs or double spaces around a dash still match the
    // separators below.
    const QString text = Text::trimmed(whiteSpaceRun.replaceAll(*streamTitle, QStringLiteral(" ")));

    QString artistPart;
    QString titlePart = text;
    const QString separators[] = {QStringLiteral(" - "), QStringLiteral(" — "), QStringLiteral(" – "),
                                  QStringLiteral(" ~ ")};
    // The separators are tried in list order, not by position: "A — B - C" splits at the hyphen
    // into "A — B" and "C".
    for (const QString &separator : separators) {
        const qsizetype at = text.indexOf(separator);
        if (at >= 0) {
            artistPart = Text::trimmed(text.left(at));
            titlePart = Text::trimmed(text.mid(at + separator.size()));
            break;
        }
    }
    // Reached with an empty artist only if no spaced separator was found, so "A-B - C" keeps "A-B"
    // whole. Here "A-B-C" gives artist "A" and title "B-C"; without a hyphen the whole text stays
    // the title.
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
    // The title weighs more than the artist: a title score of 1 with an artist score of 0.5 gives
    // 0.8.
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

// Each rule decides only when the ones before it tie. The confidence tolerance breaks
// transitivity: 0.90 and 0.915 tie, as do 0.915 and 0.93, yet 0.93 beats 0.90. This is therefore
// no valid comparator for std::sort, which needs a strict weak order.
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

// Computes the liveness and metadata score of both songs on each call; sortedResolvedSongs does so
// once per song.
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
        // Insertion by hand gives a defined result even though the order is not transitive. Each
        // song goes before the first placed song it beats, or to the end. With confidences 0.90,
        // 0.915 and 0.93 in index order and all else equal, the result is 0.93, 0.90, 0.915.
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
