// Recognition by sung lyrics in the central state: the command, the run (a
// sample, its WAV upload, the version the server chose, completed and
// applied), the ends without a match and with an error, and switching between
// the versions of a recognition.
#include "State/AppState.h"

#include "Recognition/AIRecognitionAudioPreparer.h"
#include "Recognition/ShazamSongRecognitionService.h"

#include "OrvaneCore/Recognition/SongRecognitionError.h"
#include "OrvaneCore/Support/Async.h"
#include "OrvaneCore/Support/Log.h"

#include <QFile>

#include <algorithm>

namespace {

// Recognises a song from its sung lyrics and shows one of the versions the server returns. A
// manual start takes a kept sample or has one captured, converts it to WAV, uploads it and
// completes the chosen version with metadata before applying it. The automatic path shares the
// request and the metadata step but returns its result to the caller. Runs are told apart by
// m_recognitionID and a cancellation token, which are checked again after each wait of a manual
// run. The capture time and offset of a match are kept, so that a later switch of version can be
// placed without the sample.
constexpr double uploadSeconds = 15.0;

// The temporary files of one lyrics run: the sample it used and the WAV it
// made. Deleted when the run ends, whatever its end.
struct AIRecognitionRunFiles
{
    QString samplePath;
    QString wavPath;

    // Has to be spelled out: declaring a copy constructor removes the implicit default one, and
    // make_shared is called without arguments.
    AIRecognitionRunFiles() = default;
    // Two copies would both delete the same files, the first while the other still needed them.
    // The run and its request share one object through a shared_ptr instead, and the files go with
    // the last holder.
    AIRecognitionRunFiles(const AIRecognitionRunFiles &) = delete;
    AIRecognitionRunFiles &operator=(const AIRecognitionRunFiles &) = delete;
    // An empty path means that file was not made or not reached yet. The result of the removal is
    // ignored, so a file that is already gone does no harm.
    ~AIRecognitionRunFiles()
    {
        if (!samplePath.isEmpty())
            QFile::remove(samplePath);
        if (!wavPath.isEmpty())
            QFile::remove(wavPath);
    }
};

// The sample travels with the response because the place in the song is worked out from both: the
// version's offset and the sample's offset and capture time.
struct AIRecognitionAnswer
{
    AILyricsRecognitionResponse response;
    StreamAudioSample sample;
};

// The sample (kept or captured now), its WAV, the session token and the
// upload. Every file it makes is entered in `files` at once.
QCoro::Task<AIRecognitionAnswer> requestAIRecognition(std::optional<StreamAudioSample> kept, Station station,
                                                      BillingIdentity identity,
                                                      std::shared_ptr<SongRecognitionServicing> service,
                                                      std::shared_ptr<AccountSessionStore> sessions,
                                                      std::shared_ptr<BillingClient> client,
                                                      std::shared_ptr<AIRecognitionRunFiles> files,
                                                      CancellationToken task)
{
    StreamAudioSample sample;
    if (kept) {
        // A kept sample is not entered in the files here; runAIRecognition() has done so before
        // calling.
        sample = *kept;
    } else {
        sample = co_await service->captureAIRecognitionSample(station, task);
        // Entered before the cancellation check below, so a run cancelled during the capture still
        // removes its file.
        files->samplePath = sample.filePath();
    }
    task.throwIfCancelled();

    const AIRecognitionAudioPreparer preparer(uploadSeconds);
    const PreparedAIRecognitionAudio prepared = co_await preparer.prepareWAV(sample.fileURL);
    // The same order as for the sample: the path is recorded first, then cancellation may throw.
    files->wavPath = prepared.fileURL.toLocalFile();
    task.throwIfCancelled();

    // Without a readable session the upload carries the installation's ids only.
    std::optional<QString> token;
    // Only a credential error is absorbed. Another exception leaves the coroutine and ends the
    // request.
    try {
        token = sessions->loadSessionToken();
    } catch (const AccountCredentialError &error) {
        Log::warning(lcAccount, QStringLiteral("The session token cannot be read: ") + error.description());
    }
    BillingClient::AILyricsUpload upload{prepared.data, std::move(identity), token};
    AILyricsRecognitionResponse response = co_await client->recognizeAILyrics(std::move(upload), task);
    co_return AIRecognitionAnswer{std::move(response), std::move(sample)};
}

// Artwork is fetched for display: only http and https addresses are kept.
std::optional<QUrl> displayableArtwork(const std::optional<QUrl> &url)
{
    if (!url || !url->isValid())
        return std::nullopt;
    // A relative address has an empty scheme and is dropped like file: or data: ones, so the
    // result holds an http or https address or nothing.
    const QString scheme = url->scheme().toLower();
    if (scheme != u"http" && scheme != u"https")
        return std::nullopt;
    return url;
}

// The version the server selected, else the first; none without versions.
const AILyricsRecognitionVersion *selectedVersion(const AILyricsRecognitionResponse &response)
{
    const QList<AILyricsRecognitionVersion> &versions = response.versions;
    if (versions.isEmpty())
        return nullptr;
    // With versions a, b and c, a selected id of b gives b. An id that matches none of them, or no
    // id, falls through to a.
    if (const std::optional<QString> &selected = response.selectedVersionID) {
        const auto named = std::find_if(versions.begin(), versions.end(),
                                        [&](const AILyricsRecognitionVersion &version) {
                                            return version.versionID == *selected;
                                        });
        if (named != versions.end())
            return &*named;
    }
    // The pointer leads into the response's own list, so it is valid only while that response
    // lives unchanged.
    return &versions.first();
}

// The source is compared exactly, case included. A version from another source still gives a
// result, but one without a lyric reference.
std::optional<LyricSourceReference> lyricSourceOf(const AILyricsRecognitionVersion &version)
{
    if (version.source == u"qq")
        return LyricSourceReference{LyricPlatform::qqMusic, version.sourceSongID};
    if (version.source == u"netease")
        return LyricSourceReference{LyricPlatform::netEase, version.sourceSongID};
    return std::nullopt;
}

} // namespace

