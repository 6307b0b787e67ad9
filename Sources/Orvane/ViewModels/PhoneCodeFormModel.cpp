#include "ViewModels/PhoneCodeFormModel.h"

#include "Account/AccountClientError.h"
#include "OrvaneCore/Support/Errors.h"
#include "OrvaneCore/Support/OutsideNumber.h"
#include "State/AppState.h"

#include <QRegularExpression>

#include <cmath>

namespace {

const QString countryPrefix = QStringLiteral("+86");
// Far enough back that no countdown is running.
constexpr double distantPastSeconds = -63'113'904'000.0;

const QRegularExpression &mainlandNumber()
{
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(QStringLiteral("1[3-9][0-9]{9}")));
    return pattern;
}

const QRegularExpression &sixDigitCode()
{
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(QStringLiteral("[0-9]{6}")));
    return pattern;
}

} // namespace

PhoneCodeErrorOutcome PhoneCodeErrorOutcome::of(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const AccountClientError &failure) {
        if (failure.kind() != AccountClientError::Kind::httpError)
            return {failure.description(), false};
        const QString code = failure.code().value_or(QString());
        if (code == QStringLiteral("SMS_NOT_CONFIGURED") || code == QStringLiteral("SMS_UPSTREAM_UNAVAILABLE"))
            return {QStringLiteral("短信服务暂时不可用，请稍后重试。"), false};
        if (code == QStringLiteral("CODE_INVALID"))
            return {QStringLiteral("验证码有误，请重新输入。"), false};
        if (code == QStringLiteral("CHALLENGE_EXPIRED") || code == QStringLiteral("CHALLENGE_NOT_FOUND")
            || code == QStringLiteral("CHALLENGE_CONSUMED") || code == QStringLiteral("CHALLENGE_INVALID")
            || code == QStringLiteral("CODE_ATTEMPTS_EXCEEDED"))
            return {QStringLiteral("验证码已失效，请重新获取。"), true};
        if (code == QStringLiteral("IDENTITY_ALREADY_BOUND"))
            return {QStringLiteral("账号或手机号已有绑定，无法更改。"), true};
        if (code == QStringLiteral("PHONE_SEND_COOLDOWN") || code == QStringLiteral("PHONE_HOURLY_LIMIT")
            || code == QStringLiteral("PHONE_DAILY_LIMIT") || code == QStringLiteral("PHONE_SOURCE_LIMIT"))
            return {QStringLiteral("验证码发送次数已达限制，请稍后再试。"), false};
        if (code == QStringLiteral("PHONE_INVALID"))
            return {QStringLiteral("请输入有效的中国大陆手机号。"), false};
        if (code == QStringLiteral("ACCOUNT_DISABLED"))
            return {QStringLiteral("账号已停用。"), false};
        if (failure.statusCode() == 404)
            return {QStringLiteral("当前服务尚未开通短信验证。"), false};
        return {QStringLiteral("手机验证未完成，请稍后重试。"), false};
    } catch (const OrvaneError &failure) {
        return {failure.description(), false};
    } catch (const std::exception &failure) {
        return {QString::fromLocal8Bit(failure.what()), false};
    } catch (...) {
        return {QStringLiteral("手机验证未完成，请稍后重试。"), false};
    }
}

PhoneCodeFormModel::Operations PhoneCodeFormModel::operationsOf(AppState &state)
{
    const QPointer<AppState> target(&state);
    Operations operations;
    operations.requestCode = [target](QString phone,
                                      std::optional<QString> bindingAccountID) -> QCoro::Task<PhoneCodeChallenge> {
        if (!target)
            throw CancellationError();
        co_return co_await target->requestPhoneCode(std::move(phone), std::move(bindingAccountID));
    };
    operations.verifyCode = [target](QString challengeID, QString code,
                                     std::optional<QString> bindingAccountID) -> QCoro::Task<void> {
        if (!target)
            throw CancellationError();
        co_await target->verifyPhoneCode(std::move(challengeID), std::move(code), std::move(bindingAccountID));
    };
    return operations;
}

