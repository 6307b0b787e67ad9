// Song-insight loading: the insight of the song shown now, polled while the
// product server is still preparing it, kept with the song's history entry.
#include "State/AppState.h"

#include "OrvaneCore/Support/Errors.h"
#include "OrvaneCore/Support/Text.h"

#include <QPointer>

#include <chrono>

namespace {

using namespace std::chrono_literals;

// At most this many requests per load (attempts 0 to 59).
constexpr int maximumSongInsightAttempts = 60;
// While the server keeps answering "processing", 60 requests have 59 pauses between them, so the
// pauses alone add up to 29.5 s.
constexpr std::chrono::milliseconds songInsightPollInterval = 500ms;
// Connection failures are retried this long after the load started.
constexpr double songInsightRetryWindowSeconds = 12.0;

const QString stillPreparingMessage = QStringLiteral("幕后信息仍在整理，请稍后重试");

// Treats missing text and text of blanks alike, so callers need a single isEmpty() check.
QString trimmedOrEmpty(const std::optional<QString> &text)
{
    return text ? Text::trimmed(*text) : QString();
}

} // namespace

// Decides whether a failed poll is worth repeating. Only a BillingClientError of kind networkError
// that carries failure details can qualify; any other exception type fails the cast and counts as
// final.
bool AppState::isTransientSongInsightPollingError(const std::exception &error)
{
    const auto *billingError = dynamic_cast<const BillingClientError *>(&error);
    if (!billingError || billingError->kind() != BillingClientError::Kind::networkError)
        return false;
    const std::optional<BillingNetworkFailure> failure = billingError->networkFailure();
    if (!failure)
        return false;
    switch (failure->kind) {
    case BillingNetworkFailure::Kind::timedOut:
    case BillingNetworkFailure::Kind::connectionLost:
    case BillingNetworkFailure::Kind::notConnectedToInternet:
    case BillingNetworkFailure::Kind::cannotConnect:
    case BillingNetworkFailure::Kind::hostNotFound:
        return true;
    case BillingNetworkFailure::Kind::cancelled:
    // Repeating is not attempted for these: the load ends and shows the error's description.
    case BillingNetworkFailure::Kind::responseTooLarge:
    case BillingNetworkFailure::Kind::other:
        break;
    }
    return false;
}

// Identifies the shown song for insight loads. Title and artist are trimmed, the album is taken as
// it is; " Song " by "Band" without an album gives "Song::Band::".
QString AppState::songInsightSignature() const
{
    return trimmedOrEmpty(m_songTitle) + QStringLiteral("::") + trimmedOrEmpty(m_artistName) + QStringLiteral("::")
        + m_songAlbumName.value_or(QString());
}

void AppState::resetSongInsight()
{
    // A fresh ID disowns the running load: its isCurrent() turns false even if the cancelled
    // request still delivers an answer.
    m_songInsightRequestID = QUuid::createUuid();
    if (m_songInsightTask) {
        m_songInsightTask->cancel();
        m_songInsightTask.reset();
    }
    publish(m_songInsightResponse, std::optional<SongInsightResponse>(), &AppState::songInsightResponseChanged);
    publish(m_songInsightErrorMessage, std::optional<QString>(), &AppState::songInsightErrorMessageChanged);
    publish(m_isLoadingSongInsight, false, &AppState::isLoadingSongInsightChanged);
}

void AppState::selectSongInsightSection()
{
    publish(m_fullPlayerDetailSection, FullPlayerDetailSection::songInsight, &AppState::fullPlayerDetailSectionChanged);
    loadSongInsight(false);
}

