/*
 * Recognises the playing song again and again on a timer once a manual recognition has armed it. A
 * scheduled wait leads to a run, which checks the conditions and the hourly quota and starts an
 * attempt: catalogue first, then lyrics. An accepted result or a failure sets the next delay
 * through the policy. The coroutines hold the coordinator weakly and check after waiting that it
 * still exists and that their token or ticket is still valid. Each cancel and each run raises
 * m_generation, which outdates earlier tickets. A task's `ended` event lets a successor or a
 * manual recognition wait for its real end.
 */
#include "Recognition/AutoRecognitionCoordinator.h"

#include "OrvaneCore/Recognition/LyricEndEstimator.h"
#include "OrvaneCore/Recognition/RecognitionIdentity.h"
#include "OrvaneCore/Recognition/SongRecognitionError.h"
#include "OrvaneCore/Support/Errors.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace {

// Both the sliding window of the run quota and the age at which a match stops giving a position.
constexpr double secondsPerHour = 3600;

// Lets the caller finish first: a task starts on a later turn of the event
// loop, never inside the call that made it.
QCoro::Task<void> nextTurn()
{
    AsyncEvent turn;
    QMetaObject::invokeMethod(QCoreApplication::instance(), [turn] { turn.set(); }, Qt::QueuedConnection);
    co_await turn.wait();
}

std::chrono::milliseconds milliseconds(double seconds)
{
    // A negative delay becomes zero, and so does NaN, because max() returns its first argument
    // when the comparison is false.
    return std::chrono::milliseconds(std::llround(std::max(0.0, seconds) * 1000.0));
}

// A cancellation ends an attempt; it is never a failure.
bool isCancellation(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const CancellationError &) {
        return true;
    } catch (const SongRecognitionError &failure) {
        return failure.kind() == SongRecognitionError::Kind::cancelled;
    } catch (...) {
        return false;
    }
}

RecognitionIdentity identityOf(const SongRecognitionResult &result)
{
    return RecognitionIdentity::make(result.appleMusicID, result.title, result.artist);
}

} // namespace

AutoRecognitionCoordinator::Timing AutoRecognitionCoordinator::Timing::system()
{
    const auto sleeper = std::make_shared<SuspendCountingSleeper>();
    // The system clock is only borrowed, hence the deleter that does nothing. One sleeper serves
    // both roles.
    return Timing{&uptimeSeconds, std::shared_ptr<const Clock>(&Clock::system(), [](const Clock *) {}), sleeper,
                  sleeper};
}

AutoRecognitionCoordinator::AutoRecognitionCoordinator(Timing timing, QObject *parent)
    : QObject(parent)
    , m_timing(std::move(timing))
{
}

// The tasks hold the coordinator weakly and would end without effect; their
// waits are cancelled so that nothing keeps waiting for a coordinator that is
// gone. No callback is called.
AutoRecognitionCoordinator::~AutoRecognitionCoordinator()
{
    for (TaskHandle *task : {&m_timer, &m_work, &m_timeout, &m_freshness})
        cancelTask(*task);
}

// The coroutine holds its own handle, so it can still read the token and set `ended` after the
// member is cleared. A null handle is accepted.
void AutoRecognitionCoordinator::cancelTask(TaskHandle &task)
{
    if (task)
        task->token.cancel();
    task.reset();
}

// --- status and scheduling -------------------------------------------------------

void AutoRecognitionCoordinator::publish()
{
    // The age is checked here as well because cancel() stops the freshness timer. Zero means that
    // nothing has been confirmed since the last stop().
    if (m_armed && m_lastConfirmed > 0 && now() - m_lastConfirmed > freshnessSeconds)
        m_stale = true;
    // The first condition that holds decides. An attempt counts as working only while no run is
    // scheduled: accept() schedules the next run while m_work is still busy with the enrichment,
    // and the text then says following.
    QString text;
    if (!m_enabled)
        text = QString();
    else if (!m_armed)
        text = followPromptStatus;
    else if (!m_online)
        text = offlineStatus;
    else if (!m_playing)
        text = pausedStatus;
    else if (m_work && !m_nextDelay)
        text = workingStatus;
    else if (m_stale)
        text = staleStatus;
    else
        text = followingStatus;
    if (m_callbacks.changed)
        m_callbacks.changed(text, m_stale);
}