PhoneCodeFormModel::PhoneCodeFormModel(Operations operations, std::optional<QString> bindingAccountID,
                                       std::function<void()> onComplete, std::shared_ptr<const Clock> clock,
                                       QObject *parent)
    : QObject(parent)
    , m_operations(std::move(operations))
    , m_bindingAccountID(std::move(bindingAccountID))
    , m_onComplete(std::move(onComplete))
    , m_clock(clock ? std::move(clock) : std::shared_ptr<const Clock>(&Clock::system(), [](const Clock *) {}))
    , m_resendAt(Timestamp::fromReferenceSeconds(distantPastSeconds))
{
    m_ticker.setInterval(1000);
    connect(&m_ticker, &QTimer::timeout, this, &PhoneCodeFormModel::tick);
    m_ticker.start();
}

PhoneCodeFormModel::~PhoneCodeFormModel()
{
    cancel();
}

void PhoneCodeFormModel::setPhone(const QString &phone)
{
    if (phone == m_phone)
        return;
    m_phone = phone;
    // A new number needs a new code; the countdown goes on.
    setChallenge(std::nullopt);
    setCode(QString());
    setMessage(QString());
    Q_EMIT phoneChanged();
    Q_EMIT resendChanged();
}

void PhoneCodeFormModel::setCode(const QString &code)
{
    if (code == m_code)
        return;
    m_code = code;
    Q_EMIT codeChanged();
    Q_EMIT verifyStateChanged();
}

bool PhoneCodeFormModel::validPhone() const
{
    return mainlandNumber().match(m_phone).hasMatch();
}

bool PhoneCodeFormModel::canVerify() const
{
    return m_challenge.has_value() && sixDigitCode().match(m_code).hasMatch();
}

double PhoneCodeFormModel::secondsUntilResend() const
{
    return std::ceil(m_resendAt.secondsSinceReferenceDate - m_clock->now().secondsSinceReferenceDate);
}

QString PhoneCodeFormModel::resendTitle() const
{
    const std::optional<qint64> remaining = OutsideNumber::wholePart<qint64>(secondsUntilResend());
    if (remaining && *remaining >= 1)
        return QString::number(*remaining) + QStringLiteral(" 秒后重发");
    return m_challenge ? QStringLiteral("重新发送") : QStringLiteral("获取验证码");
}

bool PhoneCodeFormModel::canResend() const
{
    return secondsUntilResend() < 1 && validPhone();
}

QString PhoneCodeFormModel::verifyTitle() const
{
    return isBindingMode() ? QStringLiteral("确认绑定") : QStringLiteral("登录");
}

QString PhoneCodeFormModel::footnote() const
{
    return isBindingMode() ? QStringLiteral("绑定后，可用手机号登录当前账号。")
                           : QStringLiteral("未绑定的手机号会创建新账号。已有微信账号，请先用微信登录，再绑定手机号。");
}

QVariantMap PhoneCodeFormModel::labels()
{
    return {{QStringLiteral("countryPrefix"), countryPrefix},
            {QStringLiteral("phonePlaceholder"), QStringLiteral("手机号码")},
            {QStringLiteral("phoneAccessibleName"), QStringLiteral("中国大陆手机号，区号 +86")},
            {QStringLiteral("codePlaceholder"), QStringLiteral("6 位短信验证码")},
            {QStringLiteral("codeAccessibleName"), QStringLiteral("短信验证码")}};
}

void PhoneCodeFormModel::setFocusedField(const QString &field)
{
    if (field == m_focusedField)
        return;
    m_focusedField = field;
    Q_EMIT focusedFieldChanged();
}

void PhoneCodeFormModel::tick()
{
    Q_EMIT resendChanged();
}

void PhoneCodeFormModel::submitPhone()
{
    if (validPhone() && m_clock->now() >= m_resendAt)
        sendCode();
}

void PhoneCodeFormModel::submitCode()
{
    if (canVerify())
        verifyCode();
}

