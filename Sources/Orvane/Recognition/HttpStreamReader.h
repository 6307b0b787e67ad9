#pragma once

#include "OrvaneCore/Support/Http.h"
#include "Recognition/StreamConnectionError.h"

#include <QAbstractSocket>
#include <QByteArray>
#include <QElapsedTimer>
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
// status line of SHOUTcast servers. It keeps the HTTP layer's limits
// (Http::Limits: idle and total time-outs, maximum body, redirect rule,
// allowed schemes), decodes chunked and length-delimited bodies and verifies
// TLS peers. Status codes other than redirects are not examined.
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

    // A station stream's limits, the default: no total time-out (a stream has
    // no end), 60 s of silence, no body cap (callers stop when they have
    // enough), redirects to any http or https address (streams are public and
    // carry no credentials, so https to http is followed too).
    static Http::Limits streamLimits();
    // Applies from the next start(). A body over the maximum (declared or
    // received) fails as tooLarge before its excess is handed on.
    void setLimits(const Http::Limits &limits);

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
    // Data or progress: the idle limit counts from now.
    void noteActivity();
    void idleTimerFired();

    Phase m_phase = Phase::idle;
    QUrl m_url;
    HeaderList m_headers;
    int m_redirects = 0;
    quint64 m_session = 0; // changes whenever the exchange ends or restarts
    QPointer<QAbstractSocket> m_socket;
    Http::Limits m_limits = streamLimits();
    // Armed once for the idle limit; when it fires it checks the time of the
    // last activity and waits on for the rest (a stream delivers a hundred
    // pieces a second, each would otherwise restart the timer).
    QTimer m_idleTimer;
    QElapsedTimer m_sinceActivity;
    QTimer m_totalTimer;
    qint64 m_delivered = 0; // body bytes handed on
    QByteArray m_buffer;
    bool m_receivedAnything = false;
    Response m_response;
    Framing m_framing = Framing::untilClose;
    ChunkState m_chunkState = ChunkState::size;
    qint64 m_remaining = 0;
};
