// Title matching over 10,000 title pairs, as the lyric and playback look-ups
// run it on every search result.

#include "OrvaneCore/Lyrics/SongTextMatcher.h"

#include <benchmark/benchmark.h>

#include <QList>
#include <QString>

#include <random>
#include <utility>

namespace {

// The four fields match isMatch's first four arguments in order. The two scoring benchmarks read
// just the titles.
struct TitlePair
{
    QString queryTitle;
    QString queryArtist;
    QString resultTitle;
    QString resultArtist;
};

// The list is built on the first call and kept for the process. Each benchmark calls this before
// its timing loop, so generating the pairs is never part of a measured time.
const QList<TitlePair> &titlePairs()
{
    static const QList<TitlePair> pairs = [] {
        const QStringList titles{
            QStringLiteral("晴天"), QStringLiteral("愛情轉移"), QStringLiteral("七里香"), QStringLiteral("第十二期"),
            QStringLiteral("十年"), QStringLiteral("Love Story"), QStringLiteral("Yesterday Once More"),
            QStringLiteral("後來"), QStringLiteral("江南"), QStringLiteral("倔強"), QStringLiteral("小幸運"),
            QStringLiteral("Morning Song"), QStringLiteral("雨後"), QStringLiteral("青花瓷"), QStringLiteral("稻香"),
            QStringLiteral("夜曲"), QStringLiteral("Shape of You"), QStringLiteral("红豆"), QStringLiteral("富士山下"),
            QStringLiteral("𠮷野家の歌")};
        const QStringList notes{QString(), QStringLiteral(" (Live)"), QStringLiteral("（粤语版）"),
                                QStringLiteral(" [Remix]"), QStringLiteral(" - 电影原声"), QStringLiteral("之后")};
        const QStringList artists{QStringLiteral("周杰伦"), QStringLiteral("陳奕迅"), QStringLiteral("Eason Chan"),
                                  QStringLiteral("林俊杰, JJ Lin"), QStringLiteral("Taylor Swift"),
                                  QStringLiteral("五月天 & 阿信"), QStringLiteral("Carpenters"),
                                  QStringLiteral("王菲 feat. 陈奕迅")};
        // A fixed seed gives the same pairs on every run, so timings can be compared. The C++
        // standard fixes the output of mt19937 but not that of its distributions, which is why the
        // raw numbers are used.
        std::mt19937 random(20240601);
        const auto pick = [&random](const QStringList &list) {
            // The remainder turns a draw into an index: with the 20 titles, a draw of 45 gives 5,
            // "Love Story". An empty list would divide by zero.
            return list.at(qsizetype(random() % quint32(list.size())));
        };
        QList<TitlePair> generated;
        generated.reserve(10'000);
        while (generated.size() < 10'000) {
            const QString title = pick(titles);
            // Half the pairs name the same song in another spelling.
            const QString other = random() % 2 ? title : pick(titles);
            // Braces evaluate their items from left to right, so the draws for artist, note and
            // artist come in a fixed order. A constructor call in parentheses would leave that
            // order to the compiler and could change the data.
            generated.append(TitlePair{title, pick(artists), other + pick(notes), pick(artists)});
        }
        return generated;
    }();
    return pairs;
}

void isMatchOverTitlePairs(benchmark::State &state)
{
    const SongTextMatcher matcher;
    // The benchmark argument is a plain integer, cast back here to the enumerator it was
    // registered from.
    const auto strictness = MatchStrictness(state.range(0));
    const QList<TitlePair> &pairs = titlePairs();
    for (auto _ : state) {
        int matches = 0;
        for (const TitlePair &pair : pairs)
            matches += matcher.isMatch(pair.queryTitle, pair.queryArtist, pair.resultTitle, pair.resultArtist,
                                       strictness);
        // The sum gives the matcher's results a use; without it the optimizer could drop work
        // whose result nobody reads.
        benchmark::DoNotOptimize(matches);
    }
    // One iteration covers the whole list, so this makes the reported rate one of pairs and not of
    // passes.
    state.SetItemsProcessed(state.iterations() * pairs.size());
}
BENCHMARK(isMatchOverTitlePairs)
    ->Arg(int(MatchStrictness::strict))
    ->Arg(int(MatchStrictness::fuzzy))
    ->Unit(benchmark::kMillisecond);

void scoreTextMatchOverTitlePairs(benchmark::State &state)
{
    // Normalizing ahead of the loop leaves scoreTextMatch alone in the measured time.
    QList<std::pair<QString, QString>> normalized;
    for (const TitlePair &pair : titlePairs())
        normalized.append({SongTextMatcher::normalizeSongTextForCompare(pair.queryTitle),
                           SongTextMatcher::normalizeSongTextForCompare(pair.resultTitle)});
    for (auto _ : state) {
        double total = 0;
        for (const auto &[query, result] : normalized)
            total += SongTextMatcher::scoreTextMatch(query, result);
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * normalized.size());
}
BENCHMARK(scoreTextMatchOverTitlePairs)->Unit(benchmark::kMillisecond);

// Computes the same total as scoreTextMatchOverTitlePairs, but normalizes both titles inside the
// loop. The difference between the two times is roughly the cost of normalizing.
void normalizeAndScoreOverTitlePairs(benchmark::State &state)
{
    const QList<TitlePair> &pairs = titlePairs();
    for (auto _ : state) {
        double total = 0;
        for (const TitlePair &pair : pairs)
            total += SongTextMatcher::scoreTextMatch(SongTextMatcher::normalizeSongTextForCompare(pair.queryTitle),
                                                     SongTextMatcher::normalizeSongTextForCompare(pair.resultTitle));
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * pairs.size());
}
BENCHMARK(normalizeAndScoreOverTitlePairs)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
