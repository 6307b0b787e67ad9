/*
 * Sends one directory request over the shared HTTP layer and turns the outcome into a body or an
 * exception. The Qt request is translated into an Http::Request, and after the wait a failure
 * without a response and an unsuccessful status are reported as different exception types.
 */
#include "OrvaneCore/Radio/NetworkRadioBrowserHTTPClient.h"

#include "OrvaneCore/Radio/RadioBrowserServiceError.h"
#include "OrvaneCore/Support/Errors.h"
#include "OrvaneCore/Support/Http.h"

#include <QNetworkAccessManager>

NetworkRadioBrowserHTTPClient::NetworkRadioBrowserHTTPClient(qint64 maximumResponseSize, QNetworkAccessManager *network)
    : m_network(network)
    , m_maximumResponseSize(maximumResponseSize)
{
    // m_network is the pointer used for sending in both cases; m_ownNetwork only keeps the
    // fallback manager alive as long as the client.
    if (!m_network) {
        m_ownNetwork = Http::makeNetworkAccessManager(Http::ProxyPolicy::system);
        m_network = m_ownNetwork.get();
    }
}

// Defined here because the header only forward-declares QNetworkAccessManager, and unique_ptr
// needs the complete type to delete it.
NetworkRadioBrowserHTTPClient::~NetworkRadioBrowserHTTPClient() = default;

QCoro::Task<QByteArray> NetworkRadioBrowserHTTPClient::data(QNetworkRequest request, CancellationToken cancellation)
{
    Http::Request httpRequest;
    httpRequest.url = request.url();
    for (const QByteArray &name : request.rawHeaderList())
        httpRequest.headers.append({name, request.rawHeader(name)});
    // The directory's round-robin name sends clients on to its servers.
    httpRequest.limits.redirects = Http::Redirects::anyOrigin;
    httpRequest.limits.totalTimeout = std::chrono::milliseconds(0);
    // Qt's transfer time-out limits inactivity, not the whole duration, so it belongs to the idle
    // limit.
    httpRequest.limits.idleTimeout = std::chrono::milliseconds(request.transferTimeout());
    httpRequest.limits.maximumBodySize = m_maximumResponseSize;

    const Http::Result result = co_await Http::send(*m_network, std::move(httpRequest), std::move(cancellation));
    if (!result.hasResponse()) {
        const Http::Failure &failure = result.failure();
        // Each branch throws, so the code below runs only when there is a response to read.
        switch (failure.kind) {
        case Http::Failure::Kind::cancelled: throw CancellationError();
        case Http::Failure::Kind::tooLarge: throw NetworkError(NetworkError::Kind::responseTooLarge);
        case Http::Failure::Kind::timedOut: throw NetworkError(NetworkError::Kind::timedOut, failure.detail);
        default: throw NetworkError(NetworkError::Kind::transportFailed, failure.detail);
        }
    }
    const Http::Response &response = result.response();
    if (!response.isSuccess())
        throw RadioBrowserServiceError::httpStatus(response.status);
    co_return response.body;
}
