/*
 * Checks how named shortcuts are grabbed, stored, marked and fired, with no window system
 * involved. Most tests give the registry an in-memory preference store and a fake grabber, and
 * keep a raw pointer to that fake after ownership has moved. Declaring or changing a shortcut
 * shows up as an entry in the fake's grabs and, for a change, in the store; a fired release comes
 * back through the grabber's signal to the actions of that name. The last tests leave the registry
 * out and feed raw keycodes and modifier bits to the release tracker and to the static X11
 * conversions.
 */
#include "Platform/GlobalHotKeys.h"
#include "Platform/HotKeyReleaseTracker.h"
#include "Platform/X11HotKeyGrabber.h"
#include "Support/TestMain.h"

#include <QKeySequence>
#include <QSignalSpy>
#include <QtTest>

namespace {

// Records the grabs it is asked for; refuses the combinations it is told to.
class FakeGrabber final : public HotKeyGrabber
{
public:
    // Set before the grabber is moved into the registry, so that the registry gets the same answer
    // from its first question on.
    bool supported = true;
    // Looked at only inside grab: adding a combination later does not take away a grab that
    // already stands, it only makes the next attempt fail.
    QList<QKeyCombination> refused;
    // What is in force now, at most one combination per name. Reading a missing name gives a
    // default combination, so comparing with a real one also fails when nothing was grabbed.
    QHash<QString, QKeyCombination> grabs;

    bool isSupported() const override { return supported; }
    // Replaces the name's combination, or leaves the name with none when the new one is refused.
    bool grab(const QString &name, QKeyCombination combination) override
    {
        // The old grab goes before the new one is tried. With Ctrl+Alt+T in force and Alt+J
        // refused, the name ends up holding nothing, so a registry that wants to keep Ctrl+Alt+T
        // after asking has to grab it again.
        grabs.remove(name);
        if (refused.contains(combination))
            return false;
        grabs.insert(name, combination);
        return true;
    }
    void release(const QString &name) override { grabs.remove(name); }
    // Does not look at the grabs, so a test can fire a name that was never declared.
    void fire(const QString &name) { Q_EMIT released(name); }
};

const QKeyCombination controlAltSpace(Qt::ControlModifier | Qt::AltModifier, Qt::Key_Space);
const QKeyCombination controlShiftP(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_P);

// One raw key event for the tracker table. A release row carries modifiers too, but the test loop
// does not pass them on, because the tracker takes only the keycode of a release.
struct Event
{
    bool press;
    quint32 keycode;
    quint32 modifiers;
};

} // namespace

// Lets the event list be a test data column. It has to stand outside the unnamed namespace, as the
// macro specialises a Qt template at global scope.
Q_DECLARE_METATYPE(QList<Event>)

class GlobalHotKeysTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void declaredNamesGrabTheirDefaults()
    {
        InMemoryKeyValueStore preferences;
        auto grabber = std::make_unique<FakeGrabber>();
        // Taken before the move, which empties the unique pointer. From then on the registry owns
        // the fake, so this pointer is good only while the registry lives.
        FakeGrabber *fake = grabber.get();
        GlobalHotKeys hotKeys(preferences, std::move(grabber));
        hotKeys.declare(QStringLiteral("togglePlayback"), controlAltSpace);
        QCOMPARE(fake->grabs.value(QStringLiteral("togglePlayback")), controlAltSpace);
        QCOMPARE(hotKeys.shortcut(QStringLiteral("togglePlayback")), controlAltSpace);
    }

    void recordedShortcutsAreKeptAndOutliveTheRegistry()
    {
        // Outside the inner scope on purpose: the store survives the first registry and is the
        // only way the second one can learn of the change.
        InMemoryKeyValueStore preferences;
        {
            GlobalHotKeys hotKeys(preferences, std::make_unique<FakeGrabber>());
            hotKeys.declare(QStringLiteral("togglePlayback"), controlAltSpace);
            hotKeys.setShortcut(QStringLiteral("togglePlayback"), controlShiftP);
        }
        // The key is "globalShortcut." followed by the declared name, and the value is readable
        // key text rather than a number.
        QCOMPARE(preferences.stringValue(QStringLiteral("globalShortcut.togglePlayback")),
                 QStringLiteral("Ctrl+Shift+P"));

        auto grabber = std::make_unique<FakeGrabber>();
        FakeGrabber *fake = grabber.get();
        GlobalHotKeys again(preferences, std::move(grabber));
        // Declares the same default as before; the stored combination has to win over it.
        again.declare(QStringLiteral("togglePlayback"), controlAltSpace);
        QCOMPARE(fake->grabs.value(QStringLiteral("togglePlayback")), controlShiftP);
    }

    void clearingReleasesAndResetRestoresTheDefaults()
    {
        InMemoryKeyValueStore preferences;
        auto grabber = std::make_unique<FakeGrabber>();
        FakeGrabber *fake = grabber.get();
        GlobalHotKeys hotKeys(preferences, std::move(grabber));
        hotKeys.declare(QStringLiteral("recognizeSong"), QKeyCombination(Qt::ControlModifier | Qt::AltModifier, Qt::Key_R));
        hotKeys.declare(QStringLiteral("togglePlayback"), controlAltSpace);

        // No value means the user wants no shortcut at all, which differs from a reset: the name
        // stays declared but holds nothing.
        hotKeys.setShortcut(QStringLiteral("togglePlayback"), std::nullopt);
        QVERIFY(!fake->grabs.contains(QStringLiteral("togglePlayback")));
        QVERIFY(!hotKeys.shortcut(QStringLiteral("togglePlayback")).has_value());
        hotKeys.setShortcut(QStringLiteral("recognizeSong"), controlShiftP);

        // The two names start from different states, one cleared and one moved to Ctrl+Shift+P,
        // and both must come back to what they were declared with.
        hotKeys.reset({QStringLiteral("recognizeSong"), QStringLiteral("togglePlayback")});
        QCOMPARE(fake->grabs.value(QStringLiteral("togglePlayback")), controlAltSpace);
        QCOMPARE(fake->grabs.value(QStringLiteral("recognizeSong")),
                 QKeyCombination(Qt::ControlModifier | Qt::AltModifier, Qt::Key_R));
        // A reset removes the stored entry instead of writing the default into it, so that an
        // absent entry goes on meaning "use the declared default".
        QVERIFY(!preferences.value(QStringLiteral("globalShortcut.togglePlayback")).has_value());
    }

    void anUnreadableStoredShortcutFallsBackToTheDefault()
    {
        InMemoryKeyValueStore preferences;
        // This is valid key sequence text, but it names two chords pressed one after the other,
        // while a grab takes exactly one combination.
        preferences.setValue(QStringLiteral("globalShortcut.togglePlayback"), QStringLiteral("Ctrl+A, Ctrl+B"));
        GlobalHotKeys hotKeys(preferences, std::make_unique<FakeGrabber>());
        hotKeys.declare(QStringLiteral("togglePlayback"), controlAltSpace);
        QCOMPARE(hotKeys.shortcut(QStringLiteral("togglePlayback")), controlAltSpace);
    }

    void aRefusedGrabIsReportedAndTheRestGoesOn()
    {
        InMemoryKeyValueStore preferences;
        auto grabber = std::make_unique<FakeGrabber>();
        FakeGrabber *fake = grabber.get();
        fake->refused = {controlAltSpace};
        GlobalHotKeys hotKeys(preferences, std::move(grabber));
        // Connected before the first declare, since the refusal is reported while declaring and a
        // later spy would miss it.
        QSignalSpy unavailable(&hotKeys, &GlobalHotKeys::unavailable);
        hotKeys.declare(QStringLiteral("togglePlayback"), controlAltSpace);
        hotKeys.declare(QStringLiteral("recognizeSong"), controlShiftP);
        QCOMPARE(unavailable.count(), 1);
        QVERIFY(unavailable.at(0).at(0).toString().contains(QStringLiteral("togglePlayback")));
        QVERIFY(fake->grabs.contains(QStringLiteral("recognizeSong")));
    }

    // A shortcut in force that another program holds stays the name's
    // shortcut, marked, until a grab of that name succeeds or it is cleared.
    void aShortcutHeldElsewhereIsMarkedUntilItsNameIsGrabbed()
    {
        InMemoryKeyValueStore preferences;
        auto grabber = std::make_unique<FakeGrabber>();
        FakeGrabber *fake = grabber.get();
        // Free at first and refused further down, so the same combination serves as the way out
        // and later as the one that gets lost.
        const QKeyCombination controlAltT(Qt::ControlModifier | Qt::AltModifier, Qt::Key_T);
        fake->refused = {controlAltSpace};
        GlobalHotKeys hotKeys(preferences, std::move(grabber));
        QSignalSpy marks(&hotKeys, &GlobalHotKeys::heldElsewhereChanged);
        const QString toggle = QStringLiteral("togglePlayback");
        hotKeys.declare(toggle, controlAltSpace);
        hotKeys.declare(QStringLiteral("recognizeSong"), controlShiftP);
        QVERIFY(hotKeys.isHeldElsewhere(toggle));
        QVERIFY(!hotKeys.isHeldElsewhere(QStringLiteral("recognizeSong")));
        QCOMPARE(hotKeys.shortcut(toggle), controlAltSpace);
        // One signal for two declared names: the name that was grabbed without trouble reports no
        // change. Taking the entry out empties the spy, so the next count starts from zero.
        QCOMPARE(marks.size(), 1);
        QCOMPARE(marks.takeFirst().first().toString(), toggle);

        // Another combination that is free: grabbed, no longer marked.
        QVERIFY(hotKeys.setShortcut(toggle, controlAltT));
        QVERIFY(!hotKeys.isHeldElsewhere(toggle));
        // The single entry here is the removal of the mark, the earlier one having been taken out
        // above.
        QCOMPARE(marks.size(), 1);
        // A refused change keeps the free one in force, unmarked.
        QVERIFY(!hotKeys.setShortcut(toggle, controlAltSpace));
        // The mark speaks of the shortcut in force, not of the one that was just turned down.
        QVERIFY(!hotKeys.isHeldElsewhere(toggle));
        QCOMPARE(hotKeys.shortcut(toggle), controlAltT);

        // Taken while a recording lifted the grabs: marked when they come back.
        hotKeys.suspendGrabs();
        // Refusing it while nothing is grabbed changes nothing yet. The mark can only appear when
        // the resumed grab is tried and fails.
        fake->refused.append(controlAltT);
        QVERIFY(!hotKeys.isHeldElsewhere(toggle));
        hotKeys.resumeGrabs();
        QVERIFY(hotKeys.isHeldElsewhere(toggle));

        // Cleared: nothing to hold.
        QVERIFY(hotKeys.setShortcut(toggle, std::nullopt));
        QVERIFY(!hotKeys.isHeldElsewhere(toggle));
        // Back to a default that is held elsewhere.
        hotKeys.reset({toggle});
        // The refused list still holds Ctrl+Alt+Space, so the restored default fails exactly as it
        // did when first declared.
        QVERIFY(hotKeys.isHeldElsewhere(toggle));
        QVERIFY(!hotKeys.isHeldElsewhere(QStringLiteral("recognizeSong")));
    }

    void withoutSystemWideGrabsItReportsOnce()
    {
        InMemoryKeyValueStore preferences;
        auto grabber = std::make_unique<FakeGrabber>();
        grabber->supported = false;
        GlobalHotKeys hotKeys(preferences, std::move(grabber));
        QSignalSpy unavailable(&hotKeys, &GlobalHotKeys::unavailable);
        hotKeys.declare(QStringLiteral("togglePlayback"), controlAltSpace);
        hotKeys.declare(QStringLiteral("recognizeSong"), controlShiftP);
        QVERIFY(!hotKeys.isSupported());
        // Two declares but one report: the lack of support concerns the whole registry, not each
        // name.
        QCOMPARE(unavailable.count(), 1);
    }

    void aReleaseRunsTheActionsOfItsNameOnly()
    {
        InMemoryKeyValueStore preferences;
        auto grabber = std::make_unique<FakeGrabber>();
        FakeGrabber *fake = grabber.get();
        GlobalHotKeys hotKeys(preferences, std::move(grabber));
        int toggles = 0;
        int recognitions = 0;
        // Neither name is declared here; actions hang on the name alone and need no shortcut.
        hotKeys.onKeyUp(QStringLiteral("togglePlayback"), [&] { ++toggles; });
        hotKeys.onKeyUp(QStringLiteral("recognizeSong"), [&] { ++recognitions; });
        // The counters are read right after this call without an event loop, so the actions have
        // to run before it returns.
        fake->fire(QStringLiteral("togglePlayback"));
        QCOMPARE(toggles, 1);
        QCOMPARE(recognitions, 0);
    }

    // Two reasons for a refusal that come from different places: the registry's own names, or the
    // grabber.
    void aChangeThatCannotBeUsedKeepsThePreviousShortcut_data()
    {
        QTest::addColumn<bool>("heldByAnotherName");
        QTest::newRow("held by another declared name") << true;
        QTest::newRow("refused by the desktop") << false;
    }

    void aChangeThatCannotBeUsedKeepsThePreviousShortcut()
    {
        QFETCH(bool, heldByAnotherName);
        InMemoryKeyValueStore preferences;
        auto grabber = std::make_unique<FakeGrabber>();
        FakeGrabber *fake = grabber.get();
        GlobalHotKeys hotKeys(preferences, std::move(grabber));
        hotKeys.declare(QStringLiteral("togglePlayback"), controlAltSpace);
        hotKeys.declare(QStringLiteral("recognizeSong"), controlShiftP);
        // Moves away from the default first. Otherwise keeping the previous shortcut could not be
        // told from falling back to the declared Ctrl+Alt+Space.
        hotKeys.setShortcut(QStringLiteral("togglePlayback"), QKeyCombination(Qt::ControlModifier | Qt::AltModifier, Qt::Key_T));
        // Ctrl+Shift+P belongs to the other name and the fake would accept it, so the registry
        // itself must turn it down. Alt+J clashes with no name and fails only in the fake.
        const QKeyCombination wanted = heldByAnotherName ? controlShiftP : QKeyCombination(Qt::AltModifier, Qt::Key_J);
        if (!heldByAnotherName)
            fake->refused = {wanted};
        // Created after the set-up, so that the earlier successful changes are not counted.
        QSignalSpy changes(&hotKeys, &GlobalHotKeys::shortcutsChanged);

        QVERIFY(!hotKeys.setShortcut(QStringLiteral("togglePlayback"), wanted));
        const QKeyCombination kept(Qt::ControlModifier | Qt::AltModifier, Qt::Key_T);
        QCOMPARE(hotKeys.shortcut(QStringLiteral("togglePlayback")), kept);
        // The fake drops a name's grab when it refuses a new one, so this also shows that the
        // previous combination is really held and not just remembered.
        QCOMPARE(fake->grabs.value(QStringLiteral("togglePlayback")), kept);
        QCOMPARE(preferences.stringValue(QStringLiteral("globalShortcut.togglePlayback")), QStringLiteral("Ctrl+Alt+T"));
        // The name that already had the combination must not lose it to the failed attempt.
        QCOMPARE(fake->grabs.value(QStringLiteral("recognizeSong")), controlShiftP);
        QVERIFY(changes.isEmpty());
    }

    void recordingLiftsTheGrabsAndAResetIsOneChange()
    {
        InMemoryKeyValueStore preferences;
        auto grabber = std::make_unique<FakeGrabber>();
        FakeGrabber *fake = grabber.get();
        GlobalHotKeys hotKeys(preferences, std::move(grabber));
        hotKeys.declare(QStringLiteral("togglePlayback"), controlAltSpace);
        hotKeys.declare(QStringLiteral("recognizeSong"), controlShiftP);
        // Suspensions nest. Two calls need two resumes: after the first resume one suspension is
        // left and the grabs stay empty, after the second they all return.
        hotKeys.suspendGrabs();
        hotKeys.suspendGrabs();
        QVERIFY(fake->grabs.isEmpty());
        // A change meanwhile is kept and grabbed when the last recording ends.
        QVERIFY(hotKeys.setShortcut(QStringLiteral("togglePlayback"), QKeyCombination(Qt::MetaModifier, Qt::Key_K)));
        hotKeys.resumeGrabs();
        QVERIFY(fake->grabs.isEmpty());
        hotKeys.resumeGrabs();
        QCOMPARE(fake->grabs.value(QStringLiteral("togglePlayback")), QKeyCombination(Qt::MetaModifier, Qt::Key_K));
        QCOMPARE(fake->grabs.value(QStringLiteral("recognizeSong")), controlShiftP);

        QSignalSpy changes(&hotKeys, &GlobalHotKeys::shortcutsChanged);
        hotKeys.reset({QStringLiteral("recognizeSong"), QStringLiteral("togglePlayback")});
        // Two names go back to their defaults, yet listeners hear of it once, with both names in
        // one list.
        QCOMPARE(changes.size(), 1);
        QCOMPARE(changes.first().first().toStringList(),
                 (QStringList{QStringLiteral("recognizeSong"), QStringLiteral("togglePlayback")}));
        QCOMPARE(fake->grabs.value(QStringLiteral("togglePlayback")), controlAltSpace);
    }

    // A combination needs a modifier other than Shift together with a key that is not itself a
    // modifier. K and Shift+K would take ordinary typing away from other programs.
    void recordableCombinations_data()
    {
        QTest::addColumn<QKeyCombination>("combination");
        QTest::addColumn<bool>("recordable");
        QTest::newRow("Ctrl+Alt+K") << QKeyCombination(Qt::ControlModifier | Qt::AltModifier, Qt::Key_K) << true;
        QTest::newRow("Super+K") << QKeyCombination(Qt::MetaModifier, Qt::Key_K) << true;
        QTest::newRow("Alt+F5") << QKeyCombination(Qt::AltModifier, Qt::Key_F5) << true;
        QTest::newRow("K") << QKeyCombination(Qt::Key_K) << false;
        QTest::newRow("Shift+K") << QKeyCombination(Qt::ShiftModifier, Qt::Key_K) << false;
        QTest::newRow("Ctrl alone") << QKeyCombination(Qt::ControlModifier, Qt::Key_Control) << false;
    }

    void recordableCombinations()
    {
        QFETCH(QKeyCombination, combination);
        QFETCH(bool, recordable);
        QCOMPARE(GlobalHotKeys::isRecordable(combination), recordable);
    }

    // Raw key events of two grabs (keycode 65 with Control+Alt, keycode 27
    // with Control+Alt) and what fires.
    void releaseTracking_data()
    {
        QTest::addColumn<QList<Event>>("events");
        QTest::addColumn<QStringList>("fired");
        // Control is bit 4 and Alt is bit 8, so the mask is 12.
        const quint32 ca = 4 | 8;
        QTest::newRow("press and release") << QList<Event>{{true, 65, ca}, {false, 65, ca}} << QStringList{QStringLiteral("toggle")};
        // Auto-repeat sends further presses without a release between them; they must not add up
        // to more than one firing.
        QTest::newRow("held with auto-repeat")
            << QList<Event>{{true, 65, ca}, {true, 65, ca}, {true, 65, ca}, {false, 65, ca}} << QStringList{QStringLiteral("toggle")};
        // The release arrives with no modifiers at all and still fires, since the modifiers count
        // only when the key goes down.
        QTest::newRow("modifiers let go first")
            << QList<Event>{{true, 65, ca}, {false, 65, 0}} << QStringList{QStringLiteral("toggle")};
        QTest::newRow("a release without a press") << QList<Event>{{false, 65, ca}} << QStringList{};
        // Shift makes the mask 13 instead of 12. The press matches no grab, so nothing is armed
        // for the release to fire.
        QTest::newRow("other modifiers do not arm")
            << QList<Event>{{true, 65, ca | 1}, {false, 65, ca | 1}} << QStringList{};
        QTest::newRow("two presses, two actions")
            << QList<Event>{{true, 65, ca}, {false, 65, ca}, {true, 65, ca}, {false, 65, ca}}
            << QStringList{QStringLiteral("toggle"), QStringLiteral("toggle")};
        // Names come out in the order of the releases, 27 before 65, and not in that of the
        // presses.
        QTest::newRow("two hot keys interleaved")
            << QList<Event>{{true, 65, ca}, {true, 27, ca}, {false, 27, ca}, {false, 65, ca}}
            << QStringList{QStringLiteral("recognize"), QStringLiteral("toggle")};
    }

    void releaseTracking()
    {
        QFETCH(QList<Event>, events);
        QFETCH(QStringList, fired);
        HotKeyReleaseTracker tracker;
        tracker.setGrab(QStringLiteral("toggle"), {65, 4 | 8});
        tracker.setGrab(QStringLiteral("recognize"), {27, 4 | 8});
        QStringList actual;
        for (const Event &event : events) {
            if (event.press) {
                // The result of a press is left aside, as only releases may add to the fired
                // names.
                tracker.press(event.keycode, event.modifiers);
            } else if (const auto name = tracker.release(event.keycode)) {
                actual << *name;
            }
        }
        QCOMPARE(actual, fired);
    }

    void aRemovedGrabNoLongerFires()
    {
        HotKeyReleaseTracker tracker;
        tracker.setGrab(QStringLiteral("toggle"), {65, 12});
        tracker.press(65, 12);
        // Removed while its key is still down: the armed press must go along with the grab, or the
        // release below would fire a name that no longer exists.
        tracker.removeGrab(QStringLiteral("toggle"));
        QVERIFY(!tracker.release(65).has_value());
        QVERIFY(!tracker.press(65, 12).has_value());
    }

    void x11Modifiers()
    {
        QCOMPARE(X11HotKeyGrabber::modifierMask(Qt::ControlModifier | Qt::AltModifier), quint32(4 | 8));
        // Shift is bit 1 and the Meta key is bit 64, giving 65.
        QCOMPARE(X11HotKeyGrabber::modifierMask(Qt::ShiftModifier | Qt::MetaModifier), quint32(1 | 64));
        // Caps Lock (2) and Num Lock (16) do not count.
        QCOMPARE(X11HotKeyGrabber::relevantModifiers(4 | 8 | 2 | 16), quint32(4 | 8));
        // Letters map to the lower-case keysym: Qt's code for R is 0x52, while X11 names the
        // unshifted key 0x72.
        QCOMPARE(X11HotKeyGrabber::keysym(Qt::Key_R), quint32(0x72));
        QCOMPARE(X11HotKeyGrabber::keysym(Qt::Key_Space), quint32(0x20));
        QCOMPARE(X11HotKeyGrabber::keysym(Qt::Key_Left), quint32(0xff51));
        QCOMPARE(X11HotKeyGrabber::keysym(Qt::Key_Right), quint32(0xff53));
        // Function keys count up from F1 at 0xffbe, so F5 is 0xffbe + 4 = 0xffc2.
        QCOMPARE(X11HotKeyGrabber::keysym(Qt::Key_F5), quint32(0xffc2));
        // Zero is what X11 uses for "no symbol", so a key without a counterpart can be recognised.
        QCOMPARE(X11HotKeyGrabber::keysym(Qt::Key_unknown), quint32(0));
    }
};

ORVANE_TEST_GUILESS_MAIN(GlobalHotKeysTest)
#include "tst_globalhotkeys.moc"
