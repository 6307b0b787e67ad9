// The account members of the central state: the WeChat and phone-code logins,
// the start-up restore, logout, session expiry, phone binding and the driving
// of the two library sync coordinators.
#include "State/AppState.h"

#include "OrvaneCore/Support/Async.h"
#include "OrvaneCore/Support/Errors.h"
#include "OrvaneCore/Support/Log.h"

namespace {

const QString logPrefix = QStringLiteral("AccountSession: ");

// The only texts the WeChat login shows.
const QString weChatUnavailableText = QStringLiteral("微信登录暂时不可用，请稍后重试。");
const QString challengeExpiredText = QStringLiteral("登录二维码已过期，请重新生成。");
const QString challengeInvalidText = QStringLiteral("登录二维码已失效，请重新扫码。");
const QString statusCheckFailedText = QStringLiteral("登录状态检查失败，请重试。");
// What the account code says about each synchronised library: its log lines
// and the listener's text for an unreadable state file.
struct LibraryTexts
{
    // Passed to warnCaught, which adds a colon and the error, so the text has to read as a
    // complete statement.
    QString guestUnreadable;
    // Like synchronising, this is the start of a sentence that libraryOutcome completes with "
    // failed: " and the error, as in "Synchronising the favourites failed: ...".
    QString activating;
    QString synchronising;
    QString unreadable;
};
const LibraryTexts historyTexts{QStringLiteral("The guest's recognition history cannot be read"),
                                QStringLiteral("Activating the account's recognition history"),
                                QStringLiteral("Synchronising the recognition history"),
                                QStringLiteral("识别历史本地数据暂时无法读取")};
const LibraryTexts favoritesTexts{QStringLiteral("The guest's favourites cannot be read"),
                                  QStringLiteral("Activating the account's favourites"),
                                  QStringLiteral("Synchronising the favourites"),
                                  QStringLiteral("收藏本地数据暂时无法读取")};

// The poll sleeps this long before each status request, so the first one goes out 1.5 s after the
// challenge arrives. A challenge with 60 s left gets at most 40 checks, fewer when the answers are
// slow.
constexpr std::chrono::milliseconds weChatPollInterval{1500};

// One line on the error being handled.
void warnCaught(const QString &what)
{
    // Reads std::current_exception(), so it has to be called from inside a catch block; outside
    // one there is no error to describe.
    Log::warning(lcAccount, logPrefix + what + QStringLiteral(": ") + Log::describe(std::current_exception()));
}

// How an activation or a synchronisation of one library ended.
enum class LibraryOutcome { succeeded, sessionExpired, failed, cancelled };

// Sorts the end of a library task into the four cases its callers switch on. Success is tested
// first because the later branches look at the error. Cancellation and an expired session return
// without a log line; whatever remains is logged as a failure.
LibraryOutcome libraryOutcome(const Async::Outcome<void> &outcome, const QString &what)
{
    if (outcome.succeeded())
        return LibraryOutcome::succeeded;
    if (outcome.isCancellation())
        return LibraryOutcome::cancelled;
    if (const std::optional<AccountClientError> error = outcome.errorAs<AccountClientError>();
        error && error->kind() == AccountClientError::Kind::sessionExpired)
        return LibraryOutcome::sessionExpired;
    Log::warning(lcAccount, logPrefix + what + QStringLiteral(" failed: ") + Log::describe(outcome.error()));
    return LibraryOutcome::failed;
}

bool isSessionExpired(const AccountClientError &error)
{
    return error.kind() == AccountClientError::Kind::sessionExpired;
}

} // namespace

// --- published state -------------------------------------------------------------

void AppState::setAccountState(AccountState state)
{
    // Each call also runs the stop below, even one that keeps the same account. A successful
    // restore passes here twice, for restoringSession and then for authenticated, and a phone
    // binding passes here once.
    publish(m_accountState, std::move(state), &AppState::accountStateChanged);
    // A change of account always ends the automatic following of the station.
    autoRecognition().stop();
}

void AppState::setAccountLoginErrorMessage(std::optional<QString> message)
{
    publish(m_accountLoginErrorMessage, std::move(message), &AppState::accountLoginErrorMessageChanged);
}

