/*
 * Named system-wide shortcuts are resolved here from a stored preference or a declared default,
 * then handed to a grabber chosen for the platform. Declaring, recording, resetting and resuming
 * all go through apply(), which looks up the shortcut in force and grabs or releases it; a release
 * reported by the grabber runs the actions registered under that name. The declared defaults
 * double as the list of known names, so conflict checks, suspension and resumption see a name only
 * once it is declared.
 */
#include "Platform/GlobalHotKeys.h"

#include "OrvaneCore/Support/Log.h"
#include "Platform/X11HotKeyGrabber.h"

#include <QGuiApplication>
#include <QKeySequence>

namespace {

// Stands in where the desktop has no system-wide grabs.
class UnsupportedHotKeyGrabber final : public HotKeyGrabber
{
public:
    bool isSupported() const override { return false; }
    bool grab(const QString &, QKeyCombination) override { return false; }
    void release(const QString &) override {}
};

// Never returns null, so the class can use its grabber unchecked: when create() yields nothing on
// X11, the fallback that refuses every grab takes over.
std::unique_ptr<HotKeyGrabber> platformGrabber()
{
    if (QGuiApplication::platformName() == QStringLiteral("xcb")) {
        if (auto grabber = X11HotKeyGrabber::create())
            return grabber;
    }
    return std::make_unique<UnsupportedHotKeyGrabber>();
}

} // namespace

GlobalHotKeys::GlobalHotKeys(KeyValueStore &preferences, QObject *parent)
    : GlobalHotKeys(preferences, platformGrabber(), parent)
{
}

GlobalHotKeys::GlobalHotKeys(KeyValueStore &preferences, std::unique_ptr<HotKeyGrabber> grabber, QObject *parent)
    : QObject(parent)
    , m_preferences(preferences)
    , m_grabber(std::move(grabber))
{
    connect(m_grabber.get(), &HotKeyGrabber::released, this, [this](const QString &name) {
        // A copy: an action may register further actions.
        const auto actions = m_actions.value(name);
        for (const auto &action : actions)
            action();
    });
}

GlobalHotKeys::~GlobalHotKeys() = default;

bool GlobalHotKeys::isSupported() const
{
    return m_grabber->isSupported();
}

QString GlobalHotKeys::preferenceKey(const QString &name)
{
    return QStringLiteral("globalShortcut.") + name;
}

void GlobalHotKeys::declare(const QString &name, QKeyCombination defaultShortcut)
{
    // Stored before apply(), which finds the default through shortcut().
    m_defaults.insert(name, defaultShortcut);
    apply(name);
}

std::optional<QKeyCombination> GlobalHotKeys::shortcut(const QString &name) const
{
    if (const auto stored = m_preferences.stringValue(preferenceKey(name))) {
        if (stored->isEmpty())
            return std::nullopt; // cleared by the listener
        // Only a sequence of one combination fits a grab: "Ctrl+K, Ctrl+C" has a count of 2, so it
        // is logged and the default below is used.
        const QKeySequence sequence = QKeySequence::fromString(*stored, QKeySequence::PortableText);
        if (sequence.count() == 1)
            return sequence[0];
        qCWarning(lcHotKeys) << "Ignoring an unreadable shortcut for" << name;
    }
    const auto found = m_defaults.constFind(name);
    if (found == m_defaults.constEnd())
        return std::nullopt;
    return *found;
}

bool GlobalHotKeys::setShortcut(const QString &name, std::optional<QKeyCombination> combination)
{
    // Clearing skips the conflict check; otherwise two cleared names would compare equal, both
    // being empty, and the second could not be cleared.
    if (combination) {
        for (auto declared = m_defaults.constBegin(); declared != m_defaults.constEnd(); ++declared) {
            if (declared.key() != name && shortcut(declared.key()) == combination)
                return false;
        }
    }
    const QString key = preferenceKey(name);
    const std::optional<QString> previous = m_preferences.stringValue(key);
    // Written before apply(), which reads the shortcut back from the preferences.
    m_preferences.setValue(key, combination ? QKeySequence(*combination).toString(QKeySequence::PortableText) : QString());
    if (!apply(name)) {
        // Restores the exact earlier state, removing the key if there was none, so that a default
        // does not turn into a recorded choice. The second apply() then tries to grab the earlier
        // shortcut again.
        if (previous)
            m_preferences.setValue(key, *previous);
        else
            m_preferences.removeValue(key);
        apply(name);
        return false;
    }
    Q_EMIT shortcutsChanged({name});
    return true;
}

