/*
 * Decides which base addresses may receive requests and builds endpoint addresses from them. User
 * text goes through validatedBaseURL, which parses it strictly and leaves the verdict to
 * isAcceptable. joined() checks nothing itself, so its base should already have passed that test.
 */
#include "OrvaneCore/Support/ServerAddress.h"

#include <QHostAddress>

namespace ServerAddress {

bool isLoopbackHost(const QString &host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

bool isAcceptable(const QUrl &url)
{
    // Endpoint paths are appended to the base as text: a query or fragment
    // would swallow them.
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty() || url.hasQuery() || url.hasFragment())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return true;
    return scheme == QLatin1String("http") && isLoopbackHost(url.host());
}

std::optional<QUrl> validatedBaseURL(const QString &text)
{
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    if (!isAcceptable(url))
        return std::nullopt;
    return url;
}

QUrl joined(const QUrl &base, const QString &path)
{
    QString text = base.toString(QUrl::FullyEncoded);
    while (text.endsWith(QLatin1Char('/')))
        text.chop(1);
    QString tail = path;
    while (tail.startsWith(QLatin1Char('/')))
        tail.remove(0, 1);
    return QUrl(text + QLatin1Char('/') + tail, QUrl::StrictMode);
}

} // namespace ServerAddress
