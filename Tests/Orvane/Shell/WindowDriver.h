#pragma once

// Driving a real window of the application in a view test: finding items by
// object name or text, clicking and typing through the window's events,
// waiting for frames and saving screenshots.

#include "Support/FrameCounter.h"
#include "Support/QuickItems.h"
#include "Support/RunTask.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QtTest>

#include <functional>

namespace TestSupport {

struct WindowDriver
{
    QQuickWindow *window = nullptr;

    QQuickItem *item(const QString &name) const { return findVisibleItem(window->contentItem(), name); }
    QList<QQuickItem *> items(const QString &name) const { return findVisibleItems(window->contentItem(), name); }
    QString text(const QString &name) const
    {
        QQuickItem *found = item(name);
        return found ? found->property("text").toString() : QString();
    }

    // The first visible item that inherits `type` and whose "text" is `text`
    // (popups included: they live in the window's overlay).
    QQuickItem *itemWithText(const char *type, const QString &text) const
    {
        QQuickItem *found = nullptr;
        std::function<void(QQuickItem *)> walk = [&](QQuickItem *node) {
            if (found || !node->isVisible())
                return;
            if (node->inherits(type) && node->property("text").toString() == text)
                found = node;
            for (QQuickItem *child : node->childItems())
                walk(child);
        };
        walk(window->contentItem());
        return found;
    }

    bool nextFrame() const
    {
        TestSupport::FrameCounter frames(window);
        window->update();
        return waitUntil([&] { return !frames.isEmpty(); });
    }

    static QPoint centreOf(QQuickItem *target)
    {
        return target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint();
    }

    // Scrolls the scroll view around `target` so that it is in the window.
    static void scrollTo(QQuickItem *target)
    {
        QQuickItem *flick = target;
        while (flick && !flick->inherits("QQuickFlickable"))
            flick = flick->parentItem();
        if (!flick)
            return;
        QQuickItem *content = flick->property("contentItem").value<QQuickItem *>();
        const qreal top = target->mapToItem(content, QPointF(0, 0)).y();
        flick->setProperty("contentY", std::max(0.0, top - flick->height() / 2));
    }

    void clickItem(QQuickItem *target, Qt::MouseButton button = Qt::LeftButton) const
    {
        QVERIFY(target);
        QVERIFY(nextFrame());
        const QPoint centre = centreOf(target);
        if (centre.y() < 0 || centre.y() >= window->height()) {
            scrollTo(target);
            QVERIFY(nextFrame());
        }
        QTest::mouseClick(window, button, Qt::NoModifier, centreOf(target));
    }

    void click(const QString &name, Qt::MouseButton button = Qt::LeftButton) const
    {
        QQuickItem *target = item(name);
        QVERIFY2(target, qPrintable(name));
        clickItem(target, button);
    }

    // Types text into the focused item, one character at a time.
    void type(const QString &text) const
    {
        for (const QChar c : text)
            QTest::sendKeyEvent(QTest::Click, window, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }

    void shoot(const QString &name) const
    {
        QVERIFY(nextFrame());
        QVERIFY(nextFrame());
        QVERIFY(window->grabWindow().save(screenshotPath(name)));
    }
};

} // namespace TestSupport
