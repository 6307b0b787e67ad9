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
    return QStringLiteral("KeyboardShortcuts_") + name;
}

void GlobalHotKeys::declare(const QString &name, QKeyCombination defaultShortcut)
{
    m_defaults.insert(name, defaultShortcut);
    apply(name);
}

std::optional<QKeyCombination> GlobalHotKeys::shortcut(const QString &name) const
{
    if (const auto stored = m_preferences.stringValue(preferenceKey(name))) {
        if (stored->isEmpty())
            return std::nullopt; // cleared by the listener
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

void GlobalHotKeys::setShortcut(const QString &name, std::optional<QKeyCombination> combination)
{
    m_preferences.setValue(preferenceKey(name),
                           combination ? QKeySequence(*combination).toString(QKeySequence::PortableText) : QString());
    apply(name);
}

void GlobalHotKeys::reset(const QStringList &names)
{
    for (const QString &name : names) {
        m_preferences.removeValue(preferenceKey(name));
        apply(name);
    }
}

void GlobalHotKeys::onKeyUp(const QString &name, std::function<void()> action)
{
    m_actions[name].append(std::move(action));
}

void GlobalHotKeys::apply(const QString &name)
{
    if (!m_grabber->isSupported()) {
        if (!m_reportedUnsupported) {
            m_reportedUnsupported = true;
            const QString reason = QStringLiteral("This desktop offers no system-wide shortcuts (%1)")
                                       .arg(QGuiApplication::platformName());
            qCInfo(lcHotKeys).noquote() << reason;
            Q_EMIT unavailable(reason);
        }
        return;
    }
    const auto combination = shortcut(name);
    if (!combination) {
        m_grabber->release(name);
        return;
    }
    if (!m_grabber->grab(name, *combination)) {
        const QString reason = QStringLiteral("The shortcut %1 for %2 is taken by another program")
                                   .arg(QKeySequence(*combination).toString(QKeySequence::PortableText), name);
        qCWarning(lcHotKeys).noquote() << reason;
        Q_EMIT unavailable(reason);
    }
}
