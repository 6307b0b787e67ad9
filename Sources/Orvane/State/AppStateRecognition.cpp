// The manual recognition of the central state: the command, the run with its
// reconciliation, the applied result and its history entry, the failure and
// cancellation ends, and the display those fill.
#include "State/AppState.h"

#include "State/RecognitionMetadataReconciliation.h"

#include "Recognition/ACRCloudAudioMatcher.h"
#include "Recognition/PlatformEnrichment.h"
#include "Recognition/RecognitionClockDiagnostics.h"
#include "Recognition/ShazamSongRecognitionService.h"

#include "OrvaneCore/Lyrics/LRCParser.h"
#include "OrvaneCore/Recognition/SongRecognitionError.h"
#include "OrvaneCore/Support/Async.h"
#include "OrvaneCore/Support/Errors.h"
#include "OrvaneCore/Support/Text.h"
#include "Platform/SignatureCatalogue.h"

#include <QTextBoundaryFinder>

#include <algorithm>

// True for a title wholly in ASCII, at least three characters long after trimming, whose artist
// has a character from U+3400 to U+9FFF. "Qing Tian" with an artist containing 王 (U+738B) passes;
// "Hi" is too short, and "Café" fails because é is U+00E9, above 0x7F.
bool shouldAttemptRecognitionMetadataReconciliation(const QString &title, const QString &artist)
{
    const QString trimmedTitle = Text::trimmed(title);
    int graphemes = 0;
    // toNextBoundary returns -1 past the end, so each pass counts one character as a reader sees
    // it, combining marks included, and an empty title counts 0.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, trimmedTitle);
    while (finder.toNextBoundary() > 0)
        ++graphemes;
    if (graphemes < 3)
        return false;
    for (const char32_t scalar : trimmedTitle.toUcs4())
        if (scalar > 0x7F)
            return false;
    const QList<uint> artistScalars = artist.toUcs4();
    return std::any_of(artistScalars.begin(), artistScalars.end(),
                       [](uint scalar) { return scalar >= 0x3400 && scalar <= 0x9FFF; });
}

namespace {

// An exception_ptr can be examined only by throwing it again. The pointer must not be null, as
// std::rethrow_exception requires.
bool isNoMatchRecognitionError(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const SongRecognitionError &failure) {
        return failure.kind() == SongRecognitionError::Kind::noMatch;
    } catch (...) {
        return false;
    }
}

// The failure card; the lyrics offer only when no song was found and the
// failed sample was kept. Without a usable catalogue the recognition by lyrics
// is the one way left: always offered (it captures a sample of its own).
FullPlayerRecognitionFailureCardState failureCard(std::exception_ptr error, bool offersAIRecognition)
{
    // The two catalogue failures return from inside the handler. Any other kind or type of error
    // leaves the try block without a card and goes on to the general one below.
    try {
        std::rethrow_exception(error);
    } catch (const SongRecognitionError &failure) {
        const QString catalogue = SignatureCatalogue::applicationCataloguePath();
        if (failure.kind() == SongRecognitionError::Kind::catalogueMissing)
            return FullPlayerRecognitionFailureCardState::catalogueMissing(catalogue, true);
        if (failure.kind() == SongRecognitionError::Kind::catalogueUnusable)
            return FullPlayerRecognitionFailureCardState::catalogueUnusable(catalogue, failure.payload(), true);
    } catch (...) {
    }
    // Both conditions are needed: a no-match without a kept sample, or a kept sample after some
    // other failure, gives the same card without the offer.
    const bool offer = offersAIRecognition && isNoMatchRecognitionError(error);
    return FullPlayerRecognitionFailureCardState::divedEziNoMatch(offer, offer);
}

} // namespace

QString AppState::recognitionErrorMessage(std::exception_ptr error)
{
    // A decoder's text is a general one, not an error's own description.
    try {
        // Handlers are tried in order, so a DecodingError stops at the first, empty one and goes
        // on to the general text, whatever its base class is.
        std::rethrow_exception(error);
    } catch (const DecodingError &) {
    } catch (const OrvaneError &failure) {
        return failure.description();
    } catch (...) {
        // any other error: the general text below
    }
    return QStringLiteral("歌曲识别失败：") + ShazamSongRecognitionService::recognitionErrorDescription(error);
}

