// The danmaku track's model: which messages fly, where each one is at a
// given time, and when the flight loop starts over.

#include "Danmaku/DanmakuTrackModel.h"
#include "Support/TestMain.h"

#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <limits>

// Makes the optional usable as a QTest data column. In measuresProgress an empty value means "not
// in flight", which must stay distinct from 0.0, the moment of launch.
Q_DECLARE_METATYPE(std::optional<double>)

namespace {

// Both ends are included and ids ascend, so the newest message is last in the list. Sender and
// timestamp are the same for each message; only the id and the number in the text tell them apart.
QList<DanmakuMessage> messages(qint64 first, qint64 last)
{
    QList<DanmakuMessage> list;
    for (qint64 id = first; id <= last; ++id)
        list.append(DanmakuMessage(id, QStringLiteral("cnr-1"), QStringLiteral("路人"),
                                   QStringLiteral("弹幕 %1").arg(id), QStringLiteral("2026-05-01T12:00:00Z")));
    return list;
}

// A track on a clock the test moves.
struct Track
{
    // The clock lambda keeps a pointer to this Track, so the object has to stay where it was
    // built. The width of 300 enters the x positions and launch delays expected below.
    Track()
    {
        model.setClock([this] { return now; });
        model.setTrackWidth(300);
    }
    double x(int row) const { return model.data(model.index(row), DanmakuTrackModel::XRole).toDouble(); }
    double opacity(int row) const { return model.data(model.index(row), DanmakuTrackModel::OpacityRole).toDouble(); }
    qint64 id(int row) const { return model.data(model.index(row), DanmakuTrackModel::MessageIDRole).toLongLong(); }
    // Takes an absolute time, not a step, so callers add to cycleStartedAt(). The clock is set
    // before advance(), which would otherwise run at the old time.
    void moveTo(double seconds)
    {
        now = seconds;
        model.advance();
    }

    // Declared before the model so that it is initialised first and destroyed last; the model's
    // clock reads it.
    double now = 1000;
    DanmakuTrackModel model;
};

} // namespace

// QTest runs a slot once for each row of the _data slot with its name. Each run builds its own
// Track, so no clock or width carries over.
class TestDanmakuTrack : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void showsTheNewestMessages_data();
    void showsTheNewestMessages();
    void measuresProgress_data();
    void measuresProgress();
    void placesAMessageAlongItsFlight_data();
    void placesAMessageAlongItsFlight();
    void stacksLanes_data();
    void stacksLanes();
    void restartsTheLoop_data();
    void restartsTheLoop();
    void spacesLaunchesOnceWidthsAreKnown();
    void movesAtMostSixtyTimesASecond();
};

void TestDanmakuTrack::showsTheNewestMessages_data()
{
    QTest::addColumn<bool>("compact");
    QTest::addColumn<qint64>("oldestShown");

    // Of 20 messages the full rail keeps ids 7 to 20, which is 14, and the compact rail ids 13 to
    // 20, which is 8.
    QTest::newRow("full rail") << false << qint64(7);
    QTest::newRow("compact rail") << true << qint64(13);
}

void TestDanmakuTrack::showsTheNewestMessages()
{
    QFETCH(bool, compact);
    QFETCH(qint64, oldestShown);

    Track track;
    // Attached before setCompact, so the single signal expected below also means that switching
    // the layout of an empty track reports no change.
    QSignalSpy emptiness(&track.model, &DanmakuTrackModel::isEmptyChanged);
    QVERIFY(track.model.isEmpty());
    QCOMPARE(track.model.emptyText(), QStringLiteral("还没有弹幕，发个表情打个招呼"));
    track.model.setCompact(compact);
    track.model.setMessages(messages(1, 20));

    QVERIFY(!track.model.isEmpty());
    QCOMPARE(emptiness.size(), 1);
    QList<qint64> expected;
    for (qint64 id = oldestShown; id <= 20; ++id)
        expected.append(id);
    // messageIDs() runs from oldest to newest, while the rows run the other way: row 0 is id 20
    // and the last row is oldestShown.
    QCOMPARE(track.model.messageIDs(), expected);
    QCOMPARE(track.model.rowCount(), int(expected.size()));
    // The newest launches first; unmeasured neighbours are a full flight apart.
    QCOMPARE(track.id(0), qint64(20));
    QCOMPARE(track.model.assignments().first().delay, 0.0);
    QCOMPARE(track.id(track.model.rowCount() - 1), oldestShown);
    QCOMPARE(track.model.assignments().at(1).delay, 12.0);
    QCOMPARE(track.model.laneHeight(), compact ? 25.0 : 27.0);
}

