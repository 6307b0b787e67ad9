/*
 * Checks the strip of controls in the menu bar: what its items are, which text stands in for the
 * song, which item a click hits and how long text scrolls. The layout is built from a display
 * model and two flags, and its items are looked up by kind. The click map and the scrolling text
 * are tested through static functions that need only a position or a text with a tick. The tables
 * lean towards boundaries, since an error of one pixel step or one character would show there
 * first.
 */
#include "OrvaneCore/Display/StatusBarInlineLayoutModel.h"
#include "OrvaneCore/Support/Text.h"
#include "Support/TestMain.h"

#include <QtTest>

#include <limits>

using OptionalText = std::optional<QString>;
using OptionalKind = std::optional<StatusBarInlineItem::Kind>;
Q_DECLARE_METATYPE(OptionalText)
Q_DECLARE_METATYPE(OptionalKind)

namespace {

using Kind = StatusBarInlineItem::Kind;

OptionalText text(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// The lyric and the matching flag are the last two members of the model and come before the
// station here only because the station has a default. The initialiser goes by position, so it has
// to follow any change to the members.
NowPlayingDisplayModel model(OptionalText title, OptionalText artist, OptionalText lyric, bool matching,
                             QString station = QStringLiteral("CNR-3 音乐之声"))
{
    return NowPlayingDisplayModel{std::move(station), std::move(title), std::move(artist), std::nullopt,
                                  std::nullopt, std::nullopt, std::nullopt, std::move(lyric), matching};
}

} // namespace

class StatusBarInlineLayoutTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The playing flag drives only the play item and the favourite flag only the heart. The third
    // row sets them differently to show that they do not affect each other.
    void items_data()
    {
        QTest::addColumn<bool>("playing");
        QTest::addColumn<bool>("favorite");
        QTest::addColumn<QString>("playImage");
        QTest::addColumn<QString>("playLabel");
        QTest::addColumn<QString>("favoriteImage");
        QTest::addColumn<QString>("favoriteLabel");

        QTest::newRow("playing a favourite") << true << true << "pause.fill" << "暂停" << "heart.fill" << "取消收藏";
        QTest::newRow("paused, not a favourite") << false << false << "play.fill" << "播放" << "heart" << "添加收藏";
        QTest::newRow("playing, not a favourite") << true << false << "pause.fill" << "暂停" << "heart" << "添加收藏";
    }

    void items()
    {
        QFETCH(bool, playing);
        QFETCH(bool, favorite);
        QFETCH(QString, playImage);
        QFETCH(QString, playLabel);
        QFETCH(QString, favoriteImage);
        QFETCH(QString, favoriteLabel);

        const StatusBarInlineLayoutModel layout(model(text("晴天"), text("周杰伦"), std::nullopt, false), playing,
                                                favorite);
        // This is the order of the item list, not the order on screen: the click map below has
        // recognize at the left and the title at the right.
        const QList<StatusBarInlineItem> expected{
            {Kind::nowPlaying, QStringLiteral("周杰伦 - 晴天"), std::nullopt, QStringLiteral("正在播放")},
            {Kind::previous, std::nullopt, QStringLiteral("backward.end.fill"), QStringLiteral("上一首")},
            {Kind::playPause, std::nullopt, playImage, playLabel},
            {Kind::next, std::nullopt, QStringLiteral("forward.end.fill"), QStringLiteral("下一首")},
            {Kind::favorite, std::nullopt, favoriteImage, favoriteLabel},
            {Kind::recognize, std::nullopt, QStringLiteral("waveform.badge.magnifyingglass"), QStringLiteral("识别歌曲")},
        };
        // QCOMPARE leaves the test when the sizes differ, so at(i) in the loop stays within both
        // lists.
        QCOMPARE(layout.items.size(), expected.size());
        for (qsizetype i = 0; i < expected.size(); ++i) {
            // Cast to int so that a failure prints the two values.
            QCOMPARE(int(layout.items.at(i).kind), int(expected.at(i).kind));
            QCOMPARE(layout.items.at(i).title, expected.at(i).title);
            QCOMPARE(layout.items.at(i).systemImageName, expected.at(i).systemImageName);
            QCOMPARE(layout.items.at(i).accessibilityLabel, expected.at(i).accessibilityLabel);
        }
        // The lookup has to go by kind. Favourite stands at index 4 and the title at index 0, so
        // both an inner position and the first one are tried.
        QCOMPARE(layout.item(Kind::favorite), expected.at(4));
        QCOMPARE(layout.item(Kind::nowPlaying), expected.at(0));
    }

