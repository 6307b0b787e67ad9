/*
 * Builds the account client's failures through named factories over a private constructor. Status
 * and code are set by httpError alone; the other kinds keep status 0 and no code. The kind then
 * selects the text shown to the user, and a separate reader takes the server's code out of a
 * failed body.
 */
#include "Account/AccountClientError.h"

#include "OrvaneCore/Support/Json.h"

AccountClientError AccountClientError::httpError(int statusCode, std::optional<QString> code)
{
    AccountClientError error(Kind::httpError);
    error.m_statusCode = statusCode;
    error.m_code = std::move(code);
    return error;
}

AccountClientError AccountClientError::sessionExpired()
{
    return AccountClientError(Kind::sessionExpired);
}

AccountClientError AccountClientError::invalidResponse()
{
    return AccountClientError(Kind::invalidResponse);
}

AccountClientError AccountClientError::decodingError()
{
    return AccountClientError(Kind::decodingError);
}

AccountClientError AccountClientError::networkError()
{
    return AccountClientError(Kind::networkError);
}

QString AccountClientError::description() const
{
    switch (m_kind) {
    case Kind::httpError:
        // Only the status is filled in, so 503 gives 服务器请求失败（503）.
        return QStringLiteral("服务器请求失败（%1）").arg(m_statusCode);
    case Kind::sessionExpired: return QStringLiteral("登录会话已失效，请重新登录");
    case Kind::invalidResponse: return QStringLiteral("服务器返回了无效响应");
    case Kind::decodingError: return QStringLiteral("无法解析服务器响应");
    case Kind::networkError: return QStringLiteral("网络连接失败，请稍后重试");
    }
    return QString();
}

AccountServerError AccountServerError::fromBody(const QByteArray &body)
{
    try {
        // Parsing and lookup share one try, so a DecodingError from either gives an absent code;
        // other exceptions pass through.
        return {Json::optionalString(Json::parseObject(body), u"error")};
    } catch (const DecodingError &) {
        return {};
    }
}
