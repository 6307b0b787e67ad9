#pragma once

#include "OrvaneCore/Support/CancellationToken.h"

#include <QByteArray>
#include <QCoroTask>
#include <QNetworkRequest>

// The transport of the station directory client, so that another one can be
// injected.
class RadioBrowserHTTPClient
{
public:
    virtual ~RadioBrowserHTTPClient();

    // Performs the request and returns the body of the answer. Throws
    // RadioBrowserServiceError::httpStatus for an HTTP answer outside 200 to
    // 299, NetworkError when no usable answer arrived, and CancellationError
    // when `cancellation` ended the request.
    virtual QCoro::Task<QByteArray> data(QNetworkRequest request, CancellationToken cancellation) = 0;
};
