#pragma once

#include "OrvaneCore/Support/KeyValueStore.h"

#include <QString>

#include <optional>

// What the main window's close button does: hide the window while playback,
// the tray item and the process go on, or quit the application.
enum class WindowCloseBehavior { keepInMenuBar, quitApplication };

namespace WindowCloseBehaviors {
inline const QString settingKey = QStringLiteral("window.closeBehavior");
QString toString(WindowCloseBehavior behavior); // "keepInMenuBar", "quitApplication"
std::optional<WindowCloseBehavior> fromString(const QString &raw);
// The stored choice; a missing value, a value of another type or any other
// text means keepInMenuBar.
WindowCloseBehavior stored(const KeyValueStore &preferences);
// What the close button does now: the window is hidden only while a tray icon
// is there to bring it back; without one, closing quits, so that no player
// goes on without a window to reach it by.
WindowCloseBehavior effective(WindowCloseBehavior chosen, bool trayIconShown);
} // namespace WindowCloseBehaviors
