// Songs from lyric fragments heard in a clip: queries, candidates, scores
// and the order of the results.

#include "Support/MusicPlatformTestService.h"
#include "Support/RunTask.h"
#include "Support/TestMain.h"

#include <QtTest>

using namespace TestSupport;
using namespace Qt::StringLiterals;

namespace {

// Builds LRC text with one timed line per pair: {75, x} becomes "[01:15.00]x". The lyric is added
// by concatenation after the arg() calls, so a percent sign in it can't be taken for a
// placeholder.
QString lrc(const QList<std::pair<int, QString>> &lines)
{
    QString text;
    for (const auto &[seconds, line] : lines)
        text += QStringLiteral("[%1:%2.00]").arg(seconds / 60, 2, 10, QLatin1Char('0')).arg(seconds % 60, 2, 10, QLatin1Char('0'))
                + line + u'\n';
    return text;
}

// A leading "q" marks an id that also has a numeric form: "q97773" gives "97773", while "1" leaves
// numericID null. numericID is read from song.id because the id parameter has already been moved
// from. All songs share one artist, so tests tell them apart by title.
PlatformSong song(QString id, QString title, QString lyrics)
{
    PlatformSong song;
    song.id = std::move(id);
    song.numericID = song.id.startsWith(u'q') ? song.id.mid(1) : QString();
    song.title = std::move(title);
    song.artist = QStringLiteral("周杰伦");
    song.lyrics = std::move(lyrics);
    return song;
}

// Defaults to no start time and full confidence, which leaves text overlap as the only thing that
// moves the score.
LyricSnippet snippet(QString text, std::optional<double> start = std::nullopt, double confidence = 1.0)
{
    return LyricSnippet{std::move(text), start, std::nullopt, confidence};
}

// Keeps the result order, so comparing the list also checks the ranking.
QStringList titles(const QList<LyricResolvedSong> &songs)
{
    QStringList result;
    for (const LyricResolvedSong &song : songs)
        result.append(song.title);
    return result;
}

// Lines of 6, 8, 6 and 9 characters, each long enough to be searched on its own.
const QString line1 = QStringLiteral("故事的小黄花");
const QString line2 = QStringLiteral("从出生那年就飘着");
const QString line3 = QStringLiteral("童年的荡秋千");
const QString line4 = QStringLiteral("随记忆一直晃到现在");

} // namespace

