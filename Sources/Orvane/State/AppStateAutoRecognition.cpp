// Automatic recognition in the central state: the coordinator's callbacks,
// the switch, the context it follows, automatic results on screen (a new song
// or an update of the shown one), the frozen lyrics while a result is stale,
// and the lyric timer.
#include "State/AppState.h"

#include "Recognition/AutoRecognitionCoordinator.h"
#include "Recognition/RecognitionClockDiagnostics.h"

#include "OrvaneCore/Recognition/SongRecognitionError.h"
#include "OrvaneCore/Support/Errors.h"

#include <chrono>

namespace {

// The lyric line is recomputed this often while lyrics play.
constexpr std::chrono::milliseconds lyricTimerInterval(250);

// The throw happens inside a coroutine body, so the task stores the error and hands it over when
// it is awaited. A caller that expects a task can treat this like any failed recognition.
QCoro::Task<SongRecognitionResult> failedWith(SongRecognitionError error)
{
    throw error;
    // Not reached, but it makes the function a coroutine. Without it the throw would escape at the
    // call itself, before there is a task to await.
    co_return SongRecognitionResult();
}

// Built like failedWith, but ends in a CancellationError, so the awaiting side sees an abandoned
// request instead of a failed recognition.
QCoro::Task<SongRecognitionResult> cancelled()
{
    throw CancellationError();
    co_return SongRecognitionResult();
}

QCoro::Task<SongRecognitionResult> unchanged(SongRecognitionResult result)
{
    co_return result;
}

} // namespace

// Takes the system timing but swaps in the state's own clock, so the coordinator and the lyric
// playback position measure time on the same clock.
std::unique_ptr<AutoRecognitionCoordinating> AppState::makeDefaultAutoRecognition(AppState &state)
{
    AutoRecognitionCoordinator::Timing timing = AutoRecognitionCoordinator::Timing::system();
    timing.clock = state.m_clock;
    return std::make_unique<AutoRecognitionCoordinator>(std::move(timing));
}

// Creates the coordinator on first use. The callbacks are set before the reference is returned, so
// no caller gets a coordinator that cannot report back.
AutoRecognitionCoordinating &AppState::autoRecognition()
{
    if (!m_autoRecognition) {
        m_autoRecognition = m_makeAutoRecognition(*this);
        m_autoRecognition->setCallbacks(makeAutoRecognitionCallbacks());
    }
    return *m_autoRecognition;
}

// Each callback holds the central state weakly.
AutoRecognitionCallbacks AppState::makeAutoRecognitionCallbacks()
{
    // Every lambda copies this QPointer, which turns null when the QObject is destroyed. A
    // callback that arrives later then takes its fallback branch or does nothing.
    const QPointer<AppState> self(this);
    AutoRecognitionCallbacks callbacks;
    callbacks.recognize = [self](CancellationToken token) {
        return self ? self->recognizeForAutoRecognition(std::move(token))
                    : failedWith(SongRecognitionError::noPlayableStation());
    };
    callbacks.recognizeAI = [self](CancellationToken token) {
        return self ? self->recognizeAutomaticAI(std::move(token)) : cancelled();
    };
    callbacks.failed = [self] {
        if (self)
            self->publish(self->m_recognitionFailureCardState,
                          std::optional<FullPlayerRecognitionFailureCardState>(
                              FullPlayerRecognitionFailureCardState::automaticRecognitionNoMatch()),
                          &AppState::recognitionFailureCardStateChanged);
    };
    // When the state has gone, the result comes back as it was in a finished task, so the awaiting
    // side still receives a value.
    callbacks.enrich = [self](SongRecognitionResult result) {
        return self ? self->songRecognitionService()->enrichRecognitionResult(std::move(result))
                    : unchanged(std::move(result));
    };
    callbacks.cancelRecognition = [self] {
        if (self)
            self->songRecognitionService()->cancelInFlightRecognition();
    };
    // The failure card is cleared before the result is applied, so an earlier "no match" card does
    // not stand beside a recognised song.
    callbacks.apply = [self](const SongRecognitionResult &result, bool newSong) {
        if (!self)
            return;
        self->publish(self->m_recognitionFailureCardState, std::optional<FullPlayerRecognitionFailureCardState>(),
                      &AppState::recognitionFailureCardStateChanged);
        self->applyAutomaticRecognition(result, newSong);
    };
    callbacks.applyEnrichment = [self](const SongRecognitionResult &result) {
        if (self)
            self->applyAutomaticRecognitionEnrichment(result);
    };
    callbacks.changed = [self](const QString &status, bool stale) {
        if (self)
            self->applyAutoRecognitionStatus(status, stale);
    };
    // Evaluated at each call, so it reflects the playing and matching flags of that moment. A
    // destroyed state answers false.
    callbacks.canRun = [self] { return self && self->m_isPlaying && !self->m_isMatching; };
    return callbacks;
}

