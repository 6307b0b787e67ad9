#pragma once

#include "OrvaneCore/Support/Errors.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <QUrl>

#include <cstdint>

// The WAV file that recognition by sung lyrics uploads.
struct PreparedAIRecognitionAudio
{
    QUrl fileURL;        // in the temporary folder; the caller deletes it
    QByteArray data;     // the whole WAV file as written
    double duration = 0; // sample frames / 16,000
};

// The upload could not be prepared. description() is
// "AI 识曲音频准备失败：" followed by the message.
class AIRecognitionAudioPreparationError : public OrvaneError
{
public:
    static AIRecognitionAudioPreparationError failed(QString message);

    const QString &message() const { return m_message; }
    QString description() const override;

private:
    explicit AIRecognitionAudioPreparationError(QString message) : m_message(std::move(message)) {}
    QString m_message;
};

// Turns a captured sample (MP3, AAC, M4A, Ogg, WAV, or an MPEG transport
// stream) into the upload of recognition by sung lyrics: at most its first
// `maximumDuration` seconds as 16 kHz mono 16-bit PCM WAV, written to
// "orvane-ai-upload-<UUID>.wav" in the temporary folder. A sample whose
// extension is "ts" (any case) is unpacked to "orvane-ai-unpacked-<UUID>.aac"
// first; that file is always deleted again. On failure no WAV is left behind;
// the sample itself is never touched.
class AIRecognitionAudioPreparer
{
public:
    static constexpr int sampleRate = 16000;
    static constexpr qsizetype headerSize = 44;

    explicit AIRecognitionAudioPreparer(double maximumDuration) : m_maximumDuration(maximumDuration) {}

    double maximumDuration() const { return m_maximumDuration; }

    // Decodes and writes off the GUI thread. Throws
    // AIRecognitionAudioPreparationError, or FileError when a transport
    // stream cannot be read or its audio cannot be written.
    QCoro::Task<PreparedAIRecognitionAudio> prepareWAV(QUrl sample) const;
    // The same work on the calling thread.
    PreparedAIRecognitionAudio prepareWAVNow(const QString &samplePath) const;

    // A float sample as a 16-bit one: 32,767 at 1 and above, else
    // max(x, -1) x 32,767 truncated toward zero (never -32,768).
    static std::int16_t pcm16Sample(float sample);
    // The WAV file of mono 16 kHz samples: the 44-byte header, then the
    // samples little-endian. At most as many samples as the 32-bit size
    // fields can describe are written.
    static QByteArray makePCM16WAV(const float *samples, qsizetype count);

private:
    double m_maximumDuration;
};
