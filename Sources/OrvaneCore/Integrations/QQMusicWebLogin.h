#pragma once

// The pieces of QQ Music's web login that carry no view: the two login modes
// and their start pages, the WeChat redirect that carries an authorisation
// code, the stored choice of mode, the rule that turns the web engine's
// cookies into the cookie string handed to the product server, and the
// one-line diagnostic of the login.
//
// Cookies and codes are secrets: they go to the product server only, never
// into a log line or a text the listener reads.

#include "OrvaneCore/Support/KeyValueStore.h"

#include <QList>
#include <QNetworkCookie>
#include <QString>
#include <QUrl>

#include <optional>

namespace QQMusicWebLoginHosts {
// The QQ parent domain; every QQ cookie lives under it.
inline const QString parentDomain = QStringLiteral("qq.com");
// QQ Music's web host and its music domain, both under the parent domain.
inline const QString webHost = QStringLiteral("y.qq.com");
inline const QString musicDomain = QStringLiteral("music.qq.com");
// The WeChat open platform's web host.
inline const QString weChatOpenHost = QStringLiteral("open.weixin.qq.com");
// QQ Music's public WeChat application identifier.
inline const QString weChatAppID = QStringLiteral("wx48db31d50e334801");
} // namespace QQMusicWebLoginHosts

// Where QQ Music's web login lives: the hosts above over https. Tests point it
// at fake pages on loopback hosts (another scheme and a port).
struct QQMusicWebLoginSite
{
    QString scheme = QStringLiteral("https");
    int port = -1; // none: the scheme's own
    QString parentDomain = QQMusicWebLoginHosts::parentDomain;
    QString webHost = QQMusicWebLoginHosts::webHost;
    QString musicDomain = QQMusicWebLoginHosts::musicDomain;
    QString weChatOpenHost = QQMusicWebLoginHosts::weChatOpenHost;
    QString weChatAppID = QQMusicWebLoginHosts::weChatAppID;

    // scheme + "://" + host (+ ":" + port)
    QString origin(const QString &host) const;
};

// The authorisation code of a WeChat sign-in, taken from QQ Music's redirect.
struct QQMusicAuthorizationCode
{
    QString code;      // trimmed, never empty
    QString loginType; // "2" for the WeChat sign-in

    bool operator==(const QQMusicAuthorizationCode &) const = default;
};

// How the listener signs in on QQ Music's web login.
enum class QQMusicOfficialLoginMode {
    qq,     // "qq": QQ Music's pop-up login page
    wechat, // "wechat": WeChat's QR-connect page, which redirects to QQ Music
};

QString toString(QQMusicOfficialLoginMode mode);
std::optional<QQMusicOfficialLoginMode> qqMusicOfficialLoginModeFromString(const QString &raw);

namespace QQMusicOfficialLogin {
// The page on which the web login starts (https).
QUrl startURL(QQMusicOfficialLoginMode mode, const QQMusicWebLoginSite &site = {});
// The code carried by a page the login reached: only in the WeChat mode, only
// on QQ Music's redirect page, only with login type "2" and a code.
std::optional<QQMusicAuthorizationCode> authorizationCode(QQMusicOfficialLoginMode mode,
                                                          const std::optional<QUrl> &url,
                                                          const QQMusicWebLoginSite &site = {});
} // namespace QQMusicOfficialLogin

// The stored login mode: exactly "wechat" is the WeChat mode, anything else
// (nothing stored included) the QQ mode.
class QQMusicAuthorizationPreference
{
public:
    static inline const QString defaultKey = QStringLiteral("qqMusic.authorization.loginMode");

    explicit QQMusicAuthorizationPreference(const KeyValueStore &userDefaults, QString key = defaultKey)
        : m_userDefaults(&userDefaults)
        , m_key(std::move(key))
    {
    }

    QQMusicOfficialLoginMode selectedMode() const;

private:
    const KeyValueStore *m_userDefaults;
    QString m_key;
};

namespace QQMusicWebCookieCollector {
// "name=value; name=value" of the QQ cookies (the parent domain and its
// sub-domains) with a non-blank name and value, sorted by name and then by
// domain; nothing until they include an account cookie and a key cookie.
std::optional<QString> authorizationCookie(const QList<QNetworkCookie> &cookies,
                                          const QQMusicWebLoginSite &site = {});
// Whether the cookie belongs to the QQ parent domain or one of its sub-domains.
bool isQQDomain(const QString &domain, const QQMusicWebLoginSite &site = {});
} // namespace QQMusicWebCookieCollector

namespace QQMusicAuthorizationDiagnostic {
// "[QQMusicAuthorization] mode=<mode> host=<host or unknown> event=<event>"
QString message(QQMusicOfficialLoginMode mode, const std::optional<QUrl> &url, const QString &event);
} // namespace QQMusicAuthorizationDiagnostic