// --- the command ---------------------------------------------------------------

void AppState::startRecognition()
{
    startAfterAutomaticRecognition(&AppState::startManualRecognition);
}

// Automatic recognition is cancelled first. If it still has work to wind up, the start is handed
// to the coordinator as a callback; otherwise it happens at once. The member pointer lets
// different kinds of run share this path.
void AppState::startAfterAutomaticRecognition(void (AppState::*start)())
{
    AutoRecognitionCoordinating &coordinator = autoRecognition();
    coordinator.cancel();
    if (coordinator.hasWork()) {
        // The callback may run after AppState is gone, so it holds a QPointer and then starts
        // nothing.
        coordinator.yieldToManual([self = QPointer<AppState>(this), start] {
            if (self)
                (self.data()->*start)();
        });
        return;
    }
    (this->*start)();
}

// The station and the matching flag are checked here, not in startRecognition, because the start
// may have been put off and either may have changed meanwhile.
void AppState::startManualRecognition()
{
    const std::optional<Station> station = m_queue.currentStation();
    if (!station) {
        setPlaybackMessage(SongRecognitionError::noPlayableStation().description());
        return;
    }
    if (m_isMatching)
        return;
    refreshAutoRecognitionContext();
    autoRecognition().manualStarted();
    // The new id marks this run as the current one: progress and results that carry an older id
    // are dropped from here on.
    m_recognitionID = QUuid::createUuid();
    clearRecognitionDisplay();
    publish(m_isMatching, true, &AppState::isMatchingChanged);
    Q_EMIT displayModelChanged();

    // The run and m_recognitionTask hold copies of one token, which is how cancelActiveRecognition
    // reaches a run that is already waiting.
    const CancellationToken token;
    m_recognitionTask = token;
    // The lambda captures nothing on purpose: parameters are copied into the coroutine's frame,
    // while captures would die with the temporary lambda at the first suspension. The returned
    // task is dropped, since a QCoro::Task starts at once and runs on without its handle.
    [](QPointer<AppState> self, Station current, QUuid recognitionID, CancellationToken task) -> QCoro::Task<void> {
        if (self)
            co_await self->runLocalRecognition(std::move(current), recognitionID, task);
    }(QPointer<AppState>(this), *station, m_recognitionID, token);
}

// An injected service wins. The live one is built on first use and then kept, so a run, its
// cancellation and takeFailedSample all reach the same object; its dependencies are those present
// at that first call.
std::shared_ptr<SongRecognitionServicing> AppState::songRecognitionService()
{
    if (m_injectedSongRecognitionService)
        return m_injectedSongRecognitionService;
    if (!m_liveSongRecognitionService) {
        ShazamSongRecognitionService::Dependencies dependencies;
        dependencies.acrCloudMatcher = ACRCloudAudioMatcher::liveFromEnvironment();
        dependencies.musicPlatformService = m_musicPlatformService;
        if (m_musicPlatformService) {
            // The lambda below shares ownership of the client instead of capturing this, so the
            // resolver does not reach it through AppState.
            const std::shared_ptr<BillingClient> client = m_billingClient;
            ServerFirstLyricsResolver resolver{
                LyricsResolutionModes::fromEnvironment(QProcessEnvironment::systemEnvironment()),
                [client](ServerLyricsRequest request) { return client->resolveLyrics(std::move(request)); }};
            dependencies.enrichment = RecognitionEnrichments::onMusicPlatforms(m_musicPlatformService, std::move(resolver));
        }
        dependencies.clock = m_clock.get();
        m_liveSongRecognitionService = std::make_shared<ShazamSongRecognitionService>(std::move(dependencies));
    }
    return m_liveSongRecognitionService;
}

