#pragma once

#include "OrvaneCore/Support/Timing.h"

#include <chrono>
#include <functional>
#include <memory>

// Gives the allocator's free pages back to the system once what the window
// shows has settled. Starting a stream, opening or closing a view and a
// recognition allocate and free tens of megabytes in passing (textures,
// decoded audio, QML objects); glibc trims only the top of its main heap by
// itself and keeps the freed pages of every arena resident. Main thread only.
class AllocatorTrim
{
public:
    using Trim = std::function<void()>;

    // How long nothing has to change before the trim.
    static constexpr std::chrono::milliseconds quiet{3000};

    explicit AllocatorTrim(TimerScheduling &timers, Trim trim = systemTrim);

    // Something changed: trims once `quiet` has passed without a further change.
    void changed();
    bool isWaiting() const { return m_pending != nullptr; }

    // malloc_trim(0) with glibc; nothing elsewhere.
    static void systemTrim();

private:
    TimerScheduling &m_timers;
    Trim m_trim;
    std::unique_ptr<TimerScheduling::Handle> m_pending;
};
