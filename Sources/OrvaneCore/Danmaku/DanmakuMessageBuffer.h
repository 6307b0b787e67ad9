#pragma once

#include "OrvaneCore/Danmaku/DanmakuMessage.h"

#include <QList>

// The received messages of one station, bounded: always sorted by id
// (oldest first), one message per id, none with empty content, and at most
// `limit()` of them, the newest kept.
class DanmakuMessageBuffer
{
public:
    // A limit below 1 is taken as 1.
    DanmakuMessageBuffer(const QList<DanmakuMessage> &messages, qsizetype limit);

    const QList<DanmakuMessage> &messages() const { return m_messages; }
    qsizetype limit() const { return m_limit; }

    // Adds a batch: a message replaces a stored one of the same id (within
    // the batch the last one wins); a message with empty content is skipped
    // and never removes a stored one.
    void merge(const QList<DanmakuMessage> &batch);
    void removeAll();

    bool operator==(const DanmakuMessageBuffer &) const = default;

private:
    QList<DanmakuMessage> m_messages;
    qsizetype m_limit = 1;
};