// Two separate tests: the token tells that this run was cancelled, the id that another run has
// taken its place. Use it after each wait, before a result touches the display.
bool AppState::isCurrentRecognition(const QUuid &recognitionID, const CancellationToken &task) const
{
    return !task.isCancelled() && m_recognitionID == recognitionID;
}

// --- the run -------------------------------------------------------------------

QCoro::Task<void> AppState::runLocalRecognition(Station station, QUuid recognitionID, CancellationToken task)
{
    // AppState can be destroyed while the coroutine waits, so self is tested after each co_await
    // before a member is used.
    const QPointer<AppState> self(this);
    setPlaybackMessage(QStringLiteral("正在采集音频..."));
    const std::shared_ptr<SongRecognitionServicing> service = songRecognitionService();
    // The service lives longer than a single run, so the handler carries the run's id and drops
    // progress once a newer id is in place.
    service->setProgressHandler([self, recognitionID](SongRecognitionProgress progress) {
        if (self && self->m_recognitionID == recognitionID)
            self->applyRecognitionProgress(progress);
    });

    // Called on each return path, so the service does not keep this run's handler. It holds the
    // service itself and therefore works when AppState is already gone.
    const auto endRun = [service] { service->setProgressHandler({}); };

    Async::Outcome<SongRecognitionResult> outcome = co_await Async::attempt(service->recognize(station, task));
    if (!self) {
        endRun();
        co_return;
    }

    if (!outcome.succeeded()) {
        // Only the id is compared here, because isCurrentRecognition is false for any cancelled
        // token. After cancelActiveRecognition the id differs as well, and the clean-up it has
        // already done is not repeated.
        if (outcome.isCancellation()) {
            if (m_recognitionID == recognitionID)
                finishCancelledRecognition();
        } else if (isCurrentRecognition(recognitionID, task)) {
            applyRecognitionFailure(outcome.error());
            autoRecognition().manualFailed();
        }
        endRun();
        co_return;
    }
    if (!isCurrentRecognition(recognitionID, task)) {
        endRun();
        co_return;
    }

    // The reconciliation waits on the network, so both the object and the run are checked again
    // before the result is applied.
    SongRecognitionResult result = co_await reconcileRecognition(outcome.take(), recognitionID, task);
    if (!self) {
        endRun();
        co_return;
    }
    if (isCurrentRecognition(recognitionID, task)) {
        applyRecognitionResult(result, true);
        // Taken after the result is applied, because the lyric state set there gives the song
        // time. A frozen time, if there is one, takes precedence, as it does in currentLyricLine.
        const double displayedTime = m_autoRecognitionFrozenTime.value_or(
            m_lyricPlaybackState.currentSongTime(m_clock->now()));
        RecognitionClockDiagnostics::record(QLatin1String(RecognitionClockDiagnostics::manualApplied), result,
                                            displayedTime, m_recognitionClockLogFolder, *m_clock);
        autoRecognition().manualSucceeded(result);
    }
    endRun();
}

