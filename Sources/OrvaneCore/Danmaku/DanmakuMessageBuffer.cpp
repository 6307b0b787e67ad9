/*
 * Keeps a station's messages sorted, unique and bounded by rebuilding the list through an ordered
 * map on every merge.
 */
#include "OrvaneCore/Danmaku/DanmakuMessageBuffer.h"

#include <map>

DanmakuMessageBuffer::DanmakuMessageBuffer(const QList<DanmakuMessage> &messages, qsizetype limit)
    : m_limit(qMax<qsizetype>(limit, 1))
{
    // Starting messages pass through the same rules as later batches; m_limit is already set here.
    merge(messages);
}

void DanmakuMessageBuffer::merge(const QList<DanmakuMessage> &batch)
{
    // Ordered by id, so the result comes out sorted.
    std::map<qint64, DanmakuMessage> byID;
    for (const auto &message : std::as_const(m_messages))
        byID.insert_or_assign(message.id, message);
    for (const auto &message : batch) {
        if (message.content.isEmpty())
            continue;
        byID.insert_or_assign(message.id, message);
    }

    auto first = byID.cbegin();
    // Skips the oldest surplus: ids 1 to 5 with a limit of 3 advance by 2 and keep 3, 4 and 5.
    if (static_cast<qsizetype>(byID.size()) > m_limit)
        std::advance(first, static_cast<qsizetype>(byID.size()) - m_limit);
    QList<DanmakuMessage> kept;
    kept.reserve(m_limit);
    for (auto it = first; it != byID.cend(); ++it)
        kept.append(it->second);
    m_messages = std::move(kept);
}

void DanmakuMessageBuffer::removeAll()
{
    m_messages.clear();
}
