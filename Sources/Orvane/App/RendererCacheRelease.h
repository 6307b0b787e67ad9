#pragma once

#include "App/AllocatorTrim.h"
#include "OrvaneCore/Support/Timing.h"

#include <chrono>
#include <functional>
#include <memory>

// Asks the main window's renderer to drop what it cached for the recognition
// cards once they have left. A card brings shaders, pipelines and buffers the
// rest of the window never uses (the orb, the spinner, the outlines' effects);
// the renderer keeps them for the life of the window unless asked. Asked once
// per closing: after the last card has gone and its fade has ended, never
// while a card shows, and before the allocator trim, which then gives the
// freed pages back. Main thread only.
class RendererCacheRelease
{
public:
    using Release = std::function<void()>;

    // A card fades out in 200 ms; the release waits for its last frame.
    static constexpr std::chrono::milliseconds afterLeaving{1000};
    static_assert(afterLeaving < AllocatorTrim::quiet, "the trim gives back what the release frees");

    explicit RendererCacheRelease(TimerScheduling &timers, Release release);

    // After each change of the cards: whether one of them shows now.
    void cardsChanged(bool cardShown);
    bool isWaiting() const { return m_pending != nullptr; }

private:
    TimerScheduling &m_timers;
    Release m_release;
    // A card has shown since the last release.
    bool m_cardShown = false;
    std::unique_ptr<TimerScheduling::Handle> m_pending;
};
