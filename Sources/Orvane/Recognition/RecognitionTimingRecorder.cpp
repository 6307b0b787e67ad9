/*
 * Gathers named durations for one recognition and renders them as a single log line. Every stage,
 * audio captures included, goes through record(), which cleans the values; summary() only reads,
 * so it can be called at any point.
 */
#include "Recognition/RecognitionTimingRecorder.h"

#include "OrvaneCore/Recognition/ShazamRecognitionTiming.h"
#include "OrvaneCore/Support/Text.h"

#include <QFileInfo>

// Only the clock's address is kept, so the clock must outlive the recorder. The total time counts
// from this construction.
RecognitionTimingRecorder::RecognitionTimingRecorder(QString stationName, const Clock &clock)
    : m_stationName(std::move(stationName))
    , m_clock(&clock)
    , m_startedAt(clock.now())
{
}

void RecognitionTimingRecorder::record(const QString &name, double elapsed, const std::optional<QString> &details)
{
    // A clock set back during a stage could give -0.2 s, which is stored as 0. Details of spaces
    // alone become empty text, and summary() then leaves out the brackets.
    m_stages.append(Stage{name, std::max(elapsed, 0.0), details ? std::optional(Text::trimmed(*details)) : std::nullopt});
}

void RecognitionTimingRecorder::recordAudioCapture(const StreamAudioSample &sample, int index)
{
    // The sample's own limit comes first; otherwise 11.5 s for HLS and 5 s for a direct stream.
    const double window = sample.maximumSignatureDuration.value_or(sample.isHLS ? 11.5 : 5.0);
    QString details = sample.isHLS ? QStringLiteral("HLS") : QStringLiteral("直连");
    details += QStringLiteral(", 签名窗口=") + ShazamRecognitionTiming::formatDuration(window);
    if (const auto size = sampleFileSize(sample))
        details += QStringLiteral(", 文件=%1 bytes").arg(*size);
    if (sample.isHLS)
        details += QStringLiteral(", HLS偏移=") + ShazamRecognitionTiming::formatSeconds(std::max(sample.hlsOffset, 0.0));
    record(QStringLiteral("音频采集#%1").arg(index), sample.captureCompletedAt.secondsSince(sample.capturedAt), details);
}

QString RecognitionTimingRecorder::summary(const QString &outcome) const
{
    // Measured from the start rather than summed, so it includes time between stages and need not
    // equal their sum.
    QString line = QStringLiteral("SongRecognitionService: 识别链路耗时汇总 | 电台=") + m_stationName
                   + QStringLiteral(" | 结果=") + outcome + QStringLiteral(" | 总耗时=")
                   + ShazamRecognitionTiming::formatSeconds(std::max(now().secondsSince(m_startedAt), 0.0));
    for (const Stage &stage : m_stages) {
        line += QStringLiteral(" | ") + stage.name + u'=' + ShazamRecognitionTiming::formatSeconds(stage.elapsed);
        if (stage.details && !stage.details->isEmpty())
            line += u'(' + *stage.details + u')';
    }
    return line;
}

std::optional<qint64> RecognitionTimingRecorder::sampleFileSize(const StreamAudioSample &sample)
{
    // A missing file gives no value, unlike an empty file, which gives 0.
    const QFileInfo info(sample.filePath());
    if (!info.exists())
        return std::nullopt;
    return info.size();
}
