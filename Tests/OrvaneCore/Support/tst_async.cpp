// The async toolkit: outcomes of tasks, detached timers that swallow nothing,
// waits that end on cancellation, and work moved off the GUI thread.

#include "OrvaneCore/Support/Async.h"
#include "OrvaneCore/Support/OffThread.h"

#include "Support/RunTask.h"
#include "Support/TestMain.h"

#include <QTest>
#include <QThread>

#include <stdexcept>

using namespace std::chrono_literals;
using TestSupport::runTask;
using TestSupport::waitUntil;

namespace {

// The token is taken by value, so the coroutine keeps its own copy across the suspension. A
// cancelled token makes the sleep throw CancellationError, and the value is then not returned.
QCoro::Task<int> answerAfter(std::chrono::milliseconds delay, int value, CancellationToken token = {})
{
    co_await cancellableSleep(delay, token);
    co_return value;
}

// The short sleep makes the error arise in a resumed coroutine rather than during the first call.
// No co_return is needed, since rethrow_exception does not return.
QCoro::Task<int> failWith(std::exception_ptr error)
{
    co_await cancellableSleep(1ms, CancellationToken());
    std::rethrow_exception(error);
}

QCoro::Task<void> nothingAfter(std::chrono::milliseconds delay, CancellationToken token)
{
    co_await cancellableSleep(delay, token);
}

// How a detached timer reported its end.
struct TimerReport
{
    // Both fields keep their defaults when the timer is cancelled, which is how the tests
    // recognise a silent end.
    bool ranOut = false;
    std::exception_ptr failure;
};

} // namespace

class TestAsync : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void attemptKeepsTheValue();
    void attemptKeepsTypedErrors();
    void attemptOfAVoidTask();
    void timerThatRunsOut();
    void cancelledTimerReportsNothing();
    void failingTimerIsReported();
    void waitOrCancelEndsOnCancellation();
    void offThreadRunsElsewhereAndAnswersHere();
    void offThreadRethrowsHere();
};

void TestAsync::attemptKeepsTheValue()
{
    Async::Outcome<int> outcome = runTask(Async::attempt(answerAfter(1ms, 42)));
    QVERIFY(outcome.succeeded());
    QVERIFY(!outcome.error());
    QCOMPARE(outcome.take(), 42);
}

void TestAsync::attemptKeepsTypedErrors()
{
    const Async::Outcome<int> failed =
        runTask(Async::attempt(failWith(std::make_exception_ptr(FileError(QStringLiteral("/x"), QStringLiteral("gone"))))));
    QVERIFY(!failed.succeeded());
    QVERIFY(!failed.isCancellation());
    QCOMPARE(failed.errorAs<FileError>()->path(), QStringLiteral("/x"));
    // Asking for OrvaneError also matches the FileError, so the check is not limited to the exact
    // type thrown.
    QVERIFY(failed.failedWith<OrvaneError>());
    QVERIFY(!failed.failedWith<DecodingError>());

    CancellationToken token;
    // Cancelled before the task exists, so the sleep ends in CancellationError and the value 1 is
    // not delivered.
    token.cancel();
    Async::Outcome<int> cancelled = runTask(Async::attempt(answerAfter(1ms, 1, token)));
    QVERIFY(cancelled.isCancellation());
    QVERIFY_THROWS_EXCEPTION(CancellationError, cancelled.take());
}

void TestAsync::attemptOfAVoidTask()
{
    QVERIFY(runTask(Async::attempt(nothingAfter(1ms, CancellationToken()))).succeeded());
}

void TestAsync::timerThatRunsOut()
{
    // Shared ownership, because the callbacks may outlive this function if a check fails and
    // returns early.
    auto report = std::make_shared<TimerReport>();
    const CancellationToken token;
    Async::runTimer([token] { return nothingAfter(5ms, token); }, token, [report] { report->ranOut = true; },
                    [report](std::exception_ptr error) { report->failure = error; });
    QVERIFY(waitUntil([&] { return report->ranOut; }));
    QVERIFY(!report->failure);
}

