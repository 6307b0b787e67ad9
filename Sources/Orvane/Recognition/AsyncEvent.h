#pragma once

#include "OrvaneCore/Support/CancellationToken.h"

#include <QCoroTask>

#include <coroutine>
#include <functional>
#include <memory>
#include <vector>

struct AsyncEventState;

// A one-shot event that coroutines await. Copies share one state. set()
// never resumes a waiter inside itself: waiters continue from the event loop
// of the main thread, so whoever sets the event may go on safely.
class AsyncEvent
{
public:
    AsyncEvent();

    void set() const;
    bool isSet() const;
    // Calls `callback` once the event is set (at once when it already is).
    void onSet(std::function<void()> callback) const;

    struct Awaiter
    {
        std::shared_ptr<AsyncEventState> state;
        bool await_ready() const noexcept;
        void await_suspend(std::coroutine_handle<> waiter) const;
        void await_resume() const noexcept {}
    };
    Awaiter wait() const { return Awaiter{m_state}; }

private:
    std::shared_ptr<AsyncEventState> m_state;
};

// Waits until `event` is set; throws CancellationError as soon as `token` is
// cancelled (also when both happened).
QCoro::Task<void> waitOrCancel(AsyncEvent event, CancellationToken token);

// A token that is cancelled with `parent` and can also be cancelled on its
// own. The link lasts while `context` lives.
CancellationToken linkedToken(const CancellationToken &parent, QObject *context);
