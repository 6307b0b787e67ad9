#pragma once

#include "Recognition/AutoRecognitionAudioResources.h"
#include "Recognition/HttpStreamReader.h"

#include "OrvaneCore/Support/CancellationToken.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>

// One whole response body (an HLS playlist or segment).
struct HttpBodyDownload
{
    QByteArray body;
    HttpStreamReader::Response response; // its url is the address after redirects

    // A body longer than `bytes` ends the download with
    // SongRecognitionError::samplingFailed(reason).
    struct Limit
    {
        qint64 bytes;
        QString reason;
    };

    // GETs `url`. With `budget` (an automatic run), the body is charged to it
    // in chunks of 4,096 bytes, the last partial chunk (even an empty one)
    // when the body ends; a charge that fails ends the download with its
    // error. The status code is not examined. Throws CancellationError once
    // `token` is cancelled, StreamConnectionError when the exchange fails.
    static QCoro::Task<HttpBodyDownload> fetch(QUrl url, HttpStreamReader::HeaderList headers,
                                               std::optional<Limit> limit,
                                               std::shared_ptr<AutoRecognitionAudioResources> budget,
                                               CancellationToken token);
};
