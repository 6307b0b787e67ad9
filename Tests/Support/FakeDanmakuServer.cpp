/*
 * Serves GET and POST on one path, with both handlers running on the HTTP server's threads while
 * the test's thread changes the same state under one mutex. A request first takes a ticket at its
 * method's gate, then uses the next scripted answer if one is queued, and otherwise is answered
 * from the stored messages. Messages added by the test and messages posted by the client share one
 * list and one id sequence, so a later GET sees both. The condition variable wakes handlers held
 * at a gate when the test releases them or the server is destroyed.
 */
#include "Support/FakeDanmakuServer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace TestSupport {

namespace {

FakeResponse jsonAnswer(const QJsonObject &object, int status = 200)
{
    return FakeResponse::json(QJsonDocument(object).toJson(QJsonDocument::Compact), status);
}

FakeResponse errorAnswer(int status, const QString &code)
{
    return jsonAnswer(QJsonObject{{QStringLiteral("error"), code}}, status);
}

} // namespace

// The HTTP server is already listening when this body runs, and path() can be used because
// m_prefix is declared, and so initialised, before m_http.
FakeDanmakuServer::FakeDanmakuServer(QString prefix)
    : m_prefix(std::move(prefix))
{
    m_http.route("GET", path(), [this](const RecordedRequest &request) { return answerGet(request); });
    m_http.route("POST", path(), [this](const RecordedRequest &request) { return answerPost(request); });
}

