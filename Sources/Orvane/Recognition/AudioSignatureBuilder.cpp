#include "Recognition/AudioSignatureBuilder.h"

#include "OrvaneCore/Recognition/SongRecognitionError.h"
#include "OrvaneCore/Support/Log.h"
#include "OrvaneCore/Support/OffThread.h"
#include "Platform/AudioDecoder.h"


namespace AudioSignatureBuilder {

SignatureWithOffset signatureWithOffsetNow(const QString &path, double maximumDuration)
{
    Log::info(lcRecognition, QStringLiteral("ShazamMatcher: 尝试使用 AudioDecoder 读取..."));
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
    Log::info(lcRecognition, QStringLiteral("ShazamMatcher: 读取音频文件完成，实际时长: ") + QString::number(audio.duration()) + u's');

    const qint64 keep = qint64(double(audio.sampleRate) * maximumDuration);
    SignatureWithOffset result;
    qint64 first = 0;
    if (keep >= 0 && keep < frames) {
        result.startOffset = double(frames - keep) / audio.sampleRate;
        first = frames - keep;
    }
    const qint64 count = frames - first;
    Log::info(lcRecognition, QStringLiteral("ShazamMatcher: 音频准备完成，帧数: %1").arg(count));
    result.signature = AudioSignatureGenerator::signature(audio.samples.data() + first, qsizetype(count));
    return result;
}

QCoro::Task<SignatureWithOffset> signatureWithOffset(QString path, double maximumDuration)
{
    // Decoding and signing run on a pool thread; its lines go to the log
    // from there, all before the result comes back.
    // GCC 12 destroys a lambda's captures twice when the lambda is a
    // temporary inside a co_await expression: name it first.
    auto build = [path, maximumDuration] { return signatureWithOffsetNow(path, maximumDuration); };
    co_return co_await offThread(std::move(build));
}

} // namespace AudioSignatureBuilder
