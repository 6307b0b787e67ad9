/*
 * Decodes one audio file to interleaved float samples and writes them to standard output behind a
 * header. The arguments become a request, decode pulls the packets of one audio stream through the
 * codec, and Converter resamples and mixes each frame onto the end of a single sample vector until
 * the input ends or the frame limit is reached. Errors are thrown as Failure and become a detail
 * line on standard error plus an exit code. Output starts only after decoding has succeeded, so a
 * failed decode writes no samples.
 */
#include "Platform/AudioDecoderHelper.h"

#include <QFile>
#include <QFileInfo>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <new>

// orvane-audio-decoder: AudioDecoder::decode's work on FFmpeg, in a process
// of its own. Its arguments, output and exit codes are described in
// Platform/AudioDecoderHelper.h.

namespace {

using Kind = AudioDecodingError::Kind;

// Thrown by decode and Converter, caught in main. The kind sets the exit code; the detail is for
// people and may be empty, as it is for tooLong.
struct Failure
{
    Kind kind;
    QString detail;
};

// FFmpeg writes its warnings (a capture's cut edges give hundreds) to
// standard error on its own; they are dropped, or, when the caller asks for
// them (its log shows them), passed on as lines of their own.
void writeFFmpegLine(void *object, int level, const char *format, va_list arguments)
{
    // av_log_format_line2 keeps in this variable whether the next text starts a new line. It is
    // per thread because FFmpeg may log from codec threads.
    thread_local int printPrefix = 1;
    // FFmpeg's levels grow as messages matter less, so this drops everything milder than a
    // warning.
    if (level > AV_LOG_WARNING)
        return;
    char line[1024];
    av_log_format_line2(object, level, format, arguments, line, sizeof line, &printPrefix);
    // Each message must stay on one line behind its prefix, so trailing newlines are cut and inner
    // ones become spaces. A message of newlines alone prints nothing.
    QByteArray text(line);
    while (text.endsWith('\n'))
        text.chop(1);
    if (!text.isEmpty())
        std::fprintf(stderr, "%s%s\n", AudioDecoderHelper::logPrefix, text.replace('\n', ' ').constData());
}

void dropFFmpegLine(void *, int, const char *, va_list)
{
}

// av_strerror fills in a generic text even for a code it does not know, so its result needs no
// check.
QString ffmpegMessage(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return QString::fromUtf8(text);
}

// FFmpeg's closing functions take the address of a pointer and null it. In these deleters that is
// the parameter's own copy, which is why passing its address is enough.
struct FormatCloser
{
    void operator()(AVFormatContext *context) const { avformat_close_input(&context); }
};
struct CodecFreer
{
    void operator()(AVCodecContext *context) const { avcodec_free_context(&context); }
};
struct PacketFreer
{
    void operator()(AVPacket *packet) const { av_packet_free(&packet); }
};
struct FrameFreer
{
    void operator()(AVFrame *frame) const { av_frame_free(&frame); }
};
struct ResamplerFreer
{
    void operator()(SwrContext *context) const { swr_free(&context); }
};

// Captures start in the middle of a frame, where probing guesses badly; the
// extension names the container the capture was written as.
const AVInputFormat *containerFor(const QString &path)
{
    // suffix() is the part after the last dot, so "take.1.MP3" gives "mp3".
    const QString extension = QFileInfo(path).suffix().toLower();
    const char *name = nullptr;
    if (extension == QLatin1String("mp3") || extension == QLatin1String("mpga"))
        name = "mp3";
    else if (extension == QLatin1String("aac") || extension == QLatin1String("adts"))
        name = "aac";
    else if (extension == QLatin1String("m4a") || extension == QLatin1String("mp4") || extension == QLatin1String("m4b"))
        name = "mp4";
    else if (extension == QLatin1String("ogg") || extension == QLatin1String("oga") || extension == QLatin1String("opus"))
        name = "ogg";
    else if (extension == QLatin1String("wav") || extension == QLatin1String("wave"))
        name = "wav";
    else if (extension == QLatin1String("flac"))
        name = "flac";
    else if (extension == QLatin1String("ts"))
        name = "mpegts";
    // With a null result, avformat_open_input falls back to probing the content.
    return name ? av_find_input_format(name) : nullptr;
}

// Turns decoded frames into interleaved float at the requested format; the
// mixing matrix is ours wherever the result is meant to be a plain average
// or a plain copy.
class Converter
{
public:
    // Keeps references to both target and out, so they must outlive the converter; in decode they
    // are the result and its own samples. limitIsError decides whether frames beyond the limit
    // raise tooLong or are cut off.
    Converter(const DecodedAudio &target, std::vector<float> &out, qint64 frameLimit, bool limitIsError)
        : m_target(target)
        , m_out(out)
        , m_frameLimit(frameLimit)
        , m_limitIsError(limitIsError)
    {
    }

