/*
 * Holds the URL rules that login policies share, giving a final yes or no where the transport
 * alone settles it.
 */
#include "WebLogin/WebLoginNavigation.h"

#include <QCoreApplication>
#include <QHostAddress>

bool WebLoginNavigation::isLoopbackHost(const QString &host)
{
    const QString lower = host.toLower();
    // The leading dot matters: "app.localhost" counts as loopback, "mylocalhost" does not.
    if (lower == u"localhost" || lower.endsWith(QStringLiteral(".localhost")))
        return true;
    const QHostAddress address(lower);
    return !address.isNull() && address.isLoopback();
}

bool WebLoginNavigation::hasSafeTransport(const QUrl &url)
{
    const QString scheme = url.scheme();
    if (scheme == u"https")
        return !url.host().isEmpty();
    return scheme == u"http" && isLoopbackHost(url.host());
}

bool WebLoginNavigation::isAboutPage(const QUrl &url)
{
    return url.scheme() == u"about";
}

std::optional<bool> WebLoginNavigation::sharedVerdict(const QUrl &url)
{
    if (!url.isValid() || url.isEmpty())
        return false;
    if (isAboutPage(url))
        return true;
    if (!hasSafeTransport(url))
        return false;
    // No verdict: the transport is acceptable, and the caller decides by host.
    return std::nullopt;
}

bool WebLoginNavigation::isWebEngineReady()
{
    return QCoreApplication::testAttribute(Qt::AA_ShareOpenGLContexts);
}
