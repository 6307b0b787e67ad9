#pragma once

#include "Platform/AudioSignature.h"

#include <QCoroTask>
#include <QString>

// Turns an audio file into the signature of its last seconds.
namespace AudioSignatureBuilder {

struct SignatureWithOffset
{
    AudioSignature signature;
    // Seconds of audio before the signed stretch.
    double startOffset = 0;
};

// Decodes the whole file (off the main thread) to 44.1 kHz mono, keeps its
// last `maximumDuration` seconds and signs them. Throws
// SongRecognitionError::matchingFailed when the file holds no audio track or
// no audio, or the decoder's own error.
QCoro::Task<SignatureWithOffset> signatureWithOffset(QString path, double maximumDuration);

// The same work on the calling thread.
SignatureWithOffset signatureWithOffsetNow(const QString &path, double maximumDuration);

} // namespace AudioSignatureBuilder
