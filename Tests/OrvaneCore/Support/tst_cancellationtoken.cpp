// Cancellation shared between the copies of a token.

#include "OrvaneCore/Support/CancellationToken.h"
#include "OrvaneCore/Support/Errors.h"

#include "Support/RunTask.h"
#include "Support/TestMain.h"

#include <QTest>
#include <QThread>

#include <thread>

class TestCancellationToken : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void copiesShareTheState();
    void handlerRunsOnceWhenCancelled_data();
    void handlerRunsOnceWhenCancelled();
    void handlerEndsWithItsContext();
    void cancellingFromAnotherThread();
};

void TestCancellationToken::copiesShareTheState()
{
    const CancellationToken token;
    const CancellationToken copy = token;
    const CancellationToken unrelated;
    QVERIFY(!token.isCancelled());
    // A bare call is a check too: an exception escaping here would fail the test.
    token.throwIfCancelled();

    // Cancelling through a const copy works because the flag lives in the shared state, not in the
    // token object.
    copy.cancel();
    QVERIFY(token.isCancelled());
    QVERIFY(copy.isCancelled());
    QVERIFY(!unrelated.isCancelled());
    QVERIFY_THROWS_EXCEPTION(CancellationError, token.throwIfCancelled());
    unrelated.throwIfCancelled();

    // Cancelling again changes nothing.
    token.cancel();
    QVERIFY(copy.isCancelled());
}

void TestCancellationToken::handlerRunsOnceWhenCancelled_data()
{
    QTest::addColumn<bool>("cancelledBefore");

    QTest::newRow("registered before the cancel") << false;
    QTest::newRow("registered after the cancel") << true;
}

void TestCancellationToken::handlerRunsOnceWhenCancelled()
{
    QFETCH(bool, cancelledBefore);

    QObject context;
    const CancellationToken token;
    const CancellationToken copy = token;
    if (cancelledBefore)
        copy.cancel();

    int calls = 0;
    const auto connection = token.onCancel(&context, [&calls] { ++calls; });
    // Already cancelled: at once, and there is nothing left to disconnect.
    QCOMPARE(calls, cancelledBefore ? 1 : 0);
    // A connection is handed back just while the handler is still waiting for its cancel.
    QCOMPARE(bool(connection), !cancelledBefore);

    // The first cancel in one row and the second in the other, yet both must end at one call. The
    // count is read without running the event loop, so a same-thread handler runs directly.
    copy.cancel();
    QCOMPARE(calls, 1);
    token.cancel();
    // Delivers a queued second call, if there were one, before the count is read again.
    QCoreApplication::processEvents();
    QCOMPARE(calls, 1);
}

void TestCancellationToken::handlerEndsWithItsContext()
{
    const CancellationToken token;
    int calls = 0;
    {
        QObject context;
        token.onCancel(&context, [&calls] { ++calls; });
    }
    QObject survivor;
    // Adding 10 tells the handlers apart: 10 means the survivor alone ran, 11 would mean the
    // handler of the destroyed context ran as well.
    token.onCancel(&survivor, [&calls] { calls += 10; });
    token.cancel();
    QCoreApplication::processEvents();
    QCOMPARE(calls, 10);
}

void TestCancellationToken::cancellingFromAnotherThread()
{
    QObject context;
    const CancellationToken token;
    // A plain pointer is enough, since the handler writes it in the same thread that reads it.
    QThread *handlerThread = nullptr;
    token.onCancel(&context, [&handlerThread] { handlerThread = QThread::currentThread(); });

    std::thread canceller([token] { token.cancel(); });
    // Joining does not run the event loop, so the token already reads as cancelled while the
    // handler is still pending.
    canceller.join();
    QVERIFY(token.isCancelled());
    // The handler runs in the context's thread, through its event loop.
    QVERIFY(TestSupport::waitUntil([&] { return handlerThread != nullptr; }));
    QCOMPARE(handlerThread, QThread::currentThread());
}

ORVANE_TEST_GUILESS_MAIN(TestCancellationToken)
#include "tst_cancellationtoken.moc"
