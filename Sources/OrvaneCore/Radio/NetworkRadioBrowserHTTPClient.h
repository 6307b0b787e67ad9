#pragma once

#include "OrvaneCore/Radio/RadioBrowserHTTPClient.h"

#include <memory>

class QNetworkAccessManager;

// The directory transport on the shared HTTP layer, over an injected network
// manager (or one of its own that follows the system proxy settings). Used
// from the thread of that manager.
class NetworkRadioBrowserHTTPClient : public RadioBrowserHTTPClient
{
public:
    static constexpr qint64 defaultMaximumResponseSize = 8 * 1024 * 1024;

    // Answers above `maximumResponseSize` bytes (declared or received) are
    // refused as a transport failure. An injected `network` must outlive the
    // client.
    explicit NetworkRadioBrowserHTTPClient(qint64 maximumResponseSize = defaultMaximumResponseSize,
                                           QNetworkAccessManager *network = nullptr);
    ~NetworkRadioBrowserHTTPClient() override;
    NetworkRadioBrowserHTTPClient(const NetworkRadioBrowserHTTPClient &) = delete;
    NetworkRadioBrowserHTTPClient &operator=(const NetworkRadioBrowserHTTPClient &) = delete;

    // The request's transfer time-out, when set, ends a stalled request as a
    // time-out. Redirects are followed to any http or https address, never
    // from https down to http.
    QCoro::Task<QByteArray> data(QNetworkRequest request, CancellationToken cancellation) override;

private:
    QNetworkAccessManager *m_network = nullptr;
    std::unique_ptr<QNetworkAccessManager> m_ownNetwork;
    qint64 m_maximumResponseSize;
};