    // The rows fix the order in which a text is chosen: the matching notice, the lyric, artist and
    // title, the station, and last a built-in name.
    void title_data()
    {
        QTest::addColumn<OptionalText>("title");
        QTest::addColumn<OptionalText>("artist");
        QTest::addColumn<OptionalText>("lyric");
        QTest::addColumn<bool>("matching");
        QTest::addColumn<QString>("station");
        QTest::addColumn<QString>("expected");

        const OptionalText none;
        const QString longLyric = QStringLiteral("从前从前有个人爱你很久但偏偏风渐渐把距离吹得好远好远");
        // A lyric of blanks counts as none and must not hide the song line.
        QTest::newRow("blank lyric, song line") << text("晴天") << text("周杰伦") << text("  ") << false
                                                << "电台" << "周杰伦 - 晴天";
        QTest::newRow("lyric line, trimmed") << text("晴天") << text("周杰伦") << text(" 刮风这天 \n") << false
                                             << "电台" << "刮风这天";
        QTest::newRow("long lyric not shortened") << none << none << OptionalText(longLyric) << false << "电台"
                                                  << longLyric;
        QTest::newRow("long song line not shortened")
            << text("Bohemian Rhapsody (Remastered 2011)") << text("Queen") << none << false << "电台"
            << "Queen - Bohemian Rhapsody (Remastered 2011)";
        // An artist alone does not make a song line. The text goes on to the station, which is
        // trimmed here.
        QTest::newRow("artist with blank title: the menu-bar text")
            << text("  ") << text("周杰伦") << none << false << " 怀旧音乐广播 " << "怀旧音乐广播";
        // Only the station is shortened: its first 17 characters are kept and three dots added, 20
        // in all. The long lyric and song line above stay whole.
        QTest::newRow("long station cut like the menu-bar text")
            << none << none << none << false << "CRI中文环球广播·CRI chinese service"
            << "CRI中文环球广播·CRI chi...";
        QTest::newRow("matching with a lyric line") << text("晴天") << text("周杰伦") << text("刮风这天") << true
                                                    << "电台" << "正在识别歌曲...";
        // Even a blank station leaves something to show, which the last check in title() demands
        // of every row.
        QTest::newRow("nothing at all") << none << none << none << false << "  " << "鸥帆 FM";
    }

    void title()
    {
        QFETCH(OptionalText, title);
        QFETCH(OptionalText, artist);
        QFETCH(OptionalText, lyric);
        QFETCH(bool, matching);
        QFETCH(QString, station);
        QFETCH(QString, expected);

        const StatusBarInlineLayoutModel layout(model(title, artist, lyric, matching, station), true, false);
        const auto item = layout.item(Kind::nowPlaying);
        // The lookup may come back empty, so this guards the dereferences below.
        QVERIFY(item);
        QCOMPARE(item->title, OptionalText(expected));
        QVERIFY(!Text::isBlank(item->title));
    }

    void contentWidth()
    {
        // The title adds 247 - 122 = 125. The 122 without it fit the boundaries below: five
        // buttons of 23 each make 115, plus 3.5 at either edge.
        QCOMPARE(StatusBarInlineClickMap::contentWidth(false), 122.0);
        QCOMPARE(StatusBarInlineClickMap::contentWidth(true), 247.0);
    }

    // Each area includes its left boundary and excludes its right one, so 26.49 and 26.5 hit
    // different items.
    void hitTest_data()
    {
        QTest::addColumn<double>("x");
        QTest::addColumn<bool>("showsTitle");
        QTest::addColumn<OptionalKind>("expected");

        const OptionalKind none;
        const double notANumber = std::numeric_limits<double>::quiet_NaN();
        const double infinity = std::numeric_limits<double>::infinity();
        QTest::newRow("left of the strip") << -0.1 << true << none;
        // Comparisons with NaN are false, so a chain of "x less than boundary" tests would fall
        // through to the title at the end. It has to be turned away on its own.
        QTest::newRow("not a number") << notANumber << true << none;
        QTest::newRow("minus infinity") << -infinity << true << none;
        QTest::newRow("left edge") << 0.0 << false << OptionalKind(Kind::recognize);
        QTest::newRow("just before the first boundary") << 26.49 << true << OptionalKind(Kind::recognize);
        // The first area is 26.5 wide because it takes in the edge of 3.5. The next boundaries
        // follow in steps of 23: 49.5, 72.5, 95.5 and 118.5.
        QTest::newRow("first boundary") << 26.5 << true << OptionalKind(Kind::favorite);
        QTest::newRow("before the second boundary") << 49.49 << true << OptionalKind(Kind::favorite);
        QTest::newRow("second boundary") << 49.5 << true << OptionalKind(Kind::previous);
        QTest::newRow("third boundary") << 72.5 << false << OptionalKind(Kind::playPause);
        QTest::newRow("fourth boundary") << 95.5 << true << OptionalKind(Kind::next);
        QTest::newRow("before the fifth boundary") << 118.49 << false << OptionalKind(Kind::next);
        QTest::newRow("fifth boundary with title") << 118.5 << true << OptionalKind(Kind::nowPlaying);
        // 118.5 is still inside the content width of 122, but without a title nothing lies beyond
        // the last button.
        QTest::newRow("fifth boundary without title") << 118.5 << false << none;
        // The title area has no right limit: 5000 is far past the content width of 247 and still
        // hits it, and so does infinity below.
        QTest::newRow("far right with title") << 5000.0 << true << OptionalKind(Kind::nowPlaying);
        QTest::newRow("far right without title") << 5000.0 << false << none;
        QTest::newRow("infinity with title") << infinity << true << OptionalKind(Kind::nowPlaying);
    }

