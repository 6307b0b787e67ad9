/*
 * Checks how a list of messages becomes timed launches over one or more lanes: which message goes
 * first, after what delay, in which lane, and how long the cycle lasts. A table of rows feeds a
 * single check, which builds messages from the ids, calls the static schedule and compares the
 * assignments with the expected order, delays, lanes and cycle. With one lane the rows expect the
 * message widths to set the spacing, with several lanes the launch interval. Further rows pass bad
 * numbers and pin the value that stands in for them.
 */
#include "OrvaneCore/Danmaku/DanmakuLaneScheduler.h"
#include "Support/TestMain.h"

#include <QtTest>

#include <limits>

using Widths = QHash<qint64, double>;
using Delays = QList<double>;
using Lanes = QList<int>;
using OptionalWidth = std::optional<double>;
using Ids = QList<qint64>;
// Test columns are stored and fetched by meta type, so std::optional and QHash columns need these
// declarations. The aliases also keep the comma of QHash<qint64, double> from splitting the
// macro's argument in two.
Q_DECLARE_METATYPE(Widths)
Q_DECLARE_METATYPE(Delays)
Q_DECLARE_METATYPE(Lanes)
Q_DECLARE_METATYPE(OptionalWidth)
Q_DECLARE_METATYPE(Ids)

namespace {

// The rail's values.
constexpr double railInterval = 1.6;
constexpr double railTravel = 12;
constexpr double railGap = 96;

const double notANumber = std::numeric_limits<double>::quiet_NaN();
const double infinity = std::numeric_limits<double>::infinity();

QList<DanmakuMessage> messages(const Ids &ids)
{
    QList<DanmakuMessage> result;
    for (const qint64 id : ids)
        result.append(DanmakuMessage(id, QStringLiteral("cnr-3"), QStringLiteral("听众"),
                                     QStringLiteral("消息 %1").arg(id), QStringLiteral("t")));
    return result;
}

Widths allWide(const Ids &ids, double width)
{
    Widths widths;
    for (const qint64 id : ids)
        widths.insert(id, width);
    return widths;
}

// An absolute tolerance, because expected delays include 0, where Qt's relative comparison of
// doubles is of no use, and sums such as three times 0.1 are not exact. A NaN result compares
// false and so fails the test.
bool near(double a, double b)
{
    return std::abs(a - b) < 1e-9;
}

} // namespace

