#pragma once

#include <memory>

class AppState;
class MainWindowModel;
class QApplication;
class QQuickWindow;

// Starts the application: one instance per user, the QML engine and the main
// window. Returns the process exit code.
int runApplication(int argc, char *argv[]);

// What the entry sets up before the application object exists (the
// allocator's arenas, the log, the application's names) and on it once it
// exists (the look, the Chinese interface, the controls' style). The
// listening measure starts the same way.
void prepareProcess();
void prepareApplicationObject(QApplication &app);

// Everything the entry builds after the application object: the central
// state in production, the controllers (hot keys, tray, danmaku, update
// check, start-up actions, the close button), the QML engine and the main
// window with its start-up hooks. One per process.
class ApplicationSession
{
public:
    explicit ApplicationSession(QApplication &app);
    ~ApplicationSession();
    ApplicationSession(const ApplicationSession &) = delete;
    ApplicationSession &operator=(const ApplicationSession &) = delete;

    // Null when the main window could not be loaded.
    QQuickWindow *window() const;
    AppState &state();
    MainWindowModel &windowModel();

private:
    struct Parts;
    std::unique_ptr<Parts> m_parts;
};
