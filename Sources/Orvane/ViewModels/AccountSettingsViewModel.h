#pragma once

#include "Account/AccountState.h"
#include "ViewModels/PhoneCodeFormModel.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

class AppState;

// The account row of one account state: which row, its texts, its picture
// and whether the number-binding button shows.
struct AccountSettingsRow
{
    enum class Kind { guest, restoring, expired, account };

    Kind kind = Kind::guest;
    QString title;
    QString detail;
    // The round symbol tile of rows without a picture.
    QString placeholderSymbol;
    // account rows with a "wechat" identity: the picture (or its fallback symbol)
    bool showsAvatar = false;
    std::optional<QUrl> avatarURL;
    bool showsBindPhone = false;

    // Identities count by the exact provider text: the first "wechat" one
    // names the row and gives the picture, the first "phone" one the detail.
    static AccountSettingsRow make(const AccountState &state);
    bool operator==(const AccountSettingsRow &) const = default;
};

// The account row of the settings page and its number-binding sheet, drawn
// from the central state's account state.
class AccountSettingsViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the main window's state binding")

    // "guest", "restoring", "expired" or "account".
    Q_PROPERTY(QString rowKind READ rowKind NOTIFY rowChanged)
    Q_PROPERTY(QString title READ title NOTIFY rowChanged)
    Q_PROPERTY(QString detail READ detail NOTIFY rowChanged)
    Q_PROPERTY(QString placeholderSymbol READ placeholderSymbol NOTIFY rowChanged)
    Q_PROPERTY(bool showsAvatar READ showsAvatar NOTIFY rowChanged)
    Q_PROPERTY(QUrl avatarURL READ avatarURL NOTIFY rowChanged)
    Q_PROPERTY(bool showsBindPhone READ showsBindPhone NOTIFY rowChanged)
    Q_PROPERTY(QString restoringText READ restoringText CONSTANT)
    // The buttons' and the sheet's fixed texts: "login", "bindPhone",
    // "logout", "bindingTitle", "close".
    Q_PROPERTY(QVariantMap labels READ labels CONSTANT)
    Q_PROPERTY(bool showPhoneBinding READ showPhoneBinding NOTIFY showPhoneBindingChanged)
    // The binding sheet's form: set before the sheet opens, cleared after it
    // closed, so the sheet never sees it missing.
    Q_PROPERTY(PhoneCodeFormModel *phoneBindingForm READ phoneBindingForm NOTIFY phoneBindingFormChanged)

public:
    // `clock` drives the binding form (the system clock when none).
    explicit AccountSettingsViewModel(AppState &state, std::shared_ptr<const Clock> clock = nullptr,
                                      QObject *parent = nullptr);
    ~AccountSettingsViewModel() override;

    const AccountSettingsRow &row() const { return m_row; }
    QString rowKind() const;
    const QString &title() const { return m_row.title; }
    const QString &detail() const { return m_row.detail; }
    const QString &placeholderSymbol() const { return m_row.placeholderSymbol; }
    bool showsAvatar() const { return m_row.showsAvatar; }
    QUrl avatarURL() const { return m_row.avatarURL.value_or(QUrl()); }
    bool showsBindPhone() const { return m_row.showsBindPhone; }
    static QString restoringText() { return QStringLiteral("正在恢复登录…"); }
    static QVariantMap labels();
    bool showPhoneBinding() const { return m_showPhoneBinding; }
    PhoneCodeFormModel *phoneBindingForm() const { return m_phoneBindingForm.get(); }

    // "登录" of the guest and expired rows: opens the login sheet.
    Q_INVOKABLE void login();
    // "退出登录": at once, without a confirmation.
    Q_INVOKABLE void logout();
    // "绑定手机号" opens the sheet with a fresh form; "关闭", the form's
    // completion and the sheet's dismissal close it.
    Q_INVOKABLE void openPhoneBinding();
    Q_INVOKABLE void closePhoneBinding();

Q_SIGNALS:
    void rowChanged();
    void showPhoneBindingChanged();
    void phoneBindingFormChanged();

private:
    void refresh();

    QPointer<AppState> m_state;
    std::shared_ptr<const Clock> m_clock;
    AccountSettingsRow m_row;
    bool m_showPhoneBinding = false;
    std::unique_ptr<PhoneCodeFormModel> m_phoneBindingForm;
};
