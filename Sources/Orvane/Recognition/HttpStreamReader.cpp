/*
 * Speaks HTTP/1.x, and accepts an ICY status line, over a plain or TLS socket and hands the answer
 * to one GET to callbacks: the response, body bytes as they arrive, then the end. start() leads
 * through connectTo() to sendRequest(); incoming bytes gather in m_buffer, where process() parses
 * heads until a final one and then the body by its framing. Connecting, aborting and finishing
 * each raise m_session, and code that goes on after calling out compares it to see whether its
 * exchange is still current. Only finish() reaches onEnd; abort() ends silently.
 */
#include "Recognition/HttpStreamReader.h"

#include <QSslSocket>
#include <QTcpSocket>

#include <limits>

namespace {

std::optional<QByteArray> headerValue(const HttpStreamReader::HeaderList &headers, const QByteArray &name)
{
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return std::nullopt;
}

// The index just past the blank line that ends an HTTP head, or -1.
qsizetype headEnd(const QByteArray &buffer)
{
    // Accepts bare line feeds as well as CRLF. In "HTTP/1.1 200 OK\r\n\r\n" the first line feed is
    // at index 16 and is followed by CRLF, so the result is 19, the full length. If the buffer
    // ends in the middle of the blank line, nothing matches and the caller waits for more bytes.
    for (qsizetype i = 0; i < buffer.size(); ++i) {
        if (buffer[i] != '\n')
            continue;
        if (i + 1 < buffer.size() && buffer[i + 1] == '\n')
            return i + 2;
        if (i + 2 < buffer.size() && buffer[i + 1] == '\r' && buffer[i + 2] == '\n')
            return i + 3;
    }
    return -1;
}

QByteArray withoutCarriageReturn(QByteArray line)
{
    if (line.endsWith('\r'))
        line.chop(1);
    return line;
}

} // namespace

HttpStreamReader::HttpStreamReader(QObject *parent)
    : QObject(parent)
{
    m_idleTimer.setSingleShot(true);
    m_totalTimer.setSingleShot(true);
    connect(&m_idleTimer, &QTimer::timeout, this, &HttpStreamReader::idleTimerFired);
    connect(&m_totalTimer, &QTimer::timeout, this, [this] { fail(StreamConnectionError::Kind::timedOut); });
}

HttpStreamReader::~HttpStreamReader()
{
    // Cuts the signal connections while the members still exist; onEnd is not called for an
    // exchange that was still running.
    dropSocket();
}

Http::Limits HttpStreamReader::streamLimits()
{
    Http::Limits limits;
    // Zero keeps start() from arming the total timer, so a stream may run for as long as bytes
    // keep coming; only the idle limit ends a silent one.
    limits.totalTimeout = std::chrono::milliseconds(0);
    limits.idleTimeout = std::chrono::seconds(60);
    limits.maximumBodySize = std::numeric_limits<qint64>::max();
    limits.redirects = Http::Redirects::anyAddress;
    return limits;
}

void HttpStreamReader::setLimits(const Http::Limits &limits)
{
    m_limits = limits;
}

void HttpStreamReader::start(const QUrl &url, const HeaderList &headers)
{
    m_headers = headers;
    m_redirects = 0;
    m_delivered = 0;
    m_response = Response{};
    m_totalTimer.stop();
    // Armed once per start() and not in connectTo(), so one total limit spans name lookup,
    // handshake, redirects and body together.
    if (m_limits.totalTimeout.count() > 0)
        m_totalTimer.start(m_limits.totalTimeout);
    connectTo(url);
}

void HttpStreamReader::noteActivity()
{
    if (m_limits.idleTimeout.count() <= 0)
        return;
    // Activity only restarts the stopwatch and leaves a running timer alone, which spares a timer
    // restart for each packet; idleTimerFired() makes up the difference.
    m_sinceActivity.start();
    if (!m_idleTimer.isActive())
        m_idleTimer.start(m_limits.idleTimeout);
}

void HttpStreamReader::idleTimerFired()
{
    const auto quiet = std::chrono::milliseconds(m_sinceActivity.elapsed());
    if (quiet < m_limits.idleTimeout) {
        // With a 60 s limit and the last activity 45 s after the timer started, it fires at 60 s,
        // finds 15 s of quiet and waits 45 s more, so the time-out falls at 105 s, 60 s after that
        // activity.
        m_idleTimer.start(m_limits.idleTimeout - quiet);
        return;
    }
    fail(StreamConnectionError::Kind::timedOut);
}

