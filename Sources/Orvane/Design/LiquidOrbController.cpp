/*
 * Chooses the orb's state from its visibility, the motion setting, the graphics back end and a
 * failure flag, and advances its time while it runs. Changes in these lead to update(), which
 * picks the state and joins or leaves the shared ticks to match. Each tick calls tick(), which
 * measures the time from m_startedAt. Membership in the ticks is the only record that the time is
 * running, so isTicking() asks there.
 */
#include "Design/LiquidOrbController.h"

#include "Design/DecorationTicks.h"

#include "Platform/ReduceMotionSetting.h"

#include <QQuickWindow>
#include <QSGRendererInterface>

#include <chrono>

namespace {

double monotonicSeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Shaders need one of the hardware back ends; Qt Quick's software back end
// (QT_QUICK_BACKEND=software) draws no shader effects. Before the view has a
// window, the back end the process would start with answers.
bool shadersCanRun(QQuickWindow *window)
{
    const QSGRendererInterface::GraphicsApi api =
        window ? window->rendererInterface()->graphicsApi() : QQuickWindow::graphicsApi();
    return QSGRendererInterface::isApiRhiBased(api);
}

} // namespace

// m_startedAt is initialised by calling m_clock, so m_clock must stay declared before it.
LiquidOrbController::LiquidOrbController(QObject *parent)
    : QObject(parent)
    , m_clock(monotonicSeconds)
    , m_startedAt(m_clock())
{
    connect(&ReduceMotionSetting::shared(), &ReduceMotionSetting::changed, this, &LiquidOrbController::update);
    connect(&m_onScreen, &ItemOnScreen::isOnScreenChanged, this, &LiquidOrbController::update);
    connect(&m_onScreen, &ItemOnScreen::windowChanged, this, &LiquidOrbController::update);
    update();
}

LiquidOrbController::~LiquidOrbController()
{
    // The joined callback captures this object, so it is withdrawn before the object goes.
    DecorationTicks::shared().leave(this);
}

bool LiquidOrbController::isTicking() const
{
    return DecorationTicks::shared().isMember(this);
}

void LiquidOrbController::setItem(QQuickItem *item)
{
    if (item == m_onScreen.item())
        return;
    m_onScreen.setItem(item);
    Q_EMIT itemChanged();
}

void LiquidOrbController::setClock(Clock clock)
{
    m_clock = std::move(clock);
    // Readings of two clocks are unrelated, so the start is taken again before tick() subtracts
    // it.
    m_startedAt = m_clock();
    tick();
}

void LiquidOrbController::effectFailed()
{
    m_failed = true;
    update();
}

void LiquidOrbController::update()
{
    State next = State::Held;
    // The order sets the precedence: Inert outranks Removed, and both outrank visibility. m_failed
    // is never cleared, so a failed effect stays Inert.
    if (m_failed || !shadersCanRun(m_onScreen.window()))
        next = State::Inert;
    else if (ReduceMotionSetting::shared().isOn())
        next = State::Removed;
    else if (m_onScreen.isOnScreen())
        next = State::Running;

    if (next == State::Running && !isTicking()) {
        // Brings the time up to the clock at once, so a resumed orb does not wait for the first
        // tick.
        tick();
        DecorationTicks::shared().join(this, [this] { tick(); });
    } else if (next != State::Running) {
        DecorationTicks::shared().leave(this);
    }
    if (next != m_state) {
        m_state = next;
        Q_EMIT stateChanged();
    }
}

void LiquidOrbController::tick()
{
    const double now = m_clock() - m_startedAt;
    if (now == m_time)
        return;
    m_time = now;
    Q_EMIT timeChanged();
}
