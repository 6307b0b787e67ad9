#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace TestSupport {

using HeaderList = QList<std::pair<QByteArray, QByteArray>>;

// One scripted answer of the fake server.
struct FakeResponse
{
    int status = 200;
    HeaderList headers;
    QByteArray contentType = "application/json";
    QByteArray body;
    // Waits this long before answering.
    std::chrono::milliseconds delay{0};
    // When > 0, `body` is repeated forever at this many bytes per second (a
    // live stream) until the client closes the connection or the server stops.
    int endlessBytesPerSecond = 0;
    // With `endlessBytesPerSecond`: once this many bytes were sent, the
    // connection is dropped without a proper end (a broken stream).
    qint64 cutAfterBytes = 0;
    // Never answers: the connection stays open until the server stops.
    bool holdOpen = false;
    // When larger than the body: announced as the body's length, and the
    // connection is dropped once the body went out (a broken answer).
    qint64 declaredLength = 0;
    // Sends `body` with chunked transfer coding in one write, so the answer
    // declares no length.
    bool chunked = false;
    // Sends the status and headers, then keeps the body back (a blank every
    // few milliseconds keeps the connection checked) until the client goes
    // away, which is recorded as a closure.
    bool holdsUntilClosed = false;

    static FakeResponse json(QByteArray body, int status = 200);
    static FakeResponse text(QByteArray body, int status = 200, QByteArray contentType = "text/plain; charset=utf-8");
    static FakeResponse endless(QByteArray pattern, int bytesPerSecond, QByteArray contentType = "audio/mpeg");
    static FakeResponse hold();
    static FakeResponse holdUntilClosed();
};

// One request as the server received it.
struct RecordedRequest
{
    QByteArray method;
    QByteArray target; // the raw request target, query included, as sent
    QByteArray path;   // the target's path, still percent-encoded
    QByteArray rawQuery;
    // Query items in their order, split on '&' and '=', percent-decoded; '+'
    // is kept as '+'.
    QList<std::pair<QString, QString>> queryItems;
    HeaderList headers;
    QByteArray body;
    std::chrono::steady_clock::time_point receivedAt;

    // The first header of that name (case-insensitive), or absent.
    std::optional<QByteArray> header(const QByteArray &name) const;
    std::optional<QString> queryValue(const QString &name) const;
    QStringList queryNames() const;
};

// A streamed answer that ended because the client went away.
struct ConnectionClosure
{
    QByteArray path;
    qint64 bytesSent = 0;
    std::chrono::steady_clock::time_point closedAt;
};

// An HTTP/1.1 server on 127.0.0.1 (a free port) running on threads of its own,
// serving scripted answers and recording every request.
//
// Each connection carries one request (answers close it), and bodies go out
// exactly as scripted, never compressed.
//
// Answers are chosen in this order: the queue of one-shot answers for the
// method and path, the fixed route for the method and path, the fallback,
// else 404.
class FakeHttpServer
{
public:
    using Handler = std::function<FakeResponse(const RecordedRequest &)>;

    FakeHttpServer();
    // On a given port of 127.0.0.1, e.g. the port of a server that was shut
    // down, to bring it back where its clients look for it.
    explicit FakeHttpServer(quint16 port);
    ~FakeHttpServer();
    FakeHttpServer(const FakeHttpServer &) = delete;
    FakeHttpServer &operator=(const FakeHttpServer &) = delete;

    quint16 port() const;
    // "http://127.0.0.1:<port>"
    QString baseUrl() const;
    // baseUrl() + path (path starts with '/').
    QUrl url(const QString &path) const;

    void route(const QByteArray &method, const QString &path, FakeResponse response);
    void route(const QByteArray &method, const QString &path, Handler handler);
    void enqueue(const QByteArray &method, const QString &path, FakeResponse response);
    void setFallback(Handler handler);

    QList<RecordedRequest> requests() const;
    QList<RecordedRequest> requests(const QString &path) const;
    QList<ConnectionClosure> closures() const;
    // Waits (without an event loop) until at least `count` requests arrived.
    bool waitForRequests(qsizetype count, std::chrono::milliseconds limit = std::chrono::seconds(10)) const;
    bool waitForClosures(qsizetype count, std::chrono::milliseconds limit = std::chrono::seconds(10)) const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

// A port on 127.0.0.1 on which nothing listens (a refused connection).
quint16 closedPort();

} // namespace TestSupport