void AutoRecognitionCoordinator::schedule(double seconds)
{
    // A request that fails these conditions is dropped, not remembered; setContext() and
    // setOnline() schedule again when playback or the network returns.
    if (!m_armed || !m_enabled || !m_playing || !m_online)
        return;
    cancelTask(m_timer);
    // A set m_nextDelay marks a waiting run. m_due is the same moment in absolute time, which
    // manualEnriched() compares with.
    m_nextDelay = seconds;
    m_due = now() + seconds;
    m_timer = std::make_shared<TaskState>();
    waitThenRun(m_timer, seconds);
    publish();
}

QCoro::Task<void> AutoRecognitionCoordinator::waitThenRun(TaskHandle task, double seconds)
{
    const QPointer<AutoRecognitionCoordinator> self(this);
    // The local copy keeps the sleeper alive through the wait even if the coordinator is
    // destroyed.
    const std::shared_ptr<Sleeper> sleeper = m_timing.sleeper;
    co_await nextTurn();
    const Async::Outcome<void> slept = co_await Async::attempt(sleeper->sleep(milliseconds(seconds), task->token));
    // The token is tested again because a cancellation can arrive after the sleep has finished but
    // before this coroutine resumes.
    if (slept.succeeded() && !task->token.isCancelled() && self)
        run();
    task->ended.set();
}

// --- one run -------------------------------------------------------------------------

void AutoRecognitionCoordinator::run()
{
    // The timer's own coroutine makes this call, so its handle is dropped without a cancel.
    m_timer.reset();
    m_nextDelay.reset();
    // A condition that no longer holds ends following altogether; it does not merely postpone the
    // run.
    if (!m_armed || !m_enabled || !m_playing || !m_online || !m_callbacks.recognize || !canRunNow()) {
        stop();
        publish();
        return;
    }
    const double started = now();
    m_rounds.erase(std::remove_if(m_rounds.begin(), m_rounds.end(),
                                  [started](double round) { return started - round >= secondsPerHour; }),
                   m_rounds.end());
    if (m_rounds.size() >= runsPerHour) {
        const double oldest = *std::min_element(m_rounds.begin(), m_rounds.end());
        // The next run waits until the oldest one leaves the window: oldest at 1000 and now 4000
        // give 1000 + 3600 - 4000 = 600 s, or resumeDelaySeconds if that is longer. stop() leaves
        // m_rounds alone, so starting over does not refill the quota.
        schedule(std::max(resumeDelaySeconds, oldest + secondsPerHour - started));
        return;
    }
    m_rounds.append(started);
    const std::int64_t ticket = ++m_generation;
    // The previous attempt may still be waiting for its enrichment. The new one gets its handle
    // and starts recognising only after that has ended.
    const TaskHandle previous = m_work;
    m_work = std::make_shared<TaskState>();
    attempt(m_work, previous, ticket);
    armTimeout(catalogueTimeoutSeconds, ticket);
    publish();
}

QCoro::Task<void> AutoRecognitionCoordinator::attempt(TaskHandle task, TaskHandle previous, std::int64_t ticket)
{
    const QPointer<AutoRecognitionCoordinator> self(this);
    // `self` comes first because m_generation belongs to an object that may be gone. The token
    // shows a direct cancellation, the ticket a newer run or a cancel().
    const auto current = [&] { return self && !task->token.isCancelled() && ticket == m_generation; };
    // Ends the attempt without an outcome while its ticket is current: the
    // status must not keep saying that an attempt runs.
    const auto endQuietly = [&] {
        if (current()) {
            m_work.reset();
            publish();
        }
    };

    co_await nextTurn();
    // The catalogue time-out already counts during this wait. From here on each exit sets `ended`,
    // or the next run and handOver() would wait forever.
    if (previous)
        co_await previous->ended.wait();
    if (!current()) {
        task->ended.set();
        co_return;
    }

    // The copy keeps the callable and its captures alive while its coroutine is suspended,
    // whatever happens to the coordinator.
    const auto recognize = m_callbacks.recognize;
    Async::Outcome<SongRecognitionResult> outcome = co_await Async::attempt(recognize(task->token));
    // Tells accept() that a result came from the lyrics, which then needs no second opinion unless
    // its position contradicts the clock.
    bool trusted = false;
    if (!outcome.succeeded()) {
        if (!current()) {
            task->ended.set();
            co_return;
        }
        if (!canRunNow()) {
            endQuietly();
            task->ended.set();
            co_return;
        }
        if (!isCancellation(outcome.error()) && m_callbacks.recognizeAI) {
            // Any catalogue error but a cancellation falls back to the lyrics,
            // with a time-out of its own.
            armTimeout(lyricsTimeoutSeconds, ticket);
            const auto recognizeAI = m_callbacks.recognizeAI;
            outcome = co_await Async::attempt(recognizeAI(task->token));
            trusted = true;
        }
        // Reached by a failed lyrics recognition, by a cancelled catalogue call, and by a
        // catalogue error when recognizeAI is unset.
        if (!outcome.succeeded()) {
            if (current())
                endAttemptFailed(outcome.error(), ticket);
            task->ended.set();
            co_return;
        }
    }

    if (!current()) {
        task->ended.set();
        co_return;
    }
    if (!canRunNow()) {
        endQuietly();
        task->ended.set();
        co_return;
    }
    // The recognition is over, so its time-out must not fail the attempt during the enrichment,
    // which has a watchdog of its own.
    cancelTask(m_timeout);
    co_await accept(outcome.take(), task, ticket, trusted);
    // With an outdated ticket m_work may already belong to a newer attempt, so it is left alone.
    if (self && ticket == m_generation) {
        m_work.reset();
        publish();
    }
    task->ended.set();
}

