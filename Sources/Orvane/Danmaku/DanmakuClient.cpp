/*
 * Turns danmaku calls into HTTP requests and the answers into typed values. fetch builds a query
 * and post sends a JSON body; both go through perform, which sets the limits, sends, and sorts
 * failures into DanmakuClientError kinds. Decoding happens after perform has returned a successful
 * body, so a bad payload is told apart from a refused request. Cancellation leaves as
 * CancellationError, which lets callers end quietly instead of showing a failure.
 */
#include "Danmaku/DanmakuClient.h"

#include "OrvaneCore/Support/Http.h"
#include "OrvaneCore/Support/Json.h"
#include "OrvaneCore/Support/Text.h"

#include <QNetworkAccessManager>

// The parts that differ between calls; perform adds headers, limits and the redirect rule.
struct DanmakuClient::Request
{
    QByteArray method;
    QUrl url;
    QByteArray body;
};

namespace {

// Escapes reserved characters in the value, so an id cannot split the query: "a&b" under
// station_id gives station_id=a%26b. The name is not escaped and must be plain query text.
QByteArray encodedQueryItem(const char *name, const QString &value)
{
    return QByteArray(name) + '=' + QUrl::toPercentEncoding(value);
}

// Parsing runs inside the try as well, so malformed JSON and a wrong shape both end as
// invalidPayload. Other exceptions pass through unchanged.
template<typename T, typename Decode>
T decodePayload(const QByteArray &body, Decode decode)
{
    try {
        return decode(Json::parseObject(body));
    } catch (const DecodingError &error) {
        throw DanmakuClientError::invalidPayload(error.description());
    }
}

// The error answer's code and message; the fallback for either when the body
// is not such an object or lacks it.
DanmakuClientError serverError(int statusCode, const QByteArray &body)
{
    const QString fallback = QLatin1String(DanmakuClientError::fallbackCode);
    std::optional<QString> code;
    std::optional<QString> message;
    try {
        const QJsonObject object = Json::parseObject(body);
        code = Json::optionalString(object, u"error");
        message = Json::optionalString(object, u"message");
    } catch (const DecodingError &) {
        // The failure may come from the message after the code was already read; clearing both
        // keeps half of a malformed answer from being used.
        code.reset();
        message.reset();
    }
    return DanmakuClientError::server(statusCode, code.value_or(fallback), message.value_or(fallback));
}

// The body of a post: an absent content or reaction id is left out.
// (Built outside the coroutines: GCC 12 mishandles initializer lists in them.)
QByteArray submissionBody(const QString &stationID, const BillingIdentity &identity, const QString &type,
                          const std::optional<QString> &content, const std::optional<QString> &reactionID)
{
    QJsonObject submission{
        {QStringLiteral("stationId"), stationID},
        {QStringLiteral("appUserId"), identity.appUserID},
        {QStringLiteral("deviceId"), identity.deviceID},
        {QStringLiteral("type"), type},
    };
    if (content)
        submission.insert(QStringLiteral("content"), *content);
    if (reactionID)
        submission.insert(QStringLiteral("reactionId"), *reactionID);
    return Json::serialize(submission);
}

} // namespace

DanmakuServicing::~DanmakuServicing() = default;

DanmakuClient::DanmakuClient(QUrl baseURL, QNetworkAccessManager *session, Limits limits)
    : m_baseURL(std::move(baseURL))
    , m_limits(limits)
{
    // A session passed in stays the caller's: the empty deleter never destroys it, so it must live
    // as long as this client and its calls use it.
    if (session)
        m_session = std::shared_ptr<QNetworkAccessManager>(session, [](QNetworkAccessManager *) {});
    else
        m_session = Http::makeNetworkAccessManager(Http::ProxyPolicy::none);
}

DanmakuClient::~DanmakuClient() = default;

QUrl DanmakuClient::endpointURL() const
{
    return Http::joined(m_baseURL, QStringLiteral("v1/danmaku"));
}

