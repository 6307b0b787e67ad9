#pragma once

#include <QCoroTask>
#include <QEventLoop>
#include <QTimer>

#include <chrono>
#include <exception>
#include <memory>
#include <stdexcept>
#include <type_traits>
#include <variant>

namespace TestSupport {
namespace detail {

template<typename T>
struct TaskOutcome
{
    using Value = std::conditional_t<std::is_void_v<T>, std::monostate, T>;
    std::optional<Value> value;
    std::exception_ptr error;
    bool done = false;
    QEventLoop *loop = nullptr;
};

template<typename T>
QCoro::Task<void> drive(QCoro::Task<T> task, std::shared_ptr<TaskOutcome<T>> outcome)
{
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
            outcome->value.emplace();
        } else {
            outcome->value.emplace(co_await std::move(task));
        }
    } catch (...) {
        outcome->error = std::current_exception();
    }
    outcome->done = true;
    if (outcome->loop)
        outcome->loop->quit();
}

void keepAlive(QCoro::Task<void> task);

} // namespace detail

// Runs a task to its end on a local event loop and returns its result, or
// rethrows what it threw. Throws std::runtime_error when the task has not
// finished within `limit` (the task is then left running, detached).
template<typename T>
T runTask(QCoro::Task<T> task, std::chrono::milliseconds limit = std::chrono::seconds(30))
{
    auto outcome = std::make_shared<detail::TaskOutcome<T>>();
    auto driver = detail::drive(std::move(task), outcome);
    if (!outcome->done) {
        QEventLoop loop;
        outcome->loop = &loop;
        // Precise: a coarse timer may fire up to 5 % early.
        QTimer::singleShot(limit, Qt::PreciseTimer, &loop, &QEventLoop::quit);
        loop.exec();
        outcome->loop = nullptr;
    }
    if (!outcome->done) {
        detail::keepAlive(std::move(driver));
        throw std::runtime_error("the task did not finish in time");
    }
    if (outcome->error)
        std::rethrow_exception(outcome->error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*outcome->value);
}

// Runs the event loop until `condition` holds or `limit` passes; returns
// whether it holds.
template<typename Condition>
bool waitUntil(Condition &&condition, std::chrono::milliseconds limit = std::chrono::seconds(10))
{
    if (condition())
        return true;
    // The answer is the check that ended the wait: asking again afterwards
    // could see a passing state already gone (a window found by one query
    // and missed by the next on a loaded machine).
    bool satisfied = false;
    QEventLoop loop;
    QTimer poll;
    QTimer deadline;
    deadline.setSingleShot(true);
    deadline.setTimerType(Qt::PreciseTimer);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (!satisfied && condition()) {
            satisfied = true;
            loop.quit();
        }
    });
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    poll.start(5);
    deadline.start(limit);
    loop.exec();
    return satisfied || condition();
}

} // namespace TestSupport
