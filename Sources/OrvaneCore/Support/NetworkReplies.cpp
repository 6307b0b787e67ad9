/*
 * Supplies the system's proxies and collects a reply's body up to a limit. The constructor
 * connects to the reply's signals, which check the declared length and gather bytes in a shared
 * State.
 */
#include "OrvaneCore/Support/NetworkReplies.h"

#include <QNetworkRequest>

namespace NetworkReplies {

QList<QNetworkProxy> SystemProxyFactory::queryProxy(const QNetworkProxyQuery &query)
{
    return systemProxyForQuery(query);
}

CappedBody::CappedBody(QNetworkReply *reply, qint64 limit)
    : m_reply(reply)
    , m_limit(limit)
{
    // The handlers hold their own share of the state, so it outlives this object while they stay
    // connected.
    auto state = m_state;
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, state, limit] {
        const QVariant declared = reply->header(QNetworkRequest::ContentLengthHeader);
        if (declared.isValid())
            refuseAbove(reply, *state, limit, declared.toLongLong());
    });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, state, limit] { read(reply, *state, limit); });
}

void CappedBody::finish()
{
    if (m_reply->isReadable())
        read(m_reply, *m_state, m_limit);
}

void CappedBody::refuseAbove(QNetworkReply *reply, State &state, qint64 limit, qint64 size)
{
    if (size > limit && !state.tooLarge) {
        // Set before abort(), which can emit signals that lead back here.
        state.tooLarge = true;
        reply->abort();
    }
}

void CappedBody::read(QNetworkReply *reply, State &state, qint64 limit)
{
    if (state.tooLarge)
        return;
    // One byte past the limit is enough to show an excess: with limit 10 and 8 bytes held, at most
    // 3 are read.
    state.body += reply->read(limit + 1 - state.body.size());
    refuseAbove(reply, state, limit, state.body.size());
}

} // namespace NetworkReplies
