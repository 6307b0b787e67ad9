#include "Recognition/CaptureTimer.h"

#include "Recognition/AsyncEvent.h"

#include <QTimer>

CaptureTimer::~CaptureTimer() = default;

QCoro::Task<void> WallClockCaptureTimer::wait(std::chrono::milliseconds duration, CaptureProgress,
                                              CancellationToken token)
{
    co_await cancellableSleep(duration, token);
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
