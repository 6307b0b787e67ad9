/*
 * Registers shortcuts with the X server as key grabs and turns the key events that come back into
 * released() signals. grab() translates a Qt combination into a keycode and modifier mask, then
 * records it both in m_grabs, for ungrabbing, and in m_tracker, which matches events to names; the
 * two must change together. The event filter passes presses and releases to the tracker and emits
 * the signal on release. Xlib and xcb calls both use the handles of the application's own display
 * connection.
 */
#include "Platform/X11HotKeyGrabber.h"

#include "OrvaneCore/Support/Log.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <xcb/xcb.h>

namespace {

// The lock keys whose state must not change what a shortcut does.
constexpr quint32 lockMasks[] = {0, XCB_MOD_MASK_LOCK, XCB_MOD_MASK_2, XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2};
constexpr quint32 countedMasks = XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_4;

Display *display(void *handle)
{
    return static_cast<Display *>(handle);
}

xcb_connection_t *connection(void *handle)
{
    return static_cast<xcb_connection_t *>(handle);
}

} // namespace

std::unique_ptr<X11HotKeyGrabber> X11HotKeyGrabber::create()
{
    // There is no X11 interface before the application object exists or on another platform such
    // as Wayland.
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->display() || !x11->connection())
        return nullptr;
    // The constructor is private, so std::make_unique cannot be used.
    return std::unique_ptr<X11HotKeyGrabber>(new X11HotKeyGrabber(x11->display(), x11->connection()));
}

X11HotKeyGrabber::X11HotKeyGrabber(void *displayHandle, void *connectionHandle)
    : m_display(displayHandle)
    , m_connection(connectionHandle)
{
    m_root = quint32(DefaultRootWindow(display(m_display)));
    Bool supported = False;
    // By default X repeats a held key as pairs of release and press, and each such release could
    // trigger the shortcut again.
    XkbSetDetectableAutoRepeat(display(m_display), True, &supported);
    if (!supported)
        qCWarning(lcHotKeys) << "The X server cannot report held keys once; a held shortcut may act repeatedly";
    QCoreApplication::instance()->installNativeEventFilter(this);
}

X11HotKeyGrabber::~X11HotKeyGrabber()
{
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
    for (const auto &grabbed : std::as_const(m_grabs))
        ungrab(grabbed);
    xcb_flush(connection(m_connection));
}

quint32 X11HotKeyGrabber::modifierMask(Qt::KeyboardModifiers modifiers)
{
    quint32 mask = 0;
    if (modifiers & Qt::ShiftModifier)
        mask |= XCB_MOD_MASK_SHIFT;
    if (modifiers & Qt::ControlModifier)
        mask |= XCB_MOD_MASK_CONTROL;
    if (modifiers & Qt::AltModifier)
        mask |= XCB_MOD_MASK_1;
    if (modifiers & Qt::MetaModifier)
        mask |= XCB_MOD_MASK_4;
    return mask;
}

// Drops the lock keys and mouse buttons so that an event's state can equal a mask from
// modifierMask(). Control, Shift and Caps Lock give 0x07, and masking with 0x4d leaves 0x05,
// Control and Shift.
quint32 X11HotKeyGrabber::relevantModifiers(quint32 state)
{
    return state & countedMasks;
}

quint32 X11HotKeyGrabber::keysym(Qt::Key key)
{
    // Letters come first because the next range covers them too and would give the upper-case
    // symbol. Key_C is 2 after Key_A, so it becomes 0x63.
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return quint32(key - Qt::Key_A) + 0x61; // the lower-case letter's symbol
    if (key >= Qt::Key_Space && key <= Qt::Key_AsciiTilde)
        return quint32(key); // Latin-1 symbols equal their code
    // The function key symbols are consecutive: F5 gives 4 + 0xffbe = 0xffc2.
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
        return quint32(key - Qt::Key_F1) + 0xffbe;
    switch (key) {
    case Qt::Key_Left: return 0xff51;
    case Qt::Key_Up: return 0xff52;
    case Qt::Key_Right: return 0xff53;
    case Qt::Key_Down: return 0xff54;
    case Qt::Key_Home: return 0xff50;
    case Qt::Key_End: return 0xff57;
    case Qt::Key_PageUp: return 0xff55;
    case Qt::Key_PageDown: return 0xff56;
    case Qt::Key_Insert: return 0xff63;
    case Qt::Key_Delete: return 0xffff;
    case Qt::Key_Backspace: return 0xff08;
    case Qt::Key_Tab: return 0xff09;
    case Qt::Key_Return: return 0xff0d;
    case Qt::Key_Enter: return 0xff8d;
    case Qt::Key_Escape: return 0xff1b;
    case Qt::Key_MediaPlay: return 0x1008ff14;
    case Qt::Key_MediaPrevious: return 0x1008ff16;
    case Qt::Key_MediaNext: return 0x1008ff17;
    // Zero makes grab() refuse the shortcut.
    default: return 0;
    }
}

