/*
 * Makes test audio by running the ffmpeg program on its built-in sine source and handing the
 * results back as bytes in memory. Both tone makers build an argument list, let ffmpeg() write
 * into the caller's work folder, then read the files back; any failure on the way ends in a
 * std::runtime_error, so a returned tone is complete. The noise maker needs neither ffmpeg nor the
 * disk.
 */
#include "Support/AudioFixtures.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>

#include <stdexcept>

namespace TestSupport::AudioFixtures {
namespace {

QByteArray readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + path.toStdString());
    return file.readAll();
}

QString sine(double seconds, int frequency)
{
    // For 2.5 seconds at 440 Hz this gives "sine=frequency=440:sample_rate=44100:duration=2.5", an
    // input for ffmpeg's lavfi device.
    return QStringLiteral("sine=frequency=%1:sample_rate=44100:duration=%2").arg(frequency).arg(seconds);
}

} // namespace

void ffmpeg(const QStringList &arguments)
{
    QProcess process;
    // Puts the error output into the same channel, so that readAll() below can carry ffmpeg's own
    // words into the exception.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("ffmpeg"),
                  QStringList{QStringLiteral("-hide_banner"), QStringLiteral("-nostdin"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                              QStringLiteral("-y")}
                      + arguments);
    // The limit is two minutes. waitForFinished() also returns false when the program could not be
    // started, so a missing ffmpeg throws here too.
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        throw std::runtime_error("ffmpeg failed: " + process.readAll().toStdString());
}

QByteArray toneMp3(const QString &workFolder, double seconds, int kilobitsPerSecond, int frequency)
{
    // The length is not part of the name: a second tone of the same frequency and bit rate
    // overwrites the file, which "-y" permits. Bytes returned earlier are unaffected.
    const QString path = QDir(workFolder).filePath(QStringLiteral("tone-%1-%2.mp3").arg(frequency).arg(kilobitsPerSecond));
    ffmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), sine(seconds, frequency),
            QStringLiteral("-ac"), QStringLiteral("2"), QStringLiteral("-c:a"), QStringLiteral("libmp3lame"),
            QStringLiteral("-b:a"), QStringLiteral("%1k").arg(kilobitsPerSecond), QStringLiteral("-write_xing"),
            QStringLiteral("0"), QStringLiteral("-id3v2_version"), QStringLiteral("0"), QStringLiteral("-f"),
            QStringLiteral("mp3"), path});
    return readFile(path);
}

HlsTone toneHls(const QString &workFolder, double seconds, double segmentSeconds, int frequency)
{
    const QDir folder(QDir(workFolder).filePath(QStringLiteral("hls-%1").arg(frequency)));
    if (!QDir().mkpath(folder.path()))
        throw std::runtime_error("cannot create the HLS folder");
    const QString playlistPath = folder.filePath(QStringLiteral("stream.m3u8"));
    ffmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), sine(seconds, frequency),
            QStringLiteral("-ac"), QStringLiteral("2"), QStringLiteral("-c:a"), QStringLiteral("aac"),
            QStringLiteral("-b:a"), QStringLiteral("64k"), QStringLiteral("-f"), QStringLiteral("hls"),
            QStringLiteral("-hls_time"), QString::number(segmentSeconds), QStringLiteral("-hls_list_size"),
            QStringLiteral("0"), QStringLiteral("-hls_segment_type"), QStringLiteral("mpegts"),
            QStringLiteral("-hls_segment_filename"), folder.filePath(QStringLiteral("segment%d.ts")), playlistPath});
    HlsTone tone;
    tone.playlist = readFile(playlistPath);
    // The segments are taken from the playlist, not from a folder listing, so they come in playing
    // order and files left by an earlier run with the same frequency stay out.
    for (const QByteArray &line : tone.playlist.split('\n')) {
        const QByteArray name = line.trimmed();
        // Lines starting with '#' are HLS tags or comments; what remains are the segment names.
        if (name.isEmpty() || name.startsWith('#'))
            continue;
        const QString fileName = QString::fromUtf8(name);
        tone.segments.append({fileName, readFile(folder.filePath(fileName))});
    }
    if (tone.segments.isEmpty())
        throw std::runtime_error("ffmpeg made no HLS segments");
    return tone;
}

QByteArray noiseBytes(qsizetype size)
{
    // The fixed seed makes the bytes the same on each run; bounded(256) yields 0 to 255.
    QRandomGenerator generator(40);
    QByteArray bytes(size, Qt::Uninitialized);
    for (char &byte : bytes)
        byte = char(generator.bounded(256));
    return bytes;
}

} // namespace TestSupport::AudioFixtures
