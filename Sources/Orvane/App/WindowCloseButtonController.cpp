/*
 * Decides what a click on a window's close button leads to, by filtering the window's events.
 * install() puts this object on one window, and eventFilter() keeps each close event from reaching
 * it, asks the behaviour source, then runs one of two callbacks. The window is neither owned nor
 * kept alive.
 */
#include "App/WindowCloseButtonController.h"

#include <QCloseEvent>
#include <QCoreApplication>

WindowCloseButtonController::WindowCloseButtonController(BehaviorSource behavior,
                                                         std::function<void(QWindow *)> hideApplication,
                                                         std::function<void()> terminateApplication, QObject *parent)
    : QObject(parent)
    , m_behavior(std::move(behavior))
    , m_hideApplication(std::move(hideApplication))
    , m_terminateApplication(std::move(terminateApplication))
{
    if (!m_hideApplication)
        m_hideApplication = [](QWindow *window) { window->hide(); };
    if (!m_terminateApplication)
        m_terminateApplication = [] { QCoreApplication::quit(); };
}

WindowCloseButtonController::~WindowCloseButtonController()
{
    uninstall();
}

void WindowCloseButtonController::install(QWindow *window)
{
    if (window && window == m_window)
        return;
    // Done before the null check, so install(nullptr) amounts to uninstalling.
    uninstall();
    if (!window)
        return;
    m_window = window;
    window->installEventFilter(this);
}

void WindowCloseButtonController::uninstall()
{
    // The QPointer turns null when the window is destroyed, and then there is no filter left to
    // remove.
    if (m_window)
        m_window->removeEventFilter(this);
    m_window = nullptr;
}

bool WindowCloseButtonController::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::Close || watched != m_window)
        return QObject::eventFilter(watched, event);
    event->ignore(); // the window stays; what happens is ours to decide
    if (m_behavior() == WindowCloseBehavior::quitApplication)
        m_terminateApplication();
    else
        m_hideApplication(m_window);
    return true;
}