void AutoRecognitionCoordinator::endAttemptFailed(std::exception_ptr error, std::int64_t ticket)
{
    cancelTask(m_timeout);
    if (isCancellation(error)) {
        // A cancellation this coordinator did not cause (the lyrics fall-back
        // found no identity, station or playback): not a failure, but the
        // next run is scheduled as after one so that following goes on.
        m_work.reset();
        schedule(m_policy.failed());
        publish();
        return;
    }
    m_stale = true;
    m_pending.reset();
    if (m_callbacks.failed)
        m_callbacks.failed();
    schedule(m_policy.failed());
    // The failed() callback may re-enter the coordinator and move the ticket on; m_work is then
    // not this attempt's to clear. The publish() that follows is needed because schedule() reports
    // nothing when it drops a request.
    if (ticket == m_generation)
        m_work.reset();
    publish();
}

void AutoRecognitionCoordinator::armTimeout(double seconds, std::int64_t ticket)
{
    // One time-out exists at a time: arming it for the lyrics replaces what is left of the
    // catalogue's.
    cancelTask(m_timeout);
    m_timeout = std::make_shared<TaskState>();
    waitThenTimeOut(m_timeout, seconds, ticket);
}

QCoro::Task<void> AutoRecognitionCoordinator::waitThenTimeOut(TaskHandle task, double seconds, std::int64_t ticket)
{
    const QPointer<AutoRecognitionCoordinator> self(this);
    const std::shared_ptr<Sleeper> sleeper = m_timing.sleeper;
    co_await nextTurn();
    const Async::Outcome<void> slept = co_await Async::attempt(sleeper->sleep(milliseconds(seconds), task->token));
    if (slept.succeeded() && self && !task->token.isCancelled() && ticket == m_generation) {
        // This also cancels the present task, which is harmless past its checks. The raised ticket
        // keeps the attempt from reporting a second failure, and scheduling has to follow because
        // cancel() clears the timer.
        cancel();
        m_stale = true;
        if (m_callbacks.failed)
            m_callbacks.failed();
        schedule(m_policy.failed());
    }
    task->ended.set();
}

// --- positions -------------------------------------------------------------------------

std::optional<double> AutoRecognitionCoordinator::rawPosition(const SongRecognitionResult &result) const
{
    if (!result.matchOffset || !std::isfinite(*result.matchOffset) || !result.matchedAt)
        return std::nullopt;
    const double elapsed = m_timing.clock->now().secondsSince(*result.matchedAt);
    // Written as a negation so that NaN fails too. A clock set back gives a negative age and no
    // position.
    if (!(elapsed >= 0 && elapsed < secondsPerHour))
        return std::nullopt;
    // An offset of 62.5 s matched 4 s ago gives 66.5. A negative offset counts once enough time
    // has passed: -2 after 3 s gives 1.
    const double position = *result.matchOffset + elapsed;
    if (position < 0)
        return std::nullopt;
    return position;
}

std::optional<double> AutoRecognitionCoordinator::schedulingPosition() const
{
    if (!m_anchorPosition)
        return std::nullopt;
    // An anchor of 60 s taken 30 s ago with a lyrics offset of 2 gives 88.
    return *m_anchorPosition + now() - m_anchorTime - m_lyricsOffset;
}

