/*
 * Provides a web view with its own in-memory profile and accepts or rejects its navigations by a
 * host policy. The profile is made on first read, together with its style scripts. setHosts()
 * rebuilds the policy, and the scripts too once a profile exists, so it may be called before or
 * after that first read.
 */
#include "WebLoginEngine/WeChatLoginWebCoordinator.h"

#include "WebLogin/WebLoginNavigation.h"
#include "WebLoginEngine/WebLoginScripts.h"

#include <QWebEngineNavigationRequest>
#include <QtWebEngineQuick/QQuickWebEngineProfile>

WeChatLoginWebCoordinator::WeChatLoginWebCoordinator(QObject *parent)
    : QObject(parent)
    , m_policy(WeChatLoginNavigationPolicy::standard())
{
}

QQuickWebEngineProfile *WeChatLoginWebCoordinator::profile()
{
    if (!m_profile) {
        // No storage name: off the record, nothing on disk.
        m_profile = new QQuickWebEngineProfile(this);
        m_profile->setOffTheRecord(true);
        installScripts();
    }
    return m_profile;
}

bool WeChatLoginWebCoordinator::isWebEngineReady()
{
    return WebLoginNavigation::isWebEngineReady();
}

QString WeChatLoginWebCoordinator::weChatOpenHost() const
{
    const QString host = m_hosts.value(QStringLiteral("weChatOpenHost")).toString();
    return host.isEmpty() ? WeChatLoginNavigationPolicy::weChatOpenHost : host;
}

void WeChatLoginWebCoordinator::setHosts(const QVariantMap &hosts)
{
    if (hosts == m_hosts)
        return;
    // Stored first, because weChatOpenHost() reads m_hosts both below and in installScripts().
    m_hosts = hosts;
    QSet<QString> allowed;
    const QVariant serverHosts = hosts.value(QStringLiteral("serverHosts"));
    // A given list replaces the product's server hosts, even when it is empty. The two WeChat
    // hosts are added either way: with "serverHosts" as ["a.test"] and nothing else, the policy
    // gets a.test and the two default WeChat hosts.
    if (serverHosts.isValid()) {
        for (const QString &host : serverHosts.toStringList())
            allowed.insert(host);
    } else {
        allowed = WeChatLoginNavigationPolicy::productServerHosts(QProcessEnvironment::systemEnvironment());
    }
    const QString resourceHost = hosts.value(QStringLiteral("weChatResourceHost")).toString();
    allowed.insert(weChatOpenHost());
    allowed.insert(resourceHost.isEmpty() ? WeChatLoginNavigationPolicy::weChatResourceHost : resourceHost);
    m_policy = WeChatLoginNavigationPolicy(std::move(allowed));
    // The tip script is built with the open host, so it has to be made again when the hosts
    // change.
    if (m_profile)
        installScripts();
    Q_EMIT hostsChanged();
}

// Needs m_profile to be set; both callers see to that. The collection is emptied first, since a
// second call would otherwise add both scripts again.
void WeChatLoginWebCoordinator::installScripts()
{
    QObject *collection = m_profile->property("userScripts").value<QObject *>();
    if (collection)
        QMetaObject::invokeMethod(collection, "clear");
    WebLoginScripts::addDocumentReadyScript(m_profile, QStringLiteral("frameHeight"),
                                            WebLoginScripts::appendStyle(frameHeightStyle), false);
    WebLoginScripts::addDocumentReadyScript(m_profile, QStringLiteral("weChatTip"),
                                            WebLoginScripts::appendStyle(tipStyle, weChatOpenHost()), true);
}

void WeChatLoginWebCoordinator::decide(QWebEngineNavigationRequest *request) const
{
    if (!request)
        return;
    // Judges by the address alone, so the main frame and sub-frames follow the same rule.
    if (m_policy.allows(request->url()))
        request->accept();
    else
        request->reject();
}