// Asks the product server for the Chinese title and artist of a romanised
// hit and completes the song again under the server's names. Hands the
// result back unchanged when no reconciliation applies or it fails.
QCoro::Task<SongRecognitionResult> AppState::reconcileRecognition(SongRecognitionResult result, QUuid recognitionID,
                                                                  CancellationToken task)
{
    // Without a billing identity the server cannot be asked, so the local hit stands.
    if (!shouldAttemptRecognitionMetadataReconciliation(result.title, result.artist) || !m_billingIdentity)
        co_return result;
    const QPointer<AppState> self(this);
    const std::shared_ptr<BillingClient> client = m_billingClient;
    // Copied before the wait, so the request does not depend on a member that may change
    // meanwhile.
    const BillingIdentity identity = *m_billingIdentity;
    Async::Outcome<std::optional<BillingClient::ReconciledRecognitionMetadata>> reconciled =
        co_await Async::attempt(client->reconcileRecognitionMetadata(identity.appUserID, identity.deviceID, result.title,
                                                                     result.artist, task));
    // The order matters: self is tested before the member call, and success before value(). A
    // failed request, an empty answer or an outdated run all hand back the local hit.
    if (!self || !isCurrentRecognition(recognitionID, task) || !reconciled.succeeded() || !reconciled.value())
        co_return result;
    const BillingClient::ReconciledRecognitionMetadata match = *reconciled.value();

    // Whether the server confirmed the song already found: then lyrics of the
    // first completion are kept when the new look-up finds none.
    const auto sameText = [](const QString &a, const QString &b) {
        // Compares without regard to case or outer spaces: " Qing Tian " equals "qing tian".
        return Text::trimmed(a).compare(Text::trimmed(b), Qt::CaseInsensitive) == 0;
    };
    // Must be worked out before title and artist are overwritten below; afterwards the comparison
    // of names would hold in every case. The same lyric source also counts as confirmation, even
    // when the names differ.
    const bool confirmsHit = (sameText(match.title, result.title) && sameText(match.artist, result.artist))
                             || (result.lyricSource && *result.lyricSource == match.lyricSource);

    result.title = match.title;
    result.artist = match.artist;
    const std::shared_ptr<MusicPlatformServicing> platforms = m_musicPlatformService;
    std::optional<MusicPlatformResolvedSongMetadata> metadata;
    std::optional<LyricFetchResult> lyrics;
    if (platforms) {
        metadata = co_await platforms->resolveSongMetadata(match.title, match.artist, std::nullopt, std::nullopt);
        // The result may be half completed at this point, with the new names but the old album.
        // That does no harm to the display, because the caller makes the same check and drops it.
        if (!self || !isCurrentRecognition(recognitionID, task))
            co_return result;
        lyrics = co_await platforms->fetchLyricsResult(match.title, match.artist);
        if (!self)
            co_return result;
    }
    if (metadata) {
        // Cleaned as the first completion cleans it (no " - Single").
        const QString album = metadata->albumName
            ? platforms->cleanAlbum(platforms->toSimplifiedChinese(*metadata->albumName))
            : QString();
        // A name that is missing, or empty after cleaning, leaves the album of the first
        // completion in place.
        if (!album.isEmpty())
            result.albumName = album;
        if (metadata->artworkURL) {
            const QUrl artwork(*metadata->artworkURL, QUrl::StrictMode);
            // A relative address such as "cover.jpg" parses as valid but has no scheme, so it is
            // refused and the earlier artwork stays.
            if (artwork.isValid() && !artwork.scheme().isEmpty())
                result.artworkURL = artwork;
        }
        if (metadata->releaseDate)
            result.releaseDate = metadata->releaseDate;
    }
    // New lyrics replace the old ones together with their source and ruleset version; if the
    // look-up names no source, the server's is used. The single line belonged to the old text, so
    // it is reset and applyRecognitionResult picks one from the new lyrics.
    if (lyrics) {
        result.lyrics = lyrics->lyrics;
        result.lyricSource = lyrics->source ? lyrics->source : std::optional<LyricSourceReference>(match.lyricSource);
        result.lyricsRulesetVersion = lyrics->rulesetVersion;
        result.lyricLine.reset();
    } else if (!confirmsHit) {
        // The server named a different song and no lyrics were found for it, so the first hit's
        // lyrics must not appear under the new title. For a confirmed song neither branch runs and
        // its lyrics stay.
        result.lyrics.reset();
        result.lyricSource = match.lyricSource;
        result.lyricsRulesetVersion.reset();
        result.lyricLine.reset();
    }
    co_return result;
}

// --- the ends ------------------------------------------------------------------

