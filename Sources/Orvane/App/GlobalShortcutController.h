#pragma once

#include "State/GlobalShortcutAction.h"

#include <QKeyCombination>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class GlobalHotKeys;

// Who carries out the shortcuts (the central state).
class GlobalShortcutCommandHandling
{
public:
    virtual ~GlobalShortcutCommandHandling();
    virtual void startRecognition() = 0;
    virtual void togglePlayback() = 0;
    virtual void playPrevious() = 0;
    virtual void playNext() = 0;
};

// Where key-up actions are registered, by hot-key name.
class GlobalShortcutRegistering
{
public:
    virtual ~GlobalShortcutRegistering();
    virtual void registerKeyUpAction(const QString &name, std::function<void()> action) = 0;
};

// The registry of the running desktop: declares each name with its default
// shortcut and acts on its key release.
class SystemGlobalShortcutRegistrar final : public GlobalShortcutRegistering
{
public:
    explicit SystemGlobalShortcutRegistrar(GlobalHotKeys &hotKeys);
    void registerKeyUpAction(const QString &name, std::function<void()> action) override;

private:
    GlobalHotKeys &m_hotKeys;
};

// Registers the four shortcuts once and forwards each key release to the
// current command handler, which it does not keep alive.
class GlobalShortcutController : public QObject
{
    Q_OBJECT
public:
    explicit GlobalShortcutController(GlobalShortcutRegistering &registrar, QObject *parent = nullptr);

    // Makes `handler` the target (held weakly: `lifetime` is the object whose
    // end ends it) and registers the shortcuts the first time only.
    void connectCommandHandler(GlobalShortcutCommandHandling *handler, QObject *lifetime);

    bool didRegisterHandlers() const { return m_didRegisterHandlers; }

private:
    void perform(GlobalShortcutAction action);

    GlobalShortcutRegistering &m_registrar;
    GlobalShortcutCommandHandling *m_handler = nullptr;
    QPointer<QObject> m_handlerLifetime;
    bool m_didRegisterHandlers = false;
};
