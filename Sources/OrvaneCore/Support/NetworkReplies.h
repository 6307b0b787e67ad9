#pragma once

#include <QByteArray>
#include <QNetworkProxyFactory>
#include <QNetworkReply>

#include <memory>

// Helpers shared by the framework's HTTP clients.
namespace NetworkReplies {

// Follows the system's proxy settings (Qt uses none unless asked).
class SystemProxyFactory : public QNetworkProxyFactory
{
public:
    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery &query) override;
};

struct ReplyDeleter
{
    void operator()(QNetworkReply *reply) const
    {
        if (reply)
            reply->deleteLater();
    }
};
using ReplyPointer = std::unique_ptr<QNetworkReply, ReplyDeleter>;

// A reply's body, read while it arrives and refused once it passes a size
// limit: the reply is aborted as soon as its declared length or the bytes
// received exceed the limit.
class CappedBody
{
public:
    CappedBody(QNetworkReply *reply, qint64 limit);

    // Reads what is left once the reply has finished.
    void finish();
    bool tooLarge() const { return m_state->tooLarge; }
    const QByteArray &body() const { return m_state->body; }

private:
    struct State
    {
        QByteArray body;
        bool tooLarge = false;
    };
    static void refuseAbove(QNetworkReply *reply, State &state, qint64 limit, qint64 size);
    static void read(QNetworkReply *reply, State &state, qint64 limit);

    QNetworkReply *m_reply;
    qint64 m_limit;
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

} // namespace NetworkReplies