void TestDanmakuTrack::measuresProgress_data()
{
    QTest::addColumn<double>("delay");
    QTest::addColumn<double>("cycle");
    QTest::addColumn<double>("elapsed");
    QTest::addColumn<std::optional<double>>("expected");

    const std::optional<double> none;
    QTest::newRow("before its delay") << 3.2 << 20.0 << 3.1 << none;
    QTest::newRow("at its delay") << 3.2 << 20.0 << 3.2 << std::optional<double>(0.0);
    QTest::newRow("mid-flight") << 0.0 << 20.0 << 6.0 << std::optional<double>(0.5);
    // Exactly one cycle has passed, so the remainder is 0 and the message launches again. With the
    // 20 s cycle of the next row, 12 s is instead the end of the flight, and the message stays
    // away until 20 s.
    QTest::newRow("wraps at a 12 s cycle") << 0.0 << 12.0 << 12.0 << std::optional<double>(0.0);
    QTest::newRow("gone at 12 s of a longer cycle") << 0.0 << 20.0 << 12.0 << none;
    // 24.6 - 1.6 = 23 s since the first launch, which is 3 s into the second cycle, and 3 / 12 =
    // 0.25.
    QTest::newRow("back in the next cycle") << 1.6 << 20.0 << 24.6 << std::optional<double>(0.25);
    QTest::newRow("a cycle of 0") << 0.0 << 0.0 << 5.0 << none;
    QTest::newRow("not a number") << 0.0 << 20.0 << std::numeric_limits<double>::quiet_NaN() << none;
}

void TestDanmakuTrack::measuresProgress()
{
    QFETCH(double, delay);
    QFETCH(double, cycle);
    QFETCH(double, elapsed);
    QFETCH(std::optional<double>, expected);

    const DanmakuLaneAssignment assignment{messages(1, 1).first(), 0, delay, cycle};
    const std::optional<double> progress = DanmakuTrackModel::progressAfter(assignment, elapsed);
    // A failed QCOMPARE leaves the function, so the dereference below is reached only when both
    // optionals hold a value.
    QCOMPARE(progress.has_value(), expected.has_value());
    if (expected)
        QVERIFY2(std::abs(*progress - *expected) < 1e-9, qPrintable(QString::number(*progress)));
}

void TestDanmakuTrack::placesAMessageAlongItsFlight_data()
{
    QTest::addColumn<double>("measuredWidth"); // 0: not measured
    QTest::addColumn<double>("elapsed");
    QTest::addColumn<double>("x");
    QTest::addColumn<double>("opacity");

    // x is -width + progress × (300 + width). An unmeasured width counts as 0, giving 0.5 × 300 =
    // 150; the position is still computed and only the opacity hides the message.
    QTest::newRow("unmeasured is invisible") << 0.0 << 6.0 << 150.0 << 0.0;
    QTest::newRow("enters at the leading edge") << 100.0 << 0.0 << -100.0 << 1.0;
    QTest::newRow("half way") << 100.0 << 6.0 << 100.0 << 1.0;
    // 11.7 / 12 = 0.975 of a 400 wide path is 390, less the width of 100 gives 290.
    QTest::newRow("about to leave") << 100.0 << 11.7 << 290.0 << 1.0;
    QTest::newRow("enters again") << 100.0 << 12.0 << -100.0 << 1.0;
}

void TestDanmakuTrack::placesAMessageAlongItsFlight()
{
    QFETCH(double, measuredWidth);
    QFETCH(double, elapsed);
    QFETCH(double, x);
    QFETCH(double, opacity);

    Track track;
    track.model.setMessages(messages(1, 1));
    if (measuredWidth > 0)
        track.model.reportWidth(1, measuredWidth);
    // Read after the width report, because a new width restarts the cycle and elapsed counts from
    // its start.
    const double start = track.model.cycleStartedAt();
    track.moveTo(start + elapsed);

    QVERIFY2(std::abs(track.x(0) - x) < 1e-6, qPrintable(QString::number(track.x(0))));
    QCOMPARE(track.opacity(0), opacity);
    QCOMPARE(track.model.data(track.model.index(0), DanmakuTrackModel::ContentRole).toString(),
             QStringLiteral("弹幕 1"));
}

void TestDanmakuTrack::stacksLanes_data()
{
    QTest::addColumn<bool>("compact");
    QTest::addColumn<double>("secondLaneY");

    QTest::newRow("full rail") << false << 27.0;
    QTest::newRow("compact rail") << true << 25.0;
}

void TestDanmakuTrack::stacksLanes()
{
    QFETCH(bool, compact);
    QFETCH(double, secondLaneY);

    Track track;
    track.model.setCompact(compact);
    track.model.setLaneCount(2);
    track.model.setMessages(messages(2, 3));
    // Launch order is newest first: id 3 is on lane 1, id 2 on lane 0.
    QCOMPARE(track.id(0), qint64(3));
    QCOMPARE(track.model.data(track.model.index(0), DanmakuTrackModel::YRole).toDouble(), secondLaneY);
    QCOMPARE(track.model.data(track.model.index(1), DanmakuTrackModel::YRole).toDouble(), 0.0);
    // The other lane launches 1.6 s later instead of waiting for a whole flight.
    QCOMPARE(track.model.assignments().at(1).delay, 1.6);
}

