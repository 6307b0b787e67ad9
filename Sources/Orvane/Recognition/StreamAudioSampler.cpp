/*
 * Records short audio samples from a stream address and writes each to a file. A direct stream is
 * read by a capture that races a timer, while a playlist is resolved to segments that are
 * downloaded and joined; both paths trim AAC data, check a minimum size and end in writeSample.
 * sampleStream returns one sample, whereas recognitionSamples returns a sequence at once and fills
 * it from the produce coroutine, with a quick and then a longer sample for a direct stream. That
 * coroutine runs under the sequence's token, so a consumer that leaves also stops the capture.
 */
#include "Recognition/StreamAudioSampler.h"

#include "OrvaneCore/Support/Async.h"
#include "Recognition/DirectStreamCapture.h"
#include "Recognition/HttpBodyDownload.h"

#include "OrvaneCore/Recognition/ADTSSync.h"
#include "OrvaneCore/Recognition/ShazamRecognitionTiming.h"
#include "OrvaneCore/Recognition/SongRecognitionError.h"
#include "OrvaneCore/Support/AtomicFile.h"
#include "OrvaneCore/Support/Uuid.h"
#include "OrvaneCore/Support/Log.h"

#include <QCoroFuture>
#include <QDir>
#include <QFileInfo>
#include <QStringDecoder>
#include <QtConcurrent>

StreamSampling::~StreamSampling() = default;

namespace {

// Which side ended a stage: the reader stopped by itself, or the time ran out while it was still
// reading.
enum class StageEnd { reader, timer };

// Races the reader of `capture` against the capture timer; the first to end
// decides, the other is stopped.
QCoro::Task<StageEnd> raceReaderAgainstTimer(std::shared_ptr<DirectStreamCapture> capture,
                                             std::shared_ptr<CaptureTimer> timer,
                                             std::chrono::milliseconds duration, CancellationToken token)
{
    AsyncEvent decided;
    // The winner and the timer's error are shared with the callbacks, which can still run after
    // this coroutine has left on a cancel.
    auto winner = std::make_shared<std::optional<StageEnd>>();
    auto timerError = std::make_shared<std::exception_ptr>();
    // The first caller wins and later calls do nothing, so a timer that ends just after the reader
    // cannot change the outcome.
    const auto decide = [decided, winner](StageEnd end) {
        if (!*winner) {
            *winner = end;
            decided.set();
        }
    };
    capture->stoppedEvent().onSet([decide] { decide(StageEnd::reader); });
    // Lives in the coroutine frame, so the link between the two tokens is bound to the duration of
    // this race.
    QObject guard;
    const CancellationToken timerToken = linkedToken(token, &guard);
    const CaptureProgress progress = capture->progress();
    Async::runTimer([timer, duration, progress, timerToken] { return timer->wait(duration, progress, timerToken); },
                    timerToken, [decide] { decide(StageEnd::timer); },
                    [decided, timerError](std::exception_ptr error) {
                        *timerError = error;
                        // Wakes the race without naming a winner; that combination is what marks a
                        // failed timer below.
                        decided.set();
                    });
    try {
        co_await waitOrCancel(decided, token);
    } catch (const CancellationError &) {
        // The wait was given up but the timer still runs, so it is stopped before the cancel
        // travels on.
        timerToken.cancel();
        throw;
    }
    // Ends the timer when the reader won. After a timer win there is nothing left to stop.
    timerToken.cancel();
    // A timer error counts only while no side has won: if the reader stopped before this coroutine
    // resumed, its result is used and the error is dropped.
    if (!*winner && *timerError)
        std::rethrow_exception(*timerError);
    co_return **winner;
}

// The capture a stage ends with when the reader stopped first: its bytes, or
// its error (a cancelled reader counts like a timer stop).
DirectCapture readerOutcome(const DirectStreamCapture &capture)
{
    // The rethrow is a way to test the error's type. A CancellationError is swallowed and the
    // bytes read so far are returned; any other error matches no handler here and leaves the
    // function.
    if (const auto error = capture.error()) {
        try {
            std::rethrow_exception(error);
        } catch (const CancellationError &) {
        }
    }
    return capture.snapshot();
}

// Cancels the reader of a capture when the scope ends.
class ReaderStop
{
public:
    // Holds its own reference, so the capture still exists when the destructor cancels it, whether
    // the scope ends by a return, an exception or a cancel.
    explicit ReaderStop(std::shared_ptr<DirectStreamCapture> capture) : m_capture(std::move(capture)) {}
    ~ReaderStop() { m_capture->cancel(); }
    ReaderStop(const ReaderStop &) = delete;
    ReaderStop &operator=(const ReaderStop &) = delete;

private:
    std::shared_ptr<DirectStreamCapture> m_capture;
};

QString notEnoughData(qsizetype byteCount)
{
    return QStringLiteral("StreamSampler: Not enough data received (%1 bytes)").arg(byteCount);
}

// Prints one decimal, so 5.0 becomes "5.0s" and 15.0 becomes "15.0s".
QString timeLimitReached(double seconds)
{
    return QStringLiteral("StreamSampler: 达到直接流采样时间限制 (") + QString::asprintf("%.1f", seconds) + QStringLiteral("s)");
}

HttpStreamReader::HeaderList hlsHeaders()
{
    return {{QByteArrayLiteral("User-Agent"), QByteArrayLiteral("Mozilla/5.0")}};
}

// The error text of a failed write, or absent.
std::optional<QString> writeFile(const QString &path, const QByteArray &data)
{
    // Runs on a pool thread. An OrvaneError is turned into a value, so that the awaiting coroutine
    // can log the text and throw its own error type.
    try {
        AtomicFile::write(path, data);
        return std::nullopt;
    } catch (const OrvaneError &error) {
        return error.description();
    }
}

// For log lines: the query and the folders of the segment's address are left out.
QString lastPathComponent(const QUrl &url)
{
    return QFileInfo(url.path()).fileName();
}

} // namespace