// --- the command ---------------------------------------------------------------

void AppState::startAIRecognition()
{
    // The start is handed over as a member pointer and not called here, so
    // startAfterAutomaticRecognition() decides when it runs.
    startAfterAutomaticRecognition(&AppState::startManualAIRecognition);
}

// Automatic recognition hears of the start (even a refused one: it drops
// what it had scheduled) and of a match. A refusal, a run without a match
// and an error schedule no automatic run: only a song recognised here is
// followed.
void AppState::startManualAIRecognition()
{
    autoRecognition().manualStarted();
    const std::optional<Station> station = m_queue.currentStation();
    // Tested before the kept sample is taken, so a refused start leaves that sample for the next
    // attempt. The tests also cover the two dereferences in the launch below.
    if (m_isMatching || !station || !m_billingIdentity) {
        setPlaybackMessage(QStringLiteral("暂时无法启动 AI 识别，请稍后重试"));
        return;
    }
    // Taking the sample empties the field, which passes the duty to delete its file to this run.
    // discardPendingAIRecognitionSample() can then no longer remove it during the upload.
    std::optional<StreamAudioSample> sample = std::exchange(m_pendingAIRecognitionSample, std::nullopt);
    // The failure card and its details from an earlier attempt are withdrawn before the progress
    // card appears, so the two are not left showing together.
    publish(m_recognitionFailureCardState, std::optional<FullPlayerRecognitionFailureCardState>(),
            &AppState::recognitionFailureCardStateChanged);
    publish(m_aiRecognitionFailureProcess, std::optional<AIRecognitionFailureProcess>(),
            &AppState::aiRecognitionFailureProcessChanged);
    publish(m_recognitionProgressCardState,
            std::optional<FullPlayerRecognitionProgressCardState>(FullPlayerRecognitionProgressCardState::aiLyricsMatching()),
            &AppState::recognitionProgressCardStateChanged);
    publish(m_isMatching, true, &AppState::isMatchingChanged);
    setPlaybackMessage(QStringLiteral("AI 正在听歌词并搜索不同版本..."));
    // A new id makes this the current run. An older one that ends later finds a different id and
    // leaves the state alone.
    m_recognitionID = QUuid::createUuid();
    Q_EMIT displayModelChanged();

    const CancellationToken token;
    // Stored before the coroutine starts, since it runs at once up to its first suspension and its
    // endings reset this field.
    m_recognitionTask = token;
    // Passed as parameters, not captures, so that they live in the coroutine frame after the
    // temporary lambda is gone.
    [](QPointer<AppState> self, std::optional<StreamAudioSample> kept, Station current, BillingIdentity identity,
       QUuid recognitionID, CancellationToken task) -> QCoro::Task<void> {
        co_await self->runAIRecognition(std::move(kept), std::move(current), std::move(identity), recognitionID, task);
    }(QPointer<AppState>(this), std::move(sample), *station, *m_billingIdentity, m_recognitionID, token);
}

