/*
 * Runs a cpp-httplib server on its own thread and answers each request from what the test has set
 * up. A request is recorded first, then matched by method and decoded path to a queued answer, a
 * route or the fallback, and the chosen FakeResponse decides how the bytes go out: whole, chunked,
 * cut short, endless or not at all. The log, routes, queues and closures share one mutex, and a
 * condition variable lets tests wait for requests or closures. A separate atomic flag makes
 * long-running answers give up when the server is destroyed.
 */
#include "Support/FakeHttpServer.h"

#include <QHash>
#include <QTcpServer>
#include <QUrl>

#include <httplib.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace TestSupport {

FakeResponse FakeResponse::json(QByteArray body, int status)
{
    FakeResponse response;
    response.status = status;
    response.body = std::move(body);
    return response;
}

FakeResponse FakeResponse::text(QByteArray body, int status, QByteArray contentType)
{
    FakeResponse response;
    response.status = status;
    response.body = std::move(body);
    response.contentType = std::move(contentType);
    return response;
}

// `body` is the pattern to repeat. It must not be empty and the rate must be above zero, or
// handle() sends it once as an ordinary body.
FakeResponse FakeResponse::endless(QByteArray pattern, int bytesPerSecond, QByteArray contentType)
{
    FakeResponse response;
    response.body = std::move(pattern);
    response.endlessBytesPerSecond = bytesPerSecond;
    response.contentType = std::move(contentType);
    return response;
}

// Sends nothing, not even a status line, until the server stops. holdUntilClosed() differs in
// sending headers and a trickle of bytes, which is how it notices that the client has left.
FakeResponse FakeResponse::hold()
{
    FakeResponse response;
    response.holdOpen = true;
    return response;
}

FakeResponse FakeResponse::holdUntilClosed()
{
    FakeResponse response;
    response.holdsUntilClosed = true;
    return response;
}

// Gives the first match when a header is repeated. An empty value is still a value; nullopt means
// the header was absent.
std::optional<QByteArray> RecordedRequest::header(const QByteArray &name) const
{
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return std::nullopt;
}

// Unlike header names, query names are compared with case, after decoding. The first of repeated
// names wins.
std::optional<QString> RecordedRequest::queryValue(const QString &name) const
{
    for (const auto &[key, value] : queryItems) {
        if (key == name)
            return value;
    }
    return std::nullopt;
}

QStringList RecordedRequest::queryNames() const
{
    QStringList names;
    for (const auto &item : queryItems)
        names.append(item.first);
    return names;
}

// `mutex` guards the routes, queues, fallback, requests and closures. `stopping` is atomic because
// pause() and the content providers read it without the lock.
struct FakeHttpServer::Private
{
    httplib::Server server;
    std::thread thread;
    int port = 0;
    std::atomic<bool> stopping{false};

    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    QHash<QString, Handler> routes;
    QHash<QString, std::deque<FakeResponse>> queues;
    Handler fallback;
    QList<RecordedRequest> requests;
    QList<ConnectionClosure> closures;

    // Joins method and path with a space, as in "GET /v1/danmaku". Callers pass the decoded path,
    // so routes are registered in decoded form too.
    static QString key(const QByteArray &method, const QString &path) { return QString::fromLatin1(method) + u' ' + path; }

    // Sleeps in small steps; false when the server is stopping.
    bool pause(std::chrono::milliseconds duration) const
    {
        // Steps of at most 10 ms let a long delay notice `stopping` soon, so the destructor need
        // not sit through it.
        const auto end = std::chrono::steady_clock::now() + duration;
        while (std::chrono::steady_clock::now() < end) {
            if (stopping)
                return false;
            std::this_thread::sleep_for(std::min<std::chrono::milliseconds>(std::chrono::milliseconds(10), duration));
        }
        return !stopping;
    }

