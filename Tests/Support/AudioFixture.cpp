/*
 * Makes and changes PCM sample vectors for tests, and turns them into encoded audio files. The
 * in-memory helpers work on plain float vectors and keep no state between calls, so a test can
 * chain them: render, cut, mix, add noise, then encode. Changing speed, synthesising speech and
 * encoding are left to external programs, which exchange data with this code through headerless
 * 32-bit float files or a WAV on disk. File or espeak-ng failures detected here are thrown as
 * std::runtime_error.
 */
#include "Support/AudioFixture.h"

#include "Support/AudioFixtures.h"
#include "Support/SyntheticSong.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <QDir>
#include <QProcess>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <stdexcept>

namespace TestSupport::AudioFixture {

std::vector<float> mixToMono(const std::vector<float> &stereo)
{
    // Integer division drops an unpaired last sample, so the loop never reads past the end.
    std::vector<float> mono(stereo.size() / 2);
    for (size_t i = 0; i < mono.size(); ++i)
        mono[i] = 0.5f * (stereo[2 * i] + stereo[2 * i + 1]);
    return mono;
}

std::vector<float> excerpt(const std::vector<float> &samples, int channels, int sampleRate, double startSeconds,
                           double seconds)
{
    // Positions are counted in frames and multiplied by the channel count only at the end, so a
    // cut never splits a frame. With 20 stereo samples at 4 Hz there are 10 frames; start 2 s and
    // length 1 s give frames 8 to 12, clamped to 8 to 10, which are samples 16 to 19.
    const qint64 frames = qint64(samples.size()) / channels;
    const qint64 first = std::clamp<qint64>(qint64(std::llround(startSeconds * sampleRate)), 0, frames);
    // The length counts from the clamped start, and the lower bound `first` turns a negative
    // length into an empty result instead of a reversed range.
    const qint64 last = std::clamp<qint64>(first + qint64(std::llround(seconds * sampleRate)), first, frames);
    return std::vector<float>(samples.begin() + first * channels, samples.begin() + last * channels);
}

std::vector<float> silence(double seconds, int channels, int sampleRate)
{
    // Rounding happens before the multiplication by channels, so the result holds whole frames:
    // 0.5 s of stereo at 44100 Hz is 22050 frames, or 44100 samples.
    return std::vector<float>(size_t(std::llround(seconds * sampleRate)) * size_t(channels), 0.0f);
}

std::vector<float> joined(const std::vector<float> &first, const std::vector<float> &second)
{
    std::vector<float> result = first;
    result.insert(result.end(), second.begin(), second.end());
    return result;
}

void addWhiteNoise(std::vector<float> &samples, double snrDecibels, quint64 seed)
{
    // An empty input would make the mean power below 0 / 0.
    if (samples.empty())
        return;
    double power = 0;
    for (float sample : samples)
        power += double(sample) * sample;
    power /= double(samples.size());
    // The deviation is the square root of the noise power. A signal power of 0.04 at 20 dB gives a
    // noise power of 0.0004 and a deviation of 0.02.
    const double noiseDeviation = std::sqrt(power / std::pow(10.0, snrDecibels / 10.0));
    std::mt19937_64 random(seed);
    std::normal_distribution<double> gaussian(0.0, noiseDeviation);
    for (auto &sample : samples)
        sample = float(std::clamp(sample + gaussian(random), -1.0, 1.0));
}

namespace {

void writeFloats(QFile &file, const std::vector<float> &samples)
{
    const auto bytes = qint64(samples.size() * sizeof(float));
    // The flush matters because ffmpeg opens the file by name while this QFile is still open;
    // samples left in its buffer would be missing from what ffmpeg reads.
    if (file.write(reinterpret_cast<const char *>(samples.data()), bytes) != bytes || !file.flush())
        throw std::runtime_error("AudioFixture: cannot write raw samples");
}

std::vector<float> readFloats(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("AudioFixture: cannot read " + path.toStdString());
    const QByteArray bytes = file.readAll();
    // The division rounds down, so trailing bytes that do not fill a float are ignored and memcpy
    // stays within both buffers.
    std::vector<float> samples(size_t(bytes.size()) / sizeof(float));
    std::memcpy(samples.data(), bytes.constData(), samples.size() * sizeof(float));
    return samples;
}

// Root mean square of the samples at indices 0, stride, 2 * stride and so on below `count`; 0 when
// there are none.
double rms(const float *samples, size_t count, size_t stride)
{
    double sum = 0;
    size_t used = 0;
    for (size_t i = 0; i < count; i += stride, ++used)
        sum += double(samples[i]) * samples[i];
    return used ? std::sqrt(sum / double(used)) : 0.0;
}

} // namespace

std::vector<float> playedAtSpeed(const std::vector<float> &samples, int channels, int sampleRate, double speed,
                                 const QString &workFolder)
{
    QTemporaryFile raw(QDir(workFolder).filePath(QStringLiteral("speed-XXXXXX.f32")));
    if (!raw.open())
        throw std::runtime_error("AudioFixture::playedAtSpeed: cannot create a scratch file");
    writeFloats(raw, samples);
    const QString output = raw.fileName() + QStringLiteral(".out.f32");
    // Raw f32le has no header, so rate and channels must be given before the input. asetrate only
    // relabels the rate: at 44100 Hz and speed 1.05 the samples count as 46305 Hz, so 10 s last
    // about 9.52 s, and aresample then returns to 44100 Hz.
    AudioFixtures::ffmpeg({QStringLiteral("-f"), QStringLiteral("f32le"), QStringLiteral("-ar"), QString::number(sampleRate),
                           QStringLiteral("-ac"), QString::number(channels), QStringLiteral("-i"), raw.fileName(),
                           QStringLiteral("-af"),
                           QStringLiteral("asetrate=%1,aresample=%2").arg(sampleRate * speed, 0, 'f', 3).arg(sampleRate),
                           QStringLiteral("-f"), QStringLiteral("f32le"), output});
    auto result = readFloats(output);
    QFile::remove(output);
    return result;
}

std::vector<float> speech(const QString &text, const QString &voice, int sampleRate, const QString &workFolder)
{
    QTemporaryFile wav(QDir(workFolder).filePath(QStringLiteral("speech-XXXXXX.wav")));
    if (!wav.open())
        throw std::runtime_error("AudioFixture::speech: cannot create a scratch file");
    // Closing keeps the file and its name until `wav` is destroyed, so espeak-ng can fill it by
    // path.
    wav.close();
    QProcess espeak;
    espeak.setProcessChannelMode(QProcess::MergedChannels);
    espeak.start(QStringLiteral("espeak-ng"), {QStringLiteral("-v"), voice, QStringLiteral("-w"), wav.fileName(), text});
    if (!espeak.waitForFinished(60000) || espeak.exitStatus() != QProcess::NormalExit || espeak.exitCode() != 0)
        throw std::runtime_error("espeak-ng failed: " + espeak.readAll().toStdString());
    const QString output = wav.fileName() + QStringLiteral(".f32");
    AudioFixtures::ffmpeg({QStringLiteral("-i"), wav.fileName(), QStringLiteral("-ac"), QStringLiteral("1"),
                           QStringLiteral("-ar"), QString::number(sampleRate), QStringLiteral("-f"), QStringLiteral("f32le"),
                           output});
    auto result = readFloats(output);
    QFile::remove(output);
    return result;
}

double voiceGain(const std::vector<float> &music, const std::vector<float> &voice, double decibels)
{
    // 882 samples are 20 ms at 44100 Hz. A shorter remainder at the end of the voice is not
    // measured, so a voice below 882 samples gets gain 0.
    const size_t block = 882;
    std::vector<double> levels;
    for (size_t first = 0; first + block <= voice.size(); first += block)
        levels.push_back(rms(voice.data() + first, block, 1));
    const double loudest = levels.empty() ? 0.0 : *std::max_element(levels.begin(), levels.end());
    double sum = 0;
    int sounding = 0;
    for (double level : levels) {
        // Leaves pauses out of the voice's level. The factor is about 0.0178, so with a loudest
        // block of 0.5 only blocks above about 0.0089 count. The strict comparison rejects an
        // all-zero voice, which avoids a division by zero below.
        if (level > loudest * std::pow(10.0, -35.0 / 20)) {
            sum += level * level;
            ++sounding;
        }
    }
    const double voiceLevel = sounding ? std::sqrt(sum / sounding) : 0.0;
    const double musicLevel = rms(music.data(), music.size(), 1);
    // With music at 0.1, voice at 0.2 and 6 dB, the gain is 0.1 * 1.995 / 0.2, about 1.0.
    return voiceLevel > 0 ? musicLevel * std::pow(10.0, decibels / 20) / voiceLevel : 0.0;
}

std::vector<float> mixedWithVoice(const std::vector<float> &music, int channels, const std::vector<float> &voice,
                                  double decibels)
{
    const double gain = voiceGain(music, voice, decibels);
    std::vector<float> mixed = music;
    // A voice longer than the music is cut off; after a shorter one the music goes on unchanged.
    const size_t frames = std::min(voice.size(), music.size() / size_t(channels));
    for (size_t frame = 0; frame < frames; ++frame) {
        for (int c = 0; c < channels; ++c) {
            float &sample = mixed[frame * size_t(channels) + size_t(c)];
            sample = float(std::clamp(sample + gain * voice[frame], -1.0, 1.0));
        }
    }
    return mixed;
}

void encode(const std::vector<float> &samples, int sampleRate, int channels, const QString &path, int kbps)
{
    // The extension is matched without regard to case, and an unknown one throws before any file
    // is created.
    const QString extension = QFileInfo(path).suffix().toLower();
    const QString bitRate = QString::number(kbps) + QLatin1Char('k');
    QStringList codec;
    if (extension == QLatin1String("wav"))
        codec = {QStringLiteral("-c:a"), QStringLiteral("pcm_s16le")};
    else if (extension == QLatin1String("flac"))
        codec = {QStringLiteral("-c:a"), QStringLiteral("flac")};
    else if (extension == QLatin1String("mp3"))
        codec = {QStringLiteral("-c:a"), QStringLiteral("libmp3lame"), QStringLiteral("-b:a"), bitRate};
    else if (extension == QLatin1String("aac"))
        codec = {QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-b:a"), bitRate, QStringLiteral("-f"),
                 QStringLiteral("adts")};
    else if (extension == QLatin1String("m4a"))
        codec = {QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-b:a"), bitRate, QStringLiteral("-f"),
                 QStringLiteral("mp4")};
    else if (extension == QLatin1String("ogg"))
        codec = {QStringLiteral("-c:a"), QStringLiteral("libvorbis"), QStringLiteral("-b:a"), bitRate};
    else if (extension == QLatin1String("opus"))
        codec = {QStringLiteral("-c:a"), QStringLiteral("libopus"), QStringLiteral("-b:a"), bitRate};
    else if (extension == QLatin1String("ts"))
        codec = {QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-b:a"), bitRate, QStringLiteral("-f"),
                 QStringLiteral("mpegts")};
    else
        throw std::runtime_error("AudioFixture::encode: unknown extension " + extension.toStdString());

    // The raw samples go beside the output, so that nothing is left in the
    // temporary folder of the test's process.
    QTemporaryFile raw(path + QStringLiteral(".XXXXXX.f32"));
    if (!raw.open())
        throw std::runtime_error("AudioFixture::encode: cannot create " + raw.fileTemplate().toStdString());
    const auto bytes = qint64(samples.size() * sizeof(float));
    if (raw.write(reinterpret_cast<const char *>(samples.data()), bytes) != bytes || !raw.flush())
        throw std::runtime_error("AudioFixture::encode: cannot write raw samples");

    QStringList arguments{QStringLiteral("-f"), QStringLiteral("f32le"),
                          QStringLiteral("-ar"), QString::number(sampleRate), QStringLiteral("-ac"),
                          QString::number(channels), QStringLiteral("-i"), raw.fileName()};
    // ffmpeg applies options to the next file named, so the codec options must stand after the
    // input and before the output path.
    arguments += codec;
    arguments += path;

    AudioFixtures::ffmpeg(arguments);
}

QByteArray encodedSongExcerpt(quint64 seed, double startSeconds, double seconds, const QString &path, int kbps)
{
    // The song is rendered from its beginning and then cut: for 10 s from 30 s on, 40 s are
    // rendered and the last 10 kept.
    const std::vector<float> stereo = SyntheticSong(seed).renderStereo(startSeconds + seconds);
    encode(excerpt(stereo, 2, SyntheticSong::sampleRate, startSeconds, seconds), SyntheticSong::sampleRate, 2, path, kbps);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read the encoded excerpt back");
    return file.readAll();
}

} // namespace TestSupport::AudioFixture
