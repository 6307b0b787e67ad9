#include "Recognition/RecognitionEnrichment.h"

namespace RecognitionEnrichments {

namespace {
QCoro::Task<SongRecognitionResult> unchanged(SongRecognitionResult result, std::shared_ptr<RecognitionTimingRecorder>)
{
    co_return result;
}
} // namespace

RecognitionEnrichment passThrough()
{
    return &unchanged;
}

} // namespace RecognitionEnrichments
