/*
 * Turns a recorded sample into a mono 16-bit WAV file in the temporary directory. prepareWAV()
 * hands the work to another thread, where prepareWAVNow() decodes the file, unpacking a transport
 * stream first, encodes the samples and writes them out. The result carries the file's URL, the
 * same bytes in memory and the duration. After a success nothing here deletes the WAV, so that is
 * left to whoever receives it.
 */
#include "Recognition/AIRecognitionAudioPreparer.h"

#include "OrvaneCore/Recognition/ADTSSync.h"
#include "OrvaneCore/Recognition/TSAudioExtractor.h"
#include "OrvaneCore/Support/AtomicFile.h"
#include "OrvaneCore/Support/OffThread.h"
#include "OrvaneCore/Support/Uuid.h"
#include "Platform/AudioDecoder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

AIRecognitionAudioPreparationError AIRecognitionAudioPreparationError::failed(QString message)
{
    return AIRecognitionAudioPreparationError(std::move(message));
}

QString AIRecognitionAudioPreparationError::description() const
{
    return QStringLiteral("AI 识曲音频准备失败：") + m_message;
}

namespace {

using Failure = AIRecognitionAudioPreparationError;

// Only makes up a path and creates nothing. The fresh UUID keeps preparations that run at the same
// time from sharing a file.
QString temporaryFile(const QString &prefix, const QString &extension)
{
    return QDir(QDir::tempPath()).filePath(prefix + Uuid::upperText(Uuid::make()) + extension);
}

// Deletes a file when the scope ends, ignoring failure.
class FileRemoval
{
public:
    explicit FileRemoval(QString path) : m_path(std::move(path)) {}
    ~FileRemoval() { QFile::remove(m_path); }
    // A copy would delete the file as soon as the first of the two went out of scope.
    FileRemoval(const FileRemoval &) = delete;
    FileRemoval &operator=(const FileRemoval &) = delete;

private:
    QString m_path;
};

// Asks the decoder for one channel at the rate the WAV header will state. Decoder errors are
// rethrown as Failure, and a decode without frames counts as an error too.
DecodedAudio decodeFile(const QString &path, double maximumDuration)
{
    DecodedAudio audio;
    try {
        audio = AudioDecoder::decode(path, AudioDecoder::Request{AIRecognitionAudioPreparer::sampleRate, 1,
                                                                 maximumDuration});
    } catch (const AudioDecodingError &error) {
        throw Failure::failed(error.description());
    }
    if (audio.frameCount() <= 0)
        throw Failure::failed(QStringLiteral("音频文件为空"));
    return audio;
}

// The ADTS audio of a transport stream, decoded from a temporary file that is
// deleted again whatever happens.
DecodedAudio decodeTransportStream(const QString &path, double maximumDuration)
{
    const std::optional<QByteArray> stream = AtomicFile::readIfExists(path);
    // A missing file surfaces as a FileError, not as a Failure.
    if (!stream)
        throw FileError(path, QStringLiteral("no such file"), FileError::Operation::read);
    // Without one whole ADTS frame the stream held no audio to unpack (the
    // extractor hands back the payload of another stream then).
    const std::optional<QByteArray> audio = TSAudioExtractor::extractAudio(*stream);
    if (!audio || audio->isEmpty() || !ADTSSync::findSync(*audio))
        throw Failure::failed(QStringLiteral("TS 音频解包失败"));
    const QString unpacked = temporaryFile(QStringLiteral("orvane-ai-unpacked-"), QStringLiteral(".aac"));
    // Set up before the write, so the file is also removed when writing or decoding throws.
    const FileRemoval removal(unpacked);
    AtomicFile::write(unpacked, *audio);
    return decodeFile(unpacked, maximumDuration);
}

} // namespace

// Scales by 32767 and cuts toward zero: 0.5 gives 16383.5 and so 16383, and -0.5 gives -16383.
// Input below -1 ends at -32767, so -32768 never occurs.
std::int16_t AIRecognitionAudioPreparer::pcm16Sample(float sample)
{
    constexpr double scale = 32767.0;
    if (sample >= 1.0F)
        return 32767;
    // NaN fails the comparison above and would pass through std::max, and converting it to an
    // integer is undefined.
    if (std::isnan(sample))
        return 0;
    return std::int16_t(std::trunc(std::max(double(sample), -1.0) * scale));
}