void AppState::setShowingLoginDialog(bool showing)
{
    publish(m_isShowingLoginDialog, showing, &AppState::isShowingLoginDialogChanged);
}

std::optional<QString> AppState::storedSessionToken() const
{
    try {
        // A store that holds no token and one that cannot be read both give nullopt, so callers
        // treat an unreadable token as no session. Only AccountCredentialError is absorbed; other
        // exceptions pass through.
        return m_accountSessionStore->loadSessionToken();
    } catch (const AccountCredentialError &error) {
        Log::warning(lcAccount,
                     logPrefix + QStringLiteral("The stored session token cannot be read: ") + error.description());
        return std::nullopt;
    }
}

std::optional<AccountCredentialError> AppState::clearStoredSession()
{
    // The error is returned rather than thrown so that the caller can finish moving to its
    // signed-out state. logoutAccount shows it to the listener afterwards;
    // handleAccountSessionExpired leaves it at the log line.
    try {
        m_accountSessionStore->clearSession();
        return std::nullopt;
    } catch (const AccountCredentialError &error) {
        Log::warning(lcAccount,
                     logPrefix + QStringLiteral("The stored session cannot be cleared: ") + error.description());
        return error;
    }
}

std::shared_ptr<AccountClient> AppState::requireAccountClient() const
{
    // Only testing mode runs without a client; its requests fail as if the
    // server could not be reached.
    if (!m_accountClient)
        throw AccountClientError::networkError();
    // Returned by value, so a coroutine that holds the pointer keeps the client alive while it is
    // suspended.
    return m_accountClient;
}

// --- WeChat login --------------------------------------------------------------------

void AppState::requestAccountLogin()
{
    setAccountLoginErrorMessage(std::nullopt);
    // Opening the dialog does not start a WeChat login, but it has to come first:
    // startWeChatAccountLogin returns at once while this flag is false, and finishAccountLogin
    // refuses to store a session without it.
    setShowingLoginDialog(true);
}

void AppState::stopWeChatAccountLogin()
{
    // Drawing a new id disowns a start that is still waiting for the server: when it resumes, its
    // own copy no longer matches and it publishes nothing. The token below does the same for a
    // running poll.
    m_weChatLoginAttempt = QUuid::createUuid();
    if (m_accountLoginPollingTask) {
        m_accountLoginPollingTask->cancel();
        m_accountLoginPollingTask.reset();
    }
    publish(m_isStartingAccountLogin, false, &AppState::isStartingAccountLoginChanged);
    publish(m_weChatLoginChallenge, std::optional<WeChatLoginChallenge>(), &AppState::weChatLoginChallengeChanged);
    setAccountLoginErrorMessage(std::nullopt);
}

QCoro::Task<void> AppState::startWeChatAccountLogin(CancellationToken task)
{
    // Also covers a start that was queued before the dialog was closed.
    if (!m_isShowingLoginDialog || task.isCancelled())
        co_return;
    stopWeChatAccountLogin();
    // Has to be read after the stop above, which draws the id. A copy taken before it would never
    // match again, and the challenge would be dropped on arrival.
    const QUuid attempt = m_weChatLoginAttempt;
    publish(m_isStartingAccountLogin, true, &AppState::isStartingAccountLoginChanged);

    // The state may be destroyed while the coroutine is suspended, so members may be touched after
    // a co_await only once this pointer has been tested.
    QPointer<AppState> self(this);
    // Stays empty when the start fails. The failure then goes through the same currency check as a
    // success, so a replaced attempt cannot put its error into the dialog of a newer one.
    std::optional<WeChatLoginChallenge> challenge;
    try {
        const QString deviceID = m_accountSessionStore->loadOrCreateDeviceID();
        const std::shared_ptr<AccountClient> client = requireAccountClient();
        challenge = co_await client->startWeChatLogin(deviceID, task);
    } catch (const std::exception &) {
        warnCaught(QStringLiteral("The WeChat login cannot start"));
    }
    // Only the current attempt of a task that still runs may publish.
    if (!self || m_weChatLoginAttempt != attempt || task.isCancelled())
        co_return;
    publish(m_isStartingAccountLogin, false, &AppState::isStartingAccountLoginChanged);
    if (!challenge) {
        setAccountLoginErrorMessage(weChatUnavailableText);
        co_return;
    }
    publish(m_weChatLoginChallenge, challenge, &AppState::weChatLoginChallengeChanged);
    startAccountLoginPolling(*challenge);
}

