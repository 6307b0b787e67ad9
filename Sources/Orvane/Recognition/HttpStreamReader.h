#pragma once

#include "Recognition/StreamConnectionError.h"

#include <QAbstractSocket>
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <exception>
#include <functional>
#include <optional>
#include <utility>

// A small HTTP/1.x GET client over QTcpSocket / QSslSocket that hands the body
// on as it arrives. Unlike QNetworkAccessManager it accepts the "ICY 200 OK"
// status line of SHOUTcast servers. It follows redirects to http and https
// addresses only, decodes chunked and length-delimited bodies, verifies TLS
// peers, and fails when the peer stays silent for the idle time-out. Status
// codes other than redirects are not examined.
class HttpStreamReader : public QObject
{
    Q_OBJECT

public:
    using HeaderList = QList<std::pair<QByteArray, QByteArray>>;

    struct Response
    {
        QUrl url; // after redirects
        int statusCode = 0;
        bool isIcy = false;
        HeaderList headers;
        // The Content-Type without parameters, as the server wrote it.
        std::optional<QString> mimeType;
    };

    static constexpr int maximumRedirects = 10;
    static constexpr qsizetype maximumHeadBytes = 64 * 1024;

    explicit HttpStreamReader(QObject *parent = nullptr);
    ~HttpStreamReader() override;

    void setIdleTimeout(std::chrono::milliseconds timeout);

    // Called from the event loop. Do not delete the reader inside them; use
    // deleteLater().
    std::function<void(const Response &)> onResponse;
    std::function<void(const QByteArray &)> onBody;
    // The body ended (no error) or the exchange failed (a StreamConnectionError).
    std::function<void(std::exception_ptr)> onEnd;

    void start(const QUrl &url, const HeaderList &headers);
    // Closes the connection; no callback follows.
    void abort();

    bool isRunning() const { return m_phase != Phase::idle && m_phase != Phase::done; }
    const Response &response() const { return m_response; }

private:
    enum class Phase { idle, head, body, done };
    enum class Framing { untilClose, length, chunked };
    enum class ChunkState { size, data, dataEnd, trailer };

    void connectTo(const QUrl &url);
    void sendRequest();
    void dropSocket();
    void handleReadyRead();
    void handleClosed();
    void handleSocketError(QAbstractSocket::SocketError error);
    void process();
    // False when more bytes are needed or the exchange moved on (redirect, failure).
    bool parseHead();
    void processBody();
    bool deliver(const QByteArray &bytes);
    void finish(std::exception_ptr error);
    void fail(StreamConnectionError::Kind kind, const QString &detail = {});

    Phase m_phase = Phase::idle;
    QUrl m_url;
    HeaderList m_headers;
    int m_redirects = 0;
    quint64 m_session = 0; // changes whenever the exchange ends or restarts
    QPointer<QAbstractSocket> m_socket;
    QTimer m_idleTimer;
    QByteArray m_buffer;
    bool m_receivedAnything = false;
    Response m_response;
    Framing m_framing = Framing::untilClose;
    ChunkState m_chunkState = ChunkState::size;
    qint64 m_remaining = 0;
};