// Empties the field before removing the file, so the path is not kept for a second removal.
// Without a kept sample it does nothing.
void AppState::discardPendingAIRecognitionSample()
{
    if (const std::optional<StreamAudioSample> sample = std::exchange(m_pendingAIRecognitionSample, std::nullopt))
        QFile::remove(sample->filePath());
}

// --- the run -------------------------------------------------------------------

QCoro::Task<void> AppState::runAIRecognition(std::optional<StreamAudioSample> sample, Station station,
                                             BillingIdentity identity, QUuid recognitionID, CancellationToken task)
{
    // The run can outlast the state. This guard is a local in the frame, so it can be tested
    // without touching members.
    const QPointer<AppState> self(this);
    // Held by this frame until the run returns, so the files last through the metadata look-up as
    // well as the upload.
    const auto files = std::make_shared<AIRecognitionRunFiles>();
    if (sample)
        files->samplePath = sample->filePath();

    // The service, the session store and the client are passed as shared pointers by value, so the
    // request keeps them alive if the state is destroyed. attempt() delivers a throw as an
    // outcome, which lets the guard be tested before an error is handled.
    Async::Outcome<AIRecognitionAnswer> outcome = co_await Async::attempt(
        requestAIRecognition(std::move(sample), std::move(station), std::move(identity), songRecognitionService(),
                             m_accountSessionStore, m_billingClient, files, task));
    if (!self)
        co_return;
    if (!outcome.succeeded()) {
        if (outcome.isCancellation()) {
            // Compares the id alone and leaves the token out, as a cancelled run must still end
            // its own busy state. If a newer run has taken over the id, that run's state is not
            // touched.
            if (m_recognitionID == recognitionID)
                finishCancelledRecognition();
        } else if (isCurrentRecognition(recognitionID, task)) {
            applyAIRecognitionFailure(outcome.error());
        }
        co_return;
    }
    // A successful answer for a run that has been replaced is dropped without a card or message.
    if (!isCurrentRecognition(recognitionID, task))
        co_return;

    const AIRecognitionAnswer answer = outcome.take();
    const QList<AILyricsRecognitionVersion> &versions = answer.response.versions;
    // Either sign is enough: another status with versions, or a match with an empty list, ends as
    // no match.
    if (answer.response.status != AILyricsRecognitionStatus::matched || versions.isEmpty()) {
        finishAIRecognitionWithoutMatch(answer.response);
        co_return;
    }
    // selectedVersion() gives null only for an empty list, which was ruled out above. The version
    // is copied because it is needed after the next wait.
    const AILyricsRecognitionVersion version = *selectedVersion(answer.response);

    const SongRecognitionResult result = co_await songRecognitionResultWithMetadata(version, answer.sample);
    // The look-up was a second wait, so both the state and the run have to be checked again before
    // anything is applied.
    if (!self || !isCurrentRecognition(recognitionID, task))
        co_return;
    applyRecognitionResult(result, true);
    publish(m_aiRecognitionVersions, versions, &AppState::aiRecognitionVersionsChanged);
    publish(m_selectedAIRecognitionVersionID, std::optional<QString>(version.versionID),
            &AppState::selectedAIRecognitionVersionIDChanged);
    // Kept for selectAIRecognitionVersion(), which builds its results without a sample and falls
    // back on these two values.
    m_aiRecognitionMatchedAt = answer.sample.capturedAt;
    m_aiRecognitionBaseOffset = answer.sample.hlsOffset;
    autoRecognition().manualSucceeded(result);
}