    RecordedRequest record(const httplib::Request &request) const
    {
        RecordedRequest recorded;
        recorded.method = QByteArray::fromStdString(request.method);
        recorded.target = QByteArray::fromStdString(request.target);
        // Splits the raw target at the first "?": "/a?x=1&y" gives path "/a" and the items x="1"
        // and y="". The path stays percent-encoded here and is decoded where it is compared.
        const qsizetype question = recorded.target.indexOf('?');
        recorded.path = question < 0 ? recorded.target : recorded.target.left(question);
        recorded.rawQuery = question < 0 ? QByteArray() : recorded.target.mid(question + 1);
        if (!recorded.rawQuery.isEmpty()) {
            // Items are split before decoding, so an encoded "&" or "=" stays inside its name or
            // value. A "+" is kept as it is.
            for (const QByteArray &item : recorded.rawQuery.split('&')) {
                const qsizetype equals = item.indexOf('=');
                const QByteArray name = equals < 0 ? item : item.left(equals);
                const QByteArray value = equals < 0 ? QByteArray() : item.mid(equals + 1);
                recorded.queryItems.append({QString::fromUtf8(QByteArray::fromPercentEncoding(name)),
                                            QString::fromUtf8(QByteArray::fromPercentEncoding(value))});
            }
        }
        for (const auto &[name, value] : request.headers) {
            // cpp-httplib files the socket's addresses among the headers.
            if (name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" || name == "LOCAL_PORT")
                continue;
            recorded.headers.append({QByteArray::fromStdString(name), QByteArray::fromStdString(value)});
        }
        recorded.body = QByteArray::fromStdString(request.body);
        recorded.receivedAt = std::chrono::steady_clock::now();
        return recorded;
    }

    // Queued answers come first and are used up one by one: with two queued and a route set,
    // requests one and two get the queue and the third gets the route. The fallback serves keys
    // without a route.
    std::optional<FakeResponse> choose(const RecordedRequest &request)
    {
        const QString path = QString::fromUtf8(QByteArray::fromPercentEncoding(request.path));
        Handler handler;
        {
            std::lock_guard lock(mutex);
            const QString routeKey = key(request.method, path);
            auto queue = queues.find(routeKey);
            if (queue != queues.end() && !queue->empty()) {
                FakeResponse response = std::move(queue->front());
                queue->pop_front();
                return response;
            }
            handler = routes.value(routeKey, fallback);
        }
        // Called after the mutex is released, because a handler may block for long or call back
        // into this server, and the mutex is not recursive.
        if (handler)
            return handler(request);
        return std::nullopt;
    }

    void handle(const httplib::Request &request, httplib::Response &response)
    {
        const RecordedRequest recorded = record(request);
        // Answers go out exactly as scripted: the library would otherwise
        // compress text bodies for clients that accept it. (The request is
        // the library's own mutable object, handed over as const.)
        const_cast<httplib::Request &>(request).headers.erase("Accept-Encoding");
        {
            // Logged before an answer is chosen, so waitForRequests() can return while the request
            // is still delayed or held.
            std::lock_guard lock(mutex);
            requests.append(recorded);
        }
        changed.notify_all();

        const auto chosen = choose(recorded);
        if (!chosen) {
            response.status = 404;
            response.set_content("not found", "text/plain");
            return;
        }
        const FakeResponse answer = *chosen;
        // The delay comes before the status and headers, so the client sees nothing until it has
        // passed.
        if (answer.delay.count() > 0 && !pause(answer.delay))
            return;
        if (answer.holdOpen) {
            // Keeps one of the library's worker threads busy until the server stops.
            while (pause(std::chrono::milliseconds(50))) {
            }
            return;
        }
        response.status = answer.status;
        for (const auto &[name, value] : answer.headers)
            response.set_header(name.toStdString(), value.toStdString());
        if (answer.holdsUntilClosed) {
            const QByteArray path = recorded.path;
            // The provider runs after handle() has returned, so it captures what it needs by
            // value, apart from the server's own state. One space goes out about every 20 ms until
            // a write fails or the server stops.
            response.set_chunked_content_provider(
                answer.contentType.toStdString(),
                [this](size_t, httplib::DataSink &sink) {
                    // A write to a connection the client closed fails.
                    return !stopping && sink.write(" ", 1) && pause(std::chrono::milliseconds(20));
                },
                [this, path](bool) {
                    {
                        std::lock_guard lock(mutex);
                        // The byte count is given as 0 because the spaces are only probes, not
                        // content.
                        closures.append({path, 0, std::chrono::steady_clock::now()});
                    }
                    changed.notify_all();
                });
            return;
        }
        if (answer.chunked) {
            const QByteArray body = answer.body;
            response.set_chunked_content_provider(answer.contentType.toStdString(),
                                                  [body](size_t, httplib::DataSink &sink) {
                                                      if (!body.isEmpty()
                                                          && !sink.write(body.constData(), size_t(body.size())))
                                                          return false;
                                                      // Ends the body properly. Without it the library
                                                      // would call the provider again and send the body a
                                                      // second time.
                                                      sink.done();
                                                      return true;
                                                  });
            return;
        }
        // Announces more bytes than there are. With 13 bytes of 4096, the first call writes the 13
        // and the next, at offset 13, returns false, which makes the library abandon the response.
        // A declared length no greater than the body has no effect.
        if (answer.declaredLength > answer.body.size()) {
            const QByteArray body = answer.body;
            response.set_content_provider(
                static_cast<size_t>(answer.declaredLength), answer.contentType.toStdString(),
                [body](size_t offset, size_t, httplib::DataSink &sink) {
                    if (offset >= static_cast<size_t>(body.size()))
                        return false;
                    return sink.write(body.constData() + offset, static_cast<size_t>(body.size()) - offset);
                });
            return;
        }
        if (answer.endlessBytesPerSecond <= 0 || answer.body.isEmpty()) {
            response.set_content(answer.body.toStdString(), answer.contentType.toStdString());
            return;
        }

        // Shared by the provider and the release callback, so the closure can report how much was
        // sent.
        struct StreamState
        {
            qint64 sent = 0;
            std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
        };
        auto state = std::make_shared<StreamState>();
        const QByteArray pattern = answer.body;
        const int rate = answer.endlessBytesPerSecond;
        // Zero or less means no cut.
        const qint64 cut = answer.cutAfterBytes;
        const QByteArray path = recorded.path;
        const auto provide = [this, state, pattern, rate, cut](size_t, httplib::DataSink &sink) {
            if (stopping)
                return false;
            // Returning false without sink.done() breaks the stream off, so the client sees an
            // interrupted body and not a finished one.
            if (cut > 0 && state->sent >= cut)
                return false;
            // The amount due follows the clock, so a late call catches up. At 16000 bytes per
            // second, half a second in, 8000 + 1600 = 9600 bytes are due in total, and nothing is
            // written until at least 160 are outstanding.
            const double elapsed =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - state->start).count();
            // A little head start, as a stream server's burst on connect.
            const qint64 due = static_cast<qint64>(elapsed * rate) + rate / 10;
            // Send in slices of about 10 ms of audio: a trickle of a few
            // bytes per write keeps both ends spinning.
            if (due - state->sent < std::max<qint64>(1, rate / 100)) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
                // Returning true with nothing written keeps the stream alive; the library simply
                // calls again.
                return true;
            }
            qint64 toSend = due - state->sent;
            if (cut > 0)
                toSend = std::min(toSend, cut - state->sent);
            while (toSend > 0) {
                // Continues the pattern where the last write stopped. With a 10-byte pattern, 27
                // bytes sent and 8 to send, it writes 3 bytes from offset 7 and then 5 from offset
                // 0.
                const qint64 offset = state->sent % pattern.size();
                const qint64 length = std::min<qint64>(toSend, pattern.size() - offset);
                if (!sink.write(pattern.constData() + offset, static_cast<size_t>(length)))
                    return false;
                // Counted after each successful write, so a failed slice is not included in the
                // closure.
                state->sent += length;
                toSend -= length;
            }
            return true;
        };
        // Runs when the stream ends, whether through the cut, a client that left or the server
        // stopping.
        const auto release = [this, state, path](bool) {
            {
                std::lock_guard lock(mutex);
                closures.append({path, state->sent, std::chrono::steady_clock::now()});
            }
            changed.notify_all();
        };
        response.set_chunked_content_provider(answer.contentType.toStdString(), provide, release);
    }
};

