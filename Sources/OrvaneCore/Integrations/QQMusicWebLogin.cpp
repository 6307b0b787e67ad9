#include "OrvaneCore/Integrations/QQMusicWebLogin.h"

#include "OrvaneCore/Support/Text.h"

#include <QUrlQuery>

#include <algorithm>

namespace {

const QString redirectPath = QStringLiteral("/portal/wx_redirect.html");

// The QQ cookie names that show an account, and those that carry its key.
const QStringList accountCookieNames{
    QStringLiteral("uin"),   QStringLiteral("p_uin"),    QStringLiteral("luin"),
    QStringLiteral("wxuin"), QStringLiteral("wxopenid"), QStringLiteral("ptui_loginuin"),
};
const QStringList keyCookieNames{
    QStringLiteral("qqmusic_key"), QStringLiteral("qm_keyst"), QStringLiteral("p_skey"),
    QStringLiteral("skey"),        QStringLiteral("pskey"),
};

// The value of the first item of that name, percent-decoded and trimmed.
QString firstItem(const QUrlQuery &query, const QString &name)
{
    for (const auto &[key, value] : query.queryItems(QUrl::FullyDecoded)) {
        if (key == name)
            return Text::trimmed(value);
    }
    return QString();
}

} // namespace

QString toString(QQMusicOfficialLoginMode mode)
{
    switch (mode) {
    case QQMusicOfficialLoginMode::qq: return QStringLiteral("qq");
    case QQMusicOfficialLoginMode::wechat: return QStringLiteral("wechat");
    }
    Q_UNREACHABLE();
    return QString();
}

std::optional<QQMusicOfficialLoginMode> qqMusicOfficialLoginModeFromString(const QString &raw)
{
    for (const auto mode : {QQMusicOfficialLoginMode::qq, QQMusicOfficialLoginMode::wechat}) {
        if (toString(mode) == raw)
            return mode;
    }
    return std::nullopt;
}

QString QQMusicWebLoginSite::origin(const QString &host) const
{
    return scheme + QStringLiteral("://") + host + (port >= 0 ? u':' + QString::number(port) : QString());
}

QUrl QQMusicOfficialLogin::startURL(QQMusicOfficialLoginMode mode, const QQMusicWebLoginSite &site)
{
    switch (mode) {
    case QQMusicOfficialLoginMode::qq:
        return QUrl(site.origin(site.webHost) + QStringLiteral("/portal/pop_login.html"), QUrl::StrictMode);
    case QQMusicOfficialLoginMode::wechat: {
        const QByteArray webRoot = QUrl::toPercentEncoding(site.origin(site.webHost));
        const QByteArray homePage =
            QUrl::toPercentEncoding(QString::fromLatin1(QUrl::toPercentEncoding(site.origin(site.webHost) + u'/')));
        const QByteArray query = "appid=" + site.weChatAppID.toLatin1()                                            //
            + "&redirect_uri=" + webRoot + "%2Fportal%2Fwx_redirect.html%3Flogin_type%3D2%26surl%3D" + homePage //
            + "&response_type=code&scope=snsapi_login&state=STATE"                                              //
            + "&href=" + webRoot + "%2Fmediastyle%2Fmusic_v17%2Fsrc%2Fcss%2Fpopup_wechat.css%23wechat_redirect";
        return QUrl::fromEncoded(site.origin(site.weChatOpenHost).toLatin1() + "/connect/qrconnect?" + query,
                                 QUrl::StrictMode);
    }
    }
    Q_UNREACHABLE();
    return QUrl();
}

std::optional<QQMusicAuthorizationCode> QQMusicOfficialLogin::authorizationCode(QQMusicOfficialLoginMode mode,
                                                                                const std::optional<QUrl> &url,
                                                                                const QQMusicWebLoginSite &site)
{
    if (mode != QQMusicOfficialLoginMode::wechat || !url || url->host().isEmpty())
        return std::nullopt;
    if (url->host().toLower() != site.webHost || url->path(QUrl::FullyDecoded) != redirectPath)
        return std::nullopt;
    const QUrlQuery query(*url);
    const QString code = firstItem(query, QStringLiteral("code"));
    const QString loginType = firstItem(query, QStringLiteral("login_type"));
    if (code.isEmpty() || loginType != u"2")
        return std::nullopt;
    return QQMusicAuthorizationCode{code, loginType};
}

QQMusicOfficialLoginMode QQMusicAuthorizationPreference::selectedMode() const
{
    return m_userDefaults->stringValue(m_key) == u"wechat" ? QQMusicOfficialLoginMode::wechat
                                                           : QQMusicOfficialLoginMode::qq;
}

bool QQMusicWebCookieCollector::isQQDomain(const QString &domain, const QQMusicWebLoginSite &site)
{
    const QString lower = domain.toLower();
    for (const QString &host : {site.parentDomain, site.webHost, site.musicDomain}) {
        if (lower == host || lower.endsWith(u'.' + host))
            return true;
    }
    return false;
}

std::optional<QString> QQMusicWebCookieCollector::authorizationCookie(const QList<QNetworkCookie> &cookies,
                                                                      const QQMusicWebLoginSite &site)
{
    struct Kept
    {
        QString name;
        QString value;
        QString domain;
    };
    QList<Kept> kept;
    for (const QNetworkCookie &cookie : cookies) {
        const QString name = QString::fromUtf8(cookie.name());
        const QString value = QString::fromUtf8(cookie.value());
        if (!isQQDomain(cookie.domain(), site) || Text::trimmed(name).isEmpty() || Text::trimmed(value).isEmpty())
            continue;
        kept.append({name, value, cookie.domain()});
    }
    const auto hasAny = [&kept](const QStringList &names) {
        return std::any_of(kept.cbegin(), kept.cend(), [&names](const Kept &cookie) { return names.contains(cookie.name); });
    };
    if (!hasAny(accountCookieNames) || !hasAny(keyCookieNames))
        return std::nullopt;
    std::sort(kept.begin(), kept.end(), [](const Kept &left, const Kept &right) {
        if (left.name != right.name)
            return left.name < right.name;
        return left.domain < right.domain;
    });
    QStringList pairs;
    for (const Kept &cookie : kept)
        pairs.append(cookie.name + u'=' + cookie.value);
    return pairs.join(QStringLiteral("; "));
}

QString QQMusicAuthorizationDiagnostic::message(QQMusicOfficialLoginMode mode, const std::optional<QUrl> &url,
                                                const QString &event)
{
    const QString host = url && !url->host().isEmpty() ? url->host().toLower() : QStringLiteral("unknown");
    return QStringLiteral("[QQMusicAuthorization] mode=") + toString(mode) + QStringLiteral(" host=") + host
        + QStringLiteral(" event=") + event;
}
