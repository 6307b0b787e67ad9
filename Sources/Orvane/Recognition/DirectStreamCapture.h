#pragma once

#include "OrvaneCore/Support/Async.h"
#include "Recognition/AutoRecognitionAudioResources.h"
#include "Recognition/CaptureTimer.h"
#include "Recognition/HttpStreamReader.h"


#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>

#include <exception>
#include <memory>
#include <optional>

// The bytes of one direct-stream capture and the extension to store them under.
struct DirectCapture
{
    QByteArray data;
    QString fileExtension;
};

// Reads one direct stream into a buffer. Bytes enter the buffer in whole
// 4,096-byte chunks, each charged to the automatic run's download budget when
// there is one, so a snapshot never holds part of a chunk and a capture with
// a cap (a multiple of 4,096) stops exactly there, whatever sizes the socket
// delivers. Only when the body ends is the last partial chunk added (and not
// charged).
class DirectStreamCapture : public QObject
{
    Q_OBJECT

public:
    static constexpr qsizetype chunkSize = 4096;

    DirectStreamCapture(std::optional<qint64> maximumBytes, std::shared_ptr<AutoRecognitionAudioResources> resources);
    ~DirectStreamCapture() override;

    // GET with "Accept: audio/*".
    void start(const QUrl &url);
    // Stops the reader as cancelled: what was buffered stays, the partial
    // chunk is lost. Does nothing once the reader stopped.
    void cancel();

    DirectCapture snapshot() const { return {m_data, m_fileExtension}; }
    qint64 receivedBytes() const { return m_received; }
    bool isStopped() const { return m_stoppedEvent.isSet(); }
    // Why the reader stopped: null for the cap or the end of the body; a
    // CancellationError, a budget error or a connection error otherwise.
    std::exception_ptr error() const { return m_error; }
    // Set once the reader stopped.
    AsyncEvent stoppedEvent() const { return m_stoppedEvent; }
    CaptureProgress progress() const;

private:
    void handleResponse(const HttpStreamReader::Response &response);
    void handleBody(const QByteArray &bytes);
    void handleEnd(std::exception_ptr error);
    void stop(std::exception_ptr error);

    std::optional<qint64> m_maximumBytes;
    std::shared_ptr<AutoRecognitionAudioResources> m_resources;
    HttpStreamReader m_reader;
    bool m_responded = false;
    QByteArray m_data;
    QByteArray m_chunk;
    QString m_fileExtension = QStringLiteral("mp3");
    qint64 m_received = 0;
    std::exception_ptr m_error;
    AsyncEvent m_stoppedEvent;
};
