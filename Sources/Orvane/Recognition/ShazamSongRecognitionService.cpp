/*
 * Recognizes the song on a station by drawing samples from one capture and matching them in turn
 * until one settles the answer. recognize() and recognizeAutomatically() both run
 * recognizeStream(); the manual way enriches its hit and may keep a failed sample, while the
 * automatic way does neither and closes its own audio resources at the end. A direct stream may
 * begin with a quick sample, whose failure or ambiguous hit leads on to the next one. The kept
 * sample in m_failedSample is a temporary file owned by the service until takeFailedSample() hands
 * it over; it is deleted when a new manual recognition starts, on cancellation and on destruction.
 */
#include "Recognition/ShazamSongRecognitionService.h"

#include "Recognition/ShazamAudioMatcher.h"
#include "Recognition/ShazamKitSignatureMatcher.h"
#include "Recognition/StreamAudioSampler.h"

#include "OrvaneCore/Recognition/SongRecognitionError.h"
#include "OrvaneCore/Support/Async.h"
#include "OrvaneCore/Support/Uuid.h"
#include "OrvaneCore/Support/Log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

SongRecognitionServicing::~SongRecognitionServicing() = default;
ACRCloudSampleMatching::~ACRCloudSampleMatching() = default;

namespace {

// The service's own cancellation counts like the caller's.
template<typename T>
bool isCancellation(const Async::Outcome<T> &outcome)
{
    // Cancellation can arrive in two forms, as the outcome's own cancellation or as a
    // SongRecognitionError of kind cancelled; callers need not tell them apart.
    if (outcome.isCancellation())
        return true;
    const std::optional<SongRecognitionError> failure = outcome.template errorAs<SongRecognitionError>();
    return failure && failure->kind() == SongRecognitionError::Kind::cancelled;
}

// A missing or unusable catalogue: no longer sample can help.
template<typename T>
bool isCatalogueFailure(const Async::Outcome<T> &outcome)
{
    const std::optional<SongRecognitionError> failure = outcome.template errorAs<SongRecognitionError>();
    return failure && failure->isCatalogueFailure();
}

void removeSampleFile(const StreamAudioSample &sample)
{
    QFile::remove(sample.filePath());
}

// The short first sample of a direct stream, which a longer one of the same
// capture follows.
bool isQuickSample(const StreamAudioSample &sample)
{
    // An exact comparison: a sample counts as quick only with a duration of precisely 5.0. One
    // without a set duration, or any HLS sample, gets no second try after a failed match.
    return !sample.isHLS && sample.maximumSignatureDuration == std::optional<double>(5.0);
}

} // namespace

ShazamSongRecognitionService::ShazamSongRecognitionService()
    : ShazamSongRecognitionService(Dependencies())
{
}

ShazamSongRecognitionService::ShazamSongRecognitionService(Dependencies dependencies)
    : m_sampler(std::move(dependencies.sampler))
    , m_acrCloudMatcher(std::move(dependencies.acrCloudMatcher))
    , m_musicPlatformService(std::move(dependencies.musicPlatformService))
    , m_enrichment(std::move(dependencies.enrichment))
    , m_shazamRecognitionHandler(std::move(dependencies.shazamRecognitionHandler))
    , m_shazamCancelHandler(std::move(dependencies.shazamCancelHandler))
    , m_catalogueCheck(std::move(dependencies.catalogueCheck))
    , m_clock(dependencies.clock ? dependencies.clock : &Clock::system())
    , m_autoRecognitionRoot(std::move(dependencies.autoRecognitionRoot))
{
    if (!m_sampler)
        m_sampler = std::make_shared<StreamAudioSampler>(nullptr, *m_clock);
    if (!m_enrichment)
        m_enrichment = RecognitionEnrichments::passThrough();
    // The catalogue is checked by default only if the default matcher is used too; an injected
    // handler may not depend on that catalogue.
    if (!m_shazamRecognitionHandler && !m_catalogueCheck) {
        const auto catalogue = std::make_shared<const ShazamKitSignatureMatcher>();
        m_catalogueCheck = [catalogue] { return catalogue->checkCatalogue(); };
    }
    if (!m_shazamRecognitionHandler || !m_shazamCancelHandler) {
        // Both default handlers share this one matcher, so a cancel reaches the match that the
        // other handler started. The lambdas keep it alive.
        const auto matcher = std::make_shared<ShazamAudioMatcher>();
        if (!m_shazamRecognitionHandler) {
            m_shazamRecognitionHandler = [matcher](StreamAudioSample sample, CancellationToken token) {
                return matcher->match(sample, token);
            };
        }
        if (!m_shazamCancelHandler)
            m_shazamCancelHandler = [matcher] { matcher->cancel(); };
    }
}

