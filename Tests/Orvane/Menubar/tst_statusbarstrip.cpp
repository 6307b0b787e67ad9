// The strip window on a real X display: drawn from the controller, clicks
// and the pointer read from the window's own events.

#include "Menubar/StatusBarController.h"
#include "Menubar/StatusBarStripPlacement.h"
#include "Menubar/StatusBarTray.h"
#include "App/MainWindowHost.h"
#include "Support/RunTask.h"
#include "Support/TestMain.h"

#include <QApplication>
#include <QDir>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QScreen>
#include <QtTest>

using TestSupport::waitUntil;

namespace {

// Playing from the start, so a click on the play button must arrive as pause. The two commands for
// starting playback record nothing, as no test here takes that path.
class FakeState final : public QObject, public StatusBarCommandHandling
{
public:
    NowPlayingDisplayModel model{QStringLiteral("CNR-3 音乐之声")};
    bool playing = true;
    QStringList calls;

    NowPlayingDisplayModel displayModel() const override { return model; }
    bool isPlaying() const override { return playing; }
    bool isFavorite() const override { return false; }
    void showMainWindow() override { calls << QStringLiteral("showMainWindow"); }
    void playPrevious() override { calls << QStringLiteral("playPrevious"); }
    void playNext() override { calls << QStringLiteral("playNext"); }
    void toggleFavorite() override { calls << QStringLiteral("toggleFavorite"); }
    void startRecognition() override { calls << QStringLiteral("startRecognition"); }
    void pause() override { calls << QStringLiteral("pause"); }
    void selectFirstStationIfNeeded() override {}
    void playCurrentStation() override {}
};

// Searches depth first through childItems(), the visual tree, because items created by QML views
// and repeaters hang there and need not be QObject children of the root. The first match wins, and
// a null root gives null.
QQuickItem *findItem(QQuickItem *root, const QString &objectName)
{
    if (!root)
        return nullptr;
    if (root->objectName() == objectName)
        return root;
    const auto children = root->childItems();
    for (QQuickItem *child : children) {
        if (QQuickItem *found = findItem(child, objectName))
            return found;
    }
    return nullptr;
}

} // namespace

class StatusBarStripTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void theStripDrawsAndTakesClicks()
    {
        if (QGuiApplication::platformName() != QStringLiteral("xcb"))
            QFAIL("No X display (scripts/test starts Xvfb).");
        QQuickStyle::setStyle(QStringLiteral("Basic"));
        FakeState state;
        state.model.songTitle = QStringLiteral("夜空中最亮的星");
        state.model.artistName = QStringLiteral("逃跑计划");
        StatusBarController controller(false);
        controller.connectCommands(&state, &state);
        QQmlApplicationEngine engine;
        MainWindowHost::prepareEngine(engine);
        // The tray is declared after the controller and the engine that it is given, and is
        // therefore destroyed before them.
        StatusBarTray tray(controller, engine, nullptr);

        tray.toggleStrip(QRect(40, 16, 24, 24));
        QQuickWindow *strip = tray.stripWindow();
        QVERIFY(strip);
        QVERIFY(QTest::qWaitForWindowExposed(strip));
        QCOMPARE(strip->width(), 247);
        auto *title = findItem(strip->contentItem(), QStringLiteral("stripTitle"));
        QVERIFY(title);
        const QString full = QStringLiteral("逃跑计划 - 夜空中最亮的星");
        // The expected text comes from the same frame function at offset 0, so this checks that
        // the full title reaches the window, not how it is cut.
        QCOMPARE(title->property("text").toString(), StatusBarInlineScrollingText::frame(full, 0));

        // The three points lie on favourite, play and title, and y 14 is half the height of 28.
        // The list compared afterwards also fixes the order of the commands.
        QTest::mouseClick(strip, Qt::LeftButton, Qt::NoModifier, QPoint(30, 14));
        QTest::mouseClick(strip, Qt::LeftButton, Qt::NoModifier, QPoint(75, 14));
        QTest::mouseClick(strip, Qt::LeftButton, Qt::NoModifier, QPoint(150, 14));
        QCOMPARE(state.calls, (QStringList{QStringLiteral("toggleFavorite"), QStringLiteral("pause"),
                                           QStringLiteral("showMainWindow")}));

        // The move arrives as a window event, so the controller's hover is polled instead of being
        // read at once. Two ticks then stand for offset 2 of the same title.
        QTest::mouseMove(strip, QPoint(100, 14));
        QVERIFY(waitUntil([&] { return controller.hoveredKind() == StatusBarInlineItem::Kind::next; }));
        controller.tick();
        controller.tick();
        QVERIFY(waitUntil([&] { return title->property("text") == StatusBarInlineScrollingText::frame(full, 2); }));

        QImage shot;
        QVERIFY(waitUntil([&] {
            shot = strip->grabWindow();
            return !shot.isNull();
        }));
        // QImage::save() does not create directories, so the folder has to exist first.
        QDir().mkpath(QStringLiteral(ORVANE_BINARY_DIR "/screenshots"));
        QVERIFY(shot.save(QStringLiteral(ORVANE_BINARY_DIR "/screenshots/menubar-strip.png")));

        tray.toggleStrip(QRect(40, 16, 24, 24));
        QVERIFY(!strip->isVisible());
    }

    // Opened from an icon at the foot of the screen, the strip stands above
    // it; Escape, a click outside it and the icon's second click close it.
    void theStripOpensAwayFromTheEdgeAndCloses()
    {
        if (QGuiApplication::platformName() != QStringLiteral("xcb"))
            QFAIL("No X display (scripts/test starts Xvfb).");
        FakeState state;
        StatusBarController controller(false);
        controller.connectCommands(&state, &state);
        QQmlApplicationEngine engine;
        MainWindowHost::prepareEngine(engine);
        StatusBarTray tray(controller, engine, nullptr);
        QScreen *screen = QGuiApplication::primaryScreen();
        const QRect area = screen->availableGeometry();
        // QRect::bottom() is the last row inside the rectangle, so a 24-high icon starting at
        // bottom() - 23 ends exactly on it. With a last row of 767, it covers 744 to 767.
        const QRect icon(area.right() - 60, area.bottom() - 23, 24, 24);

        // This toggles, so it opens the strip only if it is closed; each use below follows a check
        // that it is hidden. The window is fetched after the toggle, and exposure is awaited
        // because showing it takes a round trip to the X server.
        const auto open = [&] {
            tray.toggleStrip(icon);
            QQuickWindow *strip = tray.stripWindow();
            return strip && QTest::qWaitForWindowExposed(strip) && strip->isVisible();
        };
        QVERIFY(open());
        QQuickWindow *strip = tray.stripWindow();
        // The window takes its place asynchronously, so the geometry is polled. The expectation
        // uses the same placement function, which is why the next two checks test the result
        // independently of it.
        QVERIFY(waitUntil([&] { return strip->geometry() == StatusBarStripPlacement::place(icon, strip->size(),
                                                                                           screen->geometry(), area); }));
        QVERIFY(strip->geometry().bottom() < icon.top());
        QVERIFY(area.contains(strip->geometry()));

        QTest::keyClick(strip, Qt::Key_Escape);
        QVERIFY(!strip->isVisible());
        QVERIFY(state.calls.isEmpty());

        QVERIFY(open());
        // The coordinates belong to the strip, so y -30 is above its top edge: the strip receives
        // a press that lies outside itself. The pointer from the first opening is still used here,
        // which relies on the tray keeping one window throughout.
        QTest::mouseClick(strip, Qt::LeftButton, Qt::NoModifier, QPoint(strip->width() / 2, -30));
        QVERIFY(!strip->isVisible());
        QVERIFY(state.calls.isEmpty()); // the click outside only closed it

        QVERIFY(open());
        tray.toggleStrip(icon); // the icon again
        QVERIFY(!strip->isVisible());
    }
};

static int runTest(int argc, char *argv[])
{
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    // Has to happen before QApplication, which picks the platform plugin when constructed. Qt
    // tries the list in order, so without an X display the program still starts offscreen and each
    // test can fail with its own message. Any other value that is already set stays as it is.
    if (platform.isEmpty() || platform == "xcb")
        qputenv("QT_QPA_PLATFORM", "xcb;offscreen");
    QApplication app(argc, argv);
    StatusBarStripTest test;
    return QTest::qExec(&test, argc, argv);
}
ORVANE_TEST_ENTRY(runTest)

#include "tst_statusbarstrip.moc"
