#pragma once

#include "OrvaneCore/Radio/Station.h"
#include "OrvaneCore/Recognition/SongRecognitionResult.h"
#include "OrvaneCore/Recognition/StreamAudioSample.h"
#include "OrvaneCore/Support/CancellationToken.h"

#include <QCoroTask>

#include <functional>
#include <optional>

// What the central state asks of the song recognition. Called on the main
// thread.
class SongRecognitionServicing
{
public:
    using ProgressHandler = std::function<void(SongRecognitionProgress)>;

    virtual ~SongRecognitionServicing();

    virtual ProgressHandler progressHandler() const = 0;
    virtual void setProgressHandler(ProgressHandler handler) = 0;

    // The manual recognition: the song on the station, enriched. Throws
    // SongRecognitionError (cancelled once `token` is cancelled) or the
    // failure of the capture.
    virtual QCoro::Task<SongRecognitionResult> recognize(Station station, CancellationToken token) = 0;
    // The automatic recognition, inside its own audio budget; not enriched.
    virtual QCoro::Task<SongRecognitionResult> recognizeAutomatically(Station station, CancellationToken token) = 0;
    // One fresh sample for recognition by sung lyrics; the caller owns its file.
    virtual QCoro::Task<StreamAudioSample> captureAIRecognitionSample(Station station, CancellationToken token) = 0;
    // Completes a result (a version the listener picked, a new song found
    // automatically). Never fails.
    virtual QCoro::Task<SongRecognitionResult> enrichRecognitionResult(SongRecognitionResult result) = 0;
    // Stops the catalogue match in flight and deletes the kept failed sample.
    virtual void cancelInFlightRecognition() = 0;
    // The sample kept from the last failed manual recognition, once; the
    // caller then owns its file.
    virtual std::optional<StreamAudioSample> takeFailedSample() = 0;
};

// A second catalogue recogniser, configured from the environment. The
// recognition service keeps one but does not call it yet.
class ACRCloudSampleMatching
{
public:
    virtual ~ACRCloudSampleMatching();
    virtual QCoro::Task<SongRecognitionResult> match(StreamAudioSample sample, CancellationToken token) = 0;
};