void AppState::retryWeChatAccountLogin()
{
    // Takes the old code down at once, even if the start below returns early because the dialog is
    // closed.
    publish(m_weChatLoginChallenge, std::optional<WeChatLoginChallenge>(), &AppState::weChatLoginChallengeChanged);
    // The pointer is a parameter, not a capture: parameters are copied into the coroutine frame,
    // while captures would die with the temporary lambda at the first suspension. The returned
    // task is dropped on purpose, as a QCoro task runs on without its handle.
    [](QPointer<AppState> self) -> QCoro::Task<void> {
        if (self)
            co_await self->startWeChatAccountLogin();
    }(QPointer<AppState>(this));
}

void AppState::startAccountLoginPolling(WeChatLoginChallenge challenge)
{
    // The only caller has just stopped the previous attempt.
    const CancellationToken task;
    // Stored before the coroutine is called, because QCoro starts its body immediately.
    // stopWeChatAccountLogin cancels the poll through this copy of the token.
    m_accountLoginPollingTask = task;
    // The attempt id travels as a parameter so that the cleanup at the end can tell its own handle
    // from a later one. If poll A ends after poll B has begun, the ids differ and B's handle stays
    // in place.
    [](QPointer<AppState> self, WeChatLoginChallenge polled, CancellationToken token,
       QUuid attempt) -> QCoro::Task<void> {
        if (!self)
            co_return;
        co_await self->runWeChatLoginPoll(std::move(polled), std::move(token));
        // An ended poll leaves no handle behind (a stop has already taken it).
        if (self && self->m_weChatLoginAttempt == attempt)
            self->m_accountLoginPollingTask.reset();
    }(QPointer<AppState>(this), std::move(challenge), task, m_weChatLoginAttempt);
}

// Alternates between waiting and asking the server until the login is approved, the challenge is
// refused, the deadline passes or the token is cancelled. An approval is completed inside this
// same task, so errors of the exchange, the account request and the store also arrive in the
// handlers below.
QCoro::Task<void> AppState::runWeChatLoginPoll(WeChatLoginChallenge challenge, CancellationToken task)
{
    QPointer<AppState> self(this);
    // Local copies keep the sleeper and the clock alive through the suspensions, even if the state
    // is destroyed meanwhile.
    const std::shared_ptr<Sleeper> sleeper = m_sleeper;
    const std::shared_ptr<const Clock> clock = m_clock;
    try {
        const std::shared_ptr<AccountClient> client = requireAccountClient();
        // The deadline is tested before the sleep, not after it. With 1 s left the loop is still
        // entered, the request goes out about 0.5 s past the deadline, and its answer still
        // counts.
        while (!task.isCancelled() && clock->now() < challenge.expiresAt) {
            co_await sleeper->sleep(weChatPollInterval, task);
            const WeChatLoginStatusResponse answer =
                co_await client->fetchWeChatLoginStatus(challenge.challengeID, challenge.pollSecret, task);
            // An answer that arrives after a stop is dropped here, before it can show a message or
            // sign anyone in.
            task.throwIfCancelled();
            if (!self)
                co_return;
            switch (answer.status) {
            case WeChatLoginStatusValue::pending:
                // Continues the while loop, not the switch, so the deadline is tested again before
                // the next wait.
                continue;
            case WeChatLoginStatusValue::approved:
                // If this throws CancellationError, for instance because the dialog was closed,
                // the poll ends silently. Other errors show the text for a failed status check.
                co_await finishWeChatAccountLogin(challenge, task);
                co_return;
            case WeChatLoginStatusValue::consumed:
            case WeChatLoginStatusValue::expired:
            case WeChatLoginStatusValue::failed:
                setAccountLoginErrorMessage(challengeInvalidText);
                co_return;
            }
        }
        // The loop condition fails for a cancellation as well as for the deadline, and only the
        // deadline deserves a message.
        if (!task.isCancelled())
            setAccountLoginErrorMessage(challengeExpiredText);
    } catch (const CancellationError &) {
        // Stopped: nothing to show.
    } catch (const std::exception &) {
        if (self && !task.isCancelled()) {
            warnCaught(QStringLiteral("The WeChat login check failed"));
            self->setAccountLoginErrorMessage(statusCheckFailedText);
        }
    }
}

