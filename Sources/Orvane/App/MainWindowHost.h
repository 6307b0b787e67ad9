#pragma once

#include <QQmlApplicationEngine>
#include <QQuickWindow>

class DanmakuController;
class MainWindowModel;
class UpdateCheck;

namespace MainWindowHost {

// Prepares the engine for the application's views: the symbol images, the
// QML module and the Chinese interface (InterfaceLanguage). Safe to call
// more than once.
void prepareEngine(QQmlApplicationEngine &engine);
// Loads the main window for `model`; none when the view failed to load.
QQuickWindow *load(QQmlApplicationEngine &engine, MainWindowModel &model, UpdateCheck *updateCheck = nullptr,
                   DanmakuController *danmaku = nullptr);
// Shows the window again (restored when minimised or hidden) and raises it.
void bringForward(QQuickWindow *window);

} // namespace MainWindowHost
