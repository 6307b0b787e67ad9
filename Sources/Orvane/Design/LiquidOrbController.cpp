#include "Design/LiquidOrbController.h"

#include "Platform/ReduceMotionSetting.h"

#include <QEvent>
#include <QQuickItem>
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

bool isOnScreen(QQuickItem *item, QQuickWindow *window)
{
    if (!item || !item->isVisible() || !window || !window->isVisible() || !window->isExposed())
        return false;
    if (window->windowStates() & Qt::WindowMinimized)
        return false;
    const QWindow::Visibility visibility = window->visibility();
    return visibility != QWindow::Hidden && visibility != QWindow::Minimized;
}

} // namespace

LiquidOrbController::LiquidOrbController(QObject *parent)
    : QObject(parent)
    , m_clock(monotonicSeconds)
    , m_startedAt(m_clock())
{
    m_ticks.setTimerType(Qt::PreciseTimer);
    m_ticks.setInterval(1000 / framesPerSecond);
    connect(&m_ticks, &QTimer::timeout, this, &LiquidOrbController::tick);
    connect(&ReduceMotionSetting::shared(), &ReduceMotionSetting::changed, this, &LiquidOrbController::update);
    update();
}

LiquidOrbController::~LiquidOrbController()
{
    if (m_window)
        m_window->removeEventFilter(this);
}

void LiquidOrbController::setItem(QQuickItem *item)
{
    if (item == m_item)
        return;
    if (m_item)
        disconnect(m_item, nullptr, this, nullptr);
    m_item = item;
    if (item) {
        connect(item, &QQuickItem::visibleChanged, this, &LiquidOrbController::update);
        connect(item, &QQuickItem::windowChanged, this, &LiquidOrbController::watchWindow);
    }
    watchWindow(item ? item->window() : nullptr);
    Q_EMIT itemChanged();
}

void LiquidOrbController::setClock(Clock clock)
{
    m_clock = std::move(clock);
    m_startedAt = m_clock();
    tick();
}

void LiquidOrbController::effectFailed()
{
    m_failed = true;
    update();
}

bool LiquidOrbController::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window) {
        switch (event->type()) {
        case QEvent::Expose:
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::WindowStateChange:
            // Some of the window's flags change after these events are sent.
            QMetaObject::invokeMethod(this, &LiquidOrbController::update, Qt::QueuedConnection);
            update();
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

void LiquidOrbController::watchWindow(QQuickWindow *window)
{
    if (window != m_window) {
        if (m_window) {
            m_window->removeEventFilter(this);
            disconnect(m_window, nullptr, this, nullptr);
        }
        m_window = window;
        if (window) {
            window->installEventFilter(this);
            connect(window, &QWindow::visibleChanged, this, &LiquidOrbController::update);
            connect(window, &QWindow::visibilityChanged, this, &LiquidOrbController::update);
            connect(window, &QWindow::windowStateChanged, this, &LiquidOrbController::update);
        }
    }
    update();
}

void LiquidOrbController::update()
{
    State next = State::Held;
    if (m_failed || !shadersCanRun(m_window))
        next = State::Inert;
    else if (ReduceMotionSetting::shared().isOn())
        next = State::Removed;
    else if (isOnScreen(m_item, m_window))
        next = State::Running;

    if (next == State::Running && !m_ticks.isActive()) {
        tick();
        m_ticks.start();
    } else if (next != State::Running) {
        m_ticks.stop();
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
