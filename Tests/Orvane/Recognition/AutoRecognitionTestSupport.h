#pragma once

// Clocks and waits of automatic recognition that move only when the test
// says so.

#include "Recognition/AutoRecognitionCoordinator.h"
#include "OrvaneCore/Support/Timing.h"

#include "OrvaneCore/Support/Async.h"
#include "OrvaneCore/Support/Timestamp.h"

#include <QCoreApplication>
#include <QList>

#include <chrono>
#include <memory>
#include <optional>

namespace AutoRecognitionTesting {

// Waits that end when the test releases them (or their token is cancelled).
class ReleasableSleeper final : public Sleeper
{
public:
    struct Wait
    {
        std::chrono::milliseconds duration;
        CancellationToken token;
        AsyncEvent released;
    };

    QCoro::Task<void> sleep(std::chrono::milliseconds duration, CancellationToken token) override
    {
        const auto wait = std::make_shared<Wait>(Wait{duration, token, AsyncEvent()});
        waits.append(wait);
        co_await waitOrCancel(wait->released, token);
    }

    // The waits still running, oldest first.
    QList<std::shared_ptr<Wait>> running() const
    {
        QList<std::shared_ptr<Wait>> open;
        for (const auto &wait : waits)
            if (!wait->token.isCancelled() && !wait->released.isSet())
                open.append(wait);
        return open;
    }
    // The seconds of the running waits, oldest first.
    QList<double> runningSeconds() const
    {
        QList<double> seconds;
        for (const auto &wait : running())
            seconds.append(double(wait->duration.count()) / 1000.0);
        return seconds;
    }
    // Ends the oldest running wait of `seconds`; false when there is none.
    bool release(double seconds)
    {
        for (const auto &wait : running()) {
            if (wait->duration == std::chrono::milliseconds(std::llround(seconds * 1000.0))) {
                wait->released.set();
                return true;
            }
        }
        return false;
    }

    QList<std::shared_ptr<Wait>> waits;
};

// The uptime and the date, moved together.
struct ManualTime
{
    double uptime = 1000;
    std::shared_ptr<FixedClock> clock = std::make_shared<FixedClock>(Timestamp::fromReferenceSeconds(790'000'000));
    std::shared_ptr<ReleasableSleeper> sleeper = std::make_shared<ReleasableSleeper>();
    std::shared_ptr<ReleasableSleeper> continuous = std::make_shared<ReleasableSleeper>();

    void advance(double seconds)
    {
        uptime += seconds;
        clock->advance(seconds);
    }

    AutoRecognitionCoordinator::Timing timing()
    {
        return AutoRecognitionCoordinator::Timing{[this] { return uptime; }, clock, sleeper, continuous};
    }
};

// Runs the event loop until the posted continuations have run: every step
// of the coordinator's tasks continues on a later turn of the loop.
inline void settle()
{
    for (int round = 0; round < 40; ++round)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

} // namespace AutoRecognitionTesting
