// The phone-code form's model against the central state's account flow on a
// fake account server: which numbers and codes count, the resend countdown on
// an injected clock, each error of the server as the listener reads it, an
// expired challenge, and a form that goes away while its request runs.

#include "Orvane/State/AccountFlowTestSupport.h"

#include "ViewModels/PhoneCodeFormModel.h"
#include "Support/TestMain.h"

#include "Support/CategoryLog.h"

#include <QtTest>

#include <limits>

using namespace AccountFlowTesting;

// Drives a phone-code form against a fake server and a clock the tests move, and checks what the
// form shows and what it sends. Each end-to-end test builds its own Form, which starts an account
// flow, wraps that flow's two phone operations in counters and hands them to the model. A test
// then sets the number or code, triggers a request, waits until the model is idle, and compares
// message, title, challenge and the request paths the server saw. A fault has to be injected
// before the request it should hit. The table of plain exceptions goes straight to the error
// mapping, with no form or server.
Q_DECLARE_METATYPE(std::exception_ptr)

namespace {

// Passes the number check, so a test using it that sees no request must look for another cause
// than the number.
const QString number = QStringLiteral("13800138000");

// The model under test with all it depends on. Members are destroyed in reverse order, so the
// model goes before the counters and the flow that its callbacks refer to. Those callbacks capture
// this, so a Form must stay where it was constructed.
struct Form
{
    AccountFlow flow;
    int completions = 0;
    // Requests that came back to the form (answered or failed), whether it
    // still wanted them or not.
    int returned = 0;
    std::unique_ptr<PhoneCodeFormModel> model;

    // With signIn the account ID must be given, since it is dereferenced. An ID alone does not
    // sign in: the model would get a binding ID while the flow only opens the login dialog.
    explicit Form(std::optional<QString> bindingAccountID = std::nullopt, bool signIn = false)
    {
        // The session is stored before the flow starts and then restored to the end, so the model
        // is built on an account that is already signed in. The other branch opens the login
        // dialog, which aLogin later expects to find closed.
        if (signIn) {
            flow.storeSession(*bindingAccountID);
            flow.start();
            runTask(flow.state->restoreAccountSession());
        } else {
            flow.start();
            flow.state->requestAccountLogin();
        }
        // The real operations stay in use behind the wrappers, so answers, errors and changes of
        // account state are those of the flow; the wrappers only count.
        PhoneCodeFormModel::Operations real = PhoneCodeFormModel::operationsOf(*flow.state);
        PhoneCodeFormModel::Operations counted;
        counted.requestCode = [this, real](QString phone, std::optional<QString> binding) -> QCoro::Task<PhoneCodeChallenge> {
            // A local of the coroutine, so its destructor runs on an answer and on an exception
            // alike. It holds a reference to the Form's counter, and after the await nothing reads
            // the lambda's captures, so the count also works once the model is gone. Locals die
            // before the awaiting caller resumes, so the counter rises just before the model would
            // see the result.
            struct Count
            {
                int &returned;
                ~Count() { ++returned; }
            } count{returned};
            co_return co_await real.requestCode(std::move(phone), std::move(binding));
        };
        counted.verifyCode = [this, real](QString id, QString code, std::optional<QString> binding) -> QCoro::Task<void> {
            // Same counting as for requestCode, into the same counter: one code request followed
            // by one verification would make returned 2.
            struct Count
            {
                int &returned;
                ~Count() { ++returned; }
            } count{returned};
            co_await real.verifyCode(std::move(id), std::move(code), std::move(binding));
        };
        model = std::make_unique<PhoneCodeFormModel>(counted, bindingAccountID, [this] { ++completions; }, flow.clock);
    }

    // Waits for a running request to finish, whether it succeeded or failed. It also holds when
    // nothing was sent, so tests that expect a refusal add a check of requestsTo.
    bool idle() const
    {
        return waitUntil([&] { return !model->isBusy(); });
    }

    // A code sent to `number`, the answer applied.
    bool sendCode()
    {
        model->setPhone(number);
        model->sendCode();
        return idle() && model->hasChallenge();
    }

