#pragma once

#include "Danmaku/DanmakuClientError.h"
#include "Danmaku/DanmakuServicing.h"

#include <QByteArray>
#include <QUrl>

#include <chrono>
#include <memory>

class QNetworkAccessManager;

// The limits of one danmaku request.
struct DanmakuRequestLimits
{
    // The whole exchange, from sending to the last byte of the answer.
    std::chrono::milliseconds timeout{8'000};
    // Larger answers are refused (a network failure).
    qint64 maximumResponseBytes = 1024 * 1024;
};

// The client of the danmaku server: polls "v1/danmaku" after a cursor and
// posts texts and reactions to it. Every call sends one request and never
// retries; the client keeps no state between calls. Requests bypass the
// system's proxy. The client must outlive the calls it runs.
class DanmakuClient final : public DanmakuServicing
{
public:
    using Limits = DanmakuRequestLimits;

    // `baseURL` is used as given (DanmakuServerConfiguration chooses it).
    // Without a session the client makes its own, without proxy.
    explicit DanmakuClient(QUrl baseURL, QNetworkAccessManager *session = nullptr, Limits limits = Limits());
    ~DanmakuClient() override;
    DanmakuClient(const DanmakuClient &) = delete;
    DanmakuClient &operator=(const DanmakuClient &) = delete;

    QUrl baseURL() const { return m_baseURL; }

    QCoro::Task<DanmakuSnapshot> fetch(QString stationID, QString deviceID, qint64 after,
                                       CancellationToken cancellation = CancellationToken()) override;
    QCoro::Task<DanmakuMessage> postText(QString stationID, BillingIdentity identity, QString content,
                                         CancellationToken cancellation = CancellationToken()) override;
    QCoro::Task<DanmakuMessage> postReaction(QString stationID, BillingIdentity identity, DanmakuReaction reaction,
                                             CancellationToken cancellation = CancellationToken()) override;

private:
    struct Request;

    QUrl endpointURL() const;
    QCoro::Task<DanmakuMessage> post(QByteArray body, CancellationToken cancellation);
    // Sends the request and answers the body of a 2xx answer.
    QCoro::Task<QByteArray> perform(Request request, CancellationToken cancellation);

    QUrl m_baseURL;
    std::shared_ptr<QNetworkAccessManager> m_session;
    Limits m_limits;
};
