#pragma once

// The records of the danmaku service: messages, the answer to a poll, the
// answer to a post, and the quick reactions.

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// One danmaku message, identified by the server's message number.
struct DanmakuMessage
{
    qint64 id = 0; // later messages have larger numbers
    QString stationID;
    QString nickname;
    QString content;
    QString createdAt; // the server's text, as received

    DanmakuMessage() = default;
    // Trims white space and line breaks from both ends of the four texts.
    DanmakuMessage(qint64 id, const QString &stationID, const QString &nickname, const QString &content,
                   const QString &createdAt);

    // Keys "id", "stationId", "nickname", "content", "createdAt", all
    // required. Decoding keeps the texts as received.
    static DanmakuMessage fromJson(const QJsonObject &object);
    QJsonObject toJson() const;

    bool operator==(const DanmakuMessage &) const = default;
};

// The answer to one poll: the messages after the poll's cursor and the
// cursor for the next poll.
struct DanmakuSnapshot
{
    QList<DanmakuMessage> messages;
    qint64 cursor = 0;
    qint64 listenerCount = 0;

    DanmakuSnapshot() = default;
    // A negative cursor or listener count becomes 0.
    DanmakuSnapshot(QList<DanmakuMessage> messages, qint64 cursor, qint64 listenerCount);

    // Keys "messages", "cursor", "listenerCount"; the numbers are kept as sent.
    static DanmakuSnapshot fromJson(const QJsonObject &object);
    QJsonObject toJson() const;

    bool operator==(const DanmakuSnapshot &) const = default;
};

// The answer to posting a message or a reaction: the message as stored.
struct DanmakuCreateResponse
{
    DanmakuMessage message;

    static DanmakuCreateResponse fromJson(const QJsonObject &object);
    QJsonObject toJson() const;

    bool operator==(const DanmakuCreateResponse &) const = default;
};

enum class DanmakuReaction { heart, wave, love, listening };

QString toString(DanmakuReaction reaction); // the raw value, sent as the reaction's id
// Compares the whole text exactly.
std::optional<DanmakuReaction> danmakuReactionFromString(const QString &raw);
QString displayText(DanmakuReaction reaction);
const QList<DanmakuReaction> &allDanmakuReactions();
