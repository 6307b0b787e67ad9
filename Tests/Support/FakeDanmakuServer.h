#pragma once

#include "Support/FakeHttpServer.h"
#include "OrvaneCore/Danmaku/DanmakuMessage.h"

#include <QList>
#include <QString>
#include <QUrl>

#include <condition_variable>
#include <mutex>
#include <optional>

namespace TestSupport {

// A danmaku server on 127.0.0.1: GET <prefix>/v1/danmaku answers the
// station's messages after the cursor, POST stores a text or a reaction and
// answers it. Answers can be scripted one at a time (any FakeResponse: a
// status, a body, a delay, a connection dropped mid-body) and posts can be
// held until released. Every request is recorded.
class FakeDanmakuServer
{
public:
    explicit FakeDanmakuServer(QString prefix = QString());
    ~FakeDanmakuServer();

    // The base address the client is given ("http://127.0.0.1:<port><prefix>").
    QUrl baseURL() const;
    // The endpoint's path, for the request log.
    QString path() const;

    // Adds a stored message (its id is the next one); answers it.
    DanmakuMessage addMessage(const QString &stationID, const QString &content,
                              const QString &nickname = QStringLiteral("路人"));
    void setListenerCount(qint64 count);
    QList<DanmakuMessage> storedMessages() const;

    // The next GET / POST gets this answer instead of the normal one.
    void enqueueGet(FakeResponse response);
    void enqueuePost(FakeResponse response);
    // A body sent in part, then the connection closed.
    static FakeResponse droppedConnection();

    // While held, requests of that method ("GET" or "POST") wait unanswered
    // until released, one at a time in the order they arrived, or all at once.
    void hold(const QByteArray &method);
    void releaseOne(const QByteArray &method);
    void releaseAll();
    // How many requests of that method are waiting.
    int heldCount(const QByteArray &method) const;

    QList<RecordedRequest> requests() const;
    QList<RecordedRequest> gets() const;
    QList<RecordedRequest> posts() const;

    FakeHttpServer &http() { return m_http; }

private:
    QList<RecordedRequest> requestsOf(const QByteArray &method) const;
    FakeResponse answerGet(const RecordedRequest &request);
    FakeResponse answerPost(const RecordedRequest &request);

    QString m_prefix;
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    QList<DanmakuMessage> m_messages;
    qint64 m_nextID = 1;
    qint64 m_listenerCount = 0;
    QList<FakeResponse> m_getScript;
    QList<FakeResponse> m_postScript;
    struct Gate
    {
        bool holding = false;
        qint64 arrived = 0;  // tickets handed out
        qint64 released = 0; // tickets below this may go
        int waiting = 0;
    };
    Gate &gate(const QByteArray &method);
    const Gate &gate(const QByteArray &method) const;
    void passGate(std::unique_lock<std::mutex> &lock, Gate &gate);
    // Waits at the gate; then the next scripted answer, if any.
    std::optional<FakeResponse> heldOrScripted(std::unique_lock<std::mutex> &lock, Gate &gate,
                                               QList<FakeResponse> &script);
    Gate m_getGate;
    Gate m_postGate;
    bool m_stopping = false;
    // Last: its threads call the members above until it is destroyed.
    FakeHttpServer m_http;
};

} // namespace TestSupport