// Trades the approved challenge for a session token and passes it to the part shared with the
// phone login. If the state is gone after the exchange it throws CancellationError, which the
// poll's handler swallows without touching a member.
QCoro::Task<void> AppState::finishWeChatAccountLogin(WeChatLoginChallenge challenge, CancellationToken task)
{
    QPointer<AppState> self(this);
    const std::shared_ptr<AccountClient> client = requireAccountClient();
    const AccountSessionExchangeResponse response =
        co_await client->exchangeWeChatLogin(challenge.challengeID, challenge.pollSecret, task);
    if (!self)
        throw CancellationError();
    co_await finishAccountLogin(response, task);
}

// The common end of both logins: the WeChat poll passes its own token, the phone login a fresh
// one. The account is fetched and checked before anything is stored, and the dialog closes only
// after both libraries have had their turn.
QCoro::Task<void> AppState::finishAccountLogin(AccountSessionExchangeResponse response, CancellationToken task)
{
    QPointer<AppState> self(this);
    task.throwIfCancelled();
    const std::shared_ptr<AccountClient> client = requireAccountClient();
    // Asks with the new token before it is saved, so a token the server does not accept never
    // replaces the stored session.
    const AccountSummary account = co_await client->fetchAccount(response.sessionToken, task);
    if (!self)
        throw CancellationError();
    task.throwIfCancelled();
    // The listener closed the dialog meanwhile, or the server names another
    // account than the exchange did: nothing is stored.
    if (!m_isShowingLoginDialog || account.accountID != response.accountID)
        throw CancellationError();
    // Saved before the state is published. If the store throws, the account state is still the old
    // one, and whoever reacts to the signed-in state, such as syncLibrary, finds the matching
    // token.
    m_accountSessionStore->saveSession(response.sessionToken, account);
    setAccountState(AccountState::authenticated(account));
    // A library that cannot be activated does not undo the login: activateLibraryAccount reports
    // the failure itself and returns normally.
    co_await activateLibraryAccount(SyncedLibrary::recognitionHistory, account, response.sessionToken);
    if (!self)
        co_return;
    co_await activateLibraryAccount(SyncedLibrary::favorites, account, response.sessionToken);
    if (!self)
        co_return;
    setShowingLoginDialog(false);
    publish(m_weChatLoginChallenge, std::optional<WeChatLoginChallenge>(), &AppState::weChatLoginChallengeChanged);
}

// --- session -------------------------------------------------------------------------

QCoro::Task<void> AppState::restoreAccountSession()
{
    const std::optional<QString> token = storedSessionToken();
    if (!token) {
        setAccountState(AccountState::guest());
        co_return;
    }
    setAccountState(AccountState::restoringSession());

    QPointer<AppState> self(this);
    std::optional<AccountSummary> account;
    // Keeps a refusal by the server apart from all other failures. Only a refusal clears the
    // stored session; after a network error the token stays for the next start.
    bool rejected = false;
    try {
        const std::shared_ptr<AccountClient> client = requireAccountClient();
        account = co_await client->fetchAccount(*token);
        if (!self)
            co_return;
        // Renews the stored summary too, which is what a later start without a connection shows.
        m_accountSessionStore->saveSession(*token, *account);
    } catch (const AccountClientError &error) {
        rejected = isSessionExpired(error);
        account.reset();
        Log::warning(lcAccount,
                     logPrefix + QStringLiteral("The session could not be restored: ") + error.description());
    } catch (const std::exception &) {
        // The account may already be filled in when saveSession throws. Emptying it sends the
        // restore to the branch for the stored account instead of activating the libraries.
        account.reset();
        warnCaught(QStringLiteral("The session could not be restored"));
    }
    if (!self)
        co_return;
    if (rejected) {
        handleAccountSessionExpired();
        co_return;
    }
    if (!account) {
        // Offline: the stored account is shown as signed in, its libraries
        // stay as they are; without one the state stays restoringSession.
        try {
            if (const std::optional<AccountSummary> stored = m_accountSessionStore->loadAccountSummary())
                setAccountState(AccountState::authenticated(*stored));
        } catch (const std::exception &) {
            warnCaught(QStringLiteral("The stored account cannot be read"));
        }
        co_return;
    }
    setAccountState(AccountState::authenticated(*account));
    co_await activateLibraryAccount(SyncedLibrary::recognitionHistory, *account, *token);
    if (!self)
        co_return;
    co_await activateLibraryAccount(SyncedLibrary::favorites, *account, *token);
}

