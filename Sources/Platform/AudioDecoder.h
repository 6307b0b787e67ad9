#pragma once

#include "OrvaneCore/Support/Errors.h"

#include <QString>

#include <optional>
#include <vector>

// Float PCM in memory; frames are interleaved when there is more than one
// channel.
struct DecodedAudio
{
    std::vector<float> samples;
    int sampleRate = 0;
    int channelCount = 0;

    qint64 frameCount() const;
    double duration() const; // seconds
};

// An audio file could not be read. description() is a short Chinese text that
// may be shown to the listener behind a prefix of the caller's.
class AudioDecodingError : public OrvaneError
{
public:
    enum class Kind {
        invalidRequest,  // a rate, channel count or duration outside what the decoder takes
        cannotOpen,      // missing file, unreadable file, or no container could be made of it
        noAudioStream,   // the container holds no audio the decoder knows
        decodingFailed,  // the codec or the resampler failed part-way
        tooLong,         // more PCM than one buffer may hold
    };

    AudioDecodingError(Kind kind, QString detail = {});
    Kind kind() const { return m_kind; }
    // Diagnostic detail (FFmpeg's own message, the path); not shown to listeners.
    const QString &detail() const { return m_detail; }
    QString description() const override;

private:
    Kind m_kind;
    QString m_detail;
};

// Decodes captured and reference audio (MP3, ADTS AAC, M4A/MP4, Ogg Vorbis and
// Opus, WAV, FLAC, MPEG-TS) into float PCM at the rate and channel count asked
// for. Captures begin in the middle of a frame, so the container is chosen by
// the file's extension rather than by probing its first bytes; an unknown
// extension falls back to probing. More channels are mixed down to mono as the
// plain average of the channels.
//
// Reentrant: every call runs FFmpeg in a helper process of its own
// (Platform/AudioDecoderHelper.h) and blocks until it has ended. Meant to run
// off the GUI thread (QtConcurrent).
class AudioDecoder
{
public:
    struct Request
    {
        int sampleRate = 44100;
        int channelCount = 1; // 1 or 2
        // Only the first this many seconds of the file (the result then holds
        // at most floor(seconds * sampleRate) frames); absent: the whole file.
        std::optional<double> maximumDuration;
    };

    // Throws AudioDecodingError. A file that opens but yields no audio gives an
    // empty result (frameCount() == 0), which the caller judges.
    static DecodedAudio decode(const QString &path, const Request &request);

    // Longest audio one call returns; decoding more fails with tooLong rather
    // than exhausting memory.
    static constexpr double maximumSeconds = 3 * 3600.0;
};
