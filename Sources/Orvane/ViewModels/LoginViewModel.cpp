/*
 * Runs the login sheet, which is either in WeChat mode or in phone mode. The WeChat attempt lives
 * in AppState: its challenge, starting flag and error decide the panel, the page and the error
 * text, and its signals are passed on as weChatChanged. Opening the sheet and each mode switch end
 * in startAutomatically, which cancels the previous automatic run before it may begin another. The
 * state is held weakly, so methods check it before use.
 */
#include "ViewModels/LoginViewModel.h"

#include "OrvaneCore/Support/ProductWebsite.h"
#include "Platform/DesktopServices.h"
#include "State/AppState.h"
#include "WebLogin/WebLoginPages.h"


LoginViewModel::LoginViewModel(AppState &state, std::shared_ptr<DesktopServices> desktop,
                               std::shared_ptr<const Clock> clock, QObject *parent)
    : QObject(parent)
    , m_state(&state)
    , m_desktop(std::move(desktop))
    , m_clock(std::move(clock))
{
    // All three feed one signal because the panel depends on each of them, and the page URL on the
    // panel.
    connect(&state, &AppState::weChatLoginChallengeChanged, this, &LoginViewModel::weChatChanged);
    connect(&state, &AppState::isStartingAccountLoginChanged, this, &LoginViewModel::weChatChanged);
    connect(&state, &AppState::accountLoginErrorMessageChanged, this, &LoginViewModel::weChatChanged);
    // Started last, because a QCoro task runs at once up to its first suspension and the
    // connections must already catch what it changes.
    startAutomatically();
}

LoginViewModel::~LoginViewModel()
{
    // The coroutine does not belong to this object and may still be suspended; the token is how it
    // learns that the sheet is gone.
    m_automaticStart.cancel();
}

QString LoginViewModel::weChatPanel() const
{
    if (!m_state)
        return QStringLiteral("retry");
    // An error outranks a challenge that is still present, so the panel falls to "retry". If a new
    // attempt is already starting, it is "connecting" even with the error set.
    if (m_state->weChatLoginChallenge() && !m_state->accountLoginErrorMessage())
        return QStringLiteral("web");
    if (m_state->isStartingAccountLogin())
        return QStringLiteral("connecting");
    return QStringLiteral("retry");
}

QUrl LoginViewModel::challengePageURL() const
{
    // The "web" panel implies that a challenge exists, which makes the dereference below valid.
    if (!m_state || weChatPanel() != QStringLiteral("web"))
        return {};
    return m_state->weChatLoginChallenge()->authorizationPageURL;
}

QString LoginViewModel::errorText() const
{
    return m_state ? m_state->accountLoginErrorMessage().value_or(QString()) : QString();
}

QString LoginViewModel::switchTitle() const
{
    return m_usePhone ? QStringLiteral("切换至微信登录") : QStringLiteral("切换至手机号登录");
}

QVariantMap LoginViewModel::labels()
{
    return {{QStringLiteral("title"), QStringLiteral("登录鸥帆 FM")},
            {QStringLiteral("connecting"), QStringLiteral("正在连接微信…")},
            {QStringLiteral("retry"), QStringLiteral("获取微信登录二维码")},
            {QStringLiteral("consentLead"), QStringLiteral("登录即表示你同意")},
            {QStringLiteral("terms"), QStringLiteral("服务条款")},
            {QStringLiteral("and"), QStringLiteral("与")},
            {QStringLiteral("privacy"), QStringLiteral("隐私政策")},
            {QStringLiteral("helpName"), QStringLiteral("登录遇到问题")},
            {QStringLiteral("closeName"), QStringLiteral("暂不登录，继续使用")},
            {QStringLiteral("closeTooltip"), QStringLiteral("关闭，继续使用")}};
}

QString LoginViewModel::webViewSource()
{
    return WebLoginPages::viewSource(QStringLiteral("WeChatLoginWebView.qml"));
}

QString LoginViewModel::helpLink()
{
    // Percent-encoding turns the Chinese subject into plain ASCII, so reading the bytes as Latin-1
    // loses nothing.
    return QStringLiteral("mailto:") + ProductWebsite::supportEmail() + QStringLiteral("?subject=")
           + QString::fromLatin1(QUrl::toPercentEncoding(QStringLiteral("鸥帆FM登录问题")));
}

void LoginViewModel::close()
{
    // Comes before the state check, so the token is cancelled even when AppState has already gone.
    m_automaticStart.cancel();
    if (!m_state)
        return;
    m_state->stopWeChatAccountLogin();
    m_state->setShowingLoginDialog(false);
}

void LoginViewModel::switchMode()
{
    if (!m_state)
        return;
    if (!m_usePhone) {
        // The WeChat attempt is stopped before the phone form takes over, so the two logins do not
        // run side by side.
        m_state->stopWeChatAccountLogin();
        m_phoneForm = std::make_unique<PhoneCodeFormModel>(PhoneCodeFormModel::operationsOf(*m_state), std::nullopt,
                                                           nullptr, m_clock);
        Q_EMIT phoneFormChanged();
        m_usePhone = true;
        Q_EMIT usePhoneChanged();
    } else {
        m_usePhone = false;
        Q_EMIT usePhoneChanged();
        // The form has left the screen: its request is voided now, the
        // object goes once the view has let go of it.
        m_phoneForm->cancel();
        // release() makes phoneForm() null before the signal below, so a view reading it again
        // gets no pointer to the old form.
        m_phoneForm.release()->deleteLater();
        Q_EMIT phoneFormChanged();
    }
    // Reached from both branches: in phone mode it only cancels the last run, in WeChat mode it
    // begins a new one.
    startAutomatically();
}

void LoginViewModel::retry()
{
    if (m_state)
        m_state->retryWeChatAccountLogin();
}

QString LoginViewModel::helpAddressText()
{
    return QStringLiteral("未能打开邮件程序。登录遇到问题，请发邮件至 ") + ProductWebsite::supportEmail();
}

void LoginViewModel::openHelp()
{
    if (m_desktop && m_desktop->open(helpLink()))
        return;
    // Also reached without a desktop service. The address stays for the rest of the sheet's life,
    // so later failures have nothing new to signal.
    if (m_showsHelpAddress)
        return;
    m_showsHelpAddress = true;
    Q_EMIT helpAddressChanged();
}

void LoginViewModel::openTerms()
{
    if (m_desktop)
        m_desktop->openWebLink(ProductWebsite::termsURL());
}

void LoginViewModel::openPrivacy()
{
    if (m_desktop)
        m_desktop->openWebLink(ProductWebsite::privacyURL());
}

void LoginViewModel::startAutomatically()
{
    // A run per shown mode: the previous one is cancelled first.
    m_automaticStart.cancel();
    // The cancelled token cannot serve again: with it the new run would return at its first check.
    m_automaticStart = CancellationToken();
    if (m_usePhone || !m_state)
        return;
    runAutomaticStart(m_state, m_automaticStart);
}

// Static and with parameters by value, because the coroutine frame keeps copies of them and may
// outlive the sheet. A reference or a use of `this` could dangle after the suspension.
QCoro::Task<void> LoginViewModel::runAutomaticStart(QPointer<AppState> state, CancellationToken token)
{
    if (!state || token.isCancelled())
        co_return;
    // An existing challenge or a start in progress is left alone; asking for a new code over it is
    // what retry() does.
    if (state->weChatLoginChallenge() || state->isStartingAccountLogin())
        co_return;
    co_await state->startWeChatAccountLogin(token);
}
