#pragma once

// Drives a window of the real application QML in view tests: items by object
// name, clicks and key presses, waiting for frames and animations, and
// screenshots under <build>/screenshots.

#include "Support/QuickItems.h"
#include "Support/RunTask.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

namespace TestSupport {

// Frames the window draws while the event loop runs for `milliseconds`,
// once it has drawn what was pending: none while nothing on it moves.
inline int framesWhileIdle(QQuickWindow *window, int milliseconds)
{
    QSignalSpy pending(window, &QQuickWindow::frameSwapped);
    window->update();
    waitUntil([&] { return !pending.isEmpty(); });
    QTest::qWait(300);
    QSignalSpy frames(window, &QQuickWindow::frameSwapped);
    QTest::qWait(milliseconds);
    return int(frames.size());
}

class QuickWindowDriver
{
public:
    QQuickWindow *window = nullptr;

    QQuickItem *item(const QString &name) const { return findVisibleItem(window->contentItem(), name); }
    QQuickItem *inside(QQuickItem *root, const QString &name) const { return findVisibleItem(root, name); }
    QString text(const QString &name) const { return textOf(item(name)); }
    static QString textOf(QQuickItem *found) { return found ? found->property("text").toString() : QString(); }

    // Waits for the next frame, so that what changed has been laid out.
    bool settle()
    {
        QSignalSpy frames(window, &QQuickWindow::frameSwapped);
        window->update();
        return waitUntil([&] { return !frames.isEmpty(); });
    }

    bool click(QQuickItem *target)
    {
        if (!target || !settle())
            return false;
        const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
        return true;
    }
    // Waits until the item is shown (layers fade in), then clicks it.
    bool click(const QString &name)
    {
        QQuickItem *found = nullptr;
        waitUntil([&] { return (found = item(name)) != nullptr; });
        return click(found);
    }
    // Waits until an item of that name is shown.
    QQuickItem *shown(const QString &name)
    {
        QQuickItem *found = nullptr;
        waitUntil([&] { return (found = item(name)) != nullptr; });
        return found;
    }

    // Key presses of plain ASCII text into the focused item.
    void keys(const QString &text)
    {
        for (const QChar character : text)
            QTest::keyClick(window, character.toLatin1());
    }

    // Clicks into a text field and types `text` as key presses.
    bool type(const QString &field, const QString &text)
    {
        QQuickItem *target = shown(field);
        if (!click(target) || !waitUntil([&] { return target->hasActiveFocus(); }))
            return false;
        keys(text);
        return true;
    }

    // Waits until a panel has come in (scaled and faded in fully).
    bool still(QQuickItem *panel)
    {
        return waitUntil([&] { return panel && panel->scale() == 1.0 && panel->opacity() == 1.0; });
    }

    bool shoot(const QString &name)
    {
        if (!settle())
            return false;
        const QImage image = window->grabWindow();
        return !image.isNull() && image.save(screenshotPath(name));
    }
};

} // namespace TestSupport