// Builds the result from the version alone, without waiting. With a sample, its time and offset
// are used; without one, those stored by the last applied run.
SongRecognitionResult AppState::songRecognitionResult(const AILyricsRecognitionVersion &version,
                                                      const std::optional<StreamAudioSample> &sample) const
{
    SongRecognitionResult result;
    result.title = version.title;
    result.artist = version.artist;
    // An empty album becomes no album, so a blank name is not taken for a real one.
    result.albumName = version.album.isEmpty() ? std::nullopt : std::optional<QString>(version.album);
    result.artworkURL = displayableArtwork(version.artworkURL);
    result.lyrics = version.syncedLyrics;
    result.lyricSource = lyricSourceOf(version);
    const double baseOffset = sample ? sample->hlsOffset : m_aiRecognitionBaseOffset;
    // For a version at 42.5 and a sample offset of 3.0, this gives 45.5. A later switch to a
    // version at 40.0 uses the stored 3.0 and gives 43.0. A version without an estimate counts as
    // 0.
    result.matchOffset = version.estimatedOffsetSeconds.value_or(0) + baseOffset;
    // The clock is the last resort, for a call without a sample when no capture time has been
    // stored.
    result.matchedAt = sample ? sample->capturedAt : m_aiRecognitionMatchedAt.value_or(m_clock->now());
    result.source = QStringLiteral("AI 歌词识曲");
    return result;
}

// Takes both arguments by value, because references could dangle across the wait. Members are read
// only before it, so the caller may lose the state during the look-up and still get a result.
QCoro::Task<SongRecognitionResult> AppState::songRecognitionResultWithMetadata(AILyricsRecognitionVersion version,
                                                                               std::optional<StreamAudioSample> sample)
{
    SongRecognitionResult result = songRecognitionResult(version, sample);
    // Held here: the look-up may outlive the central state.
    const std::shared_ptr<SongMetadataResolving> resolver = m_songMetadataResolver;
    // Without a resolver the basic result is returned as it is, with no release date filled in.
    if (!resolver)
        co_return result;
    const std::optional<QString> album =
        version.album.isEmpty() ? std::nullopt : std::optional<QString>(version.album);
    // The look-up only fills a gap in the artwork: an address from the version wins. Its own
    // address is parsed strictly, and an invalid one or one that is not http or https leaves the
    // artwork empty.
    const std::optional<MusicPlatformResolvedSongMetadata> metadata =
        co_await resolver->resolveSongMetadata(version.title, version.artist, album, std::nullopt);
    // Nothing of the central state is touched from here on.
    if (!result.artworkURL && metadata && metadata->artworkURL)
        result.artworkURL = displayableArtwork(QUrl(*metadata->artworkURL, QUrl::StrictMode));
    result.releaseDate = metadata ? metadata->releaseDate : std::nullopt;
    co_return result;
}