void HttpStreamReader::abort()
{
    // Raising the session makes a queued failure, or a parser further up the stack that called out
    // to the owner, see that its exchange is over.
    ++m_session;
    m_phase = Phase::done;
    m_idleTimer.stop();
    m_totalTimer.stop();
    dropSocket();
}

void HttpStreamReader::connectTo(const QUrl &url)
{
    // Used for the first address and for each redirect. A running exchange is replaced without an
    // onEnd, and bytes left from the previous answer, such as a redirect's body, are thrown away
    // with the buffer.
    ++m_session;
    dropSocket();
    m_url = url;
    m_buffer.clear();
    m_receivedAnything = false;
    m_phase = Phase::head;
    if (!Http::isAllowedAddress(url, m_limits)) {
        // Reported from the event loop, like every other outcome.
        const quint64 session = m_session;
        // An abort() or a new start() before the event loop gets here changes the session, and the
        // stale failure is then dropped.
        QMetaObject::invokeMethod(this, [this, session] {
            if (session == m_session)
                fail(StreamConnectionError::Kind::unsupportedURL, m_url.toDisplayString());
        }, Qt::QueuedConnection);
        return;
    }

    const bool secure = url.scheme().compare(u"https", Qt::CaseInsensitive) == 0;
    const quint16 port = quint16(url.port(secure ? 443 : 80));
    QAbstractSocket *socket = nullptr;
    if (secure) {
        auto *sslSocket = new QSslSocket(this);
        // The request waits for the finished TLS handshake, not just for the TCP connection, so it
        // never leaves unencrypted on an https address.
        connect(sslSocket, &QSslSocket::encrypted, this, &HttpStreamReader::sendRequest);
        socket = sslSocket;
    } else {
        socket = new QTcpSocket(this);
        connect(socket, &QAbstractSocket::connected, this, &HttpStreamReader::sendRequest);
    }
    m_socket = socket;
    connect(socket, &QIODevice::readyRead, this, &HttpStreamReader::handleReadyRead);
    connect(socket, &QAbstractSocket::disconnected, this, &HttpStreamReader::handleClosed);
    connect(socket, &QAbstractSocket::errorOccurred, this, &HttpStreamReader::handleSocketError);
    noteActivity();
    if (secure)
        static_cast<QSslSocket *>(socket)->connectToHostEncrypted(url.host(), port);
    else
        socket->connectToHost(url.host(), port);
}

void HttpStreamReader::sendRequest()
{
    if (!m_socket)
        return;
    QByteArray target = m_url.path(QUrl::FullyEncoded).toLatin1();
    if (target.isEmpty())
        target = "/";
    if (m_url.hasQuery())
        target += '?' + m_url.query(QUrl::FullyEncoded).toLatin1();
    // QUrl returns an IPv6 host without its brackets, but the Host header needs them to tell the
    // address from a port. The port is added only when it is not the scheme's default: port 8000
    // on http gives "host:8000", port 80 gives "host".
    QByteArray host = m_url.host(QUrl::FullyEncoded).toLatin1();
    if (host.contains(':'))
        host = '[' + host + ']';
    const bool secure = m_url.scheme().compare(u"https", Qt::CaseInsensitive) == 0;
    if (m_url.port() != -1 && m_url.port() != (secure ? 443 : 80))
        host += ':' + QByteArray::number(m_url.port());

    QByteArray request = "GET " + target + " HTTP/1.1\r\nHost: " + host + "\r\n";
    for (const auto &[name, value] : m_headers)
        request += name + ": " + value + "\r\n";
    // One request per connection: the server is asked to close afterwards, which also marks the
    // end of a body sent without a length.
    request += "Connection: close\r\n\r\n";
    m_socket->write(request);
    noteActivity();
}

void HttpStreamReader::dropSocket()
{
    if (!m_socket)
        return;
    QAbstractSocket *socket = m_socket;
    // Cleared and disconnected before the socket is aborted, so the abort cannot come back through
    // handleClosed(). Deletion is deferred because this often runs inside one of the socket's own
    // signals.
    m_socket = nullptr;
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
}

