#pragma once

#include "Design/ItemOnScreen.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <functional>

class QQuickItem;

// Everything the liquid orb view decides: whether the live (shader) orb is
// shown over the static sphere, and the time it is drawn at.
//
// States: running (the live orb shows and its time advances 10 times a
// second), held (the live orb shows its last frame: the window is hidden,
// minimised or not exposed, the view is hidden or has no window), inert
// (shaders cannot run: Qt Quick draws with its software back end, or the
// effect failed; only the static sphere shows, and nothing is reported) and
// removed (the desktop asks for less motion: the live orb is taken away).
// The time keeps counting while held, so a held orb resumes where the clock
// now stands.
class LiquidOrbController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // The view whose visibility and window decide whether the orb runs.
    Q_PROPERTY(QQuickItem *item READ item WRITE setItem NOTIFY itemChanged)
    Q_PROPERTY(State state READ state NOTIFY stateChanged)
    // Whether the live orb exists (running or held).
    Q_PROPERTY(bool showsLiveOrb READ showsLiveOrb NOTIFY stateChanged)
    // Seconds since the orb began, as the shader reads it.
    Q_PROPERTY(double time READ time NOTIFY timeChanged)
    // How long the live orb takes to fade in or out, in milliseconds.
    Q_PROPERTY(int fadeMilliseconds READ fadeMilliseconds CONSTANT)

public:
    enum class State { Running, Held, Inert, Removed };
    Q_ENUM(State)

    // Seconds on a monotonic clock.
    using Clock = std::function<double()>;

    static constexpr int fadeDuration = 350;

    explicit LiquidOrbController(QObject *parent = nullptr);
    ~LiquidOrbController() override;

    QQuickItem *item() const { return m_onScreen.item(); }
    void setItem(QQuickItem *item);

    State state() const { return m_state; }
    bool showsLiveOrb() const { return m_state == State::Running || m_state == State::Held; }
    double time() const { return m_time; }
    int fadeMilliseconds() const { return fadeDuration; }

    // Whether the time is advancing (with the decoration ticks, 10 times a second).
    bool isTicking() const;

    // Replaces the clock; the orb begins again at the new clock's now.
    void setClock(Clock clock);

    // The live orb's effect could not be built: only the static sphere stays.
    Q_INVOKABLE void effectFailed();

Q_SIGNALS:
    void itemChanged();
    void stateChanged();
    void timeChanged();

private:
    void update();
    void tick();

    ItemOnScreen m_onScreen;
    Clock m_clock;
    double m_startedAt = 0;
    double m_time = 0;
    bool m_failed = false;
    State m_state = State::Held;
};
