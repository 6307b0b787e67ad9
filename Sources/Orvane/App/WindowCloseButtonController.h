#pragma once

#include "State/WindowCloseBehavior.h"

#include <QObject>
#include <QPointer>
#include <QWindow>

#include <functional>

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
