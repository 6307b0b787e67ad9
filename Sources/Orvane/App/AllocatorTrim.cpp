/*
 * Runs the trim once after changes settle: each changed() replaces the pending timer handle, so
 * the wait starts over.
 */
#include "App/AllocatorTrim.h"

#ifdef __GLIBC__
#include <malloc.h>
#endif

AllocatorTrim::AllocatorTrim(TimerScheduling &timers, Trim trim)
    : m_timers(timers)
    , m_trim(std::move(trim))
{
}

void AllocatorTrim::changed()
{
    m_pending = m_timers.scheduleOnce(quiet, [this] {
        m_pending.reset();
        m_trim();
    });
}

void AllocatorTrim::systemTrim()
{
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}
