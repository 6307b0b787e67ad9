#include "Recognition/AudioSignatureBuilder.h"

#include "OrvaneCore/Recognition/SongRecognitionError.h"
#include "Platform/AudioDecoder.h"

#include <QCoroFuture>
#include <QtConcurrent>

#include <exception>
#include <variant>

namespace AudioSignatureBuilder {

namespace {

using Outcome = std::variant<SignatureWithOffset, std::exception_ptr>;

Outcome build(const QString &path, double maximumDuration, const RecognitionLogger &logger)
{
    try {
        return signatureWithOffsetNow(path, maximumDuration, logger);
    } catch (...) {
        return std::current_exception();
    }
}

} // namespace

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
    QFuture<Outcome> building = QtConcurrent::run(&build, path, maximumDuration, logger);
    const Outcome outcome = co_await building;
    if (const auto *error = std::get_if<std::exception_ptr>(&outcome))
        std::rethrow_exception(*error);
    co_return std::get<SignatureWithOffset>(outcome);
}

} // namespace AudioSignatureBuilder
