#include "Danmaku/DanmakuClient.h"

#include "OrvaneCore/Support/Json.h"
#include "OrvaneCore/Support/NetworkReplies.h"
#include "OrvaneCore/Support/ServerAddress.h"
#include "OrvaneCore/Support/Text.h"

#include <QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

struct DanmakuClient::Request
{
    QByteArray method;
    QUrl url;
    QByteArray body;
};

namespace {

QByteArray encodedQueryItem(const char *name, const QString &value)
{
    return QByteArray(name) + '=' + QUrl::toPercentEncoding(value);
}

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
    if (session) {
        m_session = std::shared_ptr<QNetworkAccessManager>(session, [](QNetworkAccessManager *) {});
    } else {
        m_session = std::make_shared<QNetworkAccessManager>();
        m_session->setProxy(QNetworkProxy::NoProxy);
    }
}

DanmakuClient::~DanmakuClient() = default;

QUrl DanmakuClient::endpointURL() const
{
    return ServerAddress::joined(m_baseURL, QStringLiteral("v1/danmaku"));
}

QCoro::Task<DanmakuSnapshot> DanmakuClient::fetch(QString stationID, QString deviceID, qint64 after,
                                                  CancellationToken cancellation)
{
    QUrl url = endpointURL();
    const QByteArray query = encodedQueryItem("station_id", Text::trimmed(stationID)) + '&'
        + encodedQueryItem("device_id", Text::trimmed(deviceID)) + '&'
        + encodedQueryItem("after", QString::number(after < 1 ? 0 : after));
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
    QByteArray body = submissionBody(stationID, identity, QStringLiteral("text"), text, std::nullopt);
    DanmakuMessage stored = co_await post(std::move(body), cancellation);
    co_return stored;
}

QCoro::Task<DanmakuMessage> DanmakuClient::postReaction(QString stationID, BillingIdentity identity,
                                                        DanmakuReaction reaction, CancellationToken cancellation)
{
    const std::optional<QString> reactionID = toString(reaction);
    QByteArray body = submissionBody(stationID, identity, QStringLiteral("reaction"), std::nullopt, reactionID);
    DanmakuMessage stored = co_await post(std::move(body), cancellation);
    co_return stored;
}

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
    cancellation.throwIfCancelled();

    QNetworkRequest networkRequest(request.url);
    networkRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    networkRequest.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    networkRequest.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    if (request.method == "POST")
        networkRequest.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));

    const NetworkReplies::ReplyPointer reply(request.method == "POST"
                                                 ? m_session->post(networkRequest, request.body)
                                                 : m_session->get(networkRequest));
    QNetworkReply *const raw = reply.get();
    NetworkReplies::CappedBody body(raw, m_limits.maximumResponseBytes);
    const auto cancelled = std::make_shared<bool>(false);
    cancellation.onCancel(raw, [raw, cancelled] {
        *cancelled = true;
        raw->abort();
    });
    auto *timer = new QTimer(raw);
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, raw, &QNetworkReply::abort);
    timer->start(m_limits.timeout);

    if (!raw->isFinished())
        co_await raw;
    timer->stop();

    if (*cancelled)
        throw CancellationError();
    body.finish();
    if (body.tooLarge())
        throw DanmakuClientError::network();
    const QVariant status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid())
        throw DanmakuClientError::network();
    const int code = status.toInt();
    if (code < 200 || code > 299)
        throw serverError(code, body.body());
    if (raw->error() != QNetworkReply::NoError)
        throw DanmakuClientError::network();
    co_return body.body();
}
