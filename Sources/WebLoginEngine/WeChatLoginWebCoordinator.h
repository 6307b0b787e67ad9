#pragma once

#include "WebLogin/WeChatLoginNavigationPolicy.h"

#include <QObject>
#include <QPointer>
#include <QVariantMap>
#include <QWebEngineNavigationRequest>
#include <QtQml/qqmlregistration.h>
#include <QtWebEngineQuick/QQuickWebEngineProfile>

// The C++ side of WeChatLoginWebView.qml: a fresh off-the-record web profile
// for each view (the page's cookies, storage and cache live only as long as
// the view), the page's two style scripts, and the decision on every
// navigation (WeChatLoginNavigationPolicy).
class WeChatLoginWebCoordinator : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // The view's profile, made on first read.
    Q_PROPERTY(QQuickWebEngineProfile *profile READ profile CONSTANT)
    // Replaces hosts for pages served elsewhere (tests): "weChatOpenHost",
    // "weChatResourceHost" (texts) and "serverHosts" (a list of texts).
    Q_PROPERTY(QVariantMap hosts READ hosts WRITE setHosts NOTIFY hostsChanged)
    // Whether a web view can be made here (Qt WebEngine set up in time).
    Q_PROPERTY(bool webEngineReady READ isWebEngineReady CONSTANT)

public:
    static inline const QString frameHeightStyle = QStringLiteral("#wechat-login-container iframe { height: 375px !important; }");
    static inline const QString tipStyle = QStringLiteral("#wx_default_tip { display: none !important; }");

    explicit WeChatLoginWebCoordinator(QObject *parent = nullptr);

    QQuickWebEngineProfile *profile();
    QVariantMap hosts() const { return m_hosts; }
    static bool isWebEngineReady();
    void setHosts(const QVariantMap &hosts);

    const WeChatLoginNavigationPolicy &policy() const { return m_policy; }

    // Accepts or rejects the navigation by the policy.
    Q_INVOKABLE void decide(QWebEngineNavigationRequest *request) const;

Q_SIGNALS:
    void hostsChanged();

private:
    void installScripts();
    QString weChatOpenHost() const;

    QVariantMap m_hosts;
    WeChatLoginNavigationPolicy m_policy;
    QPointer<QQuickWebEngineProfile> m_profile;
};
