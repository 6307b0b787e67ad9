/*
 * Encodes synthetic songs and sines into temporary files, decodes them through AudioDecoder and
 * compares length, level, channels and waveform with what went in. Decoding runs in a separate
 * helper program that sends a header and then float samples, so the later tests replace that
 * helper with shell scripts to try broken answers, crashes and hangs. The replaced helper, the
 * message handler and the logging rules belong to the whole process; the tests that change them
 * restore them through scope guards, or later tests would run with them.
 */
#include "Platform/AudioDecoder.h"
#include "Platform/AudioDecoderHelper.h"
#include "Support/AudioFixture.h"
#include "Support/MappedLibraries.h"
#include "Support/OutputCapture.h"
#include "Support/SyntheticSong.h"
#include "Support/TempFolder.h"
#include "Support/TestMain.h"

#include <QLoggingCategory>
#include <QMutex>
#include <QScopeGuard>
#include <QtTest>

#include <cmath>
#include <cstring>
#include <future>
#include <numbers>

using TestSupport::SyntheticSong;
namespace AudioFixture = TestSupport::AudioFixture;

namespace {

constexpr int songRate = SyntheticSong::sampleRate;

// The squares are summed in double, because a float sum over many thousands of samples would lose
// the small ones. No samples count as silence instead of dividing by zero.
double rms(const std::vector<float> &samples)
{
    double sum = 0;
    for (float sample : samples)
        sum += double(sample) * sample;
    return samples.empty() ? 0 : std::sqrt(sum / double(samples.size()));
}

// Samples are interleaved, so one channel is every `channels`-th value. With two channels, channel
// 1 and 100 skipped frames the loop reads 201, 203, 205 and so on. If nothing is left after the
// skip the result is 0.
float peak(const std::vector<float> &samples, int channels, int channel, qsizetype skipFrames)
{
    float result = 0;
    for (size_t i = size_t(skipFrames * channels + channel); i < samples.size(); i += size_t(channels))
        result = std::max(result, std::abs(samples[i]));
    return result;
}

// Two channels of sines at 440 Hz with the given amplitudes (a negative
// amplitude is the sine in opposite phase).
std::vector<float> stereoSine(double seconds, int rate, double left, double right)
{
    // A fractional frame is cut off, and each frame then takes two neighbouring samples, left
    // first.
    const auto frames = size_t(seconds * rate);
    std::vector<float> samples(frames * 2);
    for (size_t i = 0; i < frames; ++i) {
        const double value = std::sin(2 * std::numbers::pi * 440 * double(i) / rate);
        samples[2 * i] = float(left * value);
        samples[2 * i + 1] = float(right * value);
    }
    return samples;
}

// Without a maximum the whole file is decoded; a maximum of 0 is a real limit and yields no
// frames.
AudioDecoder::Request request(int rate, int channels, std::optional<double> maximum = std::nullopt)
{
    AudioDecoder::Request result;
    result.sampleRate = rate;
    result.channelCount = channels;
    result.maximumDuration = maximum;
    return result;
}

// Normalised correlation between one second of `original` (from 1 s on) and
// `decoded`, at the best lag within ±range (codecs add a little delay).
double bestCorrelation(const std::vector<float> &original, const std::vector<float> &decoded, int range)
{
    // Starting one second in skips the onset of the codec and leaves room for negative lags:
    // `range` must not exceed songRate, or the index i + lag would fall below zero.
    const qsizetype first = songRate;
    const qsizetype length = songRate;
    // The original must reach the end of the window and the decoded song a further `range` frames.
    // A song that is too short scores 0, which fails every threshold in use.
    if (qsizetype(original.size()) < first + length || qsizetype(decoded.size()) < first + length + range)
        return 0;
    double best = 0;
    for (int lag = -range; lag <= range; ++lag) {
        double ab = 0, aa = 0, bb = 0;
        for (qsizetype i = first; i < first + length; ++i) {
            const double x = original[size_t(i)];
            const double y = decoded[size_t(i + lag)];
            ab += x * y;
            // Dividing by both energies takes the level out of the result: a copy at half volume
            // still scores 1, so only the shape of the wave counts.
            aa += x * x;
            bb += y * y;
        }
        // A silent window has no energy and would divide by zero. As `best` starts at 0, a wave in
        // opposite phase scores 0 and not -1.
        if (aa > 0 && bb > 0)
            best = std::max(best, ab / std::sqrt(aa * bb));
    }
    return best;
}

// What a decoder helper writes: its header announcing `frames`, then
// `written` frames of the samples 0, 0.25, 0.5, ...
QByteArray pcm(quint32 rate, quint32 channels, quint64 frames, quint64 written)
{
    // Value initialisation clears the header before its fields are filled in.
    AudioDecoderHelper::Header header{};
    std::memcpy(header.magic, AudioDecoderHelper::headerMagic, sizeof header.magic);
    header.sampleRate = rate;
    header.channelCount = channels;
    // The announced count is independent of the samples appended below, which lets a row build an
    // answer that contradicts its own header.
    header.frameCount = frames;
    QByteArray bytes(reinterpret_cast<const char *>(&header), sizeof header);
    for (quint64 i = 0; i < written * channels; ++i) {
        // Multiples of a quarter are exact in float, so helperFailures can compare the decoded
        // samples with ==.
        const float sample = float(i) * 0.25f;
        bytes.append(reinterpret_cast<const char *>(&sample), sizeof sample);
    }
    return bytes;
}

// Messages of the "orvane.ffmpeg" category, from any thread.
QMutex ffmpegMessagesMutex;
// Guarded by the mutex above, since a message handler is called on whichever thread logs.
QList<std::pair<QtMsgType, QString>> ffmpegMessages;

// Takes the place of Qt's own handler, so while it is installed messages of other categories are
// dropped and not printed.
void collectFFmpegMessages(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (qstrcmp(context.category, "orvane.ffmpeg") != 0)
        return;
    const QMutexLocker lock(&ffmpegMessagesMutex);
    ffmpegMessages.append({type, message});
}

} // namespace

class AudioDecoderTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Every capture format decodes to the whole song, at the requested rate,
    // and sounds like the song (correlated with the original mix).
    void decodesEachFormat_data()
    {
        QTest::addColumn<QString>("extension");
        QTest::addColumn<double>("minimumCorrelation");

        // Lossless formats must return nearly the same wave. Lossy ones only have to resemble it,
        // so their threshold is lower but still far above what an unrelated or garbled signal
        // would reach.
        QTest::newRow("wav") << "wav" << 0.99;
        QTest::newRow("flac") << "flac" << 0.99;
        QTest::newRow("mp3") << "mp3" << 0.8;
        QTest::newRow("adts aac") << "aac" << 0.8;
        QTest::newRow("m4a") << "m4a" << 0.8;
        QTest::newRow("ogg vorbis") << "ogg" << 0.8;
        QTest::newRow("ogg opus") << "opus" << 0.8;
        QTest::newRow("mpeg-ts") << "ts" << 0.8;
    }

    void decodesEachFormat()
    {
        QFETCH(QString, extension);
        QFETCH(double, minimumCorrelation);

        TestSupport::TempFolder folder;
        // Four seconds leave enough after the skipped first second for the correlation window and
        // its largest lag.
        const auto song = SyntheticSong(11).renderStereo(4.0);
        const QString path = folder.filePath(QStringLiteral("song.") + extension);
        AudioFixture::encode(song, songRate, 2, path, 128);

        const DecodedAudio audio = AudioDecoder::decode(path, request(22050, 1));
        QCOMPARE(audio.sampleRate, 22050);
        QCOMPARE(audio.channelCount, 1);
        // Codecs work in whole frames and may add padding, so the length is only right to within a
        // tenth of a second.
        QVERIFY2(std::abs(audio.duration() - 4.0) < 0.1, qPrintable(QString::number(audio.duration())));

        // Decoded a second time at the rate of the song, because bestCorrelation compares sample
        // by sample and needs both sides at one rate.
        const DecodedAudio reference = AudioDecoder::decode(path, request(songRate, 1));
        const auto original = AudioFixture::mixToMono(song);
        QVERIFY(bestCorrelation(original, reference.samples, 3000) >= minimumCorrelation);
    }

    // Stereo to mono is the plain average of the channels; mono to stereo
    // copies the channel unchanged.
    void mixesChannels_data()
    {
        QTest::addColumn<double>("left");
        QTest::addColumn<double>("right");
        QTest::addColumn<int>("channels");
        QTest::addColumn<double>("expectedLeft");
        QTest::addColumn<double>("expectedRight");

        // (0.8 + 0) / 2 = 0.4: the silent channel halves the level. For one output channel the
        // last column is not looked at.
        QTest::newRow("one channel silent") << 0.8 << 0.0 << 1 << 0.4 << 0.0;
        QTest::newRow("channels equal") << 0.5 << 0.5 << 1 << 0.5 << 0.0;
        // (0.6 - 0.6) / 2 = 0. An average of magnitudes would give 0.6 instead.
        QTest::newRow("opposite phase cancels") << 0.6 << -0.6 << 1 << 0.0 << 0.0;
        QTest::newRow("stereo kept") << 0.8 << 0.2 << 2 << 0.8 << 0.2;
        // The sign only marks a mono file; the test takes the absolute value as the number of
        // channels to request.
        QTest::newRow("mono to stereo copies") << 0.5 << 0.0 << -2 << 0.5 << 0.5;
    }

    void mixesChannels()
    {
        QFETCH(double, left);
        QFETCH(double, right);
        QFETCH(int, channels);
        QFETCH(double, expectedLeft);
        QFETCH(double, expectedRight);

        TestSupport::TempFolder folder;
        const QString path = folder.filePath(QStringLiteral("sine.wav"));
        // channels -2: the file is mono (its only channel is `left`).
        if (channels == -2) {
            auto mono = AudioFixture::mixToMono(stereoSine(1.0, songRate, left, left));
            AudioFixture::encode(mono, songRate, 1, path);
        } else {
            AudioFixture::encode(stereoSine(1.0, songRate, left, right), songRate, 2, path);
        }
        const int outputChannels = std::abs(channels);
        const DecodedAudio audio = AudioDecoder::decode(path, request(songRate, outputChannels));
        QCOMPARE(audio.channelCount, outputChannels);
        // File and request share one rate, so one second gives exactly songRate frames with no
        // allowance for resampling.
        QCOMPARE(audio.frameCount(), qint64(songRate));
        // The first 100 frames are skipped so that an irregular start cannot set the peak. The
        // peak is a magnitude, so it does not show the phase.
        QVERIFY(std::abs(peak(audio.samples, outputChannels, 0, 100) - expectedLeft) < 0.005);
        if (outputChannels == 2)
            QVERIFY(std::abs(peak(audio.samples, 2, 1, 100) - expectedRight) < 0.005);
    }

    void resamplesToTheRequestedLength_data()
    {
        QTest::addColumn<int>("fileRate");
        QTest::addColumn<int>("requestedRate");

        QTest::newRow("48 kHz to 44.1 kHz") << 48000 << 44100;
        QTest::newRow("48 kHz to 16 kHz") << 48000 << 16000;
        QTest::newRow("44.1 kHz to 48 kHz") << 44100 << 48000;
        QTest::newRow("22.05 kHz to 44.1 kHz") << 22050 << 44100;
        QTest::newRow("same rate") << 44100 << 44100;
    }

    void resamplesToTheRequestedLength()
    {
        QFETCH(int, fileRate);
        QFETCH(int, requestedRate);

        TestSupport::TempFolder folder;
        const QString path = folder.filePath(QStringLiteral("tone.wav"));
        // Both channels are equal, so the mix to mono keeps the amplitude of 0.5. The level check
        // at the end then measures the resampler alone: a sine of 0.5 has an RMS of 0.5 / √2,
        // about 0.354.
        AudioFixture::encode(stereoSine(2.0, fileRate, 0.5, 0.5), fileRate, 2, path);
        const DecodedAudio audio = AudioDecoder::decode(path, request(requestedRate, 1));
        // Two seconds at 44100 Hz should be 88200 frames. Two frames of slack cover rounding of
        // the rate ratio, but not a tail left behind in the resampler.
        QVERIFY2(std::abs(audio.frameCount() - 2 * requestedRate) <= 2, qPrintable(QString::number(audio.frameCount())));
        // The tone keeps its level through the resampler.
        QVERIFY(std::abs(rms(audio.samples) - 0.5 / std::sqrt(2.0)) < 0.01);
    }

    // Only the first seconds are decoded, exactly that many frames, and they
    // are the same frames a whole decode begins with.
    void decodesTheFirstSeconds_data()
    {
        QTest::addColumn<QString>("extension");
        QTest::addColumn<double>("maximum");
        QTest::addColumn<qint64>("expectedFrames");

        // Frames are counted at the requested 16 kHz and not at the rate of the file: 2.5 × 16000
        // = 40000, and 7.25 × 16000 = 116000 in the next row.
        QTest::newRow("mp3, 2.5 s of 10 s") << "mp3" << 2.5 << qint64(40000);
        QTest::newRow("aac, 7.25 s of 10 s") << "aac" << 7.25 << qint64(116000);
        QTest::newRow("wav, more than the file") << "wav" << 60.0 << qint64(160000);
        // Zero must mean nothing, not "no limit".
        QTest::newRow("wav, zero seconds") << "wav" << 0.0 << qint64(0);
    }

    void decodesTheFirstSeconds()
    {
        QFETCH(QString, extension);
        QFETCH(double, maximum);
        QFETCH(qint64, expectedFrames);

        TestSupport::TempFolder folder;
        const QString path = folder.filePath(QStringLiteral("song.") + extension);
        AudioFixture::encode(SyntheticSong(12).renderStereo(10.0), songRate, 2, path, 128);

        const DecodedAudio first = AudioDecoder::decode(path, request(16000, 1, maximum));
        const DecodedAudio whole = AudioDecoder::decode(path, request(16000, 1));
        // In the 60-second row the limit lies beyond the end, so the file itself decides the
        // length, and the result may not exceed what a whole decode gives.
        if (extension == QLatin1String("wav"))
            QCOMPARE(first.frameCount(), std::min(expectedFrames, whole.frameCount()));
        else
            QCOMPARE(first.frameCount(), expectedFrames);
        // Exact equality of floats: the limit may only stop the output early, not change how the
        // frames before it are decoded, mixed or resampled. With zero frames this holds trivially.
        QVERIFY(std::equal(first.samples.begin(), first.samples.end(), whole.samples.begin()));
    }

    // Captures begin in the middle of a frame: the container follows the
    // extension and decoding starts at the first whole frame.
    void decodesCapturesStartingMidFrame_data()
    {
        QTest::addColumn<QString>("extension");
        QTest::addColumn<int>("kbps");

        QTest::newRow("mp3 128 kbit/s") << "mp3" << 128;
        // At 32 kbit/s the same cut removes four times as much sound as at 128: about a quarter of
        // a second instead of 0.06.
        QTest::newRow("mp3 32 kbit/s") << "mp3" << 32;
        QTest::newRow("adts aac") << "aac" << 96;
    }

    void decodesCapturesStartingMidFrame()
    {
        QFETCH(QString, extension);
        QFETCH(int, kbps);

        TestSupport::TempFolder folder;
        const QString whole = folder.filePath(QStringLiteral("whole.") + extension);
        AudioFixture::encode(SyntheticSong(13).renderStereo(8.0), songRate, 2, whole, kbps);
        QFile file(whole);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        // An odd number of bytes, meant to land inside a frame, so the decoder has to search for
        // the next frame start.
        const qsizetype cut = 1001;
        const QString capture = folder.write(QStringLiteral("capture.") + extension, bytes.mid(cut));

        const DecodedAudio audio = AudioDecoder::decode(capture, request(songRate, 1));
        // Bytes stand for time at a steady bit rate. For 8 seconds at 32 kbit/s, about 32000
        // bytes, cutting 1001 leaves roughly 7.75 seconds. The tolerance covers the broken first
        // frame and codec padding.
        const double expected = 8.0 * double(bytes.size() - cut) / double(bytes.size());
        QVERIFY2(std::abs(audio.duration() - expected) < 0.3,
                 qPrintable(QStringLiteral("%1 s, expected about %2 s").arg(audio.duration()).arg(expected)));
        // A decoder that lost its place could return the right length filled with silence.
        QVERIFY(rms(audio.samples) > 0.05);
    }

    void refusesWhatItCannotRead_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content"); // null: the path does not exist
        QTest::addColumn<int>("rate");
        QTest::addColumn<int>("channels");
        QTest::addColumn<int>("kind");

        using Kind = AudioDecodingError::Kind;
        QTest::newRow("missing file") << "missing.mp3" << QByteArray() << 44100 << 1 << int(Kind::cannotOpen);
        // The extension selects a container, but the content has to bear it out.
        QTest::newRow("text named wav") << "text.wav" << QByteArray("hello, this is not audio\n").repeated(20) << 44100
                                        << 1 << int(Kind::cannotOpen);
        QTest::newRow("unknown extension, unknown content")
            << "noise.xyz" << QByteArray(4000, char(0x5A)) << 44100 << 1 << int(Kind::cannotOpen);
        // The content "wav" is a marker, not the bytes of the file: the test then encodes a real
        // tone, so only the request can be the cause of the error. The next row works the same
        // way.
        QTest::newRow("three channels requested") << "tone.wav" << QByteArray("wav") << 44100 << 3
                                                  << int(Kind::invalidRequest);
        QTest::newRow("no rate") << "tone.wav" << QByteArray("wav") << 0 << 1 << int(Kind::invalidRequest);
    }

    void refusesWhatItCannotRead()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QFETCH(int, rate);
        QFETCH(int, channels);
        QFETCH(int, kind);

        TestSupport::TempFolder folder;
        QString path = folder.filePath(name);
        // The marker is tested first, then null, which writes nothing and leaves the path missing.
        // An empty but non-null content would create an empty file.
        if (content == "wav")
            AudioFixture::encode(stereoSine(0.5, songRate, 0.5, 0.5), songRate, 2, path);
        else if (!content.isNull())
            folder.write(name, content);
        try {
            AudioDecoder::decode(path, request(rate, channels));
            // Reached only when decode returned normally, which no row allows.
            QFAIL("no error");
        } catch (const AudioDecodingError &error) {
            QCOMPARE(int(error.kind()), kind);
            QVERIFY(!error.description().isEmpty());
        }
    }

    // FFmpeg's own complaints (here about a frame cut in the middle) never
    // reach standard error: they are debug lines of the log, shown on request.
    void ffmpegSpeaksOnlyThroughTheLog()
    {
        TestSupport::TempFolder folder;
        const QString whole = folder.filePath(QStringLiteral("whole.mp3"));
        AudioFixture::encode(SyntheticSong(14).renderStereo(3.0), songRate, 2, whole, 128);
        const QByteArray bytes = folder.read(QStringLiteral("whole.mp3"));
        // Takes 417 bytes out of the middle, so one frame runs into the data of a later one and
        // the decoder has something to complain about.
        const QString damaged = folder.write(QStringLiteral("damaged.mp3"), bytes.left(4000) + bytes.mid(4417));

        const QtMessageHandler previous = qInstallMessageHandler(collectFFmpegMessages);
        // Runs on every way out, including a failed check. Otherwise later tests would lose their
        // messages to this handler and keep the debug rule.
        const auto restore = qScopeGuard([previous] {
            qInstallMessageHandler(previous);
            QLoggingCategory::setFilterRules(QString());
        });
        // A failed check inside the lambda leaves only the lambda; the failure is still recorded
        // and the test goes on after the call.
        const auto decodeCapturingErrors = [&] {
            TestSupport::OutputCapture errors(stderr);
            const DecodedAudio audio = AudioDecoder::decode(damaged, request(songRate, 1));
            // The damage may cost a little of the three seconds, but decoding has to carry on past
            // it.
            QVERIFY(audio.duration() > 2.0);
            const QByteArray written = errors.finish();
            QVERIFY2(written.isEmpty(), written.constData());
        };

        // Without a rule for it the debug level of the category is off, so the complaints must
        // appear neither on standard error nor in the log.
        decodeCapturingErrors();
        QVERIFY(ffmpegMessages.isEmpty());

        // The same decode again with debug lines enabled proves that the complaints existed and
        // that the silence of the first run was not for want of any.
        QLoggingCategory::setFilterRules(QStringLiteral("orvane.ffmpeg.debug=true"));
        decodeCapturingErrors();
        const QMutexLocker lock(&ffmpegMessagesMutex);
        QVERIFY(!ffmpegMessages.isEmpty());
        for (const auto &[type, message] : std::as_const(ffmpegMessages)) {
            // The level matters as much as the text: a warning would show up without being asked
            // for.
            QCOMPARE(type, QtDebugMsg);
            QVERIFY2(message.contains(QStringLiteral("mp3")), qPrintable(message));
        }
    }

    // A file that opens but holds no audio frames is an empty result, not an
    // error: the caller decides what that means.
    void emptyFileIsEmptyAudio()
    {
        TestSupport::TempFolder folder;
        const QString path = folder.filePath(QStringLiteral("empty.wav"));
        AudioFixture::encode({}, songRate, 2, path);
        const DecodedAudio audio = AudioDecoder::decode(path, request(songRate, 1));
        QCOMPARE(audio.frameCount(), qint64(0));
        // The format of the result follows the request even when there are no frames to take it
        // from.
        QCOMPARE(audio.sampleRate, songRate);
    }

    // Decodings run FFmpeg in the helper program, never here: after several
    // at once and a failure, none of its libraries is mapped in this process
    // (glibc keeps some of them for good once they were), and the failure
    // still carries the helper's detail.
    void ffmpegIsNeverLoadedHere()
    {
        TestSupport::TempFolder folder;
        const QString path = folder.filePath(QStringLiteral("song.mp3"));
        AudioFixture::encode(SyntheticSong(3).renderStereo(4.0), songRate, 2, path, 128);

        // Declared after `path`, which the tasks hold by reference. A future from std::async waits
        // in its destructor, so even if a check fails early no task outlives the path.
        std::vector<std::future<double>> running;
        for (int i = 0; i < 4; ++i)
            running.push_back(std::async(std::launch::async, [&] {
                // The async policy starts each task on its own thread at once; a deferred one
                // would run inside get(), one after the other. An exception in a task comes out of
                // get() and fails the test.
                return AudioDecoder::decode(path, request(songRate, 1)).duration();
            }));
        for (std::future<double> &decoding : running)
            QVERIFY(std::abs(decoding.get() - 4.0) < 0.1);

        try {
            AudioDecoder::decode(folder.filePath(QStringLiteral("missing.mp3")), request(songRate, 1));
            QFAIL("a missing file decoded");
        } catch (const AudioDecodingError &error) {
            QCOMPARE(error.kind(), AudioDecodingError::Kind::cannotOpen);
            QVERIFY(error.detail().contains(QStringLiteral("missing.mp3")));
        }

        // Read only after the successes and the failure, since a library loaded along either path
        // would be mapped by now.
        const QSet<QString> mapped = TestSupport::mappedFileNames();
        // An empty list would make each check below pass without having looked at anything.
        QVERIFY(!mapped.isEmpty());
        // FFmpeg's own, and those of its dependencies that could never be
        // unloaded again once opened.
        for (const char *library : {"libavcodec.so", "libavformat.so", "libavutil.so", "libswresample.so",
                                    "libx265.so", "libopenmpt.so", "libp11-kit.so"})
            QVERIFY2(!TestSupport::hasMapped(mapped, QLatin1String(library)), library);
    }

    // Whatever a helper does, the caller returns either exactly what the
    // helper's header announced within the request's limits, or an error;
    // never part of an answer. The stand-in is a shell script writing
    // `output` to standard output, then running `ending`.
    void helperFailures_data()
    {
        // "sh" writes an executable script, "not executable" writes the same file without the
        // permission to run it, and the empty value writes none.
        QTest::addColumn<QString>("script"); // empty: no helper at all
        QTest::addColumn<QByteArray>("output");
        QTest::addColumn<QString>("ending");
        QTest::addColumn<int>("kind"); // -1: decodes
        QTest::addColumn<QString>("detail");

        using Kind = AudioDecodingError::Kind;
        const auto failed = int(Kind::decodingFailed);
        // The request is 16 kHz mono, at most 1 s: 16000 frames.
        QTest::newRow("whole answer") << "sh" << pcm(16000, 1, 3, 3) << "exit 0" << -1 << "";
        QTest::newRow("missing helper") << "" << QByteArray() << "" << failed << "no audio decoder helper";
        QTest::newRow("helper not executable")
            << "not executable" << QByteArray() << "exit 0" << failed << "no audio decoder helper";
        // Exit codes 66 and 68 stand for kinds of error, and the text after "detail: " on standard
        // error becomes the detail of the exception.
        QTest::newRow("reported kind") << "sh" << QByteArray() << "echo 'detail: no audio in it' >&2; exit 66"
                                       << int(Kind::noAudioStream) << "no audio in it";
        QTest::newRow("reported too long") << "sh" << QByteArray() << "echo 'detail: ' >&2; exit 68"
                                           << int(Kind::tooLong) << "";
        // A code with no kind of its own becomes decodingFailed, and the number is kept in the
        // detail.
        QTest::newRow("unknown exit code") << "sh" << QByteArray() << "exit 3" << failed << "exit code 3";
        QTest::newRow("crash") << "sh" << QByteArray() << "kill -SEGV $$" << failed << "crashed";
        // The samples are complete and correct, yet the answer is discarded: the way the helper
        // ends counts as much as what it wrote.
        QTest::newRow("crash after a whole answer") << "sh" << pcm(16000, 1, 3, 3) << "kill -SEGV $$" << failed << "crashed";
        // One mono frame is a 4-byte float: 100 frames announce 400 bytes, 50 written make 200.
        // The header is not part of these numbers.
        QTest::newRow("fewer samples than announced")
            << "sh" << pcm(16000, 1, 100, 50) << "exit 0" << failed << "output ended after 200 of 400 bytes";
        // 2 frames are 8 bytes and 2 are cut off, leaving 6. Counting whole samples alone would
        // hide the broken last one.
        QTest::newRow("half a sample short")
            << "sh" << pcm(16000, 1, 2, 2).chopped(2) << "exit 0" << failed << "output ended after 6 of 8 bytes";
        QTest::newRow("more samples than announced")
            << "sh" << pcm(16000, 1, 10, 20) << "exit 0" << failed << "more output than the 10 frames";
        // One frame over the limit of 1 s × 16000. No samples follow, so the refusal has to come
        // from the header and not from the amount of data.
        QTest::newRow("more frames than allowed")
            << "sh" << pcm(16000, 1, 16001, 0) << "exit 0" << failed << "16001 frames announced, at most 16000";
        // The largest 64-bit count. Multiplied by the sample size it would wrap around, so it must
        // be refused before it is used to size anything.
        QTest::newRow("absurd frame count")
            << "sh" << pcm(16000, 1, ~quint64(0), 0) << "exit 0" << failed << "frames announced";
        QTest::newRow("another rate") << "sh" << pcm(44100, 1, 3, 3) << "exit 0" << failed << "does not match";
        QTest::newRow("another channel count") << "sh" << pcm(16000, 2, 3, 3) << "exit 0" << failed << "does not match";
        QTest::newRow("garbled") << "sh" << QByteArray("not audio at all, just text") << "exit 0" << failed
                                 << "does not match";
        // Exit code 0 alone is not success; without a header there is no answer.
        QTest::newRow("nothing written") << "sh" << QByteArray() << "exit 0" << failed << "output ended";
        // Stops after 10 of 100 frames and stays alive. With exec the sleep replaces the shell, so
        // stopping the helper stops the sleep too; as a child it could live on and hold the output
        // pipe open.
        QTest::newRow("hangs") << "sh" << pcm(16000, 1, 100, 10) << "exec sleep 600" << failed << "time limit";
    }

    void helperFailures()
    {
        QFETCH(QString, script);
        QFETCH(QByteArray, output);
        QFETCH(QString, ending);
        QFETCH(int, kind);
        QFETCH(QString, detail);

        TestSupport::TempFolder folder;
        const QString helper = folder.filePath(QStringLiteral("decoder"));
        if (!script.isEmpty()) {
            folder.write(QStringLiteral("output"), output);
            // Both values are filled in by one call to arg, so a percent sign in the path is not
            // mistaken for a second placeholder. The quotes keep a path with spaces in one piece.
            folder.write(QStringLiteral("decoder"), QStringLiteral("#!/bin/sh\ncat '%1'\n%2\n")
                                                         .arg(folder.filePath(QStringLiteral("output")), ending)
                                                         .toUtf8());
            if (script == QLatin1String("sh"))
                QVERIFY(QFile::setPermissions(helper, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        }
        // Only the helper that hangs gets a short limit; the others, the one
        // worked out from the request.
        std::optional<std::chrono::milliseconds> limit;
        if (ending.contains(QStringLiteral("sleep")))
            limit = std::chrono::milliseconds(500);
        AudioDecoderHelper::replaceForTesting(helper, limit);
        // The replacement holds for the whole process, so it is undone even when a check fails;
        // otherwise every later decode would start a script from a deleted folder.
        const auto restore = qScopeGuard([] { AudioDecoderHelper::replaceForTesting({}); });

        const QString audio = folder.write(QStringLiteral("song.mp3"), QByteArray("stand-in decoders do not read it"));
        QElapsedTimer clock;
        clock.start();
        try {
            const DecodedAudio decoded = AudioDecoder::decode(audio, request(16000, 1, 1.0));
            // A normal return is right only for the row that expects one. All other rows fail here
            // when no exception was thrown.
            QCOMPARE(kind, -1);
            QCOMPARE(decoded.sampleRate, 16000);
            QCOMPARE(decoded.channelCount, 1);
            // The parentheses are needed because the preprocessor would take the commas inside the
            // braces for further macro arguments.
            QCOMPARE(decoded.samples, (std::vector<float>{0.0f, 0.25f, 0.5f}));
        } catch (const AudioDecodingError &error) {
            // Shows the detail when the good answer was refused, which the comparison of kinds
            // alone would not explain.
            QVERIFY2(kind != -1, qPrintable(error.detail()));
            QCOMPARE(int(error.kind()), kind);
            QVERIFY2(error.detail().contains(detail), qPrintable(error.detail()));
        }
        // The hung helper was stopped, not waited for.
        QVERIFY(clock.elapsed() < 300'000);
    }
};

ORVANE_TEST_GUILESS_MAIN(AudioDecoderTest)
#include "tst_audiodecoder.moc"