QCoro::Task<SongRecognitionResult> AppState::recognizeForAutoRecognition(CancellationToken token)
{
    // With no current station the error is returned inside a task, not thrown here, so the caller
    // handles it at the same co_await as a service failure.
    const std::optional<Station> station = m_queue.currentStation();
    if (!station)
        return failedWith(SongRecognitionError::noPlayableStation());
    // The service fences the capture in its own folder and byte budgets.
    return songRecognitionService()->recognizeAutomatically(*station, std::move(token));
}

// --- the switch and the context ------------------------------------------------------

void AppState::setAutoRecognitionEnabled(bool enabled)
{
    publish(m_autoRecognitionEnabled, enabled, &AppState::autoRecognitionEnabledChanged);
    m_userDefaults->setValue(autoRecognitionEnabledKey, enabled);
    autoRecognition().setEnabled(enabled);
    // Passes the current station and playing flag along after the switch, so the coordinator has
    // an up-to-date context right after it is turned on.
    refreshAutoRecognitionContext();
}

void AppState::refreshAutoRecognitionContext()
{
    const std::optional<Station> current = m_queue.currentStation();
    autoRecognition().setContext(current ? std::optional<QString>(current->id) : std::nullopt, m_isPlaying);
}

// While the shown result is stale the lyrics stand still at the song time of
// the moment it became stale.
void AppState::applyAutoRecognitionStatus(const QString &status, bool stale)
{
    publish(m_autoRecognitionStatus, status, &AppState::autoRecognitionStatusChanged);
    // The status text may change while staleness does not. Leaving here keeps the first frozen
    // time: if the result went stale at 42.0 s, a second stale call still leaves 42.0, though the
    // song clock has moved on.
    if (stale == m_autoRecognitionStale)
        return;
    // Set before the stale flag is published, so whoever reacts to that signal already finds the
    // frozen time in place, or removed once the result is fresh again.
    m_autoRecognitionFrozenTime =
        stale ? std::optional<double>(m_lyricPlaybackState.currentSongTime(m_clock->now())) : std::nullopt;
    publish(m_autoRecognitionStale, stale, &AppState::autoRecognitionStaleChanged);
    updateLyricTimer();
}

// --- automatic results on screen -------------------------------------------------------

void AppState::applyAutomaticRecognition(const SongRecognitionResult &result, bool newSong)
{
    if (newSong) {
        m_autoRecognitionFrozenTime.reset();
        // An open song-insight tab stays open and shows the new song's insight.
        const FullPlayerDetailSection section = m_fullPlayerDetailSection;
        // The section was read beforehand and is published again afterwards, so whatever this call
        // does to it is undone. The insight is loaded last, when the new song has been applied.
        applyRecognitionResult(result, true);
        publish(m_fullPlayerDetailSection, section, &AppState::fullPlayerDetailSectionChanged);
        if (section == FullPlayerDetailSection::songInsight)
            loadSongInsight(false);
    } else {
        // The same song: its source and clock; title, artist, album and the
        // history stay.
        publish(m_songRecognitionSource, std::optional<QString>(result.source),
                &AppState::songRecognitionSourceChanged);
        // The clock is synchronised before the line is refreshed; the other way round the line
        // would be picked from the old song position.
        m_lyricPlaybackState.synchronizeRecognition(result.matchedAt, result.matchOffset);
        refreshCurrentLyricLine(m_clock->now());
        // An update without lyrics, or with the same ones, leaves the shown lyrics, their source
        // and the ruleset version alone. In this branch the artwork changes only together with new
        // lyrics.
        if (result.lyrics && result.lyrics != m_lyrics) {
            publish(m_lyrics, result.lyrics, &AppState::lyricsChanged);
            publish(m_lyricSource, result.lyricSource, &AppState::lyricSourceChanged);
            publish(m_lyricsRulesetVersion,
                    result.lyricsRulesetVersion ? std::optional<int>(int(*result.lyricsRulesetVersion))
                                                : std::nullopt,
                    &AppState::lyricsRulesetVersionChanged);
            if (result.artworkURL)
                publish(m_songArtworkURL, result.artworkURL, &AppState::songArtworkURLChanged);
            updateLyricTimer();
        }
        Q_EMIT displayModelChanged();
    }
    recordAutomaticClockLine(QLatin1String(newSong ? RecognitionClockDiagnostics::automaticNewApplied
                                                   : RecognitionClockDiagnostics::automaticUpdateApplied),
                             result);
}

