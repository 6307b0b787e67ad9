/*
 * Sends one HTTP request as a coroutine and reduces its end to a Response or a Failure. send()
 * checks the token and the address, starts the reply and attaches handlers for size, redirects,
 * total time and cancellation. The handlers share one Exchange and note their reason there before
 * aborting. Once the reply has finished, the noted reasons are tested first, then Qt's own error,
 * then the completeness of the body, and only after that is the response built.
 */
#include "OrvaneCore/Support/Http.h"

#include <QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>

namespace Http {
namespace {

// Follows the desktop's proxy settings (Qt uses none unless asked).
class SystemProxyFactory : public QNetworkProxyFactory
{
public:
    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery &query) override
    {
        return systemProxyForQuery(query);
    }
};

constexpr int maximumRedirects = 10;

// What the layer itself did to a reply; Qt reports each of its own aborts as
// OperationCanceledError.
struct Exchange
{
    QByteArray body;
    bool cancelled = false;
    bool timedOut = false;
    bool tooLarge = false;
    QUrl currentURL; // Qt moves the reply's own URL before it asks
    std::optional<QUrl> refusedTarget;
};

struct ReplyDeleter
{
    // Deletion waits for the event loop because the coroutine can be resumed, and can end, inside
    // one of the reply's own signals.
    void operator()(QNetworkReply *reply) const { reply->deleteLater(); }
};

int defaultPort(const QUrl &url)
{
    return url.scheme().compare(u"https", Qt::CaseInsensitive) == 0 ? 443 : 80;
}

bool isSameOrigin(const QUrl &a, const QUrl &b)
{
    // A missing port counts as the scheme's default: https without a port and https on port 443
    // are one origin, while http on port 80 is another.
    return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0
        && a.host().compare(b.host(), Qt::CaseInsensitive) == 0 && a.port(defaultPort(a)) == b.port(defaultPort(b));
}

bool isRedirectStatus(const QVariant &status)
{
    const int code = status.toInt();
    // 300 and 304 are not counted here, so send() treats them as ordinary answers.
    return code == 301 || code == 302 || code == 303 || code == 307 || code == 308;
}

void refuseTooLarge(QNetworkReply *reply, Exchange &exchange)
{
    if (!exchange.tooLarge) {
        // The flag is set before abort(), which emits the reply's signals at once and may lead
        // straight to the code that reads the flag.
        exchange.tooLarge = true;
        reply->abort();
    }
}

// Reads what arrived, never holding more than the limit plus one byte.
void readAvailable(QNetworkReply *reply, Exchange &exchange, qint64 limit)
{
    if (exchange.tooLarge || !reply->isReadable())
        return;
    // With a limit of 100 and 60 bytes held, at most 41 more are read: holding 101 proves the body
    // too large, while exactly 100 passes.
    exchange.body += reply->read(limit + 1 - exchange.body.size());
    if (exchange.body.size() > limit)
        refuseTooLarge(reply, exchange);
}

QNetworkReply *start(QNetworkAccessManager &network, const Request &request)
{
    QNetworkRequest networkRequest(request.url);
    for (const auto &[name, value] : request.headers)
        networkRequest.setRawHeader(name, value);
    // Under this policy Qt waits at each redirect until redirectAllowed() is emitted, which lets
    // send() check the target first.
    networkRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    networkRequest.setMaximumRedirectsAllowed(maximumRedirects);
    // Manual handling keeps the manager's cookie jar out of it: no stored cookie is added and none
    // from the answer is saved.
    networkRequest.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    networkRequest.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    // Qt ends a transfer that stays silent this long (connecting included).
    networkRequest.setTransferTimeout(static_cast<int>(request.limits.idleTimeout.count()));

    // get() is used only without a body; a GET that has one goes through sendCustomRequest()
    // below.
    if (request.method == "GET" && request.body.isEmpty())
        return network.get(networkRequest);
    if (request.method == "POST")
        return network.post(networkRequest, request.body);
    return network.sendCustomRequest(networkRequest, request.method, request.body);
}

Failure transportFailure(const QNetworkReply &reply)
{
    using Kind = Failure::Kind;
    const QString detail = reply.errorString();
    switch (reply.error()) {
    case QNetworkReply::TimeoutError:
    // Nobody but the layer aborts its replies; an abort it did not ask for is
    // Qt's transfer (idle) time-out.
    case QNetworkReply::OperationCanceledError: return {Kind::timedOut, detail};
    case QNetworkReply::RemoteHostClosedError: return {Kind::connectionLost, detail};
    case QNetworkReply::ConnectionRefusedError: return {Kind::cannotConnect, detail};
    case QNetworkReply::HostNotFoundError: return {Kind::hostNotFound, detail};
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError: return {Kind::notConnected, detail};
    default: return {Kind::other, detail};
    }
}

} // namespace

