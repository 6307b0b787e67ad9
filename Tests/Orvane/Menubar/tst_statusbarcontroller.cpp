/*
 * Drives the status bar controller without a window: a fake state supplies what is playing and
 * records the commands that clicks set off, and the results are read back from the controller.
 * Separate cases check the pure placement function against trays on each screen edge. Positions
 * along the strip are plain x values, so the click and hover cases depend on its layout and width.
 * Most controllers are built with false, which leaves the marquee to explicit tick() calls. A
 * controller has to be connected to a state before it has commands to send, and several cases
 * destroy that state to check what remains.
 */
#include "Menubar/StatusBarController.h"
#include "Menubar/StatusBarStripPlacement.h"
#include "Support/TestMain.h"

#include <QtTest>

#include <memory>

using Kind = StatusBarInlineItem::Kind;
using OptionalKind = std::optional<Kind>;
using OptionalDouble = std::optional<double>;
// Both optionals are used as QTest columns, which need a metatype to pass through QVariant.
Q_DECLARE_METATYPE(OptionalKind)
Q_DECLARE_METATYPE(OptionalDouble)

namespace {

// Plays the central state for the controller; the tests pass the same object for both arguments of
// connectCommands. Commands are only written down, in the order they arrive, so a test can check
// the sequence as well as the set. The public fields are set before the controller reads them.
class FakeState final : public QObject, public StatusBarCommandHandling
{
public:
    NowPlayingDisplayModel model{QStringLiteral("CNR-3 音乐之声")};
    bool playing = false;
    bool favorite = false;
    QStringList calls;

    NowPlayingDisplayModel displayModel() const override { return model; }
    bool isPlaying() const override { return playing; }
    bool isFavorite() const override { return favorite; }
    void showMainWindow() override { calls << QStringLiteral("showMainWindow"); }
    void playPrevious() override { calls << QStringLiteral("playPrevious"); }
    void playNext() override { calls << QStringLiteral("playNext"); }
    void toggleFavorite() override { calls << QStringLiteral("toggleFavorite"); }
    void startRecognition() override { calls << QStringLiteral("startRecognition"); }
    void pause() override { calls << QStringLiteral("pause"); }
    void selectFirstStationIfNeeded() override { calls << QStringLiteral("selectFirstStationIfNeeded"); }
    void playCurrentStation() override { calls << QStringLiteral("playCurrentStation"); }
};

} // namespace

class StatusBarControllerTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Where the strip opens for a tray at each edge of a 1366 × 768 screen
    // (and of a second screen): beside the icon, away from the edge, off the
    // panel, inside the screen along the tray.
    void stripPlacement_data()
    {
        QTest::addColumn<QRect>("icon");
        QTest::addColumn<QRect>("screen");
        QTest::addColumn<QRect>("available");
        QTest::addColumn<QRect>("expected");
        const QRect screen(0, 0, 1366, 768);
        const QSize strip(247, 28);
        // The numbers work out as follows. Along the tray, the strip would start at x 1300 but
        // must end at 1366, so it moves left to 1366 - 247 = 1119. Across it, four points above
        // the icon would be 736 - 4 - 28 = 704, but the panel begins at 728, so 728 - 28 = 700
        // applies.
        QTest::newRow("bottom panel of 40, icon at the right")
            << QRect(1300, 736, 24, 24) << screen << QRect(0, 0, 1366, 728) << QRect(QPoint(1119, 700), strip);
        // No panel limits the strip here, so the gap of four to the icon shows alone: 740 - 4 - 28
        // = 708.
        QTest::newRow("bottom tray that reserves nothing")
            << QRect(600, 740, 24, 24) << screen << screen << QRect(QPoint(600, 708), strip);
        QTest::newRow("top panel of 28")
            << QRect(1200, 2, 24, 24) << screen << QRect(0, 28, 1366, 740) << QRect(QPoint(1119, 30), strip);
        // The icon touches the top and the left edge alike. The top one counts: the strip opens
        // below, at 22 + 4 = 26, and not beside the icon.
        QTest::newRow("top left corner") << QRect(0, 0, 22, 22) << screen << screen << QRect(QPoint(0, 26), strip);
        QTest::newRow("left panel of 48")
            << QRect(12, 400, 24, 24) << screen << QRect(48, 0, 1318, 768) << QRect(QPoint(48, 400), strip);
        // The icon is 12 from the left edge but only 4 from the bottom one, so the strip opens
        // upwards, at 740 - 4 - 28 = 708. The panel on the left still pushes it to x 48.
        QTest::newRow("left panel, icon in the bottom corner")
            << QRect(12, 740, 24, 24) << screen << QRect(48, 0, 1318, 768) << QRect(QPoint(48, 708), strip);
        QTest::newRow("right panel of 48")
            << QRect(1342, 300, 24, 24) << screen << QRect(0, 0, 1318, 768) << QRect(QPoint(1071, 300), strip);
        QTest::newRow("right panel, icon low")
            << QRect(1342, 700, 24, 24) << screen << QRect(0, 0, 1318, 768) << QRect(QPoint(1071, 700), strip);
        // A default QSize is invalid and stands for a tray that reports no icon rectangle; the
        // position is then the pointer's.
        QTest::newRow("no icon rectangle: the pointer at the bottom")
            << QRect(QPoint(700, 760), QSize()) << screen << QRect(0, 0, 1366, 728) << QRect(QPoint(700, 700), strip);
        // The limits are those of the second screen, not of the desktop origin: its right edge is
        // 1366 + 1920 = 3286, and 3286 - 247 = 3039.
        QTest::newRow("second screen, bottom panel")
            << QRect(3200, 1050, 24, 24) << QRect(1366, 0, 1920, 1080) << QRect(1366, 0, 1920, 1040)
            << QRect(QPoint(3039, 1012), strip);
    }

    void stripPlacement()
    {
        QFETCH(QRect, icon);
        QFETCH(QRect, screen);
        QFETCH(QRect, available);
        QFETCH(QRect, expected);
        // The size is taken from the expected rectangle, so only the position is under test.
        const QRect placed = StatusBarStripPlacement::place(icon, expected.size(), screen, available);
        QCOMPARE(placed, expected);
        // For the row without an icon rectangle, one point at the pointer takes its place, so the
        // check becomes that the strip does not open under the pointer.
        QVERIFY(!placed.intersects(icon.isValid() ? icon : QRect(icon.topLeft(), QSize(1, 1))));
        QVERIFY(screen.contains(placed));
    }

    // Where a click lands on the 247-point strip and what it does.
    void clicksActOnTheControlUnderThePointer_data()
    {
        QTest::addColumn<double>("x");
        QTest::addColumn<bool>("playing");
        QTest::addColumn<QStringList>("calls");
        // The width sum in withoutTheCentralStateCommandsDoNothing gives the layout: a margin of
        // 6, then controls of 18 with gaps of 5, so they start at 6, 29, 52, 75 and 98, and the
        // title at 121. Hence x 3 lies in the margin, 50 and 120 in gaps, and each is expected to
        // count for the control next to it.
        QTest::newRow("x 3: recognise") << 3.0 << false << QStringList{QStringLiteral("startRecognition")};
        QTest::newRow("x 30: favourite") << 30.0 << false << QStringList{QStringLiteral("toggleFavorite")};
        QTest::newRow("x 50: previous") << 50.0 << false << QStringList{QStringLiteral("playPrevious")};
        // The order matters: a station has to be selected before the current one can be played.
        QTest::newRow("x 75, paused: play the current station")
            << 75.0 << false
            << QStringList{QStringLiteral("selectFirstStationIfNeeded"), QStringLiteral("playCurrentStation")};
        QTest::newRow("x 75, playing: pause") << 75.0 << true << QStringList{QStringLiteral("pause")};
        QTest::newRow("x 100: next") << 100.0 << false << QStringList{QStringLiteral("playNext")};
        QTest::newRow("x 120: the title shows the window") << 120.0 << false
                                                           << QStringList{QStringLiteral("showMainWindow")};
        QTest::newRow("x 240: still the title") << 240.0 << false << QStringList{QStringLiteral("showMainWindow")};
        QTest::newRow("x -1: nothing") << -1.0 << false << QStringList{};
    }

    void clicksActOnTheControlUnderThePointer()
    {
        QFETCH(double, x);
        QFETCH(bool, playing);
        QFETCH(QStringList, calls);
        FakeState state;
        state.playing = playing;
        StatusBarController controller(false);
        controller.connectCommands(&state, &state);
        // The x values in the table only mean something for this width, so a change of layout
        // fails here first, with a clear number.
        QCOMPARE(controller.contentWidth(), 247.0);
        controller.handleClick(x, 1.5);
        QCOMPARE(state.calls, calls);
    }

    // The same mouse-down reaching the controller twice acts once.
    void clicksAreTakenOncePerEvent_data()
    {
        QTest::addColumn<QList<OptionalDouble>>("timestamps");
        QTest::addColumn<int>("actions");
        // Both values are exact in binary, so equal timestamps really compare equal.
        QTest::newRow("one event, two routes") << QList<OptionalDouble>{10.25, 10.25} << 1;
        QTest::newRow("two events") << QList<OptionalDouble>{10.25, 10.5} << 2;
        // Only the latest timestamp is remembered. The second 10.25 follows 10.5 and therefore
        // counts as a new click.
        QTest::newRow("a repeat after another event") << QList<OptionalDouble>{10.25, 10.5, 10.25} << 3;
        QTest::newRow("no time: never merged") << QList<OptionalDouble>{std::nullopt, std::nullopt} << 2;
        // Zero is treated like a missing time: it identifies no event, so two such clicks both
        // act.
        QTest::newRow("time 0: never merged") << QList<OptionalDouble>{0.0, 0.0} << 2;
    }

    void clicksAreTakenOncePerEvent()
    {
        QFETCH(QList<OptionalDouble>, timestamps);
        QFETCH(int, actions);
        FakeState state;
        StatusBarController controller(false);
        controller.connectCommands(&state, &state);
        // At x 30 each accepted click makes exactly one call, toggleFavorite, so the number of
        // calls equals the number of clicks taken. The play button would not do, as it makes two
        // calls when paused.
        for (const auto &timestamp : timestamps)
            controller.handleClick(30, timestamp);
        QCOMPARE(state.calls.size(), actions);
    }

    // A 12-character title over the marquee's ticks.
    void theTitleScrollsOneCharacterPerTick()
    {
        StatusBarController controller(false);
        const QString title = QStringLiteral("一二三四五六七八九十甲乙");
        // Nine characters are visible at a time, so twelve allow the offsets 0 to 3. One tick
        // gives offset 1 and two more give 3, where the last character is in view.
        QCOMPARE(controller.renderedTitle(title), QStringLiteral("一二三四五六七八九"));
        controller.tick();
        QCOMPARE(controller.renderedTitle(title), QStringLiteral("二三四五六七八九十"));
        controller.tick();
        controller.tick();
        QCOMPARE(controller.renderedTitle(title), QStringLiteral("四五六七八九十甲乙"));
        // Five more ticks leave the title at offset 3: it rests at the end instead of running past
        // it or wrapping at once.
        for (int i = 0; i < 5; ++i)
            controller.tick();
        QCOMPARE(controller.renderedTitle(title), QStringLiteral("四五六七八九十甲乙"));

        // A changed title starts again from its first character.
        const QString next = QStringLiteral("晴天周杰伦叶惠美七月一");
        // Reading the title is what resets the scrolling: renderedTitle notices that the text
        // differs from the last one and starts over at offset 0. The controller therefore has to
        // be asked again after a change for the reset to happen.
        QCOMPARE(controller.renderedTitle(next), QStringLiteral("晴天周杰伦叶惠美七"));
        controller.tick();
        QCOMPARE(controller.renderedTitle(next), QStringLiteral("天周杰伦叶惠美七月"));
        // Asking with no title also counts as a change. The same title had moved on by one
        // character, yet starts from its beginning when it returns.
        QCOMPARE(controller.renderedTitle(std::nullopt), QString());
        QCOMPARE(controller.renderedTitle(next), QStringLiteral("晴天周杰伦叶惠美七"));

        // A short title is shown whole.
        QCOMPARE(controller.renderedTitle(QStringLiteral("中国之声")), QStringLiteral("中国之声"));
    }

    void hoverHighlightsControlsButNeverTheTitle_data()
    {
        QTest::addColumn<OptionalDouble>("x");
        QTest::addColumn<OptionalKind>("hovered");
        QTest::newRow("over play") << OptionalDouble(75) << OptionalKind(Kind::playPause);
        QTest::newRow("over favourite") << OptionalDouble(30) << OptionalKind(Kind::favorite);
        QTest::newRow("over the title") << OptionalDouble(150) << OptionalKind();
        QTest::newRow("left the strip") << OptionalDouble() << OptionalKind();
    }

    void hoverHighlightsControlsButNeverTheTitle()
    {
        QFETCH(OptionalDouble, x);
        QFETCH(OptionalKind, hovered);
        FakeState state;
        StatusBarController controller(false);
        controller.connectCommands(&state, &state);
        // Without an earlier highlight, the cases that expect none would pass even if handleHover
        // did nothing. Starting on another control makes them prove that the old highlight is
        // cleared.
        controller.handleHover(100); // next, first
        controller.handleHover(x);
        QCOMPARE(controller.hoveredKind(), hovered);
        // Counted over all controls, so a highlight left behind on the previous one would show as
        // 2.
        int highlighted = 0;
        for (const QVariant &control : controller.controls())
            highlighted += control.toMap().value(QStringLiteral("isHovered")).toBool() ? 1 : 0;
        QCOMPARE(highlighted, hovered ? 1 : 0);
    }

    void whileRecognisingTheTitleSaysSo()
    {
        FakeState state;
        state.model.isMatching = true;
        state.playing = true;
        StatusBarController controller(false);
        controller.connectCommands(&state, &state);
        QCOMPARE(controller.currentTitle(), QStringLiteral("正在识别歌曲..."));
        // Controls are listed from left to right, recognise, favourite, previous, play, next, so
        // index 3 is play. While matching, only the title changes; the button still follows the
        // playing flag.
        const QVariantMap play = controller.controls().at(3).toMap();
        QCOMPARE(play.value(QStringLiteral("symbol")).toString(), QStringLiteral("pause.fill"));
        QCOMPARE(play.value(QStringLiteral("label")).toString(), QStringLiteral("暂停"));
    }

    // The timer wakes the process only while the strip window shows a title:
    // not before the strip exists, not while it is hidden, not without a title.
    void theMarqueeRunsOnlyWhileTheStripShowsATitle()
    {
        // Held by pointer so that it can be destroyed in the middle of the test while the
        // controller lives on.
        auto state = std::make_unique<FakeState>();
        StatusBarController controller;
        QVERIFY(!controller.isMarqueeRunning());
        controller.connectCommands(state.get(), state.get());
        QVERIFY(controller.showsTitle());
        QVERIFY(!controller.isMarqueeRunning()); // no strip shown

        controller.setStripShown(true);
        QVERIFY(controller.isMarqueeRunning());
        controller.setStripShown(false);
        QVERIFY(!controller.isMarqueeRunning());
        controller.setStripShown(true);
        QVERIFY(controller.isMarqueeRunning());

        // The central state gone: no title, no ticks (from its next announcement).
        state.reset();
        // Destroying the state does not stop the timer by itself; the controller looks again when
        // changed is emitted, so the test sends that signal by hand.
        Q_EMIT controller.changed();
        QVERIFY(!controller.showsTitle());
        QVERIFY(!controller.isMarqueeRunning());

        // A test's controller never starts it.
        FakeState other;
        StatusBarController manual(false);
        manual.connectCommands(&other, &other);
        manual.setStripShown(true);
        QVERIFY(!manual.isMarqueeRunning());
    }

    void withoutTheCentralStateCommandsDoNothing()
    {
        auto state = std::make_unique<FakeState>();
        StatusBarController controller(false);
        controller.connectCommands(state.get(), state.get());
        state.reset();
        // The spies are created after the state is gone, so they count nothing from connecting or
        // from the destruction.
        QSignalSpy activate(&controller, &StatusBarController::activateApplicationRequested);
        QSignalSpy changed(&controller, &StatusBarController::changed);
        QVERIFY(!controller.showsTitle());
        // The sum is 6 + 90 + 20 + 6 = 122, which is 125 less than the full 247: with no state,
        // the title and its space disappear.
        QCOMPARE(controller.contentWidth(), 6 + 5 * 18 + 4 * 5 + 6.0);
        QCOMPARE(controller.handleClick(120, 2.0), OptionalKind()); // the title zone is gone
        controller.perform(Kind::favorite);
        // The click above found no control and announced nothing, so the single signal comes from
        // perform(), which emits it even with nobody to carry out the command.
        QCOMPARE(changed.count(), 1); // still announced
        // Bringing the application forward goes out as a signal of the controller and needs no
        // state, so this is the one command here that still has an effect.
        controller.perform(Kind::nowPlaying);
        QCOMPARE(activate.count(), 1);
    }
};

ORVANE_TEST_GUILESS_MAIN(StatusBarControllerTest)
#include "tst_statusbarcontroller.moc"
