#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <utility>

// Real audio made at test time with ffmpeg, from generated tones.
namespace TestSupport::AudioFixtures {

// Runs ffmpeg with these arguments (after "-hide_banner -nostdin -loglevel error -y");
// throws std::runtime_error with ffmpeg's output when it fails.
void ffmpeg(const QStringList &arguments);

// A stereo 44.1 kHz sine tone as constant-bit-rate MP3 without tags or an
// information frame, so that copies placed end to end form one valid stream.
QByteArray toneMp3(const QString &workFolder, double seconds, int kilobitsPerSecond = 128, int frequency = 440);

// A stereo sine tone as an HLS playlist of AAC audio in MPEG-TS segments. The
// playlist names its segments by relative address ("segment0.ts", ...).
struct HlsTone
{
    QByteArray playlist;
    QList<std::pair<QString, QByteArray>> segments; // file name, content
};
HlsTone toneHls(const QString &workFolder, double seconds, double segmentSeconds, int frequency = 440);

// Bytes that are no audio format (seeded noise, the same on every run), for
// a stream that sends something a player cannot decode.
QByteArray noiseBytes(qsizetype size = 64 * 1024);

} // namespace TestSupport::AudioFixtures
