/*
 * Decides which server address the clients use and builds endpoint URLs on it. configured() calls
 * resolve(), which reads the environment and passes its text through fromText() to fromURL(),
 * where the rule is applied; a refused value falls back to builtIn(). The constructor checks
 * nothing, so outside input has to come through fromURL().
 */
#include "OrvaneCore/Support/ProductServerAddress.h"

#include "OrvaneCore/Support/Http.h"
#include "OrvaneCore/Support/Log.h"

#include <QHostAddress>

#include <atomic>

ProductServerAddress::ProductServerAddress(QUrl baseURL)
    : m_baseURL(std::move(baseURL))
{
}

bool ProductServerAddress::isLoopbackHost(const QString &host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

std::optional<ProductServerAddress> ProductServerAddress::fromURL(const QUrl &url)
{
    // Endpoint paths are appended to the base as text: a query or fragment
    // would swallow them.
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty() || url.hasQuery() || url.hasFragment())
        return std::nullopt;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https") || (scheme == QLatin1String("http") && isLoopbackHost(url.host())))
        return ProductServerAddress(url);
    return std::nullopt;
}

std::optional<ProductServerAddress> ProductServerAddress::fromText(const QString &text)
{
    return fromURL(QUrl(text.trimmed(), QUrl::StrictMode));
}

ProductServerAddress ProductServerAddress::builtIn()
{
    // The build checks that the setting is an https address.
    return ProductServerAddress(QUrl(QStringLiteral(ORVANE_BUILT_IN_BILLING_SERVER_URL), QUrl::StrictMode));
}

ProductServerAddress::Resolution ProductServerAddress::resolve(const QProcessEnvironment &environment)
{
    const QString key = QString::fromLatin1(environmentKey);
    // Tests presence, not content: a variable that is set but blank counts as rejected rather than
    // as unset.
    if (!environment.contains(key))
        return {builtIn(), std::nullopt};
    const QString value = environment.value(key);
    if (std::optional<ProductServerAddress> address = fromText(value))
        return {*address, std::nullopt};
    return {builtIn(), value};
}

ProductServerAddress ProductServerAddress::configured(const QProcessEnvironment &environment)
{
    static std::atomic<bool> reported{false};
    const Resolution resolution = resolve(environment);
    // exchange() returns the earlier flag, so of several threads arriving together one writes the
    // warning. It runs only for a rejected value, so a good address does not use up the report.
    if (resolution.rejectedValue && !reported.exchange(true)) {
        qCWarning(lcBilling, "%s is not an https address (or http to this computer) without a query or fragment; using the "
                 "built-in address %s",
                 environmentKey, qPrintable(resolution.address.baseURL().toString()));
    }
    return resolution.address;
}

QUrl ProductServerAddress::endpointURL(const QString &path) const
{
    return Http::joined(m_baseURL, path);
}
