#pragma once

#include "Recognition/ShazamSignatureMatching.h"

#include "OrvaneCore/Recognition/SongRecognitionResult.h"
#include "OrvaneCore/Recognition/StreamAudioSample.h"
#include "OrvaneCore/Support/CancellationToken.h"

#include <QCoroTask>
#include <QUuid>

#include <functional>
#include <memory>

// Matches one captured sample against the catalogue: unpacks transport
// streams to their AAC audio, signs the last seconds of the sample (its
// signature window: 5 s for a quick direct sample, 11.5 s for HLS or a deep
// sample), runs one catalogue match, and refers the match offsets to the
// start of the capture. A match superseded by cancel() or by a newer match
// ends with SongRecognitionError::cancelled.
class ShazamAudioMatcher
{
public:
    using SignatureMatcherFactory = std::function<std::shared_ptr<ShazamSignatureMatching>()>;

    static constexpr double directWindow = 5.0;
    static constexpr double hlsWindow = 11.5;

    // Default factory: a ShazamKitSignatureMatcher on the application
    // catalogue.
    explicit ShazamAudioMatcher(SignatureMatcherFactory factory = {});

    // Throws the errors of unpacking, decoding and matching;
    // CancellationError when `token` is cancelled before the signature is
    // built or after the answer arrived.
    QCoro::Task<SongRecognitionResult> match(StreamAudioSample sample, CancellationToken token);
    void cancel();

private:
    // The file to sign: the sample's own, or the AAC unpacked (off the GUI
    // thread) from a transport stream into a temporary file.
    QCoro::Task<QString> preparedSignaturePath(StreamAudioSample sample) const;

    SignatureMatcherFactory m_signatureMatcherFactory;
    QUuid m_matchGeneration;
    std::shared_ptr<ShazamSignatureMatching> m_activeSignatureMatcher;
};
