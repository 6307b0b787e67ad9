#include "App/MainWindowFit.h"

#include "ViewModels/MainWindowLayoutMetrics.h"

#include <QScreen>

MainWindowFit *MainWindowFit::install(QWindow *window)
{
    return window ? new MainWindowFit(window) : nullptr;
}

MainWindowFit::MainWindowFit(QWindow *window)
    : QObject(window)
    , m_window(window)
{
    connect(window, &QWindow::screenChanged, this, [this](QScreen *screen) {
        watchScreen(screen);
        refit();
    });
    // The frame is known (or changes) when the window manager places the
    // window: the position changes then.
    connect(window, &QWindow::xChanged, this, &MainWindowFit::refit);
    connect(window, &QWindow::yChanged, this, &MainWindowFit::refit);
    connect(window, &QWindow::visibleChanged, this, &MainWindowFit::refit);
    watchScreen(window->screen());
    refit();
}

void MainWindowFit::watchScreen(QScreen *screen)
{
    if (m_screen)
        disconnect(m_screen, nullptr, this, nullptr);
    m_screen = screen;
    if (screen)
        connect(screen, &QScreen::availableGeometryChanged, this, &MainWindowFit::refit);
}

void MainWindowFit::refit()
{
    if (!m_window || !m_screen)
        return;
    const QRect area = m_screen->availableGeometry();
    const QMargins frame = m_window->frameMargins();
    const QSize minimum = MainWindowLayoutMetrics::minimumWindowSize(area, frame);
    if (m_window->minimumSize() != minimum)
        m_window->setMinimumSize(minimum);
    // Only a new area or frame moves the window, never the listener's own move.
    if (m_fitted && area == m_fittedArea && frame == m_fittedFrame)
        return;
    m_fitted = true;
    m_fittedArea = area;
    m_fittedFrame = frame;
    const QRect fitted = MainWindowLayoutMetrics::fittedWindowGeometry(m_window->geometry(), area, frame);
    if (!m_window->isVisible())
        m_window->resize(fitted.size()); // the window manager places it
    else if (fitted != m_window->geometry())
        m_window->setGeometry(fitted);
}
