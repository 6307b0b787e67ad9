#include "Platform/AudioDecoder.h"

#include "OrvaneCore/Support/Log.h"
#include "Platform/OnDemandLibrary.h"

#include <QLibrary>

qint64 DecodedAudio::frameCount() const
{
    return channelCount > 0 ? qint64(samples.size()) / channelCount : 0;
}

double DecodedAudio::duration() const
{
    return sampleRate > 0 ? double(frameCount()) / sampleRate : 0.0;
}

AudioDecodingError::AudioDecodingError(Kind kind, QString detail)
    : m_kind(kind)
    , m_detail(std::move(detail))
{
}

QString AudioDecodingError::description() const
{
    switch (m_kind) {
    case Kind::invalidRequest:
        return QStringLiteral("不支持的音频输出格式");
    case Kind::cannotOpen:
        return QStringLiteral("无法打开音频文件");
    case Kind::noAudioStream:
        return QStringLiteral("文件中没有可读取的音频");
    case Kind::decodingFailed:
        return QStringLiteral("音频解码失败");
    case Kind::tooLong:
        return QStringLiteral("音频文件过长");
    }
    return QStringLiteral("音频解码失败");
}

namespace {

using DecodeFunction = DecodedAudio (*)(const QString &path, const AudioDecoder::Request &request);

// FFmpeg, with the ninety-odd codec and network libraries it pulls in, is in
// the library OrvaneFFmpegDecoder (Sources/FFmpegDecoder), opened with the
// first decoding: most runs never decode a file. Null when it cannot be
// opened (logged once).
DecodeFunction decodeFunction()
{
    static const DecodeFunction function = []() -> DecodeFunction {
        QLibrary library(OnDemandLibrary::path(QStringLiteral(ORVANE_FFMPEG_DECODER_FILE)));
        const auto found = reinterpret_cast<DecodeFunction>(library.resolve("orvaneDecodeAudio"));
        if (!found)
            Log::warning(lcRecognition, QStringLiteral("Audio cannot be decoded: %1").arg(library.errorString()));
        return found;
    }();
    return function;
}

} // namespace

DecodedAudio AudioDecoder::decode(const QString &path, const Request &request)
{
    const DecodeFunction decode = decodeFunction();
    if (!decode)
        throw AudioDecodingError(AudioDecodingError::Kind::cannotOpen, QStringLiteral("no FFmpeg decoder library"));
    return decode(path, request);
}
