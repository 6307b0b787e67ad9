#pragma once

#include "OrvaneCore/Radio/RadioBrowserHTTPClient.h"

#include <memory>

class QNetworkAccessManager;

// The directory transport over a QNetworkAccessManager of its own, which
// follows the system proxy settings. Used from the thread that created it.
class NetworkRadioBrowserHTTPClient : public RadioBrowserHTTPClient
{
public:
    static constexpr qint64 defaultMaximumResponseSize = 8 * 1024 * 1024;

    // Answers above `maximumResponseSize` bytes (declared or received) are
    // refused as a transport failure.
    explicit NetworkRadioBrowserHTTPClient(qint64 maximumResponseSize = defaultMaximumResponseSize);
    ~NetworkRadioBrowserHTTPClient() override;
    NetworkRadioBrowserHTTPClient(const NetworkRadioBrowserHTTPClient &) = delete;
    NetworkRadioBrowserHTTPClient &operator=(const NetworkRadioBrowserHTTPClient &) = delete;

    // The request's transfer time-out, when set, ends a stalled request as a
    // time-out.
    QCoro::Task<QByteArray> data(QNetworkRequest request, CancellationToken cancellation) override;

private:
    std::unique_ptr<QNetworkAccessManager> m_manager;
    qint64 m_maximumResponseSize;
};
