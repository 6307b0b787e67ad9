#include "OrvaneCore/Radio/NetworkRadioBrowserHTTPClient.h"

#include "OrvaneCore/Radio/RadioBrowserServiceError.h"
#include "OrvaneCore/Support/Errors.h"

#include <QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkProxyFactory>
#include <QNetworkReply>

namespace {

class SystemProxyFactory : public QNetworkProxyFactory
{
public:
    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery &query) override
    {
        return systemProxyForQuery(query);
    }
};

struct ReplyDeleter
{
    void operator()(QNetworkReply *reply) const
    {
        if (reply)
            reply->deleteLater();
    }
};

// What happened to a reply while it ran.
struct Transfer
{
    QByteArray body;
    bool cancelled = false;
    bool tooLarge = false;
};

} // namespace

NetworkRadioBrowserHTTPClient::NetworkRadioBrowserHTTPClient(qint64 maximumResponseSize)
    : m_manager(std::make_unique<QNetworkAccessManager>())
    , m_maximumResponseSize(maximumResponseSize)
{
    m_manager->setProxyFactory(new SystemProxyFactory);
}

NetworkRadioBrowserHTTPClient::~NetworkRadioBrowserHTTPClient() = default;

QCoro::Task<QByteArray> NetworkRadioBrowserHTTPClient::data(QNetworkRequest request, CancellationToken cancellation)
{
    cancellation.throwIfCancelled();

    const qint64 limit = m_maximumResponseSize;
    const std::unique_ptr<QNetworkReply, ReplyDeleter> reply(m_manager->get(request));
    QNetworkReply *const raw = reply.get();
    const auto transfer = std::make_shared<Transfer>();

    const auto refuseAbove = [raw, transfer, limit](qint64 size) {
        if (size > limit && !transfer->tooLarge) {
            transfer->tooLarge = true;
            raw->abort();
        }
    };
    QObject::connect(raw, &QNetworkReply::metaDataChanged, raw, [raw, refuseAbove] {
        const QVariant declared = raw->header(QNetworkRequest::ContentLengthHeader);
        if (declared.isValid())
            refuseAbove(declared.toLongLong());
    });
    QObject::connect(raw, &QNetworkReply::readyRead, raw, [raw, transfer, limit, refuseAbove] {
        if (transfer->tooLarge)
            return;
        transfer->body += raw->read(limit + 1 - transfer->body.size());
        refuseAbove(transfer->body.size());
    });
    cancellation.onCancel(raw, [raw, transfer] {
        transfer->cancelled = true;
        raw->abort();
    });

    if (!raw->isFinished())
        co_await raw;

    if (transfer->cancelled)
        throw CancellationError();
    if (!transfer->tooLarge && raw->isReadable()) {
        transfer->body += raw->read(limit + 1 - transfer->body.size());
        refuseAbove(transfer->body.size());
    }
    if (transfer->tooLarge)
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
    co_return transfer->body;
}
