#pragma once

#include "OrvaneCore/Integrations/QQMusicWebLogin.h"
#include "Platform/WebLoginProfile.h"

#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QVariant>
#include <QVariantMap>
#include <QWebEngineNavigationRequest>
#include <QtQml/qqmlregistration.h>
#include <QtWebEngineQuick/QQuickWebEngineProfile>

#include <optional>

// The C++ side of QQMusicOfficialLoginWebView.qml: it chooses the page to
// load for the login mode, decides every navigation, watches the pages for
// the WeChat authorisation code and the web login's cookies for the QQ
// session cookie, and hands each new value on (queued, never twice in a row
// the same, nothing once stopped). It prints the login's diagnostic lines.
//
// Navigation: https (http only to a loopback host) and "about:" only; the
// main frame stays on the QQ parent domain and its sub-domains (the WeChat
// login pages lie there too); sub-frames (login widgets) may come from any
// host. A navigation to QQ Music's WeChat redirect page that carries a code
// is cancelled: the code is handed on instead.
//
// Cookie strings and codes are secrets: they leave only through the two
// signals, never into a log line.
class QQMusicLoginCoordinator : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // The QQ web login's store; none: the application's (WebLoginProfile::applicationProfile).
    Q_PROPERTY(WebLoginProfile *webLoginProfile READ webLoginProfile WRITE setWebLoginProfile NOTIFY
                   webLoginProfileChanged)
    // Its web engine profile (made on first read); null without a store or
    // when Qt WebEngine was not set up before the application object.
    Q_PROPERTY(QQuickWebEngineProfile *profile READ profile NOTIFY webLoginProfileChanged)
    // "qq" or "wechat"; any other text is the QQ mode.
    Q_PROPERTY(QString loginMode READ loginModeText WRITE setLoginMode NOTIFY loginModeChanged)
    // Replaces parts of the login's site for pages served elsewhere (tests):
    // "scheme", "port", "parentDomain", "webHost", "musicDomain", "weChatOpenHost".
    Q_PROPERTY(QVariantMap site READ siteOverrides WRITE setSite NOTIFY siteChanged)
    // The mode's start page.
    Q_PROPERTY(QUrl startUrl READ startUrl NOTIFY startUrlChanged)
    Q_PROPERTY(bool active READ isActive NOTIFY activeChanged)

public:
    // The browser the login pages are asked for.
    static inline const QString userAgent = QStringLiteral(
        "Mozilla/5.0 (Macintosh; Intel Mac OS X 14_0) AppleWebKit/605.1.15 (KHTML, like Gecko) "
        "Version/17.0 Safari/605.1.15");
    // Reads the page's visible text for the compatibility check.
    static inline const QString pageTextScript = QStringLiteral("document.body ? document.body.innerText : ''");
    static inline const QString outdatedBrowserNotice = QStringLiteral("版本过低");

    explicit QQMusicLoginCoordinator(QObject *parent = nullptr);

    WebLoginProfile *webLoginProfile() const { return m_webLoginProfile; }
    void setWebLoginProfile(WebLoginProfile *profile);
    QQuickWebEngineProfile *profile();
    QString loginModeText() const { return toString(m_loginMode); }
    QQMusicOfficialLoginMode loginMode() const { return m_loginMode; }
    void setLoginMode(const QString &mode);
    QVariantMap siteOverrides() const { return m_siteOverrides; }
    void setSite(const QVariantMap &overrides);
    const QQMusicWebLoginSite &site() const { return m_site; }
    QUrl startUrl() const;
    bool isActive() const { return m_active; }

    // Whether a navigation may go ahead by the safety rules alone.
    bool allowsNavigation(const QUrl &url, bool isMainFrame) const;
    // Hands on the code the URL carries, if it is new; true when the URL
    // carries a code (new or already handed on).
    bool submitAuthorizationCodeIfNeeded(const std::optional<QUrl> &url);
    // Hands on the session cookie of the web login's cookies, if it is new.
    void scanCookies();

    // Starts: loads the mode's start page (loadRequested).
    Q_INVOKABLE void start();
    // Stops for good: nothing is handed on or loaded afterwards.
    Q_INVOKABLE void stop();
    Q_INVOKABLE void decide(QWebEngineNavigationRequest *request);
    // A load of the view changed (status and error domain as Qt WebEngine's
    // loading info gives them; the view's current URL).
    Q_INVOKABLE void loadingChanged(int status, int errorDomain, const QUrl &currentUrl);
    // A page asked for a new window: its address loads in the view instead.
    Q_INVOKABLE void openInPlace(const QUrl &url);
    // The result of pageTextScript on the page at currentUrl.
    Q_INVOKABLE void compatibilityChecked(const QVariant &pageText, const QUrl &currentUrl);

Q_SIGNALS:
    void webLoginProfileChanged();
    void loginModeChanged();
    void siteChanged();
    void startUrlChanged();
    void activeChanged();
    // The view loads this address.
    void loadRequested(const QUrl &url);
    // The view runs the script on its page and reports the result.
    void compatibilityCheckRequested(const QString &script);
    void cookieDetected(const QString &cookie);
    void authorizationCodeDetected(const QString &code, const QString &loginType);

private:
    void printDiagnostic(const std::optional<QUrl> &url, const QString &event) const;

    WebLoginProfile *store() const;

    QPointer<WebLoginProfile> m_webLoginProfile;
    QQMusicOfficialLoginMode m_loginMode = QQMusicOfficialLoginMode::qq;
    QVariantMap m_siteOverrides;
    QQMusicWebLoginSite m_site;
    bool m_active = true;
    bool m_started = false;
    std::optional<QString> m_submittedCookie;
    std::optional<QQMusicAuthorizationCode> m_submittedAuthorizationCode;
};