// Frees handlers held at a gate before m_http, the first member to be destroyed, joins its
// threads. Without this a held request would block that join.
FakeDanmakuServer::~FakeDanmakuServer()
{
    {
        // Setting the flag under the mutex means a handler about to wait cannot miss it between
        // testing its condition and going to sleep.
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_changed.notify_all();
}

QUrl FakeDanmakuServer::baseURL() const
{
    return QUrl(m_http.baseUrl() + m_prefix);
}

QString FakeDanmakuServer::path() const
{
    return m_prefix + QStringLiteral("/v1/danmaku");
}

DanmakuMessage FakeDanmakuServer::addMessage(const QString &stationID, const QString &content,
                                             const QString &nickname)
{
    std::lock_guard lock(m_mutex);
    // Ids start at 1 and are shared by all stations; the fixed time keeps answers repeatable.
    const DanmakuMessage message(m_nextID++, stationID, nickname, content, QStringLiteral("2026-05-01T12:00:00Z"));
    m_messages.append(message);
    return message;
}

void FakeDanmakuServer::setListenerCount(qint64 count)
{
    std::lock_guard lock(m_mutex);
    m_listenerCount = count;
}

QList<DanmakuMessage> FakeDanmakuServer::storedMessages() const
{
    std::lock_guard lock(m_mutex);
    return m_messages;
}

void FakeDanmakuServer::enqueueGet(FakeResponse response)
{
    std::lock_guard lock(m_mutex);
    m_getScript.append(std::move(response));
}

void FakeDanmakuServer::enqueuePost(FakeResponse response)
{
    std::lock_guard lock(m_mutex);
    m_postScript.append(std::move(response));
}

FakeResponse FakeDanmakuServer::droppedConnection()
{
    // The body is 13 bytes but 4096 are announced, so FakeHttpServer sends the 13 and then breaks
    // off.
    FakeResponse response = FakeResponse::json(QByteArrayLiteral("{\"messages\":["));
    response.declaredLength = 4096;
    return response;
}

FakeDanmakuServer::Gate &FakeDanmakuServer::gate(const QByteArray &method)
{
    // Anything other than "POST" selects the GET gate. The caller must hold m_mutex while using
    // the reference.
    return method == "POST" ? m_postGate : m_getGate;
}

const FakeDanmakuServer::Gate &FakeDanmakuServer::gate(const QByteArray &method) const
{
    return method == "POST" ? m_postGate : m_getGate;
}

void FakeDanmakuServer::hold(const QByteArray &method)
{
    std::lock_guard lock(m_mutex);
    Gate &held = gate(method);
    held.holding = true;
    // Drops credit left by a releaseOne() made while the gate was open. With 3 tickets handed out,
    // the next is number 3, which is not below 3 and so waits.
    held.released = held.arrived;
}

// Raises the limit by one: with tickets 3 and 4 waiting and `released` at 3, it becomes 4 and only
// ticket 3 may go. Called before a request arrives at a holding gate, it lets that request
// straight through.
void FakeDanmakuServer::releaseOne(const QByteArray &method)
{
    {
        std::lock_guard lock(m_mutex);
        ++gate(method).released;
    }
    // Both gates share the condition variable, so all waiters are woken and each tests its own
    // ticket.
    m_changed.notify_all();
}

void FakeDanmakuServer::releaseAll()
{
    {
        std::lock_guard lock(m_mutex);
        m_getGate.holding = false;
        m_postGate.holding = false;
    }
    m_changed.notify_all();
}

// A request is logged by the HTTP server before it reaches the gate, so requests() may briefly
// show one that is not counted here yet.
int FakeDanmakuServer::heldCount(const QByteArray &method) const
{
    std::lock_guard lock(m_mutex);
    return gate(method).waiting;
}

void FakeDanmakuServer::passGate(std::unique_lock<std::mutex> &lock, Gate &held)
{
    // Taken under the lock, so ticket order is the order in which handlers got the mutex.
    const qint64 ticket = held.arrived++;
    if (!held.holding) {
        held.released = held.arrived;
        return;
    }
    ++held.waiting;
    m_changed.notify_all();
    // Waiting gives up the mutex, so the test can still add messages, script answers or release
    // requests. The caller must check m_stopping afterwards, since that also ends the wait.
    m_changed.wait(lock, [&] { return !held.holding || ticket < held.released || m_stopping; });
    --held.waiting;
}

QList<RecordedRequest> FakeDanmakuServer::requests() const
{
    return m_http.requests(path());
}

QList<RecordedRequest> FakeDanmakuServer::requestsOf(const QByteArray &method) const
{
    QList<RecordedRequest> result;
    for (const RecordedRequest &request : m_http.requests(path()))
        if (request.method == method)
            result.append(request);
    return result;
}

QList<RecordedRequest> FakeDanmakuServer::gets() const
{
    return requestsOf("GET");
}

QList<RecordedRequest> FakeDanmakuServer::posts() const
{
    return requestsOf("POST");
}

// The script is read after the gate, so an answer queued while a request is held can still go to
// that request.
std::optional<FakeResponse> FakeDanmakuServer::heldOrScripted(std::unique_lock<std::mutex> &lock, Gate &held,
                                                              QList<FakeResponse> &script)
{
    passGate(lock, held);
    if (m_stopping)
        return errorAnswer(503, QStringLiteral("stopping"));
    if (script.isEmpty())
        return std::nullopt;
    return script.takeFirst();
}

FakeResponse FakeDanmakuServer::answerGet(const RecordedRequest &request)
{
    std::unique_lock lock(m_mutex);
    if (auto answer = heldOrScripted(lock, m_getGate, m_getScript))
        return *answer;
    const std::optional<QString> station = request.queryValue(QStringLiteral("station_id"));
    bool cursorIsNumber = false;
    // A missing or non-numeric `after` fails the conversion and gives 400, so a client starting
    // from the beginning has to send 0.
    const qint64 after = request.queryValue(QStringLiteral("after")).value_or(QString()).toLongLong(&cursorIsNumber);
    if (!station || !cursorIsNumber)
        return errorAnswer(400, QStringLiteral("invalid_request"));

    QJsonArray messages;
    // Starts at the client's own cursor, so an empty answer does not move it back. With ids 1 and
    // 2 in this station and 3 in another, after=1 returns message 2 and cursor 2.
    qint64 cursor = after;
    for (const DanmakuMessage &message : std::as_const(m_messages)) {
        if (message.stationID != *station || message.id <= after)
            continue;
        messages.append(message.toJson());
        cursor = std::max(cursor, message.id);
    }
    return jsonAnswer(QJsonObject{
        {QStringLiteral("messages"), messages},
        {QStringLiteral("cursor"), cursor},
        {QStringLiteral("listenerCount"), m_listenerCount},
    });
}

FakeResponse FakeDanmakuServer::answerPost(const RecordedRequest &request)
{
    std::unique_lock lock(m_mutex);
    if (auto answer = heldOrScripted(lock, m_postGate, m_postScript))
        return *answer;

    // A body that is not a JSON object becomes an empty object, whose missing fields fail the
    // check below.
    const QJsonObject body = QJsonDocument::fromJson(request.body).object();
    const QString station = body.value(QStringLiteral("stationId")).toString();
    const QString type = body.value(QStringLiteral("type")).toString();
    // Stays empty for an unknown type or reaction, which is then refused like blank text.
    QString content;
    if (type == QLatin1String("text")) {
        content = body.value(QStringLiteral("content")).toString();
    } else if (type == QLatin1String("reaction")) {
        const auto reaction = danmakuReactionFromString(body.value(QStringLiteral("reactionId")).toString());
        if (reaction)
            content = displayText(*reaction);
    }
    if (station.isEmpty() || content.trimmed().isEmpty() || body.value(QStringLiteral("deviceId")).toString().isEmpty())
        return errorAnswer(400, QStringLiteral("invalid_request"));

    // Reached only by accepted posts, so a refused one uses up no id. The content is stored
    // untrimmed.
    const DanmakuMessage message(m_nextID++, station, QStringLiteral("我"), content,
                                 QStringLiteral("2026-05-01T12:00:00Z"));
    m_messages.append(message);
    return jsonAnswer(QJsonObject{{QStringLiteral("message"), message.toJson()}});
}

} // namespace TestSupport
