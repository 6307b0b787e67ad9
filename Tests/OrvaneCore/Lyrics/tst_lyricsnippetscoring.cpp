// Scoring heard lyric fragments against candidate songs' timed lyrics and
// ordering the songs they resolve to.

#include "OrvaneCore/Lyrics/LyricSnippetScoring.h"
#include "OrvaneCore/Support/Uuid.h"
#include "Support/TestMain.h"

#include <QTest>

using namespace LyricSnippetScoring;

namespace {

// Checks each step from heard fragments to an ordered list of songs. Timed lines are joined into
// windows, fragments are scored against those windows, and the best fragment then places the clip
// within the song. Separately, a song is scored against a stream title, and sortedResolvedSongs()
// combines match count, kind of recording, confidence, title score and search order. Many rows
// share this sample, whose refrain stands at both 30 and 90 s.
const QString lyrics = QStringLiteral("[ti:晴天]\n"
                                      "[00:05.00]作词：方文山\n"
                                      "[00:30.00]故事的小黄花\n"
                                      "[00:34.50]从出生那年就飘着\n"
                                      "[00:39.00]童年的荡秋千\n"
                                      "[00:43.20]随记忆一直晃到现在\n"
                                      "[01:30.00]故事的小黄花\n");

// The end is set to three seconds after the start, and both are absent together when no start is
// given.
LyricSnippet snippet(const QString &text, std::optional<double> start, double confidence = 1.0)
{
    return LyricSnippet{text, start, start ? std::optional<double>(*start + 3) : std::nullopt, confidence};
}

// Lyrics and source are the same for every song, so ordering rows differ only in the arguments.
// The index stands for the place in the search results.
LyricResolvedSong song(qint64 index, double confidence, qint64 matched = 1, const QString &title = QStringLiteral("晴天"),
                       const QString &artist = QStringLiteral("周杰伦"))
{
    LyricResolvedSong resolved;
    resolved.title = title;
    resolved.artist = artist;
    resolved.lyrics = lyrics;
    resolved.confidenceScore = confidence;
    resolved.source = QStringLiteral("qq");
    resolved.originalIndex = index;
    resolved.matchedSnippetsCount = matched;
    return resolved;
}

QList<qint64> indexesOf(const QList<LyricResolvedSong> &songs)
{
    QList<qint64> indexes;
    for (const LyricResolvedSong &resolved : songs)
        indexes.append(resolved.originalIndex);
    return indexes;
}

} // namespace

class TestLyricSnippetScoring : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void windows();
    void bigrams_data();
    void bigrams();
    void bestSnippet_data();
    void bestSnippet();
    void clipOffset_data();
    void clipOffset();
    void streamTitleScore_data();
    void streamTitleScore();
    void ordering_data();
    void ordering();
    void orderingOfACycleIsFixed();
};

void TestLyricSnippetScoring::windows()
{
    const QList<LyricLine> two{LyricLine{Uuid::make(), 1, QStringLiteral("ab")},
                               LyricLine{Uuid::make(), 2, QStringLiteral("cd")}};
    // A window joins consecutive lines without a separator and takes the time of its first line.
    // Windows are listed by starting line, shorter ones first.
    QCOMPARE(buildLyricWindows(two), (QList<LyricWindow>{{1, QStringLiteral("ab")}, {1, QStringLiteral("abcd")},
                                                         {2, QStringLiteral("cd")}}));
    QList<LyricLine> four = two;
    four.append(LyricLine{Uuid::make(), 3, QStringLiteral("ef")});
    four.append(LyricLine{Uuid::make(), 4, QStringLiteral("gh")});
    const QList<LyricWindow> fourWindows = buildLyricWindows(four);
    // A window spans at most three lines, so four lines give 3 + 3 + 2 + 1 = 9. The formula needs
    // at least two lines: a single line has one window, not 3 × 1 − 3 = 0.
    QCOMPARE(fourWindows.size(), 3 * 4 - 3);
    QCOMPARE(fourWindows.at(2), (LyricWindow{1, QStringLiteral("abcdef")}));
    QCOMPARE(buildLyricWindows(two.mid(0, 1)).size(), 1);
    QVERIFY(buildLyricWindows({}).isEmpty());
}

