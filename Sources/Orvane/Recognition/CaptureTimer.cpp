/*
 * Implements the live time limit as a plain cancellable sleep that ignores how much the reader has
 * read.
 */
#include "Recognition/CaptureTimer.h"

#include "OrvaneCore/Support/Async.h"

CaptureTimer::~CaptureTimer() = default;

QCoro::Task<void> WallClockCaptureTimer::wait(std::chrono::milliseconds duration, CaptureProgress,
                                              CancellationToken token)
{
    co_await cancellableSleep(duration, token);
}