// Each test builds a fresh fixture, so the request and keyword logs it counts hold nothing from
// another test.
class TestMusicPlatformSnippets : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Length is judged on what is left after cleaning. Five characters remain once the time tag is
    // gone, and "oh  ya!" has four letters although the raw text is seven long. Six characters, as
    // in line1, are enough.
    void shortSnippetsSendNothing()
    {
        MusicPlatformTestService fixture;
        const QList<LyricSnippet> snippets{snippet(QStringLiteral("[00:01]啦啦啦啦啦")), snippet(QStringLiteral("oh  ya!"))};
        QCOMPARE(runTask(fixture.service->resolveSongsFromLyricSnippets(snippets, std::nullopt)), QList<LyricResolvedSong>());
        QCOMPARE(fixture.qqMusic.http().requests().size() + fixture.netEase.http().requests().size(), 0);
    }

    // Only the first three snippets become queries, but the fourth still counts in the score of
    // the song they find.
    void threeQueriesAllSnippetsScored()
    {
        MusicPlatformTestService fixture;
        PlatformSong sunny = song(QStringLiteral("q97773"), QStringLiteral("晴天 (Live)"),
                                  lrc({{10, line1}, {14, line2}, {18, line3}, {22, line4}}));
        sunny.artist = QStringLiteral("周傑倫");
        sunny.album = QStringLiteral("葉惠美 - Single");
        sunny.albumMid = QStringLiteral("000MkMni19ClKG");
        fixture.qqMusic.addSong(sunny);

        // The first snippet alone has a start time and a confidence other than 0.5, so the
        // expected offset and score show which one was used.
        const QList<LyricSnippet> snippets{snippet(line1, 1.0, 0.9), snippet(line2, std::nullopt, 0.5),
                                           snippet(line3, std::nullopt, 0.5), snippet(line4, std::nullopt, 0.5)};
        const auto songs = runTask(fixture.service->resolveSongsFromLyricSnippets(snippets, std::nullopt));
        QCOMPARE(fixture.qqMusic.searchedKeywords(), (QStringList{line1, line2, line3}));
        QCOMPARE(fixture.netEase.searchedKeywords(), (QStringList{line1, line2, line3}));
        // Found by every query, fetched once.
        QCOMPARE(fixture.qqMusic.lyricRequests().size(), 1);
        QCOMPARE(songs.size(), 1);
        // Title and album lose "(Live)" and "- Single", and traditional characters become
        // simplified, while the lyrics stay as fetched. The score is 0.985, using the 0.9 of the
        // line1 snippet. The offset is the lyric time minus the clip time: 10 - 1 = 9.
        const LyricResolvedSong expected{QStringLiteral("晴天"), QStringLiteral("周杰伦"), QStringLiteral("叶惠美"),
                                         sunny.lyrics, line1, 0.15 * 0.9 + 0.85, 9.0, QStringLiteral("qq"), 0, 4,
                                         QStringLiteral("https://covers.test/music/photo_new/"
                                                        "T002R300x300M000000MkMni19ClKG.jpg?max_age=2592000"),
                                         std::nullopt};
        QCOMPARE(songs.first(), expected);
        // The single-song call must agree with the head of the list. It runs on the same fixture,
        // so the request counts have to be checked before it.
        QCOMPARE(runTask(fixture.service->resolveSongFromLyricSnippets(snippets)), std::optional(expected));
    }

    // The two texts differ only in punctuation and a line break, so they reduce to one query, sent
    // with a plain space between the phrases. No song is added because only the searches matter.
    void equalQueriesAreSearchedOnce()
    {
        MusicPlatformTestService fixture;
        const QList<LyricSnippet> snippets{snippet(QStringLiteral("故事的小黄花 从出生那年")),
                                           snippet(QStringLiteral("故事的小黄花，\n从出生那年！"))};
        runTask(fixture.service->resolveSongsFromLyricSnippets(snippets, std::nullopt));
        QCOMPARE(fixture.qqMusic.searchedKeywords(), QStringList{QStringLiteral("故事的小黄花 从出生那年")});
        QCOMPARE(fixture.netEase.searchedKeywords().size(), 1);
    }

    void scoreThreshold()
    {
        MusicPlatformTestService fixture;
        // Eleven characters inside lines of twenty and twenty-one: 0.55
        // passes, 0.524 does not.
        const QString heard = QStringLiteral("一二三四五六七八九十百");
        fixture.netEase.addSong(song(QStringLiteral("1"), QStringLiteral("二十"),
                                     lrc({{5, QStringLiteral("春夏秋冬")}, {9, heard + QStringLiteral("甲乙丙丁戊己庚辛壬")}})));
        fixture.netEase.addSong(song(QStringLiteral("2"), QStringLiteral("二十一"),
                                     lrc({{5, QStringLiteral("春夏秋冬")}, {9, heard + QStringLiteral("甲乙丙丁戊己庚辛壬癸")}})));
        // The heard line is the second one, at 9 seconds, so a clip time of 3 gives an offset of
        // 6. Taking the first line by mistake would give 2.
        const auto songs = runTask(fixture.service->resolveSongsFromLyricSnippets({snippet(heard, 3.0)}, std::nullopt));
        QCOMPARE(titles(songs), QStringList{QStringLiteral("二十")});
        QCOMPARE(songs.first().confidenceScore, 0.55);
        QCOMPARE(songs.first().source, QStringLiteral("netease"));
        QCOMPARE(songs.first().estimatedSongOffsetAtClipStart, 6.0);
        // Both songs are fetched, since the score that drops the second one can't be known before
        // its lyrics are.
        QCOMPARE(fixture.netEase.lyricRequests().size(), 2);
    }

    // The snippet runs across two lyric lines and matches on both platforms. The bracketed suffix
    // doesn't make the second title a different song, and the duplicate is dropped before its
    // lyrics are requested.
    void oneSongOnBothPlatformsIsFetchedFromTheFirst()
    {
        MusicPlatformTestService fixture;
        const QString lyrics = lrc({{10, line1}, {14, line2}});
        fixture.qqMusic.addSong(song(QStringLiteral("q1"), QStringLiteral("晴天"), lyrics));
        fixture.netEase.addSong(song(QStringLiteral("2"), QStringLiteral("晴天（电影版）"), lyrics));
        const auto songs = runTask(fixture.service->resolveSongsFromLyricSnippets({snippet(line1 + line2)}, std::nullopt));
        QCOMPARE(songs.size(), 1);
        QCOMPARE(songs.first().source, QStringLiteral("qq"));
        QCOMPARE(fixture.netEase.lyricRequests().size(), 0);
    }

    void twelveCandidatesAtMost()
    {
        MusicPlatformTestService fixture;
        const QString first = QStringLiteral("第一句歌词在这里");
        const QString second = QStringLiteral("第二句完全不一样");
        // Distinct titles keep the twelve songs from being merged across platforms, so they fill
        // the limit exactly.
        for (int i = 0; i < 6; ++i) {
            fixture.qqMusic.addSong(song(QStringLiteral("q%1").arg(i), QStringLiteral("歌%1").arg(i), lrc({{1, first}})));
            fixture.netEase.addSong(song(QString::number(100 + i), QStringLiteral("曲%1").arg(i), lrc({{1, first}})));
        }
        // Holds only the second text, so it comes up after the first query has already supplied
        // twelve candidates. Being on the first platform doesn't move it ahead.
        fixture.qqMusic.addSong(song(QStringLiteral("qlate"), QStringLiteral("晚到的歌"), lrc({{1, second}})));
        const auto songs = runTask(
            fixture.service->resolveSongsFromLyricSnippets({snippet(first), snippet(second)}, std::nullopt));
        QCOMPARE(fixture.qqMusic.lyricRequests().size() + fixture.netEase.lyricRequests().size(), 12);
        QCOMPARE(songs.size(), 12);
        QVERIFY(!titles(songs).contains(QStringLiteral("晚到的歌")));
    }

    void closeScoresKeepOneOrder_data()
    {
        QTest::addColumn<std::optional<QString>>("streamTitle");
        QTest::addColumn<QStringList>("order");
        // 0.80, 0.816 and 0.833: neighbours closer than 0.02 are ordered by
        // their search position, the ends are not.
        QTest::newRow("no stream title") << std::optional<QString>() << QStringList{u"甲"_s, u"丙"_s, u"乙"_s};
        // The stream title lifts 乙 above 甲 despite its lower score. The other two are 0.033 apart
        // and stay in score order.
        QTest::newRow("stream title names the middle one")
            << std::optional<QString>(QStringLiteral("周杰伦 - 乙")) << QStringList{u"乙"_s, u"甲"_s, u"丙"_s};
    }

    void closeScoresKeepOneOrder()
    {
        MusicPlatformTestService fixture;
        const QString heard = QString(40, u'风');
        // The score is 40 / (40 + extra), so fewer added characters score higher: 10, 9 and 8 give
        // 0.80, 0.816 and 0.833. The songs are added worst first, which sets search position
        // against score.
        const auto lyrics = [&](int extra) { return lrc({{1, heard + QString(extra, u'雨')}}); };
        fixture.qqMusic.addSong(song(QStringLiteral("q1"), QStringLiteral("丙"), lyrics(10)));
        fixture.qqMusic.addSong(song(QStringLiteral("q2"), QStringLiteral("乙"), lyrics(9)));
        fixture.qqMusic.addSong(song(QStringLiteral("q3"), QStringLiteral("甲"), lyrics(8)));
        QFETCH(std::optional<QString>, streamTitle);
        const auto songs = runTask(fixture.service->resolveSongsFromLyricSnippets({snippet(heard)}, streamTitle));
        QTEST(titles(songs), "order");
    }
};

ORVANE_TEST_GUILESS_MAIN(TestMusicPlatformSnippets)
#include "tst_musicplatformsnippets.moc"
