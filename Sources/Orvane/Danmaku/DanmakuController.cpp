/*
 * Runs the danmaku of the current station: a polling loop fetches new messages into a buffer, and
 * submissions post texts or reactions and merge the stored answer. updateSession, setEnabled and
 * the window calls start or stop the loop through one cancellation token. Requests suspend, and
 * the session may change or the controller may go meanwhile. Each therefore copies a
 * RequestContext before it waits and compares it with the current state before it applies a
 * result. The state has no lock, so calls belong on one thread.
 */
#include "Danmaku/DanmakuController.h"

#include "Danmaku/DanmakuClient.h"
#include "Danmaku/DanmakuClientError.h"
#include "Danmaku/DanmakuServerConfiguration.h"
#include "OrvaneCore/Support/Async.h"
#include "OrvaneCore/Support/Errors.h"
#include "OrvaneCore/Support/KeyValueStore.h"
#include "OrvaneCore/Support/Text.h"

#include <QProcessEnvironment>

namespace {

// Counted in graphemes, not UTF-16 units, so an emoji built from several units counts once and is
// not cut apart.
constexpr qsizetype maximumTextLength = 80;

} // namespace

// Needs a non-null pointer, since rethrowing a null one is undefined. DanmakuClientError derives
// from OrvaneError, so its handler must stay first or the poll's own text would never be chosen.
QString danmakuFailureText(std::exception_ptr failure, bool duringPoll)
{
    try {
        std::rethrow_exception(failure);
    } catch (const DanmakuClientError &error) {
        // The listener sent nothing: a refused poll is a failed load.
        if (duringPoll && error.kind() == DanmakuClientError::Kind::server)
            return QStringLiteral("弹幕加载失败，请稍后再试");
        return error.description();
    } catch (const OrvaneError &error) {
        return error.description();
    } catch (...) {
        // any other error: the general text below
    }
    return QStringLiteral("弹幕服务暂时不可用");
}

// A null service is accepted: polling then never starts and sending reports that nothing is
// configured. Danmaku counts as enabled when no choice is stored.
DanmakuController::DanmakuController(std::shared_ptr<DanmakuServicing> service, KeyValueStore &userDefaults,
                                     std::chrono::nanoseconds pollingInterval, bool automaticallyPolls,
                                     std::shared_ptr<Sleeper> sleeper, QObject *parent)
    : QObject(parent)
    , m_service(std::move(service))
    , m_userDefaults(userDefaults)
    , m_pollingInterval(pollingInterval)
    , m_automaticallyPolls(automaticallyPolls)
    , m_sleeper(sleeper ? std::move(sleeper) : std::make_shared<EventLoopSleeper>())
    , m_isEnabled(userDefaults.boolValue(QLatin1String(enabledKey)).value_or(true))
{
}

// Cancelling lets a loop in its pause end now and not at the next interval.
DanmakuController::~DanmakuController()
{
    stopPolling();
}

std::unique_ptr<DanmakuController> DanmakuController::live(KeyValueStore &userDefaults)
{
    const std::optional<QUrl> baseURL = DanmakuServerConfiguration::baseURL(
        QProcessEnvironment::systemEnvironment(), DanmakuServerConfiguration::applicationBundleInfo());
    std::shared_ptr<DanmakuServicing> service;
    if (baseURL)
        service = std::make_shared<DanmakuClient>(*baseURL);
    return std::make_unique<DanmakuController>(std::move(service), userDefaults, livePollingInterval, true);
}

QString DanmakuController::listenerTitle() const
{
    if (m_listenerCount < 1)
        return QStringLiteral("暂无其他听众");
    return QString::number(m_listenerCount) + QStringLiteral(" 人正在听");
}

// Like the setters below, signals only a real change, and only after the assignment, so a
// connected slot reads the new value.
void DanmakuController::setErrorMessage(std::optional<QString> message)
{
    if (m_errorMessage == message)
        return;
    m_errorMessage = std::move(message);
    Q_EMIT errorMessageChanged();
}