void AppState::loadSongInsight(bool force)
{
    // runSongInsightLoad dereferences the billing identity without a check of its own, so this
    // guard must stay ahead of it.
    if (!m_billingIdentity)
        return;
    const QString title = trimmedOrEmpty(m_songTitle);
    const QString artist = trimmedOrEmpty(m_artistName);
    if (title.isEmpty() || artist.isEmpty())
        return;
    // A finished insight is kept unless force is set. Any other state, a load in progress
    // included, is reset and started again.
    if (!force && m_songInsightResponse && m_songInsightResponse->status == SongInsightStatus::ready)
        return;

    const QString signature = songInsightSignature();
    const std::optional<QString> album = m_songAlbumName;
    const std::optional<LyricSourceReference> lyricSource = m_lyricSource;
    // Must come before the next two lines: it creates the request ID they read and lowers the
    // loading flag they raise.
    resetSongInsight();
    const QUuid requestID = m_songInsightRequestID;
    publish(m_isLoadingSongInsight, true, &AppState::isLoadingSongInsightChanged);
    const CancellationToken task;
    // The stored copy is what resetSongInsight() cancels to stop the load started below.
    m_songInsightTask = task;
    // The returned task is not awaited. A QCoro task starts at once and runs on by itself, which
    // is why its arguments are passed by value.
    runSongInsightLoad(requestID, signature, title, artist, album, lyricSource, force, task);
}

QCoro::Task<void> AppState::runSongInsightLoad(QUuid requestID, QString signature, QString title, QString artist,
                                               std::optional<QString> album,
                                               std::optional<LyricSourceReference> lyricSource, bool force,
                                               CancellationToken cancellation)
{
    // The state may be destroyed during any co_await below, so after each one `self` is tested
    // before it is used.
    QPointer<AppState> self(this);
    // Kept here so that they outlive the central state while a request runs.
    const std::shared_ptr<BillingClient> client = m_billingClient;
    const std::shared_ptr<Sleeper> sleeper = m_sleeper;
    const std::shared_ptr<const Clock> clock = m_clock;
    const BillingIdentity identity = *m_billingIdentity;
    const Timestamp startedAt = clock->now();

    // Tells whether an answer still belongs on screen. `self` is tested first because the later
    // conditions read through it; the signature catches a song change that did not go through
    // resetSongInsight().
    const auto isCurrent = [&] {
        return self && !cancellation.isCancelled() && self->m_songInsightRequestID == requestID
            && self->songInsightSignature() == signature;
    };
    // Ends the load without a finished insight. The message is published only when no payload is
    // there, so partial content already on screen is not covered by an error. Callers must know
    // that `self` is alive.
    const auto giveUp = [&] {
        self->publish(self->m_isLoadingSongInsight, false, &AppState::isLoadingSongInsightChanged);
        if (!self->m_songInsightResponse || !self->m_songInsightResponse->payload)
            self->publish(self->m_songInsightErrorMessage, std::optional<QString>(stillPreparingMessage),
                          &AppState::songInsightErrorMessageChanged);
    };

    for (int attempt = 0; attempt < maximumSongInsightAttempts; ++attempt) {
        std::optional<SongInsightResponse> response;
        std::exception_ptr failure;
        // Failure and cancellation are only noted in the handlers, since C++ does not allow
        // co_await inside a catch block and the retry paths have to sleep.
        bool cancelled = false;
        try {
            response = co_await client->fetchSongInsight(identity.appUserID, identity.deviceID, std::nullopt, title,
                                                         artist, album, std::nullopt, lyricSource,
                                                         force && attempt == 0, cancellation);
        } catch (const CancellationError &) {
            cancelled = true;
        } catch (...) {
            failure = std::current_exception();
        }
        // An outdated load leaves without publishing its answer; the block after the loop decides
        // whether the loading flag is still its to lower.
        if (cancelled || !isCurrent())
            break;

        if (response) {
            self->publish(self->m_songInsightResponse, std::optional<SongInsightResponse>(*response),
                          &AppState::songInsightResponseChanged);
            self->persistSongInsightSnapshot(*response);
            if (response->status != SongInsightStatus::processing) {
                self->publish(self->m_isLoadingSongInsight, false, &AppState::isLoadingSongInsightChanged);
                break;
            }
            // Attempt 59 is the last, so the load gives up at once instead of sleeping for a
            // request that will not follow.
            if (attempt == maximumSongInsightAttempts - 1) {
                giveUp();
                break;
            }
            try {
                co_await sleeper->sleep(songInsightPollInterval, cancellation);
            } catch (const CancellationError &) {
                break;
            }
            if (!self)
                break;
            continue;
        }

        bool transient = false;
        QString description;
        try {
            // Reached only with `failure` set, as answers and cancellations have left the
            // iteration by now. Rethrowing recovers the exception's type for the check.
            std::rethrow_exception(failure);
        } catch (const std::exception &error) {
            transient = isTransientSongInsightPollingError(error);
            description = errorDescription(error);
        } catch (...) {
            description = QStringLiteral("未知错误");
        }
        if (!transient) {
            self->publish(self->m_songInsightErrorMessage, std::optional<QString>(description),
                          &AppState::songInsightErrorMessageChanged);
            self->publish(self->m_isLoadingSongInsight, false, &AppState::isLoadingSongInsightChanged);
            break;
        }
        // The window runs from the start of the load, not from the first failure. A lost
        // connection 11 s in is retried; one that comes after 20 s of "processing" answers ends
        // the load at once.
        if (clock->now().secondsSinceReferenceDate - startedAt.secondsSinceReferenceDate >= songInsightRetryWindowSeconds) {
            giveUp();
            break;
        }
        try {
            co_await sleeper->sleep(songInsightPollInterval, cancellation);
        } catch (const CancellationError &) {
            // The next request notices the cancellation.
        }
        if (!self)
            break;
        if (attempt == maximumSongInsightAttempts - 1) {
            if (isCurrent())
                giveUp();
            break;
        }
    }

    // Compares the request ID alone: if just the song changed, the loading flag still goes down.
    // After a reset or a newer load the ID differs, and that load's flag and token are left alone.
    if (self && self->m_songInsightRequestID == requestID) {
        self->publish(self->m_isLoadingSongInsight, false, &AppState::isLoadingSongInsightChanged);
        self->m_songInsightTask.reset();
    }
}

