// The test helpers that drive coroutines and the event loop.

#include "Support/RunTask.h"
#include "Support/TestMain.h"

#include "OrvaneCore/Support/Errors.h"

#include <QCoroTimer>
#include <QElapsedTimer>
#include <QTest>

using namespace std::chrono_literals;
using TestSupport::runTask;
using TestSupport::waitUntil;

namespace {

// QCoro tasks start running as soon as they are called, so with steps at 0 the loop is skipped and
// the result is ready before runTask sees the task. With 3 steps it arrives only after three timer
// wake-ups.
QCoro::Task<int> valueAfter(int steps, int value)
{
    for (int i = 0; i < steps; ++i)
        co_await QCoro::sleepFor(5ms);
    co_return value;
}

QCoro::Task<QString> nested(int steps)
{
    // The awaits run one after the other, so steps of 3 means six sleeps in all, and 20 + 22 gives
    // the "42" that returnsTheValue expects.
    const int a = co_await valueAfter(steps, 20);
    const int b = co_await valueAfter(steps, 22);
    co_return QString::number(a + b);
}

// The flag is taken by value, so the coroutine frame owns a share of it and can still write to it
// after the caller has given up waiting.
QCoro::Task<void> setFlagAfter(std::chrono::milliseconds delay, std::shared_ptr<bool> flag)
{
    co_await QCoro::sleepFor(delay);
    *flag = true;
}

QCoro::Task<int> throwAfter(int steps)
{
    for (int i = 0; i < steps; ++i)
        co_await QCoro::sleepFor(5ms);
    // The task keeps the exception and throws it again where it is awaited. Even with steps at 0
    // it does not leave the call to throwAfter itself.
    throw DecodingError(QStringLiteral("list[2].x"), QStringLiteral("broken"));
    co_return 0;
}

// Runs until released, then sets `done`: the test lets it end, so no
// suspended frame outlives the process.
QCoro::Task<void> untilReleased(std::shared_ptr<bool> release, std::shared_ptr<bool> done)
{
    while (!*release)
        co_await QCoro::sleepFor(10ms);
    *done = true;
}

} // namespace

class TestRunTask : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void returnsTheValue_data();
    void returnsTheValue();
    void runsVoidTasks();
    void rethrowsTheTasksException_data();
    void rethrowsTheTasksException();
    void failsAfterTheLimit();
    void abandonedTaskMayFinishLater();
    void waitUntilReportsTheCondition();
};

void TestRunTask::returnsTheValue_data()
{
    QTest::addColumn<int>("steps");

    QTest::newRow("ready at once") << 0;
    QTest::newRow("after timers") << 3;
}

void TestRunTask::returnsTheValue()
{
    QFETCH(int, steps);

    QCOMPARE(runTask(valueAfter(steps, 7)), 7);
    QCOMPARE(runTask(nested(steps)), QStringLiteral("42"));
}

void TestRunTask::runsVoidTasks()
{
    auto flag = std::make_shared<bool>(false);
    runTask(setFlagAfter(10ms, flag));
    QVERIFY(*flag);
}

void TestRunTask::rethrowsTheTasksException_data()
{
    QTest::addColumn<int>("steps");

    QTest::newRow("before the first suspension") << 0;
    QTest::newRow("after suspensions") << 2;
}

void TestRunTask::rethrowsTheTasksException()
{
    QFETCH(int, steps);

    try {
        runTask(throwAfter(steps));
        QFAIL("no exception");
    } catch (const DecodingError &error) {
        QCOMPARE(error.key(), QStringLiteral("list[2].x"));
    }
}

void TestRunTask::failsAfterTheLimit()
{
    QElapsedTimer clock;
    clock.start();
    const auto release = std::make_shared<bool>(false);
    const auto done = std::make_shared<bool>(false);
    // The task loops until it is released, so only the limit can end this call.
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, runTask(untilReleased(release, done), 2100ms));
    QVERIFY2(clock.elapsed() >= 2100, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(!*done);
    *release = true;
    // The coroutine notices the release at its next 10 ms wake-up, so the event loop must keep
    // running here until done is set.
    QVERIFY(waitUntil([&] { return *done; }));
}

void TestRunTask::abandonedTaskMayFinishLater()
{
    auto flag = std::make_shared<bool>(false);
    // The limit of 20 ms passes long before the 200 ms sleep ends, so the flag must still be false
    // right after the exception.
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, runTask(setFlagAfter(200ms, flag), 20ms));
    QVERIFY(!*flag);
    // It still runs to its end on the event loop, without touching the
    // runner's finished frame.
    QVERIFY(waitUntil([&] { return *flag; }));
}

void TestRunTask::waitUntilReportsTheCondition()
{
    bool set = false;
    // The timer fires only while events are processed, so waitUntil has to run the event loop
    // between its checks of the condition.
    QTimer::singleShot(20ms, [&set] { set = true; });
    QVERIFY(waitUntil([&] { return set; }));

    QElapsedTimer clock;
    clock.start();
    // A condition that stays false must give false, and the clock shows that the full 100 ms were
    // waited.
    QVERIFY(!waitUntil([] { return false; }, 100ms));
    QVERIFY2(clock.elapsed() >= 100, qPrintable(QString::number(clock.elapsed())));
}

ORVANE_TEST_GUILESS_MAIN(TestRunTask)
#include "tst_runtask.moc"