bool isAllowedAddress(const QUrl &url, const Limits &limits)
{
    // The scheme is lowered before the lookup, so the allowed schemes must be listed in lower
    // case.
    return url.isValid() && !url.host().isEmpty() && limits.allowedSchemes.contains(url.scheme().toLower());
}

bool mayFollow(const QUrl &from, const QUrl &to, const Limits &limits)
{
    switch (limits.redirects) {
    case Redirects::refuse: return false;
    case Redirects::sameOrigin: return isAllowedAddress(to, limits) && isSameOrigin(from, to);
    case Redirects::anyAddress: return isAllowedAddress(to, limits);
    // Other hosts are accepted, but a step from https down to http is refused even when both
    // schemes are allowed; anyAddress accepts that step.
    case Redirects::anyOrigin:
        return isAllowedAddress(to, limits)
            && !(from.scheme().compare(u"https", Qt::CaseInsensitive) == 0
                 && to.scheme().compare(u"http", Qt::CaseInsensitive) == 0);
    }
    return false;
}

std::unique_ptr<QNetworkAccessManager> makeNetworkAccessManager(ProxyPolicy policy)
{
    auto manager = std::make_unique<QNetworkAccessManager>();
    switch (policy) {
    // The manager takes ownership of the factory.
    case ProxyPolicy::system: manager->setProxyFactory(new SystemProxyFactory); break;
    case ProxyPolicy::none: manager->setProxy(QNetworkProxy::NoProxy); break;
    }
    return manager;
}

