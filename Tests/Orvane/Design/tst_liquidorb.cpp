// The liquid orb: the real QML view in a window on the X display of the test
// run, drawn with OpenGL (Mesa's llvmpipe), on a frozen clock. The live orb's
// pixels are checked against the shading computed on the processor; the
// static sphere stands alone where shaders cannot run (the software back end,
// in a child process of this test) or where the desktop asks for less motion.
// Screenshots for review land in <build>/screenshots/orb-*.png.

#include "Support/FrameCounter.h"
#include "App/MainWindowHost.h"
#include "Design/LiquidOrbController.h"
#include "Design/LiquidOrbShading.h"
#include "Design/LiquidOrbStaticSphere.h"
#include "Support/QuickItems.h"
#include "Support/RunTask.h"
#include "Support/TestMain.h"

#include <QGuiApplication>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gio/gio.h>

#include <cmath>

using TestSupport::screenshotPath;
using TestSupport::waitUntil;

namespace {

using State = LiquidOrbController::State;

// Where the view sits in its window, in pixels.
constexpr int viewX = 40;
constexpr int viewY = 30;

// The desktop's animation setting, in the process's in-memory GSettings.
void setAnimationsEnabled(bool enabled)
{
    GSettings *settings = g_settings_new("org.gnome.desktop.interface");
    g_settings_set_boolean(settings, "enable-animations", enabled);
    g_settings_sync();
    g_object_unref(settings);
}

// The real orb view in an opaque black window of its own, on a clock the
// test sets.
class OrbWindow
{
public:
    explicit OrbWindow(QSize viewSize = QSize(160, 160))
    {
        MainWindowHost::prepareEngine(engine);
        engine.addImportPath(QStringLiteral("qrc:/"));
        QQmlComponent component(&engine);
        component.setData(R"(
            import QtQuick
            import Orvane
            Window {
                property alias viewWidth: orb.width
                property alias viewHeight: orb.height
                width: 340
                height: 240
                visible: true
                color: "black"
                LiquidOrbView { id: orb; objectName: "orb"; x: 40; y: 30; size: 160 }
            }
        )",
                          QUrl(QStringLiteral("qrc:/tests/OrbWindow.qml")));
        QObject *root = component.createWithInitialProperties(
            {{QStringLiteral("viewWidth"), viewSize.width()}, {QStringLiteral("viewHeight"), viewSize.height()}});
        if (!root)
            qFatal("the orb window did not load: %s", qPrintable(component.errorString()));
        window.reset(qobject_cast<QQuickWindow *>(root));
        view = window->findChild<QQuickItem *>(QStringLiteral("orb"));
        controller = window->findChild<LiquidOrbController *>(QStringLiteral("liquidOrbController"));
        staticSphere = window->findChild<QQuickItem *>(QStringLiteral("liquidOrbStaticSphere"));
        if (controller)
            controller->setClock([this] { return now; });
    }

    QQuickItem *effect() const { return window->findChild<QQuickItem *>(QStringLiteral("liquidOrbEffect")); }

    // Freezes the orb's time at `seconds` and waits until the view has it.
    bool freezeAt(double seconds)
    {
        now = seconds;
        return waitUntil([&] { return controller->time() == seconds; });
    }

    // The window as it is drawn now, after the latest changes.
    QImage frame()
    {
        TestSupport::FrameCounter frames(window.get());
        window->update();
        waitUntil([&] { return !frames.isEmpty(); });
        return window->grabWindow();
    }

    double now = 0;
    QQmlApplicationEngine engine;
    std::unique_ptr<QQuickWindow> window;
    QQuickItem *view = nullptr;
    LiquidOrbController *controller = nullptr;
    QQuickItem *staticSphere = nullptr;
};

int channelDifference(QRgb a, QRgb b)
{
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
}

QString describe(QRgb color)
{
    return QStringLiteral("(%1, %2, %3)").arg(qRed(color)).arg(qGreen(color)).arg(qBlue(color));
}

// The pixel of a view of `size` at the orb's point `p` (half-height units,
// y upwards, centre 0).
QPoint pixelAt(QSize size, QPointF p)
{
    const qreal half = size.height() / 2.0;
    return QPoint(int(std::floor(size.width() / 2.0 + p.x() * half)), int(std::floor(half - p.y() * half)));
}

