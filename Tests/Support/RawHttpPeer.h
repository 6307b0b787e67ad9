#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

#include <optional>

namespace TestSupport {

// A stream server on 127.0.0.1 written byte by byte, for what FakeHttpServer
// cannot say: an "ICY 200 OK" status line, bodies written in pieces of a
// chosen size, a body that stops and stays open, a connection that drops in
// the middle of a body. It runs on the thread that creates it (the test's
// event loop).
class RawHttpPeer : public QObject
{
    Q_OBJECT

public:
    RawHttpPeer();
    ~RawHttpPeer() override;

    // Sent first on every connection once the request head has arrived,
    // e.g. "ICY 200 OK\r\ncontent-type: audio/mpeg\r\n\r\n".
    QByteArray head;
    QByteArray body;
    // Body bytes per write.
    qsizetype pieceSize = 4096;
    // Repeat the body forever.
    bool endless = false;
    // 0: as fast as the socket takes it.
    int bytesPerSecond = 0;
    // Close the connection once the body (or `stopAfter` bytes) went out;
    // otherwise keep it open in silence.
    bool closeWhenDone = false;
    std::optional<qint64> stopAfter;

    quint16 port() const;
    QUrl url(const QString &path) const;

    QList<QByteArray> requestHeads() const { return m_requests; }
    qint64 bytesSent() const { return m_sent; }
    // Closes every connection at once.
    void dropConnections();
    bool clientClosed() const { return m_clientClosed; }

private:
    struct Connection
    {
        QPointer<QTcpSocket> socket;
        QByteArray request;
        bool answering = false;
        qint64 sent = 0;
        QElapsedTimer clock;
    };

    void pump();

    QTcpServer m_server;
    QTimer m_pump;
    QList<Connection *> m_connections;
    QList<QByteArray> m_requests;
    qint64 m_sent = 0;
    bool m_clientClosed = false;
};

} // namespace TestSupport
