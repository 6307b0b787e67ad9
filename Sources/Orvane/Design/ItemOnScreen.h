#pragma once

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

class QQuickItem;
class QQuickWindow;

// Whether an item can be seen: the item is visible (with its parents), and
// its window is shown, exposed and not minimised. Continuous animations ask
// it, so that nothing is drawn for a view nobody can see. X11 reports no
// occlusion: a window covered by another counts as seen.
class ItemOnScreen : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickItem *item READ item WRITE setItem NOTIFY itemChanged)
    Q_PROPERTY(bool isOnScreen READ isOnScreen NOTIFY isOnScreenChanged)

public:
    explicit ItemOnScreen(QObject *parent = nullptr);
    ~ItemOnScreen() override;

    QQuickItem *item() const;
    void setItem(QQuickItem *item);

    // The item's window, once it has one.
    QQuickWindow *window() const;

    bool isOnScreen() const { return m_onScreen; }

Q_SIGNALS:
    void itemChanged();
    void isOnScreenChanged();
    // The item moved to another window (or out of its window).
    void windowChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void watchWindow(QQuickWindow *window);
    void update();

    QPointer<QQuickItem> m_item;
    QPointer<QQuickWindow> m_window;
    bool m_onScreen = false;
};
