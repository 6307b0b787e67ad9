#pragma once

#include "OrvaneCore/Support/Timestamp.h"

#include <QString>
#include <QUrl>

#include <optional>

// One captured stretch of a live stream, stored in a temporary file. Whoever
// holds the sample last owns the file and deletes it.
struct StreamAudioSample
{
    QUrl fileURL;        // the temporary audio file (MP3, AAC, MPEG-TS, ...)
    bool isHLS = false;  // the audio came from an HLS playlist
    double hlsOffset = 0; // HLS: how far the player is ahead of the sampled stretch (s)
    Timestamp capturedAt;         // when the capture of this stretch began
    Timestamp captureCompletedAt; // when the sample was complete, its file written
    // Seconds at the end of the file that the signature may use; absent for
    // HLS samples.
    std::optional<double> maximumSignatureDuration;

    QString filePath() const { return fileURL.toLocalFile(); }

    bool operator==(const StreamAudioSample &) const = default;
};