void StreamAudioSampler::Environment::log(const QString &line) const
{
    Log::info(lcRecognition, line);
}

// A null timer is replaced by a wall clock one. The clock is kept as a plain pointer, so it must
// outlive the sampler and every run still using this environment.
StreamAudioSampler::StreamAudioSampler(std::shared_ptr<CaptureTimer> timer, const Clock &clock)
    : m_env(std::make_shared<const Environment>(Environment{
          timer ? std::move(timer) : std::make_shared<WallClockCaptureTimer>(), &clock}))
{
}

bool StreamAudioSampler::isHLSStream(const QUrl &url)
{
    return url.toString(QUrl::FullyEncoded).toLower().contains(u"m3u8");
}

QCoro::Task<StreamAudioSample> StreamAudioSampler::sampleStream(QUrl url, CancellationToken token)
{
    // The run holds its own reference to the environment and no longer needs the sampler's member
    // after the first suspension.
    const Env env = m_env;
    env->log(QStringLiteral("StreamSampler: 开始采集音频..."));
    const AutoRecognitionAudioContext manual;
    co_return co_await makeSample(env, url, singleCaptureHLSDuration, manual, token);
}

StreamAudioSampleSequence StreamAudioSampler::recognitionSamples(QUrl url, AutoRecognitionAudioContext context)
{
    auto [sequence, continuation] = StreamAudioSampleSequence::make();
    // Not awaited: the task starts at once and runs on after its handle is dropped. Its result and
    // its errors reach the caller only through the continuation.
    produce(m_env, url, std::move(context), continuation);
    // The explicit move is needed because the name comes from a structured binding, which is not
    // moved implicitly, and the sequence cannot be copied.
    return std::move(sequence);
}

