#pragma once

#include <QKeyCombination>
#include <QList>
#include <QString>

// The four system-wide shortcuts, in registration order.
enum class GlobalShortcutAction { recognizeSong, togglePlayback, previousStation, nextStation };

namespace GlobalShortcutActions {
const QList<GlobalShortcutAction> &all();
// The hot key's name in the registry: "recognizeSong", "togglePlayback",
// "previousStation", "nextStation".
QString name(GlobalShortcutAction action);
// Control+Alt with R, Space, Left and Right.
QKeyCombination defaultShortcut(GlobalShortcutAction action);
} // namespace GlobalShortcutActions
