#pragma once

#include <QNetworkCookie>
#include <QObject>
#include <QUrl>
#include <QtPlugin>

// The login pages' web engine (Qt WebEngine) lives in a library of its own,
// OrvaneWebLoginEngine, which the application opens the first time a login
// page is needed: Qt WebEngine is large (its relocations alone cost the start
// about 18 MB and 20 ms), and most runs never show a login page. Nothing here
// names a Qt WebEngine type.

// One off-the-record web engine profile: HTTP cache in memory, no persistent
// cookies, nothing on disk. Made by WebLoginEngine::makeOffTheRecordProfile.
class WebLoginEngineProfile : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // The QQuickWebEngineProfile that the web views take.
    virtual QObject *webEngineProfile() = 0;
    // Sets a cookie in the profile's store; with an origin, for that origin
    // only (a host-only cookie has no domain attribute).
    virtual void setCookie(const QNetworkCookie &cookie, const QUrl &origin = QUrl()) = 0;
    virtual void deleteCookie(const QNetworkCookie &cookie) = 0;
    // Clears the HTTP cache (Qt WebEngine then restarts the profile's network
    // context, which drops every cookie of an off-the-record profile).
    virtual void clearHttpCache() = 0;

Q_SIGNALS:
    // The profile's cookie store reports these once a page runs on it.
    void cookieAdded(const QNetworkCookie &cookie);
    void cookieRemoved(const QNetworkCookie &cookie);
};

// What the library offers: profiles and its QML module "Orvane.WebLogin"
// (the login pages' views and their coordinators), which is registered when
// the library is opened.
class WebLoginEngine
{
public:
    virtual ~WebLoginEngine() = default;

    virtual WebLoginEngineProfile *makeOffTheRecordProfile(QObject *parent) = 0;
    // The address of one of the module's view files ("WeChatLoginWebView.qml").
    virtual QUrl viewUrl(const QString &fileName) const = 0;

    // The library, opened on the first call (OnDemandLibrary); null when it
    // cannot be opened (logged once). GUI thread.
    static WebLoginEngine *shared();
    // Where shared() looks for the library.
    static QString libraryPath();
};

#define WebLoginEngine_iid "fm.orvane.WebLoginEngine/1.0"
Q_DECLARE_INTERFACE(WebLoginEngine, WebLoginEngine_iid)