ShazamSongRecognitionService::~ShazamSongRecognitionService()
{
    discardFailedSample();
}

QString ShazamSongRecognitionService::recognitionErrorDescription(std::exception_ptr error)
{
    // Rethrowing is the way to get at the type behind an exception_ptr. OrvaneError is tried first
    // because its description is meant for display; the later clauses are more general.
    try {
        std::rethrow_exception(error);
    } catch (const OrvaneError &failure) {
        return failure.description();
    } catch (const std::exception &failure) {
        return QString::fromLocal8Bit(failure.what());
    } catch (...) {
        return QStringLiteral("未知错误");
    }
}

QCoro::Task<SongRecognitionResult> ShazamSongRecognitionService::recognize(Station station, CancellationToken token)
{
    // Drops the sample of an earlier failure, so that takeFailedSample() can't return audio from a
    // previous recognition.
    discardFailedSample();
    const auto timing = std::make_shared<RecognitionTimingRecorder>(station.name, *m_clock);
    Async::Outcome<SongRecognitionResult> outcome = co_await Async::attempt(recognizeStation(station, timing, token));
    if (outcome.succeeded()) {
        Log::info(lcRecognition, timing->summary(QStringLiteral("成功")));
        co_return outcome.take();
    }
    if (isCancellation(outcome)) {
        Log::info(lcRecognition, timing->summary(QStringLiteral("取消")));
        // Whichever form the cancellation took, the caller sees this single error.
        throw SongRecognitionError::cancelled();
    }
    Log::info(lcRecognition, timing->summary(QStringLiteral("失败(") + recognitionErrorDescription(outcome.error()) + u')'));
    // The outcome holds a failure at this point, so take() rethrows it after the summary has been
    // logged.
    co_return outcome.take();
}

QCoro::Task<SongRecognitionResult> ShazamSongRecognitionService::recognizeStation(
    Station station, std::shared_ptr<RecognitionTimingRecorder> timing, CancellationToken token)
{
    const std::optional<QUrl> url = station.playableURL();
    if (!url)
        throw SongRecognitionError::noPlayableStation();
    // The default context carries no audio resources, unlike the automatic one.
    const AutoRecognitionAudioContext manual;
    co_return co_await recognizeStream(*url, timing, false, manual, token);
}

QCoro::Task<SongRecognitionResult> ShazamSongRecognitionService::recognizeAutomatically(Station station,
                                                                                       CancellationToken token)
{
    const std::optional<QUrl> url = station.playableURL();
    if (!url)
        throw SongRecognitionError::noPlayableStation();
    const auto resources = std::make_shared<AutoRecognitionAudioResources>(m_autoRecognitionRoot, *m_clock);
    const auto timing = std::make_shared<RecognitionTimingRecorder>(station.name, *m_clock);
    const AutoRecognitionAudioContext fenced{resources};
    // Holding the outcome lets the clean-up below run after success and failure alike; take() then
    // returns the result or rethrows.
    Async::Outcome<SongRecognitionResult> outcome = co_await Async::attempt(recognizeStream(*url, timing, true, fenced, token));
    discardFailedSample();
    resources->close();
    co_return outcome.take();
}

QCoro::Task<StreamAudioSample> ShazamSongRecognitionService::captureAIRecognitionSample(Station station,
                                                                                       CancellationToken token)
{
    const std::optional<QUrl> url = station.playableURL();
    if (!url)
        throw SongRecognitionError::noPlayableStation();
    // The local reference keeps the sampler alive while the coroutine is suspended. The sample is
    // not stored in m_failedSample, so this class doesn't delete its file.
    const auto sampler = m_sampler;
    co_return co_await sampler->sampleStream(*url, token);
}