    // False once the frame limit has been reached (nothing more is wanted).
    bool convert(const AVFrame *frame)
    {
        // A stream can change format, rate or channel count midway. The old resampler is emptied
        // first so that its held-back samples come before the new ones, and those may already
        // reach the limit.
        if (!m_resampler || !sameInput(frame)) {
            flush();
            if (full())
                return false;
            open(frame);
        }
        // This is an upper bound that includes samples still buffered in the resampler, so append
        // can reserve room before converting.
        const int capacity = swr_get_out_samples(m_resampler.get(), frame->nb_samples);
        if (capacity < 0)
            throw Failure{Kind::decodingFailed, ffmpegMessage(capacity)};
        return append(frame->extended_data, frame->nb_samples, capacity);
    }

    // Rate conversion holds back some samples; converting with null input brings them out. The
    // resampler is then dropped, so a second call does nothing and the next frame opens a new one.
    void flush()
    {
        if (!m_resampler)
            return;
        const int capacity = swr_get_out_samples(m_resampler.get(), 0);
        if (capacity > 0)
            append(nullptr, 0, capacity);
        m_resampler.reset();
    }

    bool full() const { return frames() >= m_frameLimit; }

private:
    // A frame is one sample for each channel: 96 floats in stereo are 48 frames.
    qint64 frames() const { return qint64(m_out.size()) / m_target.channelCount; }

    bool sameInput(const AVFrame *frame) const
    {
        return frame->format == m_inputFormat && frame->sample_rate == m_inputRate
            && frame->ch_layout.nb_channels == m_inputChannels;
    }

