#pragma once

#include "OrvaneCore/Support/CancellationToken.h"

#include <QCoroTask>

#include <chrono>
#include <functional>

// What a running stream capture has read so far.
struct CaptureProgress
{
    std::function<qint64()> bodyBytes;    // body bytes received, whole chunks or not
    std::function<bool()> readerStopped; // the reader ended (cap, end of body, failure)
};

// The time limits of a stream capture. The live timer waits wall-clock time;
// tests replace it to end a stage at a chosen point of the stream.
class CaptureTimer
{
public:
    virtual ~CaptureTimer();
    // Returns after `duration`; throws CancellationError once `token` is
    // cancelled.
    virtual QCoro::Task<void> wait(std::chrono::milliseconds duration, CaptureProgress progress,
                                   CancellationToken token) = 0;
};

class WallClockCaptureTimer final : public CaptureTimer
{
public:
    QCoro::Task<void> wait(std::chrono::milliseconds duration, CaptureProgress progress,
                           CancellationToken token) override;
};
