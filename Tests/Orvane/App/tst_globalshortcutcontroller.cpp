/*
 * Checks how GlobalShortcutController ties named shortcuts to the commands of a handler, without a
 * display or real keys. A fake registry stores the callbacks the controller registers; a test
 * connects a handler, releases a shortcut by name and compares the calls the handler recorded. The
 * tests expect registration to wait for the first connectCommandHandler and to happen once,
 * however many handlers follow. Names and default key combinations are checked on their own,
 * without a controller.
 */
#include "App/GlobalShortcutController.h"
#include "Support/TestMain.h"

#include <QtTest>

#include <memory>

namespace {

// A registry that keeps the registered actions so that the test can release keys.
class FakeRegistry final : public GlobalShortcutRegistering
{
public:
    QStringList registered;
    // Holds a list per name, so registering a name twice keeps both callbacks and one release
    // would then run both.
    QHash<QString, QList<std::function<void()>>> actions;

    void registerKeyUpAction(const QString &name, std::function<void()> action) override
    {
        registered << name;
        actions[name].append(std::move(action));
    }
    // An unknown name yields an empty list, so releasing a shortcut that was never registered does
    // nothing.
    void release(const QString &name)
    {
        for (const auto &action : actions.value(name))
            action();
    }
};

// The tests pass the same object as both arguments of connectCommandHandler, so it has to be a
// QObject and a command handler at once.
class CountingHandler final : public QObject, public GlobalShortcutCommandHandling
{
public:
    QStringList calls;
    void startRecognition() override { calls << QStringLiteral("startRecognition"); }
    void togglePlayback() override { calls << QStringLiteral("togglePlayback"); }
    void playPrevious() override { calls << QStringLiteral("playPrevious"); }
    void playNext() override { calls << QStringLiteral("playNext"); }
};

// Order counts: the list is compared whole with the registration order and with
// GlobalShortcutActions::all().
const QStringList allNames{QStringLiteral("recognizeSong"), QStringLiteral("togglePlayback"),
                           QStringLiteral("previousStation"), QStringLiteral("nextStation")};

} // namespace

class GlobalShortcutControllerTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void eachKeyReleaseCallsItsOperation_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("operation");
        QTest::newRow("recognise") << "recognizeSong" << "startRecognition";
        QTest::newRow("toggle") << "togglePlayback" << "togglePlayback";
        QTest::newRow("previous") << "previousStation" << "playPrevious";
        QTest::newRow("next") << "nextStation" << "playNext";
    }

    void eachKeyReleaseCallsItsOperation()
    {
        QFETCH(QString, name);
        QFETCH(QString, operation);
        FakeRegistry registry;
        GlobalShortcutController controller(registry);
        CountingHandler handler;
        controller.connectCommandHandler(&handler, &handler);
        registry.release(name);
        // Comparing the whole list also fails on a second call or on a call to another operation.
        QCOMPARE(handler.calls, QStringList{operation});
    }

    void namesAndDefaults()
    {
        QStringList names;
        for (const auto action : GlobalShortcutActions::all())
            names << GlobalShortcutActions::name(action);
        QCOMPARE(names, allNames);
        const auto controlAlt = Qt::ControlModifier | Qt::AltModifier;
        QCOMPARE(GlobalShortcutActions::defaultShortcut(GlobalShortcutAction::recognizeSong),
                 QKeyCombination(controlAlt, Qt::Key_R));
        QCOMPARE(GlobalShortcutActions::defaultShortcut(GlobalShortcutAction::togglePlayback),
                 QKeyCombination(controlAlt, Qt::Key_Space));
        QCOMPARE(GlobalShortcutActions::defaultShortcut(GlobalShortcutAction::previousStation),
                 QKeyCombination(controlAlt, Qt::Key_Left));
        QCOMPARE(GlobalShortcutActions::defaultShortcut(GlobalShortcutAction::nextStation),
                 QKeyCombination(controlAlt, Qt::Key_Right));
    }

    void connectingTwiceRegistersOnceAndActsOnce()
    {
        FakeRegistry registry;
        GlobalShortcutController controller(registry);
        CountingHandler handler;
        controller.connectCommandHandler(&handler, &handler);
        controller.connectCommandHandler(&handler, &handler);
        // Two connections must still leave four names here; registering on each would give eight.
        QCOMPARE(registry.registered, allNames);
        registry.release(QStringLiteral("togglePlayback"));
        QCOMPARE(handler.calls.size(), 1);
    }

    void aSecondHandlerTakesOverWithoutNewRegistrations()
    {
        FakeRegistry registry;
        GlobalShortcutController controller(registry);
        CountingHandler first;
        CountingHandler second;
        controller.connectCommandHandler(&first, &first);
        controller.connectCommandHandler(&second, &second);
        registry.release(QStringLiteral("nextStation"));
        QVERIFY(first.calls.isEmpty());
        QCOMPARE(second.calls, QStringList{QStringLiteral("playNext")});
        // Still the four from the first connection: the callbacks already registered now reach the
        // second handler.
        QCOMPARE(registry.registered.size(), 4);
    }

    void aReleasedHandlerIsIgnored()
    {
        FakeRegistry registry;
        GlobalShortcutController controller(registry);
        auto handler = std::make_unique<CountingHandler>();
        controller.connectCommandHandler(handler.get(), handler.get());
        // The registry still holds the callbacks and the controller is alive, so the release below
        // does run the controller's code with its handler gone.
        handler.reset();
        registry.release(QStringLiteral("togglePlayback")); // must not reach the freed handler
        QVERIFY(controller.didRegisterHandlers());
    }

    void keysBeforeTheFirstConnectionDoNothing()
    {
        FakeRegistry registry;
        auto controller = std::make_unique<GlobalShortcutController>(registry);
        // Construction alone registers nothing, so at this point a key has no callback to run.
        QVERIFY(registry.registered.isEmpty());
        CountingHandler handler;
        controller->connectCommandHandler(&handler, &handler);
        // The registry outlives the controller and keeps its callbacks, so the release below calls
        // them after their owner is destroyed.
        controller.reset();
        registry.release(QStringLiteral("togglePlayback")); // the controller is gone
        QVERIFY(handler.calls.isEmpty());
    }
};

ORVANE_TEST_GUILESS_MAIN(GlobalShortcutControllerTest)
#include "tst_globalshortcutcontroller.moc"