void PhoneCodeFormModel::sendCode()
{
    if (isBusy() || !validPhone() || m_clock->now() < m_resendAt)
        return;
    setMessage(QString());
    const quint64 operation = beginOperation();
    runSend(this, operation, m_operations, countryPrefix + m_phone, m_bindingAccountID);
}

void PhoneCodeFormModel::verifyCode()
{
    if (isBusy() || !m_challenge)
        return;
    if (m_challenge->expiresAt <= m_clock->now()) {
        setMessage(QStringLiteral("验证码已过期，请重新获取。"));
        setChallenge(std::nullopt);
        return;
    }
    setMessage(QString());
    const quint64 operation = beginOperation();
    runVerify(this, operation, m_operations, m_challenge->challengeID, m_code, m_bindingAccountID);
}

void PhoneCodeFormModel::cancel()
{
    if (m_operation == 0)
        return;
    m_operation = 0;
    Q_EMIT busyChanged();
}

quint64 PhoneCodeFormModel::beginOperation()
{
    m_operation = ++m_lastOperation;
    Q_EMIT busyChanged();
    return m_operation;
}

void PhoneCodeFormModel::endOperation(quint64 operation)
{
    if (m_operation != operation)
        return;
    m_operation = 0;
    Q_EMIT busyChanged();
}

QCoro::Task<void> PhoneCodeFormModel::runSend(QPointer<PhoneCodeFormModel> self, quint64 operation,
                                              Operations operations, QString phone,
                                              std::optional<QString> bindingAccountID)
{
    std::exception_ptr failure;
    std::optional<PhoneCodeChallenge> answer;
    try {
        answer = co_await operations.requestCode(std::move(phone), std::move(bindingAccountID));
    } catch (...) {
        failure = std::current_exception();
    }
    // A form that left the screen (or a voided request) keeps nothing.
    if (!self || self->m_operation != operation)
        co_return;
    if (answer) {
        self->setChallenge(answer);
        self->setCode(QString());
        // A wait that would end outside the plausible years counts as no wait.
        const Timestamp now = self->m_clock->now();
        const double wait = static_cast<double>(answer->retryAfterSeconds);
        self->m_resendAt = now.addingSeconds(wait);
        if (!OutsideNumber::isPlausible(self->m_resendAt)) {
            OutsideNumber::reportRefused(u"retryAfterSeconds", wait);
            self->m_resendAt = now;
        }
        self->setMessage(QStringLiteral("验证码已发送。"));
        self->setFocusedField(QStringLiteral("code"));
        Q_EMIT self->resendChanged();
    } else {
        self->showError(failure);
    }
    self->endOperation(operation);
}

QCoro::Task<void> PhoneCodeFormModel::runVerify(QPointer<PhoneCodeFormModel> self, quint64 operation,
                                                Operations operations, QString challengeID, QString code,
                                                std::optional<QString> bindingAccountID)
{
    std::exception_ptr failure;
    try {
        co_await operations.verifyCode(std::move(challengeID), std::move(code), std::move(bindingAccountID));
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || self->m_operation != operation)
        co_return;
    self->endOperation(operation);
    if (failure) {
        self->showError(failure);
        co_return;
    }
    if (self->m_onComplete)
        self->m_onComplete(); // may destroy the form
}

void PhoneCodeFormModel::setMessage(const QString &message)
{
    if (message == m_message)
        return;
    m_message = message;
    Q_EMIT messageChanged();
}

void PhoneCodeFormModel::setChallenge(std::optional<PhoneCodeChallenge> challenge)
{
    if (challenge == m_challenge)
        return;
    m_challenge = std::move(challenge);
    Q_EMIT challengeChanged();
    Q_EMIT verifyStateChanged();
    Q_EMIT resendChanged();
}

void PhoneCodeFormModel::showError(const std::exception_ptr &error)
{
    const PhoneCodeErrorOutcome outcome = PhoneCodeErrorOutcome::of(error);
    setMessage(outcome.message);
    if (outcome.clearsChallenge)
        setChallenge(std::nullopt);
}
