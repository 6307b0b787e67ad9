#pragma once

#include <QHash>
#include <QObject>
#include <QTimer>

#include <functional>

// One clock for the decorative animations that the views advance themselves
// (the liquid orb, the full player's bars): 10 ticks a second while any of
// them runs. Qt Quick draws a whole frame for each change, so every step of
// these animations costs a frame of the window (on a processor-drawn desktop
// a few per cent of a core per ten frames a second): ten steps a second keep
// them moving at the cost the full player is drawn at. Shown together they
// change in the same ticks, so the window draws one frame for both instead
// of one for each. Main thread only.
class DecorationTicks : public QObject
{
    Q_OBJECT

public:
    static constexpr int ticksPerSecond = 10;

    static DecorationTicks &shared();

    // `member` is called back on every tick until it leaves; joining again
    // replaces its call-back. A member leaves before it is destroyed.
    void join(const QObject *member, std::function<void()> onTick);
    void leave(const QObject *member);
    bool isMember(const QObject *member) const { return m_members.contains(member); }
    bool isRunning() const { return m_timer.isActive(); }
    // The ticks so far; a member's call-back sees the number of its tick.
    quint64 tickCount() const { return m_ticks; }

private:
    DecorationTicks();
    void tick();

    QTimer m_timer;
    quint64 m_ticks = 0;
    QHash<const QObject *, std::function<void()>> m_members;
};
