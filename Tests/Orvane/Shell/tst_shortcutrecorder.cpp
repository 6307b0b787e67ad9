// The hot-key recorders of the settings page: what a recording does with each
// kind of key, then the real card on the X display, typed into with xdotool
// the way a listener's keyboard does: a new shortcut takes effect at once and
// outlives the registry, "恢复默认" restores the four defaults in one call,
// a combination another X client holds is refused on its row, and a
// shortcut another client held from the start is marked with an offer to
// record another.

#include "Orvane/Shell/SettingsWindow.h"
#include "Platform/UserDefaults.h"
#include "ViewModels/KeyboardShortcutSettingsModel.h"
#include "Support/TestMain.h"

#include <QApplication>
#include <QProcess>
#include <QQuickStyle>

#include <X11/Xlib.h>
#include <X11/keysym.h>

using namespace TestSupport;
using namespace AppStateTesting;
using Outcome = ShortcutRecorderModel::KeyOutcome;

namespace {

// Blocks until the tool has ended, for at most ten seconds; a program that cannot be started also
// gives false. Success means only that the keys were sent, not that the application has handled
// them, so callers wait for the effect separately.
bool xdotool(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    return process.waitForFinished(10000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// A desktop without system-wide grabs (Wayland).
class NoGrabs final : public HotKeyGrabber
{
public:
    bool isSupported() const override { return false; }
    // Refuses every combination. With isSupported() false that must not count as a conflict: the
    // tests below still expect Ctrl+Alt+K to be recorded and stored through this grabber.
    bool grab(const QString &, QKeyCombination) override { return false; }
    void release(const QString &) override {}
};

// Stands in for the player and writes down each command by name. One object is passed for both
// arguments of connectCommandHandler(), and it must outlive the controller it is connected to.
class CountingHandler final : public QObject, public GlobalShortcutCommandHandling
{
public:
    // Order and repeats are kept, so comparing the whole list also proves that no further command
    // ran.
    QStringList calls;
    void startRecognition() override { calls << QStringLiteral("startRecognition"); }
    void togglePlayback() override { calls << QStringLiteral("togglePlayback"); }
    void playPrevious() override { calls << QStringLiteral("playPrevious"); }
    void playNext() override { calls << QStringLiteral("playNext"); }
};

// Another X client holding a key grab on the root window.
class HelperGrab
{
public:
    // Opens its own connection to the display that the environment names, which makes it a
    // separate client from Qt. That matters because X refuses a key grab only when a different
    // client already holds the same key and modifiers.
    HelperGrab(KeySym symbol, unsigned int modifiers)
        : m_display(XOpenDisplay(nullptr))
    {
        if (!m_display)
            return;
        m_keycode = XKeysymToKeycode(m_display, symbol);
        m_modifiers = modifiers;
        // The grab covers exactly this modifier mask on the root window, so it applies wherever
        // the focus is. The same key with other modifiers remains free for others.
        XGrabKey(m_display, m_keycode, m_modifiers, DefaultRootWindow(m_display), True, GrabModeAsync, GrabModeAsync);
        // Xlib only queues the grab request. XSync() sends it and waits until the server has
        // processed it, so the grab is in place before the test goes on to compete for the same
        // key.
        XSync(m_display, False);
    }
    // The X server drops a client's grabs when its connection closes, so no separate ungrab is
    // needed.
    ~HelperGrab()
    {
        if (m_display)
            XCloseDisplay(m_display);
    }
    // Tells whether the display was opened and the keyboard has a key for the symbol; tests check
    // it before relying on the conflict.
    bool isHeld() const { return m_display && m_keycode; }

private:
    Display *m_display;
    // Stays 0 when there is no display, and XKeysymToKeycode() also returns 0 for a symbol that no
    // key produces.
    KeyCode m_keycode = 0;
    unsigned int m_modifiers = 0;
};

// The same combination that xdotool types as "ctrl+alt+k", in the form the registry returns it.
const QKeyCombination controlAltK(Qt::ControlModifier | Qt::AltModifier, Qt::Key_K);

} // namespace

// The first two tests use the models alone, with a store in memory and no grabs. The last two need
// the real window, the keyboard focus and working grabs on the display.
class ShortcutRecorderTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Running a harmless command first reports a missing tool once and clearly, instead of as a
    // series of waits that time out in the keyboard tests.
    void initTestCase()
    {
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        QVERIFY2(xdotool({QStringLiteral("version")}), "xdotool is missing (scripts/install-deps)");
        QQuickStyle::setStyle(QStringLiteral("Basic"));
    }

    // Each row is one key press during a recording of "togglePlayback", with the shortcut that
    // must be in force afterwards. Apart from the recorded rows that is still the default,
    // Ctrl+Alt+Space.
    void recording_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<Outcome>("outcome");
        QTest::addColumn<QString>("shortcut");
        QTest::addColumn<bool>("stillRecording");
        const QString previous = QStringLiteral("Ctrl+Alt+Space");
        QTest::newRow("Ctrl+Alt+K") << int(Qt::Key_K) << int(Qt::ControlModifier | Qt::AltModifier)
                                    << Outcome::recorded << QStringLiteral("Ctrl+Alt+K") << false;
        // Qt calls the Super key Meta, so that is the name in the shortcut's text.
        QTest::newRow("Super+K") << int(Qt::Key_K) << int(Qt::MetaModifier) << Outcome::recorded
                                 << QStringLiteral("Meta+K") << false;
        // A key with no modifier, or with Shift alone, is ordinary typing. As a global shortcut it
        // would take that key from every program, so it is ignored and the recorder keeps
        // listening.
        QTest::newRow("K alone") << int(Qt::Key_K) << int(Qt::NoModifier) << Outcome::ignored << previous << true;
        QTest::newRow("Shift+K") << int(Qt::Key_K) << int(Qt::ShiftModifier) << Outcome::ignored << previous << true;
        // Holding down a modifier sends a key press of its own before the letter arrives. If this
        // ended the recording, no combination could ever be entered.
        QTest::newRow("Control alone") << int(Qt::Key_Control) << int(Qt::ControlModifier) << Outcome::ignored
                                       << previous << true;
        QTest::newRow("Escape") << int(Qt::Key_Escape) << int(Qt::NoModifier) << Outcome::cancelled << previous << false;
        // Ctrl+Alt+R is the default of "recognizeSong", so the conflict lies within the registry
        // itself. Unlike an ignored key, it ends the recording.
        QTest::newRow("held by another hot key") << int(Qt::Key_R) << int(Qt::ControlModifier | Qt::AltModifier)
                                                 << Outcome::unavailable << previous << false;
    }

