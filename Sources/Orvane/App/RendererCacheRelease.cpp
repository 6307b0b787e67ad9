/*
 * Turns reports about the cards into one delayed release call, dropped if a card shows again
 * first.
 */
#include "App/RendererCacheRelease.h"

RendererCacheRelease::RendererCacheRelease(TimerScheduling &timers, Release release)
    : m_timers(timers)
    , m_release(std::move(release))
{
}

void RendererCacheRelease::cardsChanged(bool cardShown)
{
    if (cardShown) {
        m_cardShown = true;
        m_pending.reset();
        return;
    }
    // Repeated reports without a card do not restart the wait already running.
    if (!m_cardShown || m_pending)
        return;
    m_pending = m_timers.scheduleOnce(afterLeaving, [this] {
        m_pending.reset();
        m_cardShown = false;
        m_release();
    });
}
