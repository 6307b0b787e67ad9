// Starts the real `orvane` program on the X display of the test run and looks
// at its main window from outside, the way a listener's desktop sees it (and
// at the libraries it loaded to show it).

#include "Support/GeneratedShaders.h"
#include "Support/MappedLibraries.h"
#include "Support/RunTask.h"
#include "Support/TempFolder.h"
#include "Support/TestMain.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QMargins>
#include <QPixmap>
#include <QProcess>
#include <QRect>
#include <QScreen>
#include <QTest>

#include <memory>
#include <optional>

using TestSupport::TempFolder;
using TestSupport::waitUntil;

namespace {

constexpr auto startLimit = std::chrono::seconds(90);
const QColor darkBackground(0x0A, 0x0A, 0x0F);

QString orvaneExecutable()
{
    const QString fromEnvironment = qEnvironmentVariable("ORVANE_EXECUTABLE");
    return fromEnvironment.isEmpty() ? QStringLiteral(ORVANE_BINARY_DIR "/bin/orvane") : fromEnvironment;
}

// Runs a tool on the X display of the run (or on `display`) and returns its
// output, or nothing when it fails.
std::optional<QString> runTool(const QString &program, const QStringList &arguments, const QString &display = {})
{
    QProcess process;
    if (!display.isEmpty()) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), display);
        process.setProcessEnvironment(env);
    }
    process.start(program, arguments);
    if (!process.waitForFinished(10000) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0)
        return std::nullopt;
    return QString::fromUtf8(process.readAllStandardOutput());
}

std::optional<QString> xdotool(const QStringList &arguments, const QString &display = {})
{
    return runTool(QStringLiteral("xdotool"), arguments, display);
}

// The visible windows of the process, top-level or embedded (a tray icon).
QList<WId> visibleWindows(qint64 pid, const QString &display = {})
{
    QList<WId> found;
    const auto ids = xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                              QString::number(pid)}, display);
    for (const QString &line : ids.value_or(QString()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        bool ok = false;
        const WId id = line.trimmed().toULongLong(&ok);
        if (ok)
            found.append(id);
    }
    return found;
}

// A window's content rectangle on the screen. (xdotool's getwindowgeometry
// counts a window manager's frame offset twice; xwininfo does not.)
QRect windowGeometry(WId id, const QString &display = {})
{
    const auto info = runTool(QStringLiteral("xwininfo"), {QStringLiteral("-id"), QString::number(id)}, display);
    QRect rect;
    if (!info)
        return rect;
    for (const QString &line : info->split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QString key = line.section(QLatin1Char(':'), 0, 0).trimmed();
        const int value = line.section(QLatin1Char(':'), 1).trimmed().toInt();
        if (key == QStringLiteral("Absolute upper-left X"))
            rect.moveLeft(value);
        else if (key == QStringLiteral("Absolute upper-left Y"))
            rect.moveTop(value);
        else if (key == QStringLiteral("Width"))
            rect.setWidth(value);
        else if (key == QStringLiteral("Height"))
            rect.setHeight(value);
    }
    return rect;
}

// The visible top-level window of the process with the given title.
std::optional<WId> findWindow(qint64 pid, const QString &title, const QString &display = {})
{
    for (const WId id : visibleWindows(pid, display)) {
        // The tray icon's small window carries the program's name as well.
        const QRect rect = windowGeometry(id, display);
        if (rect.width() <= 64 && rect.height() <= 64)
            continue;
        if (xdotool({QStringLiteral("getwindowname"), QString::number(id)}, display).value_or(QString()).trimmed() == title)
            return id;
    }
    return std::nullopt;
}

bool isClose(QColor actual, QColor expected)
{
    return qAbs(actual.red() - expected.red()) <= 2 && qAbs(actual.green() - expected.green()) <= 2
        && qAbs(actual.blue() - expected.blue()) <= 2;
}

// The folders one start of the program works in: its own runtime folder and
// its own data, configuration, cache and log folders.
struct UserFolders
{
    TempFolder runtime;
    TempFolder home;

