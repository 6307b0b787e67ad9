#pragma once

#include "OrvaneCore/Support/Async.h"

#include <QCoroFuture>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <type_traits>
#include <utility>

// Runs `work` on the thread pool and answers on the awaiting (GUI) thread with
// its value, or rethrows there what it threw. File and CPU work (decoding,
// transport-stream unpacking, signatures, catalogues, large JSON) goes through
// here. `work` must own or copy everything it touches. Name the lambda in a
// local before awaiting: GCC 12 destroys the captures of a lambda that is a
// temporary inside a co_await expression twice.
//
// With `pool`, the work runs on that pool instead of the global one (work
// that must not crowd out the rest, such as many small pictures at once).
template<typename Work>
QCoro::Task<std::invoke_result_t<Work>> offThread(Work work, QThreadPool *pool = QThreadPool::globalInstance())
{
    using Result = std::invoke_result_t<Work>;
    QFuture<Async::Outcome<Result>> running = QtConcurrent::run(pool, [work = std::move(work)]() mutable {
        try {
            if constexpr (std::is_void_v<Result>) {
                work();
                return Async::Outcome<Result>::success({});
            } else {
                return Async::Outcome<Result>::success(work());
            }
        } catch (...) {
            return Async::Outcome<Result>::failure(std::current_exception());
        }
    });
    Async::Outcome<Result> outcome = co_await running;
    if constexpr (std::is_void_v<Result>)
        outcome.take();
    else
        co_return outcome.take();
}