// The server is told first, because clearing the store removes the token the request needs. A
// failed request is only logged, and the local logout goes ahead regardless.
QCoro::Task<void> AppState::logoutAccount()
{
    QPointer<AppState> self(this);
    if (const std::optional<QString> token = storedSessionToken()) {
        try {
            const std::shared_ptr<AccountClient> client = requireAccountClient();
            co_await client->logout(*token);
        } catch (const std::exception &) {
            warnCaught(QStringLiteral("The server did not confirm the logout"));
        }
        if (!self)
            co_return;
    }
    // The result is kept until the guest state and the guest libraries are in place, so a failing
    // store delays only its message, not the logout.
    const std::optional<AccountCredentialError> notCleared = clearStoredSession();
    setAccountState(AccountState::guest());
    activateGuestLibrary(SyncedLibrary::recognitionHistory);
    activateGuestLibrary(SyncedLibrary::favorites);
    // A session left in the keyring would sign the next start back in.
    if (notCleared)
        setPlaybackMessage(notCleared->description());
    refreshAutoRecognitionContext();
    setShowingLoginDialog(false);
}

// The common way out for a session the server rejects, reached from the restore, library
// activation, synchronisation and phone binding. It differs from a logout in sending no request
// and in ending in sessionExpired instead of guest, although the guest libraries are shown in both
// cases.
void AppState::handleAccountSessionExpired()
{
    // The synchronisations are cancelled before the guest libraries are activated, as they were
    // started for the account that is being left.
    if (m_recognitionHistorySyncTask) {
        m_recognitionHistorySyncTask->cancel();
        m_recognitionHistorySyncTask.reset();
    }
    if (m_favoritesSyncTask) {
        m_favoritesSyncTask->cancel();
        m_favoritesSyncTask.reset();
    }
    clearStoredSession();
    setAccountState(AccountState::sessionExpired());
    activateGuestLibrary(SyncedLibrary::recognitionHistory);
    activateGuestLibrary(SyncedLibrary::favorites);
    refreshAutoRecognitionContext();
}

// --- libraries -----------------------------------------------------------------------

std::shared_ptr<LibrarySyncing> AppState::syncCoordinator(SyncedLibrary library) const
{
    // The result may be empty, so callers test it before use.
    if (library == SyncedLibrary::recognitionHistory)
        return m_recognitionHistorySyncCoordinator;
    return m_favoritesSyncCoordinator;
}

void AppState::publishSyncedLibrary(SyncedLibrary library)
{
    if (library == SyncedLibrary::recognitionHistory) {
        publishCoordinatorHistory();
        return;
    }
    // The favourites need a second step: whenever their store is replaced, the favourite state has
    // to be refreshed as well. activateGuestLibrary does the same for its empty store.
    publishCoordinatorFavorites();
    updateFavoriteState();
}

void AppState::activateGuestLibrary(SyncedLibrary library)
{
    const LibraryTexts &texts = library == SyncedLibrary::recognitionHistory ? historyTexts : favoritesTexts;
    // The empty store further down is reached in two ways, without a coordinator and after a
    // failed activation. Either way the entries of the account just left disappear from view.
    if (const std::shared_ptr<LibrarySyncing> coordinator = syncCoordinator(library)) {
        try {
            coordinator->activateGuest();
            publishSyncedLibrary(library);
            return;
        } catch (const std::exception &) {
            warnCaught(texts.guestUnreadable);
            reportLibraryUnreadable(texts.unreadable);
        }
    }
    if (library == SyncedLibrary::recognitionHistory) {
        publish(m_recognitionHistoryStore, RecognitionHistoryStore(), &AppState::recognitionHistoryStoreChanged);
        return;
    }
    publish(m_favoritesStore, FavoritesStore(), &AppState::favoritesStoreChanged);
    updateFavoriteState();
}

