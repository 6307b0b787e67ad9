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

// Runs xdotool and returns its output, or nothing when it fails.
std::optional<QString> xdotool(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    if (!process.waitForFinished(10000) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0)
        return std::nullopt;
    return QString::fromUtf8(process.readAllStandardOutput());
}

// The visible top-level window of the process with the given title.
std::optional<WId> findWindow(qint64 pid, const QString &title)
{
    const auto ids = xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                              QString::number(pid)});
    if (!ids)
        return std::nullopt;
    for (const QString &line : ids->split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        bool ok = false;
        const WId id = line.trimmed().toULongLong(&ok);
        if (ok && xdotool({QStringLiteral("getwindowname"), QString::number(id)}).value_or(QString()).trimmed() == title)
            return id;
    }
    return std::nullopt;
}

QRect windowGeometry(WId id)
{
    const auto shell = xdotool({QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), QString::number(id)});
    QRect rect;
    if (!shell)
        return rect;
    for (const QString &line : shell->split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QString key = line.section(QLatin1Char('='), 0, 0);
        const int value = line.section(QLatin1Char('='), 1).toInt();
        if (key == QStringLiteral("X"))
            rect.moveLeft(value);
        else if (key == QStringLiteral("Y"))
            rect.moveTop(value);
        else if (key == QStringLiteral("WIDTH"))
            rect.setWidth(value);
        else if (key == QStringLiteral("HEIGHT"))
            rect.setHeight(value);
    }
    return rect;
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
    explicit RunningOrvane(const UserFolders &folders)
    {
        m_process.setProcessEnvironment(folders.environment());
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

        // Qt WebEngine and FFmpeg (in libraries opened when a login page or a
        // decoding is first needed) are not loaded to show the window.
        const QSet<QString> mapped = TestSupport::mappedFileNames(first.process().processId());
        QVERIFY(TestSupport::hasMapped(mapped, QStringLiteral("libQt6Quick.so")));
        for (const char *library : {"libOrvaneWebLoginEngine.so", "libQt6WebEngineCore.so", "libOrvaneFFmpegDecoder.so",
                                    "libavcodec.so", "libavformat.so"})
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
        QVERIFY(findWindow(first.process().processId(), QStringLiteral("Orvane")).has_value());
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