void AppState::applyRecognitionResult(const SongRecognitionResult &result, bool recordsHistory, bool endsRun)
{
    // This flag also marks a new song: AI versions, candidates and selections from the one before
    // are dropped. When it is false they stay, so the picker keeps its choices, unless the result
    // brings catalogue candidates of its own.
    if (recordsHistory) {
        publish(m_aiRecognitionVersions, QList<AILyricsRecognitionVersion>(), &AppState::aiRecognitionVersionsChanged);
        publish(m_selectedAIRecognitionVersionID, std::optional<QString>(),
                &AppState::selectedAIRecognitionVersionIDChanged);
        m_aiRecognitionMatchedAt.reset();
        m_aiRecognitionBaseOffset = 0;
        publish(m_aiRecognitionFailureProcess, std::optional<AIRecognitionFailureProcess>(),
                &AppState::aiRecognitionFailureProcessChanged);
        publish(m_catalogRecognitionCandidates, QList<SongRecognitionCandidate>(),
                &AppState::catalogRecognitionCandidatesChanged);
        publish(m_selectedCatalogRecognitionCandidateID, std::optional<QString>(),
                &AppState::selectedCatalogRecognitionCandidateIDChanged);
    }
    if (!result.recognitionCandidates.isEmpty()) {
        const QList<SongRecognitionCandidate> candidates =
            SongRecognitionCandidate::deduplicated(result.recognitionCandidates);
        // The selected id must be one of the listed candidates. If the list holds a and b but the
        // result names c, or names none, a is selected.
        const bool selectedIsListed = result.selectedRecognitionCandidateID
            && std::any_of(candidates.begin(), candidates.end(), [&](const SongRecognitionCandidate &candidate) {
                   return candidate.id == *result.selectedRecognitionCandidateID;
               });
        publish(m_catalogRecognitionCandidates, candidates, &AppState::catalogRecognitionCandidatesChanged);
        publish(m_selectedCatalogRecognitionCandidateID,
                selectedIsListed ? result.selectedRecognitionCandidateID : std::optional<QString>(candidates.first().id),
                &AppState::selectedCatalogRecognitionCandidateIDChanged);
    }
    resetSongInsight();
    publish(m_fullPlayerDetailSection, FullPlayerDetailSection::lyrics, &AppState::fullPlayerDetailSectionChanged);
    // When endsRun is false the token, the matching flag and the progress card are left alone, so
    // a run still going on is not marked as finished.
    if (endsRun) {
        m_recognitionTask.reset();
        publish(m_isMatching, false, &AppState::isMatchingChanged);
        publish(m_recognitionProgressCardState, std::optional<FullPlayerRecognitionProgressCardState>(),
                &AppState::recognitionProgressCardStateChanged);
    }

    publish(m_songTitle, std::optional<QString>(result.title), &AppState::songTitleChanged);
    publish(m_artistName, std::optional<QString>(result.artist), &AppState::artistNameChanged);
    publish(m_songAlbumName, result.albumName, &AppState::songAlbumNameChanged);
    publish(m_songArtworkURL, result.artworkURL, &AppState::songArtworkURLChanged);
    publish(m_songAppleMusicURL, result.appleMusicURL, &AppState::songAppleMusicURLChanged);
    publish(m_songRecognitionSource, std::optional<QString>(result.source), &AppState::songRecognitionSourceChanged);
    publish(m_songReleaseDate, result.releaseDate, &AppState::songReleaseDateChanged);
    publish(m_lyrics, result.lyrics, &AppState::lyricsChanged);
    publish(m_lyricSource, result.lyricSource, &AppState::lyricSourceChanged);
    publish(m_lyricsRulesetVersion,
            result.lyricsRulesetVersion ? std::optional<int>(int(*result.lyricsRulesetVersion)) : std::nullopt,
            &AppState::lyricsRulesetVersionChanged);
    // The whole state is replaced, so no timing of the previous song carries over; a missing match
    // offset counts as 0.
    m_lyricPlaybackState = LyricsPlaybackState{result.matchedAt, result.matchOffset.value_or(0), 0};

    std::optional<QString> line = result.lyricLine;
    // A line supplied with the result wins. Otherwise it is looked up at the moment of the match,
    // which works only because m_lyrics and m_lyricPlaybackState have been set above.
    if (!line) {
        if (const std::optional<LyricLine> due = currentLyricLine(result.matchedAt.value_or(m_clock->now())))
            line = due->text;
    }
    publish(m_lyricLine, line, &AppState::lyricLineChanged);
    m_hasRecognizedSong = true;

    // A result that is not to be recorded counts as recorded. When saving fails the success
    // message is left out, so it does not follow the failure just reported.
    const bool recorded = !recordsHistory || recordRecognitionHistory(result);
    if (recorded)
        setPlaybackMessage(QStringLiteral("识别到 ") + result.title);
    updateLyricTimer();
    // Sent last: the single signals above go out while the song is only partly replaced, whereas a
    // listener to this one finds all the fields in step.
    Q_EMIT displayModelChanged();
}

