// The CPU work of the music-platform look-ups on one core: one lyric pass
// ranking 50 search results, and the scoring of heard snippets against the
// lyrics of 12 candidates.

#include "OrvaneCore/Lyrics/LyricCandidateRanking.h"
#include "OrvaneCore/Lyrics/LyricSnippetScoring.h"

#include <benchmark/benchmark.h>

#include <QList>
#include <QString>
#include <QStringList>

#include <random>

namespace {

// Builds repeatable search results and lyrics from small pools of text, then times ranking and
// snippet scoring over them in two separate benchmarks. Fixed seeds drive std::mt19937, whose
// sequence the C++ standard prescribes, so the inputs stay the same from run to run and figures
// can be compared. The inputs are made before each timed loop, which leaves only the library calls
// and, for ranking, the building of the query inside the measurement.
const QStringList &titles()
{
    static const QStringList list{
        QStringLiteral("晴天"), QStringLiteral("晴天 (Live)"), QStringLiteral("晴天（电影《不能说的秘密》插曲）"),
        QStringLiteral("晴天 DJ版"), QStringLiteral("晴天 - 伴奏"), QStringLiteral("Qing Tian"), QStringLiteral("晴天娃娃"),
        QStringLiteral("七里香"), QStringLiteral("愛情轉移"), QStringLiteral("晴天 [Remix]"), QStringLiteral("第十二期 晴天"),
        QStringLiteral("Sunny Day")};
    return list;
}

const QStringList &artists()
{
    static const QStringList list{QStringLiteral("周杰伦"), QStringLiteral("周杰倫"), QStringLiteral("Jay Chou"),
                                  QStringLiteral("周杰伦, 五月天"), QStringLiteral("陈奕迅 feat. 周杰伦"),
                                  QStringLiteral("群星"), QStringLiteral("Eason Chan / 王菲")};
    return list;
}

QList<MusicSearchCandidate> searchResults()
{
    std::mt19937 random(20261216);
    // Reduces the raw draw by modulo because the output of the standard distributions may differ
    // between library implementations.
    const auto pick = [&random](const QStringList &list) { return list.at(qsizetype(random() % quint32(list.size()))); };
    const QStringList albums{QStringLiteral("叶惠美"), QStringLiteral("2004 无与伦比演唱会"), QString(),
                             QStringLiteral("晴天"), QStringLiteral("周杰伦 精选集")};
    QList<MusicSearchCandidate> results;
    for (int i = 0; i < 50; ++i) {
        MusicSearchCandidate candidate;
        // Even indices go to one platform and odd ones to the other, 25 results each.
        candidate.platform = i % 2 ? MusicSearchPlatform::netEase : MusicSearchPlatform::qqMusic;
        // Always six digits, 100000 to 999999. Nothing here keeps two results from drawing the
        // same id. The draws run in the order id, title, artist, album; changing that order
        // changes the whole data set and breaks comparison with earlier figures.
        candidate.id = QString::number(100000 + int(random() % 900000));
        candidate.title = pick(titles());
        candidate.artist = pick(artists());
        const QString album = pick(albums);
        if (!album.isEmpty())
            candidate.album = album;
        results.append(candidate);
    }
    return results;
}

// One pass of the lyric look-up: the query's forms, then liveness, matching,
// priority and order of every result.
void lyricPassRanking(benchmark::State &state)
{
    const SongTextMatcher matcher;
    const QList<MusicSearchCandidate> results = searchResults();
    const auto strictness = MatchStrictness(state.range(0));
    for (auto _ : state) {
        // Built inside the loop on purpose, since a real pass prepares its query once; the matcher
        // and the results are reused.
        const LyricCandidateRanking::Query query(QStringLiteral("晴天"), QStringLiteral("周杰伦"));
        benchmark::DoNotOptimize(LyricCandidateRanking::rankedCandidates(matcher, query, results, strictness));
    }
}
BENCHMARK(lyricPassRanking)
    ->Arg(int(MatchStrictness::strict))
    ->Arg(int(MatchStrictness::fuzzy))
    ->Unit(benchmark::kMillisecond);

QString timedLyrics(int seed)
{
    static const QStringList phrases{
        QStringLiteral("故事的小黄花"), QStringLiteral("从出生那年就飘着"), QStringLiteral("童年的荡秋千"),
        QStringLiteral("随记忆一直晃到现在"), QStringLiteral("Re So So Si Do Si La"), QStringLiteral("刮风这天我试过握着你手"),
        QStringLiteral("但偏偏雨渐渐大到我看你不见"), QStringLiteral("还要多久我才能在你身边"), QStringLiteral("等到放晴的那天"),
        QStringLiteral("也许我会比较好一点"), QStringLiteral("從前從前有個人愛你很久"), QStringLiteral("[笑] 啦啦啦")};
    std::mt19937 generator{quint32(seed)};
    QString text = QStringLiteral("[ti:晴天]\n[ar:周杰伦]\n");
    for (int line = 0; line < 80; ++line) {
        const int centiseconds = line * 350;
        text += QStringLiteral("[%1:%2.%3]")
                    .arg(centiseconds / 6000, 2, 10, QLatin1Char('0'))
                    .arg(centiseconds / 100 % 60, 2, 10, QLatin1Char('0'))
                    .arg(centiseconds % 100, 2, 10, QLatin1Char('0'))
                + phrases.at(qsizetype(generator() % quint32(phrases.size()))) + QLatin1Char('\n');
    }
    return text;
}

// The snippet scoring of one resolution: 12 candidates' lyrics of 80 timed
// lines against 3 heard snippets.
void snippetScoring(benchmark::State &state)
{
    // Seeds 0 to 11 draw from the same phrases, so the candidates share wording and differ in its
    // order and repetition.
    QStringList lyrics;
    for (int i = 0; i < 12; ++i)
        lyrics.append(timedLyrics(i));
    // The first two snippets have spaces that the matching phrases lack, and the third runs across
    // two phrases and leaves both optional values unset, so the input is not limited to exact line
    // matches.
    const QList<LyricSnippet> snippets{
        LyricSnippet{QStringLiteral("刮风这天 我试过握着你手"), 1.5, 4.0, 0.9},
        LyricSnippet{QStringLiteral("但偏偏 雨渐渐 大到我看你不见"), 4.2, 7.5, 0.7},
        LyricSnippet{QStringLiteral("还要多久我才能在你身边等到放晴"), std::nullopt, std::nullopt, 0.5}};
    for (auto _ : state) {
        // Summing makes every score count towards a value that is kept, so the compiler cannot
        // drop any of the 12 calls.
        double total = 0;
        for (const QString &text : lyrics)
            total += LyricSnippetScoring::bestSnippetMatchScore(text, snippets).score;
        benchmark::DoNotOptimize(total);
    }
}
BENCHMARK(snippetScoring)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