    UserFolders()
    {
        QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
        env.insert(QStringLiteral("XDG_STATE_HOME"), home.filePath(QStringLiteral("state")));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        return env;
    }
};

// One start of the program; ended when the object goes, whatever the test's outcome.
class RunningOrvane
{
public:
    explicit RunningOrvane(const UserFolders &folders, const QString &display = {})
    {
        QProcessEnvironment env = folders.environment();
        if (!display.isEmpty())
            env.insert(QStringLiteral("DISPLAY"), display);
        m_process.setProcessEnvironment(env);
        m_process.start(orvaneExecutable(), QStringList());
    }

    ~RunningOrvane()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    QProcess &process() { return m_process; }

private:
    QProcess m_process;
};

// A desktop of its own for one test: a 1366 × 768 X server with the openbox
// window manager (title bars, the work area) and, when asked, a 40-point
// panel at the bottom edge holding a tray (trayer). Ended with the object.
class SmallDesktop
{
public:
    explicit SmallDesktop(bool withTray)
    {
        for (int n = 150; n < 250 && m_display.isEmpty(); ++n) {
            if (QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(n))
                || QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)))
                continue;
            m_server.start(QStringLiteral("Xvfb"), {QStringLiteral(":%1").arg(n), QStringLiteral("-screen"),
                                                     QStringLiteral("0"), QStringLiteral("1366x768x24"),
                                                     QStringLiteral("-nolisten"), QStringLiteral("tcp")});
            // The display is ours once its lock holds our server's process id:
            // another test run may have taken the same free number a moment
            // earlier, and then this server gives up while that one's socket
            // already exists.
            const auto ours = [&] {
                QFile lock(QStringLiteral("/tmp/.X%1-lock").arg(n));
                return QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)) && lock.open(QIODevice::ReadOnly)
                    && lock.readAll().trimmed().toLongLong() == m_server.processId();
            };
            if (waitUntil([&] { return ours() || m_server.state() == QProcess::NotRunning; }, std::chrono::seconds(20))
                && m_server.state() == QProcess::Running) {
                m_display = QStringLiteral(":%1").arg(n);
            } else if (m_server.state() != QProcess::NotRunning) {
                m_server.kill();
                m_server.waitForFinished(5000);
            }
        }
        if (m_display.isEmpty()) {
            m_problem = QStringLiteral("no Xvfb started on :150 to :249: ") + m_server.errorString()
                + QLatin1Char(' ') + QString::fromUtf8(m_server.readAllStandardError());
            return;
        }
        // Openbox announces itself before it has set up the screen; a panel
        // started in between may have its strip ignored. The work area comes
        // once the screen is set up.
        start(m_windowManager, QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
        if (!waitUntil([&] { return root(QStringLiteral("_NET_SUPPORTING_WM_CHECK")).contains(QStringLiteral("window id"))
                                    && workArea() == QRect(0, 0, 1366, 768); },
                       std::chrono::seconds(30))) {
            m_problem = QStringLiteral("openbox on %1 had not set up the screen in 30 s: %2")
                            .arg(m_display, describe(m_windowManager));
            return;
        }
        if (withTray) {
            start(m_tray, QStringLiteral("trayer"),
                  {QStringLiteral("--edge"), QStringLiteral("bottom"), QStringLiteral("--align"), QStringLiteral("right"),
                   QStringLiteral("--height"), QStringLiteral("40"), QStringLiteral("--widthtype"), QStringLiteral("request"),
                   QStringLiteral("--SetDockType"), QStringLiteral("true"), QStringLiteral("--SetPartialStrut"),
                   QStringLiteral("true"), QStringLiteral("--transparent"), QStringLiteral("false")});
            if (!waitUntil([&] { return workArea() == QRect(0, 0, 1366, 728); }, std::chrono::seconds(30))) {
                m_problem = QStringLiteral("trayer's panel did not take the foot of %1 in 30 s (work area %2): %3")
                                .arg(m_display, root(QStringLiteral("_NET_WORKAREA")).trimmed(), describe(m_tray));
                return;
            }
        }
    }

    ~SmallDesktop()
    {
        for (QProcess *process : {&m_tray, &m_windowManager, &m_server}) {
            if (process->state() == QProcess::NotRunning)
                continue;
            process->terminate();
            if (!process->waitForFinished(5000)) {
                process->kill();
                process->waitForFinished(5000);
            }
        }
    }

    bool ready() const { return m_problem.isEmpty(); }
    // Why the desktop is not ready, for the failure's message.
    QString problem() const { return m_problem; }
    QString display() const { return m_display; }

    QString root(const QString &property) const
    {
        return runTool(QStringLiteral("xprop"), {QStringLiteral("-root"), property}, m_display).value_or(QString());
    }

    // The screen's area without panels, as the window manager publishes it.
    QRect workArea() const
    {
        const QString line = root(QStringLiteral("_NET_WORKAREA")).section(QLatin1Char('='), 1);
        const QStringList values = line.split(QLatin1Char(','), Qt::SkipEmptyParts);
        if (values.size() < 4)
            return QRect();
        return QRect(values[0].trimmed().toInt(), values[1].trimmed().toInt(), values[2].trimmed().toInt(),
                     values[3].trimmed().toInt());
    }

    // The frame the window manager draws around a window (left, top, right, bottom).
    QMargins frame(WId window) const
    {
        const QString line = runTool(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(window),
                                                               QStringLiteral("_NET_FRAME_EXTENTS")}, m_display)
                                 .value_or(QString()).section(QLatin1Char('='), 1);
        const QStringList values = line.split(QLatin1Char(','), Qt::SkipEmptyParts);
        if (values.size() != 4)
            return QMargins();
        return QMargins(values[0].trimmed().toInt(), values[2].trimmed().toInt(), values[1].trimmed().toInt(),
                        values[3].trimmed().toInt());
    }

    // The whole screen as a PNG under the build folder's screenshots.
    bool shoot(const QString &name) const
    {
        QDir().mkpath(QStringLiteral(ORVANE_BINARY_DIR "/screenshots"));
        const QString path = QStringLiteral(ORVANE_BINARY_DIR "/screenshots/") + name + QStringLiteral(".png");
        QFile::remove(path);
        return runTool(QStringLiteral("ffmpeg"), {QStringLiteral("-loglevel"), QStringLiteral("error"),
                                                  QStringLiteral("-f"), QStringLiteral("x11grab"),
                                                  QStringLiteral("-video_size"), QStringLiteral("1366x768"),
                                                  QStringLiteral("-i"), m_display, QStringLiteral("-frames:v"),
                                                  QStringLiteral("1"), path}).has_value()
            && QFile::exists(path);
    }

