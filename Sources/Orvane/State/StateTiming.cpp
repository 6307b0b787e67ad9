/*
 * Provides sleeping and one-shot timers on the Qt event loop. A scheduled action belongs to the
 * returned handle, which owns the timer, so dropping the handle before the timeout cancels the
 * action.
 */
#include "State/StateTiming.h"

#include "OrvaneCore/Support/Async.h"

#include <QTimer>

Sleeper::~Sleeper() = default;

QCoro::Task<void> EventLoopSleeper::sleep(std::chrono::milliseconds duration, CancellationToken token)
{
    co_await cancellableSleep(duration, std::move(token));
}

TimerScheduling::Handle::~Handle() = default;
TimerScheduling::~TimerScheduling() = default;

namespace {

class QtTimerHandle final : public TimerScheduling::Handle
{
public:
    QtTimerHandle(std::chrono::milliseconds delay, std::function<void()> action)
    {
        m_timer.setSingleShot(true);
        // Qt's default coarse timer may be off by about five percent, which adds up over a long
        // delay.
        m_timer.setTimerType(Qt::PreciseTimer);
        // The timer is its own context object, so the connection and the stored action go away
        // with it.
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
