#pragma once

#include <QProcessEnvironment>
#include <QSet>
#include <QString>
#include <QUrl>

// Where the WeChat QR-login page may go: the product server's page and
// WeChat's QR-login and resource hosts, over https (http only to a loopback
// host), plus "about:" frames. Everything else is refused.
class WeChatLoginNavigationPolicy
{
public:
    // The hosts of WeChat's QR-login pages and of its static resources.
    static inline const QString weChatOpenHost = QStringLiteral("open.weixin.qq.com");
    static inline const QString weChatResourceHost = QStringLiteral("res.wx.qq.com");

    explicit WeChatLoginNavigationPolicy(QSet<QString> allowedHosts);

    // The product server's built-in host, the configured server's host (the
    // environment's address when it is accepted) and WeChat's two hosts.
    static WeChatLoginNavigationPolicy standard(
        const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment());
    // The product server's hosts of standard(), without WeChat's.
    static QSet<QString> productServerHosts(const QProcessEnvironment &environment);

    const QSet<QString> &allowedHosts() const { return m_allowedHosts; }

    // Whether a navigation to the URL (main frame or sub-frame) goes ahead.
    bool allows(const QUrl &url) const;

private:
    QSet<QString> m_allowedHosts;
};