bool X11HotKeyGrabber::grab(const QString &name, QKeyCombination combination)
{
    // The old grab goes first, so when the new combination cannot be grabbed the name is left with
    // no shortcut at all.
    release(name);
    const quint32 symbol = keysym(combination.key());
    // XKeysymToKeycode also returns 0 when no key produces the symbol, so both cases end in the
    // same refusal.
    const KeyCode keycode = symbol ? XKeysymToKeycode(display(m_display), symbol) : 0;
    if (keycode == 0) {
        qCWarning(lcHotKeys) << "No key on this keyboard for the shortcut of" << name;
        return false;
    }
    const HotKeyReleaseTracker::Grab wanted{keycode, modifierMask(combination.keyboardModifiers())};
    bool refused = false;
    for (const quint32 locks : lockMasks) {
        // Not owner events: the keys reach the root window even when one of
        // our own windows has the focus, so a shortcut works there too.
        const xcb_void_cookie_t cookie =
            xcb_grab_key_checked(connection(m_connection), 0, m_root, quint16(wanted.modifiers | locks),
                                 xcb_keycode_t(keycode), XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        // Waits for the server's answer, so a refusal, typically because another client holds the
        // combination, is known before grab() returns. The caller owns the error and must free it.
        if (xcb_generic_error_t *error = xcb_request_check(connection(m_connection), cookie)) {
            refused = true;
            free(error);
        }
    }
    // All lock states or none: a partial grab would make the shortcut depend on Caps Lock or Num
    // Lock. Ungrabbing a combination that was refused has no effect.
    if (refused) {
        ungrab(wanted);
        xcb_flush(connection(m_connection));
        return false;
    }
    m_grabs.insert(name, wanted);
    m_tracker.setGrab(name, wanted);
    return true;
}

void X11HotKeyGrabber::release(const QString &name)
{
    const auto found = m_grabs.constFind(name);
    if (found == m_grabs.constEnd())
        return;
    // Done before the erase below, which invalidates the iterator.
    ungrab(*found);
    // xcb buffers requests; without the flush the key could stay grabbed until something else is
    // sent.
    xcb_flush(connection(m_connection));
    m_grabs.erase(found);
    m_tracker.removeGrab(name);
}

void X11HotKeyGrabber::ungrab(const HotKeyReleaseTracker::Grab &grabbed)
{
    // X treats each lock state as a separate grab, so this must go through the same masks as
    // grab().
    for (const quint32 locks : lockMasks)
        xcb_ungrab_key(connection(m_connection), xcb_keycode_t(grabbed.keycode), m_root,
                       quint16(grabbed.modifiers | locks));
}

bool X11HotKeyGrabber::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    if (eventType != "xcb_generic_event_t" || m_grabs.isEmpty())
        return false;
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    // The top bit only marks events sent by another client, so it is masked out before the type is
    // compared.
    const quint8 type = event->response_type & 0x7f;
    if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE)
        return false;
    // xcb defines the release event as the same structure as the press event, so one cast serves
    // both.
    const auto *key = reinterpret_cast<const xcb_key_press_event_t *>(event);
    if (key->event != m_root)
        return false; // a key event of one of our own windows
    // Returning true keeps a matched press from Qt; the signal waits for the release.
    if (type == XCB_KEY_PRESS)
        return m_tracker.press(key->detail, relevantModifiers(key->state)).has_value();
    // Only the keycode is passed on, because the modifiers may be let go before the key itself.
    if (const auto name = m_tracker.release(key->detail)) {
        Q_EMIT released(*name);
        return true;
    }
    return false;
}
