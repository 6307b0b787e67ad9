/*
 * Press stores the matching hot key under its keycode and release takes it out again, so modifiers
 * matter only on press.
 */
#include "Platform/HotKeyReleaseTracker.h"

void HotKeyReleaseTracker::setGrab(const QString &name, Grab grab)
{
    // Also disarms the name: a key held while its grab changes fires nothing on release.
    removeGrab(name);
    m_grabs.insert(name, grab);
}

void HotKeyReleaseTracker::removeGrab(const QString &name)
{
    m_grabs.remove(name);
    for (auto it = m_armed.begin(); it != m_armed.end();) {
        if (it.value() == name)
            it = m_armed.erase(it);
        else
            ++it;
    }
}

std::optional<QString> HotKeyReleaseTracker::press(quint32 keycode, quint32 modifiers)
{
    // If two names share a combination, the hash's unspecified order picks one.
    for (auto it = m_grabs.cbegin(); it != m_grabs.cend(); ++it) {
        if (it->keycode == keycode && it->modifiers == modifiers) {
            m_armed.insert(keycode, it.key());
            return it.key();
        }
    }
    return std::nullopt;
}

std::optional<QString> HotKeyReleaseTracker::release(quint32 keycode)
{
    const auto armed = m_armed.constFind(keycode);
    if (armed == m_armed.constEnd())
        return std::nullopt;
    // Copied first, because erasing invalidates the iterator.
    const QString name = *armed;
    m_armed.erase(armed);
    return name;
}
