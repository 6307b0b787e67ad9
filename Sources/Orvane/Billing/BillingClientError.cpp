/*
 * Builds the failures of the product server client together with the Chinese text the listener
 * reads for them. Code outside the class makes a BillingClientError through the named factories,
 * since the constructor is private, and each factory fills just the fields its kind uses. A
 * network failure gets its sentence earlier, in make(); description() then selects by kind and
 * puts a fixed prefix before the stored text.
 */
#include "Billing/BillingClientError.h"

BillingNetworkFailure BillingNetworkFailure::make(Kind kind)
{
    // There is no default case, so a new Kind needs its own line here: without one, control would
    // run into Q_UNREACHABLE, which is undefined behaviour in a release build.
    switch (kind) {
    case Kind::timedOut: return {kind, QStringLiteral("请求超时。")};
    case Kind::connectionLost: return {kind, QStringLiteral("网络连接已中断。")};
    case Kind::notConnectedToInternet: return {kind, QStringLiteral("似乎已断开与互联网的连接。")};
    case Kind::cannotConnect: return {kind, QStringLiteral("未能连接到服务器。")};
    case Kind::hostNotFound: return {kind, QStringLiteral("未能找到使用指定主机名的服务器。")};
    case Kind::cancelled: return {kind, QStringLiteral("已取消")};
    case Kind::responseTooLarge: return {kind, QStringLiteral("服务器返回的数据过多。")};
    case Kind::other: return {kind, QStringLiteral("未知网络错误。")};
    }
    Q_UNREACHABLE();
    return {};
}

BillingClientError::BillingClientError(Kind kind)
    : m_kind(kind)
{
}

BillingClientError BillingClientError::httpError(int statusCode, QString message)
{
    BillingClientError error(Kind::httpError);
    error.m_statusCode = statusCode;
    error.m_message = std::move(message);
    return error;
}

BillingClientError BillingClientError::decodingError(QString wrappedDescription)
{
    BillingClientError error(Kind::decodingError);
    error.m_message = std::move(wrappedDescription);
    return error;
}

BillingClientError BillingClientError::networkError(std::optional<QUrl> url, BillingNetworkFailure failure)
{
    BillingClientError error(Kind::networkError);
    error.m_url = std::move(url);
    error.m_failure = std::move(failure);
    return error;
}

BillingClientError BillingClientError::invalidResponse()
{
    return BillingClientError(Kind::invalidResponse);
}

QString BillingClientError::description() const
{
    switch (m_kind) {
    case Kind::httpError:
        // Status 503 with the message "busy" reads "服务器错误 (503): busy".
        return QStringLiteral("服务器错误 (") + QString::number(m_statusCode) + QStringLiteral("): ") + m_message;
    case Kind::decodingError:
        return QStringLiteral("解析服务器数据失败：") + m_message;
    case Kind::networkError:
        // The listener reads the reason; the address is for diagnostics (url()).
        return QStringLiteral("网络请求失败：") + (m_failure ? m_failure->description : QString());
    case Kind::invalidResponse:
        return QStringLiteral("服务器返回了无效的响应");
    }
    Q_UNREACHABLE();
    return {};
}

QString billingDisplayURL(const QUrl &url)
{
    // Integration GETs carry the installation ID and the QR key in the query, so dropping it keeps
    // both out of error texts. FullyEncoded leaves spaces and non-ASCII characters
    // percent-encoded.
    return url.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo).toString(QUrl::FullyEncoded);
}
