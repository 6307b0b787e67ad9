/*
 * Builds cancellable waits on a one-shot event. A waiter leaves a callback in the shared state;
 * set() runs the callbacks, and a waiter's callback only queues its resumption on the
 * application's event loop. waitOrCancel() folds an event and a token into one private event,
 * cancellableSleep() feeds it a timer, and runTimer() reports how such a wait ended.
 */
#include "OrvaneCore/Support/Async.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QTimer>

struct AsyncEventState
{
    bool isSet = false;
    std::vector<std::function<void()>> callbacks;
};

AsyncEvent::AsyncEvent()
    : m_state(std::make_shared<AsyncEventState>())
{
}

void AsyncEvent::set() const
{
    if (m_state->isSet)
        return;
    m_state->isSet = true;
    // The list is moved out before it runs. isSet is already true, so a callback that calls
    // onSet() runs its own callback at once and never grows the list being walked.
    const auto callbacks = std::move(m_state->callbacks);
    m_state->callbacks.clear();
    for (const auto &callback : callbacks)
        callback();
}

bool AsyncEvent::isSet() const
{
    return m_state->isSet;
}

void AsyncEvent::onSet(std::function<void()> callback) const
{
    if (m_state->isSet)
        callback();
    else
        m_state->callbacks.push_back(std::move(callback));
}

bool AsyncEvent::Awaiter::await_ready() const noexcept
{
    return state->isSet;
}

void AsyncEvent::Awaiter::await_suspend(std::coroutine_handle<> waiter) const
{
    state->callbacks.push_back([waiter] {
        QMetaObject::invokeMethod(QCoreApplication::instance(), [waiter] { waiter.resume(); }, Qt::QueuedConnection);
    });
}

QCoro::Task<void> waitOrCancel(AsyncEvent event, CancellationToken token)
{
    token.throwIfCancelled();
    if (!event.isSet()) {
        // Both sources set this one event, and a second set() returns early, so the waiter is
        // resumed only once.
        AsyncEvent woken;
        event.onSet([woken] { woken.set(); });
        // Leaving this block destroys the guard and with it the token's connection.
        QObject guard;
        token.onCancel(&guard, [woken] { woken.set(); });
        co_await woken.wait();
    }
    token.throwIfCancelled();
}

CancellationToken linkedToken(const CancellationToken &parent, QObject *context)
{
    CancellationToken child;
    parent.onCancel(context, [child] { child.cancel(); });
    return child;
}

QCoro::Task<void> cancellableSleep(std::chrono::milliseconds duration, CancellationToken token)
{
    token.throwIfCancelled();
    AsyncEvent elapsed;
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, &timer, [elapsed] { elapsed.set(); });
    timer.start(duration);
    co_await waitOrCancel(elapsed, token);
}

namespace Async {
namespace {

// The by-value parameters live in the coroutine frame, which keeps the callables alive while the
// wait is suspended.
QCoro::Task<void> driveTimer(std::function<QCoro::Task<void>()> timer, CancellationToken token,
                             std::function<void()> ranOut, std::function<void(std::exception_ptr)> failed)
{
    std::exception_ptr error;
    try {
        co_await timer();
    } catch (const CancellationError &) {
        co_return;
    } catch (...) {
        error = std::current_exception();
    }
    if (error) {
        failed(error);
        co_return;
    }
    if (!token.isCancelled())
        ranOut();
}

} // namespace

void runTimer(std::function<QCoro::Task<void>()> timer, CancellationToken token, std::function<void()> ranOut,
              std::function<void(std::exception_ptr)> failed)
{
    driveTimer(std::move(timer), std::move(token), std::move(ranOut), std::move(failed));
}

} // namespace Async