    void recording()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(Outcome, outcome);
        QFETCH(QString, shortcut);
        QFETCH(bool, stillRecording);
        InMemoryKeyValueStore preferences;
        GlobalHotKeys hotKeys(preferences, std::make_unique<NoGrabs>());
        // The registrar declares the named shortcuts with their defaults. As the store is empty,
        // the recorder starts from Ctrl+Alt+Space.
        SystemGlobalShortcutRegistrar registrar(hotKeys);
        KeyboardShortcutSettingsModel card(hotKeys);
        ShortcutRecorderModel *recorder = card.recorder(QStringLiteral("togglePlayback"));
        QVERIFY(recorder);
        recorder->startRecording();
        QCOMPARE(recorder->recordKey(key, modifiers), outcome);
        QCOMPARE(recorder->shortcutText(), shortcut);
        QCOMPARE(recorder->isRecording(), stillRecording);
        // Grabs are suspended exactly as long as a recording runs. An ignored key leaves them
        // suspended, while a recorded, cancelled or refused one brings them back.
        QCOMPARE(hotKeys.areGrabsSuspended(), stillRecording);
        QCOMPARE(recorder->noticeText(),
                 outcome == Outcome::unavailable ? QStringLiteral("这个快捷键无法使用") : QString());
        // Only a recorded shortcut is written, in Qt's portable form, such as "Ctrl+Alt+K", which
        // does not change with the language. Any other outcome leaves no entry, so the default is
        // not written out as if it had been chosen.
        if (outcome == Outcome::recorded)
            QCOMPARE(preferences.stringValue(QStringLiteral("globalShortcut.togglePlayback")),
                     QKeySequence(QKeyCombination(Qt::KeyboardModifiers(modifiers), Qt::Key(key)))
                         .toString(QKeySequence::PortableText));
        else
            QVERIFY(!preferences.value(QStringLiteral("globalShortcut.togglePlayback")));
    }

    void clearingAndTheCardWithoutGrabs()
    {
        InMemoryKeyValueStore preferences;
        GlobalHotKeys hotKeys(preferences, std::make_unique<NoGrabs>());
        SystemGlobalShortcutRegistrar registrar(hotKeys);
        KeyboardShortcutSettingsModel card(hotKeys);
        // The answer follows from isSupported() being false in NoGrabs; the card still hands out
        // working recorders.
        QVERIFY(card.showsUnsupported());
        QCOMPARE(card.unsupportedText(), QStringLiteral("当前桌面不支持全局快捷键"));
        ShortcutRecorderModel *recorder = card.recorder(QStringLiteral("nextStation"));
        recorder->clear();
        QCOMPARE(recorder->shortcutText(), QString());
        QCOMPARE(preferences.stringValue(QStringLiteral("globalShortcut.nextStation")), QString());
        // A cleared shortcut stays empty and does not fall back to its default of Ctrl+Alt+Right.
        QVERIFY(!hotKeys.shortcut(QStringLiteral("nextStation")));
        // Recording still works and is kept for desktops with grabs.
        recorder->startRecording();
        QCOMPARE(recorder->recordKey(Qt::Key_N, Qt::ControlModifier | Qt::AltModifier), Outcome::recorded);
        QCOMPARE(preferences.stringValue(QStringLiteral("globalShortcut.nextStation")), QStringLiteral("Ctrl+Alt+N"));
        // One recorder records at a time.
        recorder->startRecording();
        card.recorder(QStringLiteral("previousStation"))->startRecording();
        QVERIFY(!recorder->isRecording());
        card.recorder(QStringLiteral("previousStation"))->cancelRecording();
        // The first recorder was ended by the second one starting, and the second by being
        // cancelled. Nothing may be left over from the first that would keep the grabs suspended.
        QVERIFY(!hotKeys.areGrabsSuspended());
    }

    void recordingWithTheKeyboardOfTheDisplay()
    {
        FakeIntegrationServer server;
        Installation installation;
        // Declared outside the inner block, so the handler, the server and the installation all
        // outlive the window and the controller that use them.
        CountingHandler handler;
        {
            SettingsWindow w(installation, server);
            QVERIFY(w.window);
            // The remaining steps mean nothing without a grabber that works on this display.
            QVERIFY(w.hotKeys->isSupported());
            GlobalShortcutController controller(*w.registrar);
            controller.connectCommandHandler(&handler, &handler);
            w.showSettings();
            QVERIFY(waitUntil([&] { return w.item(QStringLiteral("shortcutRow_togglePlayback")) != nullptr; }));
            // While grabs are lifted, a typed key goes to whichever window has the focus. The
            // window must be active before xdotool types, or the recorder would not see the key.
            w.window->requestActivate();
            QVERIFY(QTest::qWaitForWindowActive(w.window));
            // Recorders have the same object name in every row, so the lookup goes through the
            // row, which carries the shortcut's name.
            const auto recorderOf = [&](const QString &name) {
                return findVisibleItem(w.item(QStringLiteral("shortcutRow_") + name), QStringLiteral("shortcutRecorder"));
            };
            QQuickItem *toggle = recorderOf(QStringLiteral("togglePlayback"));
            QVERIFY(toggle);
            QCOMPARE(toggle->property("accessibleName").toString(), QStringLiteral("播放 / 暂停"));
            w.clickItem(toggle);
            ShortcutRecorderModel *model = w.settings().keyboardShortcuts()->recorder(QStringLiteral("togglePlayback"));
            QVERIFY(waitUntil([&] { return model->isRecording(); }));
            QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+k")}));
            QVERIFY(waitUntil([&] { return !model->isRecording(); }));
            QCOMPARE(model->shortcutText(), QStringLiteral("Ctrl+Alt+K"));
            QVERIFY(handler.calls.isEmpty()); // recording lifted the grabs

            // Types the next-station shortcut and waits for it: X delivers events
            // in order, so anything an earlier key caused has arrived by then.
            const auto drain = [&] {
                // The number of earlier calls is taken before typing, so the wait is for one more
                // "playNext" and the handler's list need not be emptied first.
                const qsizetype before = handler.calls.count(QStringLiteral("playNext"));
                return xdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+Right")})
                    && waitUntil([&] { return handler.calls.count(QStringLiteral("playNext")) == before + 1; });
            };
            // The new shortcut must act and the replaced one must not. Both are typed, yet the
            // list may hold a single "togglePlayback", followed by the "playNext" of drain().
            QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+k")}));
            QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+space")}));
            QVERIFY(drain());
            QCOMPARE(handler.calls, (QStringList{QStringLiteral("togglePlayback"), QStringLiteral("playNext")}));

            // The shortcut outlives the registry: a new one on the same file.
            {
                // A second store opened on the same path sees only what reached the file. Its
                // registry uses NoGrabs so that it does not compete with the window's registry for
                // keys, and declaring the defaults again must not override the stored combination.
                UserDefaults again(installation.defaultsPath());
                GlobalHotKeys registry(again, std::make_unique<NoGrabs>());
                SystemGlobalShortcutRegistrar declared(registry);
                QCOMPARE(registry.shortcut(QStringLiteral("togglePlayback")), std::optional(controlAltK));
            }

            // A combination another client holds is refused, the old one kept.
            HelperGrab helper(XK_j, ControlMask | Mod1Mask);
            QVERIFY(helper.isHeld());
            ShortcutRecorderModel *recognize = w.settings().keyboardShortcuts()->recorder(QStringLiteral("recognizeSong"));
            w.clickItem(recorderOf(QStringLiteral("recognizeSong")));
            QVERIFY(waitUntil([&] { return recognize->isRecording(); }));
            // The event is sent straight to the window, bypassing the X server. Typed with
            // xdotool, this combination would be delivered to the helper that holds the grab, and
            // the recorder would never receive it.
            QTest::keyClick(w.window, Qt::Key_J, Qt::ControlModifier | Qt::AltModifier);
            QVERIFY(waitUntil([&] { return !recognize->isRecording(); }));
            // Ctrl+Alt+R is the default of "recognizeSong", so the refused attempt has changed
            // nothing.
            QCOMPARE(recognize->shortcutText(), QStringLiteral("Ctrl+Alt+R"));
            QVERIFY(waitUntil([&] { return w.item(QStringLiteral("shortcutNotice")) != nullptr; }));
            QCOMPARE(w.text(QStringLiteral("shortcutNotice")), QStringLiteral("这个快捷键无法使用"));
            // The shortcut in force still works: no offer to record another.
            QVERIFY(!w.item(QStringLiteral("shortcutRecordAnotherButton")));
            w.shoot(QStringLiteral("settings-shortcut-refused"));

            // "恢复默认": one reset of the four names, in order.
            QSignalSpy changes(w.hotKeys.get(), &GlobalHotKeys::shortcutsChanged);
            w.click(QStringLiteral("shortcutResetButton"));
            QVERIFY(waitUntil([&] { return !changes.isEmpty(); }));
            QCOMPARE(changes.size(), 1);
            QCOMPARE(changes.first().first().toStringList(),
                     (QStringList{QStringLiteral("recognizeSong"), QStringLiteral("togglePlayback"),
                                  QStringLiteral("previousStation"), QStringLiteral("nextStation")}));
            QVERIFY(!w.item(QStringLiteral("shortcutNotice")));
            // The text is read from the items on screen because the key names are translated
            // there: "Space" appears as "空格". The order follows names().
            QStringList shown;
            for (const QString &name : KeyboardShortcutSettingsModel::names())
                shown.append(findVisibleItem(recorderOf(name), QStringLiteral("shortcutRecorderText"))->property("text").toString());
            // Key names as Qt's Chinese translation writes them.
            QCOMPARE(shown, (QStringList{QStringLiteral("Ctrl+Alt+R"), QStringLiteral("Ctrl+Alt+空格"),
                                         QStringLiteral("Ctrl+Alt+左方向"), QStringLiteral("Ctrl+Alt+右方向")}));
            // Emptying the list lets the same pair of keys be judged afresh. The roles are now
            // swapped: Ctrl+Alt+Space must act again and Ctrl+Alt+K must do nothing.
            handler.calls.clear();
            QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+space")}));
            QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+k")}));
            QVERIFY(drain());
            QCOMPARE(handler.calls, (QStringList{QStringLiteral("togglePlayback"), QStringLiteral("playNext")}));
        }
    }

    // The window manager holds Ctrl+Alt+Left from before the start: the card
    // marks that shortcut alone, offers to record another, and the one
    // recorded through that offer works.
    void aShortcutHeldByAnotherProgramIsMarked()
    {
        // Takes the key before the window exists, because X gives a key to the first client that
        // grabs it. The application's own attempt at its default for "previousStation" then fails.
        HelperGrab windowManager(XK_Left, ControlMask | Mod1Mask);
        QVERIFY(windowManager.isHeld());
        FakeIntegrationServer server;
        Installation installation;
        CountingHandler handler;
        SettingsWindow w(installation, server);
        QVERIFY(w.window);
        GlobalShortcutController controller(*w.registrar);
        controller.connectCommandHandler(&handler, &handler);
        // The loop below expects true for this name and false for the other three, so one failed
        // grab must not mark its neighbours.
        const QString previous = QStringLiteral("previousStation");
        for (const QString &name : KeyboardShortcutSettingsModel::names())
            QCOMPARE(w.hotKeys->isHeldElsewhere(name), name == previous);

        w.showSettings();
        QVERIFY(waitUntil([&] { return w.item(QStringLiteral("shortcutRow_") + previous) != nullptr; }));
        w.window->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(w.window));
        QQuickItem *row = w.item(QStringLiteral("shortcutRow_") + previous);
        QQuickItem *recorderItem = findVisibleItem(row, QStringLiteral("shortcutRecorder"));
        QVERIFY(recorderItem);
        QCOMPARE(findVisibleItem(recorderItem, QStringLiteral("shortcutRecorderText"))->property("text").toString(),
                 QStringLiteral("Ctrl+Alt+左方向"));
        QQuickItem *notice = findVisibleItem(row, QStringLiteral("shortcutNotice"));
        QVERIFY(notice);
        QCOMPARE(notice->property("text").toString(), QStringLiteral("已被其他程序占用"));
        // The notice was found inside the right row; a total of one on the whole page shows that
        // no other row has it. The offer button is checked in the same way.
        QCOMPARE(w.items(QStringLiteral("shortcutNotice")).size(), 1);
        QQuickItem *offer = findVisibleItem(row, QStringLiteral("shortcutRecordAnotherButton"));
        QVERIFY(offer);
        QCOMPARE(w.items(QStringLiteral("shortcutRecordAnotherButton")).size(), 1);
        w.scrollTo(row);
        w.shoot(QStringLiteral("settings-shortcut-held-elsewhere"));

        ShortcutRecorderModel *model = w.settings().keyboardShortcuts()->recorder(previous);
        // The offer must start the same recorder that a click on the shortcut field would, with
        // the grabs suspended in the same way.
        w.clickItem(offer);
        QVERIFY(waitUntil([&] { return model->isRecording(); }));
        QVERIFY(w.hotKeys->areGrabsSuspended());
        // The offer is gone while its recording runs, so it cannot be pressed a second time.
        QVERIFY(!findVisibleItem(row, QStringLiteral("shortcutRecordAnotherButton")));
        // The recorder's own face: its Chinese prompt in the Simplified Chinese monospaced face.
        QQuickItem *prompt = findVisibleItem(recorderItem, QStringLiteral("shortcutRecorderText"));
        QCOMPARE(prompt->property("text").toString(), QStringLiteral("按下快捷键…"));
        // Comparing the whole set means that each Chinese character comes from this one face; a
        // single character drawn from a fallback font would add a second entry.
        QCOMPARE(hanFaces(prompt), QSet<QString>{QStringLiteral("Noto Sans Mono CJK SC")});
        w.shoot(QStringLiteral("settings-shortcut-recording-another"));

        QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+p")}));
        QVERIFY(waitUntil([&] { return !model->isRecording(); }));
        QCOMPARE(model->shortcutText(), QStringLiteral("Ctrl+Alt+P"));
        // The mark belongs to the shortcut in force, not to the name. The other client still holds
        // Ctrl+Alt+Left, but this name no longer uses it.
        QVERIFY(!w.hotKeys->isHeldElsewhere(previous));
        QVERIFY(waitUntil([&] { return !w.item(QStringLiteral("shortcutNotice")); }));
        // The press that was recorded must not also run the command. Only the second press of the
        // same keys, with the grabs back in place, may call playPrevious().
        QVERIFY(handler.calls.isEmpty());
        QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+p")}));
        QVERIFY(waitUntil([&] { return handler.calls == QStringList{QStringLiteral("playPrevious")}; }));
        w.shoot(QStringLiteral("settings-shortcut-recorded-another"));
    }
};

// Windows need the application object, so it is created before the test object and destroyed after
// it. The test's result becomes the return value.
static int runTest(int argc, char *argv[])
{
    QApplication app(argc, argv);
    ShortcutRecorderTest test;
    return QTest::qExec(&test, argc, argv);
}
ORVANE_TEST_ENTRY(runTest)

#include "tst_shortcutrecorder.moc"
