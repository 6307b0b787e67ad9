#pragma once

#include "Recognition/RecognitionTimingRecorder.h"

#include "OrvaneCore/Lyrics/MusicPlatformServicing.h"
#include "OrvaneCore/Recognition/SongRecognitionResult.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

// Completes a catalogue hit (Chinese names, album data, lyrics), recording its
// stages into the recognition's recorder. Never fails.
using RecognitionEnrichment =
    std::function<QCoro::Task<SongRecognitionResult>(SongRecognitionResult, std::shared_ptr<RecognitionTimingRecorder>)>;

namespace RecognitionEnrichments {

// Hands the result back as it is, recording nothing.
RecognitionEnrichment passThrough();

} // namespace RecognitionEnrichments