QCoro::Task<void> StreamAudioSampler::produce(Env env, QUrl url, AutoRecognitionAudioContext context,
                                              StreamAudioSampleSequence::Continuation continuation)
{
    const CancellationToken token = continuation.token();
    try {
        if (isHLSStream(url)) {
            env->log(QStringLiteral("StreamSampler: 开始采集音频..."));
            // HLS gives a single sample, since the segments are fetched as a fixed set and there
            // is no early stage to deliver.
            const StreamAudioSample sample = co_await makeSample(env, url, HLSPlaylist::targetDuration, context, token);
            continuation.yield(sample);
        } else {
            co_await emitDirectRecognitionSamples(env, url, context, continuation, token);
        }
        continuation.finish();
    } catch (const CancellationError &) {
        // A cancel ends the sequence normally instead of as a failure. Samples already queued stay
        // readable if the consumer is still there.
        continuation.finish();
    } catch (...) {
        // Nobody awaits this task, so an error that is not handed to the continuation would be
        // lost and the consumer would wait forever.
        continuation.fail(std::current_exception());
    }
}

QCoro::Task<StreamAudioSample> StreamAudioSampler::makeSample(Env env, QUrl url, double hlsDuration,
                                                              AutoRecognitionAudioContext context, CancellationToken token)
{
    // Taken before any network traffic, so the time spent on playlists and connecting counts as
    // part of the capture.
    const Timestamp capturedAt = env->clock->now();
    if (isHLSStream(url)) {
        env->log(QStringLiteral("StreamSampler: 检测到 HLS 流，开始解析 m3u8..."));
        co_return co_await sampleHLSStream(env, url, capturedAt, hlsDuration, context, token);
    }
    env->log(QStringLiteral("StreamSampler: 直接流，使用标准下载..."));
    co_return co_await sampleDirectStream(env, url, capturedAt, context, token);
}

QCoro::Task<QUrl> StreamAudioSampler::writeSample(Env env, QByteArray data, QString fileExtension,
                                                  AutoRecognitionAudioContext context, CancellationToken token)
{
    // Last check before a file is made. A run cancelled earlier leaves nothing on disk.
    token.throwIfCancelled();
    // With resources the file is written through them, directly on the calling thread, and their
    // errors pass on unchanged. Without them it goes to the temporary folder under a fresh UUID,
    // so parallel runs cannot overwrite each other.
    if (context.resources) {
        const auto resources = context.resources;
        co_return QUrl::fromLocalFile(resources->write(data, fileExtension));
    }
    const QString path = QDir(QDir::tempPath())
                             .filePath(QStringLiteral("orvane_stream_sample_") + Uuid::upperText(Uuid::make()) + u'.'
                                       + fileExtension);
    // Written off the main thread; the error text comes back with the result.
    QFuture<std::optional<QString>> writing = QtConcurrent::run(&writeFile, path, data);
    // The main thread stays free during the write. The token is not checked again afterwards, so a
    // file that was started is completed and its address returned.
    const std::optional<QString> failure = co_await writing;
    if (failure) {
        env->log(QStringLiteral("StreamSampler: 保存文件失败 - ") + *failure);
        throw SongRecognitionError::samplingFailed(*failure);
    }
    env->log(QStringLiteral("StreamSampler: 采集完成 (Total: %1 bytes, 文件: %2)")
                 .arg(data.size())
                 .arg(QFileInfo(path).fileName()));
    co_return QUrl::fromLocalFile(path);
}

DirectCapture StreamAudioSampler::trimmedCapture(const Env &env, DirectCapture capture)
{
    // Only AAC data is cut to a frame boundary. The result can be shorter than the capture, which
    // is why callers compare the size with the minimum after this step.
    if (capture.fileExtension == u"aac")
        capture.data = ADTSSync::trimToSync(capture.data);
    return capture;
}

