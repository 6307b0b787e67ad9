#include "Platform/AudioDecoder.h"

#include "OrvaneCore/Support/Log.h"
#include "Platform/AudioDecoderHelper.h"
#include "Platform/OnDemandLibrary.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QProcess>

#include <algorithm>
#include <atomic>
#include <cstring>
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

using Kind = AudioDecodingError::Kind;
using namespace std::chrono_literals;

struct HelperChoice
{
    QString executable;
    std::optional<std::chrono::milliseconds> timeLimit;
};

std::mutex helperMutex;
std::optional<HelperChoice> helperForTesting;

HelperChoice helperChoice()
{
    const std::lock_guard lock(helperMutex);
    if (helperForTesting)
        return *helperForTesting;
    return {OnDemandLibrary::path(QLatin1String(AudioDecoderHelper::programName)), std::nullopt};
}

// How long a helper may take before it is taken for hung: a fixed margin for
// its start (loading FFmpeg's libraries on a busy machine) plus a tenth of the
// audio it may produce, which it decodes many times faster than real time.
// For the whole of a file that length is bounded by the file's size: nothing
// it reads holds a second of audio in under 500 bytes (4 kbit/s).
std::chrono::milliseconds timeLimitFor(const QString &path, const AudioDecoder::Request &request,
                                       const AudioDecoderHelper::FrameLimit &limit)
{
    double seconds = double(limit.frames) / request.sampleRate;
    if (!request.maximumDuration)
        seconds = std::min(seconds, double(QFileInfo(path).size()) / 500.0);
    return 30s + std::chrono::milliseconds(qint64(seconds * 100.0));
}

[[noreturn]] void helperFailed(QProcess &process, const QString &detail)
{
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(-1);
    }
    throw AudioDecodingError(Kind::decodingFailed, QStringLiteral("audio decoder helper: %1").arg(detail));
}

// FFmpeg's warnings, passed on by the helper when asked for, become debug
// lines of the log; the helper's failure detail is returned.
QString readErrorOutput(QProcess &process)
{
    QString detail;
    const QList<QByteArray> lines = process.readAllStandardError().split('\n');
    for (const QByteArray &line : lines) {
        if (line.startsWith(AudioDecoderHelper::logPrefix))
            qCDebug(lcFFmpeg, "%s", line.constData() + std::strlen(AudioDecoderHelper::logPrefix));
        else if (line.startsWith(AudioDecoderHelper::detailPrefix))
            detail = QString::fromUtf8(line.mid(qsizetype(std::strlen(AudioDecoderHelper::detailPrefix))));
    }
    return detail;
}

} // namespace

void AudioDecoderHelper::replaceForTesting(const QString &executable, std::optional<std::chrono::milliseconds> timeLimit)
{
    const std::lock_guard lock(helperMutex);
    if (executable.isEmpty())
        helperForTesting.reset();
    else
        helperForTesting = HelperChoice{executable, timeLimit};
}