void GlobalHotKeys::reset(const QStringList &names)
{
    for (const QString &name : names) {
        m_preferences.removeValue(preferenceKey(name));
        apply(name);
    }
    Q_EMIT shortcutsChanged(names);
}

bool GlobalHotKeys::isRecordable(QKeyCombination combination)
{
    // A press of Control alone can carry ControlModifier as well, so the modifier test below would
    // not be enough to turn it away.
    switch (combination.key()) {
    case Qt::Key_unknown:
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
        return false;
    default:
        break;
    }
    // Ctrl+Shift+P passes, Shift+P does not.
    return bool(combination.keyboardModifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
}

void GlobalHotKeys::suspendGrabs()
{
    // The count rises even without grab support, which keeps areGrabsSuspended() right; only the
    // step from 0 to 1 releases anything.
    if (m_suspensions++ > 0 || !m_grabber->isSupported())
        return;
    for (auto declared = m_defaults.constBegin(); declared != m_defaults.constEnd(); ++declared)
        m_grabber->release(declared.key());
}

void GlobalHotKeys::resumeGrabs()
{
    // A surplus call at zero is ignored, so the count cannot go negative. After two suspensions
    // the first call leaves 1, and the second reaches 0 and grabs again, including shortcuts
    // recorded in between.
    if (m_suspensions == 0 || --m_suspensions > 0)
        return;
    for (auto declared = m_defaults.constBegin(); declared != m_defaults.constEnd(); ++declared)
        apply(declared.key());
}

void GlobalHotKeys::onKeyUp(const QString &name, std::function<void()> action)
{
    m_actions[name].append(std::move(action));
}

// False only when a supported grabber refuses the combination, which makes setShortcut() roll
// back. Missing support, a suspension and a cleared shortcut count as success.
bool GlobalHotKeys::apply(const QString &name)
{
    if (!m_grabber->isSupported()) {
        if (!m_reportedUnsupported) {
            m_reportedUnsupported = true;
            const QString reason = QStringLiteral("This desktop offers no system-wide shortcuts (%1)")
                                       .arg(QGuiApplication::platformName());
            qCInfo(lcHotKeys).noquote() << reason;
            Q_EMIT unavailable(reason);
        }
        return true; // kept, to be used where grabs exist
    }
    // A shortcut recorded now is accepted untested; a refusal shows only in resumeGrabs(), with
    // the preference kept.
    if (m_suspensions > 0)
        return true; // grabbed when the recording ends
    const auto combination = shortcut(name);
    if (!combination) {
        m_grabber->release(name);
        setHeldElsewhere(name, false);
        return true;
    }
    if (!m_grabber->grab(name, *combination)) {
        const QString reason = QStringLiteral("The shortcut %1 for %2 is taken by another program")
                                   .arg(QKeySequence(*combination).toString(QKeySequence::PortableText), name);
        qCWarning(lcHotKeys).noquote() << reason;
        setHeldElsewhere(name, true);
        Q_EMIT unavailable(reason);
        return false;
    }
    setHeldElsewhere(name, false);
    return true;
}

void GlobalHotKeys::setHeldElsewhere(const QString &name, bool held)
{
    // Compared first, so that repeated attempts with the same outcome send no signal.
    if (held == m_heldElsewhere.contains(name))
        return;
    if (held)
        m_heldElsewhere.insert(name);
    else
        m_heldElsewhere.remove(name);
    Q_EMIT heldElsewhereChanged(name);
}