void TestLyricSnippetScoring::bigrams_data()
{
    QTest::addColumn<QString>("lhs");
    QTest::addColumn<QString>("rhs");
    QTest::addColumn<QStringList>("lhsBigrams");
    QTest::addColumn<double>("score");

    // The Dice score is twice the shared bigrams over the total: ab is shared out of two on each
    // side, so 2 × 1 / 4 = 0.5.
    QTest::newRow("one of two shared") << QStringLiteral("abc") << QStringLiteral("abd")
                                       << QStringList{QStringLiteral("ab"), QStringLiteral("bc")} << 0.5;
    QTest::newRow("equal") << QStringLiteral("abcd") << QStringLiteral("abcd")
                           << QStringList{QStringLiteral("ab"), QStringLiteral("bc"), QStringLiteral("cd")} << 1.0;
    // Repeated bigrams are kept in the list. Dice alone would give 2 × 1 / (3 + 1) = 0.5, but one
    // text contains the other, which lifts the score to 0.85.
    QTest::newRow("containment beats Dice") << QStringLiteral("aaaa") << QStringLiteral("aa")
                                            << QStringList{QStringLiteral("aa"), QStringLiteral("aa"), QStringLiteral("aa")}
                                            << 0.85;
    QTest::newRow("a single character has no bigram") << QStringLiteral("a") << QStringLiteral("ab") << QStringList{}
                                                       << 0.0;
    QTest::newRow("empty") << QString() << QStringLiteral("ab") << QStringList{} << 0.0;
    // 𠮷 takes two UTF-16 units, yet pairs are built from whole characters. Splitting by unit would
    // cut it in half and give three bigrams instead of two.
    QTest::newRow("characters outside the Basic Multilingual Plane")
        << QStringLiteral("𠮷野家") << QStringLiteral("𠮷野") << QStringList{QStringLiteral("𠮷野"), QStringLiteral("野家")}
        << 0.85;
}

void TestLyricSnippetScoring::bigrams()
{
    QFETCH(QString, lhs);
    QFETCH(QString, rhs);
    QFETCH(QStringList, lhsBigrams);
    QFETCH(double, score);

    QCOMPARE(makeBigrams(lhs), lhsBigrams);
    QCOMPARE(bigramDiceScore(lhs, rhs), score);
    // The score must not depend on which text comes first.
    QCOMPARE(bigramDiceScore(rhs, lhs), score);
}

