#pragma once

#include <QHash>
#include <QString>

#include <optional>

// Turns the raw key events of grabbed combinations into one action per press:
// a press of a grabbed key with exactly its modifiers arms that hot key, and
// the next release of the key fires it, whatever modifiers are still down
// then (listeners let go of the keys in any order). Repeated presses while the
// key is held (auto-repeat) only arm it again, so a held key fires once.
class HotKeyReleaseTracker
{
public:
    struct Grab
    {
        quint32 keycode = 0;
        quint32 modifiers = 0; // already reduced to the modifiers that count
    };

    void setGrab(const QString &name, Grab grab);
    void removeGrab(const QString &name);

    // Answers the hot key the press belongs to, when any.
    std::optional<QString> press(quint32 keycode, quint32 modifiers);
    // Answers the hot key to fire, when the released key was armed.
    std::optional<QString> release(quint32 keycode);

private:
    QHash<QString, Grab> m_grabs;
    QHash<quint32, QString> m_armed; // keycode → hot key
};
