#pragma once

#include "OrvaneCore/Support/CancellationToken.h"
#include "OrvaneCore/Support/Errors.h"

#include <QCoroTask>

#include <chrono>
#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

// The async toolkit: events, cancellable waits, timers and task outcomes.
// Everything here runs on the GUI thread (the thread of the event loop that
// resumes the waiters).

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

// Waits `duration` of wall-clock time; throws CancellationError once `token`
// is cancelled.
QCoro::Task<void> cancellableSleep(std::chrono::milliseconds duration, CancellationToken token);

namespace Async {

// Starts the wait `timer()` and runs it on its own. When it runs out and
// `token` is still not cancelled, `ranOut` is called; a cancelled wait ends
// quietly; any other error of the wait is handed to `failed`. Nothing is
// swallowed. `timer` is kept until the wait ends: a lambda coroutine's
// captures stay alive with it.
void runTimer(std::function<QCoro::Task<void>()> timer, CancellationToken token, std::function<void()> ranOut,
              std::function<void(std::exception_ptr)> failed);

// How a task ended: its value, or what it threw.
template<typename T>
class Outcome
{
public:
    using Value = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

    static Outcome success(Value value) { return Outcome(std::move(value)); }
    static Outcome failure(std::exception_ptr error) { return Outcome(std::move(error)); }

    bool succeeded() const { return std::holds_alternative<Value>(m_value); }
    // Only when succeeded().
    Value &value() { return std::get<Value>(m_value); }
    const Value &value() const { return std::get<Value>(m_value); }
    // Null when succeeded().
    std::exception_ptr error() const
    {
        const auto *error = std::get_if<std::exception_ptr>(&m_value);
        return error ? *error : nullptr;
    }
    // Whether the error is an `E` (or derives from it).
    template<typename E>
    bool failedWith() const
    {
        if (succeeded())
            return false;
        try {
            std::rethrow_exception(error());
        } catch (const E &) {
            return true;
        } catch (...) {
            return false;
        }
    }
    // A copy of the error when it is an `E` (a concrete error type).
    template<typename E>
    std::optional<E> errorAs() const
    {
        if (succeeded())
            return std::nullopt;
        try {
            std::rethrow_exception(error());
        } catch (const E &typed) {
            return typed;
        } catch (...) {
            return std::nullopt;
        }
    }
    bool isCancellation() const { return failedWith<CancellationError>(); }
    // The value, or what the task threw.
    Value take()
    {
        if (!succeeded())
            std::rethrow_exception(error());
        return std::move(value());
    }

private:
    explicit Outcome(Value value)
        : m_value(std::move(value))
    {
    }
    explicit Outcome(std::exception_ptr error)
        : m_value(std::move(error))
    {
    }

    std::variant<Value, std::exception_ptr> m_value;
};

// Awaits `task` and answers how it ended, instead of rethrowing.
template<typename T>
QCoro::Task<Outcome<T>> attempt(QCoro::Task<T> task)
{
    using Value = typename Outcome<T>::Value;
    std::optional<Value> value;
    std::exception_ptr error;
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
            value.emplace();
        } else {
            value.emplace(co_await std::move(task));
        }
    } catch (...) {
        error = std::current_exception();
    }
    if (error)
        co_return Outcome<T>::failure(error);
    co_return Outcome<T>::success(std::move(*value));
}

} // namespace Async
