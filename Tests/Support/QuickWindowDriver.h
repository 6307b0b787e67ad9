#pragma once

// Drives a window of the real application QML in view tests: items by object
// name, clicks and key presses, waiting for frames and animations, and
// screenshots under <build>/screenshots.

#include "Support/FrameCounter.h"
#include "Support/QuickItems.h"
#include "Support/RunTask.h"

#include <QElapsedTimer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

namespace TestSupport {

// Whether the window stops drawing: within ten seconds comes a stretch of
// `quietMilliseconds` in which it draws no frame. A running animation draws
// a frame every few milliseconds and never leaves such a stretch; a late
// frame for a change that has just come in is not counted against it.
inline bool fallsStill(QQuickWindow *window, int quietMilliseconds = 700)
{
    QElapsedTimer total;
    total.start();
    while (total.elapsed() < 10'000) {
        TestSupport::FrameCounter frames(window);
        QTest::qWait(quietMilliseconds);
        if (frames.isEmpty())
            return true;
    }
    return false;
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
        TestSupport::FrameCounter frames(window);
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