private:
    static QString describe(QProcess &process)
    {
        if (process.state() != QProcess::NotRunning)
            return QStringLiteral("still running");
        const QString end = process.exitStatus() == QProcess::NormalExit
            ? QStringLiteral("exit code %1").arg(process.exitCode())
            : process.errorString();
        return QStringLiteral("ended (%1) %2").arg(end, QString::fromUtf8(process.readAllStandardError()).trimmed());
    }

    void start(QProcess &process, const QString &program, const QStringList &arguments)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), m_display);
        process.setProcessEnvironment(env);
        process.start(program, arguments);
    }

    QProcess m_server;
    QProcess m_windowManager;
    QProcess m_tray;
    QString m_display;
    QString m_problem;
};

// The main window's frame rectangle: its content and the window manager's frame.
QRect framed(const QRect &content, const QMargins &frame)
{
    return content.marginsAdded(frame);
}

} // namespace

class MainWindowSmokeTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        if (QGuiApplication::platformName() != QStringLiteral("xcb"))
            QFAIL("No X display: the main window smoke test needs one (scripts/test starts Xvfb).");
        QVERIFY2(xdotool({QStringLiteral("version")}).has_value(), "xdotool is missing (scripts/install-deps)");
        QVERIFY2(QFile::exists(orvaneExecutable()), qPrintable(orvaneExecutable()));
    }

    void mainWindowShowsAndOnlyOneInstanceRuns()
    {
        UserFolders folders;
        RunningOrvane first(folders);
        QVERIFY2(first.process().waitForStarted(), qPrintable(first.process().errorString()));

        std::optional<WId> window;
        QVERIFY2(waitUntil([&] {
                     window = findWindow(first.process().processId(), QStringLiteral("Orvane"));
                     return window.has_value() || first.process().state() == QProcess::NotRunning;
                 }, startLimit),
                 "the main window did not appear");
        QVERIFY2(window.has_value(),
                 qPrintable(QStringLiteral("orvane ended without a window: ")
                            + QString::fromUtf8(first.process().readAllStandardError())));

        QRect geometry;
        waitUntil([&] {
            geometry = windowGeometry(*window);
            return geometry.size() == QSize(980, 760);
        }, startLimit);
        QCOMPARE(geometry.size(), QSize(980, 760));

        // The window's background, once it has been drawn.
        QScreen *screen = QGuiApplication::primaryScreen();
        QImage shot;
        QColor pixel;
        waitUntil([&] {
            shot = screen->grabWindow(*window).toImage();
            if (shot.isNull())
                return false;
            // The foot of the sidebar, left of its card: the plain background.
            pixel = shot.pixelColor(4, shot.height() - 4);
            return isClose(pixel, darkBackground);
        }, startLimit);
        QVERIFY(!shot.isNull());
        QDir().mkpath(QStringLiteral(ORVANE_BINARY_DIR "/screenshots"));
        QVERIFY(shot.save(QStringLiteral(ORVANE_BINARY_DIR "/screenshots/main-window.png")));
        QCOMPARE(shot.size(), geometry.size());
        QVERIFY2(isClose(pixel, darkBackground), qPrintable(pixel.name()));

        // Qt WebEngine (in a library opened when a login page is first
        // needed) and FFmpeg (only ever in the decoding helper's process) are
        // not loaded to show the window.
        const QSet<QString> mapped = TestSupport::mappedFileNames(first.process().processId());
        QVERIFY(TestSupport::hasMapped(mapped, QStringLiteral("libQt6Quick.so")));
        for (const char *library : {"libOrvaneWebLoginEngine.so", "libQt6WebEngineCore.so", "libavcodec.so",
                                    "libavformat.so"})
            QVERIFY2(!TestSupport::hasMapped(mapped, QLatin1String(library)), library);

        // No QML warnings from our views.
        const QString errors = QString::fromUtf8(first.process().readAllStandardError());
        QVERIFY2(!errors.contains(QStringLiteral("qrc:/Orvane/")), qPrintable(errors));

        // The first page's effects drew with shaders baked with the program:
        // the fresh profile's cache holds none built while it ran.
        const QStringList generated = TestSupport::generatedShadersUnder(folders.home.filePath(QStringLiteral("cache")));
        QVERIFY2(generated.isEmpty(), qPrintable(generated.join(QLatin1Char(' '))));

        // A second start for the same user hands over to the first and quits.
        RunningOrvane second(folders);
        QVERIFY2(second.process().waitForFinished(30000), "the second start did not quit");
        QCOMPARE(second.process().exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.process().exitCode(), 0);
        QCOMPARE(first.process().state(), QProcess::Running);
        // Looked up again for a while: on a busy machine (one X server shared by
        // several tests) a lookup's X tools can run past their time limit.
        QVERIFY(waitUntil([&] { return findWindow(first.process().processId(), QStringLiteral("Orvane")).has_value(); },
                          std::chrono::seconds(30)));
    }

    // On a desktop without a tray, closing the window quits: nothing goes on
    // playing without a window to reach it by. The window, title bar
    // included, fits the 1366 × 768 screen.
    void withoutATrayClosingQuits()
    {
        SmallDesktop desktop(false);
        QVERIFY2(desktop.ready(), qPrintable(desktop.problem()));
        UserFolders folders;
        RunningOrvane orvane(folders, desktop.display());
        QVERIFY(orvane.process().waitForStarted());
        std::optional<WId> window;
        QVERIFY(waitUntil([&] {
            window = findWindow(orvane.process().processId(), QStringLiteral("Orvane"), desktop.display());
            return window.has_value();
        }, startLimit));
        QVERIFY(waitUntil([&] { return !desktop.frame(*window).isNull(); }, startLimit));
        QVERIFY(waitUntil([&] {
            return QRect(0, 0, 1366, 768).contains(framed(windowGeometry(*window, desktop.display()), desktop.frame(*window)));
        }, startLimit));
        QVERIFY(desktop.shoot(QStringLiteral("desktop-without-tray")));

        QVERIFY(xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(*window),
                         QStringLiteral("key"), QStringLiteral("--clearmodifiers"), QStringLiteral("alt+F4")},
                        desktop.display()));
        const bool finished = orvane.process().waitForFinished(30000);
        // What the program said: it tells a quit that hung from a key that never arrived.
        const QString said =
            QString::fromUtf8(orvane.process().readAllStandardOutput() + orvane.process().readAllStandardError());
        QVERIFY2(finished, qPrintable(QStringLiteral("closing the window left the program running; it said:\n")
                                      + said.right(2000)));
        QCOMPARE(orvane.process().exitStatus(), QProcess::NormalExit);
        QCOMPARE(orvane.process().exitCode(), 0);
        QVERIFY(said.contains(QStringLiteral("No tray icon to bring the main window back: closing it quits")));
    }

    // A 1366 × 768 screen with a 40-point panel holding the tray at its
    // foot: the window, title bar included, stays above the panel; the
    // strip opens above the tray icon and closes on Escape, on a click
    // elsewhere and on the icon; closing the window hides it while the
    // program goes on, and the strip's title brings it back.
    void aTrayAtTheFootOfASmallScreen()
    {
        SmallDesktop desktop(true);
        QVERIFY2(desktop.ready(), qPrintable(desktop.problem()));
        const QRect workArea = desktop.workArea();
        QCOMPARE(workArea, QRect(0, 0, 1366, 728));
        UserFolders folders;
        RunningOrvane orvane(folders, desktop.display());
        QVERIFY(orvane.process().waitForStarted());
        const qint64 pid = orvane.process().processId();
        const QString display = desktop.display();
        std::optional<WId> window;
        QVERIFY(waitUntil([&] { return (window = findWindow(pid, QStringLiteral("Orvane"), display)).has_value(); },
                          startLimit));
        QVERIFY(waitUntil([&] { return !desktop.frame(*window).isNull(); }, startLimit));
        QRect outer;
        QVERIFY2(waitUntil([&] {
                     outer = framed(windowGeometry(*window, display), desktop.frame(*window));
                     return workArea.contains(outer);
                 }, startLimit),
                 qPrintable(QStringLiteral("the framed window %1,%2 %3×%4 leaves the work area")
                                .arg(outer.x()).arg(outer.y()).arg(outer.width()).arg(outer.height())));
        QVERIFY(windowGeometry(*window, display).width() >= 980);

        // The tray icon: a small window of the program in the panel.
        QRect icon;
        QVERIFY2(waitUntil([&] {
                     for (const WId id : visibleWindows(pid, display)) {
                         const QRect rect = windowGeometry(id, display);
                         if (rect.top() >= workArea.bottom() && rect.width() <= 64 && rect.height() <= 64)
                             icon = rect;
                     }
                     return icon.isValid();
                 }, startLimit),
                 "no tray icon in the panel");
        QVERIFY(desktop.shoot(QStringLiteral("desktop-with-tray")));

        const auto clickAt = [&](QPoint point) {
            return xdotool({QStringLiteral("mousemove"), QString::number(point.x()), QString::number(point.y()),
                            QStringLiteral("click"), QStringLiteral("1")}, display).has_value();
        };
        // The strip: the program's visible window of the strip's size.
        const auto strip = [&]() -> std::optional<QRect> {
            for (const WId id : visibleWindows(pid, display)) {
                const QRect rect = windowGeometry(id, display);
                if (rect.size() == QSize(247, 28))
                    return rect;
            }
            return std::nullopt;
        };
        // Where the lookup that found the strip open saw it.
        std::optional<QRect> shown;
        const auto openStrip = [&] {
            return clickAt(icon.center())
                && waitUntil([&] { return (shown = strip()).has_value(); }, std::chrono::seconds(20));
        };
        const auto stripClosed = [&] { return waitUntil([&] { return !strip().has_value(); }, std::chrono::seconds(20)); };

        QVERIFY(openStrip());
        const QRect opened = *shown;
        QVERIFY2(opened.bottom() < icon.top() && !opened.intersects(icon) && workArea.contains(opened),
                 qPrintable(QStringLiteral("strip at %1,%2, icon at %3,%4").arg(opened.x()).arg(opened.y())
                                .arg(icon.x()).arg(icon.y())));
        QVERIFY(desktop.shoot(QStringLiteral("desktop-tray-strip")));
        QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("Escape")}, display));
        QVERIFY2(stripClosed(), "Escape left the strip open");

        QVERIFY(openStrip());
        QVERIFY(clickAt(QPoint(400, 300)));
        QVERIFY2(stripClosed(), "a click elsewhere left the strip open");

        QVERIFY(openStrip());
        QVERIFY(clickAt(icon.center()));
        QVERIFY2(stripClosed(), "a click on the icon left the strip open");

        // Closing the window hides it; the program and its icon stay.
        QVERIFY(xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(*window),
                         QStringLiteral("key"), QStringLiteral("--clearmodifiers"), QStringLiteral("alt+F4")}, display));
        // (The tray icon's own window carries the program's name as well.)
        QVERIFY2(waitUntil([&] { return !visibleWindows(pid, display).contains(*window); }, startLimit),
                 "closing left the window on the screen");
        QCOMPARE(orvane.process().state(), QProcess::Running);
        QVERIFY(desktop.shoot(QStringLiteral("desktop-tray-window-closed")));

        // The strip's title zone brings the window back.
        QVERIFY(openStrip());
        QVERIFY(clickAt(shown->topLeft() + QPoint(180, 14)));
        QVERIFY2(waitUntil([&] { return visibleWindows(pid, display).contains(*window); }, startLimit),
                 "the strip's title did not bring the window back");
    }

    void anotherUserIsNotBlocked()
    {
        UserFolders folders;
        RunningOrvane first(folders);
        QVERIFY(first.process().waitForStarted());
        QVERIFY(waitUntil([&] { return findWindow(first.process().processId(), QStringLiteral("Orvane")).has_value(); },
                          startLimit));

        UserFolders otherFolders;
        RunningOrvane other(otherFolders);
        QVERIFY(other.process().waitForStarted());
        QVERIFY2(waitUntil([&] {
                     return findWindow(other.process().processId(), QStringLiteral("Orvane")).has_value()
                         || other.process().state() == QProcess::NotRunning;
                 }, startLimit),
                 "the other start neither showed a window nor quit");
        QCOMPARE(other.process().state(), QProcess::Running);
        QCOMPARE(first.process().state(), QProcess::Running);
    }
};

static int runTest(int argc, char *argv[])
{
    // Without a reachable X display the test fails with a clear message instead of aborting.
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (platform.isEmpty() || platform == "xcb")
        qputenv("QT_QPA_PLATFORM", "xcb;offscreen");
    QGuiApplication app(argc, argv);
    MainWindowSmokeTest test;
    return QTest::qExec(&test, argc, argv);
}
ORVANE_TEST_ENTRY(runTest)

#include "tst_mainwindowsmoke.moc"