FakeHttpServer::FakeHttpServer()
    : FakeHttpServer(0)
{
}

// Port 0 picks a free port. Handlers are registered and the port bound before the thread starts,
// so a failed bind throws with no thread to join.
FakeHttpServer::FakeHttpServer(quint16 port)
    : d(std::make_unique<Private>())
{
    const auto handler = [this](const httplib::Request &request, httplib::Response &response) {
        d->handle(request, response);
    };
    d->server.Get(".*", handler);
    d->server.Post(".*", handler);
    d->server.Put(".*", handler);
    d->server.Patch(".*", handler);
    d->server.Delete(".*", handler);
    d->server.Options(".*", handler);
    // One request per connection: an idle kept-alive connection would hold
    // a server thread (and the destructor) until its keep-alive time ran out.
    d->server.set_keep_alive_max_count(1);
    d->server.set_keep_alive_timeout(5);
    d->server.set_payload_max_length(64 * 1024 * 1024);
    if (port == 0)
        d->port = d->server.bind_to_any_port("127.0.0.1");
    else
        d->port = d->server.bind_to_port("127.0.0.1", port) ? port : 0;
    if (d->port <= 0)
        throw std::runtime_error("the fake HTTP server cannot bind to 127.0.0.1");
    d->thread = std::thread([this] { d->server.listen_after_bind(); });
    // Returns only once the server is accepting, so a test can connect at once and the
    // destructor's stop() finds a running server.
    while (!d->server.is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

FakeHttpServer::~FakeHttpServer()
{
    // Must come before the join: held answers, delays and endless streams end only when they see
    // this flag, and the listening thread waits for its workers.
    d->stopping = true;
    d->server.stop();
    if (d->thread.joinable())
        d->thread.join();
}

quint16 FakeHttpServer::port() const
{
    return static_cast<quint16>(d->port);
}

QString FakeHttpServer::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(d->port);
}

QUrl FakeHttpServer::url(const QString &path) const
{
    // Plain joining, so `path` has to begin with "/".
    return QUrl(baseUrl() + path);
}

void FakeHttpServer::route(const QByteArray &method, const QString &path, FakeResponse response)
{
    // Wraps the fixed answer in a handler, which returns a fresh copy for each request.
    route(method, path, [response](const RecordedRequest &) { return response; });
}

void FakeHttpServer::route(const QByteArray &method, const QString &path, Handler handler)
{
    std::lock_guard lock(d->mutex);
    // A second route for the same method and path replaces the first, and may be set while the
    // server is running.
    d->routes.insert(Private::key(method, path), std::move(handler));
}

void FakeHttpServer::enqueue(const QByteArray &method, const QString &path, FakeResponse response)
{
    std::lock_guard lock(d->mutex);
    d->queues[Private::key(method, path)].push_back(std::move(response));
}

void FakeHttpServer::setFallback(Handler handler)
{
    std::lock_guard lock(d->mutex);
    // An empty handler brings back the plain 404 for requests without a route.
    d->fallback = std::move(handler);
}

QList<RecordedRequest> FakeHttpServer::requests() const
{
    std::lock_guard lock(d->mutex);
    // A copy made under the lock, so the caller can go through it while new requests arrive.
    return d->requests;
}

QList<RecordedRequest> FakeHttpServer::requests(const QString &path) const
{
    QList<RecordedRequest> matching;
    // Works on the copy from requests(), which takes the lock itself; locking here as well would
    // deadlock. A request for "/a%20b" matches "/a b", whatever its query.
    for (const auto &request : requests()) {
        if (QString::fromUtf8(QByteArray::fromPercentEncoding(request.path)) == path)
            matching.append(request);
    }
    return matching;
}

QList<ConnectionClosure> FakeHttpServer::closures() const
{
    std::lock_guard lock(d->mutex);
    return d->closures;
}

bool FakeHttpServer::waitForRequests(qsizetype count, std::chrono::milliseconds limit) const
{
    std::unique_lock lock(d->mutex);
    // `count` is the total since the server started, not the number still to come: after one
    // request, waiting for the next needs 2. Gives false when the limit passes first.
    return d->changed.wait_for(lock, limit, [&] { return d->requests.size() >= count; });
}

bool FakeHttpServer::waitForClosures(qsizetype count, std::chrono::milliseconds limit) const
{
    std::unique_lock lock(d->mutex);
    // Only endless and holdUntilClosed() answers record closures, so other answers do not count
    // towards this.
    return d->changed.wait_for(lock, limit, [&] { return d->closures.size() >= count; });
}

quint16 closedPort()
{
    QTcpServer probe;
    // The system picks a free port, which is released again before returning. Connections to it
    // are refused as long as no other program takes it meanwhile.
    if (!probe.listen(QHostAddress::LocalHost, 0))
        throw std::runtime_error("cannot listen on 127.0.0.1");
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

} // namespace TestSupport