QCoro::Task<DirectCapture> StreamAudioSampler::captureDirectStream(Env env, QUrl url,
                                                                   AutoRecognitionAudioContext context,
                                                                   CancellationToken token)
{
    const auto capture = std::make_shared<DirectStreamCapture>(singleCaptureCap, context.resources);
    const ReaderStop stopReader(capture); // on every way out
    capture->start(url);
    DirectCapture result;
    // Ends with the reader when the cap is reached, the body ends or reading fails, otherwise with
    // the timer. A cancel throws here and stopReader shuts the capture down.
    const StageEnd end = co_await raceReaderAgainstTimer(capture, env->timer, singleCaptureDuration, token);
    if (end == StageEnd::reader) {
        result = readerOutcome(*capture);
    } else {
        capture->cancel();
        env->log(timeLimitReached(std::chrono::duration<double>(singleCaptureDuration).count()));
        result = capture->snapshot();
    }
    capture->cancel();
    // Applies to both outcomes: a stream that ends early or delivers slowly is accepted as long as
    // it reached the minimum.
    if (result.data.size() < minimumSampleBytes) {
        env->log(notEnoughData(result.data.size()));
        throw SongRecognitionError::noSampleData();
    }
    co_return result;
}

QCoro::Task<StreamAudioSample> StreamAudioSampler::sampleDirectStream(Env env, QUrl url, Timestamp capturedAt,
                                                                      AutoRecognitionAudioContext context,
                                                                      CancellationToken token)
{
    DirectCapture capture = co_await captureDirectStream(env, url, context, token);
    capture = trimmedCapture(env, capture);
    // Checked a second time because the trimming may have taken a capture that just passed below
    // the minimum.
    if (capture.data.size() < minimumSampleBytes) {
        env->log(notEnoughData(capture.data.size()));
        throw SongRecognitionError::noSampleData();
    }
    const QUrl file = co_await writeSample(env, capture.data, capture.fileExtension, context, token);
    // The completion time is read after the file has been written, so it includes the write.
    co_return StreamAudioSample{.fileURL = file,
                                .capturedAt = capturedAt,
                                .captureCompletedAt = env->clock->now(),
                                .maximumSignatureDuration = quickSignatureWindow};
}

QCoro::Task<void> StreamAudioSampler::emitDirectRecognitionSamples(Env env, QUrl url,
                                                                   AutoRecognitionAudioContext context,
                                                                   StreamAudioSampleSequence::Continuation continuation,
                                                                   CancellationToken token)
{
    // One start time for both samples, because they are taken from the same running capture.
    const Timestamp capturedAt = env->clock->now();
    env->log(QStringLiteral("StreamSampler: 开始采集音频..."));
    env->log(QStringLiteral("StreamSampler: 直接流，使用标准下载..."));
    const auto capture = std::make_shared<DirectStreamCapture>(recognitionCaptureCap, context.resources);
    const ReaderStop stopReader(capture); // on every way out
    capture->start(url);

    // First stage: whatever arrived within 5 s, while the reader goes on.
    const CaptureProgress progress = capture->progress();
    // Only the timer is awaited here. A reader error in this stage is not looked at until the
    // second stage, so the bytes that did arrive can still become a sample.
    co_await env->timer->wait(firstStageDuration, progress, token);
    env->log(timeLimitReached(5.0));
    const DirectCapture first = trimmedCapture(env, capture->snapshot());
    QUrl firstFile;
    // Too little data is no failure yet; the stage is skipped and the longer one may still
    // succeed. If the consumer left during the write, yield() deletes the new file.
    if (first.data.size() >= minimumSampleBytes) {
        firstFile = co_await writeSample(env, first.data, first.fileExtension, context, token);
        continuation.yield(StreamAudioSample{.fileURL = firstFile,
                                             .capturedAt = capturedAt,
                                             .captureCompletedAt = env->clock->now(),
                                             .maximumSignatureDuration = quickSignatureWindow});
    } else {
        env->log(notEnoughData(first.data.size()));
        env->log(QStringLiteral("StreamSampler: 数据不足以识别"));
    }

    // Second stage: until the cap, the end of the body, or 10 more seconds.
    DirectCapture second;
    // The reader was never stopped, so this stage adds to the first: 5 s plus up to 10 s gives the
    // 15 s in the log line below.
    const StageEnd end = co_await raceReaderAgainstTimer(capture, env->timer, secondStageDuration, token);
    if (end == StageEnd::reader) {
        second = readerOutcome(*capture);
    } else {
        capture->cancel();
        env->log(timeLimitReached(15.0));
        second = capture->snapshot();
    }
    capture->cancel();
    second = trimmedCapture(env, second);
    // This one is final. The error ends the sequence, but a first sample already yielded is still
    // delivered before the consumer sees it.
    if (second.data.size() < minimumSampleBytes) {
        env->log(notEnoughData(second.data.size()));
        throw SongRecognitionError::noSampleData();
    }
    const QUrl secondFile = co_await writeSample(env, second.data, second.fileExtension, context, token);
    continuation.yield(StreamAudioSample{.fileURL = secondFile,
                                         .capturedAt = capturedAt,
                                         .captureCompletedAt = env->clock->now(),
                                         .maximumSignatureDuration = deepSignatureWindow});
}

