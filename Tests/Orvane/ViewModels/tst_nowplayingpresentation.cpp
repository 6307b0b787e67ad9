// The now-playing screens' decisions that depend only on values: the chip
// count of the version picker, the full player's card slot and panel, the
// station stage's two sizes, the tag line, the recognise button, the failure
// account's texts, the sleep-timer menu and its countdown, which lyric line
// is lit, and the mini player's outline.

#include "OrvaneCore/Lyrics/LRCParser.h"
#include "ViewModels/FullPlayerPresentation.h"
#include "ViewModels/LyricsViewModel.h"
#include "ViewModels/MainWindowLayoutMetrics.h"
#include "Support/TestMain.h"

#include <QtTest>

#include <cmath>
#include <limits>

using namespace FullPlayerPresentation;
using OptionalText = std::optional<QString>;
Q_DECLARE_METATYPE(OptionalText)
Q_DECLARE_METATYPE(QMargins)

namespace {

// Only the three values that stationTagLine chooses between vary; the name is fixed because
// withoutStation compares it.
Station station(QStringList tags, OptionalText language, OptionalText country)
{
    Station s;
    s.id = QStringLiteral("s1");
    s.name = QStringLiteral("城市之声");
    s.streamURL = QStringLiteral("https://example.org/s1");
    s.tags = std::move(tags);
    s.language = std::move(language);
    s.country = std::move(country);
    return s;
}

} // namespace

class NowPlayingPresentationTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The answer is limited three ways: by the width, by the number of candidates, and by a
    // ceiling of four chips. The rows fit a step of 72 per chip: two at 138, four at 282 (138 + 2
    // × 72), and still two at 150.
    void candidateCount_data()
    {
        const double inf = std::numeric_limits<double>::infinity();
        const double nan = std::numeric_limits<double>::quiet_NaN();
        QTest::addColumn<double>("width");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("expected");
        QTest::newRow("no candidates") << 300.0 << 0 << 0;
        QTest::newRow("negative count") << 300.0 << -3 << 0;
        // As long as there is a candidate, one chip is shown however little room there is.
        QTest::newRow("zero width") << 0.0 << 3 << 1;
        QTest::newRow("negative width") << -50.0 << 3 << 1;
        // Converting NaN or infinity to int is undefined in C++, so these widths need an answer
        // settled beforehand: NaN gives one chip, infinity as many as the other limits allow.
        QTest::newRow("NaN width counts as zero") << nan << 3 << 1;
        QTest::newRow("137 is one chip") << 137.0 << 4 << 1;
        QTest::newRow("138 is two chips") << 138.0 << 4 << 2;
        QTest::newRow("282 with ten") << 282.0 << 10 << 4;
        // Wider than the 282 above, yet no fifth chip appears.
        QTest::newRow("400 with ten") << 400.0 << 10 << 4;
        QTest::newRow("500 with two") << 500.0 << 2 << 2;
        QTest::newRow("widest picker") << 284.0 << 4 << 4;
        QTest::newRow("narrowest picker") << 80.0 << 4 << 1;
        QTest::newRow("three in 150") << 150.0 << 3 << 2;
        QTest::newRow("infinite width, many") << inf << 9 << 4;
        QTest::newRow("infinite width, few") << inf << 3 << 3;
        QTest::newRow("minus infinity") << -inf << 3 << 1;
    }

    void candidateCount()
    {
        QFETCH(double, width);
        QFETCH(int, count);
        QFETCH(int, expected);
        QCOMPARE(MainWindowLayoutMetrics::recognitionCandidateCount(width, count), expected);
    }

    // The window's least size and its place on screens with and without room:
    // 980 × 760 where there is room, else what the area leaves beside the frame.
    void windowFit_data()
    {
        QTest::addColumn<QRect>("available");
        QTest::addColumn<QMargins>("frame");
        QTest::addColumn<QRect>("geometry");
        QTest::addColumn<QSize>("minimum");
        QTest::addColumn<QRect>("fitted");
        // Left, top, right, bottom: this frame costs 2 in width and 24 in height. The geometries
        // in the table are without the frame.
        const QMargins openbox(1, 23, 1, 1);
        QTest::newRow("large screen, no frame yet")
            << QRect(0, 0, 1600, 1000) << QMargins() << QRect(0, 0, 980, 760) << QSize(980, 760) << QRect(0, 0, 980, 760);
        // With its frame the window already lies inside the area, so neither place nor size
        // changes.
        QTest::newRow("large screen, placed and framed")
            << QRect(0, 0, 1600, 1000) << openbox << QRect(300, 100, 980, 760) << QSize(980, 760)
            << QRect(300, 100, 980, 760);
        QTest::newRow("1366 × 768, panel of 40 at the foot, before framing")
            << QRect(0, 0, 1366, 728) << QMargins() << QRect(0, 0, 980, 760) << QSize(980, 728) << QRect(0, 0, 980, 728);
        // The framed height leaves 728 − 23 − 1 = 704, and the top moves to 23 so the title bar
        // stays visible. Across, 980 + 2 fits into 1366, so x stays 193.
        QTest::newRow("1366 × 768, panel of 40 at the foot, framed")
            << QRect(0, 0, 1366, 728) << openbox << QRect(193, 0, 980, 728) << QSize(980, 704)
            << QRect(193, 23, 980, 704);
        // The area ends at 32 + 736 = 768. At y 200 the window would reach 200 + 712 + 1 = 913, so
        // it moves up to 768 − 1 − 712 = 55, which is also the area's top plus the frame's 23.
        QTest::newRow("panel of 32 at the top, a window too low")
            << QRect(0, 32, 1366, 736) << openbox << QRect(100, 200, 980, 712) << QSize(980, 712)
            << QRect(100, 55, 980, 712);
        // Only the height is short: 576 − 24 = 552. The width keeps its 980, since 1024 − 2 = 1022
        // is enough, and x stays at 40.
        QTest::newRow("1024 × 600 netbook")
            << QRect(0, 0, 1024, 576) << openbox << QRect(40, 30, 980, 760) << QSize(980, 552) << QRect(40, 23, 980, 552);
        // Both directions are short: 900 − 4 − 4 = 892 and 700 − 30 − 4 = 666. The window then
        // fills the area exactly, from (4, 30).
        QTest::newRow("narrow screen") << QRect(0, 0, 900, 700) << QMargins(4, 30, 4, 4) << QRect(0, 30, 980, 760)
                                       << QSize(892, 666) << QRect(4, 30, 892, 666);
        // The area would leave 598 × 376, below the floor, so the window keeps 640 × 480 and runs
        // over the right and bottom edges. Its top left corner stays inside, just past the frame.
        QTest::newRow("tiny screen: never below 640 × 480")
            << QRect(0, 0, 600, 400) << openbox << QRect(0, 23, 980, 760) << QSize(640, 480) << QRect(1, 23, 640, 480);
        // An invalid area gives nothing to fit into, so the usual minimum holds and the window
        // isn't moved.
        QTest::newRow("unknown area") << QRect() << openbox << QRect(5, 5, 980, 760) << QSize(980, 760)
                                      << QRect(5, 5, 980, 760);
    }

    void windowFit()
    {
        QFETCH(QRect, available);
        QFETCH(QMargins, frame);
        QFETCH(QRect, geometry);
        QFETCH(QSize, minimum);
        QFETCH(QRect, fitted);
        QCOMPARE(MainWindowLayoutMetrics::minimumWindowSize(available, frame), minimum);
        const QRect placed = MainWindowLayoutMetrics::fittedWindowGeometry(geometry, available, frame);
        QCOMPARE(placed, fitted);
        // Checks the framed window, not just the bare one. The tiny screen can't hold its minimum
        // and the unknown area holds nothing, so those two rows are left out.
        if (available.isValid() && minimum.width() <= available.width() && minimum.height() <= available.height())
            QVERIFY(available.contains(placed.marginsAdded(frame)));
    }

    // The station block on the stage: whole when it fits, scaled down to
    // half, then left out.
    void stageHeroScale_data()
    {
        QTest::addColumn<double>("room");
        QTest::addColumn<double>("hero");
        QTest::addColumn<double>("expected");
        const double nan = std::numeric_limits<double>::quiet_NaN();
        QTest::newRow("ample room") << 500.0 << 300.0 << 1.0;
        QTest::newRow("exact fit") << 300.0 << 300.0 << 1.0;
        QTest::newRow("three quarters") << 225.0 << 300.0 << 0.75;
        QTest::newRow("half") << 150.0 << 300.0 << 0.5;
        QTest::newRow("below half: left out") << 149.0 << 300.0 << 0.0;
        QTest::newRow("no room") << -20.0 << 300.0 << 0.0;
        // A block without height must not become a divisor; full scale is the answer until it has
        // been measured.
        QTest::newRow("no block yet") << 100.0 << 0.0 << 1.0;
        // NaN fails ordinary comparisons, so it needs its own answer: full size, as if there were
        // room.
        QTest::newRow("unknown room") << nan << 300.0 << 1.0;
    }

    void stageHeroScale()
    {
        QFETCH(double, room);
        QFETCH(double, hero);
        QFETCH(double, expected);
        QCOMPARE(FullPlayerPresentation::stageHeroScale(room, hero), expected);
    }

    // One slot holds one card: failure comes first, then progress, then the song's result. The
    // bottom padding follows the song alone (136 or 0), and the compact form is used as soon as
    // the slot isn't empty.
    void cardSlotAndPanel_data()
    {
        QTest::addColumn<bool>("failure");
        QTest::addColumn<bool>("progress");
        QTest::addColumn<bool>("songShown");
        QTest::addColumn<QString>("slot");
        QTest::addColumn<bool>("compact");
        QTest::addColumn<int>("padding");
        QTest::newRow("nothing") << false << false << false << "" << false << 0;
        QTest::newRow("progress, no song") << false << true << false << "progress" << true << 0;
        QTest::newRow("failure, no song") << true << false << false << "failure" << true << 0;
        QTest::newRow("song") << false << false << true << "result" << true << 136;
        // The progress card takes the slot from the result, but the song is still shown, so the
        // padding stays at 136.
        QTest::newRow("progress over a song") << false << true << true << "progress" << true << 136;
        QTest::newRow("failure over a song") << true << false << true << "failure" << true << 136;
        QTest::newRow("failure wins over progress") << true << true << false << "failure" << true << 0;
        QTest::newRow("failure wins over progress and song") << true << true << true << "failure" << true << 136;
    }

    void cardSlotAndPanel()
    {
        QFETCH(bool, failure);
        QFETCH(bool, progress);
        QFETCH(bool, songShown);
        QFETCH(QString, slot);
        QFETCH(bool, compact);
        QFETCH(int, padding);
        const Layout layout = Layout::make(failure, progress, songShown);
        QCOMPARE(toString(layout.cardSlot), slot);
        // Panel and stage are opposites: one of them is shown, never both, whatever the card slot
        // holds.
        QCOMPARE(layout.showsLyricsPanel, songShown);
        QCOMPARE(layout.showsStationStage, !songShown);
        QCOMPARE(layout.heroCompact, compact);
        QCOMPARE(layout.columnBottomPadding, padding);
    }

    // Thirteen values per size are put into one list each so that a single comparison covers them.
    // Both lists and the expected numbers must keep the same order, or a number is checked against
    // the wrong value.
    void stageSizes()
    {
        const StationStageMetrics compact = StationStageMetrics::make(true);
        const StationStageMetrics full = StationStageMetrics::make(false);
        const QList<int> compactValues{compact.haloDiameter, compact.haloStartRadius, compact.haloEndRadius,
                                       compact.discDiameter, compact.shadowRadius, compact.shadowOffset,
                                       compact.visualizerHeight, compact.visualizerPadding, compact.idleVisualizerSpace,
                                       compact.infoSpacing, compact.nameFontSize, compact.tagFontSize, compact.clearSpace};
        const QList<int> fullValues{full.haloDiameter, full.haloStartRadius, full.haloEndRadius, full.discDiameter,
                                    full.shadowRadius, full.shadowOffset, full.visualizerHeight, full.visualizerPadding,
                                    full.idleVisualizerSpace, full.infoSpacing, full.nameFontSize, full.tagFontSize,
                                    full.clearSpace};
        QCOMPARE(compactValues, (QList<int>{120, 40, 60, 90, 15, 5, 24, 15, 30, 6, 17, 11, 100}));
        QCOMPARE(fullValues, (QList<int>{200, 66, 100, 130, 30, 10, 40, 35, 100, 10, 22, 13, 170}));
    }

    // The first two tags, joined by a bare comma, win if the joined text isn't empty. Otherwise
    // language and country are trimmed and the ones that remain are joined by " / ". "Internet
    // Radio" is the last resort.
    void tagLine_data()
    {
        QTest::addColumn<QStringList>("tags");
        QTest::addColumn<OptionalText>("language");
        QTest::addColumn<OptionalText>("country");
        QTest::addColumn<QString>("expected");
        QTest::newRow("first two tags") << QStringList{QStringLiteral("jazz"), QStringLiteral("chill"), QStringLiteral("lounge")} << OptionalText() << OptionalText()
                                        << "jazz,chill";
        QTest::newRow("one tag") << QStringList{QStringLiteral("news")} << OptionalText(QStringLiteral("Mandarin")) << OptionalText() << "news";
        QTest::newRow("language then country, trimmed")
            << QStringList() << OptionalText(QStringLiteral(" Mandarin\n")) << OptionalText(QStringLiteral("  China ")) << "Mandarin / China";
        // A language of blanks is dropped together with its separator, so no stray slash stands
        // before the country.
        QTest::newRow("country alone") << QStringList() << OptionalText(QStringLiteral("  ")) << OptionalText(QStringLiteral("China")) << "China";
        QTest::newRow("blank language and country") << QStringList() << OptionalText(QStringLiteral(" ")) << OptionalText(QStringLiteral("\t"))
                                                    << "Internet Radio";
        // The test for emptiness comes after joining: two empty tags make ",", which counts as
        // text and hides the language. One empty tag, in the next row, makes "" and lets the
        // language through.
        QTest::newRow("two empty tags give the comma") << QStringList{QStringLiteral(""), QStringLiteral("")} << OptionalText(QStringLiteral("Mandarin"))
                                                       << OptionalText() << ",";
        QTest::newRow("one empty tag falls through") << QStringList{QStringLiteral("")} << OptionalText(QStringLiteral("粤语")) << OptionalText()
                                                     << "粤语";
    }

    void tagLine()
    {
        QFETCH(QStringList, tags);
        QFETCH(OptionalText, language);
        QFETCH(OptionalText, country);
        QFETCH(QString, expected);
        QCOMPARE(stationTagLine(station(tags, language, country)), expected);
    }

    void withoutStation()
    {
        // No station at all reads like one with nothing to tell, but its name has a text of its
        // own.
        QCOMPARE(stationTagLine(std::nullopt), QStringLiteral("Internet Radio"));
        QCOMPARE(stationName(std::nullopt), QStringLiteral("未选择电台"));
        QCOMPARE(stationName(station({}, {}, {})), QStringLiteral("城市之声"));
    }

    // The title looks at the progress card first and at matching second. Subtitle and opacity
    // depend on matching alone.
    void recognitionButton_data()
    {
        QTest::addColumn<bool>("progress");
        QTest::addColumn<bool>("matching");
        QTest::addColumn<OptionalText>("message");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("subtitle");
        QTest::addColumn<double>("opacity");
        // The message is set but not shown: outside matching the subtitle is the fixed hint, so
        // unrelated status text can't get onto the button.
        QTest::newRow("idle") << false << false << OptionalText(QStringLiteral("播放中")) << "歌曲识别" << "选歌词清晰片段开始" << 1.0;
        QTest::newRow("matching with a status") << false << true << OptionalText(QStringLiteral("正在采集音频")) << "正在识别"
                                                << "正在采集音频" << 0.72;
        QTest::newRow("matching without a status") << false << true << OptionalText() << "正在识别"
                                                   << "采集当前电台音频" << 0.72;
        // A card without matching changes only the title; the button stays fully opaque and the
        // message "x" is ignored.
        QTest::newRow("progress card while not matching") << true << false << OptionalText(QStringLiteral("x")) << "AI 歌词识别中"
                                                          << "选歌词清晰片段开始" << 1.0;
        QTest::newRow("progress card while matching") << true << true << OptionalText(QStringLiteral("上传中")) << "AI 歌词识别中"
                                                      << "上传中" << 0.72;
    }

    void recognitionButton()
    {
        QFETCH(bool, progress);
        QFETCH(bool, matching);
        QFETCH(OptionalText, message);
        QFETCH(QString, title);
        QFETCH(QString, subtitle);
        QFETCH(double, opacity);
        const auto card = progress ? std::optional(FullPlayerRecognitionProgressCardState::aiLyricsMatching())
                                   : std::nullopt;
        QCOMPARE(recognitionButtonTitle(card, matching), title);
        QCOMPARE(recognitionButtonSubtitle(matching, message), subtitle);
        QCOMPARE(recognitionButtonOpacity(matching), opacity);
    }

    // The score is held between 0 and 1 and then written as a percentage with one decimal: 0.875
    // gives 87.5%, and 1.3 is cut to 100.0%.
    void scoreText_data()
    {
        QTest::addColumn<double>("score");
        QTest::addColumn<QString>("expected");
        QTest::newRow("0.875") << 0.875 << "87.5%";
        QTest::newRow("above one") << 1.3 << "100.0%";
        QTest::newRow("negative") << -0.2 << "0.0%";
        // NaN passes through a plain std::clamp unchanged, so it needs a rule of its own to come
        // out as zero.
        QTest::newRow("NaN") << std::numeric_limits<double>::quiet_NaN() << "0.0%";
        QTest::newRow("zero") << 0.0 << "0.0%";
    }

    void scoreText()
    {
        QFETCH(double, score);
        QFETCH(QString, expected);
        QCOMPARE(lyricMatchScoreText(score), expected);
    }

    void candidateCounts()
    {
        // The counts are told apart only by position: QQ Music first, NetEase second.
        QCOMPARE(candidateCountLine(3, 0), QStringLiteral("QQ 音乐 3 · 网易云音乐 0"));
    }

    // The mini player's outline runs from faint cyan through faint purple to
    // faint magenta.
    void miniPlayerOutline()
    {
        const QList<QColor> colours = miniPlayerOutlineColors();
        QCOMPARE(colours.size(), 3);
        const QList<std::pair<QRgb, double>> expected{{qRgb(0x00, 0xD9, 0xFF), 0.38},
                                                      {qRgb(0x83, 0x38, 0xEC), 0.2},
                                                      {qRgb(0xFF, 0x00, 0x6E), 0.28}};
        for (qsizetype index = 0; index < colours.size(); ++index) {
            // The mask drops the alpha byte, so colour and opacity are checked separately.
            QCOMPARE(colours.at(index).rgb() & RGB_MASK, expected.at(index).first & RGB_MASK);
            // Opacity may come back rounded. In 8-bit steps the error is at most 1/510, about
            // 0.00196, just inside the tolerance: 0.28 becomes 71/255, about 0.2784.
            QVERIFY2(std::abs(colours.at(index).alphaF() - expected.at(index).second) < 0.002,
                     qPrintable(QString::number(index)));
        }
    }

    void sleepTimerMenuItems()
    {
        using Action = SleepTimerMenuItem::Action;
        const QList<SleepTimerMenuItem> idle = sleepTimerMenu(false);
        // Durations are in seconds: 15 × 60 = 900. The custom item carries 0 because its length
        // isn't known yet.
        const QList<SleepTimerMenuItem> expected{{QStringLiteral("15 分钟"), Action::start, 900, false},
                                                 {QStringLiteral("30 分钟"), Action::start, 1800, false},
                                                 {QStringLiteral("60 分钟"), Action::start, 3600, false},
                                                 {QStringLiteral("90 分钟"), Action::start, 5400, false},
                                                 {QStringLiteral("自定义分钟..."), Action::custom, 0, false}};
        QCOMPARE(idle, expected);
        const QList<SleepTimerMenuItem> running = sleepTimerMenu(true);
        // A running timer leaves the first five items as they were and adds the cancel item at the
        // end, so entries don't shift under the pointer.
        QCOMPARE(running.mid(0, 5), expected);
        QCOMPARE(running.size(), 6);
        QCOMPARE(running.last(), (SleepTimerMenuItem{QStringLiteral("关闭定时"), Action::cancel, 0, true}));
    }

    // Seconds always take two digits and the leading part isn't padded: 9 gives 0:09, and 5400 =
    // 3600 + 30 × 60 gives 1:30:00. A time already past shows as 0:00.
    void countdown_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("expected");
        QTest::newRow("full quarter hour") << 900.0 << "15:00";
        // Rounding up means 0:00 isn't shown while a fraction of a second is left.
        QTest::newRow("a fraction rounds up") << 899.2 << "15:00";
        QTest::newRow("under a minute") << 9.0 << "0:09";
        QTest::newRow("with hours") << 5400.0 << "1:30:00";
        QTest::newRow("past the end") << -3.0 << "0:00";
    }

    void countdown()
    {
        QFETCH(double, seconds);
        QFETCH(QString, expected);
        QCOMPARE(sleepTimerCountdown(seconds), expected);
    }

    // The bottom fade (600 to 760 here) is drawn down to the content's bottom.
    void bottomFadeReach_data()
    {
        QTest::addColumn<double>("contentBottom");
        QTest::addColumn<double>("expected");
        QTest::newRow("content above the fade") << 525.0 << 0.0;
        QTest::newRow("content ends at its top") << 600.0 << 0.0;
        QTest::newRow("the panel 24 pt into it") << 624.0 << 24.0;
        // Rounded down, 0.25 would give 0 and leave the content's last edge without its fade.
        QTest::newRow("a part of a point counts") << 600.25 << 1.0;
        QTest::newRow("content past the bottom") << 900.0 << 160.0;
        // With the position unknown the whole fade is drawn, so content can't show through
        // unfaded.
        QTest::newRow("unknown content") << qQNaN() << 160.0;
    }

    void bottomFadeReach()
    {
        QFETCH(double, contentBottom);
        QFETCH(double, expected);
        QCOMPARE(FullPlayerPresentation::bottomFadeReach(600, 160, contentBottom), expected);
    }

    // The still parts are cached unless one of them moves in every frame.
    void cachesStillParts_data()
    {
        QTest::addColumn<int>("slot");
        QTest::addColumn<bool>("orb");
        QTest::addColumn<bool>("insight");
        QTest::addColumn<bool>("expected");
        const int none = int(CardSlot::none);
        const int progress = int(CardSlot::progress);
        const int result = int(CardSlot::result);
        // The stage's bars, the orb and the danmaku tracks are drawn over the texture.
        QTest::newRow("stage") << none << false << false << true;
        QTest::newRow("orb card") << progress << true << false << true;
        // Same slot as the row above; only the missing orb differs. The spinner turns inside the
        // cached parts, so a texture would have to be redrawn for every frame.
        QTest::newRow("spinner card") << progress << false << false << false;
        QTest::newRow("lyrics") << result << false << false << true;
        // The result slot alone doesn't prevent caching, as the lyrics row shows; the insight flag
        // does.
        QTest::newRow("song insight") << result << false << true << false;
    }

    void cachesStillParts()
    {
        QFETCH(int, slot);
        QFETCH(bool, orb);
        QFETCH(bool, insight);
        QFETCH(bool, expected);
        FullPlayerPresentation::StillParts parts;
        parts.cardSlot = CardSlot(slot);
        parts.progressShowsOrb = orb;
        parts.showsInsight = insight;
        QCOMPARE(FullPlayerPresentation::cachesStillParts(parts), expected);
    }

    // Lines with one stamp: only the last of them is ever lit.
    void lineActivity_data()
    {
        QTest::addColumn<int>("line");
        QTest::addColumn<double>("time");
        QTest::addColumn<bool>("active");
        QTest::newRow("before the first line") << 0 << 4.9 << false;
        QTest::newRow("first line at its stamp") << 0 << 5.0 << true;
        // Its span runs from 10 to 10 and is therefore empty, so two lines are never lit together.
        QTest::newRow("first of two equal stamps") << 1 << 10.0 << false;
        QTest::newRow("second of two equal stamps") << 2 << 10.0 << true;
        QTest::newRow("second still lit before the next") << 2 << 14.99 << true;
        QTest::newRow("first line over once the next starts") << 0 << 10.0 << false;
        // Nothing follows the last line, so it stays lit however late it gets.
        QTest::newRow("last line") << 3 << 1e9 << true;
        // Tried on the last line because no next stamp could switch it off there: the NaN itself
        // must.
        QTest::newRow("NaN lights nothing") << 3 << std::numeric_limits<double>::quiet_NaN() << false;
    }

    void lineActivity()
    {
        QFETCH(int, line);
        QFETCH(double, time);
        QFETCH(bool, active);
        // The two lines at 10 seconds must keep the order of the text, since the table addresses
        // them by position.
        const QList<LyricLine> lines =
            LRCParser::parse(QStringLiteral("[00:05.00]一\n[00:10.00]二甲\n[00:10.00]二乙\n[00:15.00]三"));
        // Checked first, so that a parser change fails here and not as an index out of range in
        // at().
        QCOMPARE(lines.size(), 4);
        QCOMPARE(LyricsViewModel::isLineActive(lines, lines.at(line), time), active);
    }

    // The same text is parsed twice, and 6 lies between the stamps 5 and 10, so time and wording
    // would both fit. Still only the line from the shown list counts: callers must pass a line
    // taken from the very list they hand over, not an equal-looking one from an earlier parse.
    void lineOfAnotherParseIsNeverActive()
    {
        const QString text = QStringLiteral("[00:05.00]一\n[00:10.00]二");
        const QList<LyricLine> shown = LRCParser::parse(text);
        const QList<LyricLine> other = LRCParser::parse(text);
        QVERIFY(LyricsViewModel::isLineActive(shown, shown.first(), 6));
        QVERIFY(!LyricsViewModel::isLineActive(shown, other.first(), 6));
    }
};

ORVANE_TEST_GUILESS_MAIN(NowPlayingPresentationTest)
#include "tst_nowplayingpresentation.moc"
