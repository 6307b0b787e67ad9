/*
 * Supplies the fixed tables behind the global shortcuts: the list of actions, the name of each and
 * its default keys. A new action needs an entry in the list and in both switches, which have no
 * default case.
 */
#include "State/GlobalShortcutAction.h"

const QList<GlobalShortcutAction> &GlobalShortcutActions::all()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. The list is not derived from the enum: an action left out here still compiles.
    static const QList<GlobalShortcutAction> actions{GlobalShortcutAction::recognizeSong,
                                                     GlobalShortcutAction::togglePlayback,
                                                     GlobalShortcutAction::previousStation,
                                                     GlobalShortcutAction::nextStation};
    return actions;
}

QString GlobalShortcutActions::name(GlobalShortcutAction action)
{
    switch (action) {
    case GlobalShortcutAction::recognizeSong: return QStringLiteral("recognizeSong");
    case GlobalShortcutAction::togglePlayback: return QStringLiteral("togglePlayback");
    case GlobalShortcutAction::previousStation: return QStringLiteral("previousStation");
    case GlobalShortcutAction::nextStation: return QStringLiteral("nextStation");
    }
    // Each enumerator returns above; a value cast from outside the enum would be undefined
    // behaviour here.
    Q_UNREACHABLE();
}

QKeyCombination GlobalShortcutActions::defaultShortcut(GlobalShortcutAction action)
{
    const Qt::KeyboardModifiers controlOption = Qt::ControlModifier | Qt::AltModifier;
    switch (action) {
    case GlobalShortcutAction::recognizeSong: return QKeyCombination(controlOption, Qt::Key_R);
    case GlobalShortcutAction::togglePlayback: return QKeyCombination(controlOption, Qt::Key_Space);
    case GlobalShortcutAction::previousStation: return QKeyCombination(controlOption, Qt::Key_Left);
    case GlobalShortcutAction::nextStation: return QKeyCombination(controlOption, Qt::Key_Right);
    }
    Q_UNREACHABLE();
}
