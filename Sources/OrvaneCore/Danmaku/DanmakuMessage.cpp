/*
 * Holds the danmaku records' JSON conversions and the tables of the quick reactions. A poll's
 * answer decodes into a snapshot, which decodes each of its messages in turn; a post's answer
 * wraps a single message. Values built through the constructors are normalised, while decoded ones
 * bypass that and stay as sent. Reactions have two texts, a raw one for the service and one for
 * display, and the lookup by raw text runs over the shared list of reactions.
 */
#include "OrvaneCore/Danmaku/DanmakuMessage.h"

#include "OrvaneCore/Support/Json.h"
#include "OrvaneCore/Support/Text.h"

// Parameters and members have the same names; inside an initialiser's parentheses the parameter is
// meant. Text that is all white space becomes empty, and DanmakuMessageBuffer then skips a message
// with such content.
DanmakuMessage::DanmakuMessage(qint64 id, const QString &stationID, const QString &nickname, const QString &content,
                               const QString &createdAt)
    : id(id)
    , stationID(Text::trimmed(stationID))
    , nickname(Text::trimmed(nickname))
    , content(Text::trimmed(content))
    , createdAt(Text::trimmed(createdAt))
{
}

DanmakuMessage DanmakuMessage::fromJson(const QJsonObject &object)
{
    // Starts from the default constructor and assigns each field, because the five-argument
    // constructor would trim the texts. Content of "  " thus stays two spaces and does not count
    // as empty in DanmakuMessageBuffer.
    DanmakuMessage message;
    message.id = Json::requireInteger(object, u"id");
    message.stationID = Json::requireString(object, u"stationId");
    message.nickname = Json::requireString(object, u"nickname");
    message.content = Json::requireString(object, u"content");
    message.createdAt = Json::requireString(object, u"createdAt");
    return message;
}

QJsonObject DanmakuMessage::toJson() const
{
    // The key is "stationId" although the member is stationID; fromJson() reads the same spelling.
    return QJsonObject{
        {QStringLiteral("id"), id},
        {QStringLiteral("stationId"), stationID},
        {QStringLiteral("nickname"), nickname},
        {QStringLiteral("content"), content},
        {QStringLiteral("createdAt"), createdAt},
    };
}

DanmakuSnapshot::DanmakuSnapshot(QList<DanmakuMessage> messages, qint64 cursor, qint64 listenerCount)
    : messages(std::move(messages))
    , cursor(qMax<qint64>(cursor, 0))
    , listenerCount(qMax<qint64>(listenerCount, 0))
{
}

DanmakuSnapshot DanmakuSnapshot::fromJson(const QJsonObject &object)
{
    // Assigned field by field for the same reason as in DanmakuMessage: the other constructor
    // would turn a cursor of -1 into 0.
    DanmakuSnapshot snapshot;
    snapshot.messages = Json::requireList(object, u"messages", DanmakuMessage::fromJson);
    snapshot.cursor = Json::requireInteger(object, u"cursor");
    snapshot.listenerCount = Json::requireInteger(object, u"listenerCount");
    return snapshot;
}

QJsonObject DanmakuSnapshot::toJson() const
{
    return QJsonObject{
        {QStringLiteral("messages"), Json::encodeList(messages, [](const DanmakuMessage &m) { return m.toJson(); })},
        {QStringLiteral("cursor"), cursor},
        {QStringLiteral("listenerCount"), listenerCount},
    };
}

DanmakuCreateResponse DanmakuCreateResponse::fromJson(const QJsonObject &object)
{
    return DanmakuCreateResponse{
        Json::require(object, u"message", [](const QJsonValue &value) {
            return DanmakuMessage::fromJson(Json::toObject(value));
        }),
    };
}

QJsonObject DanmakuCreateResponse::toJson() const
{
    return QJsonObject{{QStringLiteral("message"), message.toJson()}};
}

QString toString(DanmakuReaction reaction)
{
    switch (reaction) {
    case DanmakuReaction::heart: return QStringLiteral("heart");
    case DanmakuReaction::wave: return QStringLiteral("wave");
    case DanmakuReaction::love: return QStringLiteral("love");
    case DanmakuReaction::listening: return QStringLiteral("listening");
    }
    Q_UNREACHABLE();
    return {};
}

std::optional<DanmakuReaction> danmakuReactionFromString(const QString &raw)
{
    // A reaction missing from allDanmakuReactions() would be encoded by toString() but never
    // recognised here.
    for (const auto reaction : allDanmakuReactions()) {
        if (raw == toString(reaction))
            return reaction;
    }
    return std::nullopt;
}

QString displayText(DanmakuReaction reaction)
{
    switch (reaction) {
    // The second character is a variation selector that asks for the coloured emoji form of the
    // heart; without it the plain text glyph may be drawn.
    case DanmakuReaction::heart: return QStringLiteral("\u2764\uFE0F");
    case DanmakuReaction::wave: return QStringLiteral("\U0001F44B");
    case DanmakuReaction::love: return QStringLiteral("这首歌真好听");
    case DanmakuReaction::listening: return QStringLiteral("正在听");
    }
    Q_UNREACHABLE();
    return {};
}

const QList<DanmakuReaction> &allDanmakuReactions()
{
    // Built on the first call and kept until the program ends, so the returned reference may be
    // held.
    static const QList<DanmakuReaction> reactions{DanmakuReaction::heart, DanmakuReaction::wave,
                                                  DanmakuReaction::love, DanmakuReaction::listening};
    return reactions;
}
