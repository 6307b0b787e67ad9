/*
 * Builds the errors through one factory per kind and maps them to the listener's text. The
 * factories fill just the fields their kind uses; the others keep their defaults, so equality
 * compares like with like.
 */
#include "Danmaku/DanmakuClientError.h"

DanmakuClientError::DanmakuClientError(Kind kind)
    : m_kind(kind)
{
}

DanmakuClientError DanmakuClientError::invalidPayload(QString decoderDescription)
{
    DanmakuClientError error(Kind::invalidPayload);
    error.m_detail = std::move(decoderDescription);
    return error;
}

DanmakuClientError DanmakuClientError::server(int statusCode, QString code, QString message)
{
    DanmakuClientError error(Kind::server);
    error.m_statusCode = statusCode;
    error.m_code = std::move(code);
    error.m_detail = std::move(message);
    return error;
}

DanmakuClientError DanmakuClientError::invalidResponse()
{
    return DanmakuClientError(Kind::invalidResponse);
}

DanmakuClientError DanmakuClientError::network()
{
    return DanmakuClientError(Kind::network);
}

QString DanmakuClientError::description() const
{
    switch (m_kind) {
    case Kind::invalidPayload: return QStringLiteral("弹幕数据解析失败");
    case Kind::server:
        // The code is looked at for server errors only. Two codes have their own text; others, the
        // fallback code included, get the general sending text.
        if (m_code == QLatin1String("moderation_rejected"))
            return QStringLiteral("这条弹幕没有通过内容审核");
        if (m_code == QLatin1String("rate_limited"))
            return QStringLiteral("发得有点快，请稍后再试");
        return QStringLiteral("弹幕发送失败，请稍后再试");
    case Kind::invalidResponse: return QStringLiteral("弹幕服务返回了无效响应");
    case Kind::network: return QStringLiteral("弹幕服务暂时连接不上");
    }
    // Reached only if m_kind holds no listed value. With no default case, a compiler can warn when
    // a new kind is left out of the switch.
    return QStringLiteral("弹幕服务暂时连接不上");
}