DecodedAudio AudioDecoder::decode(const QString &path, const Request &request)
{
    if (!AudioDecoderHelper::isValid(request))
        throw AudioDecodingError(Kind::invalidRequest);
    DecodedAudio result;
    result.sampleRate = request.sampleRate;
    result.channelCount = request.channelCount;
    const AudioDecoderHelper::FrameLimit limit = AudioDecoderHelper::frameLimit(request);
    if (limit.frames == 0)
        return result;

    const HelperChoice helper = helperChoice();
    const QFileInfo helperFile(helper.executable);
    if (!helperFile.isFile() || !helperFile.isExecutable()) {
        static std::atomic_bool reported = false;
        if (!reported.exchange(true))
            Log::warning(lcRecognition, QStringLiteral("Audio cannot be decoded: no decoder program at %1").arg(helper.executable));
        throw AudioDecodingError(Kind::decodingFailed, QStringLiteral("no audio decoder helper at %1").arg(helper.executable));
    }

    QStringList arguments{path, QString::number(request.sampleRate), QString::number(request.channelCount),
                          request.maximumDuration ? QString::number(*request.maximumDuration, 'g', 17)
                                                  : QLatin1String(AudioDecoderHelper::wholeFile)};
    if (lcFFmpeg().isDebugEnabled())
        arguments.append(QLatin1String(AudioDecoderHelper::logArgument));
    const QDeadlineTimer deadline(helper.timeLimit.value_or(timeLimitFor(path, request, limit)));

    QProcess process;
    process.setProgram(helper.executable);
    process.setArguments(arguments);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setReadChannel(QProcess::StandardOutput);
    process.start(QIODevice::ReadOnly);
    if (!process.waitForStarted(int(std::max<qint64>(deadline.remainingTime(), 1))))
        helperFailed(process, process.errorString());

    // The header first, then exactly the samples it announces, read as they
    // come so that the helper's pipe never fills.
    AudioDecoderHelper::Header header{};
    bool haveHeader = false;
    qint64 expectedBytes = 0;
    qint64 receivedBytes = 0;
    while (true) {
        // Once it has ended, all it wrote is already in the process's buffer.
        const bool running = process.state() != QProcess::NotRunning;
        if (!haveHeader && process.bytesAvailable() >= qint64(sizeof header)) {
            process.read(reinterpret_cast<char *>(&header), sizeof header);
            haveHeader = true;
            if (std::memcmp(header.magic, AudioDecoderHelper::headerMagic, sizeof header.magic) != 0
                || header.sampleRate != std::uint32_t(request.sampleRate)
                || header.channelCount != std::uint32_t(request.channelCount))
                helperFailed(process, QStringLiteral("its output does not match the request"));
            if (header.frameCount > std::uint64_t(limit.frames))
                helperFailed(process, QStringLiteral("%1 frames announced, at most %2 allowed")
                                          .arg(header.frameCount)
                                          .arg(limit.frames));
            expectedBytes = qint64(header.frameCount) * request.channelCount * qint64(sizeof(float));
            // One buffer of the announced size (a recognition's is about a
            // megabyte: mapped and unmapped whole), but no more than 64 MB on
            // the helper's word alone; beyond that it grows as samples arrive.
            result.samples.reserve(size_t(std::min<qint64>(expectedBytes, qint64(64) << 20) / qint64(sizeof(float))));
        }
        const qint64 available = haveHeader ? process.bytesAvailable() : 0;
        if (available > 0) {
            if (available > expectedBytes - receivedBytes)
                helperFailed(process, QStringLiteral("more output than the %1 frames announced").arg(header.frameCount));
            // Never more than announced, and no more than arrived.
            result.samples.resize(size_t((receivedBytes + available + qint64(sizeof(float)) - 1) / qint64(sizeof(float))));
            const qint64 read = process.read(reinterpret_cast<char *>(result.samples.data()) + receivedBytes, available);
            if (read < 0)
                helperFailed(process, process.errorString());
            receivedBytes += read;
        }
        if (!running)
            break;
        if (deadline.hasExpired())
            helperFailed(process, QStringLiteral("no end within the time limit; stopped"));
        process.waitForReadyRead(int(std::clamp<qint64>(deadline.remainingTime(), 1, 1000)));
    }

    const QString detail = readErrorOutput(process);
    if (process.exitStatus() == QProcess::CrashExit)
        helperFailed(process, QStringLiteral("crashed"));
    const int code = process.exitCode();
    if (code >= AudioDecoderHelper::failureBase && code <= AudioDecoderHelper::failureBase + int(Kind::tooLong))
        throw AudioDecodingError(Kind(code - AudioDecoderHelper::failureBase), detail);
    if (code != 0)
        helperFailed(process, QStringLiteral("exit code %1 %2").arg(code).arg(detail));
    if (!haveHeader || receivedBytes != expectedBytes)
        helperFailed(process, QStringLiteral("output ended after %1 of %2 bytes").arg(receivedBytes).arg(expectedBytes));
    return result;
}