void AppState::persistSongInsightSnapshot(const SongInsightResponse &response)
{
    // Only a complete insight is kept: an intermediate answer's payload would
    // be shown later as if it were the finished one.
    if (!m_activeRecognitionHistoryEntryID || !response.payload || response.status != SongInsightStatus::ready)
        return;
    const SongInsightHistorySnapshot snapshot{*response.payload, response.cacheKey, m_clock->now()};
    // With a sync coordinator the snapshot goes through it and the local store below is not
    // touched. A false answer publishes and schedules nothing.
    if (m_recognitionHistorySyncCoordinator) {
        try {
            if (m_recognitionHistorySyncCoordinator->updateSongInsightSnapshot(snapshot,
                                                                               *m_activeRecognitionHistoryEntryID)) {
                publishCoordinatorHistory();
                scheduleRecognitionHistorySync();
            }
        } catch (const std::exception &error) {
            // The failure is reported here and not passed on, so a history problem does not break
            // the polling loop that called this.
            reportLibraryFailure(QStringLiteral("识别历史保存失败"), error);
        }
        return;
    }
    // The change is made on a copy, so if the entry is not updated the published store stays as it
    // was and nothing is saved.
    RecognitionHistoryStore history = m_recognitionHistoryStore;
    if (!history.updateSongInsightSnapshot(snapshot, *m_activeRecognitionHistoryEntryID))
        return;
    publish(m_recognitionHistoryStore, std::move(history), &AppState::recognitionHistoryStoreChanged);
    saveRecognitionHistory();
}

QCoro::Task<void> AppState::submitSongInsightFeedback(QString cacheKey, QString feedbackType,
                                                      std::optional<QString> description, std::optional<QString> contact)
{
    // The local pointer keeps the client alive during the request. No member is read after the
    // wait, and a failure goes to whoever awaits the task.
    const std::shared_ptr<BillingClient> client = m_billingClient;
    co_await client->submitFeedback(std::move(cacheKey), std::move(feedbackType), std::move(description),
                                    std::move(contact));
}