// The account and the token are taken by value because the coroutine suspends; references could
// outlive what the caller passed.
QCoro::Task<void> AppState::activateLibraryAccount(SyncedLibrary library, AccountSummary account, QString token)
{
    const std::shared_ptr<LibrarySyncing> coordinator = syncCoordinator(library);
    if (!coordinator)
        co_return;
    const LibraryTexts &texts = library == SyncedLibrary::recognitionHistory ? historyTexts : favoritesTexts;
    QPointer<AppState> self(this);
    QCoro::Task<void> activation = coordinator->activateAccount(account.accountID, token);
    // Async::attempt turns an exception into a value, so the test of self comes before any
    // handling of the result, whether the activation succeeded or failed.
    const Async::Outcome<void> outcome = co_await Async::attempt(std::move(activation));
    if (!self)
        co_return;
    switch (libraryOutcome(outcome, texts.activating)) {
    case LibraryOutcome::succeeded: publishSyncedLibrary(library); break;
    case LibraryOutcome::sessionExpired: handleAccountSessionExpired(); break;
    case LibraryOutcome::failed: reportLibraryUnreadable(texts.unreadable); break;
    case LibraryOutcome::cancelled: break;
    }
}

// Does nothing unless an account is signed in and its token can be read. A coordinator that is not
// on this account is activated instead of synchronised.
QCoro::Task<void> AppState::syncLibrary(SyncedLibrary library, bool force)
{
    if (!m_accountState.isAuthenticated())
        co_return;
    const std::optional<QString> token = storedSessionToken();
    if (!token)
        co_return;
    // A copy, since the account state may be replaced while the calls below are suspended.
    const AccountSummary account = *m_accountState.summary();
    const std::shared_ptr<LibrarySyncing> coordinator = syncCoordinator(library);
    // This can be the case after a start without a connection: the account is shown as signed in,
    // but the restore activated no library. The activation then takes the place of the
    // synchronisation, and force has no effect. An empty coordinator makes the call return at
    // once.
    if (!coordinator || coordinator->activeAccountID() != account.accountID) {
        co_await activateLibraryAccount(library, account, *token);
        co_return;
    }
    const LibraryTexts &texts = library == SyncedLibrary::recognitionHistory ? historyTexts : favoritesTexts;
    // The coordinator synchronises with the token of its activation.
    QPointer<AppState> self(this);
    QCoro::Task<void> run = coordinator->synchronize(force);
    const Async::Outcome<void> outcome = co_await Async::attempt(std::move(run));
    if (!self)
        co_return;
    switch (libraryOutcome(outcome, texts.synchronising)) {
    case LibraryOutcome::succeeded: publishSyncedLibrary(library); break;
    case LibraryOutcome::sessionExpired: handleAccountSessionExpired(); break;
    // Unlike a failed activation, this shows the listener nothing; libraryOutcome has already
    // logged it.
    case LibraryOutcome::failed: // the coordinator keeps its back-off
    case LibraryOutcome::cancelled: break;
    }
}

QCoro::Task<void> AppState::syncRecognitionHistory(bool force)
{
    // Hands on the task of syncLibrary directly, without being a coroutine itself.
    return syncLibrary(SyncedLibrary::recognitionHistory, force);
}

QCoro::Task<void> AppState::syncFavorites(bool force)
{
    return syncLibrary(SyncedLibrary::favorites, force);
}

// --- phone-code login and binding ---------------------------------------------------------

std::optional<QString> AppState::phoneBindingToken(const std::optional<QString> &accountID) const
{
    // No account id means a login rather than a binding, and the empty result tells the callers
    // so. With an id, the result is the token of exactly that account or an exception, never an
    // empty value.
    if (!accountID)
        return std::nullopt;
    if (!m_accountState.isAuthenticated() || m_accountState.summary()->accountID != *accountID)
        throw AccountClientError::sessionExpired();
    // A failure of the credential store reaches the form unchanged.
    const std::optional<QString> token = m_accountSessionStore->loadSessionToken();
    if (!token)
        throw AccountClientError::sessionExpired();
    return token;
}