std::optional<QByteArray> Response::header(const QByteArray &name) const
{
    for (const auto &[key, value] : headers) {
        // The first match wins; later headers of the same name can be reached only through the
        // list.
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return std::nullopt;
}

Result::Result(Response response)
    : m_value(std::move(response))
{
}

Result::Result(Failure failure)
    : m_value(std::move(failure))
{
}

// The request and the token are copied into the coroutine frame and outlast the suspension. The
// manager is only referenced, so it must live until the task ends.
QCoro::Task<Result> send(QNetworkAccessManager &network, Request request, CancellationToken cancellation)
{
    using Kind = Failure::Kind;
    if (cancellation.isCancelled())
        co_return Failure{Kind::cancelled, {}};
    const Limits limits = request.limits;
    if (!isAllowedAddress(request.url, limits))
        co_return Failure{Kind::refusedURL, request.url.toDisplayString()};

    const std::unique_ptr<QNetworkReply, ReplyDeleter> owner(start(network, request));
    QNetworkReply *const reply = owner.get();
    // The handlers share ownership because the reply, deleted later, can outlive this coroutine's
    // frame.
    auto exchange = std::make_shared<Exchange>();
    exchange->currentURL = request.url;
    const qint64 limit = limits.maximumBodySize;

    QTimer *const total = new QTimer(reply);
    total->setSingleShot(true);
    total->setTimerType(Qt::PreciseTimer);
    QObject::connect(total, &QTimer::timeout, reply, [reply, exchange] {
        exchange->timedOut = true;
        reply->abort();
    });

    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, exchange, limit] {
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        const QVariant declared = reply->header(QNetworkRequest::ContentLengthHeader);
        // A declared length over the limit ends the transfer early. A redirect is exempt, since
        // its own body is not the answer.
        if (declared.isValid() && declared.toLongLong() > limit && !isRedirectStatus(status))
            refuseTooLarge(reply, *exchange);
    });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, exchange, limit] {
        readAvailable(reply, *exchange, limit);
    });
    QObject::connect(reply, &QNetworkReply::redirected, reply, [reply, exchange, limits](const QUrl &target) {
        // Each hop is compared with the hop before it, so currentURL moves on only when the target
        // is accepted.
        if (mayFollow(exchange->currentURL, target, limits)) {
            exchange->currentURL = target;
            Q_EMIT reply->redirectAllowed();
        } else {
            exchange->refusedTarget = target;
            reply->abort();
        }
    });
    const QMetaObject::Connection cancelConnection = cancellation.onCancel(reply, [reply, exchange] {
        exchange->cancelled = true;
        reply->abort();
    });
    // A total time-out of zero or less leaves only the idle time-out in force.
    if (limits.totalTimeout.count() > 0)
        total->start(limits.totalTimeout);

    // A token cancelled in the meantime makes onCancel() abort the reply during setup, and then
    // there is nothing left to wait for.
    if (!reply->isFinished())
        co_await reply;

    // From here neither the timer nor a late cancellation may change the flags tested below.
    total->stop();
    QObject::disconnect(cancelConnection);
    // Bytes can remain that no readyRead handler took. This read can itself pass the limit, so it
    // has to come before the test of tooLarge.
    readAvailable(reply, *exchange, limit);

    // The layer's own reasons come before Qt's error code: transportFailure() would report any of
    // these aborts as a time-out.
    if (exchange->cancelled)
        co_return Failure{Kind::cancelled, {}};
    if (exchange->tooLarge)
        co_return Failure{Kind::tooLarge, {}};
    if (exchange->timedOut)
        co_return Failure{Kind::timedOut, {}};
    if (exchange->refusedTarget)
        co_return Failure{Kind::refusedURL, exchange->refusedTarget->toDisplayString()};

    // Errors below ContentAccessDenied are those of the connection, even when
    // a status line had already arrived; the others are Qt's reading of an
    // HTTP status (and so is a 407 when no proxy is in the way).
    const QNetworkReply::NetworkError error = reply->error();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const bool answeredWith407 = error == QNetworkReply::ProxyAuthenticationRequiredError && status.toInt() == 407;
    if (error != QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied && !answeredWith407)
        co_return transportFailure(*reply);
    if (!status.isValid()) {
        if (error != QNetworkReply::NoError)
            co_return transportFailure(*reply);
        co_return Failure{Kind::other, QStringLiteral("no HTTP status")};
    }

    // Qt hands back, unfollowed, a redirect to a scheme it does not speak.
    if (isRedirectStatus(status)) {
        // A redirect status without a Location header falls through and is returned as an ordinary
        // response.
        if (const QByteArray location = reply->rawHeader("Location"); !location.isEmpty())
            co_return Failure{Kind::refusedURL, QString::fromLatin1(location)};
    }

    // Under load Qt can end a reply whose connection closed inside a declared
    // body without an error; a body shorter than its declared (uncompressed)
    // length is a lost connection, never an answer.
    const QVariant declared = reply->header(QNetworkRequest::ContentLengthHeader);
    const QByteArray encoding = reply->rawHeader("Content-Encoding").trimmed().toLower();
    // These answers carry no body even when they declare a length, so zero bytes read is no loss.
    const bool hasBody = request.method != "HEAD" && status.toInt() != 204 && status.toInt() != 304;
    // Qt may unpack a compressed body, so its size is compared only when no encoding applies: 200
    // bytes read of 500 declared is a lost connection.
    if (hasBody && declared.isValid() && (encoding.isEmpty() || encoding == "identity")
        && exchange->body.size() < declared.toLongLong()) {
        co_return Failure{Kind::connectionLost, QStringLiteral("the body ended after %1 of %2 bytes")
                                                        .arg(exchange->body.size())
                                                        .arg(declared.toLongLong())};
    }

    Response response;
    response.status = status.toInt();
    for (const auto &[name, value] : reply->rawHeaderPairs())
        response.headers.append({name, value});
    response.body = std::move(exchange->body);
    // After followed redirects this is the final address, not the requested one.
    response.url = reply->url();
    co_return response;
}

QUrl joined(const QUrl &base, const QString &path)
{
    // Exactly one slash joins the two: a base ending in "/api//" and the path "/albums" give
    // "/api/albums". An empty path leaves "/api/".
    QString text = base.toString(QUrl::FullyEncoded);
    while (text.endsWith(QLatin1Char('/')))
        text.chop(1);
    QString tail = path;
    while (tail.startsWith(QLatin1Char('/')))
        tail.remove(0, 1);
    // Strict parsing makes a malformed result an invalid URL instead of repairing it, and send()
    // then refuses it.
    return QUrl(text + QLatin1Char('/') + tail, QUrl::StrictMode);
}

} // namespace Http
