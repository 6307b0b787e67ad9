#pragma once

#include "OrvaneCore/Support/CancellationToken.h"
#include "ViewModels/KeyboardShortcutSettingsModel.h"
#include "ViewModels/MusicServiceSettings.h"

#include <QObject>
#include <QVariantMap>
#include <QPointer>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

class AppState;
class DanmakuController;
class GlobalHotKeys;

// The settings page: the playback switches (automatic recognition, danmaku),
// what closing the main window does, the hot-key card, the two music-service
// rows with their withdrawal confirmations, and the status refresh that runs
// while the page is shown. Buttons start the central state's operations as
// tasks of their own that outlive the page; only the refresh belongs to it.
class SettingsPageModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the window's state binding")

    Q_PROPERTY(QString accountTitle READ accountTitle CONSTANT)
    Q_PROPERTY(QString playbackTitle READ playbackTitle CONSTANT)
    Q_PROPERTY(QString behaviorTitle READ behaviorTitle CONSTANT)
    Q_PROPERTY(QString musicServiceTitle READ musicServiceTitle CONSTANT)
    // Rows of the two playback switches and the close choice: symbol,
    // title, description and accessibility label.
    Q_PROPERTY(QVariantMap autoRecognitionRow READ autoRecognitionRow CONSTANT)
    Q_PROPERTY(QVariantMap danmakuRow READ danmakuRow CONSTANT)
    Q_PROPERTY(QVariantMap closeBehaviorRow READ closeBehaviorRow CONSTANT)
    Q_PROPERTY(bool autoRecognitionEnabled READ autoRecognitionEnabled NOTIFY autoRecognitionEnabledChanged)
    Q_PROPERTY(bool danmakuEnabled READ danmakuEnabled NOTIFY danmakuEnabledChanged)
    Q_PROPERTY(QStringList closeBehaviorChoices READ closeBehaviorChoices CONSTANT)
    // 0 "保留在菜单栏", 1 "退出应用", -1 for a stored text that is neither.
    Q_PROPERTY(int closeBehaviorIndex READ closeBehaviorIndex NOTIFY closeBehaviorChanged)
    // Under the close choice while the desktop shows no tray icon: keeping the
    // player in the tray needs one, and closing quits meanwhile. Else empty.
    Q_PROPERTY(QString closeBehaviorNote READ closeBehaviorNote NOTIFY closeBehaviorChanged)
    Q_PROPERTY(KeyboardShortcutSettingsModel *keyboardShortcuts READ keyboardShortcuts NOTIFY keyboardShortcutsChanged)
    Q_PROPERTY(MusicServiceRowModel *netEase READ netEase CONSTANT)
    Q_PROPERTY(MusicServiceRowModel *qqMusic READ qqMusic CONSTANT)
    Q_PROPERTY(bool isConfirmingNetEaseLogout READ isConfirmingNetEaseLogout NOTIFY confirmationChanged)
    Q_PROPERTY(bool isConfirmingQQMusicLogout READ isConfirmingQQMusicLogout NOTIFY confirmationChanged)
    Q_PROPERTY(QString logoutTitle READ logoutTitle NOTIFY confirmationChanged)
    Q_PROPERTY(QString logoutMessage READ logoutMessage CONSTANT)
    Q_PROPERTY(QString logoutCancelTitle READ logoutCancelTitle CONSTANT)
    Q_PROPERTY(QString logoutConfirmTitle READ logoutConfirmTitle CONSTANT)

public:
    explicit SettingsPageModel(AppState &appState, QObject *parent = nullptr);
    ~SettingsPageModel() override;

    // The process's danmaku controller and hot-key registry (the application's).
    void setDanmakuController(DanmakuController *danmaku);
    void setHotKeys(GlobalHotKeys *hotKeys);
    // Whether a tray icon is shown now (the application's tray); asked each
    // time the page appears. Until it is given the desktop counts as having one.
    void setTrayShown(std::function<bool()> trayShown);

    static QString accountTitle() { return QStringLiteral("账号"); }
    static QString playbackTitle() { return QStringLiteral("播放体验"); }
    static QString behaviorTitle() { return QStringLiteral("应用行为"); }
    static QString musicServiceTitle() { return QStringLiteral("音乐服务"); }
    static QVariantMap autoRecognitionRow();
    static QVariantMap danmakuRow();
    static QVariantMap closeBehaviorRow();
    bool autoRecognitionEnabled() const;
    bool danmakuEnabled() const;
    static QStringList closeBehaviorChoices();
    int closeBehaviorIndex() const;
    QString closeBehaviorNote() const;
    static QString noTrayNote();
    KeyboardShortcutSettingsModel *keyboardShortcuts() const { return m_keyboardShortcuts; }
    MusicServiceRowModel *netEase() const { return m_netEase; }
    MusicServiceRowModel *qqMusic() const { return m_qqMusic; }
    bool isConfirmingNetEaseLogout() const { return m_isConfirmingNetEaseLogout; }
    bool isConfirmingQQMusicLogout() const { return m_isConfirmingQQMusicLogout; }
    QString logoutTitle() const;
    static QString logoutMessage();
    static QString logoutCancelTitle() { return QStringLiteral("取消"); }
    static QString logoutConfirmTitle() { return QStringLiteral("解除授权"); }

    // One flip of a switch: its owner's setter, once.
    Q_INVOKABLE void setAutoRecognitionEnabled(bool enabled);
    Q_INVOKABLE void setDanmakuEnabled(bool enabled);
    // Writes "keepInMenuBar" (0) or "quitApplication" (1).
    Q_INVOKABLE void chooseCloseBehavior(int index);

    // The page was shown: one status refresh, cancelled by pageDisappeared().
    Q_INVOKABLE void pageAppeared();
    Q_INVOKABLE void pageDisappeared();

    // The open confirmation's buttons: "解除授权" withdraws that platform's
    // authorisation in a task of its own; "取消" only closes.
    Q_INVOKABLE void confirmLogout();
    Q_INVOKABLE void cancelLogout();

Q_SIGNALS:
    void autoRecognitionEnabledChanged();
    void danmakuEnabledChanged();
    void closeBehaviorChanged();
    void keyboardShortcutsChanged();
    void confirmationChanged();

private:
    void refreshRows();
    void setConfirming(bool *flag, bool value);

    QPointer<AppState> m_appState;
    QPointer<DanmakuController> m_danmaku;
    KeyboardShortcutSettingsModel *m_keyboardShortcuts = nullptr;
    MusicServiceRowModel *m_netEase = nullptr;
    MusicServiceRowModel *m_qqMusic = nullptr;
    bool m_isConfirmingNetEaseLogout = false;
    bool m_isConfirmingQQMusicLogout = false;
    std::optional<CancellationToken> m_refresh;
    std::function<bool()> m_trayShown;
    bool m_hasTray = true;
};
