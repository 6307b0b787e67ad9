/*
 * Turns what a web view reports (navigations, finished loads, cookie changes) into at most one
 * queued signal for each new authorisation code or session cookie. start() asks for the first
 * page; from then on decide() judges navigations, and loadingChanged() looks for a code and
 * cookies once a page has loaded. Both paths share the last submitted values, so a code or cookie
 * seen by several of them in a row is handed on once. stop() clears m_active, which nothing sets
 * again, and the handlers check it first.
 */
#include "WebLoginEngine/QQMusicLoginCoordinator.h"

#include "OrvaneCore/Support/Log.h"
#include "Platform/WebLoginProfile.h"
#include "WebLogin/WebLoginNavigation.h"

#include <QMetaEnum>
#include <QTimer>
#include <QWebEngineLoadingInfo>
#include <QWebEngineNavigationRequest>
#include <QtWebEngineQuick/QQuickWebEngineProfile>

QQMusicLoginCoordinator::QQMusicLoginCoordinator(QObject *parent)
    : QObject(parent)
{
    if (WebLoginProfile *store = WebLoginProfile::applicationProfile())
        connect(store, &WebLoginProfile::cookiesChanged, this, &QQMusicLoginCoordinator::scanCookies);
}

WebLoginProfile *QQMusicLoginCoordinator::store() const
{
    // A QPointer goes null when its store is destroyed, so the application's store then takes over
    // here.
    return m_webLoginProfile ? m_webLoginProfile.data() : WebLoginProfile::applicationProfile();
}

void QQMusicLoginCoordinator::setWebLoginProfile(WebLoginProfile *profile)
{
    if (profile == m_webLoginProfile)
        return;
    // Must run before m_webLoginProfile changes, because store() still has to give the old store,
    // which may be the application's. Otherwise its cookie changes would go on calling
    // scanCookies().
    if (WebLoginProfile *previous = store())
        disconnect(previous, nullptr, this, nullptr);
    m_webLoginProfile = profile;
    if (WebLoginProfile *current = store())
        connect(current, &WebLoginProfile::cookiesChanged, this, &QQMusicLoginCoordinator::scanCookies);
    Q_EMIT webLoginProfileChanged();
}

QQuickWebEngineProfile *QQMusicLoginCoordinator::profile()
{
    WebLoginProfile *webLogin = store();
    if (!webLogin || !WebLoginNavigation::isWebEngineReady())
        return nullptr;
    auto *profile = qobject_cast<QQuickWebEngineProfile *>(webLogin->profile());
    // Written only when it differs, so that repeated reads of the property leave the profile's
    // settings alone.
    if (profile && profile->httpUserAgent() != userAgent)
        profile->setHttpUserAgent(userAgent);
    return profile;
}

void QQMusicLoginCoordinator::setLoginMode(const QString &text)
{
    // Unknown text counts as QQ, so setting it while in QQ mode changes nothing and emits nothing.
    const QQMusicOfficialLoginMode mode = qqMusicOfficialLoginModeFromString(text).value_or(QQMusicOfficialLoginMode::qq);
    if (mode == m_loginMode)
        return;
    // The cookie and code handed on stay recorded: the same cookie is not
    // handed on again after a switch.
    m_loginMode = mode;
    Q_EMIT loginModeChanged();
    Q_EMIT startUrlChanged();
    // Before start() no load is requested, since start() reads the mode itself; after stop() none
    // is wanted.
    if (m_started && m_active)
        Q_EMIT loadRequested(startUrl());
}

void QQMusicLoginCoordinator::setSite(const QVariantMap &overrides)
{
    if (overrides == m_siteOverrides)
        return;
    m_siteOverrides = overrides;
    // Starts from the default site on each call, so overrides do not pile up: after {"port":
    // 8080}, a call with only "webHost" brings the default port back. Empty texts keep the default
    // too. No load is requested here, unlike in setLoginMode().
    QQMusicWebLoginSite site;
    const auto text = [&overrides](const char *key, QString &field) {
        const QString value = overrides.value(QLatin1String(key)).toString();
        if (!value.isEmpty())
            field = value;
    };
    text("scheme", site.scheme);
    text("parentDomain", site.parentDomain);
    text("webHost", site.webHost);
    text("musicDomain", site.musicDomain);
    text("weChatOpenHost", site.weChatOpenHost);
    if (overrides.contains(QStringLiteral("port")))
        site.port = overrides.value(QStringLiteral("port")).toInt();
    m_site = site;
    Q_EMIT siteChanged();
    Q_EMIT startUrlChanged();
}

QUrl QQMusicLoginCoordinator::startUrl() const
{
    return QQMusicOfficialLogin::startURL(m_loginMode, m_site);
}

bool QQMusicLoginCoordinator::allowsNavigation(const QUrl &url, bool isMainFrame) const
{
    if (const std::optional<bool> verdict = WebLoginNavigation::sharedVerdict(url))
        return *verdict;
    if (!isMainFrame)
        return true;
    // Compares in lower case, and with the dot in front of the parent: for parent "example.com",
    // "login.example.com" passes while "myexample.com" does not.
    const QString host = url.host().toLower();
    const QString parent = m_site.parentDomain.toLower();
    return host == parent || host.endsWith(u'.' + parent);
}

