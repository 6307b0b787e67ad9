#include "OrvaneCore/Radio/NetworkRadioBrowserHTTPClient.h"

#include "OrvaneCore/Radio/RadioBrowserServiceError.h"
#include "OrvaneCore/Support/Errors.h"
#include "OrvaneCore/Support/NetworkReplies.h"

#include <QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>


NetworkRadioBrowserHTTPClient::NetworkRadioBrowserHTTPClient(qint64 maximumResponseSize)
    : m_manager(std::make_unique<QNetworkAccessManager>())
    , m_maximumResponseSize(maximumResponseSize)
{
    m_manager->setProxyFactory(new NetworkReplies::SystemProxyFactory);
}

NetworkRadioBrowserHTTPClient::~NetworkRadioBrowserHTTPClient() = default;

QCoro::Task<QByteArray> NetworkRadioBrowserHTTPClient::data(QNetworkRequest request, CancellationToken cancellation)
{
    cancellation.throwIfCancelled();

    const NetworkReplies::ReplyPointer reply(m_manager->get(request));
    QNetworkReply *const raw = reply.get();
    NetworkReplies::CappedBody body(raw, m_maximumResponseSize);
    const auto cancelled = std::make_shared<bool>(false);
    cancellation.onCancel(raw, [raw, cancelled] {
        *cancelled = true;
        raw->abort();
    });

    if (!raw->isFinished())
        co_await raw;

    if (*cancelled)
        throw CancellationError();
    body.finish();
    if (body.tooLarge())
        throw NetworkError(NetworkError::Kind::responseTooLarge);

    const QVariant status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid()) {
        const int code = status.toInt();
        if (code < 200 || code > 299)
            throw RadioBrowserServiceError::httpStatus(code);
    }
    if (raw->error() == QNetworkReply::OperationCanceledError)
        throw NetworkError(NetworkError::Kind::timedOut, raw->errorString());
    if (raw->error() != QNetworkReply::NoError)
        throw NetworkError(NetworkError::Kind::transportFailed, raw->errorString());
    co_return QByteArray(body.body());
}
