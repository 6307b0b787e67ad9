/*
 * Builds the music platforms' request addresses and turns them into limited GET requests. An
 * address is composed as plain text, with its values already encoded, and request() then parses
 * that text strictly before it attaches headers and limits. A caller therefore has to handle an
 * empty result for an unusable address.
 */
#include "OrvaneCore/Lyrics/MusicPlatformEndpoints.h"

#include <QUrl>

MusicPlatformEndpoints MusicPlatformEndpoints::production()
{
    return MusicPlatformEndpoints{QStringLiteral("https://c.y.qq.com"), QStringLiteral("https://y.gtimg.cn"),
                                  QStringLiteral("https://music.163.com"), QStringLiteral("http://music.163.com"),
                                  QStringLiteral("https://itunes.apple.com")};
}

namespace MusicPlatformRequests {

QString encoded(const QString &text)
{
    // The encoded form is pure ASCII, so the Latin-1 conversion loses nothing: "a b&c" becomes
    // "a%20b%26c".
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

QString address(const QString &base, const QString &path, const QList<QueryItem> &items)
{
    QString text = base;
    // All trailing slashes go, so the path has to bring its own leading one.
    while (text.endsWith(QLatin1Char('/')))
        text.chop(1);
    text += path;
    for (qsizetype i = 0; i < items.size(); ++i) {
        text += i == 0 ? QLatin1Char('?') : QLatin1Char('&');
        // Names are inserted as they are and must already be valid in a query; only values are
        // encoded.
        text += items.at(i).name + QLatin1Char('=') + encoded(items.at(i).value);
    }
    return text;
}

QList<QueryItem> qqMusicWebPageItems()
{
    return {{QStringLiteral("g_tk"), QString::number(qqMusicAnonymousToken)},
            {QStringLiteral("loginUin"), QStringLiteral("0")},
            {QStringLiteral("hostUin"), QStringLiteral("0")},
            {QStringLiteral("inCharset"), QStringLiteral("utf8")},
            {QStringLiteral("outCharset"), QStringLiteral("utf-8")},
            {QStringLiteral("notice"), QStringLiteral("0")},
            {QStringLiteral("platform"), QStringLiteral("yqq.json")},
            {QStringLiteral("needNewCode"), QStringLiteral("0")}};
}

std::optional<Http::Request> request(const QString &address, std::chrono::milliseconds timeout,
                                     const QByteArray &referer, const QByteArray &userAgent, const QByteArray &accept)
{
    // Strict parsing rejects a malformed address, where Qt's default mode would try to repair it
    // and could change the encoded values.
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || url.isRelative())
        return std::nullopt;
    Http::Request request;
    request.url = url;
    for (const auto &[name, value] : {std::pair{QByteArray("Referer"), referer},
                                      std::pair{QByteArray("User-Agent"), userAgent},
                                      std::pair{QByteArray("Accept"), accept}}) {
        // An empty value leaves the header out altogether, so no blank one is set.
        if (!value.isEmpty())
            request.headers.append({name, value});
    }
    request.limits.idleTimeout = timeout;
    request.limits.totalTimeout = std::chrono::milliseconds(0);
    request.limits.maximumBodySize = maximumAnswerSize;
    request.limits.redirects = Http::Redirects::anyOrigin;
    return request;
}

} // namespace MusicPlatformRequests
