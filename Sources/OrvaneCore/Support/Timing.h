#pragma once

#include "OrvaneCore/Support/CancellationToken.h"

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <memory>

// Pauses of polling loops and waits; tests replace them.
class Sleeper
{
public:
    virtual ~Sleeper();
    // Returns after `duration`; throws CancellationError once `token` is
    // cancelled.
    virtual QCoro::Task<void> sleep(std::chrono::milliseconds duration, CancellationToken token) = 0;
};

// Wall-clock pauses on the GUI thread's event loop.
class EventLoopSleeper final : public Sleeper
{
public:
    QCoro::Task<void> sleep(std::chrono::milliseconds duration, CancellationToken token) override;
};

// Waits that keep counting while the system is suspended (CLOCK_BOOTTIME):
// the deadline is checked in short steps, so a wait that spans a suspend
// ends soon after the machine wakes instead of a whole wait later.
class SuspendCountingSleeper final : public Sleeper
{
public:
    QCoro::Task<void> sleep(std::chrono::milliseconds duration, CancellationToken token) override;
};

// Seconds since boot, not counting suspend (CLOCK_MONOTONIC).
double uptimeSeconds();
// Seconds since boot, counting suspend (CLOCK_BOOTTIME).
double bootTimeSeconds();

// One-shot timers (the sleep timer, the lyric tick); tests replace them.
class TimerScheduling
{
public:
    // A scheduled call; destroying it cancels the call.
    class Handle
    {
    public:
        virtual ~Handle();
    };

    virtual ~TimerScheduling();
    // Calls `action` once, on the GUI thread, after `delay`.
    virtual std::unique_ptr<Handle> scheduleOnce(std::chrono::milliseconds delay, std::function<void()> action) = 0;
};

// QTimer on the GUI thread.
class EventLoopTimerScheduling final : public TimerScheduling
{
public:
    std::unique_ptr<Handle> scheduleOnce(std::chrono::milliseconds delay, std::function<void()> action) override;
};