QCoro::Task<QList<HLSSegment>> StreamAudioSampler::loadHLSSegments(Env env, QUrl url, int nestingDepth,
                                                                  AutoRecognitionAudioContext context,
                                                                  CancellationToken token)
{
    // The station's own playlist has depth 0 and each nested one adds 1, so a depth equal to the
    // maximum is still loaded. This also ends playlists that refer to each other in a circle.
    if (nestingDepth > maximumNestingDepth)
        throw SongRecognitionError::samplingFailed(QStringLiteral("HLS 播放列表嵌套过深"));

    // A fixed size limit is set only without resources. With them the download gets the resources
    // instead and no limit of its own.
    std::optional<HttpBodyDownload::Limit> limit;
    if (!context.resources)
        limit = HttpBodyDownload::Limit{maximumPlaylistBytes, QStringLiteral("HLS 播放列表过大")};
    HttpBodyDownload download;
    try {
        const HttpStreamReader::HeaderList headers = hlsHeaders();
        download = co_await HttpBodyDownload::fetch(url, headers, limit, context.resources, token);
    } catch (const CancellationError &) {
        // A cancel passes on without the log line for a failed download.
        throw;
    } catch (const OrvaneError &error) {
        env->log(QStringLiteral("StreamSampler: 下载 m3u8 失败 - ") + error.description());
        throw;
    }

    // Stateless makes a character cut off at the end of the body count as an error. decode() is
    // lazy, so the text has to be stored in a QString before hasError() says anything.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(download.body);
    if (decoder.hasError()) {
        env->log(QStringLiteral("StreamSampler: 无法解析 m3u8 内容"));
        throw SongRecognitionError::noSampleData();
    }
    env->log(QStringLiteral("StreamSampler: m3u8 内容获取成功，开始解析..."));

    // After a redirect, relative entries belong to the address that answered, not to the one
    // requested.
    const QUrl base = download.response.url.isValid() ? download.response.url : url;
    const HLSPlaylist playlist = HLSPlaylist::parse(text, base);
    // A nested playlist takes precedence: its segments are returned and those of this level are
    // ignored.
    if (playlist.nestedPlaylist) {
        env->log(QStringLiteral("StreamSampler: 发现嵌套 m3u8: ") + playlist.nestedPlaylist->toString());
        co_return co_await loadHLSSegments(env, *playlist.nestedPlaylist, nestingDepth + 1, context, token);
    }
    co_return playlist.segments;
}

