// Ranking one directory answer (120 records, as the fuzzy pass asks for)
// against a short Chinese query and a ten-character Latin query.
#include "OrvaneCore/Radio/Station.h"
#include "OrvaneCore/Radio/StationSearchMatcher.h"

#include <benchmark/benchmark.h>

#include <QList>
#include <QString>
#include <QStringList>

namespace {

// Everything derives from the index, with no random draw, so both benchmarks rank identical
// records.
QList<Station> directoryAnswer()
{
    const QStringList chinesePlaces{
        QStringLiteral("北京"), QStringLiteral("上海"), QStringLiteral("廣東"), QStringLiteral("湖南"),
        QStringLiteral("臺灣"), QStringLiteral("香港"), QStringLiteral("四川"), QStringLiteral("浙江"),
    };
    const QStringList chineseKinds{
        QStringLiteral("音樂台"), QStringLiteral("交通广播"), QStringLiteral("新闻综合频率"),
        QStringLiteral("经典音乐广播"), QStringLiteral("之聲 FM 97.4"), QStringLiteral("流行音乐电台"),
    };
    const QStringList latinNames{
        QStringLiteral("Jazz FM London"), QStringLiteral("Smooth Jazz 24/7"), QStringLiteral("Radio Paradise"),
        QStringLiteral("Classic Rock Radio"), QStringLiteral("Café del Mar"), QStringLiteral("AsiaFM HD"),
        QStringLiteral("Hit FM Taipei"), QStringLiteral("BBC Radio 3"), QStringLiteral("Rádio Cidade"),
        QStringLiteral("KEXP 90.3 Seattle"), QStringLiteral("Lofi Hip Hop Radio"), QStringLiteral("Ｊａｐａｎ Ｊ-Ｐｏｐ"),
    };
    // The empty set gives every fifth record no tags at all.
    const QList<QStringList> tagSets{
        {QStringLiteral("pop"), QStringLiteral("music"), QStringLiteral("chinese")},
        {QStringLiteral("流行"), QStringLiteral("华语"), QStringLiteral("音乐")},
        {QStringLiteral("jazz"), QStringLiteral("smooth jazz"), QStringLiteral("lounge")},
        {QStringLiteral("news"), QStringLiteral("talk")},
        {},
    };
    const QStringList countries{
        QStringLiteral("China"), QStringLiteral("Taiwan, Republic Of China"),
        QStringLiteral("The United States Of America"), QStringLiteral("Hong Kong"),
    };

    QList<Station> stations;
    for (int i = 0; i < 120; ++i) {
        // Even records get a Chinese name and odd ones a Latin name; i / 2 walks each list without
        // skipping entries. Record 10 joins place 5 and kind 5 into "香港流行音乐电台", and record 13
        // becomes "Hit FM Taipei 13". Chinese names repeat after 24 combinations, so records 0 and
        // 48 differ in uuid but share a name.
        const QString name = i % 2 == 0
            ? chinesePlaces.at(i / 2 % chinesePlaces.size()) + chineseKinds.at(i / 2 % chineseKinds.size())
            : latinNames.at(i / 2 % latinNames.size()) + QStringLiteral(" %1").arg(i);
        // The list lengths differ, so tags, countries and the optional last argument combine in
        // many ways. Four countries against alternating names means Chinese names meet only
        // entries 0 and 2, and Latin names only 1 and 3.
        stations.append(Station(QStringLiteral("uuid-%1").arg(i), name, QStringLiteral("https://stream.example/%1").arg(i),
                                std::nullopt, std::nullopt, tagSets.at(i % tagSets.size()),
                                countries.at(i % countries.size()),
                                i % 3 == 0 ? std::optional<QString>(QStringLiteral("chinese,mandarin")) : std::nullopt));
    }
    return stations;
}

// The records are built once outside the loop, so the time is that of filteredStations alone,
// called with 30 as its last argument.
void rank(benchmark::State &state, const QString &query)
{
    const QList<Station> stations = directoryAnswer();
    for (auto _ : state) {
        auto ranked = StationSearchMatcher::filteredStations(stations, query, 30);
        benchmark::DoNotOptimize(ranked);
    }
    // A plain counter, not a rate: it shows how many records one iteration's time covers.
    state.counters["records"] = double(stations.size());
}

// The query is in traditional characters. Among the name endings just "音樂台" contains it literally,
// while two others write the simplified "音乐".
void BM_RankTwoCharacterChineseQuery(benchmark::State &state)
{
    rank(state, QStringLiteral("音樂"));
}

// No station name contains the two words side by side, though several contain one of them.
void BM_RankTenCharacterLatinQuery(benchmark::State &state)
{
    rank(state, QStringLiteral("Jazz Radio"));
}

} // namespace

BENCHMARK(BM_RankTwoCharacterChineseQuery)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RankTenCharacterLatinQuery)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
