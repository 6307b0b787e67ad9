#pragma once

#include "Recognition/AutoRecognitionAudioResources.h"
#include "Recognition/RecognitionEnrichment.h"
#include "Recognition/RecognitionTimingRecorder.h"
#include "Recognition/SongRecognitionServicing.h"
#include "Recognition/StreamSampling.h"

#include "OrvaneCore/Support/Timestamp.h"

#include <exception>
#include <functional>
#include <memory>
#include <optional>

// The live song recognition: asks the sampler for samples of the station,
// matches each against the catalogue (a quick 5 s sample first, then the
// longer one: "deep matching"), keeps the sample of the last miss of a manual
// recognition for recognition by sung lyrics, enriches a manual hit, and logs
// one timing summary per manual recognition.
class ShazamSongRecognitionService final : public SongRecognitionServicing
{
public:
    // One catalogue match of one sample. Throws SongRecognitionError (noMatch,
    // matchingFailed, cancelled after a cancel) or CancellationError once
    // `token` is cancelled.
    using MatchHandler = std::function<QCoro::Task<SongRecognitionResult>(StreamAudioSample, CancellationToken)>;
    using CancelHandler = std::function<void()>;
    // Runs before any capture; throws SongRecognitionError catalogueMissing
    // or catalogueUnusable when no match could succeed.
    using CatalogueCheck = std::function<QCoro::Task<void>()>;

    struct Dependencies
    {
        // Absent: a StreamAudioSampler.
        std::shared_ptr<StreamSampling> sampler;
        std::shared_ptr<ACRCloudSampleMatching> acrCloudMatcher;
        std::shared_ptr<MusicPlatformServicing> musicPlatformService;
        // Absent: the result passes through unchanged.
        RecognitionEnrichment enrichment;
        // Both absent: the match and cancel of one catalogue matcher made here.
        MatchHandler shazamRecognitionHandler;
        CancelHandler shazamCancelHandler;
        // Absent: with the matcher made here, the check of the catalogue it
        // matches against; with a given match handler, none.
        CatalogueCheck catalogueCheck;
        const Clock *clock = &Clock::system();
        // Parent of the automatic runs' folders.
        QString autoRecognitionRoot = AutoRecognitionAudioResources::root();
    };

    ShazamSongRecognitionService();
    explicit ShazamSongRecognitionService(Dependencies dependencies);
    ~ShazamSongRecognitionService() override;

    ProgressHandler progressHandler() const override { return m_progressHandler; }
    void setProgressHandler(ProgressHandler handler) override { m_progressHandler = std::move(handler); }

    QCoro::Task<SongRecognitionResult> recognize(Station station, CancellationToken token) override;
    QCoro::Task<SongRecognitionResult> recognizeAutomatically(Station station, CancellationToken token) override;
    QCoro::Task<StreamAudioSample> captureAIRecognitionSample(Station station, CancellationToken token) override;
    QCoro::Task<SongRecognitionResult> enrichRecognitionResult(SongRecognitionResult result) override;
    void cancelInFlightRecognition() override;
    std::optional<StreamAudioSample> takeFailedSample() override;

    const std::shared_ptr<ACRCloudSampleMatching> &acrCloudMatcher() const { return m_acrCloudMatcher; }
    const std::shared_ptr<MusicPlatformServicing> &musicPlatformService() const { return m_musicPlatformService; }

    // The error's own description, else its general text.
    static QString recognitionErrorDescription(std::exception_ptr error);

private:
    // A manual recognition of the station's playable address.
    QCoro::Task<SongRecognitionResult> recognizeStation(Station station, std::shared_ptr<RecognitionTimingRecorder> timing,
                                                        CancellationToken token);
    QCoro::Task<SongRecognitionResult> recognizeStream(QUrl url, std::shared_ptr<RecognitionTimingRecorder> timing,
                                                       bool automatic, AutoRecognitionAudioContext context,
                                                       CancellationToken token);
    // A hit as the caller gets it: enriched in a manual run, as it is in an
    // automatic one.
    QCoro::Task<SongRecognitionResult> finishedHit(SongRecognitionResult result, bool automatic,
                                                   std::shared_ptr<RecognitionTimingRecorder> timing);
    void retainFailedSample(const StreamAudioSample &sample);
    void discardFailedSample();

    ProgressHandler m_progressHandler;
    std::shared_ptr<StreamSampling> m_sampler;
    std::shared_ptr<ACRCloudSampleMatching> m_acrCloudMatcher;
    std::shared_ptr<MusicPlatformServicing> m_musicPlatformService;
    RecognitionEnrichment m_enrichment;
    MatchHandler m_shazamRecognitionHandler;
    CancelHandler m_shazamCancelHandler;
    CatalogueCheck m_catalogueCheck;
    const Clock *m_clock;
    QString m_autoRecognitionRoot;
    std::optional<StreamAudioSample> m_failedSample;
};
