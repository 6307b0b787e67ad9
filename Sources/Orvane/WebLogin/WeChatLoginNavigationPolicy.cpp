/*
 * Decides whether the login page may open a URL. The rules common to web logins are asked first,
 * and only a URL they leave open is checked against the set of hosts given at construction.
 */
#include "WebLogin/WeChatLoginNavigationPolicy.h"

#include "OrvaneCore/Support/ProductServerAddress.h"
#include "WebLogin/WebLoginNavigation.h"

WeChatLoginNavigationPolicy::WeChatLoginNavigationPolicy(QSet<QString> allowedHosts)
    : m_allowedHosts(std::move(allowedHosts))
{
}

QSet<QString> WeChatLoginNavigationPolicy::productServerHosts(const QProcessEnvironment &environment)
{
    // The built-in server stays allowed when another one is configured; the
    // configured one serves the page when set.
    return {ProductServerAddress::builtIn().baseURL().host(),
            ProductServerAddress::resolve(environment).address.baseURL().host()};
}

WeChatLoginNavigationPolicy WeChatLoginNavigationPolicy::standard(const QProcessEnvironment &environment)
{
    // A set, so a configured server on the built-in host adds no second entry.
    QSet<QString> hosts = productServerHosts(environment);
    hosts.insert(weChatOpenHost);
    hosts.insert(weChatResourceHost);
    return WeChatLoginNavigationPolicy(std::move(hosts));
}

bool WeChatLoginNavigationPolicy::allows(const QUrl &url) const
{
    if (const std::optional<bool> verdict = WebLoginNavigation::sharedVerdict(url))
        return *verdict;
    // The whole host must match: a subdomain of an allowed host is refused unless it is listed
    // itself.
    return m_allowedHosts.contains(url.host());
}
