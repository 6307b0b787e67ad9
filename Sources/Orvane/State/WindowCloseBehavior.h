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
} // namespace WindowCloseBehaviors