void TestLyricSnippetScoring::bestSnippet_data()
{
    QTest::addColumn<QString>("lrc");
    QTest::addColumn<QList<LyricSnippet>>("snippets");
    QTest::addColumn<double>("score");
    QTest::addColumn<int>("matched"); // index into snippets, -1: none
    QTest::addColumn<int>("count");

    // Without stamps there are no windows to compare with, so even identical words score 0 and no
    // fragment is chosen.
    QTest::newRow("lyrics without stamps") << QStringLiteral("故事的小黄花\n从出生那年就飘着")
                                           << QList<LyricSnippet>{snippet(QStringLiteral("故事的小黄花"), 1.0)} << 0.0
                                           << -1 << 0;
    QTest::newRow("no fragments") << lyrics << QList<LyricSnippet>{} << 0.0 << -1 << 0;
    // The text fits fully, and confidence moves only the last 15 percent: 1 × (0.85 + 0.15 × 0.6)
    // = 0.94.
    QTest::newRow("a whole line, weighted by confidence")
        << lyrics << QList<LyricSnippet>{snippet(QStringLiteral("故事的小黄花"), 1.0, 0.6)} << 0.94 << 0 << 1;
    // Traditional forms and the comma are evened out first. The 11 characters heard then lie
    // inside a window of two lines with 14, which gives 11/14.
    QTest::newRow("Traditional words inside a window of lines")
        << lyrics << QList<LyricSnippet>{snippet(QStringLiteral("故事的小黃花，從出生那年"), 2.0)} << 11.0 / 14.0 << 0
        << 1;
    // The words are in the lyrics, but the fragment is too short to be considered, so none is
    // returned at all.
    QTest::newRow("five characters are never scored")
        << lyrics << QList<LyricSnippet>{snippet(QStringLiteral("故事的小黄"), 1.0)} << 0.0 << -1 << 0;
    // Unlike a fragment that is too short, these are scored and merely fail. One is still
    // returned, the first with a start time, while the count stays 0.
    QTest::newRow("all score 0: the first with a start time")
        << lyrics
        << QList<LyricSnippet>{snippet(QStringLiteral("abcdefgh"), std::nullopt), snippet(QStringLiteral("zzzzzzzz"), 4.0),
                               snippet(QStringLiteral("yyyyyyyy"), 5.0)}
        << 0.0 << 1 << 0;
    // The start time beats the earlier position of the first fragment, and between the two timed
    // ones the earlier in the list wins. All three count as matches.
    QTest::newRow("at an equal score a start time wins")
        << lyrics
        << QList<LyricSnippet>{snippet(QStringLiteral("童年的荡秋千"), std::nullopt),
                               snippet(QStringLiteral("童年的荡秋千"), 7.0), snippet(QStringLiteral("童年的荡秋千"), 9.0)}
        << 1.0 << 1 << 3;
    // The second fragment fits fully but has confidence 0, so it scores 0.85. The third holds a
    // line of 6 characters among its 8 and scores 0.75: it loses but still counts, while the first
    // is too weak.
    QTest::newRow("the better fragment wins; weak ones are not counted")
        << lyrics
        << QList<LyricSnippet>{snippet(QStringLiteral("今天天气很好啊"), 1.0),
                               snippet(QStringLiteral("随记忆一直晃到现在"), 2.0, 0.0),
                               snippet(QStringLiteral("童年的荡秋千啊啊"), 3.0)}
        << 0.85 << 1 << 2;
}

void TestLyricSnippetScoring::bestSnippet()
{
    QFETCH(QString, lrc);
    QFETCH(QList<LyricSnippet>, snippets);
    QFETCH(double, score);
    QFETCH(int, matched);
    QFETCH(int, count);

    const SnippetMatch result = bestSnippetMatchScore(lrc, snippets);
    QVERIFY2(qAbs(result.score - score) < 1e-9, qPrintable(QString::number(result.score)));
    // This has to pass before the dereference below, which needs a fragment to be present.
    QCOMPARE(result.matchedSnippet.has_value(), matched >= 0);
    if (matched >= 0)
        QCOMPARE(*result.matchedSnippet, snippets.at(matched));
    QCOMPARE(result.matchCount, count);
}

void TestLyricSnippetScoring::clipOffset_data()
{
    QTest::addColumn<QString>("lrc");
    QTest::addColumn<LyricSnippet>("matched");
    QTest::addColumn<std::optional<double>>("offset");

    using Offset = std::optional<double>;
    // The line starts at 39 s and was heard 4 s into the clip, so the clip begins at 39 − 4 = 35 s
    // of the song.
    QTest::newRow("window time minus the start in the clip")
        << lyrics << snippet(QStringLiteral("童年的荡秋千"), 4.0) << Offset(35.0);
    // The refrain at 30 s is used and not the one at 90 s, giving 30 − 2.5 = 27.5.
    QTest::newRow("the first of equal windows") << lyrics << snippet(QStringLiteral("故事的小黄花"), 2.5) << Offset(27.5);
    // 5 − 9 would be −4, which is raised to 0. These five characters are enough here, although
    // bestSnippetMatchScore() would not score them.
    QTest::newRow("never negative") << lyrics << snippet(QStringLiteral("作词方文山"), 9.0) << Offset(0.0);
    QTest::newRow("no start time") << lyrics << snippet(QStringLiteral("童年的荡秋千"), std::nullopt) << Offset();
    QTest::newRow("no timed lines") << QStringLiteral("童年的荡秋千") << snippet(QStringLiteral("童年的荡秋千"), 1.0)
                                    << Offset();
    // Nothing is left once punctuation is removed, and an empty text must not count as contained
    // in every window.
    QTest::newRow("empty comparison form") << lyrics << snippet(QStringLiteral("……！"), 1.0) << Offset();
    QTest::newRow("no good fit") << lyrics << snippet(QStringLiteral("今天天气很好"), 1.0) << Offset();
}