// The automatic fall-back: always a fresh capture, outside the automatic
// run's audio fence. A missing station, identity or playback ends it as a
// cancellation, without a card; both files go in every case. Nothing is
// applied here: the automatic recognition decides.
QCoro::Task<SongRecognitionResult> AppState::recognizeAutomaticAI(CancellationToken task)
{
    const QPointer<AppState> self(this);
    const std::optional<Station> station = m_queue.currentStation();
    // Tested before any file is made or request sent; it also covers the two dereferences in the
    // call below.
    if (!station || !m_billingIdentity || !m_isPlaying)
        throw CancellationError();
    const auto files = std::make_shared<AIRecognitionRunFiles>();
    const AIRecognitionAnswer answer =
        co_await requestAIRecognition(std::nullopt, *station, *m_billingIdentity, songRecognitionService(),
                                      m_accountSessionStore, m_billingClient, files, task);
    // The metadata step is a member call that reads fields, so the state must still exist here.
    if (!self)
        throw CancellationError();
    task.throwIfCancelled();
    // Points into answer, a local that stays in the coroutine frame, so it holds until the version
    // is copied into the call below.
    const AILyricsRecognitionVersion *version = selectedVersion(answer.response);
    if (answer.response.status != AILyricsRecognitionStatus::matched || !version)
        throw SongRecognitionError::noMatch();
    const SongRecognitionResult result = co_await songRecognitionResultWithMetadata(*version, answer.sample);
    // The token is enough here: nothing after the look-up uses the state, so the guard need not be
    // tested again.
    task.throwIfCancelled();
    co_return result;
}

// --- the ends ------------------------------------------------------------------

void AppState::finishAIRecognitionWithoutMatch(const AILyricsRecognitionResponse &response)
{
    // The task is dropped and the busy state ended before the cards change. The caller has already
    // checked that this run is current.
    m_recognitionTask.reset();
    publish(m_isMatching, false, &AppState::isMatchingChanged);
    publish(m_recognitionProgressCardState, std::optional<FullPlayerRecognitionProgressCardState>(),
            &AppState::recognitionProgressCardStateChanged);
    // The details come from the response itself, so the card can draw on what the server reported,
    // unlike the error ending below.
    publish(m_aiRecognitionFailureProcess, std::optional<AIRecognitionFailureProcess>(AIRecognitionFailureProcess(response)),
            &AppState::aiRecognitionFailureProcessChanged);
    publish(m_recognitionFailureCardState,
            std::optional<FullPlayerRecognitionFailureCardState>(FullPlayerRecognitionFailureCardState::aiRecognitionNoMatch()),
            &AppState::recognitionFailureCardStateChanged);
    setPlaybackMessage(QStringLiteral("AI 没有找到有足够歌词证据的歌曲"));
    Q_EMIT displayModelChanged();
}

// The ending for a run that threw, cancellation excepted. It clears the same busy state as an
// ending without a match but shows the service as unavailable.
void AppState::applyAIRecognitionFailure(std::exception_ptr error)
{
    m_recognitionTask.reset();
    publish(m_isMatching, false, &AppState::isMatchingChanged);
    publish(m_recognitionProgressCardState, std::optional<FullPlayerRecognitionProgressCardState>(),
            &AppState::recognitionProgressCardStateChanged);
    publish(m_recognitionFailureCardState,
            std::optional<FullPlayerRecognitionFailureCardState>(
                FullPlayerRecognitionFailureCardState::aiRecognitionUnavailable()),
            &AppState::recognitionFailureCardStateChanged);
    // An error brings no response to build the details from, so the stage and the explanation are
    // filled in by hand.
    AIRecognitionFailureProcess process;
    process.failureStageTitle = QStringLiteral("服务请求");
    process.failureExplanation = ShazamSongRecognitionService::recognitionErrorDescription(error);
    publish(m_aiRecognitionFailureProcess, std::optional<AIRecognitionFailureProcess>(process),
            &AppState::aiRecognitionFailureProcessChanged);
    setPlaybackMessage(recognitionErrorMessage(error));
    Q_EMIT displayModelChanged();
}

