#pragma once

#include "OrvaneCore/Recognition/SongRecognitionResult.h"
#include "Platform/AudioSignature.h"

#include <QCoroTask>

// One catalogue match of one signature.
class ShazamSignatureMatching
{
public:
    virtual ~ShazamSignatureMatching();
    // Throws SongRecognitionError: noMatch, matchingFailed, or cancelled
    // after cancel().
    virtual QCoro::Task<SongRecognitionResult> match(AudioSignature signature) = 0;
    // Ends the pending match with SongRecognitionError::cancelled.
    virtual void cancel() = 0;
};
