#include "Design/DecorationTicks.h"

#include <QList>

DecorationTicks &DecorationTicks::shared()
{
    static DecorationTicks ticks;
    return ticks;
}

DecorationTicks::DecorationTicks()
{
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(1000 / ticksPerSecond);
    connect(&m_timer, &QTimer::timeout, this, &DecorationTicks::tick);
}

void DecorationTicks::join(const QObject *member, std::function<void()> onTick)
{
    m_members.insert(member, std::move(onTick));
    if (!m_timer.isActive())
        m_timer.start();
}

void DecorationTicks::leave(const QObject *member)
{
    m_members.remove(member);
    if (m_members.isEmpty())
        m_timer.stop();
}

void DecorationTicks::tick()
{
    // A call-back may make members join or leave: each member there when the
    // tick began and still there is called once.
    ++m_ticks;
    const QList<const QObject *> members = m_members.keys();
    for (const QObject *member : members) {
        const auto found = m_members.constFind(member);
        if (found == m_members.constEnd())
            continue;
        const std::function<void()> onTick = found.value();
        onTick();
    }
}