void HttpStreamReader::handleReadyRead()
{
    if (!m_socket || m_phase == Phase::done)
        return;
    const QByteArray bytes = m_socket->readAll();
    if (bytes.isEmpty())
        return;
    m_receivedAnything = true;
    noteActivity();
    m_buffer += bytes;
    process();
}

void HttpStreamReader::handleClosed()
{
    if (m_phase == Phase::done || m_phase == Phase::idle)
        return;
    // Take what the socket still holds before judging the ending.
    if (m_socket && m_socket->bytesAvailable() > 0) {
        // process() can finish the exchange or follow a redirect to a new socket; in either case
        // this closing no longer concerns the current state.
        const quint64 session = m_session;
        m_buffer += m_socket->readAll();
        m_receivedAnything = true;
        process();
        if (session != m_session || m_phase == Phase::done)
            return;
    }
    if (m_phase == Phase::head) {
        // A server that closed without a byte counts as a lost connection, one that sent part of a
        // head as a bad response.
        fail(m_receivedAnything ? StreamConnectionError::Kind::badServerResponse
                                : StreamConnectionError::Kind::connectionLost);
        return;
    }
    // Only here does closing mean success. A body with a length or in chunks finishes as soon as
    // its last byte is parsed, so reaching this point with either means that it was cut short.
    if (m_framing == Framing::untilClose) {
        finish(nullptr);
        return;
    }
    fail(StreamConnectionError::Kind::connectionLost);
}

void HttpStreamReader::handleSocketError(QAbstractSocket::SocketError error)
{
    if (m_phase == Phase::done)
        return;
    using Kind = StreamConnectionError::Kind;
    // Read before fail(), which drops the socket and the text with it.
    const QString detail = m_socket ? m_socket->errorString() : QString();
    switch (error) {
    case QAbstractSocket::RemoteHostClosedError:
        handleClosed();
        return;
    case QAbstractSocket::HostNotFoundError: fail(Kind::hostNotFound, detail); return;
    case QAbstractSocket::ConnectionRefusedError: fail(Kind::connectionRefused, detail); return;
    case QAbstractSocket::SocketTimeoutError: fail(Kind::timedOut, detail); return;
    case QAbstractSocket::SslHandshakeFailedError:
    case QAbstractSocket::SslInternalError:
    case QAbstractSocket::SslInvalidUserDataError: fail(Kind::secureConnectionFailed, detail); return;
    case QAbstractSocket::NetworkError: fail(Kind::connectionLost, detail); return;
    default: fail(Kind::other, detail); return;
    }
}

void HttpStreamReader::process()
{
    const quint64 session = m_session;
    // Loops because interim 1xx answers may stand before the real head in the same buffer. A false
    // result means that more bytes are needed or that the exchange ended or moved on; after a
    // final head the phase is body and the loop ends.
    while (session == m_session && m_phase == Phase::head) {
        if (!parseHead())
            return;
    }
    if (session == m_session && m_phase == Phase::body)
        processBody();
}

