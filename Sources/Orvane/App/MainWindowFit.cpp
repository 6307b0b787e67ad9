#include "App/MainWindowFit.h"

#include "ViewModels/MainWindowLayoutMetrics.h"

#include <QEvent>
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
    connect(window, &QWindow::visibleChanged, this, [this](bool visible) {
        refit();
        if (visible)
            awaitFrame();
    });
    // Qt learns the frame some time after the window manager has drawn it,
    // and no signal says so: until then it is looked for a few times a
    // second, for a bounded time (a desktop without frames has none).
    m_frameWatch.setInterval(200);
    connect(&m_frameWatch, &QTimer::timeout, this, [this] {
        refit();
        if (!m_window || !m_window->frameMargins().isNull() || m_frameDeadline.hasExpired(frameWaitMilliseconds))
            m_frameWatch.stop();
    });
    window->installEventFilter(this);
    watchScreen(window->screen());
    refit();
}

void MainWindowFit::awaitFrame()
{
    if (!m_window || !m_window->frameMargins().isNull())
        return;
    m_frameDeadline.start();
    m_frameWatch.start();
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
    // Until the window manager has framed the window only its size is ours:
    // a position set now would pin the content's corner where the manager
    // puts its frame, pushing the title bar off the screen. The manager
    // places a new window inside the area; once the frame is known, the
    // window is fitted again, position included.
    if (!m_window->isVisible() || frame.isNull()) {
        if (fitted.size() != m_window->size())
            m_window->resize(fitted.size());
        return;
    }
    if (fitted != m_window->geometry())
        m_window->setGeometry(fitted);
}

bool MainWindowFit::eventFilter(QObject *watched, QEvent *event)
{
    // The frame can become known without a move (a manager that frames the
    // window where it already stands): look again whenever it is drawn.
    if (watched == m_window && event->type() == QEvent::Expose)
        refit();
    return QObject::eventFilter(watched, event);
}
