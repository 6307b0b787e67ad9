/*
 * Provides coroutine waits and one-shot timers on the Qt event loop, plus the two boot-based
 * clocks. Both sleepers rest on cancellableSleep, but the suspend-counting one sleeps in steps and
 * reads the clock again after each.
 */
#include "OrvaneCore/Support/Timing.h"

#include "OrvaneCore/Support/Async.h"

#include <QTimer>

#include <algorithm>
#include <cmath>
#include <ctime>

Sleeper::~Sleeper() = default;

QCoro::Task<void> EventLoopSleeper::sleep(std::chrono::milliseconds duration, CancellationToken token)
{
    co_await cancellableSleep(duration, std::move(token));
}

namespace {

double clockSeconds(clockid_t clock)
{
    timespec time{};
    clock_gettime(clock, &time);
    return double(time.tv_sec) + double(time.tv_nsec) / 1e9;
}

} // namespace

double uptimeSeconds()
{
    return clockSeconds(CLOCK_MONOTONIC);
}

double bootTimeSeconds()
{
    return clockSeconds(CLOCK_BOOTTIME);
}

QCoro::Task<void> SuspendCountingSleeper::sleep(std::chrono::milliseconds duration, CancellationToken token)
{
    // The event loop's timers stand still during a suspend; the step bounds
    // how late a wait ends after one.
    constexpr double stepSeconds = 5;
    const double deadline = bootTimeSeconds() + double(duration.count()) / 1000.0;
    // Checked up front because a zero or negative duration never enters the loop, and a cancelled
    // token must still throw.
    token.throwIfCancelled();
    // Time left is measured against a fixed deadline, so late steps do not add up. A 12 s wait
    // takes steps of 5, 5 and about 2 s; after a long suspend the remainder is negative and the
    // loop ends.
    for (double remaining = deadline - bootTimeSeconds(); remaining > 0; remaining = deadline - bootTimeSeconds()) {
        const double step = std::min(remaining, stepSeconds);
        // Rounded up so that a remainder below one millisecond sleeps 1 ms instead of spinning on
        // 0 ms waits.
        co_await cancellableSleep(std::chrono::milliseconds(std::llround(std::ceil(step * 1000.0))), token);
    }
}

TimerScheduling::Handle::~Handle() = default;
TimerScheduling::~TimerScheduling() = default;

namespace {

// Owns its timer, so destroying the handle stops it and drops the pending action.
class QtTimerHandle final : public TimerScheduling::Handle
{
public:
    QtTimerHandle(std::chrono::milliseconds delay, std::function<void()> action)
    {
        m_timer.setSingleShot(true);
        // Qt's default coarse timers may be off by up to 5% of the delay.
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, std::move(action));
        m_timer.start(delay);
    }

private:
    QTimer m_timer;
};

} // namespace

std::unique_ptr<TimerScheduling::Handle> EventLoopTimerScheduling::scheduleOnce(std::chrono::milliseconds delay,
                                                                                std::function<void()> action)
{
    return std::make_unique<QtTimerHandle>(delay, std::move(action));
}