void AppState::applyAutomaticRecognitionEnrichment(const SongRecognitionResult &result)
{
    recordAutomaticClockLine(QLatin1String(RecognitionClockDiagnostics::automaticEnriched), result);
    // Taken before title, artist and album are overwritten, for the comparison at the end. An
    // added album is enough to differ: "Song::Band::" becomes "Song::Band::Album", and the old
    // insight is dropped.
    const QString signature = songInsightSignature();
    publish(m_songTitle, std::optional<QString>(result.title), &AppState::songTitleChanged);
    publish(m_artistName, std::optional<QString>(result.artist), &AppState::artistNameChanged);
    if (result.albumName)
        publish(m_songAlbumName, result.albumName, &AppState::songAlbumNameChanged);
    if (result.artworkURL)
        publish(m_songArtworkURL, result.artworkURL, &AppState::songArtworkURLChanged);
    if (result.releaseDate)
        publish(m_songReleaseDate, result.releaseDate, &AppState::songReleaseDateChanged);
    // Passing false takes the same-song path for source, clock and lyrics. It also records a clock
    // line of its own after the enrichment line.
    applyAutomaticRecognition(result, false);
    if (songInsightSignature() != signature) {
        resetSongInsight();
        if (m_fullPlayerDetailSection == FullPlayerDetailSection::songInsight)
            loadSongInsight(false);
    }
}

void AppState::recordAutomaticClockLine(const QString &stage, const SongRecognitionResult &result)
{
    const double displayedTime =
        m_autoRecognitionFrozenTime.value_or(m_lyricPlaybackState.currentSongTime(m_clock->now()));
    RecognitionClockDiagnostics::record(stage, result, displayedTime, m_recognitionClockLogFolder, *m_clock);
}

// --- the lyric timer ---------------------------------------------------------------------

bool AppState::lyricTimerShouldRun() const
{
    return m_isPlaying && m_lyrics && !m_autoRecognitionStale;
}

void AppState::updateLyricTimer()
{
    // Dropping the timer first makes this both the stop and the restart: a tick already queued
    // finds no timer or a newer ticket and ends.
    m_lyricTimer.reset();
    if (!lyricTimerShouldRun())
        return;
    refreshCurrentLyricLine(m_clock->now());
    armLyricTimer();
}

// A tick whose conditions fail does nothing; the timer keeps running until
// the next updateLyricTimer(). Each tick continues on a later turn of the
// event loop, and only while its timer is still the current one.
void AppState::armLyricTimer()
{
    // Example: a tick with ticket 7 is queued when updateLyricTimer() arms ticket 8. Tick 7 then
    // fails the comparison and does not re-arm, so a single chain of ticks goes on.
    const std::uint64_t ticket = ++m_lyricTimerTicket;
    m_lyricTimer = m_timers->scheduleOnce(lyricTimerInterval, [self = QPointer<AppState>(this), ticket] {
        QMetaObject::invokeMethod(
            self.data(),
            [self, ticket] {
                if (!self || !self->m_lyricTimer || ticket != self->m_lyricTimerTicket)
                    return;
                if (self->lyricTimerShouldRun())
                    self->refreshCurrentLyricLine(self->m_clock->now());
                self->armLyricTimer();
            },
            Qt::QueuedConnection);
    });
}