void DanmakuController::setErrorMessageText(const QString &message)
{
    setErrorMessage(message.isEmpty() ? std::nullopt : std::optional<QString>(message));
}

void DanmakuController::setListenerCount(qint64 count)
{
    if (m_listenerCount == count)
        return;
    m_listenerCount = count;
    Q_EMIT listenerCountChanged();
}

void DanmakuController::setCursor(qint64 cursor)
{
    if (m_cursor == cursor)
        return;
    m_cursor = cursor;
    Q_EMIT cursorChanged();
}

void DanmakuController::setSending(bool sending)
{
    if (m_isSending == sending)
        return;
    m_isSending = sending;
    Q_EMIT isSendingChanged();
}

void DanmakuController::mergeMessages(const QList<DanmakuMessage> &batch)
{
    // A batch may leave the buffer as it was, for example when it is empty. Comparing with the old
    // list avoids a needless signal; the copy is cheap because QList shares its data until one
    // side changes.
    const QList<DanmakuMessage> before = m_buffer.messages();
    m_buffer.merge(batch);
    if (m_buffer.messages() != before)
        Q_EMIT messagesChanged();
}

void DanmakuController::clearStationState()
{
    const bool hadMessages = !m_buffer.messages().isEmpty();
    m_buffer.removeAll();
    if (hadMessages)
        Q_EMIT messagesChanged();
    setListenerCount(0);
    // The cursor belongs to the old station. Left at 500, it would make the first fetch for the
    // new station ask only for what follows 500.
    setCursor(0);
    setErrorMessage(std::nullopt);
    setPollFailed(false);
}

void DanmakuController::setPollFailed(bool failed)
{
    if (m_pollFailed == failed)
        return;
    m_pollFailed = failed;
    Q_EMIT isConnectedChanged();
}

// A blank station id counts as none. Only a change of station clears the messages; a new identity
// or playback state merely restarts polling.
void DanmakuController::updateSession(std::optional<QString> stationID, std::optional<BillingIdentity> identity,
                                      bool isPlaying)
{
    if (stationID) {
        stationID = Text::trimmed(*stationID);
        if (stationID->isEmpty())
            stationID.reset();
    }
    const bool stationChanged = stationID != m_session.stationID;
    const Session session{std::move(stationID), std::move(identity), isPlaying};
    const bool unchanged = session == m_session;
    // Stored before the clearing below, whose signals may make slots look at the session.
    m_session = session;

    if (stationChanged)
        clearStationState();
    if (!m_automaticallyPolls)
        return;
    // A repeated identical update leaves the running loop alone; restarting it would cut the pause
    // short and fetch at once. Without a running loop, even an unchanged session tries to start
    // one.
    if (unchanged && m_pollingToken)
        return;
    restartPollingIfNeeded();
}

void DanmakuController::windowDidAppear(const QUuid &windowID)
{
    const bool isNew = !m_visibleWindowIDs.contains(windowID);
    m_visibleWindowIDs.insert(windowID);
    if (isNew && m_automaticallyPolls && !m_pollingToken)
        restartPollingIfNeeded();
}

void DanmakuController::windowDidDisappear(const QUuid &windowID)
{
    // An id that is not in the set is ignored, so a repeated disappearance cannot stop polling.
    // With two windows open, closing one leaves the loop running.
    if (!m_visibleWindowIDs.remove(windowID))
        return;
    if (m_visibleWindowIDs.isEmpty())
        stopPolling();
}

void DanmakuController::setEnabled(bool enabled)
{
    if (enabled == m_isEnabled)
        return;
    m_isEnabled = enabled;
    // Marks requests already under way as outdated. One begun at generation 3 is still dropped
    // after switching off (4) and on again (5), when m_isEnabled alone would look right.
    ++m_featureGeneration;
    m_userDefaults.setValue(QLatin1String(enabledKey), enabled);
    Q_EMIT isEnabledChanged();

    if (enabled) {
        if (m_automaticallyPolls)
            restartPollingIfNeeded();
        return;
    }
    stopPolling();
    // Forgetting the id first means the old submission, when it ends, can no longer clear the
    // sending flag of a newer one.
    m_activeSubmissionID.reset();
    setSending(false);
    clearStationState();
}

