#pragma once

#include "OrvaneCore/Recognition/StreamAudioSample.h"
#include "OrvaneCore/Support/Timestamp.h"

#include <QList>
#include <QString>

#include <optional>

// The stage timings of one recognition, shared by the recognition service
// and the enrichment of its hit.
class RecognitionTimingRecorder
{
public:
    struct Stage
    {
        QString name;
        double elapsed = 0; // seconds
        std::optional<QString> details;

        bool operator==(const Stage &) const = default;
    };

    explicit RecognitionTimingRecorder(QString stationName, const Clock &clock = Clock::system());

    const QString &stationName() const { return m_stationName; }
    Timestamp startedAt() const { return m_startedAt; }
    const QList<Stage> &stages() const { return m_stages; }
    Timestamp now() const { return m_clock->now(); }

    // Negative durations count as 0; details are trimmed.
    void record(const QString &name, double elapsed, const std::optional<QString> &details);
    // "音频采集#<index>": how long the capture took, the kind of stream, the
    // signature window, the file's size and, for HLS, the offset.
    void recordAudioCapture(const StreamAudioSample &sample, int index);
    // One line: station, outcome, total time and every stage in order.
    QString summary(const QString &outcome) const;

    static std::optional<qint64> sampleFileSize(const StreamAudioSample &sample);

private:
    QString m_stationName;
    const Clock *m_clock;
    Timestamp m_startedAt;
    QList<Stage> m_stages;
};