// Returns false only when recording or saving threw. The entry goes either to the sync coordinator
// or to the local store and its file, not to both.
bool AppState::recordRecognitionHistory(const SongRecognitionResult &result)
{
    RecognizedSongHistoryEntry entry;
    entry.id = QUuid::createUuid();
    entry.title = result.title;
    entry.artist = result.artist;
    entry.albumName = result.albumName;
    entry.artworkURL = result.artworkURL;
    const std::optional<Station> current = m_queue.currentStation();
    entry.stationName = current ? std::optional<QString>(current->name) : std::nullopt;
    // The time of the match is preferred to the present, since reconciliation and look-ups may
    // have taken a while.
    entry.recognizedAt = result.matchedAt.value_or(m_clock->now());
    entry.source = result.source;
    entry.releaseDate = result.releaseDate;

    if (m_recognitionHistorySyncCoordinator) {
        try {
            // The active entry is the id that record returns, which may be empty, and not the one
            // created above. If record throws, nothing is published and no sync is scheduled.
            const std::optional<QUuid> id = m_recognitionHistorySyncCoordinator->record(entry);
            m_activeRecognitionHistoryEntryID = id;
            publishCoordinatorHistory();
            scheduleRecognitionHistorySync();
        } catch (const std::exception &error) {
            reportLibraryFailure(QStringLiteral("识别历史保存失败"), error);
            return false;
        }
        return true;
    }

    RecognitionHistoryStore history = m_recognitionHistoryStore;
    const std::optional<QUuid> id = history.record(entry);
    // Published before the save, which writes the member. A failed save therefore returns false,
    // yet the entry remains in the list in memory and is the active one.
    publish(m_recognitionHistoryStore, std::move(history), &AppState::recognitionHistoryStoreChanged);
    m_activeRecognitionHistoryEntryID = id;
    try {
        m_recognitionHistoryStore.save(m_recognitionHistoryURL);
    } catch (const std::exception &error) {
        reportLibraryFailure(QStringLiteral("识别历史保存失败"), error);
        return false;
    }
    return true;
}

void AppState::applyRecognitionFailure(std::exception_ptr error)
{
    // The sample is taken from the service first but stored only after clearRecognitionDisplay,
    // which discards the pending sample. The card is set after that call for the same reason, as
    // it clears the failure card too.
    std::optional<StreamAudioSample> sample = songRecognitionService()->takeFailedSample();
    m_recognitionTask.reset();
    publish(m_isMatching, false, &AppState::isMatchingChanged);
    clearRecognitionDisplay();
    m_pendingAIRecognitionSample = std::move(sample);
    // Whether recognition by lyrics may be offered depends on the sample stored just above.
    publish(m_recognitionFailureCardState,
            std::optional<FullPlayerRecognitionFailureCardState>(
                failureCard(error, m_pendingAIRecognitionSample.has_value())),
            &AppState::recognitionFailureCardStateChanged);
    setPlaybackMessage(recognitionErrorMessage(error));
}

// Ends a run that was cancelled without a new id being set. Unlike a failure, it shows no card or
// message of its own and does not clear the song fields.
void AppState::finishCancelledRecognition()
{
    AutoRecognitionCoordinating &coordinator = autoRecognition();
    coordinator.stop();
    // This is the coordinator's own method, not the publish helper used below.
    coordinator.publish();
    m_recognitionTask.reset();
    publish(m_isMatching, false, &AppState::isMatchingChanged);
    publish(m_recognitionProgressCardState, std::optional<FullPlayerRecognitionProgressCardState>(),
            &AppState::recognitionProgressCardStateChanged);
    Q_EMIT displayModelChanged();
}