void TestAsync::cancelledTimerReportsNothing()
{
    auto report = std::make_shared<TimerReport>();
    // Shows that the cancellation reached the body. The report cannot show it, as it has to stay
    // empty.
    auto finished = std::make_shared<bool>(false);
    const CancellationToken token;
    Async::runTimer(
        [token, finished]() -> QCoro::Task<void> {
            try {
                // Ten seconds is far beyond what the test waits, so the cancel has to end the
                // sleep.
                co_await nothingAfter(10s, token);
            } catch (const CancellationError &) {
                *finished = true;
                // Rethrown so that runTimer sees a cancellation. Swallowed here, it would look
                // like a body that ended normally, which counts as running out.
                throw;
            }
        },
        token, [report] { report->ranOut = true; }, [report](std::exception_ptr error) { report->failure = error; });
    token.cancel();
    QVERIFY(waitUntil([&] { return *finished; }));
    // The flag is set before the exception leaves the body, so a wrong report could still follow.
    // The event loop gets 20 ms to deliver one.
    QTest::qWait(20);
    QVERIFY(!report->ranOut);
    QVERIFY(!report->failure);
}

void TestAsync::failingTimerIsReported()
{
    auto report = std::make_shared<TimerReport>();
    const CancellationToken token;
    Async::runTimer(
        []() -> QCoro::Task<void> {
            co_await cancellableSleep(1ms, CancellationToken());
            throw std::runtime_error("the clock broke");
        },
        token, [report] { report->ranOut = true; }, [report](std::exception_ptr error) { report->failure = error; });
    // The explicit bool makes the lambda return a truth value instead of a copy of the
    // exception_ptr.
    QVERIFY(waitUntil([&] { return bool(report->failure); }));
    QVERIFY(!report->ranOut);
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, std::rethrow_exception(report->failure));
}

void TestAsync::waitOrCancelEndsOnCancellation()
{
    const AsyncEvent never;
    CancellationToken token;
    // Fires inside the event loop that runTask spins, so the cancel arrives while the wait is
    // already suspended.
    QTimer::singleShot(5ms, [token] { token.cancel(); });
    QVERIFY_THROWS_EXCEPTION(CancellationError, runTask(waitOrCancel(never, token)));

    const AsyncEvent set;
    // The captured copy shares its state with the outer event, so setting it wakes the wait below.
    QTimer::singleShot(5ms, [set] { set.set(); });
    runTask(waitOrCancel(set, CancellationToken()));
    QVERIFY(set.isSet());
}

void TestAsync::offThreadRunsElsewhereAndAnswersHere()
{
    QThread *const gui = QThread::currentThread();
    auto work = [gui] { return QThread::currentThread() != gui; };
    // The job is a parameter, not a capture, so the coroutine frame owns it across the suspension.
    const auto answer = [](decltype(work) job) -> QCoro::Task<std::pair<bool, bool>> {
        const bool elsewhere = co_await offThread(std::move(job));
        // Evaluated after the co_await, so it tells which thread the coroutine was resumed in.
        co_return std::pair{elsewhere, QThread::currentThread() == QCoreApplication::instance()->thread()};
    };
    const auto [ranElsewhere, answeredHere] = runTask(answer(work));
    QVERIFY(ranElsewhere);
    QVERIFY(answeredHere);
}

void TestAsync::offThreadRethrowsHere()
{
    // The return type is spelled out because a body that only throws would be deduced as void, and
    // this test is about work that should yield a value.
    auto work = []() -> int { throw FileError(QStringLiteral("/a"), QStringLiteral("unreadable")); };
    QVERIFY_THROWS_EXCEPTION(FileError, runTask(offThread(std::move(work))));
}

ORVANE_TEST_GUILESS_MAIN(TestAsync)
#include "tst_async.moc"
