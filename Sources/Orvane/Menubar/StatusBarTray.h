#pragma once

#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QSystemTrayIcon>

#include <memory>

class StatusBarController;
class UpdateCheck;

// The application's item in the desktop's tray: an icon whose menu offers the
// title, the strip's commands, "检查更新..." (when an update check is given)
// and "退出", and whose click opens the strip window next to it
// (StatusBarStripPlacement). The open strip holds the pointer and the
// keyboard like a menu: Escape, a click outside it and a click on the icon
// close it. Without a tray on the desktop nothing is shown.
class StatusBarTray : public QObject
{
    Q_OBJECT
public:
    StatusBarTray(StatusBarController &controller, QQmlEngine &engine, UpdateCheck *updateCheck,
                  QObject *parent = nullptr);
    ~StatusBarTray() override;

    // Shows the tray item once; false when the desktop has no tray.
    bool install();
    bool isInstalled() const { return m_icon != nullptr; }
    // Whether an icon stands in a tray now, to bring the window back; a tray
    // that appeared since the last try gets the icon first.
    bool isShown();
    // The item's menu, made on first use.
    QMenu *menu();
    QQuickWindow *stripWindow() const { return m_strip; }
    // Opens the strip window beside the icon's rectangle on the screen (an
    // empty one at the pointer's position), or closes it when open.
    void toggleStrip(const QRect &icon);
    void closeStrip();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refreshMenu();
    void holdInput();

    StatusBarController &m_controller;
    QQmlEngine &m_engine;
    QPointer<UpdateCheck> m_updateCheck;
    std::unique_ptr<QMenu> m_menu;
    std::unique_ptr<QSystemTrayIcon> m_icon;
    QPointer<QQuickWindow> m_strip;
    QAction *m_title = nullptr;
    QAction *m_favorite = nullptr;
    QAction *m_playPause = nullptr;
};