void AppState::cancelActiveRecognition()
{
    // Without a token the matching flag alone is enough to go on, so a run marked only by the flag
    // is ended too. With neither, the call returns before it touches the service or the id.
    if (m_recognitionTask)
        m_recognitionTask->cancel();
    else if (!m_isMatching)
        return;
    m_recognitionTask.reset();
    songRecognitionService()->cancelInFlightRecognition();
    // Needed besides the cancelled token: the progress handler compares only the id, so without a
    // new one late progress could still bring up a card.
    m_recognitionID = QUuid::createUuid();
    publish(m_isMatching, false, &AppState::isMatchingChanged);
    Q_EMIT displayModelChanged();
}

// --- the display ---------------------------------------------------------------

void AppState::clearRecognitionDisplay()
{
    // Resets what belongs to the recognised song, its cards and its candidates, and also drops the
    // kept sample. The token, the matching flag and the playback message are not touched; callers
    // that end or start a run handle those themselves.
    discardPendingAIRecognitionSample();
    resetSongInsight();
    publish(m_fullPlayerDetailSection, FullPlayerDetailSection::lyrics, &AppState::fullPlayerDetailSectionChanged);
    m_hasRecognizedSong = false;
    m_activeRecognitionHistoryEntryID.reset();
    publish(m_songTitle, std::optional<QString>(), &AppState::songTitleChanged);
    publish(m_artistName, std::optional<QString>(), &AppState::artistNameChanged);
    publish(m_songAlbumName, std::optional<QString>(), &AppState::songAlbumNameChanged);
    publish(m_songArtworkURL, std::optional<QUrl>(), &AppState::songArtworkURLChanged);
    publish(m_songAppleMusicURL, std::optional<QUrl>(), &AppState::songAppleMusicURLChanged);
    publish(m_songRecognitionSource, std::optional<QString>(), &AppState::songRecognitionSourceChanged);
    publish(m_songReleaseDate, std::optional<Timestamp>(), &AppState::songReleaseDateChanged);
    publish(m_lyricLine, std::optional<QString>(), &AppState::lyricLineChanged);
    publish(m_lyrics, std::optional<QString>(), &AppState::lyricsChanged);
    publish(m_lyricSource, std::optional<LyricSourceReference>(), &AppState::lyricSourceChanged);
    publish(m_lyricsRulesetVersion, std::optional<int>(), &AppState::lyricsRulesetVersionChanged);
    m_lyricPlaybackState = LyricsPlaybackState();
    publish(m_recognitionFailureCardState, std::optional<FullPlayerRecognitionFailureCardState>(),
            &AppState::recognitionFailureCardStateChanged);
    publish(m_recognitionProgressCardState, std::optional<FullPlayerRecognitionProgressCardState>(),
            &AppState::recognitionProgressCardStateChanged);
    publish(m_aiRecognitionVersions, QList<AILyricsRecognitionVersion>(), &AppState::aiRecognitionVersionsChanged);
    publish(m_selectedAIRecognitionVersionID, std::optional<QString>(), &AppState::selectedAIRecognitionVersionIDChanged);
    publish(m_catalogRecognitionCandidates, QList<SongRecognitionCandidate>(),
            &AppState::catalogRecognitionCandidatesChanged);
    publish(m_selectedCatalogRecognitionCandidateID, std::optional<QString>(),
            &AppState::selectedCatalogRecognitionCandidateIDChanged);
    publish(m_aiRecognitionFailureProcess, std::optional<AIRecognitionFailureProcess>(),
            &AppState::aiRecognitionFailureProcessChanged);
    m_aiRecognitionMatchedAt.reset();
    m_aiRecognitionBaseOffset = 0;
    updateLyricTimer();
    Q_EMIT displayModelChanged();
}