void TestLyricSnippetScoring::clipOffset()
{
    QFETCH(QString, lrc);
    QFETCH(LyricSnippet, matched);
    QFETCH(std::optional<double>, offset);
    QCOMPARE(estimateSongOffsetAtClipStart(lrc, matched), offset);
}

void TestLyricSnippetScoring::streamTitleScore_data()
{
    QTest::addColumn<std::optional<QString>>("streamTitle");
    QTest::addColumn<double>("score");

    using Title = std::optional<QString>;
    QTest::newRow("no stream title") << Title() << 0.0;
    QTest::newRow("empty stream title") << Title(QString()) << 0.0;
    // The title weighs 0.6 and the artist 0.4, so a full match of both gives 1.
    QTest::newRow("artist - title") << Title(QStringLiteral("周杰伦 - 晴天")) << 1.0;
    QTest::newRow("en dash, runs of white space") << Title(QStringLiteral("  周杰倫 \u3000 –   晴天 (Live) ")) << 1.0;
    // The artist matches fully for 0.4. 晴天 is two of the three characters of 晴天天, so the title
    // adds 0.6 × 2/3 = 0.4, and the sum is 0.8.
    QTest::newRow("a dash without spaces") << Title(QStringLiteral("周杰伦-晴天天")) << 0.6 * 2.0 / 3.0 + 0.4;
    // With nothing to split on, the whole text is compared with the title, so the score cannot
    // pass 0.6 without an artist.
    QTest::newRow("no separator: title only") << Title(QStringLiteral("晴天")) << 0.6;
    // The text before the separator is taken as the artist, so a title standing there earns
    // nothing.
    QTest::newRow("first separator in list order") << Title(QStringLiteral("晴天 ~ x - 周杰伦")) << 0.0;
    QTest::newRow("another song") << Title(QStringLiteral("林俊杰 - 江南")) << 0.0;
}

void TestLyricSnippetScoring::streamTitleScore()
{
    QFETCH(std::optional<QString>, streamTitle);
    QFETCH(double, score);
    const double actual = scoreCandidateAgainstMetadata(QStringLiteral("晴天"), QStringLiteral("周杰伦"), streamTitle);
    QVERIFY2(qAbs(actual - score) < 1e-9, qPrintable(QString::number(actual)));
}

