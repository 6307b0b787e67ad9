/*
 * Decides what closing the window does and carries it out. The helper functions read the saved
 * choice and adjust it to whether a tray icon is shown. The controller filters the events of one
 * window at a time, stops each close and then hides the window or quits, as its behaviour source
 * answers at that moment.
 */
#include "App/WindowCloseBehavior.h"

#include <QCloseEvent>
#include <QCoreApplication>

QString WindowCloseBehaviors::toString(WindowCloseBehavior behavior)
{
    switch (behavior) {
    case WindowCloseBehavior::keepInMenuBar: return QStringLiteral("keepInMenuBar");
    case WindowCloseBehavior::quitApplication: return QStringLiteral("quitApplication");
    }
    Q_UNREACHABLE();
}

// The match is exact, case included; any other text gives no value, so the caller picks the
// fallback.
std::optional<WindowCloseBehavior> WindowCloseBehaviors::fromString(const QString &raw)
{
    if (raw == QStringLiteral("keepInMenuBar"))
        return WindowCloseBehavior::keepInMenuBar;
    if (raw == QStringLiteral("quitApplication"))
        return WindowCloseBehavior::quitApplication;
    return std::nullopt;
}

WindowCloseBehavior WindowCloseBehaviors::stored(const KeyValueStore &preferences)
{
    // A missing setting and an unknown text both end as keepInMenuBar.
    return fromString(preferences.stringValue(settingKey).value_or(QString())).value_or(WindowCloseBehavior::keepInMenuBar);
}

WindowCloseBehavior WindowCloseBehaviors::effective(WindowCloseBehavior chosen, bool trayIconShown)
{
    // Without a tray icon a hidden window would leave no icon to bring it back, so the choice to
    // keep running is overridden.
    return trayIconShown ? chosen : WindowCloseBehavior::quitApplication;
}

WindowCloseButtonController::WindowCloseButtonController(BehaviorSource behavior,
                                                         std::function<void(QWindow *)> hideApplication,
                                                         std::function<void()> terminateApplication, QObject *parent)
    : QObject(parent)
    , m_behavior(std::move(behavior))
    , m_hideApplication(std::move(hideApplication))
    , m_terminateApplication(std::move(terminateApplication))
{
    // Only the two actions have defaults; the behaviour source has to be supplied by the caller.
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
    // The previous window loses its filter first, so its closes are no longer intercepted. Passing
    // null therefore only uninstalls.
    uninstall();
    if (!window)
        return;
    m_window = window;
    window->installEventFilter(this);
}

void WindowCloseButtonController::uninstall()
{
    // The window may already be destroyed, in which case the pointer must not be used to remove
    // the filter.
    if (m_window)
        m_window->removeEventFilter(this);
    m_window = nullptr;
}

bool WindowCloseButtonController::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::Close || watched != m_window)
        return QObject::eventFilter(watched, event);
    event->ignore(); // the window stays; what happens is ours to decide
    // The source is asked at each close, so a changed choice applies to the next one without
    // reinstalling.
    if (m_behavior() == WindowCloseBehavior::quitApplication)
        m_terminateApplication();
    else
        m_hideApplication(m_window);
    // Returning true keeps the event from the window's own handler, which could otherwise accept
    // the close again.
    return true;
}