    void hitTest()
    {
        QFETCH(double, x);
        QFETCH(bool, showsTitle);
        QFETCH(OptionalKind, expected);
        QCOMPARE(StatusBarInlineClickMap::kind(x, showsTitle), expected);
    }

    // The window shows nine characters. It starts at the tick, held between 0 and the length minus
    // nine, so the text stops at its end and does not wrap around.
    void scrolling_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("tick");
        QTest::addColumn<bool>("scrolls");
        QTest::addColumn<QString>("expected");

        QTest::newRow("9 characters at tick 0") << "123456789" << qint64(0) << false << "123456789";
        QTest::newRow("9 characters at tick 5") << "123456789" << qint64(5) << false << "123456789";
        QTest::newRow("9 characters after trimming") << "  123456789\n" << qint64(3) << false << "123456789";
        QTest::newRow("short") << " 晴天 " << qint64(2) << false << "晴天";
        // Ten characters are the shortest text that scrolls, with just two positions: start 0 and
        // start 1.
        QTest::newRow("10 characters at tick 0") << "0123456789" << qint64(0) << true << "012345678";
        QTest::newRow("10 characters at tick 1") << "0123456789" << qint64(1) << true << "123456789";
        // The last start is 10 - 9 = 1, so tick 50 shows the same as tick 1.
        QTest::newRow("10 characters at tick 50") << "0123456789" << qint64(50) << true << "123456789";
        QTest::newRow("negative tick") << "0123456789" << qint64(-4) << true << "012345678";
        QTest::newRow("12 characters at tick 2") << "abcdefghijkl" << qint64(2) << true << "cdefghijk";
        // With the tab and the blank counted there would be twelve characters. Trimming first
        // leaves ten, and the window starts at "1".
        QTest::newRow("trimmed before windowing") << "\t0123456789 " << qint64(1) << true << "123456789";
        // Fourteen characters allow starts up to 5, so tick 3 is taken as it is and skips the
        // first three.
        QTest::newRow("Chinese lyric") << "故事的小黄花从出生那年就飘着" << qint64(3) << true << "小黄花从出生那年就";
        // The family emoji is several code points joined together, and the accented e is two. Each
        // counts as one, which gives 1 + 1 + 8 = 10, and tick 1 removes the whole emoji instead of
        // cutting through it.
        QTest::newRow("clusters count as one") << "👨‍👩‍👧e\u0301一二三四五六七八" << qint64(1) << true
                                               << "e\u0301一二三四五六七八";
        // Three emoji, three accented letters and three numerals make nine, although the string
        // holds far more UTF-16 units. Counting those would make it scroll.
        QTest::newRow("nine clusters do not scroll") << "👨‍👩‍👧👨‍👩‍👧👨‍👩‍👧e\u0301e\u0301e\u0301一二三"
                                                     << qint64(4) << false
                                                     << "👨‍👩‍👧👨‍👩‍👧👨‍👩‍👧e\u0301e\u0301e\u0301一二三";
    }

    void scrolling()
    {
        QFETCH(QString, text);
        QFETCH(qint64, tick);
        QFETCH(bool, scrolls);
        QFETCH(QString, expected);
        // Both functions get the raw text and have to trim it alike. If they differed, a text
        // could be reported as scrolling while its frames never change.
        QCOMPARE(StatusBarInlineScrollingText::shouldScroll(text), scrolls);
        QCOMPARE(StatusBarInlineScrollingText::frame(text, tick), expected);
    }
};

ORVANE_TEST_GUILESS_MAIN(StatusBarInlineLayoutTest)
#include "tst_statusbarinlinelayout.moc"
