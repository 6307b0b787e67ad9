/*
 * Keeps one flag, whether an item can be seen, and signals only when it flips. Changes arrive by
 * two paths, signals from the item and its window and events filtered from the window, and both
 * lead to update(), which works the flag out from scratch. setItem() moves the watch to another
 * item, and watchWindow() follows that item from window to window.
 */
#include "Design/ItemOnScreen.h"

#include <QEvent>
#include <QQuickItem>
#include <QQuickWindow>

namespace {

// Null pointers count as not seen, which is also what the QPointer members give once their object
// is destroyed.
bool isSeen(QQuickItem *item, QQuickWindow *window)
{
    if (!item || !item->isVisible() || !window || !window->isVisible() || !window->isExposed())
        return false;
    if (window->windowStates() & Qt::WindowMinimized)
        return false;
    const QWindow::Visibility visibility = window->visibility();
    return visibility != QWindow::Hidden && visibility != QWindow::Minimized;
}

} // namespace

ItemOnScreen::ItemOnScreen(QObject *parent)
    : QObject(parent)
{
}

ItemOnScreen::~ItemOnScreen()
{
    if (m_window)
        m_window->removeEventFilter(this);
}

QQuickItem *ItemOnScreen::item() const
{
    return m_item;
}

QQuickWindow *ItemOnScreen::window() const
{
    return m_window;
}

void ItemOnScreen::setItem(QQuickItem *item)
{
    if (item == m_item)
        return;
    // Without this the former item could still switch the watched window through its
    // windowChanged.
    if (m_item)
        disconnect(m_item, nullptr, this, nullptr);
    m_item = item;
    if (item) {
        // Emitted for the item's own flag and for every change of a parent's.
        connect(item, &QQuickItem::visibleChanged, this, &ItemOnScreen::update);
        connect(item, &QQuickItem::windowChanged, this, &ItemOnScreen::watchWindow);
    }
    // Ends in update() even when the window stays the same, so a new item in the old window is
    // evaluated too.
    watchWindow(item ? item->window() : nullptr);
    Q_EMIT itemChanged();
}

bool ItemOnScreen::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window) {
        switch (event->type()) {
        case QEvent::Expose:
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::WindowStateChange:
            // Some of the window's flags change after these events are sent.
            QMetaObject::invokeMethod(this, &ItemOnScreen::update, Qt::QueuedConnection);
            // The direct call takes what has already changed; the queued one runs from the event
            // loop and picks up the late flags.
            update();
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

void ItemOnScreen::watchWindow(QQuickWindow *window)
{
    if (window != m_window) {
        if (m_window) {
            m_window->removeEventFilter(this);
            disconnect(m_window, nullptr, this, nullptr);
        }
        m_window = window;
        if (window) {
            window->installEventFilter(this);
            connect(window, &QWindow::visibleChanged, this, &ItemOnScreen::update);
            connect(window, &QWindow::visibilityChanged, this, &ItemOnScreen::update);
            connect(window, &QWindow::windowStateChanged, this, &ItemOnScreen::update);
        }
        Q_EMIT windowChanged();
    }
    update();
}

void ItemOnScreen::update()
{
    const bool onScreen = isSeen(m_item, m_window);
    if (onScreen == m_onScreen)
        return;
    m_onScreen = onScreen;
    Q_EMIT isOnScreenChanged();
}
