#pragma once

#include "Platform/GlobalHotKeys.h"
#include "Platform/HotKeyReleaseTracker.h"

#include <QAbstractNativeEventFilter>
#include <QHash>
#include <QList>

#include <memory>

// System-wide shortcuts on an X11 display: passive key grabs on the root
// window (one per state of the Caps Lock and Num Lock keys), caught in the
// application's native event filter. Detectable auto-repeat is switched on so
// that a held key sends one release.
class X11HotKeyGrabber final : public HotKeyGrabber, public QAbstractNativeEventFilter
{
public:
    // None when the application does not run on an X11 display.
    static std::unique_ptr<X11HotKeyGrabber> create();
    ~X11HotKeyGrabber() override;

    bool isSupported() const override { return true; }
    bool grab(const QString &name, QKeyCombination combination) override;
    void release(const QString &name) override;

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

    // The X11 modifier mask of a key combination's modifiers (Shift, Control,
    // Alt as Mod1, Meta as Mod4); and the same reduction for an event's state.
    static quint32 modifierMask(Qt::KeyboardModifiers modifiers);
    static quint32 relevantModifiers(quint32 state);
    // The X11 key symbol of a Qt key; 0 when there is none.
    static quint32 keysym(Qt::Key key);

private:
    X11HotKeyGrabber(void *display, void *connection);
    void ungrab(const HotKeyReleaseTracker::Grab &grab);

    void *m_display;    // Display *
    void *m_connection; // xcb_connection_t *
    quint32 m_root = 0;
    QHash<QString, HotKeyReleaseTracker::Grab> m_grabs;
    HotKeyReleaseTracker m_tracker;
};