// QtTest finds the private slots through the meta object and pairs schedule with schedule_data by
// name, running it once per row. Renaming one of the two means renaming the other.
class DanmakuLaneSchedulerTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void emptyList()
    {
        // An empty list gives no assignments with one lane as well as with three.
        QVERIFY(DanmakuLaneScheduler::schedule({}, 1, railInterval, railTravel, 600.0, {}, railGap).isEmpty());
        QVERIFY(DanmakuLaneScheduler::schedule({}, 3, railInterval, railTravel, 600.0, {}, railGap).isEmpty());
    }

    void schedule_data()
    {
        // Rows must stream their values in this order and with exactly these types, which is why
        // whole seconds are written as 0.0 or 36.0 and strip widths are wrapped in OptionalWidth.
        QTest::addColumn<Ids>("ids");
        QTest::addColumn<int>("laneCount");
        QTest::addColumn<double>("interval");
        QTest::addColumn<double>("travel");
        QTest::addColumn<OptionalWidth>("stripWidth");
        QTest::addColumn<Widths>("widths");
        QTest::addColumn<double>("gap");
        QTest::addColumn<Ids>("launchOrder");
        QTest::addColumn<Delays>("delays");
        QTest::addColumn<Lanes>("lanes");
        QTest::addColumn<double>("cycle");

        const Ids three{1, 2, 3};
        const Ids reversed{3, 2, 1};
        const Lanes oneLane{0, 0, 0};

        // Without widths no clearance can be worked out, so messages follow each other a full
        // travel time apart: 0, 12, 24, and the wrap-around adds another 12 for a cycle of 36.
        QTest::newRow("one lane, no widths")
            << three << 1 << railInterval << railTravel << OptionalWidth(600) << Widths() << railGap
            << reversed << Delays{0, 12, 24} << oneLane << 36.0;
        QTest::newRow("one lane, widths but no strip width")
            << three << 1 << railInterval << railTravel << OptionalWidth() << allWide(three, 200) << railGap
            << reversed << Delays{0, 12, 24} << oneLane << 36.0;
        // A message must clear the entry edge plus the gap: (200 + 96) × 12 / (600 + 200) = 4.44
        // s. Three such spacings, the wrap-around included, make 13.32.
        QTest::newRow("clearance decides: 4.44 s apart")
            << three << 1 << railInterval << railTravel << OptionalWidth(600) << allWide(three, 200) << railGap
            << reversed << Delays{0, 4.44, 8.88} << oneLane << 13.32;
        // Clearance would be 20 × 12 / 620, about 0.39 s, so the interval of 1.6 is the larger.
        // Three spacings sum to 4.8, but a cycle is never shorter than the travel time, hence 12.
        QTest::newRow("launch interval decides for narrow messages")
            << three << 1 << railInterval << railTravel << OptionalWidth(600) << allWide(three, 20) << 0.0
            << reversed << Delays{0, 1.6, 3.2} << oneLane << 12.0;
        // The formula gives 5200 × 12 / 800 = 78 s, which is cut to the travel time of 12.
        QTest::newRow("travel caps the spacing")
            << Ids{1, 2} << 1 << railInterval << railTravel << OptionalWidth(600) << allWide({1, 2}, 200) << 5000.0
            << Ids{2, 1} << Delays{0, 12} << Lanes{0, 0} << 24.0;
        // Id 2 has no width: both spacings next to it are the travel time;
        // the wrap-around from 1 back to 3 uses their widths.
        QTest::newRow("a missing width")
            << three << 1 << railInterval << railTravel << OptionalWidth(600) << allWide({1, 3}, 200) << railGap
            << reversed << Delays{0, 12, 24} << oneLane << 28.44;
        QTest::newRow("an unusable width")
            << three << 1 << railInterval << railTravel << OptionalWidth(600)
            << Widths{{1, 200}, {2, notANumber}, {3, 200}} << railGap << reversed << Delays{0, 12, 24} << oneLane << 28.44;
        // Zero counts as an unknown width, not as a very narrow message, so both spacings are 12.
        QTest::newRow("zero width") << Ids{1, 2} << 1 << railInterval << railTravel << OptionalWidth(600)
                                    << Widths{{1, 200}, {2, 0}} << railGap << Ids{2, 1} << Delays{0, 12}
                                    << Lanes{0, 0} << 24.0;
        QTest::newRow("strip width not a number")
            << three << 1 << railInterval << railTravel << OptionalWidth(notANumber) << allWide(three, 200) << railGap
            << reversed << Delays{0, 12, 24} << oneLane << 36.0;
        QTest::newRow("infinite strip width")
            << three << 1 << railInterval << railTravel << OptionalWidth(infinity) << allWide(three, 200) << railGap
            << reversed << Delays{0, 12, 24} << oneLane << 36.0;
        QTest::newRow("negative strip width")
            << three << 1 << railInterval << railTravel << OptionalWidth(-600) << allWide(three, 200) << railGap
            << reversed << Delays{0, 12, 24} << oneLane << 36.0;
        // The message follows itself after 4.44 s by clearance, but the cycle is raised to 12 so
        // that it finishes its run before starting again.
        QTest::newRow("single message cycles in the travel time")
            << Ids{9} << 1 << railInterval << railTravel << OptionalWidth(600) << allWide({9}, 200) << railGap
            << Ids{9} << Delays{0} << Lanes{0} << 12.0;

        QTest::newRow("zero travel taken as 0.1 s")
            << three << 1 << railInterval << 0.0 << OptionalWidth() << Widths() << railGap
            << reversed << Delays{0, 0.1, 0.2} << oneLane << 0.3;
        QTest::newRow("negative travel taken as 0.1 s")
            << Ids{1, 2} << 1 << railInterval << -5.0 << OptionalWidth() << Widths() << railGap
            << Ids{2, 1} << Delays{0, 0.1} << Lanes{0, 0} << 0.2;
        QTest::newRow("travel not a number taken as 0.1 s")
            << Ids{1, 2} << 1 << railInterval << notANumber << OptionalWidth() << Widths() << railGap
            << Ids{2, 1} << Delays{0, 0.1} << Lanes{0, 0} << 0.2;
        // Without the gap: 200 × 12 / 800 = 3 s, above the interval of 0.
        QTest::newRow("negative gap and interval taken as 0")
            << three << 1 << -1.6 << railTravel << OptionalWidth(600) << allWide(three, 200) << -96.0
            << reversed << Delays{0, 3, 6} << oneLane << 12.0;
        QTest::newRow("gap not a number taken as 0")
            << three << 1 << railInterval << railTravel << OptionalWidth(600) << allWide(three, 200) << notANumber
            << reversed << Delays{0, 3, 6} << oneLane << 12.0;

        QTest::newRow("lane count 0 is one lane")
            << three << 0 << railInterval << railTravel << OptionalWidth(600) << allWide(three, 200) << railGap
            << reversed << Delays{0, 4.44, 8.88} << oneLane << 13.32;
        QTest::newRow("negative lane count is one lane")
            << three << -2 << railInterval << railTravel << OptionalWidth() << Widths() << railGap
            << reversed << Delays{0, 12, 24} << oneLane << 36.0;

        // With several lanes the lane is the id's magnitude modulo the lane count: 5 gives 2, 3
        // gives 0, and 7 and -7 both give 1. Launches are 1.6 s apart whatever the widths: 7 and
        // -7 share a lane at 4.8 and 6.4. The cycle is the last delay plus the travel, 6.4 + 12.
        QTest::newRow("three lanes")
            << Ids{-7, 7, 3, 4, 5} << 3 << railInterval << railTravel << OptionalWidth(600)
            << allWide({-7, 7, 3, 4, 5}, 200) << railGap << Ids{5, 4, 3, 7, -7} << Delays{0, 1.6, 3.2, 4.8, 6.4}
            << Lanes{2, 1, 0, 1, 1} << 18.4;
        // The magnitude of the smallest qint64 is 2^63, which does not fit a qint64, so a plain
        // signed absolute value would overflow. Modulo 3 it gives lane 2.
        QTest::newRow("three lanes, extreme ids")
            << Ids{std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max(), -1} << 3 << railInterval
            << railTravel << OptionalWidth() << Widths() << railGap
            << Ids{-1, std::numeric_limits<qint64>::max(), std::numeric_limits<qint64>::min()}
            << Delays{0, 1.6, 3.2} << Lanes{1, 1, 2} << 15.2;
        // An interval that is not a number counts as 0, so both messages launch at once.
        QTest::newRow("two lanes, interval not a number")
            << Ids{1, 2} << 2 << notANumber << railTravel << OptionalWidth() << Widths() << railGap
            << Ids{2, 1} << Delays{0, 0} << Lanes{0, 1} << 12.0;
    }

    void schedule()
    {
        QFETCH(Ids, ids);
        QFETCH(int, laneCount);
        QFETCH(double, interval);
        QFETCH(double, travel);
        QFETCH(OptionalWidth, stripWidth);
        QFETCH(Widths, widths);
        QFETCH(double, gap);
        QFETCH(Ids, launchOrder);
        QFETCH(Delays, delays);
        QFETCH(Lanes, lanes);
        QFETCH(double, cycle);

        const auto input = messages(ids);
        const auto result =
            DanmakuLaneScheduler::schedule(input, laneCount, interval, travel, stripWidth, widths, gap);
        // Must come before the loop, which indexes launchOrder, delays and lanes by the result's
        // position. A row therefore needs three lists of equal length.
        QCOMPARE(result.size(), launchOrder.size());
        for (qsizetype i = 0; i < result.size(); ++i) {
            const auto &assignment = result.at(i);
            QCOMPARE(assignment.message.id, launchOrder.at(i));
            QVERIFY2(near(assignment.delay, delays.at(i)),
                     qPrintable(QStringLiteral("delay %1: %2, expected %3").arg(i).arg(assignment.delay).arg(delays.at(i))));
            QCOMPARE(assignment.lane, lanes.at(i));
            QVERIFY2(near(assignment.cycleDuration, cycle),
                     qPrintable(QStringLiteral("cycle %1, expected %2").arg(assignment.cycleDuration).arg(cycle)));
        }
        // Compares the whole record, so the texts must pass through unchanged too. first and last
        // need a non-empty list, which is why the empty case has its own test.
        QCOMPARE(result.first().message, input.last());
    }
};

// A Q_OBJECT class defined in a source file needs its moc output included after the class, or its
// meta object is not defined at link time.
ORVANE_TEST_GUILESS_MAIN(DanmakuLaneSchedulerTest)
#include "tst_danmakulanescheduler.moc"
