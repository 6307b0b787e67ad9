// The hot keys on a real X display: xdotool types the shortcuts the way a
// listener's keyboard does, while another window has the focus.

#include "App/GlobalShortcutController.h"
#include "Platform/GlobalHotKeys.h"
#include "Support/RunTask.h"
#include "Support/TestMain.h"

#include <QGuiApplication>
#include <QProcess>
#include <QtTest>

using TestSupport::waitUntil;

namespace {

// Succeeds only if the tool starts, ends within 10 seconds and exits normally with code 0; a
// missing program therefore gives false too.
bool xdotool(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    return process.waitForFinished(10000) && process.exitStatus() == QProcess::NormalExit
        && process.exitCode() == 0;
}

// Keeps the calls in order, so a test can compare the full sequence, drain()'s closing playNext
// included.
class CountingHandler final : public QObject, public GlobalShortcutCommandHandling
{
public:
    QStringList calls;
    void startRecognition() override { calls << QStringLiteral("startRecognition"); }
    void togglePlayback() override { calls << QStringLiteral("togglePlayback"); }
    void playPrevious() override { calls << QStringLiteral("playPrevious"); }
    void playNext() override { calls << QStringLiteral("playNext"); }
};

} // namespace

class GlobalShortcutsX11Test : public QObject
{
    Q_OBJECT

    InMemoryKeyValueStore m_preferences;
    // The order of these members matters: each object is built on the one before it, and
    // destruction runs in reverse, so the controller goes before the registrar and the registrar
    // before the hot keys.
    std::unique_ptr<GlobalHotKeys> m_hotKeys;
    std::unique_ptr<SystemGlobalShortcutRegistrar> m_registrar;
    std::unique_ptr<GlobalShortcutController> m_controller;
    CountingHandler m_handler;

    // Types the next-station shortcut and waits for it: X delivers events in
    // order, so anything an earlier key caused has arrived by then.
    bool drain()
    {
        // Counts from the current number, so drain() also works when playNext has been recorded
        // already: with one before, it waits for two.
        const qsizetype before = m_handler.calls.count(QStringLiteral("playNext"));
        return xdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+Right")})
            && waitUntil([&] { return m_handler.calls.count(QStringLiteral("playNext")) == before + 1; });
    }

private Q_SLOTS:
    void initTestCase()
    {
        // runTest lets Qt fall back to the offscreen platform, so a missing display is reported
        // here as a failed test.
        if (QGuiApplication::platformName() != QStringLiteral("xcb"))
            QFAIL("No X display: the hot-key test needs one (scripts/test starts Xvfb).");
        QVERIFY2(xdotool({QStringLiteral("version")}), "xdotool is missing (scripts/install-deps)");
        m_hotKeys = std::make_unique<GlobalHotKeys>(m_preferences);
        QVERIFY(m_hotKeys->isSupported());
        // Attached before the registrar is built, so that a signal sent during its construction is
        // counted by the check below.
        QSignalSpy unavailable(m_hotKeys.get(), &GlobalHotKeys::unavailable);
        m_registrar = std::make_unique<SystemGlobalShortcutRegistrar>(*m_hotKeys);
        QVERIFY2(unavailable.isEmpty(), "another program on this display holds the shortcuts");
        m_controller = std::make_unique<GlobalShortcutController>(*m_registrar);
        m_controller->connectCommandHandler(&m_handler, &m_handler);
    }

    // One handler serves the whole run, and drain() leaves a playNext in its list, so the list is
    // emptied before each test.
    void init() { m_handler.calls.clear(); }

    void controlAltSpaceTogglesOnce()
    {
        QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+space")}));
        QVERIFY(drain());
        // The playNext is drain()'s own; a second toggle would stand before it and fail the
        // comparison.
        QCOMPARE(m_handler.calls, (QStringList{QStringLiteral("togglePlayback"), QStringLiteral("playNext")}));
    }

    void aHeldShortcutActsOnceOnRelease()
    {
        QVERIFY(xdotool({QStringLiteral("keydown"), QStringLiteral("ctrl+alt+r")}));
        // Long enough for the server's auto-repeat to start (its delay is 660 ms).
        QTest::qWait(1200);
        QVERIFY(m_handler.calls.isEmpty()); // nothing on the press
        // The letter goes up first, while Ctrl and Alt are still down, so the release belongs to
        // the full shortcut.
        QVERIFY(xdotool({QStringLiteral("keyup"), QStringLiteral("r")}));
        // Modifiers left down would stay pressed on the display and mix with the keys typed later.
        QVERIFY(xdotool({QStringLiteral("keyup"), QStringLiteral("ctrl+alt")}));
        QVERIFY(drain());
        QCOMPARE(m_handler.calls, (QStringList{QStringLiteral("startRecognition"), QStringLiteral("playNext")}));
    }

    void aRecordedShortcutTriggersTheSameAction()
    {
        // The hot keys are shared by the run and the change is not undone, so a test added after
        // this one finds previousStation on Ctrl+Shift+P.
        m_hotKeys->setShortcut(QStringLiteral("previousStation"),
                               QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_P));
        QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+Left")})); // the old one: grabbed no more
        QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+shift+p")}));
        QVERIFY(drain());
        // Both combinations were typed, so a single playPrevious shows that only the new one
        // acted.
        QCOMPARE(m_handler.calls, (QStringList{QStringLiteral("playPrevious"), QStringLiteral("playNext")}));
    }
};

// The platform variable has to be set before QGuiApplication is constructed, which reads it. Qt
// tries the listed platforms in order, xcb and then offscreen; another value set by the caller is
// kept. The test object is declared after the application, so its hot keys are destroyed first.
static int runTest(int argc, char *argv[])
{
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (platform.isEmpty() || platform == "xcb")
        qputenv("QT_QPA_PLATFORM", "xcb;offscreen");
    QGuiApplication app(argc, argv);
    GlobalShortcutsX11Test test;
    return QTest::qExec(&test, argc, argv);
}
ORVANE_TEST_ENTRY(runTest)

#include "tst_globalshortcutsx11.moc"
