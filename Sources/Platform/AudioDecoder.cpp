#include "Platform/AudioDecoder.h"

#include "OrvaneCore/Support/Log.h"
#include "Platform/OnDemandLibrary.h"

#include <QLibrary>
#include <QScopeGuard>

#include <mutex>
#include <utility>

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
using ClosingFunction = void (*)();

// FFmpeg, with the ninety-odd codec and network libraries it pulls in, is in
// the library OrvaneFFmpegDecoder (Sources/FFmpegDecoder), open while
// decodings run and closed after the last: most runs never decode a file,
// and those that do (a recognition) decode a few seconds of audio now and
// then, while the open libraries keep some 18 MB resident.
class DecoderLibrary
{
public:
    // The decode function, the library kept open until the matching
    // release(); null when it cannot be opened (logged once).
    static DecodeFunction acquire()
    {
        DecoderLibrary &shared = instance();
        const std::lock_guard lock(shared.m_mutex);
        if (shared.m_users == 0 && !shared.open())
            return nullptr;
        ++shared.m_users;
        return shared.m_decode;
    }

    static void release()
    {
        DecoderLibrary &shared = instance();
        const std::lock_guard lock(shared.m_mutex);
        if (--shared.m_users > 0)
            return;
        if (shared.m_closing)
            shared.m_closing();
        shared.m_library.unload();
        shared.m_decode = nullptr;
        shared.m_closing = nullptr;
    }

private:
    static DecoderLibrary &instance()
    {
        static DecoderLibrary library;
        return library;
    }

    bool open()
    {
        m_decode = reinterpret_cast<DecodeFunction>(m_library.resolve("orvaneDecodeAudio"));
        m_closing = reinterpret_cast<ClosingFunction>(m_library.resolve("orvaneDecoderClosing"));
        if (m_decode)
            return true;
        if (!std::exchange(m_reportedFailure, true))
            Log::warning(lcRecognition, QStringLiteral("Audio cannot be decoded: %1").arg(m_library.errorString()));
        m_library.unload();
        return false;
    }

    std::mutex m_mutex;
    QLibrary m_library{OnDemandLibrary::path(QStringLiteral(ORVANE_FFMPEG_DECODER_FILE))};
    int m_users = 0;
    DecodeFunction m_decode = nullptr;
    ClosingFunction m_closing = nullptr;
    bool m_reportedFailure = false;
};

} // namespace

DecodedAudio AudioDecoder::decode(const QString &path, const Request &request)
{
    const DecodeFunction decode = DecoderLibrary::acquire();
    if (!decode)
        throw AudioDecodingError(AudioDecodingError::Kind::cannotOpen, QStringLiteral("no FFmpeg decoder library"));
    const auto release = qScopeGuard([] { DecoderLibrary::release(); });
    try {
        return decode(path, request);
    } catch (const AudioDecodingError &error) {
        // Thrown by the library's code: a copy made here outlives it.
        throw AudioDecodingError(error.kind(), error.detail());
    }
}
