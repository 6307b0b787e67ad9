// The WeChat login, the start-up restore, logout, session expiry and the
// library sync driving of the central state, against the fake account server.
#include "Orvane/State/AccountFlowTestSupport.h"
#include "Support/TestMain.h"

#include <QtTest>

using namespace AccountFlowTesting;

namespace {

// The expected texts are spelled out here and compared as whole strings, so a change of wording in
// the state fails these tests. The first belongs to a start that gets no challenge, the second to
// a challenge whose time is up, the third to a status of consumed, expired or failed, the fourth
// to a failed status or exchange request.
const QString unavailableText = QStringLiteral("微信登录暂时不可用，请稍后重试。");
const QString expiredText = QStringLiteral("登录二维码已过期，请重新生成。");
const QString invalidText = QStringLiteral("登录二维码已失效，请重新扫码。");
const QString checkFailedText = QStringLiteral("登录状态检查失败，请重试。");

// The match is by substring, so a part such as "favorites" also finds "account/library/favorites".
// The result is -1 when nothing matches or the list is empty, and callers that compare positions
// have to allow for that value.
qsizetype firstIndex(const QStringList &paths, const QString &part)
{
    for (qsizetype i = 0; i < paths.size(); ++i) {
        if (paths.at(i).contains(part))
            return i;
    }
    return -1;
}

// The index has to be signed: the loop ends by counting below zero, and an empty list starts it at
// -1, so the body is skipped and -1 comes back.
qsizetype lastIndex(const QStringList &paths, const QString &part)
{
    for (qsizetype i = paths.size() - 1; i >= 0; --i) {
        if (paths.at(i).contains(part))
            return i;
    }
    return -1;
}

// The login dialog shown and a WeChat challenge published; the poll sleeps
// before its first status request.
void showChallenge(AccountFlow &flow)
{
    // The dialog must be requested first, because a start without it returns before sending
    // anything. The helper leaves the poll parked in its pause, so a test can set the server's
    // answer or move the clock before it calls wake().
    flow.state->requestAccountLogin();
    runTask(flow.state->startWeChatAccountLogin());
    QVERIFY(flow.state->weChatLoginChallenge());
    QVERIFY(flow.sleeper->isWaiting());
}

} // namespace

