// The phone-code login and the binding of a number to the signed-in account.
#include "Orvane/State/AccountFlowTestSupport.h"
#include "Support/TestMain.h"

#include <QtTest>

using namespace AccountFlowTesting;

namespace {

// The binding test expects this number masked as "138****8000", its first three and last four
// digits, so a change here has to be made there too.
const QString number = QStringLiteral("13800138000");

// Returns the caught error by value, so a test can compare its kind, status and code inside one
// expression. Only AccountClientError is caught; an exception of another type passes through to
// the test. A call that throws nothing ends in qFatal, which aborts the whole executable and not
// just the running test, so use this only where a failure is certain to be expected.
AccountClientError clientErrorOf(const std::function<void()> &call)
{
    try {
        call();
    } catch (const AccountClientError &error) {
        return error;
    }
    qFatal("no AccountClientError was thrown");
}

// A signed-in account with a WeChat identity (with an avatar) and an old
// phone identity.
AccountSummary signedInSummary()
{
    // The order and the details count in bindingReplacesTheIdentity: "wx-1" has to end up behind
    // the new phone identity, "ph-old" is the id that gets replaced, and the avatar on the phone
    // entry is there so that its absence afterwards proves something.
    return AccountSummary{QStringLiteral("acct-7"), QStringLiteral("active"), QStringLiteral("ses-old"),
                          {AccountIdentitySummary{QStringLiteral("wx-1"), QStringLiteral("wechat"), QStringLiteral("微信"),
                                                  QUrl(QStringLiteral("https://img.example.test/wx.png"))},
                           AccountIdentitySummary{QStringLiteral("ph-old"), QStringLiteral("phone"),
                                                  QStringLiteral("139****0000"),
                                                  QUrl(QStringLiteral("https://img.example.test/ph.png"))}}};
}

// The state signed in as acct-7 with a token the server knows.
QString signIn(AccountFlow &flow)
{
    // The account must exist before a session is opened for it, and the session must be saved
    // before start(), so that the state finds it in the store as it starts. The account and the
    // token are made on the server object directly, not by requests.
    flow.server.createAccount(QStringLiteral("acct-7"));
    const QString token = flow.server.openSession(QStringLiteral("acct-7"));
    flow.session->saveSession(token, signedInSummary());
    flow.start();
    return token;
}

} // namespace

