/*
 * Checks which texts a now-playing model shows for a given station, song, lyric and matching flag,
 * and how its menu bar text is shortened. Each table feeds a model built from scratch, so no state
 * passes between rows. The shortened text is derived from the primary text, which is why the
 * second test steers the primary text before it looks at the menu bar.
 */
#include "OrvaneCore/Display/NowPlayingDisplayModel.h"
#include "OrvaneCore/Support/Text.h"
#include "Support/TestMain.h"

#include <QtTest>

using OptionalText = std::optional<QString>;
// Needed for the optional columns of the table; it has to stand at global scope, outside the
// unnamed namespace.
Q_DECLARE_METATYPE(OptionalText)

namespace {

// Gives an engaged optional even for "", so rows can hold an empty text as distinct from a missing
// one.
OptionalText text(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// The count applies to the whole unit, so an emoji sequence or an accented letter is repeated
// intact.
QString repeated(const char *unit, int count)
{
    return QString::fromUtf8(unit).repeated(count);
}

} // namespace

class NowPlayingDisplayModelTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // For the primary line, matching comes first, then the lyric, the title, the station and last
    // the default name.
    void texts_data()
    {
        QTest::addColumn<QString>("station");
        QTest::addColumn<OptionalText>("title");
        QTest::addColumn<OptionalText>("artist");
        QTest::addColumn<OptionalText>("lyric");
        QTest::addColumn<bool>("matching");
        QTest::addColumn<QString>("primary");
        QTest::addColumn<QString>("secondary");

        const OptionalText none;
        QTest::newRow("nothing but the default station")
            << "鸥帆 FM" << none << none << none << false << "鸥帆 FM" << "鸥帆 FM";
        // The primary line equals that of the row above, but the secondary shows 准备播放, since no
        // station was given.
        QTest::newRow("blank station, no song") << " \t\n " << none << none << none << false << "鸥帆 FM" << "准备播放";
        QTest::newRow("empty station, empty song texts")
            << "" << text("") << text("") << text("") << false << "鸥帆 FM" << "准备播放";
        // The station is still shown, trimmed, on the secondary line while a song is being
        // matched.
        QTest::newRow("matching ignores lyric and song")
            << "  CNR 音乐之声\n" << text("晴天") << text("周杰伦") << text("故事的小黄花") << true
            << "正在识别歌曲..." << "CNR 音乐之声";
        QTest::newRow("matching on a blank station")
            << "   " << none << none << none << true << "正在识别歌曲..." << "采集当前电台音频";
        QTest::newRow("title without artist, blank lyric")
            << "怀旧音乐广播" << text("  晴天 ") << none << text("   ") << false << "晴天" << "怀旧音乐广播";
        QTest::newRow("artist and title, no lyric")
            << "怀旧音乐广播" << text("晴天") << text("周杰伦") << none << false << "晴天" << "周杰伦 - 晴天";
        // The lyric replaces just the primary line; artist and title stay on the secondary one.
        QTest::newRow("lyric line wins, trimmed")
            << "怀旧音乐广播" << text("晴天") << text(" 周杰伦\n") << text("\n故事的小黄花 ") << false
            << "故事的小黄花" << "周杰伦 - 晴天";
        // An artist without a title is ignored, and both lines fall back to the station.
        QTest::newRow("artist with blank title")
            << "怀旧音乐广播" << text("  ") << text("周杰伦") << none << false << "怀旧音乐广播" << "怀旧音乐广播";
        QTest::newRow("station only, padded") << "\u3000 BRTV北京音乐广播 \r\n" << none << none << none << false
                                              << "BRTV北京音乐广播" << "BRTV北京音乐广播";
    }

    void texts()
    {
        QFETCH(QString, station);
        QFETCH(OptionalText, title);
        QFETCH(OptionalText, artist);
        QFETCH(OptionalText, lyric);
        QFETCH(bool, matching);
        QFETCH(QString, primary);
        QFETCH(QString, secondary);

        // The fields are filled by position. 专辑 and Shazam are set in each row although no
        // expected text contains them, so leaking either would fail.
        const NowPlayingDisplayModel model{station, title, artist, text("专辑"), text("Shazam"), std::nullopt,
                                           std::nullopt, lyric, matching};
        QCOMPARE(model.primaryText(), primary);
        QCOMPARE(model.secondaryText(), secondary);
        for (const QString &shown : {model.primaryText(), model.secondaryText(), model.menuBarText()}) {
            QVERIFY(!shown.isEmpty());
            // Trimming again must change nothing, which covers the menu bar text as well.
            QCOMPARE(Text::trimmed(shown), shown);
        }
    }

    void menuBarText_data()
    {
        QTest::addColumn<QString>("primary");
        QTest::addColumn<QString>("expected");

        QTest::newRow("short") << "晴天" << "晴天";
        QTest::newRow("18 characters kept whole") << repeated("歌", 18) << repeated("歌", 18);
        // The limit is 18, but the cut leaves 17 characters plus three dots, so a shortened text
        // is 20 long.
        QTest::newRow("19 characters cut to 17 and dots") << repeated("歌", 19) << repeated("歌", 17) + QStringLiteral("...");
        QTest::newRow("long ASCII") << "abcdefghijklmnopqrstuvwxyz" << "abcdefghijklmnopq...";
        // A family emoji is one character made of five code points; an "e"
        // with a combining accent is one character of two.
        QTest::newRow("18 clustered characters kept whole") << repeated("👨‍👩‍👧", 9) + repeated("e\u0301", 9)
                                                            << repeated("👨‍👩‍👧", 9) + repeated("e\u0301", 9);
        // Each emoji takes 8 UTF-16 units, so the cut has to fall after unit 136 of 152.
        QTest::newRow("19 clustered characters cut between clusters")
            << repeated("👨‍👩‍👧", 19) << repeated("👨‍👩‍👧", 17) + QStringLiteral("...");
    }

    void menuBarText()
    {
        QFETCH(QString, primary);
        QFETCH(QString, expected);
        // The text goes in as the lyric with matching off, because a lyric wins the primary line.
        const NowPlayingDisplayModel model{QStringLiteral("电台"), std::nullopt, std::nullopt, std::nullopt,
                                           std::nullopt, std::nullopt, std::nullopt, primary, false};
        QCOMPARE(model.primaryText(), primary);
        QCOMPARE(model.menuBarText(), expected);
        // The bound counts visible characters, not UTF-16 units: 17 plus 3 dots is the longest
        // case.
        QVERIFY(Text::graphemeCount(model.menuBarText()) <= 20);
    }
};

ORVANE_TEST_GUILESS_MAIN(NowPlayingDisplayModelTest)
#include "tst_nowplayingdisplaymodel.moc"