void AppState::expirePhoneBindingSession(const std::optional<QString> &token)
{
    // A rejection of a token that a newer login has replaced ends nothing.
    if (token && storedSessionToken() == token)
        handleAccountSessionExpired();
}

QCoro::Task<PhoneCodeChallenge> AppState::requestPhoneCode(QString phone, std::optional<QString> bindingAccountID)
{
    // Stays outside the try block. If the form was opened for account A and B is signed in now,
    // the sessionExpired thrown here goes straight to the caller; inside the block it would be
    // handled like a rejection by the server.
    const std::optional<QString> token = phoneBindingToken(bindingAccountID);
    QPointer<AppState> self(this);
    try {
        const QString deviceID = m_accountSessionStore->loadOrCreateDeviceID();
        const std::shared_ptr<AccountClient> client = requireAccountClient();
        AccountClient::Request request = client->phoneCodeRequest(PhoneStartRequest{phone, deviceID}, token);
        co_return co_await client->perform<PhoneCodeChallenge>(std::move(request));
    } catch (const AccountClientError &error) {
        // Network errors, wrong input and the like go to the form unchanged; only a rejected
        // session continues below.
        if (!isSessionExpired(error))
            throw;
    }
    if (self)
        expirePhoneBindingSession(token);
    // The form gets the same error whether or not the stored session was ended, as the rejected
    // token may already have been replaced.
    throw AccountClientError::sessionExpired();
}

QCoro::Task<void> AppState::verifyPhoneCode(QString challengeID, QString code, std::optional<QString> bindingAccountID)
{
    const QString deviceID = m_accountSessionStore->loadOrCreateDeviceID();
    const std::optional<QString> token = phoneBindingToken(bindingAccountID);
    const std::shared_ptr<AccountClient> client = requireAccountClient();
    const PhoneVerifyRequest body{challengeID, deviceID, code};
    QPointer<AppState> self(this);

    // Without a token the code signs in, and the server answers with a new session. With one it
    // adds the phone to the current account, and the answer describes only the new identity.
    if (!token) {
        AccountClient::Request request = client->phoneVerifyRequest(body, std::nullopt);
        const AccountSessionExchangeResponse response =
            co_await client->perform<AccountSessionExchangeResponse>(std::move(request));
        if (!self)
            throw CancellationError();
        // Nothing holds this token to cancel it, but finishAccountLogin still gives up if the
        // dialog has been closed.
        co_await finishAccountLogin(response, CancellationToken());
        co_return;
    }

    // Still empty after the try block only if the server rejected the session, because every other
    // error leaves the function.
    std::optional<PhoneBindingResponse> answer;
    try {
        AccountClient::Request request = client->phoneVerifyRequest(body, token);
        answer = co_await client->perform<PhoneBindingResponse>(std::move(request));
    } catch (const AccountClientError &error) {
        if (!isSessionExpired(error))
            throw;
    }
    if (!self)
        throw CancellationError();
    if (!answer) {
        expirePhoneBindingSession(token);
        throw AccountClientError::sessionExpired();
    }
    // Nothing may have changed while the request was under way.
    if (!m_accountState.isAuthenticated() || m_accountState.summary()->accountID != answer->accountID
        || bindingAccountID != answer->accountID || m_accountSessionStore->loadSessionToken() != token)
        throw AccountClientError::sessionExpired();

    // Refers into m_accountState, so it must not be used after setAccountState replaces that
    // value. The updated summary is therefore built in full first, with no suspension in between.
    const AccountSummary &current = *m_accountState.summary();
    // The bound identity goes first and replaces an older entry with the same id. With a and b
    // present, an answer for b gives b, a, and an answer for a new c gives c, a, b.
    QList<AccountIdentitySummary> identities{
        AccountIdentitySummary{answer->identityID, answer->provider, answer->displayHint, std::nullopt}};
    for (const AccountIdentitySummary &identity : current.identities) {
        if (identity.identityID != answer->identityID)
            identities.append(identity);
    }
    const AccountSummary updated{current.accountID, current.status, current.sessionID, identities};
    // The token stays the same and only the summary changes. Saving comes before publishing, so a
    // failing store leaves the shown account as it was and the error reaches the form.
    m_accountSessionStore->saveSession(*token, updated);
    setAccountState(AccountState::authenticated(updated));
}