// --- accepting a result ------------------------------------------------------------

void AutoRecognitionCoordinator::confirm(const SongRecognitionResult &result)
{
    m_stale = false;
    m_lastConfirmed = now();
    m_anchorTime = m_lastConfirmed;
    // Without a usable match offset the anchor is empty, and both the drift check and the
    // lyric-based delay go without a position.
    m_anchorPosition = rawPosition(result);
    cancelTask(m_freshness);
    m_freshness = std::make_shared<TaskState>();
    waitThenMarkStale(m_freshness);
}

QCoro::Task<void> AutoRecognitionCoordinator::waitThenMarkStale(TaskHandle task)
{
    const QPointer<AutoRecognitionCoordinator> self(this);
    const std::shared_ptr<Sleeper> sleeper = m_timing.continuousSleeper;
    co_await nextTurn();
    const Async::Outcome<void> slept =
        co_await Async::attempt(sleeper->sleep(milliseconds(freshnessSeconds), task->token));
    if (slept.succeeded() && !task->token.isCancelled() && self && m_armed) {
        m_stale = true;
        publish();
    }
    task->ended.set();
}

// Either takes the result as the followed song or schedules a second opinion and returns. For a
// new song it stays suspended until the enrichment ends, so the attempt counts as unfinished until
// then.
QCoro::Task<void> AutoRecognitionCoordinator::accept(SongRecognitionResult result, TaskHandle task,
                                                     std::int64_t ticket, bool trustedAI)
{
    const QPointer<AutoRecognitionCoordinator> self(this);

    // A recognition that lists the followed song among its candidates keeps it.
    SongRecognitionResult chosen = result;
    // The followed song needs an ID here: two absent IDs would compare equal and select an
    // unrelated candidate.
    if (m_current && m_current->appleMusicID) {
        for (const SongRecognitionCandidate &candidate : result.recognitionCandidates) {
            if (candidate.appleMusicID == m_current->appleMusicID) {
                chosen = candidate.recognitionResult({});
                break;
            }
        }
    }

    const RecognitionIdentity identity = identityOf(chosen);
    const bool sameSong = m_current && identityOf(*m_current) == identity;
    const std::optional<double> raw = rawPosition(chosen);
    // Where the followed song should be by now. The lyrics offset is left out because the raw
    // position does not contain it either.
    const std::optional<double> expected =
        m_anchorPosition ? std::optional<double>(*m_anchorPosition + now() - m_anchorTime) : std::nullopt;

    bool acceptNow = false;
    bool drift = false;
    // With 100 s expected, a raw 130 gives -30 and passes any limit from zero up, while a raw 10
    // gives 90 and passes only if allowedDriftSeconds is that large.
    if (sameSong && expected && raw) {
        // Agrees with the clock or is ahead of it; far behind, the song
        // seems to have started again.
        acceptNow = *expected - *raw <= allowedDriftSeconds;
        drift = !acceptNow;
    } else {
        // The same song passes when positions cannot be compared. Another song needs the lyrics'
        // word, or a strong identity and fewer than two candidates.
        acceptNow = sameSong || trustedAI || (identity.strong && chosen.recognitionCandidates.size() < 2);
    }

    bool newSong = !sameSong;
    if (!acceptNow) {
        // m_pending holds the key that awaits a second opinion. A then A accepts A; A then B
        // clears it and backs off as after a failure, so the next doubtful result starts the pair
        // again.
        if (m_pending == identity.key) {
            // A confirmed drift is the same song started again, and is treated as new so that the
            // lyrics offset is reset.
            newSong = drift || !sameSong;
        } else {
            double delay = secondOpinionDelaySeconds;
            if (m_pending) {
                m_pending.reset();
                delay = m_policy.failed();
            } else {
                m_pending = identity.key;
            }
            schedule(delay);
            m_stale = true;
            // schedule() has reported the old stale flag, or nothing if it dropped the request.
            publish();
            co_return;
        }
    }

    m_pending.reset();
    SongRecognitionResult accepted = chosen;
    if (newSong) {
        m_lyricsOffset = 0;
    } else {
        // Keeps the lyrics already found for this song. newSong is false only when the songs are
        // the same, so m_current is set here.
        accepted.lyrics = m_current->lyrics;
        accepted.lyricSource = m_current->lyricSource;
    }
    m_current = accepted;
    confirm(chosen);
    if (m_callbacks.apply)
        m_callbacks.apply(accepted, newSong);
    // The apply() callback may have destroyed the coordinator, so this test precedes any further
    // use of members.
    if (!self)
        co_return;
    // Scheduled before the enrichment, so a slow or failing one does not hold up the next run.
    schedule(m_policy.matched(schedulingPosition(), LyricEndEstimator::estimate(accepted.lyrics), newSong));

    if (!newSong || !m_callbacks.enrich || !m_armed)
        co_return;

    // The enrichment of this song is abandoned after 15 s: the watchdog moves
    // the ticket on and cancels the attempt, whose wait here then ends.
    const TaskHandle watchdog = std::make_shared<TaskState>();
    watchEnrichment(watchdog, task, ticket);
    AsyncEvent enriched;
    // Shared storage, because an abandoned enrichment can finish after this coroutine has ended
    // and still writes its result.
    auto completed = std::make_shared<std::optional<SongRecognitionResult>>();
    // Everything is passed as a parameter: parameters live in the coroutine's frame, while
    // captures would vanish with the temporary lambda at its first suspension.
    [](std::function<QCoro::Task<SongRecognitionResult>(SongRecognitionResult)> enrich,
       SongRecognitionResult song, AsyncEvent done,
       std::shared_ptr<std::optional<SongRecognitionResult>> into) -> QCoro::Task<void> {
        Async::Outcome<SongRecognitionResult> outcome = co_await Async::attempt(enrich(std::move(song)));
        if (outcome.succeeded())
            *into = outcome.take();
        // Set after a failure too; the empty `completed` then tells the waiter that there is
        // nothing to show.
        done.set();
    }(m_callbacks.enrich, accepted, enriched, completed);
    const Async::Outcome<void> waited = co_await Async::attempt(waitOrCancel(enriched, task->token));
    // Needed on each outcome, or the watchdog would later outdate a ticket whose enrichment is
    // already over.
    watchdog->token.cancel();
    if (!self || !waited.succeeded() || !*completed)
        co_return;
    if (!task->token.isCancelled() && ticket == m_generation && m_armed && m_enabled && m_playing && canRunNow()) {
        m_current = **completed;
        if (m_callbacks.applyEnrichment)
            m_callbacks.applyEnrichment(**completed);
        if (self)
            manualEnriched(**completed);
    }
}

