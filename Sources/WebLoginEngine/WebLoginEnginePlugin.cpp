#include "WebLoginEngine/WebLoginEnginePlugin.h"

#include <QWebEngineCookieStore>
#include <QtWebEngineQuick/QQuickWebEngineProfile>

namespace {

class QuickOffTheRecordProfile final : public WebLoginEngineProfile
{
public:
    explicit QuickOffTheRecordProfile(QObject *parent)
        : WebLoginEngineProfile(parent)
        , m_profile(new QQuickWebEngineProfile(this))
    {
        // No storage name: nothing of the profile touches the disk.
        m_profile->setOffTheRecord(true);
        m_profile->setHttpCacheType(QQuickWebEngineProfile::MemoryHttpCache);
        m_profile->setPersistentCookiesPolicy(QQuickWebEngineProfile::NoPersistentCookies);
        QWebEngineCookieStore *store = m_profile->cookieStore();
        connect(store, &QWebEngineCookieStore::cookieAdded, this, &WebLoginEngineProfile::cookieAdded);
        connect(store, &QWebEngineCookieStore::cookieRemoved, this, &WebLoginEngineProfile::cookieRemoved);
    }

    QObject *webEngineProfile() override { return m_profile; }
    void setCookie(const QNetworkCookie &cookie, const QUrl &origin) override
    {
        m_profile->cookieStore()->setCookie(cookie, origin);
    }
    void deleteCookie(const QNetworkCookie &cookie) override { m_profile->cookieStore()->deleteCookie(cookie); }
    void clearHttpCache() override { m_profile->clearHttpCache(); }

private:
    QQuickWebEngineProfile *m_profile;
};

} // namespace

WebLoginEngineProfile *WebLoginEnginePlugin::makeOffTheRecordProfile(QObject *parent)
{
    return new QuickOffTheRecordProfile(parent);
}

QUrl WebLoginEnginePlugin::viewUrl(const QString &fileName) const
{
    return QUrl(QStringLiteral("qrc:/Orvane/WebLogin/") + fileName);
}
