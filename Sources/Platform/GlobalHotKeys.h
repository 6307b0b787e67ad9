#pragma once

#include "OrvaneCore/Support/KeyValueStore.h"

#include <QHash>
#include <QKeyCombination>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

// Where a shortcut is caught system-wide. Each grab is identified by the hot
// key's name; the grabber reports a release of the grabbed combination.
class HotKeyGrabber : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // False when the desktop offers no system-wide grabs (Wayland).
    virtual bool isSupported() const = 0;
    // Grabs the combination for `name`, replacing any earlier grab of that
    // name. False when the desktop refused it (another program holds it).
    virtual bool grab(const QString &name, QKeyCombination combination) = 0;
    virtual void release(const QString &name) = 0;

Q_SIGNALS:
    // The key of a grabbed combination went up after that combination was
    // pressed: once per press, however long the key was held.
    void released(const QString &name);
};

// The system-wide hot keys: named shortcuts with defaults, the listener's own
// choices kept across launches in the preferences ("globalShortcut." + name,
// the combination's portable text; empty when cleared, absent for the
// default), and one key-up action per name. A shortcut in force that cannot
// be grabbed (another program holds it) stays the name's shortcut and is
// marked as held elsewhere until a later grab of that name succeeds; a
// desktop without grabs is reported once and changes nothing else. While the
// listener records a shortcut in one of our own windows the grabs are lifted
// (a grab takes the key from every window, ours included).
class GlobalHotKeys : public QObject
{
    Q_OBJECT
public:
    // Uses the grabber for the platform the application runs on.
    explicit GlobalHotKeys(KeyValueStore &preferences, QObject *parent = nullptr);
    GlobalHotKeys(KeyValueStore &preferences, std::unique_ptr<HotKeyGrabber> grabber, QObject *parent = nullptr);
    ~GlobalHotKeys() override;

    bool isSupported() const;

    // Declares a name with its default shortcut and grabs the shortcut in force.
    void declare(const QString &name, QKeyCombination defaultShortcut);
    // The shortcut in force: the listener's, else the default; none when cleared.
    std::optional<QKeyCombination> shortcut(const QString &name) const;
    // Records the listener's shortcut (none clears it) and grabs it at once.
    // False, with the previous shortcut kept, when another declared name
    // holds the combination or the desktop refused the grab.
    bool setShortcut(const QString &name, std::optional<QKeyCombination> combination);
    // Back to the defaults, in one step.
    void reset(const QStringList &names);

    // A combination a listener may record: a key that is not itself a
    // modifier, held with Control, Alt or Super (Shift alone is not enough).
    static bool isRecordable(QKeyCombination combination);

    // Lifts every grab until the matching resumeGrabs(); calls nest.
    void suspendGrabs();
    void resumeGrabs();
    bool areGrabsSuspended() const { return m_suspensions > 0; }

    // The name's shortcut in force could not be grabbed the last time it was
    // tried: another program holds it, so it does nothing.
    bool isHeldElsewhere(const QString &name) const { return m_heldElsewhere.contains(name); }

    // Runs `action` on the GUI thread whenever the hot key of `name` is released.
    void onKeyUp(const QString &name, std::function<void()> action);

    // The preference key under which a name's recorded shortcut is kept.
    static QString preferenceKey(const QString &name);

Q_SIGNALS:
    // A grab was refused or the desktop has none: the text says which.
    void unavailable(const QString &reason);
    // The shortcuts of these names changed (one signal per change or reset).
    void shortcutsChanged(const QStringList &names);
    // isHeldElsewhere() of this name changed.
    void heldElsewhereChanged(const QString &name);

private:
    // Grabs the name's shortcut in force; false when the desktop refused it.
    bool apply(const QString &name);
    void setHeldElsewhere(const QString &name, bool held);

    KeyValueStore &m_preferences;
    std::unique_ptr<HotKeyGrabber> m_grabber;
    QHash<QString, QKeyCombination> m_defaults;
    QHash<QString, QList<std::function<void()>>> m_actions;
    QSet<QString> m_heldElsewhere;
    bool m_reportedUnsupported = false;
    int m_suspensions = 0;
};
