#pragma once

#include "OrvaneCore/Support/CancellationToken.h"
#include "ViewModels/PhoneCodeFormModel.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>

class AppState;
class DesktopServices;

// The login sheet, made afresh for each opening of the login dialog: the
// WeChat QR panel or the phone-code form, the consent links, help and close.
// It starts a WeChat attempt by itself whenever the WeChat panel is shown
// and none is under way (on opening and on each switch back); a switch to the
// phone form or closing the sheet stops the attempt, so no later answer of it
// is published.
class LoginViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the main window for each opening of the login dialog")

    Q_PROPERTY(bool usePhone READ usePhone NOTIFY usePhoneChanged)
    // The WeChat panel: "web" (the challenge's page), "connecting" or "retry"
    // (the error text, if any, and the retry button).
    Q_PROPERTY(QString weChatPanel READ weChatPanel NOTIFY weChatChanged)
    Q_PROPERTY(QUrl challengePageURL READ challengePageURL NOTIFY weChatChanged)
    Q_PROPERTY(QString errorText READ errorText NOTIFY weChatChanged)
    // The phone-code form while the phone mode is shown: set before the
    // mode turns on, cleared after it turned off, so a view bound to the
    // mode never sees the form missing.
    Q_PROPERTY(PhoneCodeFormModel *phoneForm READ phoneForm NOTIFY phoneFormChanged)
    Q_PROPERTY(QString switchTitle READ switchTitle NOTIFY usePhoneChanged)
    // The sheet's fixed texts: "title", "connecting", "retry", "consentLead",
    // "terms", "and", "privacy", "helpName", "closeName", "closeTooltip".
    Q_PROPERTY(QVariantMap labels READ labels CONSTANT)
    // The WeChat login page's view, loaded by file name while shown (its
    // `url` is the challenge's page).
    Q_PROPERTY(QString webViewSource READ webViewSource CONSTANT)
    // After help found no mail program: the support address to copy.
    Q_PROPERTY(bool showsHelpAddress READ showsHelpAddress NOTIFY helpAddressChanged)
    Q_PROPERTY(QString helpAddressText READ helpAddressText CONSTANT)

public:
    // Links and the help mail go to `desktop`.
    LoginViewModel(AppState &state, std::shared_ptr<DesktopServices> desktop, std::shared_ptr<const Clock> clock = nullptr,
                   QObject *parent = nullptr);
    ~LoginViewModel() override;

    bool usePhone() const { return m_usePhone; }
    QString weChatPanel() const;
    QUrl challengePageURL() const;
    QString errorText() const;
    PhoneCodeFormModel *phoneForm() const { return m_phoneForm.get(); }
    QString switchTitle() const;
    static QVariantMap labels();
    // Empty when the login pages' library cannot be opened.
    static QString webViewSource();

    // "mailto:" + the support address + "?subject=" + the encoded subject.
    static QString helpLink();
    bool showsHelpAddress() const { return m_showsHelpAddress; }
    // "未能打开邮件程序。登录遇到问题，请发邮件至 " + the support address.
    static QString helpAddressText();

    Q_INVOKABLE void close();
    Q_INVOKABLE void switchMode();
    // "获取微信登录二维码".
    Q_INVOKABLE void retry();
    // The help mail; when no program takes it, the address is shown instead.
    Q_INVOKABLE void openHelp();
    Q_INVOKABLE void openTerms();
    Q_INVOKABLE void openPrivacy();

Q_SIGNALS:
    void usePhoneChanged();
    void phoneFormChanged();
    void weChatChanged();
    void helpAddressChanged();

private:
    void startAutomatically();
    static QCoro::Task<void> runAutomaticStart(QPointer<AppState> state, CancellationToken token);

    QPointer<AppState> m_state;
    std::shared_ptr<DesktopServices> m_desktop;
    std::shared_ptr<const Clock> m_clock;
    bool m_usePhone = false;
    bool m_showsHelpAddress = false;
    std::unique_ptr<PhoneCodeFormModel> m_phoneForm;
    CancellationToken m_automaticStart;
};