QCoro::Task<SongRecognitionResult> ShazamSongRecognitionService::enrichRecognitionResult(SongRecognitionResult result)
{
    const auto timing = std::make_shared<RecognitionTimingRecorder>(QStringLiteral("候选版本"), *m_clock);
    // A copy of the function, which stays valid for the whole wait even if the service goes away.
    const RecognitionEnrichment enrichment = m_enrichment;
    co_return co_await enrichment(result, timing);
}

void ShazamSongRecognitionService::cancelInFlightRecognition()
{
    if (m_shazamCancelHandler)
        m_shazamCancelHandler();
    discardFailedSample();
}

std::optional<StreamAudioSample> ShazamSongRecognitionService::takeFailedSample()
{
    // Emptying the member passes the file to the caller: later calls of discardFailedSample() no
    // longer find it. A second call returns nothing.
    return std::exchange(m_failedSample, std::nullopt);
}

QCoro::Task<SongRecognitionResult> ShazamSongRecognitionService::recognizeStream(
    QUrl url, std::shared_ptr<RecognitionTimingRecorder> timing, bool automatic, AutoRecognitionAudioContext context,
    CancellationToken token)
{
    // Without a usable catalogue no sample can help: end before capturing.
    if (m_catalogueCheck) {
        const CatalogueCheck check = m_catalogueCheck;
        co_await check();
        // The check receives no token, so a cancellation during it is noticed only here, before
        // any capture starts.
        if (token.isCancelled())
            throw SongRecognitionError::cancelled();
    }
    StreamAudioSampleSequence samples = m_sampler->recognitionSamples(url, context);
    int count = 0;
    std::exception_ptr storedError;
    // Marks the start of the current wait for audio and is reset before each further sample, so a
    // failed capture is logged with its own waiting time only.
    Timestamp waitStart = m_clock->now();
    // A hit of the quick sample in a song that repeats what it heard: the
    // longer sample of the same capture, which runs on past the quick one,
    // settles which repetition is on the air. Without it, this hit stands,
    // its uncertainty reported.
    std::optional<SongRecognitionResult> unsettled;

    while (true) {
        // Three endings are told apart when a capture fails: cancellation comes first, then an
        // unsettled quick hit is returned in spite of the failure, and otherwise the capture's
        // error is thrown, even if an earlier match error is stored.
        Async::Outcome<std::optional<StreamAudioSample>> sampled = co_await Async::attempt(samples.next(token));
        if (!sampled.succeeded()) {
            if (isCancellation(sampled))
                throw SongRecognitionError::cancelled();
            timing->record(QStringLiteral("音频采集#%1").arg(count + 1), m_clock->now().secondsSince(waitStart),
                           QStringLiteral("结果=失败, ") + recognitionErrorDescription(sampled.error()));
            if (unsettled)
                co_return co_await finishedHit(*unsettled, automatic, timing);
            sampled.take();
        }
        const std::optional<StreamAudioSample> next = sampled.value();
        // The sequence has ended. A quick hit still waiting is returned; failing that, the error
        // of the quick match is reported, as it says more than noSampleData, which remains for a
        // capture that gave no sample at all.
        if (!next) {
            if (unsettled)
                co_return co_await finishedHit(*unsettled, automatic, timing);
            if (storedError)
                std::rethrow_exception(storedError);
            throw SongRecognitionError::noSampleData();
        }

        const StreamAudioSample sample = *next;
        // Numbers the log stages from 1. The failed capture above uses count + 1 because its
        // sample was never counted.
        ++count;
        timing->recordAudioCapture(sample, count);
        const QString matchStage = QStringLiteral("Shazam识别#%1").arg(count);
        const Timestamp matchStart = m_clock->now();
        const MatchHandler handler = m_shazamRecognitionHandler;
        Async::Outcome<SongRecognitionResult> matched = co_await Async::attempt(handler(sample, token));
        const double matchElapsed = m_clock->now().secondsSince(matchStart);

        if (matched.succeeded()) {
            SongRecognitionResult result = matched.value();
            timing->record(matchStage, matchElapsed, QStringLiteral("结果=命中, 来源=") + result.source);
            // A quick hit at 45 s with another offset of 120 s leaves open which of the two
            // passages is playing, so the answer waits for the next sample. This happens at most
            // once, as unsettled is then set.
            if (!unsettled && !result.otherMatchOffsets.isEmpty() && isQuickSample(sample)) {
                Log::info(lcRecognition, QStringLiteral("SongRecognitionService: 歌曲中有多处相同的片段，用后续音频确定播放位置"));
                removeSampleFile(sample);
                unsettled = result;
                waitStart = m_clock->now();
                continue;
            }
            // With both hits for the same candidate, the longer one is kept and its position
            // settled against the quick one.
            if (unsettled) {
                // Another song in the longer sample leaves the quick hit as it was.
                if (result.selectedRecognitionCandidateID != unsettled->selectedRecognitionCandidateID)
                    result = *unsettled;
                else
                    result.settlePositionWith(*unsettled);
            }
            const SongRecognitionResult finished = co_await finishedHit(result, automatic, timing);
            removeSampleFile(sample);
            co_return finished;
        }

        if (matched.isCancellation()) {
            timing->record(matchStage, matchElapsed, QStringLiteral("结果=取消"));
            removeSampleFile(sample);
            throw SongRecognitionError::cancelled();
        }
        const std::exception_ptr matchError = matched.error();
        timing->record(matchStage, matchElapsed, QStringLiteral("结果=失败, ") + recognitionErrorDescription(matchError));
        // A failed match of the longer sample doesn't undo the quick hit, which is returned with
        // its open position.
        if (unsettled) {
            removeSampleFile(sample);
            co_return co_await finishedHit(*unsettled, automatic, timing);
        }
        const bool catalogueFailure = isCatalogueFailure(matched);
        // A failed quick match isn't final: the listener is told that deeper matching begins, and
        // the error is stored in case no further sample comes. A catalogue failure skips this,
        // since more audio would meet the same error.
        if (isQuickSample(sample) && !catalogueFailure) {
            if (m_progressHandler)
                m_progressHandler(SongRecognitionProgress::deepMatching);
            removeSampleFile(sample);
            storedError = matchError;
            waitStart = m_clock->now();
            continue;
        }
        // A quick sample is too short for the recognition by lyrics, which
        // then captures one of its own.
        if (!automatic && !(catalogueFailure && isQuickSample(sample)))
            retainFailedSample(sample);
        // Must follow retainFailedSample(), which copies this file; removed earlier, there would
        // be nothing left to copy.
        removeSampleFile(sample);
        std::rethrow_exception(matchError);
    }
}

