/*
 * Backs the settings page: two music-service rows, the auto-recognition and danmaku switches, the
 * close-behaviour choice and the logout confirmation. Values are read from the central state, the
 * danmaku controller and the stored defaults, and changes are written back there. The service rows
 * are rebuilt whenever one of the connected central-state signals fires. Authorisation and logout
 * run as tasks independent of the page, while the status refresh is tied to a token that ends with
 * the page's visit.
 */
#include "ViewModels/SettingsPageModel.h"

#include "State/WindowCloseBehavior.h"
#include "Danmaku/DanmakuController.h"
#include "Platform/GlobalHotKeys.h"
#include "State/AppState.h"

#include <utility>

namespace {

using Operation = QCoro::Task<void> (AppState::*)();

// A central-state operation in a task of its own: it runs to its end
// whatever becomes of the page.
QCoro::Task<void> detached(QPointer<AppState> state, Operation operation)
{
    // The pointer is tested once, before the operation starts. Both arguments are held by value in
    // the coroutine, so it needs nothing from the page.
    if (state)
        co_await ((*state).*operation)();
}

QCoro::Task<void> refreshStatuses(QPointer<AppState> state, CancellationToken token)
{
    if (state)
        co_await state->refreshMusicServiceAuthorizationStatuses(token);
}

QVariantMap settingRow(const QString &symbol, const QString &title, const QString &description,
                       const QString &accessibilityLabel)
{
    return {{QStringLiteral("symbol"), symbol},
            {QStringLiteral("title"), title},
            {QStringLiteral("description"), description},
            {QStringLiteral("accessibilityLabel"), accessibilityLabel}};
}

} // namespace

SettingsPageModel::SettingsPageModel(AppState &appState, QObject *parent)
    : QObject(parent)
    , m_appState(&appState)
{
    // The authorise and refresh callbacks capture this guarded pointer instead of the page, so
    // they do nothing once the central state is gone. The third callback only asks for
    // confirmation; the logout itself starts in confirmLogout().
    const QPointer<AppState> state(&appState);
    m_netEase = new MusicServiceRowModel(
        QStringLiteral("网易云音乐"), QStringLiteral("NetEaseLogo"),
        {[state] { detached(state, &AppState::authorizeNetEaseFromSettings); },
         [state] { detached(state, &AppState::refreshNetEaseAuthorizationStatusFromSettings); },
         [this] { setConfirming(&m_isConfirmingNetEaseLogout, true); }},
        this);
    m_qqMusic = new MusicServiceRowModel(
        QStringLiteral("QQ 音乐"), QStringLiteral("QQMusicLogo"),
        {[state] { detached(state, &AppState::authorizeQQMusicFromSettings); },
         [state] { detached(state, &AppState::refreshQQMusicAuthorizationStatusFromSettings); },
         [this] { setConfirming(&m_isConfirmingQQMusicLogout, true); }},
        this);

    // The braced list compiles only while all its signals share one member-pointer type. The
    // billing identity belongs here because refreshRows() passes its presence to both rows.
    for (auto signal : {&AppState::netEaseAuthorizationStatusChanged, &AppState::netEaseAuthorizationStatusErrorChanged,
                        &AppState::netEaseAuthorizationPromptChanged, &AppState::isStartingNetEaseAuthorizationChanged,
                        &AppState::qqMusicAuthorizationStatusChanged, &AppState::qqMusicAuthorizationStatusErrorChanged,
                        &AppState::qqMusicAuthorizationPromptChanged, &AppState::isStartingQQMusicAuthorizationChanged,
                        &AppState::billingIdentityChanged})
        connect(&appState, signal, this, &SettingsPageModel::refreshRows);
    connect(&appState, &AppState::autoRecognitionEnabledChanged, this,
            &SettingsPageModel::autoRecognitionEnabledChanged);
    // The signals report later changes only, so the rows get their first state here, after both
    // have been created.
    refreshRows();
}

SettingsPageModel::~SettingsPageModel()
{
    // Cancels a status refresh still running when the page is destroyed while shown.
    pageDisappeared();
}