bool DanmakuController::canPoll() const
{
    return m_isEnabled && m_session.isPlaying && m_session.stationID && m_session.identity && m_service;
}

// Both optionals are dereferenced unchecked, so callers test them first: refresh through canPoll,
// submit with its own condition. The shared pointer keeps the service alive for the request even
// if the controller is destroyed, and the QPointer reveals that it was.
DanmakuController::RequestContext DanmakuController::requestContext()
{
    return RequestContext{*m_session.stationID, *m_session.identity, m_featureGeneration, m_service,
                          QPointer<DanmakuController>(this)};
}

void DanmakuController::stopPolling()
{
    if (!m_pollingToken)
        return;
    const CancellationToken token = *m_pollingToken;
    // The member is emptied before cancelling, so code that cancel may run directly already sees
    // polling as stopped.
    m_pollingToken.reset();
    token.cancel();
}

void DanmakuController::restartPollingIfNeeded()
{
    // The old loop is cancelled before a new token is made, so two loops never both hold a live
    // token.
    stopPolling();
    if (!canPoll())
        return;
    CancellationToken token;
    m_pollingToken = token;
    // Runs detached; it ends once the token is cancelled or the controller
    // is gone.
    pollingLoop(QPointer<DanmakuController>(this), token);
}

// Fetches first and pauses afterwards, so a fresh loop shows messages without waiting an interval.
// The controller is passed as a QPointer because it may be destroyed during either wait.
QCoro::Task<void> DanmakuController::pollingLoop(QPointer<DanmakuController> controller,
                                                 CancellationToken cancellation)
{
    while (controller && !cancellation.isCancelled()) {
        co_await controller->refresh(cancellation);
        // Checked again after the wait, before the controller's members are read below.
        if (!controller || cancellation.isCancelled())
            co_return;
        // The sleeper is kept for the pause, whatever becomes of the controller.
        const std::shared_ptr<Sleeper> sleeper = controller->m_sleeper;
        // Rounded up, so 1.5 ms becomes 2 ms and a positive interval never shrinks to 0, which
        // would remove the pause.
        const auto pause = std::chrono::ceil<std::chrono::milliseconds>(controller->m_pollingInterval);
        try {
            co_await sleeper->sleep(pause, cancellation);
        } catch (const CancellationError &) {
            co_return;
        }
    }
}

QCoro::Task<void> DanmakuController::refreshNow()
{
    // This token is not the loop's, so stopPolling does not cancel the fetch; the checks after it
    // still drop an outdated answer.
    co_await refresh(CancellationToken());
}