QCoro::Task<StreamAudioSample> StreamAudioSampler::sampleHLSStream(Env env, QUrl url, Timestamp capturedAt,
                                                                   double duration, AutoRecognitionAudioContext context,
                                                                   CancellationToken token)
{
    const QList<HLSSegment> segments = co_await loadHLSSegments(env, url, 0, context, token);
    // Checked before the first segment is used below, as constFirst() needs a list that is not
    // empty.
    if (segments.isEmpty()) {
        env->log(QStringLiteral("StreamSampler: m3u8 中未找到媒体片段"));
        throw SongRecognitionError::noSampleData();
    }

    // Estimates how far the player lags behind the stream's newest segments. Only the offset goes
    // into the sample; the other values are for the log.
    const HLSOffsetEstimate estimate = HLSPlaylist::offsetEstimate(segments);
    if (estimate.usedDefault) {
        env->log(QStringLiteral("StreamSampler: HLS 片段较少，使用默认偏移量 10s"));
    } else {
        env->log(QStringLiteral("StreamSampler: HLS 偏移量计算: 播放器落后 %1 个片段, 约 ").arg(estimate.lagSegments)
                 + QString::asprintf("%.1f", estimate.lagDuration) + QStringLiteral(" 秒"));
    }
    const HLSSegmentPlan plan = HLSPlaylist::segmentCountForRecognition(segments, duration);
    // The first segment decides the file type for the whole joined sample, including whether it is
    // trimmed as AAC.
    const QString extension = HLSPlaylist::sampleExtension(segments.constFirst().url);
    env->log(QStringLiteral("StreamSampler: 动态切片计算: 单片约 ") + QString::asprintf("%.1f", segments.constFirst().duration)
             + QStringLiteral("s, 目标 ") + ShazamRecognitionTiming::formatDuration(duration)
             + QStringLiteral(", 决定下载 %1 个片段 (累积 ").arg(plan.count) + QString::asprintf("%.1f", plan.duration)
             + QStringLiteral("s)"));
    env->log(QStringLiteral("StreamSampler: 识别片段类型为: ") + extension);

    std::optional<HttpBodyDownload::Limit> limit;
    if (!context.resources)
        limit = HttpBodyDownload::Limit{maximumSegmentBytes, QStringLiteral("HLS 音频片段过大")};
    QByteArray joined;
    // Segments are joined in playlist order, and the second bound keeps a plan larger than the
    // list from reading past its end.
    for (int index = 0; index < plan.count && index < segments.size(); ++index) {
        token.throwIfCancelled();
        const QUrl segmentURL = segments[index].url;
        env->log(QStringLiteral("StreamSampler: 正在下载片段: ") + lastPathComponent(segmentURL));
        try {
            const HttpStreamReader::HeaderList headers = hlsHeaders();
            const HttpBodyDownload download =
                co_await HttpBodyDownload::fetch(segmentURL, headers, limit, context.resources, token);
            env->log(QStringLiteral("StreamSampler: 片段下载成功 (%1 bytes)").arg(download.body.size()));
            joined += download.body;
        } catch (const CancellationError &) {
            throw;
        } catch (const SongRecognitionError &) {
            // Must stand before the handler for OrvaneError, which would otherwise be free to keep
            // the partial data and go on.
            throw; // an oversized segment ends the capture
        } catch (const OrvaneError &error) {
            env->log(QStringLiteral("StreamSampler: 片段下载失败 - ") + error.description());
            // Enough data from earlier segments makes a later failure harmless: if the third of
            // three fails, the first two are used when together they reach the minimum. Stopping
            // here rather than skipping the segment keeps the audio without a gap.
            if (joined.size() >= minimumSampleBytes)
                break;
            throw;
        }
    }

    // Trimmed once after joining, so only the start of the whole sample is aligned and the segment
    // borders stay as they are.
    if (extension == u"aac")
        joined = ADTSSync::trimToSync(joined);
    if (joined.size() < minimumSampleBytes) {
        env->log(QStringLiteral("StreamSampler: 数据不足以识别"));
        throw SongRecognitionError::noSampleData();
    }
    const QUrl file = co_await writeSample(env, joined, extension, context, token);
    // Carries the lag estimate along with the times, and unlike the direct samples sets no upper
    // bound for the signature's duration.
    co_return StreamAudioSample{.fileURL = file,
                                .isHLS = true,
                                .hlsOffset = estimate.offset,
                                .capturedAt = capturedAt,
                                .captureCompletedAt = env->clock->now(),
                                .maximumSignatureDuration = std::nullopt};
}
