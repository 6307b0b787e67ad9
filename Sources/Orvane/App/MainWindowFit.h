#pragma once

#include <QElapsedTimer>
#include <QMargins>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QTimer>
#include <QWindow>

// Keeps the main window within its screen's area without panels: its least
// size shrinks below 980 × 760 where the area and the desktop's frame leave
// less (MainWindowLayoutMetrics), and when the area, the screen or the frame
// changes (the frame is known once the window manager has framed the window)
// the window is moved and shrunk as far as needed to fit. Moves the listener
// makes later are left alone.
class MainWindowFit : public QObject
{
    Q_OBJECT
public:
    // Lives as long as the window (its child).
    static MainWindowFit *install(QWindow *window);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit MainWindowFit(QWindow *window);
    void watchScreen(QScreen *screen);
    void awaitFrame();
    void refit();

    QPointer<QWindow> m_window;
    QPointer<QScreen> m_screen;
    QRect m_fittedArea;
    QMargins m_fittedFrame;
    bool m_fitted = false;
    static constexpr qint64 frameWaitMilliseconds = 15'000;
    QTimer m_frameWatch;
    QElapsedTimer m_frameDeadline;
};
