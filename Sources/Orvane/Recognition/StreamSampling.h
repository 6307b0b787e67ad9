#pragma once

#include "Recognition/AutoRecognitionAudioResources.h"
#include "Recognition/StreamAudioSampleSequence.h"

#include "OrvaneCore/Recognition/StreamAudioSample.h"
#include "OrvaneCore/Support/CancellationToken.h"

#include <QCoroTask>
#include <QUrl>

// The recognition service's source of stream samples.
class StreamSampling
{
public:
    virtual ~StreamSampling();

    // One sample of the stream (for recognition by sung lyrics). Outside any
    // automatic run: plain temporary files, no download budget.
    virtual QCoro::Task<StreamAudioSample> sampleStream(QUrl url, CancellationToken token) = 0;

    // The samples for a catalogue recognition, returned at once while the
    // capture runs: one for HLS; up to two for a direct stream, the first
    // with a 5 s and the second with an 11.5 s signature window. Inside an
    // automatic run, `context` carries its folder and budgets.
    virtual StreamAudioSampleSequence recognitionSamples(QUrl url, AutoRecognitionAudioContext context) = 0;
};