QByteArray AIRecognitionAudioPreparer::makePCM16WAV(const float *samples, qsizetype count)
{
    // The chunk size field (36 + 2n) bounds n.
    constexpr quint64 largestCount = (std::numeric_limits<quint32>::max() - 36) / 2;
    // A negative count yields a bare header, and samples beyond the limit are dropped. At the
    // limit n is 2147483629, so 36 + 2n is 4294967294 and still fits in 32 bits.
    const quint32 n = quint32(std::clamp<quint64>(quint64(std::max<qsizetype>(count, 0)), 0, largestCount));
    const quint32 dataSize = 2 * n;

    // The bytes start out unset, so the writes below must fill the array exactly: 44 header bytes,
    // which headerSize has to match, then two per sample.
    QByteArray wav(headerSize + qsizetype(dataSize), Qt::Uninitialized);
    char *out = wav.data();
    const auto put32 = [&out](quint32 value) {
        qToLittleEndian(value, out);
        out += 4;
    };
    const auto put16 = [&out](quint16 value) {
        qToLittleEndian(value, out);
        out += 2;
    };
    // Takes a four-letter literal; its terminating null is not copied.
    const auto tag = [&out](const char (&text)[5]) {
        std::copy(text, text + 4, out);
        out += 4;
    };
    tag("RIFF");
    // Counts what follows this field. Three samples make dataSize 6, this value 42 and the whole
    // file 50 bytes.
    put32(36 + dataSize);
    tag("WAVE");
    tag("fmt ");
    // Size of the format fields up to the data tag: 2 + 2 + 4 + 4 + 2 + 2.
    put32(16);
    put16(1); // integer PCM
    put16(1); // channels
    put32(quint32(sampleRate));
    put32(quint32(sampleRate) * 2); // byte rate
    put16(2);                       // block alignment
    put16(16);                      // bits per sample
    tag("data");
    put32(dataSize);
    for (quint32 index = 0; index < n; ++index)
        put16(quint16(pcm16Sample(samples[index])));
    return wav;
}

PreparedAIRecognitionAudio AIRecognitionAudioPreparer::prepareWAVNow(const QString &samplePath) const
{
    const bool isTransportStream = QFileInfo(samplePath).suffix().toLower() == u"ts";
    const DecodedAudio audio = isTransportStream ? decodeTransportStream(samplePath, m_maximumDuration)
                                                 : decodeFile(samplePath, m_maximumDuration);
    // The header always states one channel at sampleRate, so other audio would play back at the
    // wrong speed.
    if (audio.channelCount != 1 || audio.sampleRate != sampleRate)
        throw Failure::failed(QStringLiteral("无法编码 WAV 音频"));

    QByteArray data;
    try {
        data = makePCM16WAV(audio.samples.data(), qsizetype(audio.samples.size()));
    } catch (const std::bad_alloc &) {
        throw Failure::failed(QStringLiteral("无法编码 WAV 音频"));
    }
    const QString path = temporaryFile(QStringLiteral("orvane-ai-upload-"), QStringLiteral(".wav"));
    try {
        AtomicFile::write(path, data);
    } catch (const OrvaneError &error) {
        // Clears away whatever a failed write may have left at the path.
        QFile::remove(path);
        throw Failure::failed(error.description());
    }
    // Counted from the encoded bytes, not the decoded samples, so the duration matches the WAV
    // even if the encoder dropped samples.
    const qsizetype frames = (data.size() - headerSize) / 2;
    return PreparedAIRecognitionAudio{QUrl::fromLocalFile(path), data, double(frames) / sampleRate};
}

QCoro::Task<PreparedAIRecognitionAudio> AIRecognitionAudioPreparer::prepareWAV(QUrl sample) const
{
    // The lambda owns copies of the preparer and the path, so the worker never touches this
    // object, which may be gone before it finishes.
    auto prepare = [preparer = *this, path = sample.toLocalFile()] { return preparer.prepareWAVNow(path); };
    co_return co_await offThread(std::move(prepare));
}