void SettingsPageModel::setDanmakuController(DanmakuController *danmaku)
{
    // Without this, switching the former controller would keep announcing a change of a value now
    // read from the new one.
    if (m_danmaku)
        disconnect(m_danmaku, nullptr, this, nullptr);
    m_danmaku = danmaku;
    if (danmaku)
        connect(danmaku, &DanmakuController::isEnabledChanged, this, &SettingsPageModel::danmakuEnabledChanged);
    // Sent even for a null controller, since danmakuEnabled() then reads false.
    Q_EMIT danmakuEnabledChanged();
}

void SettingsPageModel::setHotKeys(GlobalHotKeys *hotKeys)
{
    // Deleting null is harmless, so the first call needs no check. Passing null leaves the page
    // without a shortcut model.
    delete m_keyboardShortcuts;
    m_keyboardShortcuts = hotKeys ? new KeyboardShortcutSettingsModel(*hotKeys, this) : nullptr;
    Q_EMIT keyboardShortcutsChanged();
}

void SettingsPageModel::setTrayShown(std::function<bool()> trayShown)
{
    // Only stored here; pageAppeared() asks it, so a tray that comes or goes while the page is
    // shown is noticed at the next appearance.
    m_trayShown = std::move(trayShown);
}

QVariantMap SettingsPageModel::autoRecognitionRow()
{
    return settingRow(QStringLiteral("waveform.badge.magnifyingglass"), QStringLiteral("自动识曲"),
                      QStringLiteral("手动识曲后，根据歌词进度自动识别后续歌曲"), QStringLiteral("自动识曲全局开关"));
}

QVariantMap SettingsPageModel::danmakuRow()
{
    return settingRow(QStringLiteral("text.bubble.fill"), QStringLiteral("弹幕"),
                      QStringLiteral("关闭后不显示、接收或发送弹幕"), QStringLiteral("弹幕全局开关"));
}

QVariantMap SettingsPageModel::closeBehaviorRow()
{
    return settingRow(QStringLiteral("menubar.rectangle"), QStringLiteral("关闭主窗口时"),
                      QStringLiteral("保留在菜单栏可继续播放，并随时从菜单栏返回主窗口"), QString());
}

bool SettingsPageModel::autoRecognitionEnabled() const
{
    return m_appState && m_appState->autoRecognitionEnabled();
}

bool SettingsPageModel::danmakuEnabled() const
{
    return m_danmaku && m_danmaku->isEnabled();
}

QStringList SettingsPageModel::closeBehaviorChoices()
{
    // The order is fixed by closeBehaviorIndex() and chooseCloseBehavior(): 0 keeps the app in the
    // menu bar, 1 quits.
    return {QStringLiteral("保留在菜单栏"), QStringLiteral("退出应用")};
}

int SettingsPageModel::closeBehaviorIndex() const
{
    if (!m_appState)
        return -1;
    // Nothing stored reads as keepInMenuBar and gives index 0. A stored text that matches neither
    // behaviour fails both comparisons and gives -1.
    const QString raw = m_appState->userDefaults()
                            .stringValue(WindowCloseBehaviors::settingKey)
                            .value_or(WindowCloseBehaviors::toString(WindowCloseBehavior::keepInMenuBar));
    if (raw == WindowCloseBehaviors::toString(WindowCloseBehavior::keepInMenuBar))
        return 0;
    if (raw == WindowCloseBehaviors::toString(WindowCloseBehavior::quitApplication))
        return 1;
    return -1; // left as stored until the listener picks a segment
}

QString SettingsPageModel::closeBehaviorNote() const
{
    return m_hasTray ? QString() : noTrayNote();
}

QString SettingsPageModel::noTrayNote()
{
    return QStringLiteral("保留在菜单栏需要系统托盘；当前桌面没有托盘，关闭主窗口将退出应用");
}

QString SettingsPageModel::logoutTitle() const
{
    // The NetEase title is also what is returned while no confirmation is open.
    return m_isConfirmingQQMusicLogout ? QStringLiteral("解除 QQ 音乐授权？") : QStringLiteral("解除网易云音乐授权？");
}

QString SettingsPageModel::logoutMessage()
{
    return QStringLiteral("只解除鸥帆 FM 在本机使用该账号的授权，不会删除平台中的歌曲、喜欢或歌单。");
}