void TestDanmakuTrack::restartsTheLoop_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("restarts");

    QTest::newRow("a new message") << QStringLiteral("new message") << true;
    QTest::newRow("a newer copy of the same messages") << QStringLiteral("same ids") << false;
    QTest::newRow("a new track width") << QStringLiteral("track width") << true;
    QTest::newRow("the same track width") << QStringLiteral("same track width") << false;
    QTest::newRow("a message measured wider") << QStringLiteral("wider") << true;
    QTest::newRow("the same width again") << QStringLiteral("same width") << false;
    QTest::newRow("a smaller width (the larger wins)") << QStringLiteral("narrower") << false;
    QTest::newRow("a width of a message not shown") << QStringLiteral("not shown") << false;
}

void TestDanmakuTrack::restartsTheLoop()
{
    QFETCH(QString, change);
    QFETCH(bool, restarts);

    Track track;
    track.model.setMessages(messages(1, 3));
    track.model.reportWidth(1, 80);
    track.model.reportWidth(2, 90);
    track.model.reportWidth(3, 100);
    // Taken once all three widths are in, since each report can restart the loop. Moving 5 s on
    // makes a restart visible as started + 5.
    const double started = track.model.cycleStartedAt();
    track.moveTo(started + 5);
    // Attached after the setup so that its restarts are not counted.
    QSignalSpy restarted(&track.model, &DanmakuTrackModel::cycleRestarted);

    if (change == QLatin1String("new message")) {
        track.model.setMessages(messages(1, 4));
    } else if (change == QLatin1String("same ids")) {
        QList<DanmakuMessage> copies = messages(1, 3);
        // Index 2 is id 3, the newest, hence row 0 below. The new text must show although the
        // unchanged ids keep the loop running.
        copies[2].content = QStringLiteral("改过的");
        track.model.setMessages(copies);
        QCOMPARE(track.model.data(track.model.index(0), DanmakuTrackModel::ContentRole).toString(),
                 QStringLiteral("改过的"));
    } else if (change == QLatin1String("track width")) {
        track.model.setTrackWidth(420);
    } else if (change == QLatin1String("same track width")) {
        track.model.setTrackWidth(300);
    } else if (change == QLatin1String("wider")) {
        track.model.reportWidth(2, 95);
    } else if (change == QLatin1String("same width")) {
        track.model.reportWidth(2, 90);
    } else if (change == QLatin1String("narrower")) {
        track.model.reportWidth(2, 60);
    } else {
        track.model.reportWidth(99, 50);
    }

    QCOMPARE(restarted.size(), restarts ? 1 : 0);
    QCOMPARE(track.model.cycleStartedAt(), restarts ? started + 5 : started);
    // The smaller report of 60 leaves 90 in place, and the other changes must not drop a width
    // already measured.
    QCOMPARE(track.model.renderedWidths().value(2), change == QLatin1String("wider") ? 95.0 : 90.0);
}

void TestDanmakuTrack::spacesLaunchesOnceWidthsAreKnown()
{
    Track track;
    track.model.setMessages(messages(1, 2));
    QCOMPARE(track.model.assignments().at(1).delay, 12.0);

    track.model.reportWidth(1, 120);
    // One width of the two is not enough: until id 2 is measured as well, the delay stays at a
    // full flight.
    QCOMPARE(track.model.assignments().at(1).delay, 12.0);
    track.model.reportWidth(2, 60);
    // Now the launch waits only until the first has cleared its own width and
    // the 96 pt gap: (96 + 120) × 12 / (120 + 300) s.
    QVERIFY(std::abs(track.model.assignments().at(1).delay - 216.0 * 12 / 420) < 1e-9);
}

void TestDanmakuTrack::movesAtMostSixtyTimesASecond()
{
    Track track;
    track.model.setMessages(messages(1, 1));
    track.model.reportWidth(1, 100);
    const double start = track.model.cycleStartedAt();
    QSignalSpy moved(&track.model, &QAbstractItemModel::dataChanged);

    track.moveTo(start + 1.0);
    QCOMPARE(moved.size(), 1);
    const double x = track.x(0);
    // 10 ms is shorter than a sixtieth of a second, about 16.7 ms, so neither a signal nor a new x
    // may come of it.
    track.moveTo(start + 1.0 + 0.010);
    QCOMPARE(moved.size(), 1);
    QCOMPARE(track.x(0), x);
    // The interval runs from the last move that took effect: 17 ms after that one, though only 7
    // ms after the skipped call.
    track.moveTo(start + 1.0 + 0.017);
    QCOMPARE(moved.size(), 2);
    QVERIFY(track.x(0) > x);
}

ORVANE_TEST_GUILESS_MAIN(TestDanmakuTrack)
#include "tst_danmakutrack.moc"
