#pragma once

#include <QObject>
#include <QQuickWindow>

namespace TestSupport {

// Counts the frames a window shows from its construction on. The threaded
// render loop announces a frame from its own thread; the count is taken on
// the test's thread through a queued connection, so the counter may go away
// while a frame is being announced (a QSignalSpy on frameSwapped, called on
// the render thread, may not: it crashes now and then on a busy machine).
class FrameCounter : public QObject
{
public:
    explicit FrameCounter(QQuickWindow *window)
    {
        if (window)
            connect(window, &QQuickWindow::frameSwapped, this, [this] { ++m_count; }, Qt::QueuedConnection);
    }

    bool isEmpty() const { return m_count == 0; }
    qsizetype size() const { return m_count; }

private:
    qsizetype m_count = 0;
};

} // namespace TestSupport