bool HttpStreamReader::parseHead()
{
    using Kind = StreamConnectionError::Kind;
    const qsizetype end = headEnd(m_buffer);
    if (end < 0) {
        if (m_buffer.size() > maximumHeadBytes)
            fail(Kind::badServerResponse, QStringLiteral("response head too large"));
        return false;
    }
    if (end > maximumHeadBytes) {
        fail(Kind::badServerResponse, QStringLiteral("response head too large"));
        return false;
    }
    const QByteArray head = m_buffer.left(end);
    // Only the head is taken out; body bytes that came in the same packet stay in the buffer for
    // processBody().
    m_buffer.remove(0, end);

    QList<QByteArray> lines = head.split('\n');
    const QByteArray statusLine = withoutCarriageReturn(lines.takeFirst()).trimmed();
    const QList<QByteArray> statusParts = statusLine.simplified().split(' ');
    const QByteArray protocol = statusParts.value(0);
    const bool isIcy = protocol == "ICY";
    if (!isIcy && !protocol.startsWith("HTTP/1.")) {
        fail(Kind::badServerResponse, QString::fromLatin1(statusLine.left(80)));
        return false;
    }
    bool codeOk = false;
    const QByteArray codeText = statusParts.value(1);
    // A missing code yields an empty text, so codeOk stays false and the answer is refused.
    const int code = codeText.size() == 3 ? codeText.toInt(&codeOk) : 0;
    if (!codeOk) {
        fail(Kind::badServerResponse, QString::fromLatin1(statusLine.left(80)));
        return false;
    }

    HeaderList headers;
    for (const QByteArray &rawLine : lines) {
        const QByteArray line = withoutCarriageReturn(rawLine);
        const qsizetype colon = line.indexOf(':');
        // Skips the empty pieces left by the split, lines without a name, and folded continuation
        // lines, which are dropped and not joined to the header above.
        if (line.isEmpty() || colon <= 0 || line.startsWith(' ') || line.startsWith('\t'))
            continue;
        headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
    }

    if (code >= 100 && code < 200)
        return true; // an interim answer; the real one follows

    if (code == 301 || code == 302 || code == 303 || code == 307 || code == 308) {
        // A redirect without a Location is not followed and reaches the owner as an ordinary
        // response.
        if (const auto location = headerValue(headers, "Location")) {
            if (++m_redirects > maximumRedirects) {
                fail(Kind::tooManyRedirects);
                return false;
            }
            // Location may be relative, so it is resolved against the address of this hop, not the
            // one given to start().
            const QUrl target = m_url.resolved(QUrl::fromEncoded(*location));
            if (!Http::mayFollow(m_url, target, m_limits)) {
                fail(Kind::unsupportedURL, target.toDisplayString());
                return false;
            }
            connectTo(target);
            return false;
        }
    }

    m_response.url = m_url;
    m_response.statusCode = code;
    m_response.isIcy = isIcy;
    m_response.headers = headers;
    m_response.mimeType.reset();
    if (const auto contentType = headerValue(headers, "Content-Type")) {
        const QByteArray mime = contentType->split(';').constFirst().trimmed();
        if (!mime.isEmpty())
            m_response.mimeType = QString::fromLatin1(mime);
    }

    m_framing = Framing::untilClose;
    m_chunkState = ChunkState::size;
    m_remaining = 0;
    const auto transferEncoding = headerValue(headers, "Transfer-Encoding");
    const auto contentLength = headerValue(headers, "Content-Length");
    // These codes carry no body whatever their headers say; a length of 0 makes the exchange
    // finish right after onResponse. Otherwise chunked coding wins over Content-Length, and
    // without either the body runs until the connection closes.
    if (code == 204 || code == 304) {
        m_framing = Framing::length;
    } else if (!isIcy && transferEncoding && transferEncoding->toLower().trimmed().endsWith("chunked")) {
        m_framing = Framing::chunked;
    } else if (contentLength) {
        bool lengthOk = false;
        const qint64 length = contentLength->toLongLong(&lengthOk);
        if (!lengthOk || length < 0) {
            fail(Kind::badServerResponse, QStringLiteral("bad Content-Length"));
            return false;
        }
        if (length > m_limits.maximumBodySize) {
            fail(Kind::tooLarge, QStringLiteral("Content-Length %1").arg(length));
            return false;
        }
        m_framing = Framing::length;
        m_remaining = length;
    }
    m_phase = Phase::body;

    // The phase is already set, so an abort() inside the callback is not overwritten. The callback
    // may also destroy the reader, hence the guarded pointer is tested before any member is read.
    const quint64 session = m_session;
    const QPointer<HttpStreamReader> self(this);
    if (onResponse)
        onResponse(m_response);
    if (!self || session != m_session)
        return false;
    if (m_framing == Framing::length && m_remaining == 0) {
        finish(nullptr);
        return false;
    }
    return true;
}

// Returns false once the caller must stop: the limit was passed, or the callback ended, restarted
// or destroyed the reader. Callers therefore bring their parsing state up to date before they call
// this.
bool HttpStreamReader::deliver(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return true;
    // Compares with the room left instead of adding, because the sum could overflow when the limit
    // is the largest qint64.
    if (bytes.size() > m_limits.maximumBodySize - m_delivered) {
        fail(StreamConnectionError::Kind::tooLarge);
        return false;
    }
    m_delivered += bytes.size();
    const quint64 session = m_session;
    const QPointer<HttpStreamReader> self(this);
    if (onBody)
        onBody(bytes);
    return self && session == m_session;
}