// The brightest pixel of the view's centre column on the reference: the
// wave's crest.
QPoint wavePixel(QSize size, float time)
{
    QPoint best(size.width() / 2, 0);
    int brightest = -1;
    for (int y = 0; y < size.height(); ++y) {
        const QRgb color = LiquidOrbShading::pixel(best.x(), y, size, time);
        if (qRed(color) + qGreen(color) + qBlue(color) > brightest) {
            brightest = qRed(color) + qGreen(color) + qBlue(color);
            best.setY(y);
        }
    }
    return best;
}

// Columns (or rows) along the view's centre line where the sphere itself
// shows: the halo around it is pure cyan, the sphere always has some red.
int sphereExtent(const QImage &image, QRect view, Qt::Orientation orientation)
{
    int count = 0;
    const int length = orientation == Qt::Horizontal ? view.width() : view.height();
    for (int i = 0; i < length; ++i) {
        const QPoint point = orientation == Qt::Horizontal ? QPoint(view.x() + i, view.center().y())
                                                           : QPoint(view.center().x(), view.y() + i);
        if (qRed(image.pixel(point)) > 2)
            ++count;
    }
    return count;
}

bool runsInTheSoftwareBackEnd()
{
    return qgetenv("QT_QUICK_BACKEND") == "software";
}

} // namespace

class LiquidOrbTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(QGuiApplication::platformName() == QStringLiteral("xcb"),
                 "The orb test needs an X display (QT_QPA_PLATFORM=xcb; scripts/test starts Xvfb).");
        setAnimationsEnabled(true);
    }

    void cleanup() { setAnimationsEnabled(true); }

    void drawsTheReferenceShading_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<double>("time");
        QTest::addColumn<QString>("screenshot");
        QTest::newRow("square, at the start") << QSize(160, 160) << 0.0 << QStringLiteral("orb-live");
        QTest::newRow("square, later") << QSize(160, 160) << 7.25 << QStringLiteral("orb-live-later");
        QTest::newRow("twice as wide as high") << QSize(240, 120) << 3.5 << QStringLiteral("orb-live-wide");
    }

    void drawsTheReferenceShading()
    {
        QFETCH(QSize, size);
        QFETCH(double, time);
        QFETCH(QString, screenshot);

        OrbWindow orb(size);
        QVERIFY(orb.controller && orb.staticSphere);
        QCOMPARE(orb.window->rendererInterface()->graphicsApi(), QSGRendererInterface::OpenGL);
        QVERIFY(QTest::qWaitForWindowExposed(orb.window.get()));
        QTRY_COMPARE(orb.controller->state(), State::Running);
        QVERIFY(orb.effect());
        QVERIFY(orb.freezeAt(time));

        // The product's look, the static sphere under the live orb.
        QVERIFY(orb.frame().save(screenshotPath(screenshot)));

        // The live orb alone over the black window.
        orb.staticSphere->setVisible(false);
        const QImage image = orb.frame();
        const QRect view(viewX, viewY, size.width(), size.height());
        const float t = float(time);

        const QList<std::pair<QString, QPoint>> named{
            {QStringLiteral("centre"), pixelAt(size, {0, 0})},
            {QStringLiteral("wave"), wavePixel(size, t)},
            {QStringLiteral("upper-left rim"), pixelAt(size, {-0.61, 0.64})},
            {QStringLiteral("lower-right rim"), pixelAt(size, {0.66, -0.6})},
            {QStringLiteral("edge"), pixelAt(size, {0, -0.91})},
            {QStringLiteral("halo"), pixelAt(size, {0.96, 0})},
            {QStringLiteral("far outside"), QPoint(1, 1)},
        };
        for (const auto &[name, point] : named) {
            const QRgb expected = LiquidOrbShading::pixel(point.x(), point.y(), size, t);
            const QRgb drawn = image.pixel(view.topLeft() + point);
            QVERIFY2(channelDifference(drawn, expected) <= 2,
                     qPrintable(QStringLiteral("%1: drawn %2, expected %3")
                                    .arg(name, describe(drawn), describe(expected))));
        }
        // The halo and the wave show at all, and outside the window stays black.
        QVERIFY(qGreen(image.pixel(view.topLeft() + pixelAt(size, {0.96, 0}))) > 0);
        QCOMPARE(image.pixel(view.topLeft() + QPoint(1, 1)) & 0xffffff, 0u);
        QCOMPARE(image.pixel(2, 2) & 0xffffff, 0u);

        // Every other pixel of the view as well.
        int worst = 0;
        QPoint worstAt;
        for (int y = 0; y < size.height(); ++y) {
            for (int x = 0; x < size.width(); ++x) {
                const int difference = channelDifference(image.pixel(view.x() + x, view.y() + y),
                                                         LiquidOrbShading::pixel(x, y, size, t));
                if (difference > worst) {
                    worst = difference;
                    worstAt = QPoint(x, y);
                }
            }
        }
        QVERIFY2(worst <= 2, qPrintable(QStringLiteral("%1/255 off at %2, %3").arg(worst).arg(worstAt.x()).arg(worstAt.y())));

        // The orb is round whatever the view's shape (but for its wobbling
        // edge: 0.02 of the radius at the most).
        const int across = sphereExtent(image, view, Qt::Horizontal);
        const int down = sphereExtent(image, view, Qt::Vertical);
        QVERIFY2(std::abs(across - down) <= size.height() * 0.05,
                 qPrintable(QStringLiteral("%1 across, %2 down").arg(across).arg(down)));
        QVERIFY(down > size.height() * 0.85);
    }

    // The time advances only while the orb can be seen, and a held orb
    // resumes where the clock now stands.
    void updatesOnlyWhileShown_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("window hidden") << QStringLiteral("hide");
        QTest::newRow("window minimised") << QStringLiteral("minimise");
        QTest::newRow("view hidden") << QStringLiteral("view");
    }

    void updatesOnlyWhileShown()
    {
        QFETCH(QString, how);

        OrbWindow orb;
        QVERIFY(QTest::qWaitForWindowExposed(orb.window.get()));
        QTRY_COMPARE(orb.controller->state(), State::Running);
        QVERIFY(orb.controller->isTicking());
        QVERIFY(orb.freezeAt(2.0));

        if (how == QStringLiteral("hide"))
            orb.window->hide();
        else if (how == QStringLiteral("minimise"))
            orb.window->showMinimized();
        else
            orb.view->setVisible(false);
        QTRY_COMPARE(orb.controller->state(), State::Held);
        QVERIFY(!orb.controller->isTicking());
        QVERIFY(orb.effect());

        QSignalSpy timeChanges(orb.controller, &LiquidOrbController::timeChanged);
        orb.now = 3.0;
        QTest::qWait(200);
        QCOMPARE(timeChanges.count(), 0);
        QCOMPARE(orb.controller->time(), 2.0);

        if (how == QStringLiteral("view"))
            orb.view->setVisible(true);
        else
            orb.window->showNormal();
        QTRY_COMPARE(orb.controller->state(), State::Running);
        QTRY_COMPARE(orb.controller->time(), 3.0);
    }

    void reduceMotionLeavesTheStaticSphere()
    {
        // Asked for before the view appears: the live orb is never made.
        setAnimationsEnabled(false);
        OrbWindow orb;
        QVERIFY(QTest::qWaitForWindowExposed(orb.window.get()));
        QCOMPARE(orb.controller->state(), State::Removed);
        QVERIFY(!orb.controller->isTicking());
        const QImage still = orb.frame();
        QVERIFY(!orb.effect());
        QVERIFY(orb.staticSphere->isVisible());
        QVERIFY(still.save(screenshotPath(QStringLiteral("orb-reduce-motion"))));

        // The static sphere's own picture, not the live orb's.
        const QImage sphere = LiquidOrbStaticSphere::render(160, 1);
        const int margin = int(LiquidOrbStaticSphere::shadowMarginPoints);
        const QPoint centre(80, 80);
        const QRgb expected = sphere.pixel(centre + QPoint(margin, margin));
        const QRgb drawn = still.pixel(QPoint(viewX, viewY) + centre);
        QVERIFY2(channelDifference(drawn, expected) <= 2,
                 qPrintable(QStringLiteral("drawn %1, expected %2").arg(describe(drawn), describe(expected))));
        QVERIFY(channelDifference(drawn, LiquidOrbShading::pixel(80, 80, QSize(160, 160), 0)) > 20);

        // Animations back on: the live orb comes and runs; off again: it goes.
        setAnimationsEnabled(true);
        QTRY_COMPARE(orb.controller->state(), State::Running);
        QTRY_VERIFY(orb.effect());
        setAnimationsEnabled(false);
        QTRY_COMPARE(orb.controller->state(), State::Removed);
        QVERIFY(!orb.controller->isTicking());
        QTRY_VERIFY(!orb.effect());
    }

    // An effect that fails to build leaves the static sphere, for good.
    void aFailedEffectLeavesTheStaticSphere()
    {
        OrbWindow orb;
        QVERIFY(QTest::qWaitForWindowExposed(orb.window.get()));
        QTRY_COMPARE(orb.controller->state(), State::Running);
        QVERIFY(orb.effect());

        QMetaObject::invokeMethod(orb.controller, "effectFailed");
        QCOMPARE(orb.controller->state(), State::Inert);
        QVERIFY(!orb.controller->isTicking());
        QTRY_VERIFY(!orb.effect());
        QVERIFY(orb.staticSphere->isVisible());

        // Hidden and shown again, it stays inert.
        orb.window->hide();
        orb.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(orb.window.get()));
        QTest::qWait(100);
        QCOMPARE(orb.controller->state(), State::Inert);
        QVERIFY(!orb.effect());
    }

    // Qt Quick on its software back end draws no shaders: run in a child
    // process of this test with QT_QUICK_BACKEND=software.
    void softwareBackEndShowsTheStaticSphereAlone()
    {
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("software"));
        // A runtime folder of its own, so that nothing has a reason to warn.
        QTemporaryDir runtime;
        QVERIFY(runtime.isValid());
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        child.setProcessEnvironment(environment);
        child.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(child.waitForFinished(120000));
        const QString output = QString::fromUtf8(child.readAllStandardOutput());
        const QString errors = QString::fromUtf8(child.readAllStandardError());
        QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0,
                 qPrintable(output + errors));
        QVERIFY2(output.contains(QStringLiteral("PASS   : SoftwareBackEndOrbTest::showsTheStaticSphereAlone()")),
                 qPrintable(output));
        // Silently: not one warning.
        QVERIFY2(!output.contains(QStringLiteral("QWARN")) && !output.contains(QStringLiteral("QCRITICAL")),
                 qPrintable(output));
        QVERIFY2(errors.trimmed().isEmpty(), qPrintable(errors));
    }
};