    void open(const AVFrame *frame)
    {
        m_inputFormat = frame->format;
        m_inputRate = frame->sample_rate;
        m_inputChannels = frame->ch_layout.nb_channels;
        if (m_inputChannels <= 0 || m_inputRate <= 0)
            throw Failure{Kind::decodingFailed, QStringLiteral("frame without channels or rate")};

        // Some streams state a channel count but no layout. The default layout for that count is
        // used then, for example stereo for two channels.
        AVChannelLayout inputLayout{};
        if (frame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
            av_channel_layout_default(&inputLayout, m_inputChannels);
        else if (av_channel_layout_copy(&inputLayout, &frame->ch_layout) < 0)
            throw Failure{Kind::decodingFailed, QStringLiteral("channel layout")};
        AVChannelLayout outputLayout{};
        av_channel_layout_default(&outputLayout, m_target.channelCount);

        SwrContext *raw = nullptr;
        const int allocated = swr_alloc_set_opts2(&raw, &outputLayout, AV_SAMPLE_FMT_FLT, m_target.sampleRate,
                                                  &inputLayout, AVSampleFormat(m_inputFormat), m_inputRate, 0, nullptr);
        // The resampler has its own copies by now. Both layouts are released before the status
        // check, so a throw there leaks nothing.
        av_channel_layout_uninit(&inputLayout);
        av_channel_layout_uninit(&outputLayout);
        m_resampler.reset(raw);
        if (allocated < 0 || !raw)
            throw Failure{Kind::decodingFailed, ffmpegMessage(allocated)};

        // Mono is the plain average of every channel; a mono source fills
        // both channels of a stereo result unchanged. Other layouts keep the
        // resampler's own mix.
        std::vector<double> matrix;
        // The matrix has one row per output channel and one column per input channel. Six channels
        // to mono give six weights of 1/6; mono to stereo gives two rows of one weight, 1.0.
        if (m_target.channelCount == 1 && m_inputChannels > 1)
            matrix.assign(size_t(m_inputChannels), 1.0 / m_inputChannels);
        else if (m_target.channelCount == 2 && m_inputChannels == 1)
            matrix.assign(2, 1.0);
        if (!matrix.empty()) {
            // The matrix must be set before swr_init, which otherwise builds its own mix. The last
            // argument is the distance between rows, here the input channel count.
            const int status = swr_set_matrix(m_resampler.get(), matrix.data(), m_inputChannels);
            if (status < 0)
                throw Failure{Kind::decodingFailed, ffmpegMessage(status)};
        }
        const int status = swr_init(m_resampler.get());
        if (status < 0)
            throw Failure{Kind::decodingFailed, ffmpegMessage(status)};
    }

    // Converts straight into the end of the output vector: grow by the capacity, convert, then
    // shrink to what was produced. With 2,000 stereo floats present, a capacity of 1,100 and 1,024
    // frames produced, the size goes to 4,200 and back to 4,048. Returns false once the limit is
    // reached.
    bool append(const uint8_t *const *input, int inputFrames, int capacity)
    {
        const size_t before = m_out.size();
        m_out.resize(before + size_t(capacity) * size_t(m_target.channelCount));
        // Taken after the resize, which may move the storage. Interleaved output is a single
        // plane, so one pointer suffices.
        auto *destination = reinterpret_cast<uint8_t *>(m_out.data() + before);
        const int produced = swr_convert(m_resampler.get(), &destination, capacity,
                                         const_cast<const uint8_t **>(input), inputFrames);
        if (produced < 0) {
            m_out.resize(before);
            throw Failure{Kind::decodingFailed, ffmpegMessage(produced)};
        }
        m_out.resize(before + size_t(produced) * size_t(m_target.channelCount));
        // With a limit of 48,000 and 48,100 frames present, this either throws tooLong or cuts the
        // last 100 frames.
        if (frames() >= m_frameLimit) {
            if (m_limitIsError && frames() > m_frameLimit)
                throw Failure{Kind::tooLong, {}};
            m_out.resize(size_t(m_frameLimit) * size_t(m_target.channelCount));
            return false;
        }
        return true;
    }

    const DecodedAudio &m_target;
    std::vector<float> &m_out;
    qint64 m_frameLimit;
    bool m_limitIsError;
    std::unique_ptr<SwrContext, ResamplerFreer> m_resampler;
    int m_inputFormat = -1;
    int m_inputRate = 0;
    int m_inputChannels = 0;
};

DecodedAudio decode(const QString &path, const AudioDecoder::Request &request)
{
    DecodedAudio result;
    result.sampleRate = request.sampleRate;
    result.channelCount = request.channelCount;

    // A limit of zero returns an empty result before the path is looked at, so even a missing file
    // is no error then.
    const auto [frameLimit, limitIsError] = AudioDecoderHelper::frameLimit(request);
    if (frameLimit == 0)
        return result;

    // avformat_open_input also accepts URLs and other protocols; this check admits only an
    // existing regular file.
    if (!QFileInfo(path).isFile())
        throw Failure{Kind::cannotOpen, path};

    AVFormatContext *rawFormat = nullptr;
    const QByteArray encodedPath = QFile::encodeName(path);
    // On failure FFmpeg frees the context itself, so ownership is taken only after the check.
    int status = avformat_open_input(&rawFormat, encodedPath.constData(), containerFor(path), nullptr);
    if (status < 0)
        throw Failure{Kind::cannotOpen, ffmpegMessage(status)};
    std::unique_ptr<AVFormatContext, FormatCloser> format(rawFormat);

    status = avformat_find_stream_info(format.get(), nullptr);
    if (status < 0)
        throw Failure{Kind::noAudioStream, ffmpegMessage(status)};

    const AVCodec *codec = nullptr;
    const int streamIndex = av_find_best_stream(format.get(), AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    if (streamIndex < 0 || !codec)
        throw Failure{Kind::noAudioStream, ffmpegMessage(streamIndex)};

    std::unique_ptr<AVCodecContext, CodecFreer> decoder(avcodec_alloc_context3(codec));
    if (!decoder)
        throw Failure{Kind::decodingFailed, QStringLiteral("out of memory")};
    // Copies the container's stream parameters, including any codec setup data, into the decoder;
    // this has to happen before the codec is opened.
    status = avcodec_parameters_to_context(decoder.get(), format->streams[streamIndex]->codecpar);
    if (status >= 0)
        status = avcodec_open2(decoder.get(), codec, nullptr);
    if (status < 0)
        throw Failure{Kind::noAudioStream, ffmpegMessage(status)};

    std::unique_ptr<AVPacket, PacketFreer> packet(av_packet_alloc());
    std::unique_ptr<AVFrame, FrameFreer> frame(av_frame_alloc());
    if (!packet || !frame)
        throw Failure{Kind::decodingFailed, QStringLiteral("out of memory")};

    Converter converter(result, result.samples, frameLimit, limitIsError);
    int rejectedPackets = 0;
    int lastError = 0;
    bool wanted = true;

    // Drains the decoder; returns false once no more audio is wanted.
    auto receiveFrames = [&]() {
        // One packet can yield several frames, so this reads until the decoder wants more input
        // (EAGAIN) or is fully drained (EOF). Both return true, because true means that decoding
        // should go on.
        while (true) {
            const int received = avcodec_receive_frame(decoder.get(), frame.get());
            if (received == AVERROR(EAGAIN) || received == AVERROR_EOF)
                return true;
            if (received < 0) {
                // A damaged frame (typical at a capture's cut edges): skip it.
                ++rejectedPackets;
                // Remembered for the final check, which reports it only if no samples came out at
                // all.
                lastError = received;
                return true;
            }
            const bool more = converter.convert(frame.get());
            av_frame_unref(frame.get());
            if (!more)
                return false;
        }
    };

    while (wanted) {
        status = av_read_frame(format.get(), packet.get());
        if (status < 0)
            break; // end of file, or a read error after which nothing more can be had
        // Packets of other streams, such as cover art, are skipped but still released below.
        if (packet->stream_index == streamIndex) {
            const int sent = avcodec_send_packet(decoder.get(), packet.get());
            // A rejected packet is counted and decoding continues. EAGAIN is left out of the count
            // because it says that frames must be taken first, not that the data is bad.
            if (sent < 0 && sent != AVERROR(EAGAIN)) {
                ++rejectedPackets;
                lastError = sent;
            }
            wanted = receiveFrames();
        }
        // av_read_frame hands over a reference with each packet, which would leak if it were not
        // released before the next read.
        av_packet_unref(packet.get());
    }
    // A null packet tells the decoder that the input has ended, so it gives out the frames it was
    // still holding. Skipped when the limit has already been reached.
    if (wanted) {
        avcodec_send_packet(decoder.get(), nullptr);
        wanted = receiveFrames();
    }
    // Must follow the decoder's draining, since those last frames still pass through the
    // resampler.
    if (wanted)
        converter.flush();

    // Damage is tolerated as long as some audio came out. A stream with no samples and no rejected
    // data returns an empty result as a success.
    if (result.samples.empty() && rejectedPackets > 0)
        throw Failure{Kind::decodingFailed, ffmpegMessage(lastError)};
    return result;
}

// The count includes the program name, so the path is arguments[1]. On false, the request may be
// partly filled in and must not be used.
bool parseRequest(const QStringList &arguments, AudioDecoder::Request &request, bool &log)
{
    if (arguments.size() != 5 && arguments.size() != 6)
        return false;
    // durationRead starts as true because the whole-file argument involves no number to parse.
    bool rateRead = false, channelsRead = false, durationRead = true;
    request.sampleRate = arguments[2].toInt(&rateRead);
    request.channelCount = arguments[3].toInt(&channelsRead);
    if (arguments[4] == QLatin1String(AudioDecoderHelper::wholeFile))
        request.maximumDuration.reset();
    else
        request.maximumDuration = arguments[4].toDouble(&durationRead);
    // A sixth argument is accepted only if it is the log argument; anything else makes the request
    // invalid.
    log = arguments.size() == 6 && arguments[5] == QLatin1String(AudioDecoderHelper::logArgument);
    return rateRead && channelsRead && durationRead && (arguments.size() == 5 || log)
        && AudioDecoderHelper::isValid(request);
}

// fwrite may take fewer bytes than asked, so the rest is offered again. A size of zero succeeds
// without touching the pointer, which covers an empty sample vector.
bool writeAll(const void *data, size_t size)
{
    const auto *bytes = static_cast<const char *>(data);
    while (size > 0) {
        const size_t written = std::fwrite(bytes, 1, size, stdout);
        if (written == 0)
            return false; // the caller has gone (EPIPE) or the pipe broke
        bytes += written;
        size -= written;
    }
    return true;
}

// simplified() folds line breaks and runs of spaces, keeping the detail on one line. The exit code
// is computed from the value of kind, so reordering that enumeration changes the codes the caller
// sees.
int fail(Kind kind, const QString &detail)
{
    std::fprintf(stderr, "%s%s\n", AudioDecoderHelper::detailPrefix,
                 detail.simplified().toUtf8().constData());
    return AudioDecoderHelper::failureBase + int(kind);
}

} // namespace

int main(int argc, char *argv[])
{
    QStringList arguments;
    // decodeName is the counterpart of the encodeName that decode applies before opening the file.
    for (int i = 0; i < argc; ++i)
        arguments.append(QFile::decodeName(argv[i]));
    AudioDecoder::Request request;
    bool log = false;
    if (!parseRequest(arguments, request, log))
        return fail(Kind::invalidRequest, QStringLiteral("arguments: path rate channels seconds|- [%1]")
                                              .arg(QLatin1String(AudioDecoderHelper::logArgument)));
    // Installed before decode makes its first FFmpeg call, so messages from opening the file are
    // handled too.
    av_log_set_callback(log ? writeFFmpegLine : dropFFmpegLine);

    DecodedAudio audio;
    try {
        audio = decode(arguments[1], request);
    } catch (const Failure &failure) {
        return fail(failure.kind, failure.detail);
    } catch (const std::bad_alloc &) {
        return fail(Kind::decodingFailed, QStringLiteral("out of memory"));
    }

    AudioDecoderHelper::Header header{};
    std::memcpy(header.magic, AudioDecoderHelper::headerMagic, sizeof header.magic);
    header.sampleRate = std::uint32_t(audio.sampleRate);
    header.channelCount = std::uint32_t(audio.channelCount);
    // Counts frames, not floats: 88,200 stereo samples are 44,100 frames.
    header.frameCount = std::uint64_t(audio.samples.size()) / std::uint64_t(audio.channelCount);
    // Header and samples go out as they lie in memory, so the reader must share their layout and
    // byte order. The explicit flush brings a late write error to light while the exit code can
    // still report it.
    if (!writeAll(&header, sizeof header) || !writeAll(audio.samples.data(), audio.samples.size() * sizeof(float))
        || std::fflush(stdout) != 0)
        return fail(Kind::decodingFailed, QStringLiteral("standard output: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
    return 0;
}