// Qt Test runs the private slots one after another and feeds a slot the rows of its namesake
// ending in _data. Each test builds its own AccountFlow, so server, stored session and clock do
// not carry over. The poll's pauses and the expiry follow the flow's sleeper and clock, which lets
// a test decide when the next status request goes out.
class AccountLoginFlowTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this once before the first test, so the variable is set before any flow
    // creates a state. The fakesink element of GStreamer discards what it is given, so playback
    // needs no sound device.
    void initTestCase() { qputenv("ORVANE_AUDIO_SINK", "fakesink sync=true"); }

    // Approved: the session is stored, the state signed in, the history and
    // then the favourites activated for the account and synchronised, the
    // dialog closed; the guest's favourite goes along to the account.
    void anApprovedWeChatLoginSignsIn()
    {
        AccountFlow flow;
        const Station favourite = station(QStringLiteral("fav-1"), QStringLiteral("收藏台"),
                                          QStringLiteral("http://127.0.0.1:9/fav.mp3"));
        AppState &state = flow.start({favourite});
        // The favourite toggle acts on the selected station, so the selection comes first. Both
        // happen before the login, which puts the favourite into the guest's library and makes its
        // later arrival on the server a proof of the merge.
        state.selectStation(favourite, std::nullopt, std::nullopt, std::nullopt, std::nullopt);
        state.toggleFavorite();
        showChallenge(flow);
        QCOMPARE(state.isStartingAccountLogin(), false);
        QCOMPARE(state.accountLoginErrorMessage(), std::optional<QString>());

        // The identifier is copied now because a successful login clears the challenge, as checked
        // further down.
        const QString challengeID = state.weChatLoginChallenge()->challengeID;
        QCOMPARE(flow.server.weChatChallengeIDs(), QStringList{challengeID});
        // The approval has to be in place before wake(): the first status request then already
        // finds it, and a single pause is enough.
        flow.server.approveWeChatLogin(challengeID, QStringLiteral("acct-wx"));
        flow.sleeper->wake();
        // The poll counts as running until the sign-in and the library synchronisation are
        // through. That is why the checks below read the server's favourites without a further
        // wait.
        QVERIFY(waitUntil([&] { return !state.hasAccountLoginPolling(); }));

        QCOMPARE(state.isShowingLoginDialog(), false);
        // One pause of 1500 ms before the first status request and no second one, since the first
        // answer was already the approval.
        QCOMPARE(flow.sleeper->durations, QList<std::chrono::milliseconds>{std::chrono::milliseconds(1500)});
        QVERIFY(state.accountState().isAuthenticated());
        QCOMPARE(state.accountState().summary()->accountID, QStringLiteral("acct-wx"));
        QCOMPARE(flow.session->loadAccountSummary(), state.accountState().summary());
        const std::optional<QString> token = flow.session->loadSessionToken();
        QVERIFY(token && flow.server.isSessionOpen(*token));
        QCOMPARE(state.weChatLoginChallenge(), std::optional<WeChatLoginChallenge>());
        QCOMPARE(state.recognitionHistorySyncCoordinator()->activeAccountID(), std::optional<QString>(QStringLiteral("acct-wx")));
        QCOMPARE(state.favoritesSyncCoordinator()->activeAccountID(), std::optional<QString>(QStringLiteral("acct-wx")));
        QCOMPARE(flow.server.favoriteStations(QStringLiteral("acct-wx")).size(), 1);
        QCOMPARE(state.favoritesStore().favoriteStations().size(), 1);
        QCOMPARE(state.isFavorite(), true);

        const QStringList paths = flow.requestPaths();
        // The order is fixed by what each request needs: the challenge, then its approval, then
        // the exchange for a session, then the account of that session. These take positions 0 to
        // 3.
        QCOMPARE(paths.mid(0, 4), (QStringList{QStringLiteral("auth/wechat/start"), QStringLiteral("auth/wechat/status"),
                                               QStringLiteral("auth/wechat/exchange"), QStringLiteral("account/me")}));
        // The first history request must stand at position 4 or later. A missing one gives -1 and
        // fails here too, which the next check alone would let through.
        QVERIFY2(firstIndex(paths, QStringLiteral("recognition")) > 3, qPrintable(paths.join(u' ')));
        // The last history request must come before the first favourites request, so the two
        // synchronisations do not interleave. Without a favourites request the right side is -1
        // and the check fails.
        QVERIFY2(lastIndex(paths, QStringLiteral("recognition")) < firstIndex(paths, QStringLiteral("favorites")),
                 qPrintable(paths.join(u' ')));
        QCOMPARE(flow.assignedStates(), QStringList{QStringLiteral("authenticated")});
        QVERIFY(flow.everyAssignmentStopped());
    }

    // A challenge answer that arrives after a stop, or after a newer start,
    // publishes nothing and leaves the newer attempt as it is.
    void aLateChallengeAnswerIsDropped()
    {
        AccountFlow flow;
        AppState &state = flow.start();
        state.requestAccountLogin();
        // The coroutine runs up to its network wait as soon as it is called, so the starting flag
        // is already set on return. Holding the task lets the stop happen while the answer is
        // still under way; running it afterwards delivers that late answer.
        QCoro::Task<void> stopped = state.startWeChatAccountLogin();
        QCOMPARE(state.isStartingAccountLogin(), true);
        state.stopWeChatAccountLogin();
        runTask(std::move(stopped));
        QCOMPARE(state.weChatLoginChallenge(), std::optional<WeChatLoginChallenge>());
        QCOMPARE(state.isStartingAccountLogin(), false);
        QCOMPARE(state.accountLoginErrorMessage(), std::optional<QString>());
        QVERIFY(!state.hasAccountLoginPolling());

        // Both starts are under way before either is awaited. The newer one is run to its end
        // first, and the older one is then finished to show that its answer leaves the published
        // challenge alone.
        QCoro::Task<void> older = state.startWeChatAccountLogin();
        QCoro::Task<void> newer = state.startWeChatAccountLogin();
        runTask(std::move(newer));
        const std::optional<WeChatLoginChallenge> shown = state.weChatLoginChallenge();
        QVERIFY(shown);
        runTask(std::move(older));
        // The two starts travel on parallel connections, so the server may
        // number either one first; the newer start's challenge stays shown.
        const QStringList issued = flow.server.weChatChallengeIDs();
        // The stopped start reached the server as well, so three challenges exist. The one at
        // index 0 is the stopped attempt's, which leaves indexes 1 and 2 for the two parallel
        // starts.
        QCOMPARE(issued.size(), 3);
        QVERIFY2(shown->challengeID == issued.at(1) || shown->challengeID == issued.at(2), qPrintable(shown->challengeID));
        QCOMPARE(state.weChatLoginChallenge(), shown);
        // A single pause means that one poll was begun, the one for the challenge on show. The
        // stopped and the overtaken attempt began none.
        QCOMPARE(flow.sleeper->durations.size(), 1);
    }

    // Without the dialog, or in a cancelled task, a start changes nothing,
    // not even the error line.
    void aStartWithoutTheDialogDoesNothing()
    {
        AccountFlow flow;
        AppState &state = flow.start();
        runTask(state.startWeChatAccountLogin());
        // The dialog is opened for the second call, so that the cancelled token is what holds it
        // back. The first call had a live task but no dialog. The empty journal at the end covers
        // both.
        state.requestAccountLogin();
        CancellationToken cancelled;
        cancelled.cancel();
        runTask(state.startWeChatAccountLogin(cancelled));
        QCOMPARE(state.isStartingAccountLogin(), false);
        QCOMPARE(state.weChatLoginChallenge(), std::optional<WeChatLoginChallenge>());
        QVERIFY(flow.server.journal().isEmpty());
    }

    // The challenge cannot be had: the fixed text, and nothing else.
    void aFailedStartShowsTheFixedText()
    {
        AccountFlow flow;
        AppState &state = flow.start();
        // The fault must be set before the start sends its request. The server's own code does not
        // reach the listener; the state replaces it with the fixed text.
        flow.server.injectFault(QStringLiteral("auth/wechat/start"),
                                FakeAccountServer::Fault::errorCode(503, QStringLiteral("WECHAT_NOT_CONFIGURED")));
        state.requestAccountLogin();
        runTask(state.startWeChatAccountLogin());
        QCOMPARE(state.accountLoginErrorMessage(), std::optional<QString>(unavailableText));
        QCOMPARE(state.isStartingAccountLogin(), false);
        QVERIFY(!state.hasAccountLoginPolling());
    }

    // Already expired on arrival: the expiry text at once, no status request.
    void anExpiredChallengeEndsAtOnce()
    {
        AccountFlow flow;
        AppState &state = flow.start();
        // The state's clock is moved while the server keeps its own time, so the server issues an
        // ordinary challenge that the state sees as past its expiry on arrival.
        flow.clock->set(flow.server.now().addingSeconds(301));
        state.requestAccountLogin();
        runTask(state.startWeChatAccountLogin());
        QVERIFY(state.weChatLoginChallenge());
        QCOMPARE(state.accountLoginErrorMessage(), std::optional<QString>(expiredText));
        // The expiry is checked before the first pause, hence no sleep at all. The challenge
        // itself is still published, so the code remains visible next to the message.
        QVERIFY(flow.sleeper->durations.isEmpty());
        QCOMPARE(flow.requestPaths(), QStringList{QStringLiteral("auth/wechat/start")});
    }

    // The poll ends when the challenge's time is up.
    void thePollEndsAtTheChallengesExpiry()
    {
        AccountFlow flow;
        AppState &state = flow.start();
        showChallenge(flow);
        // The clock is set to the exact moment of expiry, which already counts as expired. After
        // the pause one status request still goes out; its pending answer is followed by the
        // expiry check, which ends the poll instead of starting a second pause.
        flow.clock->set(state.weChatLoginChallenge()->expiresAt);
        flow.sleeper->wake();
        QVERIFY(waitUntil([&] { return state.accountLoginErrorMessage().has_value(); }));
        QCOMPARE(state.accountLoginErrorMessage(), std::optional<QString>(expiredText));
        QCOMPARE(flow.requestPaths().count(QStringLiteral("auth/wechat/status")), 1);
    }

    // What the status request answers ends the poll with one fixed text; the
    // QR code stays beside it.
    void theStatusAnswer_data()
    {
        // An empty status stands for a row in which the status request itself fails, and a
        // serverError of 0 for a row without a fault. The two columns together decide below which
        // request is made to fail.
        QTest::addColumn<QString>("status");
        QTest::addColumn<int>("serverError");
        QTest::addColumn<QString>("text");
        QTest::newRow("consumed") << QStringLiteral("consumed") << 0 << invalidText;
        QTest::newRow("expired") << QStringLiteral("expired") << 0 << invalidText;
        QTest::newRow("failed") << QStringLiteral("failed") << 0 << invalidText;
        QTest::newRow("status 500") << QString() << 500 << checkFailedText;
        // The approval lets the status request succeed, so the poll moves on and meets the 409 at
        // the exchange. The listener sees the same text as for a failed status request.
        QTest::newRow("exchange refused") << QStringLiteral("approved") << 409 << checkFailedText;
    }
    void theStatusAnswer()
    {
        QFETCH(QString, status);
        QFETCH(int, serverError);
        QFETCH(QString, text);
        AccountFlow flow;
        AppState &state = flow.start();
        showChallenge(flow);
        const QString challengeID = state.weChatLoginChallenge()->challengeID;
        if (status == u"approved")
            flow.server.approveWeChatLogin(challengeID, QStringLiteral("acct-1"));
        else if (!status.isEmpty())
            flow.server.setWeChatLoginStatus(challengeID, status);
        // The fault goes to the request the row is about. With an empty status and 500 it hits the
        // status request; with "approved" and 409 it hits the exchange, as a fault on the status
        // request would hide the approval.
        if (serverError != 0)
            flow.server.injectFault(status.isEmpty() ? QStringLiteral("auth/wechat/status") : QStringLiteral("auth/wechat/exchange"),
                                    FakeAccountServer::Fault::errorCode(serverError, QStringLiteral("BROKEN")));
        flow.sleeper->wake();
        QVERIFY(waitUntil([&] { return state.accountLoginErrorMessage().has_value(); }));
        QCOMPARE(state.accountLoginErrorMessage(), std::optional<QString>(text));
        QCOMPARE(state.weChatLoginChallenge()->challengeID, challengeID);
        // This matters most for the refused exchange: an approval alone must neither sign in nor
        // leave a token behind.
        QCOMPARE(state.accountState(), AccountState::guest());
        QCOMPARE(flow.session->loadSessionToken(), std::optional<QString>());
    }

    // A pending answer polls again after another pause; a stop ends the poll
    // silently.
    void aStopEndsThePollSilently()
    {
        AccountFlow flow;
        AppState &state = flow.start();
        showChallenge(flow);
        flow.sleeper->wake();
        // The first pause comes from showChallenge, the second from the pending answer. Waiting
        // for two durations and a sleeping poll makes sure that the status request is finished
        // before the stop.
        QVERIFY(waitUntil([&] { return flow.sleeper->durations.size() == 2 && flow.sleeper->isWaiting(); }));
        state.stopWeChatAccountLogin();
        // The stop ends the pause at once, so these two checks need no waiting.
        QVERIFY(!flow.sleeper->isWaiting());
        QVERIFY(!state.hasAccountLoginPolling());
        QTRY_COMPARE(flow.requestPaths().count(QStringLiteral("auth/wechat/status")), 1);
        QCOMPARE(state.accountLoginErrorMessage(), std::optional<QString>());
        QCOMPARE(state.weChatLoginChallenge(), std::optional<WeChatLoginChallenge>());
    }

    // Approved while the listener closes the dialog: nothing stored, no
    // message, the state as it was.
    void anApprovalAfterTheDialogClosedStoresNothing()
    {
        AccountFlow flow;
        AppState &state = flow.start();
        showChallenge(flow);
        flow.server.approveWeChatLogin(state.weChatLoginChallenge()->challengeID, QStringLiteral("acct-1"));
        flow.sleeper->wake();
        // The dialog is closed after the poll was woken but before the event loop has delivered an
        // answer. The poll is not cut short by this: it goes on through account/me, and the closed
        // dialog is what keeps the result from being stored.
        state.setShowingLoginDialog(false);
        QVERIFY(waitUntil([&] { return !state.hasAccountLoginPolling(); }));
        QVERIFY(flow.requestPaths().contains(QStringLiteral("account/me")));
        QCOMPARE(state.accountState(), AccountState::guest());
        QCOMPARE(flow.session->loadSessionToken(), std::optional<QString>());
        QCOMPARE(flow.session->loadAccountSummary(), std::optional<AccountSummary>());
        QCOMPARE(state.accountLoginErrorMessage(), std::optional<QString>());
        QVERIFY(flow.events->isEmpty());
    }

    // The retry clears the challenge and starts a new attempt.
    void aRetryStartsAgain()
    {
        AccountFlow flow;
        AppState &state = flow.start();
        showChallenge(flow);
        const QString first = state.weChatLoginChallenge()->challengeID;
        state.retryWeChatAccountLogin();
        // The old challenge is gone as soon as the call returns, while the new one arrives later
        // through the event loop. The wait therefore cannot be satisfied by the old code.
        QCOMPARE(state.weChatLoginChallenge(), std::optional<WeChatLoginChallenge>());
        QVERIFY(waitUntil([&] { return state.weChatLoginChallenge().has_value(); }));
        QVERIFY(state.weChatLoginChallenge()->challengeID != first);
    }

    // The start-up restore: the fresh account signed in and its libraries
    // activated; a rejected session expired; offline the stored account
    // shown without activation, or the state left restoring without one.
    void theStartUpRestore_data()
    {
        // The server column is open, revoked or stopped, and the expected column holds the name
        // that kindName gives for the final state. The activated column tells whether library
        // requests must appear or must be absent.
        QTest::addColumn<QString>("server");
        QTest::addColumn<bool>("summaryStored");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("activated");
        QTest::newRow("succeeds") << QStringLiteral("open") << true << QStringLiteral("authenticated") << true;
        QTest::newRow("rejected") << QStringLiteral("revoked") << true << QStringLiteral("sessionExpired") << false;
        // The two offline rows differ just in the stored summary. With it there is an account to
        // show; without it the state has a token but no account and stays at restoringSession.
        QTest::newRow("offline, summary") << QStringLiteral("stopped") << true << QStringLiteral("authenticated") << false;
        QTest::newRow("offline, no summary") << QStringLiteral("stopped") << false << QStringLiteral("restoringSession")
                                             << false;
    }
    void theStartUpRestore()
    {
        QFETCH(QString, server);
        QFETCH(bool, summaryStored);
        QFETCH(QString, expected);
        QFETCH(bool, activated);
        AccountFlow flow;
        // The session is stored first because revoking needs its token, and the server is stopped
        // before the state starts, so the restore finds it offline from its first request.
        const QString token = flow.storeSession(QStringLiteral("acct-7"));
        if (!summaryStored)
            flow.credentials->remove(AccountSessionStore::accountSummaryKey);
        if (server == u"revoked")
            flow.server.revokeSession(token);
        if (server == u"stopped")
            flow.server.stop();
        AppState &state = flow.start();

        runTask(state.restoreAccountSession());
        QCOMPARE(kindName(state.accountState()), expected);
        QCOMPARE(flow.assignedStates().first(), QStringLiteral("restoringSession"));
        QVERIFY(flow.everyAssignmentStopped());
        QCOMPARE(state.isShowingLoginDialog(), false);
        const std::optional<QString> activeHistory = state.recognitionHistorySyncCoordinator()->activeAccountID();
        if (activated) {
            // The stored summary carries the identifier "old-session", so the prefix "ses-" shows
            // that the account came from the server's answer. The next check shows that this fresh
            // summary has replaced the stored one, while the token stays the same.
            QCOMPARE(state.accountState().summary()->sessionID.startsWith(QStringLiteral("ses-")), true);
            QCOMPARE(flow.session->loadAccountSummary(), state.accountState().summary());
            QCOMPARE(flow.session->loadSessionToken(), std::optional<QString>(token));
            QVERIFY(flow.requestPaths().contains(QStringLiteral("account/library/favorites")));
        } else {
            // No activation sent a library request.
            for (const QString &path : flow.requestPaths())
                QVERIFY2(!path.startsWith(QStringLiteral("account/library")), qPrintable(path));
        }
        // A rejected session loses both the token and the summary, so the next start has nothing
        // left to restore. An offline start is no rejection.
        if (expected == u"sessionExpired") {
            QCOMPARE(flow.session->loadSessionToken(), std::optional<QString>());
            QCOMPARE(flow.session->loadAccountSummary(), std::optional<AccountSummary>());
            QCOMPARE(activeHistory, std::optional<QString>());
            QCOMPARE(state.favoritesSyncCoordinator()->activeAccountID(), std::optional<QString>());
        }
        if (server == u"stopped" && summaryStored)
            QCOMPARE(state.accountState().summary()->sessionID, QStringLiteral("old-session"));
        if (expected == u"restoringSession") {
            // No sync runs while restoring.
            runTask(state.syncFavorites(true));
            runTask(state.syncRecognitionHistory(true));
            QCOMPARE(flow.server.journal().size(), 0);
        }
    }

    // Without a stored token the restore is a guest start with no request.
    void aRestoreWithoutATokenIsAGuestStart()
    {
        AccountFlow flow;
        AppState &state = flow.start();
        runTask(state.restoreAccountSession());
        QCOMPARE(state.accountState(), AccountState::guest());
        // The single assignment shows that the token is looked up before the state changes:
        // restoringSession does not appear, unlike in the restores with a stored token.
        QCOMPARE(flow.assignedStates(), QStringList{QStringLiteral("guest")});
        QVERIFY(flow.everyAssignmentStopped());
        QVERIFY(flow.server.journal().isEmpty());
    }

    // A scheduled sync answered 401 ends the session: both libraries on
    // their guest copies, both scheduled tasks gone.
    void aRejectedScheduledSyncExpiresTheSession()
    {
        AccountFlow flow;
        const Station radio = station(QStringLiteral("r-1"), QStringLiteral("电台"), QStringLiteral("http://127.0.0.1:9/r.mp3"));
        const QString token = flow.storeSession(QStringLiteral("acct-7"));
        AppState &state = flow.start({radio});
        // The restore has to succeed before the session is revoked. The state then still believes
        // it is signed in and learns of the rejection from the next sync's answer.
        runTask(state.restoreAccountSession());
        QVERIFY(state.accountState().isAuthenticated());
        flow.server.revokeSession(token);

        // Selecting the station gives the toggle something to act on. Clearing the history and
        // toggling the favourite then each schedule a sync, so whichever is answered first has to
        // remove the other's task as well.
        state.selectStation(radio, std::nullopt, std::nullopt, std::nullopt, std::nullopt);
        state.clearRecognitionHistory();
        state.toggleFavorite();
        QVERIFY(state.hasScheduledRecognitionHistorySync());
        QVERIFY(state.hasScheduledFavoritesSync());
        QVERIFY(waitUntil([&] { return state.accountState() == AccountState::sessionExpired(); }));

        QVERIFY(!state.hasScheduledRecognitionHistorySync());
        QVERIFY(!state.hasScheduledFavoritesSync());
        QCOMPARE(state.recognitionHistorySyncCoordinator()->activeAccountID(), std::optional<QString>());
        QCOMPARE(state.favoritesSyncCoordinator()->activeAccountID(), std::optional<QString>());
        QCOMPARE(state.favoritesStore(), state.favoritesSyncCoordinator()->favorites());
        // The favourite was added while signed in and so belongs to the account's copy. The
        // guest's copy, now on show, is empty.
        QCOMPARE(state.favoritesStore().favoriteStations().size(), 0);
        QCOMPARE(flow.session->loadSessionToken(), std::optional<QString>());
        QVERIFY(flow.everyAssignmentStopped());
    }

    // A signed-in sync of a coordinator still acting for another account (or
    // none) activates it for the signed-in account.
    void aSyncActivatesACoordinatorForTheSignedInAccount()
    {
        AccountFlow flow;
        flow.storeSession(QStringLiteral("acct-7"));
        AppState &state = flow.start();
        runTask(state.restoreAccountSession());
        // This moves the coordinator alone back to the guest while the account state stays signed
        // in as acct-7. The sync has to notice the mismatch and activate the account before it
        // goes on.
        state.recognitionHistorySyncCoordinator()->activateGuest();
        runTask(state.syncRecognitionHistory(false));
        QCOMPARE(state.recognitionHistorySyncCoordinator()->activeAccountID(), std::optional<QString>(QStringLiteral("acct-7")));
    }

    // Logout: the request when a token is stored (its failure ignored), the
    // stored session cleared, guest libraries, the dialog closed.
    void logout_data()
    {
        QTest::addColumn<bool>("online");
        QTest::newRow("online") << true;
        QTest::newRow("offline") << false;
    }
    void logout()
    {
        QFETCH(bool, online);
        AccountFlow flow;
        const QString token = flow.storeSession(QStringLiteral("acct-7"));
        AppState &state = flow.start();
        runTask(state.restoreAccountSession());
        // The server is stopped after the restore, so the sign-in has worked and it is the logout
        // request that fails.
        if (!online)
            flow.server.stop();
        // The dialog is opened here so that its being closed afterwards is the logout's doing.
        state.requestAccountLogin();

        runTask(state.logoutAccount());
        QCOMPARE(state.accountState(), AccountState::guest());
        QCOMPARE(flow.session->loadSessionToken(), std::optional<QString>());
        QCOMPARE(flow.session->loadAccountSummary(), std::optional<AccountSummary>());
        QCOMPARE(state.isShowingLoginDialog(), false);
        QCOMPARE(state.favoritesSyncCoordinator()->activeAccountID(), std::optional<QString>());
        QCOMPARE(state.recognitionHistorySyncCoordinator()->activeAccountID(), std::optional<QString>());
        QCOMPARE(state.playbackMessage(), std::optional<QString>());
        // Online the request closes the session on the server. Offline it does not arrive, so the
        // server still holds the session open although the local token is gone; with online false
        // the expected value is true.
        QCOMPARE(flow.server.isSessionOpen(token), !online);
        QVERIFY(flow.everyAssignmentStopped());
    }

    void aLogoutWithoutATokenSendsNothing()
    {
        AccountFlow flow;
        AppState &state = flow.start();
        runTask(state.logoutAccount());
        QCOMPARE(state.accountState(), AccountState::guest());
        QVERIFY(flow.server.journal().isEmpty());
    }

    // A stored session that cannot be removed would sign the next start back
    // in: the logout says so.
    void aLogoutThatCannotClearSaysSo()
    {
        AccountFlow flow;
        flow.storeSession(QStringLiteral("acct-7"));
        AppState &state = flow.start();
        // Just the removal of the token fails. The logout still ends in the guest state, and the
        // number given here returns in brackets in the message.
        flow.credentials->setFailure(InMemoryAccountCredentialStore::Operation::remove,
                                     AccountSessionStore::sessionTokenKey, -1002);
        runTask(state.logoutAccount());
        QCOMPARE(state.accountState(), AccountState::guest());
        QCOMPARE(state.playbackMessage(), std::optional<QString>(QStringLiteral("无法访问安全登录凭据（-1002）")));
    }

    // The guest's state file cannot be read at logout: the empty library and
    // the fixed text.
    void anUnreadableGuestLibraryAtLogout()
    {
        AccountFlow flow;
        flow.storeSession(QStringLiteral("acct-7"));
        AppState &state = flow.start();
        // The file is written after the start and read when the logout activates the guest
        // library. Its content is not valid JSON, so the read fails; the coordinator nevertheless
        // ends up acting for the guest, with no active account.
        flow.installation.folder.write(QStringLiteral("AccountLibrary/guest/favorites-state.json"), "{broken");
        runTask(state.logoutAccount());
        QCOMPARE(state.favoritesStore().favoriteStations().size(), 0);
        QCOMPARE(state.playbackMessage(), std::optional<QString>(QStringLiteral("收藏本地数据暂时无法读取")));
        QCOMPARE(state.favoritesSyncCoordinator()->activeAccountID(), std::optional<QString>());
    }
};

// The class with Q_OBJECT is declared in this source file rather than in a header, so the
// generated moc code has to be included after it.
ORVANE_TEST_MAIN(AccountLoginFlowTest)
#include "tst_accountloginflow.moc"
