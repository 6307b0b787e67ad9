#pragma once

#include "OrvaneCore/Support/CancellationToken.h"

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <chrono>
#include <memory>
#include <optional>
#include <utility>
#include <variant>

class QNetworkAccessManager;

// The one HTTP layer every client of this system is written on: it sends a
// request within its limits and answers either the server's answer (any
// status) or a typed failure. Clients keep only their own mapping of the two.
namespace Http {

using HeaderList = QList<std::pair<QByteArray, QByteArray>>;

// --- network managers ------------------------------------------------------

enum class ProxyPolicy {
    system, // the desktop's proxy settings: the station directory, the music platforms
    none,   // always direct: the product and account server
};

// A manager for the calling thread with the given proxy policy. The
// application makes one per policy on each thread that sends requests and
// lends it to the clients living there; it never stores or sends cookies by
// itself (a client that needs one sets the header).
std::unique_ptr<QNetworkAccessManager> makeNetworkAccessManager(ProxyPolicy policy);

// --- a request and its limits ------------------------------------------------

enum class Redirects {
    refuse,     // any redirect fails the request
    sameOrigin, // followed only to the same scheme, host and port
    anyOrigin,  // followed to any host whose scheme is allowed, never from https to http
    anyAddress, // followed to any address whose scheme is allowed, https to http included:
                // only for public media fetched without credentials (station streams)
};

struct Limits
{
    // The whole exchange, from sending to the last byte; zero: no limit.
    std::chrono::milliseconds totalTimeout{60'000};
    // The longest silence (connecting, or between two reads); zero: no limit.
    std::chrono::milliseconds idleTimeout{60'000};
    // Larger bodies (declared or received) fail as tooLarge.
    qint64 maximumBodySize = 8 * 1024 * 1024;
    Redirects redirects = Redirects::sameOrigin;
    // Schemes the request and every redirect target may use (lower case).
    QStringList allowedSchemes{QStringLiteral("https"), QStringLiteral("http")};
};

struct Request
{
    QByteArray method = QByteArrayLiteral("GET");
    QUrl url;
    HeaderList headers;
    QByteArray body;
    Limits limits;
};

// --- outcomes ------------------------------------------------------------------

// An HTTP answer, whatever its status.
struct Response
{
    int status = 0;
    HeaderList headers;
    QByteArray body;
    QUrl url; // after redirects

    bool isSuccess() const { return status >= 200 && status <= 299; }
    // The first header of that name (case-insensitive).
    std::optional<QByteArray> header(const QByteArray &name) const;
};

// Why no answer came back.
struct Failure
{
    enum class Kind {
        cancelled,      // the caller's token was cancelled
        timedOut,       // the idle or total time-out passed
        cannotConnect,  // the server refused or could not be reached
        hostNotFound,   // the host name did not resolve
        connectionLost, // the connection broke off
        tooLarge,       // the body passed the maximum size
        notConnected,   // the machine is off the network
        refusedURL,     // the address or a redirect target broke the scheme or redirect rule
        other,          // anything else; `detail` holds Qt's text
    };

    Kind kind = Kind::other;
    // Qt's or the layer's own diagnostic text (it may name the URL with its query).
    QString detail;

    bool operator==(const Failure &) const = default;
};

class Result
{
public:
    Result(Response response);
    Result(Failure failure);

    bool hasResponse() const { return std::holds_alternative<Response>(m_value); }
    // Only when hasResponse().
    const Response &response() const { return std::get<Response>(m_value); }
    Response &response() { return std::get<Response>(m_value); }
    // Only when !hasResponse().
    const Failure &failure() const { return std::get<Failure>(m_value); }

private:
    std::variant<Response, Failure> m_value;
};

// Sends `request` through `network` (which must live on the calling thread and
// outlive the task). Never throws for a transport problem: every way a request
// can end is in the result. A token cancelled before the call sends nothing.
QCoro::Task<Result> send(QNetworkAccessManager &network, Request request,
                         CancellationToken cancellation = CancellationToken());

// --- addresses -------------------------------------------------------------------

// Whether `url` may be asked at all: valid, with a host, in an allowed scheme.
bool isAllowedAddress(const QUrl &url, const Limits &limits);
// Whether a redirect from `from` to `to` may be followed under the redirect rule.
bool mayFollow(const QUrl &from, const QUrl &to, const Limits &limits);

// Joins an endpoint path to a base address as text: "https://h/api" and
// "https://h/api/" with "v1/x" (or "/v1/x") both give "https://h/api/v1/x".
// A query written in `path` is kept as written.
QUrl joined(const QUrl &base, const QString &path);

} // namespace Http
