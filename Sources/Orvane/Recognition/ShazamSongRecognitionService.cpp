#include "Recognition/ShazamSongRecognitionService.h"

#include "Recognition/ShazamAudioMatcher.h"
#include "Recognition/StreamAudioSampler.h"

#include "OrvaneCore/Recognition/SongRecognitionError.h"
#include "OrvaneCore/Support/Uuid.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

SongRecognitionServicing::~SongRecognitionServicing() = default;
ACRCloudSampleMatching::~ACRCloudSampleMatching() = default;

namespace {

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

bool isTaskCancellation(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const CancellationError &) {
        return true;
    } catch (...) {
        return false;
    }
}

void removeSampleFile(const StreamAudioSample &sample)
{
    QFile::remove(sample.filePath());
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
    , m_logger(std::move(dependencies.logger))
    , m_clock(dependencies.clock ? dependencies.clock : &Clock::system())
    , m_autoRecognitionRoot(std::move(dependencies.autoRecognitionRoot))
{
    if (!m_sampler)
        m_sampler = std::make_shared<StreamAudioSampler>(m_logger, nullptr, *m_clock);
    if (!m_enrichment)
        m_enrichment = RecognitionEnrichments::passThrough();
    if (!m_shazamRecognitionHandler || !m_shazamCancelHandler) {
        const auto matcher = std::make_shared<ShazamAudioMatcher>(m_logger);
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
    discardFailedSample();
    const auto timing = std::make_shared<RecognitionTimingRecorder>(station.name, *m_clock);
    std::exception_ptr failure;
    SongRecognitionResult result;
    try {
        const std::optional<QUrl> url = station.playableURL();
        if (!url)
            throw SongRecognitionError::noPlayableStation();
        const AutoRecognitionAudioContext manual;
        result = co_await recognizeStream(*url, timing, false, manual, token);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) {
        m_logger(timing->summary(QStringLiteral("成功")));
        co_return result;
    }
    if (isCancellation(failure)) {
        m_logger(timing->summary(QStringLiteral("取消")));
        throw SongRecognitionError::cancelled();
    }
    m_logger(timing->summary(QStringLiteral("失败(") + recognitionErrorDescription(failure) + u')'));
    std::rethrow_exception(failure);
}

QCoro::Task<SongRecognitionResult> ShazamSongRecognitionService::recognizeAutomatically(Station station,
                                                                                       CancellationToken token)
{
    const std::optional<QUrl> url = station.playableURL();
    if (!url)
        throw SongRecognitionError::noPlayableStation();
    const auto resources = std::make_shared<AutoRecognitionAudioResources>(m_autoRecognitionRoot, *m_clock);
    const auto timing = std::make_shared<RecognitionTimingRecorder>(station.name, *m_clock);
    std::exception_ptr failure;
    SongRecognitionResult result;
    try {
        const AutoRecognitionAudioContext fenced{resources};
        result = co_await recognizeStream(*url, timing, true, fenced, token);
    } catch (...) {
        failure = std::current_exception();
    }
    discardFailedSample();
    resources->close();
    if (failure)
        std::rethrow_exception(failure);
    co_return result;
}

QCoro::Task<StreamAudioSample> ShazamSongRecognitionService::captureAIRecognitionSample(Station station,
                                                                                       CancellationToken token)
{
    const std::optional<QUrl> url = station.playableURL();
    if (!url)
        throw SongRecognitionError::noPlayableStation();
    const auto sampler = m_sampler;
    co_return co_await sampler->sampleStream(*url, token);
}

QCoro::Task<SongRecognitionResult> ShazamSongRecognitionService::enrichRecognitionResult(SongRecognitionResult result)
{
    const auto timing = std::make_shared<RecognitionTimingRecorder>(QStringLiteral("候选版本"), *m_clock);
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
    return std::exchange(m_failedSample, std::nullopt);
}

QCoro::Task<SongRecognitionResult> ShazamSongRecognitionService::recognizeStream(
    QUrl url, std::shared_ptr<RecognitionTimingRecorder> timing, bool automatic, AutoRecognitionAudioContext context,
    CancellationToken token)
{
    StreamAudioSampleSequence samples = m_sampler->recognitionSamples(url, context);
    int count = 0;
    std::exception_ptr storedError;
    Timestamp waitStart = m_clock->now();

    while (true) {
        std::optional<StreamAudioSample> next;
        std::exception_ptr samplingError;
        try {
            next = co_await samples.next(token);
        } catch (...) {
            samplingError = std::current_exception();
        }
        if (samplingError) {
            if (isCancellation(samplingError))
                throw SongRecognitionError::cancelled();
            timing->record(QStringLiteral("音频采集#%1").arg(count + 1), m_clock->now().secondsSince(waitStart),
                           QStringLiteral("结果=失败, ") + recognitionErrorDescription(samplingError));
            std::rethrow_exception(samplingError);
        }
        if (!next) {
            if (storedError)
                std::rethrow_exception(storedError);
            throw SongRecognitionError::noSampleData();
        }

        const StreamAudioSample sample = *next;
        ++count;
        timing->recordAudioCapture(sample, count);
        const QString matchStage = QStringLiteral("Shazam识别#%1").arg(count);
        const Timestamp matchStart = m_clock->now();
        SongRecognitionResult result;
        std::exception_ptr matchError;
        try {
            const MatchHandler handler = m_shazamRecognitionHandler;
            result = co_await handler(sample, token);
        } catch (...) {
            matchError = std::current_exception();
        }
        const double matchElapsed = m_clock->now().secondsSince(matchStart);

        if (!matchError) {
            timing->record(matchStage, matchElapsed, QStringLiteral("结果=命中, 来源=") + result.source);
            if (automatic) {
                removeSampleFile(sample);
                co_return result;
            }
            const RecognitionEnrichment enrichment = m_enrichment;
            SongRecognitionResult enriched = co_await enrichment(result, timing);
            removeSampleFile(sample);
            co_return enriched;
        }

        if (isTaskCancellation(matchError)) {
            timing->record(matchStage, matchElapsed, QStringLiteral("结果=取消"));
            removeSampleFile(sample);
            throw SongRecognitionError::cancelled();
        }
        timing->record(matchStage, matchElapsed, QStringLiteral("结果=失败, ") + recognitionErrorDescription(matchError));
        if (!sample.isHLS && sample.maximumSignatureDuration == std::optional<double>(5.0)) {
            if (m_progressHandler)
                m_progressHandler(SongRecognitionProgress::deepMatching);
            removeSampleFile(sample);
            storedError = matchError;
            waitStart = m_clock->now();
            continue;
        }
        if (!automatic)
            retainFailedSample(sample);
        removeSampleFile(sample);
        std::rethrow_exception(matchError);
    }
}

void ShazamSongRecognitionService::retainFailedSample(const StreamAudioSample &sample)
{
    discardFailedSample();
    const QString extension = QFileInfo(sample.filePath()).suffix();
    QString name = QStringLiteral("orvane-ai-recognition-") + Uuid::upperText(Uuid::make());
    if (!extension.isEmpty())
        name += u'.' + extension;
    const QString destination = QDir(QDir::tempPath()).filePath(name);
    if (!QFile::copy(sample.filePath(), destination))
        return;
    StreamAudioSample kept = sample;
    kept.fileURL = QUrl::fromLocalFile(destination);
    m_failedSample = kept;
}

void ShazamSongRecognitionService::discardFailedSample()
{
    if (!m_failedSample)
        return;
    QFile::remove(m_failedSample->filePath());
    m_failedSample.reset();
}