QCoro::Task<DanmakuSnapshot> DanmakuClient::fetch(QString stationID, QString deviceID, qint64 after,
                                                  CancellationToken cancellation)
{
    QUrl url = endpointURL();
    // A cursor below 1 is sent as 0, so -5 gives after=0. The ids are trimmed here, unlike the
    // station id and identity of a post.
    const QByteArray query = encodedQueryItem("station_id", Text::trimmed(stationID)) + '&'
        + encodedQueryItem("device_id", Text::trimmed(deviceID)) + '&'
        + encodedQueryItem("after", QString::number(after < 1 ? 0 : after));
    // The items are already percent-encoded, so they are parsed strictly and not repaired; the
    // validity check below depends on this.
    url.setQuery(QString::fromLatin1(query), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        throw DanmakuClientError::invalidResponse();

    Request request{QByteArrayLiteral("GET"), url, QByteArray()};
    const QByteArray body = co_await perform(std::move(request), cancellation);
    co_return decodePayload<DanmakuSnapshot>(body, DanmakuSnapshot::fromJson);
}

QCoro::Task<DanmakuMessage> DanmakuClient::postText(QString stationID, BillingIdentity identity, QString content,
                                                    CancellationToken cancellation)
{
    // Temporaries stay out of co_await expressions: GCC 12 may destroy them twice.
    const std::optional<QString> text = Text::trimmed(content);
    // Blank content becomes an empty but present optional, so "content" is sent as "" and not left
    // out. DanmakuController::sendText turns empty texts away before this point.
    QByteArray body = submissionBody(stationID, identity, QStringLiteral("text"), text, std::nullopt);
    DanmakuMessage stored = co_await post(std::move(body), cancellation);
    co_return stored;
}

QCoro::Task<DanmakuMessage> DanmakuClient::postReaction(QString stationID, BillingIdentity identity,
                                                        DanmakuReaction reaction, CancellationToken cancellation)
{
    // The reaction id goes in its own key, and the absent content keeps "content" out of the body.
    const std::optional<QString> reactionID = toString(reaction);
    QByteArray body = submissionBody(stationID, identity, QStringLiteral("reaction"), std::nullopt, reactionID);
    DanmakuMessage stored = co_await post(std::move(body), cancellation);
    co_return stored;
}

// Shared end of both post calls: they differ only in the body. The server's stored message is
// unwrapped from its envelope, so the caller gets the id the server gave it.
QCoro::Task<DanmakuMessage> DanmakuClient::post(QByteArray body, CancellationToken cancellation)
{
    const QUrl url = endpointURL();
    if (!url.isValid() || url.host().isEmpty())
        throw DanmakuClientError::invalidResponse();
    Request request{QByteArrayLiteral("POST"), url, body};
    const QByteArray answer = co_await perform(std::move(request), cancellation);
    co_return decodePayload<DanmakuCreateResponse>(answer, DanmakuCreateResponse::fromJson).message;
}

QCoro::Task<QByteArray> DanmakuClient::perform(Request request, CancellationToken cancellation)
{
    Http::Request httpRequest;
    httpRequest.method = request.method;
    httpRequest.url = request.url;
    httpRequest.body = request.body;
    if (request.method == "POST")
        httpRequest.headers.append({QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json")});
    // Both time-outs take the same value, 8 seconds by default, so silence alone does not end a
    // request earlier than the total limit would.
    httpRequest.limits.totalTimeout = m_limits.timeout;
    httpRequest.limits.idleTimeout = m_limits.timeout;
    httpRequest.limits.maximumBodySize = m_limits.maximumResponseBytes;
    httpRequest.limits.redirects = Http::Redirects::sameOrigin;

    // A copy held in the coroutine's frame keeps the shared manager in place while the request is
    // suspended.
    const std::shared_ptr<QNetworkAccessManager> session = m_session;
    const Http::Result result = co_await Http::send(*session, std::move(httpRequest), std::move(cancellation));
    if (!result.hasResponse()) {
        // Only cancellation and a refused URL are singled out; the other transport failures, such
        // as a time-out, become the network kind.
        switch (result.failure().kind) {
        case Http::Failure::Kind::cancelled: throw CancellationError();
        case Http::Failure::Kind::refusedURL: throw DanmakuClientError::invalidResponse();
        default: throw DanmakuClientError::network();
        }
    }
    const Http::Response &response = result.response();
    // An error status still carries a body, which is searched for the server's code and message.
    if (!response.isSuccess())
        throw serverError(response.status, response.body);
    co_return response.body;
}
