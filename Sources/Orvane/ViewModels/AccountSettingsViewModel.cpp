/*
 * Turns the account state into the row shown on the settings page and runs the phone-binding
 * sheet. Each account state change rebuilds the whole row, and views are told only if it differs
 * from the last one. The sheet's flag and its form change in a fixed order, form first on opening
 * and flag first on closing, so a form exists whenever the flag is on. The central state is held
 * weakly, and commands do nothing once it is gone.
 */
#include "ViewModels/AccountSettingsViewModel.h"

#include "State/AppState.h"

namespace {

// The result points into `summary`, so it is valid only while that object lives; null means no
// identity of this provider.
const AccountIdentitySummary *firstIdentity(const AccountSummary &summary, const QString &provider)
{
    for (const AccountIdentitySummary &identity : summary.identities) {
        if (identity.provider == provider)
            return &identity;
    }
    return nullptr;
}

// The weak pointer is taken by value so that the coroutine keeps its own copy and does not depend
// on the view model that started it.
QCoro::Task<void> logOut(QPointer<AppState> state)
{
    if (state)
        co_await state->logoutAccount();
}

} // namespace

AccountSettingsRow AccountSettingsRow::make(const AccountState &state)
{
    AccountSettingsRow row;
    switch (state.kind()) {
    case AccountState::Kind::guest:
        row.kind = Kind::guest;
        row.title = QStringLiteral("游客模式");
        row.detail = QStringLiteral("登录后，收藏和识别历史会同步到你的账号。");
        row.placeholderSymbol = QStringLiteral("person.crop.circle");
        return row;
    case AccountState::Kind::sessionExpired:
        row.kind = Kind::expired;
        row.title = QStringLiteral("登录已失效");
        row.detail = QStringLiteral("登录已过期，请重新登录。");
        row.placeholderSymbol = QStringLiteral("person.crop.circle");
        return row;
    case AccountState::Kind::restoringSession:
        // Title and detail stay empty here; the waiting text comes from restoringText().
        row.kind = Kind::restoring;
        row.placeholderSymbol = QStringLiteral("person.crop.circle.badge.clock");
        return row;
    case AccountState::Kind::authenticated:
        break;
    }
    row.kind = Kind::account;
    row.placeholderSymbol = QStringLiteral("person.crop.circle.fill");
    // Kept as a named local because the identity pointers below point into it. Without a summary
    // the identity list is empty, which gives the generic title and the bind button.
    const AccountSummary summary = state.summary().value_or(AccountSummary{});
    const AccountIdentitySummary *weChat = firstIdentity(summary, QStringLiteral("wechat"));
    const AccountIdentitySummary *phone = firstIdentity(summary, QStringLiteral("phone"));
    if (weChat) {
        row.showsAvatar = true;
        row.avatarURL = weChat->avatarURL;
        row.title = weChat->displayHint.value_or(QStringLiteral("微信用户"));
    } else {
        row.title = QStringLiteral("鸥帆 FM 用户");
    }
    row.detail = phone && phone->displayHint ? *phone->displayHint : QStringLiteral("已登录");
    // Depends on the identity, not on its hint: a phone identity without a hint shows "已登录" above
    // but still hides the button.
    row.showsBindPhone = phone == nullptr;
    return row;
}

AccountSettingsViewModel::AccountSettingsViewModel(AppState &state, std::shared_ptr<const Clock> clock,
                                                   QObject *parent)
    : QObject(parent)
    , m_state(&state)
    , m_clock(std::move(clock))
{
    connect(&state, &AppState::accountStateChanged, this, &AccountSettingsViewModel::refresh);
    refresh();
}

AccountSettingsViewModel::~AccountSettingsViewModel() = default;

QString AccountSettingsViewModel::rowKind() const
{
    switch (m_row.kind) {
    case AccountSettingsRow::Kind::guest: return QStringLiteral("guest");
    case AccountSettingsRow::Kind::restoring: return QStringLiteral("restoring");
    case AccountSettingsRow::Kind::expired: return QStringLiteral("expired");
    case AccountSettingsRow::Kind::account: return QStringLiteral("account");
    }
    return QString();
}

QVariantMap AccountSettingsViewModel::labels()
{
    return {{QStringLiteral("login"), QStringLiteral("登录")},
            {QStringLiteral("bindPhone"), QStringLiteral("绑定手机号")},
            {QStringLiteral("logout"), QStringLiteral("退出登录")},
            {QStringLiteral("bindingTitle"), QStringLiteral("绑定手机号")},
            {QStringLiteral("close"), QStringLiteral("关闭")}};
}

void AccountSettingsViewModel::login()
{
    if (m_state)
        m_state->requestAccountLogin();
}

void AccountSettingsViewModel::logout()
{
    logOut(m_state);
}

void AccountSettingsViewModel::openPhoneBinding()
{
    // A second call while the sheet is open must not replace the form the view is using.
    if (!m_state || m_showPhoneBinding)
        return;
    const auto &summary = m_state->accountState().summary();
    if (!summary)
        return;
    m_phoneBindingForm = std::make_unique<PhoneCodeFormModel>(
        PhoneCodeFormModel::operationsOf(*m_state), summary->accountID,
        [self = QPointer<AccountSettingsViewModel>(this)] {
            // The form may report completion after this view model is gone, so the callback checks
            // a weak pointer.
            if (self)
                self->closePhoneBinding();
        },
        m_clock);
    Q_EMIT phoneBindingFormChanged();
    m_showPhoneBinding = true;
    Q_EMIT showPhoneBindingChanged();
}

void AccountSettingsViewModel::closePhoneBinding()
{
    if (!m_showPhoneBinding)
        return;
    // Cleared before the signal, so a nested call made by a listener returns at the check above
    // and the form is released once.
    m_showPhoneBinding = false;
    Q_EMIT showPhoneBindingChanged();
    // The form's request is voided now; the object goes once the view has
    // let go of it.
    m_phoneBindingForm->cancel();
    // Deletion waits for the event loop because this can run inside the form's own completion
    // callback. release() empties the pointer first, so listeners of the next signal read null.
    m_phoneBindingForm.release()->deleteLater();
    Q_EMIT phoneBindingFormChanged();
}

void AccountSettingsViewModel::refresh()
{
    if (!m_state)
        return;
    const AccountSettingsRow row = AccountSettingsRow::make(m_state->accountState());
    if (row == m_row)
        return;
    m_row = row;
    Q_EMIT rowChanged();
}
