/*
 * Follows the close-button setting from its stored text to what happens to a window. The setting
 * is read from a key-value store, and a value other than the two known texts counts as keeping the
 * app in the menu bar. The controller receives the behaviour as a callable and then runs either a
 * hide or a quit action. Counting actions show which one ran, and the last test uses the
 * controller's default actions with a real event loop.
 */
#include "App/WindowCloseButtonController.h"
#include "Support/TestMain.h"

#include <QGuiApplication>
#include <QTimer>
#include <QWindow>
#include <QtTest>

using OptionalBehavior = std::optional<WindowCloseBehavior>;
Q_DECLARE_METATYPE(OptionalBehavior)

class WindowCloseBehaviorTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void storedSetting_data()
    {
        // A QVariant column lets the rows differ in type, down to no value at all. The enum
        // travels as int in the other column.
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<int>("expected");
        const int keep = int(WindowCloseBehavior::keepInMenuBar);
        const int quit = int(WindowCloseBehavior::quitApplication);
        QTest::newRow("nothing stored") << QVariant() << keep;
        QTest::newRow("keep") << QVariant(QStringLiteral("keepInMenuBar")) << keep;
        QTest::newRow("quit") << QVariant(QStringLiteral("quitApplication")) << quit;
        QTest::newRow("unknown text") << QVariant(QStringLiteral("minimize")) << keep;
        // The match is case-sensitive: a capital Q makes the text unknown, and unknown text means
        // keep.
        QTest::newRow("other case") << QVariant(QStringLiteral("QuitApplication")) << keep;
        QTest::newRow("not a text") << QVariant(true) << keep;
    }

    void storedSetting()
    {
        QFETCH(QVariant, stored);
        QFETCH(int, expected);
        InMemoryKeyValueStore preferences;
        // An invalid QVariant enters neither branch, so the "nothing stored" row leaves the key
        // unset.
        if (stored.typeId() == QMetaType::QString)
            preferences.setValue(QStringLiteral("window.closeBehavior"), stored.toString());
        else if (stored.typeId() == QMetaType::Bool)
            preferences.setValue(QStringLiteral("window.closeBehavior"), stored.toBool());
        QCOMPARE(int(WindowCloseBehaviors::stored(preferences)), expected);
    }

    // The behaviour in force when the button is clicked decides; a change
    // needs no new installation.
    void theCloseButtonFollowsTheSetting()
    {
        InMemoryKeyValueStore preferences;
        QWindow window;
        window.resize(200, 100);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        int hides = 0;
        int quits = 0;
        // The store is captured by reference, so the value written further down is seen without
        // telling the controller.
        WindowCloseButtonController controller(
            [&] { return WindowCloseBehaviors::stored(preferences); },
            [&](QWindow *w) {
                ++hides;
                w->hide();
            },
            [&] { ++quits; });
        controller.install(&window);
        controller.install(&window); // a repeat install changes nothing

        QVERIFY(!window.close()); // refused: the window is kept
        // A second handler left by the repeated install would have raised this to 2.
        QCOMPARE(hides, 1);
        QCOMPARE(quits, 0);
        QVERIFY(!window.isVisible());

        window.show();
        preferences.setValue(QStringLiteral("window.closeBehavior"), QStringLiteral("quitApplication"));
        window.close();
        QCOMPARE(quits, 1);
        // The count stays at 1: quitting does not run the hide action as well.
        QCOMPARE(hides, 1);
    }

    void uninstallingGivesTheButtonBack()
    {
        QWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        int actions = 0;
        // Both actions raise the same counter, so a zero at the end rules out either one.
        WindowCloseButtonController controller([] { return WindowCloseBehavior::keepInMenuBar; },
                                               [&](QWindow *) { ++actions; }, [&] { ++actions; });
        controller.install(&window);
        controller.uninstall();
        // close() returns true when the window accepts it; with the controller installed, keeping
        // made it return false.
        QVERIFY(window.close());
        QCOMPARE(actions, 0);
    }

    // With the production actions: keep hides the window and the event loop
    // goes on; quit ends the application's event loop.
    void productionActions()
    {
        QWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        WindowCloseBehavior behavior = WindowCloseBehavior::keepInMenuBar;
        WindowCloseButtonController controller([&] { return behavior; });
        controller.install(&window);

        window.close();
        QVERIFY(!window.isVisible());
        QVERIFY(!QCoreApplication::closingDown());

        window.show();
        behavior = WindowCloseBehavior::quitApplication;
        bool loopEnded = false;
        // Queued, because the quit action can only end a loop that is already running; the close
        // happens once exec() has started.
        QTimer::singleShot(0, &window, [&] { window.close(); });
        // Code 7 differs from the 0 expected below, so running into this timer fails the test
        // instead of hanging it.
        QTimer::singleShot(20000, qApp, [] { QCoreApplication::exit(7); }); // a safety net, not a measure
        const int code = QCoreApplication::exec();
        loopEnded = true;
        QVERIFY(loopEnded);
        QCOMPARE(code, 0);
    }
};

ORVANE_TEST_MAIN(WindowCloseBehaviorTest)
#include "tst_windowclosebehavior.moc"