bool QQMusicLoginCoordinator::submitAuthorizationCodeIfNeeded(const std::optional<QUrl> &url)
{
    if (!m_active)
        return false;
    const std::optional<QQMusicAuthorizationCode> code =
        QQMusicOfficialLogin::authorizationCode(m_loginMode, url, m_site);
    if (!code)
        return false;
    // A repeated code still returns true, so decide() cancels that navigation as well, but no
    // second signal is queued.
    if (code == m_submittedAuthorizationCode)
        return true;
    // Recorded before the signal is queued, so a second call ahead of the event loop's next turn
    // finds it already submitted. The lambda checks m_active again because stop() may run in
    // between, and with this object as context it is dropped if the object is destroyed.
    m_submittedAuthorizationCode = code;
    QTimer::singleShot(0, this, [this, code = *code] {
        if (m_active)
            Q_EMIT authorizationCodeDetected(code.code, code.loginType);
    });
    return true;
}

void QQMusicLoginCoordinator::scanCookies()
{
    WebLoginProfile *webLogin = store();
    if (!m_active || !webLogin)
        return;
    const std::optional<QString> cookie = QQMusicWebCookieCollector::authorizationCookie(webLogin->cookies(), m_site);
    // Only the latest cookie is remembered: A, A, B, A is handed on as A, B, A.
    if (!cookie || cookie == m_submittedCookie)
        return;
    m_submittedCookie = cookie;
    QTimer::singleShot(0, this, [this, cookie = *cookie] {
        if (m_active)
            Q_EMIT cookieDetected(cookie);
    });
}

void QQMusicLoginCoordinator::start()
{
    if (m_started || !m_active)
        return;
    // Set before the signal, so a listener that calls start() again from its handler does not
    // cause a second load.
    m_started = true;
    Q_EMIT loadRequested(startUrl());
    // A listener still signed in has the cookie before any page.
    scanCookies();
}

void QQMusicLoginCoordinator::stop()
{
    if (!m_active)
        return;
    m_active = false;
    if (WebLoginProfile *webLogin = store())
        disconnect(webLogin, nullptr, this, nullptr);
    Q_EMIT activeChanged();
}

void QQMusicLoginCoordinator::decide(QWebEngineNavigationRequest *request)
{
    if (!request)
        return;
    const QUrl url = request->url();
    // The order matters: the code is looked for last, so a navigation that is refused anyway, or
    // comes after stop(), never hands one on.
    if (!m_active || !allowsNavigation(url, request->isMainFrame()) || submitAuthorizationCodeIfNeeded(url))
        request->reject();
    else
        request->accept();
}

void QQMusicLoginCoordinator::loadingChanged(int status, int errorDomain, const QUrl &currentUrl)
{
    if (!m_active)
        return;
    const std::optional<QUrl> current = currentUrl.isEmpty() ? std::nullopt : std::optional(currentUrl);
    switch (status) {
    case QWebEngineLoadingInfo::LoadSucceededStatus:
        printDiagnostic(current, QStringLiteral("navigation_finished"));
        // Covers a page whose address carries a code though decide() did not cancel it; a code
        // already submitted there is not sent twice.
        submitAuthorizationCodeIfNeeded(current);
        scanCookies();
        Q_EMIT compatibilityCheckRequested(pageTextScript);
        break;
    case QWebEngineLoadingInfo::LoadFailedStatus: {
        // valueToKey() gives null for a number outside the enum, hence the fallback name below.
        const char *domain = QMetaEnum::fromType<QWebEngineLoadingInfo::ErrorDomain>().valueToKey(errorDomain);
        printDiagnostic(current, QStringLiteral("navigation_failed:") + QLatin1StringView(domain ? domain : "UnknownErrorDomain"));
        break;
    }
    default:
        break;
    }
}

void QQMusicLoginCoordinator::openInPlace(const QUrl &url)
{
    if (m_active && !url.isEmpty())
        Q_EMIT loadRequested(url);
}

void QQMusicLoginCoordinator::compatibilityChecked(const QVariant &pageText, const QUrl &currentUrl)
{
    // A script that fails or yields no text gives another type and is ignored. A notice that is
    // found is only logged; the login goes on.
    if (!m_active || pageText.typeId() != QMetaType::QString)
        return;
    if (pageText.toString().contains(outdatedBrowserNotice))
        printDiagnostic(currentUrl.isEmpty() ? std::nullopt : std::optional(currentUrl), QStringLiteral("检测到版本过低"));
}

void QQMusicLoginCoordinator::printDiagnostic(const std::optional<QUrl> &url, const QString &event) const
{
    // The address may carry a code, so it goes through the message builder instead of being put
    // into the line here.
    Log::info(lcBilling, QQMusicAuthorizationDiagnostic::message(m_loginMode, url, event));
}