QCoro::Task<void> AutoRecognitionCoordinator::watchEnrichment(TaskHandle watchdog, TaskHandle work,
                                                              std::int64_t ticket)
{
    const QPointer<AutoRecognitionCoordinator> self(this);
    const std::shared_ptr<Sleeper> sleeper = m_timing.continuousSleeper;
    co_await nextTurn();
    const Async::Outcome<void> slept =
        co_await Async::attempt(sleeper->sleep(milliseconds(enrichmentWatchdogSeconds), watchdog->token));
    if (slept.succeeded() && !watchdog->token.isCancelled() && self && ticket == m_generation) {
        // Only the ticket and this attempt's token change. cancel() would also drop the run that
        // is already scheduled.
        ++m_generation;
        work->token.cancel();
    }
    watchdog->ended.set();
}

// --- the manual hooks ----------------------------------------------------------------

void AutoRecognitionCoordinator::manualStarted()
{
    cancel();
    // Armed before the outcome is known, because manualSucceeded() and manualFailed() do nothing
    // otherwise. m_current stays, so a failed manual try keeps the followed song.
    m_armed = m_enabled && m_playing && m_stationID.has_value();
    m_policy = AutoRecognitionPolicy();
    m_pending.reset();
    publish();
}

void AutoRecognitionCoordinator::manualSucceeded(const SongRecognitionResult &result)
{
    if (!m_armed)
        return;
    m_lyricsOffset = 0;
    m_current = result;
    // Has to come before scheduling: schedulingPosition() reads the anchor set here and the offset
    // cleared above.
    confirm(result);
    schedule(m_policy.matched(schedulingPosition(), LyricEndEstimator::estimate(result.lyrics), true));
}

void AutoRecognitionCoordinator::manualFailed()
{
    if (!m_armed)
        return;
    // Following goes on after a manual failure, with a retry at the delay the policy gives.
    m_stale = true;
    m_pending.reset();
    schedule(m_policy.failed());
}

