/*
 * Turns a failed stream or HLS download into a message chosen by its kind alone; the detail text
 * is stored but does not enter that message.
 */
#include "Recognition/StreamConnectionError.h"

StreamConnectionError::StreamConnectionError(Kind kind, QString detail)
    : m_kind(kind)
    , m_detail(std::move(detail))
{
}

QString StreamConnectionError::description() const
{
    switch (m_kind) {
    case Kind::unsupportedURL: return QStringLiteral("不支持的网址");
    case Kind::hostNotFound: return QStringLiteral("未能找到使用指定主机名的服务器");
    case Kind::connectionRefused: return QStringLiteral("未能连接到服务器");
    case Kind::timedOut: return QStringLiteral("请求超时");
    case Kind::secureConnectionFailed: return QStringLiteral("无法与服务器建立安全连接");
    case Kind::connectionLost: return QStringLiteral("网络连接已中断");
    case Kind::badServerResponse: return QStringLiteral("服务器的响应无效");
    case Kind::tooManyRedirects: return QStringLiteral("重定向次数过多");
    case Kind::tooLarge: return QStringLiteral("服务器响应过大");
    case Kind::other: return QStringLiteral("网络连接失败");
    }
    // Each kind returns above and the switch has no default, so a new Kind needs its own case:
    // reaching this point is undefined behaviour.
    Q_UNREACHABLE();
    return {};
}
