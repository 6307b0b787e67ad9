/*
 * Carries hot-key releases to the playback and recognition commands. Constructing the system
 * registrar declares the actions' names and default shortcuts; connectCommandHandler later
 * attaches a callback under each of the same names. A key release then runs that callback, which
 * goes through perform to the current handler.
 */
#include "App/GlobalShortcutController.h"

#include "Platform/GlobalHotKeys.h"

GlobalShortcutCommandHandling::~GlobalShortcutCommandHandling() = default;
GlobalShortcutRegistering::~GlobalShortcutRegistering() = default;

SystemGlobalShortcutRegistrar::SystemGlobalShortcutRegistrar(GlobalHotKeys &hotKeys)
    : m_hotKeys(hotKeys)
{
    for (const GlobalShortcutAction action : GlobalShortcutActions::all())
        m_hotKeys.declare(GlobalShortcutActions::name(action), GlobalShortcutActions::defaultShortcut(action));
}

void SystemGlobalShortcutRegistrar::registerKeyUpAction(const QString &name, std::function<void()> action)
{
    m_hotKeys.onKeyUp(name, std::move(action));
}

GlobalShortcutController::GlobalShortcutController(GlobalShortcutRegistering &registrar, QObject *parent)
    : QObject(parent)
    , m_registrar(registrar)
{
}

void GlobalShortcutController::connectCommandHandler(GlobalShortcutCommandHandling *handler, QObject *lifetime)
{
    m_handler = handler;
    m_handlerLifetime = lifetime;
    // A later call only swaps the target: the callbacks read m_handler at each release, so they
    // reach the new handler without a second registration.
    if (m_didRegisterHandlers)
        return;
    m_didRegisterHandlers = true;
    for (const GlobalShortcutAction action : GlobalShortcutActions::all()) {
        m_registrar.registerKeyUpAction(GlobalShortcutActions::name(action),
                                        [controller = QPointer<GlobalShortcutController>(this), action] {
                                            // The registrar holds this callback and may outlive
                                            // the controller, hence the weak pointer.
                                            if (controller)
                                                controller->perform(action);
                                        });
    }
}

void GlobalShortcutController::perform(GlobalShortcutAction action)
{
    // The raw handler pointer cannot show that its object is gone. The QPointer turns null when
    // the lifetime object is destroyed, and a null lifetime given at connection disables the
    // handler too.
    if (!m_handler || !m_handlerLifetime)
        return;
    switch (action) {
    case GlobalShortcutAction::recognizeSong: m_handler->startRecognition(); break;
    case GlobalShortcutAction::togglePlayback: m_handler->togglePlayback(); break;
    case GlobalShortcutAction::previousStation: m_handler->playPrevious(); break;
    case GlobalShortcutAction::nextStation: m_handler->playNext(); break;
    }
}