// accept() calls this as well, after an automatic enrichment. An enrichment that arrives for a
// song no longer followed is ignored.
void AutoRecognitionCoordinator::manualEnriched(const SongRecognitionResult &result)
{
    if (!m_armed || !m_current || identityOf(*m_current) != identityOf(result))
        return;
    m_current = result;
    if (!m_policy.canShortenForLyrics())
        return;
    const std::optional<double> lyricEnd = LyricEndEstimator::estimate(result.lyrics);
    const std::optional<double> position = schedulingPosition();
    if (!lyricEnd || !position || !m_nextDelay)
        return;
    // Aims 15 s past the last lyric, within 15 to 120 s: an end at 200 gives 65 at position 150,
    // 15 at position 210 and 120 at position 20.
    const double delay = std::clamp(*lyricEnd + 15 - *position, 15.0, 120.0);
    // The run moves earlier, never later.
    if (m_due > now() + delay)
        schedule(delay);
}

void AutoRecognitionCoordinator::manualLyricsOffsetChanged(double offset)
{
    if (!std::isfinite(offset))
        return;
    // Kept even when nothing is rescheduled, since later positions subtract it.
    m_lyricsOffset = offset;
    // Only an ordinary wait is recomputed; a second opinion or a retry after a failure keeps its
    // own delay.
    if (!m_armed || !m_enabled || !m_playing || !m_online || m_stale || m_pending || m_policy.failures() != 0
        || !m_nextDelay || !m_current)
        return;
    const std::optional<double> lyricEnd = LyricEndEstimator::estimate(m_current->lyrics);
    if (!lyricEnd)
        return;
    // Unlike an enrichment, a moved offset can make the run later as well as earlier.
    schedule(m_policy.matched(schedulingPosition(), lyricEnd, true));
}

// Does not cancel the attempt itself; it only waits for the attempt to end.
void AutoRecognitionCoordinator::yieldToManual(std::function<void()> start)
{
    if (!m_work) {
        start();
        return;
    }
    handOver(m_work, std::move(start));
}

QCoro::Task<void> AutoRecognitionCoordinator::handOver(TaskHandle work, std::function<void()> start)
{
    const QPointer<AutoRecognitionCoordinator> self(this);
    co_await nextTurn();
    co_await work->ended.wait();
    if (!self)
        co_return;
    // Cleared first, so that a cancel() reached from start() finds no attempt and does not call
    // cancelRecognition.
    m_work.reset();
    start();
}

// --- context ---------------------------------------------------------------------------

void AutoRecognitionCoordinator::setContext(const std::optional<QString> &stationID, bool playing)
{
    const bool sameStation = stationID == m_stationID;
    const bool wasPlaying = m_playing;
    if (!sameStation) {
        // Also disarms, so playback that starts together with a station change schedules nothing.
        stop();
    } else if (wasPlaying && !playing) {
        cancel();
        m_stale = true;
    }
    m_stationID = stationID;
    // Stored before scheduling, because schedule() tests m_playing.
    m_playing = playing;
    if (!wasPlaying && playing && m_armed)
        schedule(resumeDelaySeconds);
    publish();
}

void AutoRecognitionCoordinator::setOnline(bool online)
{
    if (online == m_online)
        return;
    m_online = online;
    if (!online) {
        cancel();
        m_stale = true;
    } else if (m_armed) {
        // If playback is paused, schedule() drops this, and the return of playback schedules
        // instead.
        schedule(resumeDelaySeconds);
    }
    publish();
}

void AutoRecognitionCoordinator::setEnabled(bool enabled)
{
    if (enabled != m_enabled) {
        m_enabled = enabled;
        // Runs for both directions of the switch: after enabling, a new manual recognition has to
        // arm following.
        stop();
    }
    publish();
}

void AutoRecognitionCoordinator::cancel()
{
    ++m_generation;
    cancelTask(m_freshness);
    cancelTask(m_timer);
    cancelTask(m_timeout);
    m_nextDelay.reset();
    if (m_work) {
        // The handle stays in m_work after the cancel, so that the next run or handOver() can
        // still wait for the attempt's end.
        m_work->token.cancel();
        if (m_callbacks.cancelRecognition)
            m_callbacks.cancelRecognition();
    }
}

void AutoRecognitionCoordinator::stop()
{
    // The quota in m_rounds and the policy outlive a stop; manualStarted() is what resets the
    // policy.
    cancel();
    m_lastConfirmed = 0;
    m_stale = false;
    m_armed = false;
    m_current.reset();
    m_pending.reset();
    m_anchorPosition.reset();
}