void SettingsPageModel::setAutoRecognitionEnabled(bool enabled)
{
    // No signal is sent from here; the page's own one is forwarded from the central state's change
    // signal.
    if (m_appState)
        m_appState->setAutoRecognitionEnabled(enabled);
}

void SettingsPageModel::setDanmakuEnabled(bool enabled)
{
    if (m_danmaku)
        m_danmaku->setEnabled(enabled);
}

void SettingsPageModel::chooseCloseBehavior(int index)
{
    // Also turns away the -1 that closeBehaviorIndex() can return, so a stored value is never
    // overwritten without a real choice.
    if (!m_appState || index < 0 || index > 1)
        return;
    const auto behavior = index == 0 ? WindowCloseBehavior::keepInMenuBar : WindowCloseBehavior::quitApplication;
    m_appState->userDefaults().setValue(WindowCloseBehaviors::settingKey, WindowCloseBehaviors::toString(behavior));
    Q_EMIT closeBehaviorChanged();
}

void SettingsPageModel::pageAppeared()
{
    // Ends the refresh of an earlier appearance first, so that at most one uncancelled refresh
    // belongs to the page.
    pageDisappeared();
    // With no tray function set, a tray is assumed. If m_hasTray was true and the function now
    // returns false, the exchange yields true, the two differ, and the signal makes
    // closeBehaviorNote() be read again with its warning.
    const bool hasTray = !m_trayShown || m_trayShown();
    if (std::exchange(m_hasTray, hasTray) != hasTray)
        Q_EMIT closeBehaviorChanged();
    m_refresh = CancellationToken();
    refreshStatuses(m_appState, *m_refresh);
}

void SettingsPageModel::pageDisappeared()
{
    if (m_refresh)
        m_refresh->cancel();
    // The reset makes a second call do nothing, which pageAppeared() and the destructor rely on.
    m_refresh.reset();
}

void SettingsPageModel::confirmLogout()
{
    const QPointer<AppState> state = m_appState;
    if (m_isConfirmingNetEaseLogout)
        detached(state, &AppState::logoutNetEase);
    else if (m_isConfirmingQQMusicLogout)
        detached(state, &AppState::logoutQQMusic);
    // Clears the flags only after they have chosen the service above. With neither set, no logout
    // starts.
    cancelLogout();
}

void SettingsPageModel::cancelLogout()
{
    m_isConfirmingNetEaseLogout = false;
    m_isConfirmingQQMusicLogout = false;
    Q_EMIT confirmationChanged();
}

void SettingsPageModel::refreshRows()
{
    if (!m_appState)
        return;
    const AppState &state = *m_appState;
    const bool hasIdentity = state.billingIdentity().has_value();
    const auto &netEase = state.netEaseAuthorizationStatus();
    // A missing status is passed as three values: not present, not authorised, no display name.
    // The first one keeps it apart from a status that is present but says unauthorised.
    m_netEase->setState(MusicServiceRowState::make(
        {netEase.has_value(), netEase && netEase->authorized, netEase ? netEase->displayName : std::nullopt,
         state.netEaseAuthorizationStatusError(), state.netEaseAuthorizationPrompt().has_value(),
         state.isStartingNetEaseAuthorization(), hasIdentity}));
    const auto &qqMusic = state.qqMusicAuthorizationStatus();
    m_qqMusic->setState(MusicServiceRowState::make(
        {qqMusic.has_value(), qqMusic && qqMusic->authorized, qqMusic ? qqMusic->displayName : std::nullopt,
         state.qqMusicAuthorizationStatusError(), state.qqMusicAuthorizationPrompt().has_value(),
         state.isStartingQQMusicAuthorization(), hasIdentity}));
}

// `flag` points at one of the two members cleared here, so it has to be written after them; the
// other way round the request would be erased.
void SettingsPageModel::setConfirming(bool *flag, bool value)
{
    // One confirmation at a time: the newer replaces the other.
    m_isConfirmingNetEaseLogout = false;
    m_isConfirmingQQMusicLogout = false;
    *flag = value;
    Q_EMIT confirmationChanged();
}