void HttpStreamReader::processBody()
{
    using Kind = StreamConnectionError::Kind;
    switch (m_framing) {
    case Framing::untilClose: {
        const QByteArray bytes = std::exchange(m_buffer, QByteArray());
        deliver(bytes);
        return;
    }
    case Framing::length: {
        // With 100 bytes outstanding and 130 in the buffer, 100 are delivered and the surplus 30
        // are never passed on, as finish() follows.
        const qint64 take = std::min<qint64>(m_remaining, m_buffer.size());
        const QByteArray bytes = m_buffer.left(take);
        m_buffer.remove(0, take);
        m_remaining -= take;
        if (!deliver(bytes))
            return;
        if (m_remaining == 0)
            finish(nullptr);
        return;
    }
    case Framing::chunked:
        break;
    }

    while (true) {
        switch (m_chunkState) {
        case ChunkState::size: {
            const qsizetype newline = m_buffer.indexOf('\n');
            if (newline < 0) {
                if (m_buffer.size() > 1024)
                    fail(Kind::badServerResponse, QStringLiteral("bad chunk size"));
                return;
            }
            QByteArray line = withoutCarriageReturn(m_buffer.left(newline));
            m_buffer.remove(0, newline + 1);
            const qsizetype extension = line.indexOf(';');
            if (extension >= 0)
                line.truncate(extension);
            line = line.trimmed();
            bool ok = false;
            // Fifteen hexadecimal digits always fit in a qint64. A line such as "1a;name=x" loses
            // its extension above and gives 26.
            const qint64 size = line.size() <= 15 ? line.toLongLong(&ok, 16) : -1;
            if (!ok || size < 0 || line.startsWith('-') || line.startsWith('+')) {
                fail(Kind::badServerResponse, QStringLiteral("bad chunk size"));
                return;
            }
            m_remaining = size;
            m_chunkState = size == 0 ? ChunkState::trailer : ChunkState::data;
            break;
        }
        case ChunkState::data: {
            if (m_buffer.isEmpty())
                return;
            // Passes on whatever part of the chunk has arrived, so a large chunk reaches the owner
            // without waiting for its end.
            const qint64 take = std::min<qint64>(m_remaining, m_buffer.size());
            const QByteArray bytes = m_buffer.left(take);
            m_buffer.remove(0, take);
            m_remaining -= take;
            if (m_remaining == 0)
                m_chunkState = ChunkState::dataEnd;
            if (!deliver(bytes))
                return;
            break;
        }
        case ChunkState::dataEnd:
            if (m_buffer.startsWith("\r\n")) {
                m_buffer.remove(0, 2);
            } else if (m_buffer.startsWith('\n')) {
                m_buffer.remove(0, 1);
            } else if (m_buffer.isEmpty() || m_buffer == "\r") {
                return;
            } else {
                fail(Kind::badServerResponse, QStringLiteral("bad chunk end"));
                return;
            }
            m_chunkState = ChunkState::size;
            break;
        case ChunkState::trailer: {
            const qsizetype newline = m_buffer.indexOf('\n');
            if (newline < 0) {
                if (m_buffer.size() > maximumHeadBytes)
                    fail(Kind::badServerResponse, QStringLiteral("trailer too large"));
                return;
            }
            const QByteArray line = withoutCarriageReturn(m_buffer.left(newline));
            m_buffer.remove(0, newline + 1);
            // Trailer lines are read and discarded until the empty one, which ends the body
            // without waiting for the server to close.
            if (line.isEmpty()) {
                finish(nullptr);
                return;
            }
            break;
        }
        }
    }
}

void HttpStreamReader::finish(std::exception_ptr error)
{
    if (m_phase == Phase::done)
        return;
    ++m_session;
    m_phase = Phase::done;
    m_idleTimer.stop();
    m_totalTimer.stop();
    dropSocket();
    // Called last, with timers and socket already gone and the session raised, so this function
    // touches no member after the owner's callback returns.
    if (onEnd)
        onEnd(error);
}

void HttpStreamReader::fail(StreamConnectionError::Kind kind, const QString &detail)
{
    finish(std::make_exception_ptr(StreamConnectionError(kind, detail)));
}
