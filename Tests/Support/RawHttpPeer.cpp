/*
 * Accepts connections, answers each one's first complete request head with `head`, then lets a
 * timer feed out `body`. The socket callbacks and pump() share the Connection records: a callback
 * sets `answering` and starts the clock, and from then on pump() alone sends body bytes. Set the
 * public fields before the client's request arrives, since `head` is written at that moment.
 */
#include "Support/RawHttpPeer.h"

#include <limits>
#include <stdexcept>

namespace TestSupport {

RawHttpPeer::RawHttpPeer()
{
    if (!m_server.listen(QHostAddress::LocalHost, 0))
        throw std::runtime_error("the raw peer cannot listen on 127.0.0.1");
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        // One signal may stand for several waiting connections, so the queue is drained.
        while (QTcpSocket *socket = m_server.nextPendingConnection()) {
            auto *connection = new Connection;
            connection->socket = socket;
            m_connections.append(connection);
            connect(socket, &QTcpSocket::disconnected, this, [this, connection] {
                if (connection->answering)
                    m_clientClosed = true;
            });
            connect(socket, &QTcpSocket::readyRead, this, [this, connection] {
                connection->request += connection->socket->readAll();
                // A request may arrive in pieces, so it is collected up to the blank line;
                // `answering` ensures the head goes out once.
                if (!connection->answering && connection->request.contains("\r\n\r\n")) {
                    connection->answering = true;
                    m_requests.append(connection->request);
                    connection->socket->write(head);
                    connection->clock.start();
                }
            });
        }
    });
    m_pump.setInterval(1);
    connect(&m_pump, &QTimer::timeout, this, &RawHttpPeer::pump);
    m_pump.start();
}

RawHttpPeer::~RawHttpPeer()
{
    m_pump.stop();
    for (Connection *connection : std::as_const(m_connections)) {
        // abort() can emit disconnected at once, and that handler reads the record, so the delete
        // must come after it.
        if (connection->socket)
            connection->socket->abort();
        delete connection;
    }
}

quint16 RawHttpPeer::port() const
{
    return m_server.serverPort();
}

QUrl RawHttpPeer::url(const QString &path) const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port()).arg(path));
}

void RawHttpPeer::dropConnections()
{
    for (Connection *connection : std::as_const(m_connections)) {
        if (connection->socket)
            connection->socket->abort();
    }
}

void RawHttpPeer::pump()
{
    for (Connection *connection : std::as_const(m_connections)) {
        QTcpSocket *socket = connection->socket;
        // Skipping an empty body also keeps the modulo below from dividing by zero.
        if (!socket || !connection->answering || socket->state() != QAbstractSocket::ConnectedState || body.isEmpty())
            continue;
        const qint64 total = endless ? std::numeric_limits<qint64>::max() : body.size();
        const qint64 limit = stopAfter ? std::min(*stopAfter, total) : total;
        if (connection->sent >= limit) {
            if (closeWhenDone && socket->bytesToWrite() == 0)
                socket->disconnectFromHost();
            continue;
        }
        // Holding back while 64 KiB are unsent keeps an endless body from filling memory.
        if (socket->bytesToWrite() > 64 * 1024)
            continue;
        qint64 allowed = limit - connection->sent;
        if (bytesPerSecond > 0) {
            // The bytes due since the answer began: at 16000 per second, 250 ms allow 4000 in
            // total. When that many are already sent, nothing is written this time.
            const qint64 due = connection->clock.elapsed() * bytesPerSecond / 1000;
            allowed = std::min(allowed, due - connection->sent);
        }
        while (allowed > 0) {
            const qint64 offset = connection->sent % body.size();
            // A piece never crosses the end of the body: 10000 bytes in pieces of 4096 go out as
            // 4096, 4096 and 1808. `pieceSize` must be positive or the loop cannot advance.
            const qint64 length = std::min({allowed, qint64(pieceSize), body.size() - offset});
            socket->write(body.constData() + offset, length);
            socket->flush();
            connection->sent += length;
            m_sent += length;
            allowed -= length;
            if (socket->bytesToWrite() > 64 * 1024)
                break;
        }
    }
}

} // namespace TestSupport
