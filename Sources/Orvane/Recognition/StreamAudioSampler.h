#pragma once

#include "Recognition/AutoRecognitionAudioResources.h"
#include "Recognition/CaptureTimer.h"
#include "Recognition/StreamSampling.h"

#include "OrvaneCore/Recognition/HLSPlaylist.h"
#include "OrvaneCore/Support/Timestamp.h"

#include <QByteArray>
#include <QCoroTask>
#include <QUrl>

#include <chrono>
#include <memory>

struct DirectCapture;

// Captures short stretches of a live station for recognition: HLS playlists
// (any address containing "m3u8") by their first segments, everything else as
// one direct stream read for a few seconds. Every line it logs starts with
// "StreamSampler: ". Files it hands out belong to the caller.
class StreamAudioSampler final : public StreamSampling
{
public:
    // Direct streams.
    static constexpr std::chrono::milliseconds firstStageDuration{5000};
    static constexpr std::chrono::milliseconds secondStageDuration{10000};
    static constexpr qint64 recognitionCaptureCap = 196608;
    // The single sample of recognition by sung lyrics, long enough for its
    // 15 s upload: 15 s, or 15 s at 256 kbit/s in whole 4,096-byte chunks; an
    // HLS capture covers 15 s too.
    static constexpr std::chrono::milliseconds singleCaptureDuration{15000};
    static constexpr qint64 singleCaptureCap = 491520;
    static constexpr double singleCaptureHLSDuration = 15.0;
    static constexpr qsizetype minimumSampleBytes = 1001;
    static constexpr double quickSignatureWindow = 5.0;
    static constexpr double deepSignatureWindow = 11.5;
    // HLS downloads outside an automatic run (an automatic run has its own
    // download budget).
    static constexpr qint64 maximumPlaylistBytes = 1024 * 1024;
    static constexpr qint64 maximumSegmentBytes = 10 * 1024 * 1024;
    static constexpr int maximumNestingDepth = 3;

    // `timer` ends the capture stages (wall-clock time by default); `clock`
    // dates the samples.
    explicit StreamAudioSampler(std::shared_ptr<CaptureTimer> timer = nullptr, const Clock &clock = Clock::system());

    QCoro::Task<StreamAudioSample> sampleStream(QUrl url, CancellationToken token) override;
    StreamAudioSampleSequence recognitionSamples(QUrl url, AutoRecognitionAudioContext context) override;

    static bool isHLSStream(const QUrl &url);

    // What the capture operations share; outlives the sampler while a
    // capture runs.
    struct Environment
    {
        std::shared_ptr<CaptureTimer> timer;
        const Clock *clock;
        void log(const QString &line) const;
    };

private:
    using Env = std::shared_ptr<const Environment>;

    static QCoro::Task<void> produce(Env env, QUrl url, AutoRecognitionAudioContext context,
                                     StreamAudioSampleSequence::Continuation continuation);
    // `hlsDuration`: the seconds of HLS segments to download.
    static QCoro::Task<StreamAudioSample> makeSample(Env env, QUrl url, double hlsDuration,
                                                     AutoRecognitionAudioContext context, CancellationToken token);
    static QCoro::Task<QUrl> writeSample(Env env, QByteArray data, QString fileExtension,
                                         AutoRecognitionAudioContext context, CancellationToken token);

    // Direct streams.
    static QCoro::Task<void> emitDirectRecognitionSamples(Env env, QUrl url, AutoRecognitionAudioContext context,
                                                          StreamAudioSampleSequence::Continuation continuation,
                                                          CancellationToken token);
    static QCoro::Task<StreamAudioSample> sampleDirectStream(Env env, QUrl url, Timestamp capturedAt,
                                                             AutoRecognitionAudioContext context,
                                                             CancellationToken token);
    static QCoro::Task<DirectCapture> captureDirectStream(Env env, QUrl url, AutoRecognitionAudioContext context,
                                                          CancellationToken token);
    static DirectCapture trimmedCapture(const Env &env, DirectCapture capture);

    // HLS.
    static QCoro::Task<StreamAudioSample> sampleHLSStream(Env env, QUrl url, Timestamp capturedAt, double duration,
                                                          AutoRecognitionAudioContext context,
                                                          CancellationToken token);
    static QCoro::Task<QList<HLSSegment>> loadHLSSegments(Env env, QUrl url, int nestingDepth,
                                                         AutoRecognitionAudioContext context,
                                                         CancellationToken token);

    Env m_env;
};