QCoro::Task<SongRecognitionResult> ShazamSongRecognitionService::finishedHit(SongRecognitionResult result, bool automatic,
                                                                            std::shared_ptr<RecognitionTimingRecorder> timing)
{
    // Automatic recognition returns the bare match; only a manual one pays for the enrichment.
    if (automatic)
        co_return result;
    const RecognitionEnrichment enrichment = m_enrichment;
    co_return co_await enrichment(result, timing);
}

void ShazamSongRecognitionService::retainFailedSample(const StreamAudioSample &sample)
{
    // At most one sample is kept, so the previous file goes first. If the copy below then fails,
    // no sample is kept at all.
    discardFailedSample();
    // The suffix is carried over so that the copy can still be recognized by its type: a ".ts"
    // sample stays ".ts". Without a suffix no trailing dot is added.
    const QString extension = QFileInfo(sample.filePath()).suffix();
    QString name = QStringLiteral("orvane-ai-recognition-") + Uuid::upperText(Uuid::make());
    if (!extension.isEmpty())
        name += u'.' + extension;
    const QString destination = QDir(QDir::tempPath()).filePath(name);
    // A failed copy is passed over silently, so the recognition still reports its match error and
    // takeFailedSample() returns nothing.
    if (!QFile::copy(sample.filePath(), destination))
        return;
    // Only the location changes; the other data of the sample still describes the copied audio.
    StreamAudioSample kept = sample;
    kept.fileURL = QUrl::fromLocalFile(destination);
    m_failedSample = kept;
}

void ShazamSongRecognitionService::discardFailedSample()
{
    // Makes repeated calls harmless, which matters because several paths call this without knowing
    // whether a sample is held.
    if (!m_failedSample)
        return;
    QFile::remove(m_failedSample->filePath());
    m_failedSample.reset();
}