void TestLyricSnippetScoring::ordering_data()
{
    QTest::addColumn<QList<LyricResolvedSong>>("songs");
    QTest::addColumn<std::optional<QString>>("streamTitle");
    QTest::addColumn<QList<qint64>>("order");

    using Title = std::optional<QString>;
    using Order = QList<qint64>;
    // The number of matched fragments comes before confidence: 0.60 with three matches beats 0.99
    // with one.
    QTest::newRow("more matched fragments first")
        << QList<LyricResolvedSong>{song(0, 0.99, 1), song(1, 0.60, 3), song(2, 0.70, 2)} << Title() << Order{1, 2, 0};
    // The studio version leads despite its lower confidence. Between the other two, confidence
    // decides as usual, 0.99 before 0.90.
    QTest::newRow("studio before live or show")
        << QList<LyricResolvedSong>{song(0, 0.99, 1, QStringLiteral("晴天 (Live)")), song(1, 0.70, 1),
                                    song(2, 0.90, 1, QStringLiteral("我是歌手 第3期"))}
        << Title() << Order{1, 0, 2};
    QTest::newRow("clearly higher confidence first")
        << QList<LyricResolvedSong>{song(0, 0.70, 1), song(1, 0.90, 1), song(2, 0.80, 1)} << Title() << Order{1, 2, 0};
    // A gap of 0.01 counts as a tie, so the lower index goes first although its confidence is
    // lower.
    QTest::newRow("close confidences, no stream title: search order")
        << QList<LyricResolvedSong>{song(0, 0.80, 1), song(1, 0.81, 1)} << Title() << Order{0, 1};
    // The first song matches the stream title only by name, 0.6, and the second also by artist,
    // 1.0. That outweighs the small lead in confidence.
    QTest::newRow("close confidences: the stream title decides")
        << QList<LyricResolvedSong>{song(0, 0.81, 1, QStringLiteral("晴天"), QStringLiteral("别人")),
                                    song(1, 0.80, 1)}
        << Title(QStringLiteral("周杰伦 - 晴天")) << Order{1, 0};
    // The songs are passed in reverse, which shows that the stored index decides and not the
    // position in the list.
    QTest::newRow("equal stream-title scores: search order")
        << QList<LyricResolvedSong>{song(1, 0.80, 1), song(0, 0.81, 1)} << Title(QStringLiteral("周杰伦 - 晴天"))
        << Order{0, 1};
}

void TestLyricSnippetScoring::ordering()
{
    QFETCH(QList<LyricResolvedSong>, songs);
    QFETCH(std::optional<QString>, streamTitle);
    QFETCH(QList<qint64>, order);

    QCOMPARE(indexesOf(sortedResolvedSongs(songs, streamTitle)), order);
    // Where the rule is a proper ordering, the result agrees with it pair by
    // pair.
    const QList<LyricResolvedSong> sorted = sortedResolvedSongs(songs, streamTitle);
    for (qsizetype i = 0; i + 1 < sorted.size(); ++i) {
        QVERIFY(comesBefore(sorted.at(i), sorted.at(i + 1), streamTitle));
        // Checking both directions shows that the rule is strict: two different songs never each
        // come before the other.
        QVERIFY(!comesBefore(sorted.at(i + 1), sorted.at(i), streamTitle));
    }
    // A song must not come before itself, as any strict ordering requires.
    QVERIFY(!comesBefore(songs.first(), songs.first(), streamTitle));
}

void TestLyricSnippetScoring::orderingOfACycleIsFixed()
{
    // The gaps a–b of 0.01 and b–c of 0.02 count as close, so the index decides. The gap a–c of
    // 0.03 is clear, so confidence puts c before a.
    const LyricResolvedSong a = song(0, 0.80);
    const LyricResolvedSong b = song(1, 0.81);
    const LyricResolvedSong c = song(2, 0.83);
    // Pair by pair the rule goes round in a circle.
    QVERIFY(comesBefore(a, b, std::nullopt));
    QVERIFY(comesBefore(b, c, std::nullopt));
    QVERIFY(comesBefore(c, a, std::nullopt));

    // No order satisfies all three pairs, and a standard sort has undefined behaviour with such a
    // rule. The result must still be the same for every input order tried here: c first, then a
    // and b by index.
    const QList<qint64> expected{2, 0, 1};
    QCOMPARE(indexesOf(sortedResolvedSongs({a, b, c}, std::nullopt)), expected);
    QCOMPARE(indexesOf(sortedResolvedSongs({c, b, a}, std::nullopt)), expected);
    QCOMPARE(indexesOf(sortedResolvedSongs({b, c, a}, std::nullopt)), expected);
}

ORVANE_TEST_GUILESS_MAIN(TestLyricSnippetScoring)
#include "tst_lyricsnippetscoring.moc"
