#pragma once

#include "OrvaneCore/Support/KeyValueStore.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWindow>

#include <functional>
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

// Takes over the close button of one window and carries out the behaviour in
// force at the moment of the click (the settings page may change it at any
// time). Uninstalling gives the button back its ordinary effect.
class WindowCloseButtonController : public QObject
{
    Q_OBJECT
public:
    using BehaviorSource = std::function<WindowCloseBehavior()>;

    // The two actions default to hiding the window and quitting the application.
    explicit WindowCloseButtonController(BehaviorSource behavior, std::function<void(QWindow *)> hideApplication = {},
                                         std::function<void()> terminateApplication = {}, QObject *parent = nullptr);
    ~WindowCloseButtonController() override;

    // A repeat install on the same window does nothing; another window moves it.
    void install(QWindow *window);
    void uninstall();
    QWindow *window() const { return m_window; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    BehaviorSource m_behavior;
    std::function<void(QWindow *)> m_hideApplication;
    std::function<void()> m_terminateApplication;
    QPointer<QWindow> m_window;
};
