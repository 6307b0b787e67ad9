/*
 * Converts the close-button choice to and from its stored text and works out which choice applies.
 * Reading never fails: a missing or unknown text falls back to hiding the window, while a missing
 * tray icon overrides even a stored choice.
 */
#include "State/WindowCloseBehavior.h"

QString WindowCloseBehaviors::toString(WindowCloseBehavior behavior)
{
    switch (behavior) {
    case WindowCloseBehavior::keepInMenuBar: return QStringLiteral("keepInMenuBar");
    case WindowCloseBehavior::quitApplication: return QStringLiteral("quitApplication");
    }
    Q_UNREACHABLE();
}

std::optional<WindowCloseBehavior> WindowCloseBehaviors::fromString(const QString &raw)
{
    if (raw == QStringLiteral("keepInMenuBar"))
        return WindowCloseBehavior::keepInMenuBar;
    if (raw == QStringLiteral("quitApplication"))
        return WindowCloseBehavior::quitApplication;
    return std::nullopt;
}

WindowCloseBehavior WindowCloseBehaviors::stored(const KeyValueStore &preferences)
{
    // A missing value becomes an empty string, which matches neither name, so both cases share the
    // last fallback.
    return fromString(preferences.stringValue(settingKey).value_or(QString())).value_or(WindowCloseBehavior::keepInMenuBar);
}

WindowCloseBehavior WindowCloseBehaviors::effective(WindowCloseBehavior chosen, bool trayIconShown)
{
    return trayIconShown ? chosen : WindowCloseBehavior::quitApplication;
}