// The child's side: the view under Qt Quick's software back end.
class SoftwareBackEndOrbTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void showsTheStaticSphereAlone()
    {
        OrbWindow orb;
        QVERIFY(QTest::qWaitForWindowExposed(orb.window.get()));
        QCOMPARE(orb.window->rendererInterface()->graphicsApi(), QSGRendererInterface::Software);
        QCOMPARE(orb.controller->state(), State::Inert);
        QVERIFY(!orb.controller->isTicking());
        const QImage still = orb.frame();
        QVERIFY(!orb.effect());
        QVERIFY(still.save(screenshotPath(QStringLiteral("orb-software"))));

        const QImage sphere = LiquidOrbStaticSphere::render(160, 1);
        const int margin = int(LiquidOrbStaticSphere::shadowMarginPoints);
        for (const QPoint point : {QPoint(80, 80), QPoint(40, 50), QPoint(150, 80), QPoint(80, -4)}) {
            const QRgb expected = sphere.pixel(point + QPoint(margin, margin));
            const QRgb drawn = still.pixel(QPoint(viewX, viewY) + point);
            QVERIFY2(channelDifference(drawn, expected) <= 2,
                     qPrintable(QStringLiteral("at %1, %2: drawn %3, expected %4")
                                    .arg(point.x())
                                    .arg(point.y())
                                    .arg(describe(drawn), describe(expected))));
        }
    }
};

static int runTest(int argc, char *argv[])
{
    // The orb's test draws on the X display with OpenGL, in Mesa's software
    // rasteriser, and keeps the desktop's settings in memory.
    qputenv("QT_QPA_PLATFORM", "xcb");
    qputenv("LIBGL_ALWAYS_SOFTWARE", "1");
    qputenv("GSETTINGS_BACKEND", "memory");
    if (!runsInTheSoftwareBackEnd())
        QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    QGuiApplication app(argc, argv);
    QTEST_SET_MAIN_SOURCE_PATH
    if (runsInTheSoftwareBackEnd()) {
        SoftwareBackEndOrbTest test;
        return QTest::qExec(&test, argc, argv);
    }
    LiquidOrbTest test;
    return QTest::qExec(&test, argc, argv);
}
ORVANE_TEST_ENTRY(runTest)

#include "tst_liquidorb.moc"
