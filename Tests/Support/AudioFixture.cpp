#include "Support/AudioFixture.h"

#include "Support/AudioFixtures.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <QDir>

#include <algorithm>
#include <cmath>
#include <random>
#include <stdexcept>

namespace TestSupport::AudioFixture {

std::vector<float> mixToMono(const std::vector<float> &stereo)
{
    std::vector<float> mono(stereo.size() / 2);
    for (size_t i = 0; i < mono.size(); ++i)
        mono[i] = 0.5f * (stereo[2 * i] + stereo[2 * i + 1]);
    return mono;
}

std::vector<float> excerpt(const std::vector<float> &samples, int channels, int sampleRate, double startSeconds,
                           double seconds)
{
    const qint64 frames = qint64(samples.size()) / channels;
    const qint64 first = std::clamp<qint64>(qint64(std::llround(startSeconds * sampleRate)), 0, frames);
    const qint64 last = std::clamp<qint64>(first + qint64(std::llround(seconds * sampleRate)), first, frames);
    return std::vector<float>(samples.begin() + first * channels, samples.begin() + last * channels);
}

std::vector<float> silence(double seconds, int channels, int sampleRate)
{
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
    if (samples.empty())
        return;
    double power = 0;
    for (float sample : samples)
        power += double(sample) * sample;
    power /= double(samples.size());
    const double noiseDeviation = std::sqrt(power / std::pow(10.0, snrDecibels / 10.0));
    std::mt19937_64 random(seed);
    std::normal_distribution<double> gaussian(0.0, noiseDeviation);
    for (auto &sample : samples)
        sample = float(std::clamp(sample + gaussian(random), -1.0, 1.0));
}

void encode(const std::vector<float> &samples, int sampleRate, int channels, const QString &path, int kbps)
{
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
    arguments += codec;
    arguments += path;

    AudioFixtures::ffmpeg(arguments);
}

} // namespace TestSupport::AudioFixture
