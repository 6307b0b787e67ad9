#include "Recognition/AudioSignatureBuilder.h"

#include "OrvaneCore/Recognition/SongRecognitionError.h"
#include "OrvaneCore/Support/OffThread.h"
#include "Platform/AudioDecoder.h"

#include <exception>
#include <memory>

namespace AudioSignatureBuilder {

SignatureWithOffset signatureWithOffsetNow(const QString &path, double maximumDuration, const RecognitionLogger &logger)
{
    logger(QStringLiteral("ShazamMatcher: 尝试使用 AudioDecoder 读取..."));
    DecodedAudio audio;
    try {
        audio = AudioDecoder::decode(path, AudioDecoder::Request{AudioSignature::sampleRate, 1, std::nullopt});
    } catch (const AudioDecodingError &error) {
        if (error.kind() == AudioDecodingError::Kind::noAudioStream)
            throw SongRecognitionError::matchingFailed(QStringLiteral("轨道加载失败或无音频轨"));
        throw;
    }
    const qint64 frames = audio.frameCount();
    if (frames <= 0)
        throw SongRecognitionError::matchingFailed(QStringLiteral("无法创建输出缓冲区"));
    logger(QStringLiteral("ShazamMatcher: 读取音频文件完成，实际时长: ") + QString::number(audio.duration()) + u's');

    const qint64 keep = qint64(double(audio.sampleRate) * maximumDuration);
    SignatureWithOffset result;
    qint64 first = 0;
    if (keep >= 0 && keep < frames) {
        result.startOffset = double(frames - keep) / audio.sampleRate;
        first = frames - keep;
    }
    const qint64 count = frames - first;
    logger(QStringLiteral("ShazamMatcher: 音频准备完成，帧数: %1").arg(count));
    result.signature = AudioSignatureGenerator::signature(audio.samples.data() + first, qsizetype(count));
    return result;
}

QCoro::Task<SignatureWithOffset> signatureWithOffset(QString path, double maximumDuration, RecognitionLogger logger)
{
    // The work runs on a pool thread; the caller's logger belongs to the
    // calling thread. Collect the lines there and hand them over here, in
    // order, once the work has ended (also when it failed).
    auto lines = std::make_shared<QStringList>();
    const RecognitionLogger collect([lines](const QString &line) { lines->append(line); });
    // GCC 12 destroys a lambda's captures twice when the lambda is a
    // temporary inside a co_await expression: name it first.
    auto build = [path, maximumDuration, collect] { return signatureWithOffsetNow(path, maximumDuration, collect); };
    std::exception_ptr failure;
    SignatureWithOffset result;
    try {
        result = co_await offThread(std::move(build));
    } catch (...) {
        failure = std::current_exception();
    }
    for (const QString &line : std::as_const(*lines))
        logger(line);
    if (failure)
        std::rethrow_exception(failure);
    co_return result;
}

} // namespace AudioSignatureBuilder