QCoro::Task<void> DanmakuController::refresh(CancellationToken cancellation)
{
    if (!canPoll())
        co_return;
    const auto [stationID, identity, generation, service, self] = requestContext();

    std::optional<DanmakuSnapshot> snapshot;
    std::exception_ptr failure;
    try {
        // Cancellation returns without touching the error text or the connection state, as it says
        // nothing about the server.
        snapshot = co_await service->fetch(stationID, identity.deviceID, m_cursor, cancellation);
    } catch (const CancellationError &) {
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    // self must be tested first: the other conditions read members of a controller that may be
    // gone. An answer for a station that has since been left is dropped here.
    if (!self || !m_isEnabled || m_featureGeneration != generation || m_session.stationID != stationID)
        co_return;

    // The error text is shown only when there are no messages to look at; the failed state is set
    // either way.
    if (failure) {
        if (m_buffer.messages().isEmpty())
            setErrorMessage(danmakuFailureText(failure, true));
        setPollFailed(true);
        co_return;
    }
    // A snapshot fetched under a replaced identity is not applied. This stands after the failure
    // branch, so a failed fetch counts whatever the identity.
    if (m_session.identity != identity)
        co_return;
    setPollFailed(false);

    QList<DanmakuMessage> ofStation;
    qint64 highest = 0;
    // The highest id includes messages of other stations, which are not shown, so the cursor moves
    // past them too.
    for (const DanmakuMessage &message : std::as_const(snapshot->messages)) {
        highest = std::max(highest, message.id);
        if (message.stationID == stationID)
            ofStation.append(message);
    }
    mergeMessages(ofStation);
    // The cursor never goes back: at 12, with a snapshot cursor of 10 and a highest id of 15, it
    // becomes 15; at 20 it stays 20.
    setCursor(std::max(m_cursor, std::max(snapshot->cursor, highest)));
    setListenerCount(snapshot->listenerCount);
}

QCoro::Task<void> DanmakuController::sendText(QString draft)
{
    // Trimmed before the cut, so leading blanks do not use up the 80 graphemes.
    const QString text = Text::graphemePrefix(Text::trimmed(draft), maximumTextLength);
    // The refusal is handed to send and not shown here, because send stays silent while danmaku is
    // switched off.
    std::optional<QString> refusal;
    if (text.isEmpty())
        refusal = QStringLiteral("写点内容再发送");
    // Built before the co_await: GCC 12 may destroy temporaries of a
    // co_await expression twice.
    Operation operation = [text](DanmakuServicing &service, QString stationID, BillingIdentity identity) {
        // The lambda is no coroutine itself: the text is copied into postText's own parameter, so
        // the running task does not depend on the capture.
        return service.postText(std::move(stationID), std::move(identity), text);
    };
    co_await send(std::move(refusal), std::move(operation));
}

QCoro::Task<void> DanmakuController::sendReaction(DanmakuReaction reaction)
{
    Operation operation = [reaction](DanmakuServicing &service, QString stationID, BillingIdentity identity) {
        return service.postReaction(std::move(stationID), std::move(identity), reaction);
    };
    co_await send(std::nullopt, std::move(operation));
}

// The order decides what the listener reads: nothing when switched off, then the refusal of the
// draft, then the missing service. A missing station or identity is left to submit.
QCoro::Task<void> DanmakuController::send(std::optional<QString> refusal, Operation operation)
{
    if (!m_isEnabled)
        co_return;
    if (refusal) {
        setErrorMessage(std::move(refusal));
        co_return;
    }
    if (!m_service) {
        setErrorMessage(QStringLiteral("弹幕服务尚未配置"));
        co_return;
    }
    co_await submit(std::move(operation));
}

QCoro::Task<void> DanmakuController::submit(Operation operation)
{
    // Playback is not required, unlike in canPoll, so a paused station can still be written to.
    if (!m_isEnabled || !m_service || !m_session.stationID || !m_session.identity) {
        setErrorMessage(QStringLiteral("请先播放一个电台"));
        co_return;
    }
    const auto [stationID, identity, generation, service, self] = requestContext();
    // Tells overlapping submissions apart. If 2 starts while 1 is waiting, 2 is the active one,
    // and the end of 1 leaves the sending flag set.
    const quint64 submissionID = ++m_submissionSequence;
    m_activeSubmissionID = submissionID;
    setSending(true);
    setErrorMessage(std::nullopt);

    std::optional<DanmakuMessage> stored;
    std::exception_ptr failure;
    try {
        // No token is passed, so switching danmaku off does not abort the post; its result is
        // discarded by the generation check instead.
        stored = co_await operation(*service, stationID, identity);
    } catch (const CancellationError &) {
        // Ends without a message.
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;

    // Leaves the station out on purpose of the two uses below: a stored message is merged only if
    // its station is still current, while a failure is reported even after a change of station.
    const bool current = m_isEnabled && m_featureGeneration == generation;
    if (stored) {
        if (current && m_session.stationID == stationID) {
            mergeMessages(QList<DanmakuMessage>(1, *stored));
            setCursor(std::max(m_cursor, stored->id));
        }
    } else if (failure && current) {
        setErrorMessage(danmakuFailureText(failure, false));
    }
    // Runs on success, failure and cancellation alike, so the sending flag cannot stay set once
    // the newest submission has ended.
    if (m_activeSubmissionID == submissionID) {
        m_activeSubmissionID.reset();
        setSending(false);
    }
}