void AppState::applyRecognitionProgress(SongRecognitionProgress progress)
{
    // Other progress steps leave the message and cards as they are; only the move to deep matching
    // is shown.
    if (progress != SongRecognitionProgress::deepMatching)
        return;
    setPlaybackMessage(QStringLiteral("未识别到，深度识别中..."));
    // The failure card is cleared before the progress card is set, so the two are not set
    // together.
    publish(m_recognitionFailureCardState, std::optional<FullPlayerRecognitionFailureCardState>(),
            &AppState::recognitionFailureCardStateChanged);
    publish(m_recognitionProgressCardState,
            std::optional<FullPlayerRecognitionProgressCardState>(FullPlayerRecognitionProgressCardState::deepMatching()),
            &AppState::recognitionProgressCardStateChanged);
}

// AI versions, if there are any, hide the catalogue candidates altogether; the two lists are not
// mixed.
QList<RecognitionCandidateDisplayItem> AppState::recognitionCandidates() const
{
    constexpr qsizetype pickerSize = 4;
    QList<RecognitionCandidateDisplayItem> items;
    if (!m_aiRecognitionVersions.isEmpty()) {
        // Sorted on a copy, so the stored order stays. Equal confidences keep their order: 0.6,
        // 0.9, 0.6, 0.3, 0.8 becomes 0.9, 0.8, 0.6, 0.6, and 0.3 falls outside the four shown.
        QList<AILyricsRecognitionVersion> versions = m_aiRecognitionVersions;
        std::stable_sort(versions.begin(), versions.end(),
                         [](const auto &a, const auto &b) { return a.confidence > b.confidence; });
        for (const AILyricsRecognitionVersion &version : versions.first(std::min(pickerSize, versions.size())))
            items.append({version.versionID, version.title, version.artist});
        return items;
    }
    // Catalogue candidates keep their given order. The std::min is needed because first() must not
    // be asked for more items than the list holds.
    for (const SongRecognitionCandidate &candidate :
         m_catalogRecognitionCandidates.first(std::min(pickerSize, m_catalogRecognitionCandidates.size())))
        items.append({candidate.id, candidate.title, candidate.artist});
    return items;
}

// Chooses by the same test as recognitionCandidates, so the id comes from the list that is on
// show. It may still name an entry beyond the first four.
std::optional<QString> AppState::selectedRecognitionCandidateID() const
{
    return m_aiRecognitionVersions.isEmpty() ? m_selectedCatalogRecognitionCandidateID
                                             : m_selectedAIRecognitionVersionID;
}

bool AppState::showsFullPlayerLyricsPanel() const
{
    return m_hasRecognizedSong && FullPlayerRecognitionCardState::make(displayModel()).has_value();
}

std::optional<LyricLine> AppState::currentLyricLine(const Timestamp &date) const
{
    // The lyrics are parsed anew on each call; with none, the list is empty. A frozen song time
    // overrides the date, so the line then stays the same whatever date is passed.
    const QList<LyricLine> lines = m_lyrics ? LRCParser::parse(*m_lyrics) : QList<LyricLine>();
    const double songTime = m_autoRecognitionFrozenTime.value_or(m_lyricPlaybackState.currentSongTime(date));
    return LyricsPlaybackState::activeLine(lines, songTime);
}

void AppState::refreshCurrentLyricLine(const Timestamp &date)
{
    const std::optional<LyricLine> due = currentLyricLine(date);
    // When no line is due the last text is kept, so the display does not go blank, and no signal
    // is sent.
    const std::optional<QString> text = due ? std::optional<QString>(due->text) : m_lyricLine;
    if (text != m_lyricLine) {
        publish(m_lyricLine, text, &AppState::lyricLineChanged);
        Q_EMIT displayModelChanged();
    }
}

void AppState::syncManualLyricsAdjustment(const Timestamp &date)
{
    // A frozen time is worked out again from the adjusted state so the shown line follows the
    // change. If none is set it must stay unset, or the running lyrics would stop.
    if (m_autoRecognitionFrozenTime)
        m_autoRecognitionFrozenTime = m_lyricPlaybackState.currentSongTime(date);
    // The offset is read from m_lyricPlaybackState, so the adjustment has to be made there before
    // this method is called.
    autoRecognition().manualLyricsOffsetChanged(m_lyricPlaybackState.lyricsOffset);
}
