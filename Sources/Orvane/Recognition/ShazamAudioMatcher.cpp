/*
 * Runs one recognition attempt on one captured sample. match() first asks preparedSignaturePath()
 * for a file that can be signed, then builds a signature from it, hands that to a fresh matcher
 * from the factory and corrects the offsets of the answer. The generation id and the active
 * matcher are the state shared between match() and cancel(). Each match takes a new id, and a
 * match whose id is no longer current when its answer arrives must leave the active matcher alone,
 * as it may belong to a newer match.
 */
#include "Recognition/ShazamAudioMatcher.h"

#include "Recognition/AudioSignatureBuilder.h"
#include "Recognition/ShazamKitSignatureMatcher.h"

#include "OrvaneCore/Recognition/SongRecognitionError.h"
#include "OrvaneCore/Recognition/TSAudioExtractor.h"
#include "OrvaneCore/Support/AtomicFile.h"
#include "OrvaneCore/Support/OffThread.h"
#include "OrvaneCore/Support/Uuid.h"
#include "OrvaneCore/Support/Log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// Deletes a prepared file when the match ends, unless it is the sample's own.
class PreparedFile
{
public:
    PreparedFile(QString path, QString samplePath) : m_path(std::move(path)), m_samplePath(std::move(samplePath)) {}
    ~PreparedFile()
    {
        // Ownership is decided by comparing paths: preparedSignaturePath() returns the sample's
        // own path when nothing was unpacked, and that file belongs to the caller.
        if (m_path != m_samplePath)
            QFile::remove(m_path);
    }
    // A copy would delete the file a second time, or while the first holder still reads it.
    PreparedFile(const PreparedFile &) = delete;
    PreparedFile &operator=(const PreparedFile &) = delete;
    const QString &path() const { return m_path; }

private:
    QString m_path;
    QString m_samplePath;
};

struct UnpackedAudio
{
    QString path;
    qsizetype size = 0;
};

// The AAC audio of a transport stream, written to a temporary file; nothing
// when the stream holds no audio to unpack. File and CPU work: runs off the
// GUI thread.
std::optional<UnpackedAudio> unpackTransportStream(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw FileError(path, file.errorString(), FileError::Operation::read);
    const QByteArray stream = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw FileError(path, file.errorString(), FileError::Operation::read);
    const std::optional<QByteArray> audio = TSAudioExtractor::extractAudio(stream);
    if (!audio || audio->isEmpty())
        return std::nullopt;
    // A new UUID in the name keeps two matches from writing to the same file.
    const QString unpacked = QDir(QDir::tempPath())
                                 .filePath(QStringLiteral("orvane_extracted_audio_") + Uuid::upperText(Uuid::make())
                                           + QStringLiteral(".aac"));
    AtomicFile::write(unpacked, *audio);
    return UnpackedAudio{unpacked, audio->size()};
}

} // namespace

ShazamAudioMatcher::ShazamAudioMatcher(SignatureMatcherFactory factory)
    : m_signatureMatcherFactory(std::move(factory))
    , m_matchGeneration(Uuid::make())
{
    if (!m_signatureMatcherFactory) {
        m_signatureMatcherFactory = [] { return std::make_shared<ShazamKitSignatureMatcher>(); };
    }
}

QCoro::Task<SongRecognitionResult> ShazamAudioMatcher::match(StreamAudioSample sample, CancellationToken token)
{
    const QUuid generation = Uuid::make();
    m_matchGeneration = generation;
    Log::info(lcRecognition, QStringLiteral("ShazamMatcher: 开始识别..."));

    const QString preparedPath = co_await preparedSignaturePath(sample);
    // Created before the first check that can throw, so an unpacked file is removed on each way
    // out of the match.
    const PreparedFile prepared(preparedPath, sample.filePath());
    token.throwIfCancelled();

    // A duration set on the sample wins over both defaults: an HLS sample that asks for 5.0 is
    // signed over 5 s, not 11.5 s.
    const double window = sample.maximumSignatureDuration.value_or(sample.isHLS ? hlsWindow : directWindow);
    const AudioSignatureBuilder::SignatureWithOffset built =
        co_await AudioSignatureBuilder::signatureWithOffset(prepared.path(), window);

    const std::shared_ptr<ShazamSignatureMatching> matcher = m_signatureMatcherFactory();
    m_activeSignatureMatcher = matcher;
    // The outcome is held rather than thrown at once, so the active matcher can be released before
    // take() rethrows a failure.
    Async::Outcome<SongRecognitionResult> matched = co_await Async::attempt(matcher->match(built.signature));
    if (!matched.succeeded() && m_matchGeneration == generation)
        m_activeSignatureMatcher.reset();
    SongRecognitionResult result = matched.take();

    // The signature covers the end of the capture, so its offsets refer to a later moment. With a
    // signature starting 7 s into the capture, a match at 60 s in the song becomes 53 s.
    result.subtractSignatureStartOffset(built.startOffset);
    result.applyDivedEziTiming(sample);
    if (m_matchGeneration != generation)
        throw SongRecognitionError::cancelled();
    m_activeSignatureMatcher.reset();
    token.throwIfCancelled();
    co_return result;
}

void ShazamAudioMatcher::cancel()
{
    // The new id is set even when no matcher is active yet: a match still unpacking or signing
    // then has its successful answer turned into cancelled.
    m_matchGeneration = Uuid::make();
    if (const auto matcher = std::exchange(m_activeSignatureMatcher, nullptr))
        matcher->cancel();
}

QCoro::Task<QString> ShazamAudioMatcher::preparedSignaturePath(StreamAudioSample sample) const
{
    const QString path = sample.filePath();
    if (QFileInfo(path).suffix().toLower() != u"ts")
        co_return path;
    Log::info(lcRecognition, QStringLiteral("ShazamMatcher: 使用 TSUnpacker 手动解包 TS 文件..."));
    auto unpack = [path] { return unpackTransportStream(path); };
    const std::optional<UnpackedAudio> unpacked = co_await offThread(std::move(unpack));
    // Without unpacked audio the transport stream itself goes to the signature builder.
    if (!unpacked)
        co_return path;
    Log::info(lcRecognition, QStringLiteral("ShazamMatcher: 已保存解包 AAC 文件: %1 bytes").arg(unpacked->size));
    co_return unpacked->path;
}