// Each test builds its own AccountFlow, so server, stored session and state start fresh. The last
// argument of requestPhoneCode and verifyPhoneCode picks the mode: std::nullopt logs in, an
// account id binds the number to that account.
class PhoneCodeLoginTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Set for the whole process before the first state is built. GStreamer's fakesink needs no
    // sound device, and sync=true makes it consume audio at clock speed.
    void initTestCase() { qputenv("ORVANE_AUDIO_SINK", "fakesink sync=true"); }

    // Code, then verification: signed in, stored, libraries for the account,
    // the dialog closed. The requests carry the device id and no
    // authorisation.
    void aPhoneLogin()
    {
        AccountFlow flow;
        AppState &state = flow.start();
        // Login mode needs the dialog open by the time of the verification. Without this call the
        // same steps end in CancellationError, as aLoginThatCannotFinish shows.
        state.requestAccountLogin();
        const PhoneCodeChallenge challenge = runTask(state.requestPhoneCode(number, std::nullopt));
        QCOMPARE(challenge.retryAfterSeconds, 60);
        runTask(state.verifyPhoneCode(challenge.challengeID, FakeAccountServer::defaultPhoneCode, std::nullopt));

        // QVERIFY leaves the test on failure, so the summary is dereferenced below only for an
        // authenticated state.
        QVERIFY(state.accountState().isAuthenticated());
        const QString accountID = state.accountState().summary()->accountID;
        QCOMPARE(flow.session->loadAccountSummary(), state.accountState().summary());
        QCOMPARE(state.isShowingLoginDialog(), false);
        QCOMPARE(state.favoritesSyncCoordinator()->activeAccountID(), std::optional<QString>(accountID));
        QCOMPARE(state.recognitionHistorySyncCoordinator()->activeAccountID(), std::optional<QString>(accountID));
        // Read back from the session store after the login, so the loop also shows that the id
        // sent is the one the store keeps.
        const QString deviceID = flow.session->loadOrCreateDeviceID();
        for (const RecordedRequest &request : flow.server.journal()) {
            if (!request.path.contains("auth/phone"))
                continue;
            QVERIFY(request.body.contains(deviceID.toUtf8()));
            // HTTP header names ignore case, so a header spelled "authorization" has to be caught
            // as well.
            for (const auto &[name, value] : request.headers)
                QVERIFY(name.compare("Authorization", Qt::CaseInsensitive) != 0);
        }
        QVERIFY(flow.everyAssignmentStopped());
    }

    // A code request in login mode works in every state.
    void aCodeRequestNeedsNoSession()
    {
        AccountFlow flow;
        AppState &state = flow.start();
        // Starts from an expired session and opens no dialog, so the request succeeds with
        // neither.
        state.handleAccountSessionExpired();
        const PhoneCodeChallenge challenge = runTask(state.requestPhoneCode(number, std::nullopt));
        // Comparing the whole list shows two things: exactly one challenge was created, and the id
        // handed to the caller is the server's own.
        QCOMPARE(flow.server.phoneChallengeIDs(), QStringList{challenge.challengeID});
    }

    // Every server error code reaches the form as the error's code.
    void serverErrorCodes_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("code");
        const QString start = QStringLiteral("auth/phone/start");
        const QString verify = QStringLiteral("auth/phone/verify");
        using namespace PhoneLoginErrorCode;
        // The whole group uses 429, and the verify group below uses 400, whatever the code says.
        // The test only needs status and code to arrive as they were sent, so the pairing is free.
        for (const QString &code : {smsNotConfigured, smsUpstreamUnavailable, phoneInvalid, phoneSendCooldown,
                                    phoneHourlyLimit, phoneDailyLimit, phoneSourceLimit, accountDisabled})
            QTest::newRow(qPrintable(code)) << start << 429 << code;
        for (const QString &code : {codeInvalid, codeAttemptsExceeded, challengeInvalid, challengeNotFound,
                                    challengeExpired, challengeConsumed, identityAlreadyBound})
            QTest::newRow(qPrintable(code)) << verify << 400 << code;
    }
    void serverErrorCodes()
    {
        QFETCH(QString, path);
        QFETCH(int, status);
        QFETCH(QString, code);
        AccountFlow flow;
        AppState &state = flow.start();
        state.requestAccountLogin();
        // The fault is tied to a path, so one lambda serves both groups of rows. In a start row
        // the first call throws and the verification is never reached; in a verify row the code
        // request succeeds and supplies a genuine challenge id.
        flow.server.injectFault(path, FakeAccountServer::Fault::errorCode(status, code));
        const AccountClientError error = clientErrorOf([&] {
            const PhoneCodeChallenge challenge = runTask(state.requestPhoneCode(number, std::nullopt));
            runTask(state.verifyPhoneCode(challenge.challengeID, FakeAccountServer::defaultPhoneCode, std::nullopt));
        });
        QCOMPARE(error.kind(), AccountClientError::Kind::httpError);
        QCOMPARE(error.statusCode(), status);
        QCOMPARE(error.code(), std::optional<QString>(code));
        // A refused login leaves the state where it began, as a guest, and not in some
        // half-signed-in state.
        QCOMPARE(state.accountState(), AccountState::guest());
    }

    // The real server's own refusals arrive the same way.
    void aWrongCodeIsRefused()
    {
        AccountFlow flow;
        AppState &state = flow.start();
        state.requestAccountLogin();
        const PhoneCodeChallenge challenge = runTask(state.requestPhoneCode(number, std::nullopt));
        // No fault is injected here. The challenge is genuine and only the code differs from
        // defaultPhoneCode, so codeInvalid comes from the fake server's own check.
        const AccountClientError error =
            clientErrorOf([&] { runTask(state.verifyPhoneCode(challenge.challengeID, QStringLiteral("000000"), std::nullopt)); });
        QCOMPARE(error.code(), std::optional<QString>(PhoneLoginErrorCode::codeInvalid));
        QCOMPARE(flow.session->loadSessionToken(), std::optional<QString>());
    }

    // The dialog closed before the verification ended: cancelled, nothing
    // stored; a 401 to a login request ends no session.
    void aLoginThatCannotFinish()
    {
        AccountFlow flow;
        const QString token = signIn(flow);
        AppState &state = *flow.state;
        const PhoneCodeChallenge challenge = runTask(state.requestPhoneCode(number, std::nullopt));
        // No requestAccountLogin() was made, so no dialog is open. Challenge and code are both
        // right, which leaves the absent dialog as the reason for the cancellation. The old token
        // and summary must survive it.
        QVERIFY_THROWS_EXCEPTION(CancellationError, runTask(state.verifyPhoneCode(
                                                        challenge.challengeID, FakeAccountServer::defaultPhoneCode, std::nullopt)));
        QCOMPARE(flow.session->loadSessionToken(), std::optional<QString>(token));
        QCOMPARE(state.accountState().summary(), std::optional<AccountSummary>(signedInSummary()));

        flow.server.injectFault(QStringLiteral("auth/phone/start"), FakeAccountServer::Fault::withStatus(401, "{}"));
        // The kind is sessionExpired even for a login request, since it follows the 401. What
        // differs is the reaction: the state stays authenticated here, while aRejectedBinding
        // loses its session over the same kind.
        QCOMPARE(clientErrorOf([&] { runTask(state.requestPhoneCode(number, std::nullopt)); }).kind(),
                 AccountClientError::Kind::sessionExpired);
        QVERIFY(state.accountState().isAuthenticated());
        QCOMPARE(flow.session->loadSessionToken(), std::optional<QString>(token));
    }

    // Binding: the new identity first, without an avatar, in place of the one
    // with the same id; the others keep their order; the session is stored
    // again and the dialog left alone.
    void bindingReplacesTheIdentity()
    {
        AccountFlow flow;
        const QString token = signIn(flow);
        AppState &state = *flow.state;
        const std::optional<QString> account(QStringLiteral("acct-7"));
        const PhoneCodeChallenge challenge = runTask(state.requestPhoneCode(number, account));
        // Rewrites one field of the genuine answer so that it collides with the stored phone
        // identity. The list goes from [wx-1, ph-old] to [new ph-old, wx-1]: two entries and not
        // three, because the old one is taken out.
        flow.server.injectFault(QStringLiteral("account/phone/bind/verify"),
                                FakeAccountServer::Fault::replaceValue(QStringLiteral("identityID"), QStringLiteral("ph-old")));
        runTask(state.verifyPhoneCode(challenge.challengeID, FakeAccountServer::defaultPhoneCode, account));

        const AccountSummary updated = *state.accountState().summary();
        QCOMPARE(updated.identities.size(), 2);
        QCOMPARE(updated.identities.at(0),
                 (AccountIdentitySummary{QStringLiteral("ph-old"), QStringLiteral("phone"),
                                         QStringLiteral("138****8000"), std::nullopt}));
        QCOMPARE(updated.identities.at(1), signedInSummary().identities.at(0));
        // Binding adds to the account but opens no new session: the session id and the token stay
        // the ones from signIn.
        QCOMPARE(updated.sessionID, QStringLiteral("ses-old"));
        QCOMPARE(flow.session->loadAccountSummary(), std::optional<AccountSummary>(updated));
        QCOMPARE(flow.session->loadSessionToken(), std::optional<QString>(token));
        QCOMPARE(state.isShowingLoginDialog(), false);
        for (const RecordedRequest &request : flow.server.journal()) {
            if (request.path.contains("phone/bind"))
                QVERIFY(request.headers.contains({QByteArray("Authorization"), (QStringLiteral("Bearer ") + token).toUtf8()}));
        }
        QCOMPARE(flow.assignedStates(), QStringList{QStringLiteral("authenticated")});
        QVERIFY(flow.everyAssignmentStopped());
    }

    // A binding answer naming another account stores nothing and throws,
    // but does not end the session.
    void aBindingAnswerForAnotherAccount()
    {
        AccountFlow flow;
        const QString token = signIn(flow);
        AppState &state = *flow.state;
        const std::optional<QString> account(QStringLiteral("acct-7"));
        const PhoneCodeChallenge challenge = runTask(state.requestPhoneCode(number, account));
        // Only the account id in the answer is changed, from acct-7 to acct-9, so nothing else can
        // be the cause of the refusal.
        flow.server.injectFault(QStringLiteral("account/phone/bind/verify"),
                                FakeAccountServer::Fault::replaceValue(QStringLiteral("accountID"), QStringLiteral("acct-9")));
        const AccountClientError error = clientErrorOf(
            [&] { runTask(state.verifyPhoneCode(challenge.challengeID, FakeAccountServer::defaultPhoneCode, account)); });
        // This is the same kind that a 401 gives, yet the state, the stored summary and the token
        // are all kept. Code that handles this error must not take the kind alone as proof that
        // the session is gone.
        QCOMPARE(error.kind(), AccountClientError::Kind::sessionExpired);
        QCOMPARE(state.accountState().summary(), std::optional<AccountSummary>(signedInSummary()));
        QCOMPARE(flow.session->loadAccountSummary(), std::optional<AccountSummary>(signedInSummary()));
        QCOMPARE(flow.session->loadSessionToken(), std::optional<QString>(token));
    }

    // Binding for an account that is not the signed-in one, or while signed
    // out: refused at once, nothing sent, the session kept.
    void bindingForAnotherAccountIsRefused()
    {
        AccountFlow flow;
        signIn(flow);
        AppState &state = *flow.state;
        QCOMPARE(clientErrorOf([&] { runTask(state.requestPhoneCode(number, QStringLiteral("acct-9"))); }).kind(),
                 AccountClientError::Kind::sessionExpired);
        // The challenge id and the code are made up; they do not matter, because the account is
        // compared before anything is sent.
        QCOMPARE(clientErrorOf([&] {
                     runTask(state.verifyPhoneCode(QStringLiteral("ph-1"), QStringLiteral("1"), QStringLiteral("acct-9")));
                 }).kind(),
                 AccountClientError::Kind::sessionExpired);
        // The journal covers the whole flow, so this also requires that start-up sends nothing.
        // signIn leaves no entry in it.
        QVERIFY(flow.server.journal().isEmpty());
        QVERIFY(state.accountState().isAuthenticated());
    }

    // A 401 to a binding request with the stored token expires the session;
    // with a token a newer login has replaced it is ignored.
    void aRejectedBinding_data()
    {
        QTest::addColumn<bool>("replacedMeanwhile");
        QTest::newRow("current token") << false;
        QTest::newRow("replaced token") << true;
    }
    void aRejectedBinding()
    {
        QFETCH(bool, replacedMeanwhile);
        AccountFlow flow;
        const QString token = signIn(flow);
        AppState &state = *flow.state;
        const std::optional<QString> account(QStringLiteral("acct-7"));
        const PhoneCodeChallenge challenge = runTask(state.requestPhoneCode(number, account));
        // Revoked only after the code request, which still needs a valid token. The verification
        // is then the first request to meet the 401.
        flow.server.revokeSession(token);

        // A QCoro task starts running when it is created, not when it is awaited. The verification
        // therefore takes the old token before the newer session is saved below; saving first
        // would send "tok-newer" and test something else.
        QCoro::Task<void> verification =
            state.verifyPhoneCode(challenge.challengeID, FakeAccountServer::defaultPhoneCode, account);
        // A newer login stores its session while the request is under way.
        if (replacedMeanwhile)
            flow.session->saveSession(QStringLiteral("tok-newer"), signedInSummary());
        // A task can be moved but not copied, so it is handed over here and must not be used
        // again.
        const AccountClientError error = clientErrorOf([&] { runTask(std::move(verification)); });
        // The form gets the same error in both rows; only the fate of the stored session differs.
        QCOMPARE(error.kind(), AccountClientError::Kind::sessionExpired);
        if (replacedMeanwhile) {
            QVERIFY(state.accountState().isAuthenticated());
            QCOMPARE(flow.session->loadSessionToken(), std::optional<QString>(QStringLiteral("tok-newer")));
        } else {
            QCOMPARE(state.accountState(), AccountState::sessionExpired());
            QCOMPARE(flow.session->loadSessionToken(), std::optional<QString>());
            QCOMPARE(state.favoritesSyncCoordinator()->activeAccountID(), std::optional<QString>());
        }
        QVERIFY(flow.everyAssignmentStopped());
    }

    // An unreadable credential store reaches the form unchanged.
    void aCredentialFailureReachesTheForm()
    {
        AccountFlow flow;
        signIn(flow);
        // Set after signIn, which itself saves the token and starts the state from it. Only reads
        // of the session token fail.
        flow.credentials->setFailure(InMemoryAccountCredentialStore::Operation::read,
                                     AccountSessionStore::sessionTokenKey, -1002);
        // AccountCredentialError is not an AccountClientError, so clientErrorOf would not catch
        // it; the macro checks the type directly.
        QVERIFY_THROWS_EXCEPTION(AccountCredentialError,
                                 runTask(flow.state->requestPhoneCode(number, QStringLiteral("acct-7"))));
    }
};

ORVANE_TEST_MAIN(PhoneCodeLoginTest)
#include "tst_phonecodelogin.moc"