// --- choosing another version ----------------------------------------------------

void AppState::selectRecognitionCandidate(const QString &id)
{
    // One entry point serves both lists. The AI versions are searched first, so an id found there
    // is not looked up among the catalogue candidates; an id in neither changes nothing.
    const bool isAIVersion = std::any_of(m_aiRecognitionVersions.begin(), m_aiRecognitionVersions.end(),
                                         [&](const AILyricsRecognitionVersion &version) { return version.versionID == id; });
    if (isAIVersion) {
        selectAIRecognitionVersion(id);
        return;
    }
    const auto candidate = std::find_if(m_catalogRecognitionCandidates.begin(), m_catalogRecognitionCandidates.end(),
                                        [&](const SongRecognitionCandidate &entry) { return entry.id == id; });
    if (candidate == m_catalogRecognitionCandidates.end())
        return;
    publish(m_selectedCatalogRecognitionCandidateID, std::optional<QString>(id),
            &AppState::selectedCatalogRecognitionCandidateIDChanged);
    const SongRecognitionResult result = candidate->recognitionResult(m_catalogRecognitionCandidates);
    // The candidate is shown at once with what is known; the coroutine below may replace it with a
    // fuller result.
    applyRecognitionSwitch(result);

    [](QPointer<AppState> self, std::shared_ptr<SongRecognitionServicing> service, SongRecognitionResult shown,
       QString selected, QUuid recognitionID) -> QCoro::Task<void> {
        // The service is held by the parameter, and the state is not touched before this wait, so
        // it needs no test until afterwards.
        const SongRecognitionResult enriched = co_await service->enrichRecognitionResult(std::move(shown));
        // If A is picked and then B while A is still loading, A's result finds B selected and is
        // dropped. The recognition id does the same when a new run has started.
        if (self && self->m_selectedCatalogRecognitionCandidateID == selected
            && self->m_recognitionID == recognitionID)
            self->applyRecognitionSwitch(enriched);
    }(QPointer<AppState>(this), songRecognitionService(), result, id, m_recognitionID);
}

void AppState::selectAIRecognitionVersion(const QString &versionID)
{
    const auto version = std::find_if(m_aiRecognitionVersions.begin(), m_aiRecognitionVersions.end(),
                                      [&](const AILyricsRecognitionVersion &entry) { return entry.versionID == versionID; });
    if (version == m_aiRecognitionVersions.end())
        return;
    // A copy, so that the steps below do not depend on an iterator into a list that may be
    // replaced.
    const AILyricsRecognitionVersion chosen = *version;
    publish(m_selectedAIRecognitionVersionID, std::optional<QString>(chosen.versionID),
            &AppState::selectedAIRecognitionVersionIDChanged);
    // No sample is passed, since its file went with the run; the stored time and offset place this
    // version.
    applyRecognitionSwitch(songRecognitionResult(chosen, std::nullopt));

    // Completes the version in the background and shows it again, if the same version of the same
    // recognition is still chosen.
    [](QPointer<AppState> self, AILyricsRecognitionVersion version, QUuid recognitionID) -> QCoro::Task<void> {
        if (!self)
            co_return;
        // The state is tested before this call because it is a member call that reads fields,
        // unlike the catalogue look-up above.
        const SongRecognitionResult completed = co_await self->songRecognitionResultWithMetadata(version, std::nullopt);
        if (self && self->m_selectedAIRecognitionVersionID == version.versionID
            && self->m_recognitionID == recognitionID)
            self->applyRecognitionSwitch(completed);
    }(QPointer<AppState>(this), chosen, m_recognitionID);
}

// A switch shows the version at once and writes no history entry. It leaves a
// running recognition alone: that run's task must stay cancellable by a
// station change, and its own end clears the busy state.
void AppState::applyRecognitionSwitch(const SongRecognitionResult &result)
{
    applyRecognitionResult(result, false, false);
}