    // Counts exact matches of the path over the life of this form's flow, so a repeated request
    // shows up as 2.
    qsizetype requestsTo(const QString &path) const { return flow.requestPaths().count(path); }
};

} // namespace

// State does not carry over between tests: a Form brings its own server, clock and login state, so
// an injected fault or an advanced clock ends with the test that made it.
class PhoneCodeFormTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Set before any Form builds the application state. GStreamer's fakesink discards what it is
    // given, so the run needs no sound device.
    void initTestCase() { qputenv("ORVANE_AUDIO_SINK", "fakesink sync=true"); }

    // The rows mark the edges of the rule: eleven ASCII digits, a leading 1, then 3 to 9. 3 and 9
    // are accepted as second digit, 0, 1 and 2 refused, and ten or twelve digits fail on length
    // alone.
    void whichNumbersCount_data()
    {
        QTest::addColumn<QString>("phone");
        QTest::addColumn<bool>("valid");
        QTest::newRow("eleven digits, second 3") << "13800138000" << true;
        QTest::newRow("second digit 9") << "19912345678" << true;
        QTest::newRow("second digit 0") << "10012345678" << false;
        QTest::newRow("second digit 1") << "11012345678" << false;
        QTest::newRow("second digit 2") << "12012345678" << false;
        QTest::newRow("ten digits") << "1380013800" << false;
        QTest::newRow("twelve digits") << "138001380001" << false;
        QTest::newRow("spaces between") << "138 0013 8000" << false;
        QTest::newRow("leading +86") << "+8613800138000" << false;
        // Guards against a pattern that ends in $, which in Perl-style matching also accepts a
        // final newline.
        QTest::newRow("trailing newline") << "13800138000\n" << false;
        // Eleven characters that QChar::isDigit accepts as digits, so a check built on it would
        // let this number through.
        QTest::newRow("full-width digits") << "１３８００１３８０００" << false;
        QTest::newRow("empty") << "" << false;
    }

    // A number that does not count keeps the resend button disabled and
    // Return in the field sends nothing.
    void whichNumbersCount()
    {
        QFETCH(QString, phone);
        QFETCH(bool, valid);
        Form form;
        form.model->setPhone(phone);
        QCOMPARE(form.model->validPhone(), valid);
        QCOMPARE(form.model->canResend(), valid);
        QCOMPARE(form.model->resendTitle(), QStringLiteral("获取验证码"));
        // The path of the Return key, which does not pass through the button. A refused number
        // must be stopped here too: it leaves no request, no message and no challenge.
        form.model->submitPhone();
        QVERIFY(form.idle());
        QCOMPARE(form.requestsTo(QStringLiteral("auth/phone/start")), valid ? 1 : 0);
        QCOMPARE(form.model->message(), valid ? QStringLiteral("验证码已发送。") : QString());
        QCOMPARE(form.model->hasChallenge(), valid);
    }

    // Exactly six ASCII digits count. The full-width row has the right length and fails only on
    // the kind of digit.
    void whichCodesCount_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("verifiable");
        QTest::newRow("six digits") << "246810" << true;
        QTest::newRow("five digits") << "24681" << false;
        QTest::newRow("seven digits") << "2468101" << false;
        QTest::newRow("a letter") << "24681a" << false;
        QTest::newRow("full-width digits") << "２４６８１０" << false;
    }

    void whichCodesCount()
    {
        QFETCH(QString, code);
        QFETCH(bool, verifiable);
        Form form;
        form.model->setPhone(number);
        form.model->setCode(code);
        QVERIFY(!form.model->canVerify()); // no challenge yet
        QVERIFY(form.sendCode());
        // Set again after the code was sent, so the result rests on the code and the challenge and
        // not on whether sending keeps text typed earlier.
        form.model->setCode(code);
        QCOMPARE(form.model->canVerify(), verifiable);
        // Submitting has its own guard: "24681" leaves the verify path at 0 requests even with a
        // challenge held.
        form.model->submitCode();
        QVERIFY(form.idle());
        QCOMPARE(form.requestsTo(QStringLiteral("auth/phone/verify")), verifiable ? 1 : 0);
    }

    // 60 s to wait: the status line, the focus on the code field, the
    // countdown second by second, then "重新发送"; 0 s: at once.
    void theResendCountdown()
    {
        Form form;
        QVERIFY(form.sendCode());
        QCOMPARE(form.model->message(), QStringLiteral("验证码已发送。"));
        QCOMPARE(form.model->focusedField(), QStringLiteral("code"));
        QCOMPARE(form.model->resendTitle(), QStringLiteral("60 秒后重发"));
        QVERIFY(!form.model->canResend());
        // Created after the code was sent, so it misses the changes that sending causes and counts
        // just what follows.
        QSignalSpy redraws(form.model.get(), &PhoneCodeFormModel::resendChanged);
        // The remaining time is rounded up: after 0.5 s there are 59.5 s left and the title still
        // says 60; at 59 s it says 59. Rounding down would show 0 while the button is still
        // disabled.
        form.flow.clock->advance(0.5);
        form.model->tick();
        QCOMPARE(redraws.size(), 1);
        QCOMPARE(form.model->resendTitle(), QStringLiteral("60 秒后重发"));
        form.flow.clock->advance(0.5);
        // Read without a tick in between: the title is worked out from the clock when asked for.
        // The tick only announces the change to whoever displays it.
        QCOMPARE(form.model->resendTitle(), QStringLiteral("59 秒后重发"));
        form.flow.clock->advance(58);
        QCOMPARE(form.model->resendTitle(), QStringLiteral("1 秒后重发"));
        form.model->sendCode(); // too early: nothing is sent
        QCOMPARE(form.requestsTo(QStringLiteral("auth/phone/start")), 1);
        // The steps add up to 0.5 + 0.5 + 58 + 1 = 60 s, so the button is ready exactly at the end
        // of the wait, not one second after.
        form.flow.clock->advance(1);
        QCOMPARE(form.model->resendTitle(), QStringLiteral("重新发送"));
        QVERIFY(form.model->canResend());

        // A wait of 0 skips the countdown. The title is still the one for a repeated send, since a
        // code has gone out.
        Form immediate;
        immediate.flow.server.injectFault(QStringLiteral("auth/phone/start"),
                                          FakeAccountServer::Fault::replaceValue(QStringLiteral("retryAfterSeconds"), 0));
        QVERIFY(immediate.sendCode());
        QCOMPARE(immediate.model->resendTitle(), QStringLiteral("重新发送"));
        QVERIFY(immediate.model->canResend());
    }

    // The server's wait, whatever number it sends: a wait that would end
    // outside the plausible years counts as none (one line), so the title
    // never shows a negative or absurd countdown; a number the answer cannot
    // hold as a 64-bit integer fails the answer.
    void outOfRangeWaits_data()
    {
        QTest::addColumn<QJsonValue>("retryAfterSeconds");
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("challengeHeld");
        QTest::addColumn<int>("lines");

        const QString again = QStringLiteral("重新发送");
        const QString first = QStringLiteral("获取验证码");
        const double infinity = std::numeric_limits<double>::infinity();
        // Not finite: the answer carries null, and a required null fails it.
        QTest::newRow("NaN") << QJsonValue(std::numeric_limits<double>::quiet_NaN()) << first << false << 0;
        QTest::newRow("+infinity") << QJsonValue(infinity) << first << false << 0;
        QTest::newRow("-infinity") << QJsonValue(-infinity) << first << false << 0;
        QTest::newRow("2^53") << QJsonValue(qint64(1) << 53) << again << true << 1;
        // One more than the largest 64-bit integer, so the whole answer fails. The next row is
        // that largest integer: it can be read, and is then dropped as implausible with one logged
        // line.
        QTest::newRow("2^63") << QJsonValue(9223372036854775808.0) << first << false << 0;
        QTest::newRow("2^63 - 1") << QJsonValue(std::numeric_limits<qint64>::max()) << again << true << 1;
        // Readable but far outside the plausible years, so it is logged. The row with -60 also
        // ends up without a wait but logs nothing, because a minute ago is a plausible time.
        QTest::newRow("-2^63") << QJsonValue(std::numeric_limits<qint64>::min()) << again << true << 1;
        // A double, yet a whole number below 2^63 (about 9.22e18), so it is read and then dropped
        // as a wait instead of failing the answer.
        QTest::newRow("1e18") << QJsonValue(1e18) << again << true << 1;
        QTest::newRow("0") << QJsonValue(0) << again << true << 0;
        QTest::newRow("negative") << QJsonValue(-60) << again << true << 0;
        QTest::newRow("normal") << QJsonValue(90) << QStringLiteral("90 秒后重发") << true << 0;
        // 3650 days of 86400 s. Long, but it ends within the plausible years, so the countdown is
        // shown unshortened.
        QTest::newRow("ten years") << QJsonValue(315360000) << QStringLiteral("315360000 秒后重发") << true << 0;
    }

    void outOfRangeWaits()
    {
        QFETCH(QJsonValue, retryAfterSeconds);
        QFETCH(QString, title);
        QFETCH(bool, challengeHeld);
        QFETCH(int, lines);
        Form form;
        form.flow.server.injectFault(QStringLiteral("auth/phone/start"),
                                     FakeAccountServer::Fault::replaceValue(QStringLiteral("retryAfterSeconds"),
                                                                            retryAfterSeconds));
        // In place before the request, so it catches the line written while the answer is handled.
        TestSupport::CategoryLog log("orvane.input");
        form.model->setPhone(number);
        form.model->sendCode();
        QVERIFY(form.idle());
        QCOMPARE(form.model->hasChallenge(), challengeHeld);
        QCOMPARE(form.model->message(),
                 challengeHeld ? QStringLiteral("验证码已发送。") : QStringLiteral("无法解析服务器响应"));
        QCOMPARE(form.model->resendTitle(), title);
        // The number is valid here, so the wait alone decides: the button is disabled exactly when
        // the title is a countdown.
        QCOMPARE(form.model->canResend(), !title.endsWith(QStringLiteral(" 秒后重发")));
        QCOMPARE(log.messages().size(), lines);
        if (lines > 0)
            QVERIFY2(log.messages().first().startsWith(QStringLiteral("warning: retryAfterSeconds: ")),
                     qPrintable(log.messages().first()));
        // A tick later the title still reads the same way.
        form.flow.clock->advance(1);
        form.model->tick();
        // Only the ending is compared, since a running countdown has moved on, from 90 to 89 for
        // example. A dropped wait must not turn into a countdown on a later tick.
        QCOMPARE(form.model->resendTitle().endsWith(QStringLiteral(" 秒后重发")), title.endsWith(QStringLiteral(" 秒后重发")));
    }

    // A new number needs a new code; the countdown goes on.
    void editingTheNumberClearsTheCode()
    {
        Form form;
        QVERIFY(form.sendCode());
        form.model->setCode(QStringLiteral("123456"));
        // 10 of the 60 s pass before the edit, hence the 50 below. The wait belongs to the form
        // and not to the number, so typing another number does not get round it.
        form.flow.clock->advance(10);
        form.model->setPhone(QStringLiteral("13900139000"));
        QVERIFY(!form.model->hasChallenge());
        QCOMPARE(form.model->code(), QString());
        QCOMPARE(form.model->message(), QString());
        QCOMPARE(form.model->resendTitle(), QStringLiteral("50 秒后重发"));
        QVERIFY(!form.model->canVerify());
    }

    // Login mode: the account flow signs in and closes the dialog; the form
    // reports its completion once.
    void aLogin()
    {
        Form form;
        QCOMPARE(form.model->verifyTitle(), QStringLiteral("登录"));
        QCOMPARE(form.model->footnote(),
                 QStringLiteral("未绑定的手机号会创建新账号。已有微信账号，请先用微信登录，再绑定手机号。"));
        QVERIFY(form.sendCode());
        form.model->setCode(FakeAccountServer::defaultPhoneCode);
        form.model->verifyCode();
        // Checked without running the event loop: the model is busy as soon as verifyCode returns,
        // which is what makes the second call below a no-op.
        QVERIFY(form.model->isBusy());
        form.model->verifyCode(); // one request at a time
        QVERIFY(form.idle());
        QCOMPARE(form.requestsTo(QStringLiteral("auth/phone/verify")), 1);
        QCOMPARE(form.completions, 1);
        QVERIFY(form.flow.state->accountState().isAuthenticated());
        QVERIFY(!form.flow.state->isShowingLoginDialog());
    }

    // A known code decides the text before the status does: CHALLENGE_NOT_FOUND and a 404 without
    // a code share a status but not a message. Without a known code, 404 means the service is not
    // offered and the other statuses tried get the general text.
    void errorTexts_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("clearsChallenge");
        const QString sms = QStringLiteral("短信服务暂时不可用，请稍后重试。");
        const QString invalidated = QStringLiteral("验证码已失效，请重新获取。");
        const QString limited = QStringLiteral("验证码发送次数已达限制，请稍后再试。");
        const QString notOffered = QStringLiteral("当前服务尚未开通短信验证。");
        const QString unfinished = QStringLiteral("手机验证未完成，请稍后重试。");
        QTest::newRow("SMS_NOT_CONFIGURED") << 503 << "SMS_NOT_CONFIGURED" << sms << false;
        QTest::newRow("SMS_UPSTREAM_UNAVAILABLE") << 502 << "SMS_UPSTREAM_UNAVAILABLE" << sms << false;
        QTest::newRow("CODE_INVALID") << 400 << "CODE_INVALID" << "验证码有误，请重新输入。" << false;
        QTest::newRow("CHALLENGE_EXPIRED") << 410 << "CHALLENGE_EXPIRED" << invalidated << true;
        QTest::newRow("CHALLENGE_NOT_FOUND") << 404 << "CHALLENGE_NOT_FOUND" << invalidated << true;
        QTest::newRow("CHALLENGE_CONSUMED") << 409 << "CHALLENGE_CONSUMED" << invalidated << true;
        QTest::newRow("CHALLENGE_INVALID") << 400 << "CHALLENGE_INVALID" << invalidated << true;
        QTest::newRow("CODE_ATTEMPTS_EXCEEDED") << 429 << "CODE_ATTEMPTS_EXCEEDED" << invalidated << true;
        // The one row that drops the challenge without the text about an invalidated code.
        QTest::newRow("IDENTITY_ALREADY_BOUND") << 409 << "IDENTITY_ALREADY_BOUND" << "账号或手机号已有绑定，无法更改。"
                                                << true;
        QTest::newRow("PHONE_SEND_COOLDOWN") << 429 << "PHONE_SEND_COOLDOWN" << limited << false;
        QTest::newRow("PHONE_HOURLY_LIMIT") << 429 << "PHONE_HOURLY_LIMIT" << limited << false;
        QTest::newRow("PHONE_DAILY_LIMIT") << 429 << "PHONE_DAILY_LIMIT" << limited << false;
        QTest::newRow("PHONE_SOURCE_LIMIT") << 429 << "PHONE_SOURCE_LIMIT" << limited << false;
        QTest::newRow("PHONE_INVALID") << 400 << "PHONE_INVALID" << "请输入有效的中国大陆手机号。" << false;
        QTest::newRow("ACCOUNT_DISABLED") << 403 << "ACCOUNT_DISABLED" << "账号已停用。" << false;
        QTest::newRow("404 without a code") << 404 << "" << notOffered << false;
        QTest::newRow("404 with an unknown code") << 404 << "NOT_HERE" << notOffered << false;
        QTest::newRow("codes are case-sensitive") << 404 << "code_invalid" << notOffered << false;
        QTest::newRow("500 without a code") << 500 << "" << unfinished << false;
        QTest::newRow("500 with an unknown code") << 500 << "OOPS" << unfinished << false;
        // The lower-case spelling of a code that would clear the challenge: it is treated as
        // unknown, so the challenge stays.
        QTest::newRow("400 lower-case code") << 400 << "challenge_consumed" << unfinished << false;
    }

    // Each error as the server sends it in answer to the verification.
    void errorTexts()
    {
        QFETCH(int, status);
        QFETCH(QString, code);
        QFETCH(QString, message);
        QFETCH(bool, clearsChallenge);
        Form form;
        QVERIFY(form.sendCode());
        // An empty code stands for a reply whose JSON object has no error code at all, which
        // leaves only the status to go by.
        FakeAccountServer::Fault fault = code.isEmpty()
                                             ? FakeAccountServer::Fault::withStatus(status, "{}")
                                             : FakeAccountServer::Fault::errorCode(status, code);
        form.flow.server.injectFault(QStringLiteral("auth/phone/verify"), fault);
        form.model->setCode(FakeAccountServer::defaultPhoneCode);
        form.model->verifyCode();
        QVERIFY(form.idle());
        QCOMPARE(form.model->message(), message);
        QCOMPARE(form.model->hasChallenge(), !clearsChallenge);
        // The six digits are still in the code when the challenge is kept, so the same code can be
        // submitted again; with the challenge gone they are not enough.
        QCOMPARE(form.model->canVerify(), !clearsChallenge);
        QCOMPARE(form.completions, 0);
    }

    // The other failures show their own description; an error from outside
    // the account client shows its text.
    void otherFailures_data()
    {
        // Values in a QTest table are handled by Qt meta type, which the declaration of
        // std::exception_ptr at the top of the file serves.
        QTest::addColumn<std::exception_ptr>("error");
        QTest::addColumn<QString>("message");
        QTest::newRow("session expired") << std::make_exception_ptr(AccountClientError::sessionExpired())
                                         << "登录会话已失效，请重新登录";
        QTest::newRow("invalid response") << std::make_exception_ptr(AccountClientError::invalidResponse())
                                          << "服务器返回了无效响应";
        QTest::newRow("decoding") << std::make_exception_ptr(AccountClientError::decodingError()) << "无法解析服务器响应";
        QTest::newRow("network") << std::make_exception_ptr(AccountClientError::networkError())
                                 << "网络连接失败，请稍后重试";
        // The expected text comes from the error's own description(), so the row checks that it is
        // passed on unchanged, whatever its wording.
        QTest::newRow("another error") << std::make_exception_ptr(FileError(QStringLiteral("/x"), QStringLiteral("gone")))
                                       << FileError(QStringLiteral("/x"), QStringLiteral("gone")).description();
    }

    void otherFailures()
    {
        QFETCH(std::exception_ptr, error);
        QFETCH(QString, message);
        // The mapping is called directly. None of these failures says anything about the
        // challenge, so none may clear it.
        const PhoneCodeErrorOutcome outcome = PhoneCodeErrorOutcome::of(error);
        QCOMPARE(outcome.message, message);
        QVERIFY(!outcome.clearsChallenge);
    }

    // A wrong code keeps the challenge, so the corrected code goes at once; a
    // refused request leaves the resend button ready.
    void afterAWrongCodeTheRightOneSignsIn()
    {
        Form form;
        QVERIFY(form.sendCode());
        // Six digits, so the form's own check lets it through and the refusal comes from the
        // server.
        form.model->setCode(QStringLiteral("000000"));
        form.model->verifyCode();
        QVERIFY(form.idle());
        QCOMPARE(form.model->message(), QStringLiteral("验证码有误，请重新输入。"));
        form.model->setCode(FakeAccountServer::defaultPhoneCode);
        form.model->verifyCode();
        QVERIFY(form.idle());
        // One completion after two verifications: the failed one did not report any.
        QCOMPARE(form.completions, 1);
        QVERIFY(form.flow.state->accountState().isAuthenticated());

        // The refusal hits the first send, so no wait was ever received: the title stays at the
        // first-time text and no countdown starts.
        Form refused;
        refused.flow.server.injectFault(QStringLiteral("auth/phone/start"),
                                        FakeAccountServer::Fault::errorCode(429, QStringLiteral("PHONE_SEND_COOLDOWN")));
        refused.model->setPhone(number);
        refused.model->sendCode();
        QVERIFY(refused.idle());
        QCOMPARE(refused.model->message(), QStringLiteral("验证码发送次数已达限制，请稍后再试。"));
        QCOMPARE(refused.model->resendTitle(), QStringLiteral("获取验证码"));
        QVERIFY(refused.model->canResend());
    }

    // Past its expiry the challenge is dropped before anything is sent.
    void anExpiredChallengeSendsNothing()
    {
        Form form;
        QVERIFY(form.sendCode());
        const Timestamp expiry = form.model->challenge()->expiresAt;
        form.model->setCode(FakeAccountServer::defaultPhoneCode);
        // Set to the very instant of expiry, not past it: the challenge already counts as expired
        // when the clock equals expiresAt.
        form.flow.clock->set(expiry);
        form.model->verifyCode();
        // Checked without waiting, because the refusal happens inside verifyCode and no request is
        // started.
        QVERIFY(!form.model->isBusy());
        QCOMPARE(form.model->message(), QStringLiteral("验证码已过期，请重新获取。"));
        QVERIFY(!form.model->hasChallenge());
        QVERIFY(!form.model->canVerify());
        QCOMPARE(form.requestsTo(QStringLiteral("auth/phone/verify")), 0);
    }

    // Binding mode: the number joins the signed-in account.
    void binding()
    {
        // Starts signed in, with the account ID that the model passes along with its requests.
        Form form(QStringLiteral("acct-5"), true);
        QCOMPARE(form.model->verifyTitle(), QStringLiteral("确认绑定"));
        QCOMPARE(form.model->footnote(), QStringLiteral("绑定后，可用手机号登录当前账号。"));
        QVERIFY(form.sendCode());
        form.model->setCode(FakeAccountServer::defaultPhoneCode);
        form.model->verifyCode();
        QVERIFY(form.idle());
        QCOMPARE(form.completions, 1);
        // Binding is verified on a path of its own, not the auth/phone/verify path that a login
        // uses.
        QCOMPARE(form.requestsTo(QStringLiteral("account/phone/bind/verify")), 1);
        const auto identities = form.flow.state->accountState().summary()->identities;
        QVERIFY(!identities.isEmpty());
        QCOMPARE(identities.last().provider, QStringLiteral("phone"));
    }

    // The form goes away while its request runs: no message, no challenge,
    // nothing left running in it.
    void closingMidRequestLeavesNothing()
    {
        Form form;
        form.flow.server.injectFault(QStringLiteral("auth/phone/start"), FakeAccountServer::Fault::stall());
        form.model->setPhone(number);
        form.model->sendCode();
        QVERIFY(form.model->isBusy());
        // Cancelling only after the server has seen the request makes this a cancel in mid-flight
        // and not one before sending.
        QVERIFY(waitUntil([&] { return form.requestsTo(QStringLiteral("auth/phone/start")) == 1; }));
        form.model->cancel();
        // The form is free at once, although the request itself is still waiting for its answer.
        QVERIFY(!form.model->isBusy());
        form.flow.server.stop(); // the stalled answer ends in a network failure
        // Waits until the abandoned request has really ended. Checking earlier would prove
        // nothing, since a late failure could still write its message.
        QVERIFY(waitUntil([&] { return form.returned == 1; }));
        QCOMPARE(form.model->message(), QString());
        QVERIFY(!form.model->hasChallenge());
        QCOMPARE(form.model->resendTitle(), QStringLiteral("获取验证码"));

        // The same with a successful answer arriving after the form was destroyed.
        Form gone;
        gone.model->setPhone(number);
        gone.model->sendCode();
        // Destroys the model right after sending, with no wait for the server. The flow and the
        // counter live in the Form, so the request can still finish and be counted.
        gone.model.reset();
        QVERIFY(waitUntil([&] { return gone.returned == 1; }));
    }
};

ORVANE_TEST_MAIN(PhoneCodeFormTest)
#include "tst_phonecodeform.moc"
