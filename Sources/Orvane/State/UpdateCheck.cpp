/*
 * Decides which update page is configured and opens it on request, through a function that can be
 * replaced. Each failure to open a page is both reported as a notice and returned as false.
 */
#include "State/UpdateCheck.h"

#include "OrvaneCore/Support/Text.h"

#include <QDesktopServices>

UpdateCheck::UpdateCheck(std::optional<QUrl> feedPage, std::function<bool(const QUrl &)> openUrl, QObject *parent)
    : QObject(parent)
    , m_feedPage(std::move(feedPage))
    , m_openUrl(std::move(openUrl))
{
    if (!m_openUrl)
        m_openUrl = [](const QUrl &url) { return QDesktopServices::openUrl(url); };
}

std::optional<QUrl> UpdateCheck::feedPage(const QString &configured)
{
    const QString text = Text::trimmed(configured);
    if (text.isEmpty())
        return std::nullopt;
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    // Text without a scheme, such as a bare host name, parses as a relative path and is turned
    // down here, as are other schemes like ftp.
    if (!url.isValid() || url.host().isEmpty() || (scheme != QStringLiteral("https") && scheme != QStringLiteral("http")))
        return std::nullopt;
    return url;
}

std::optional<QUrl> UpdateCheck::configuredFeedPage()
{
    // An unset variable reads as an empty string and so gives no page.
    return feedPage(qEnvironmentVariable("ORVANE_UPDATE_FEED_URL"));
}

QString UpdateCheck::openFailedMessage(const QUrl &page)
{
    return QStringLiteral("无法打开更新页面：") + page.toString();
}

bool UpdateCheck::checkForUpdates()
{
    if (!m_feedPage) {
        Q_EMIT noticeRequested(notConfiguredMessage());
        return false;
    }
    if (!m_openUrl(*m_feedPage)) {
        Q_EMIT noticeRequested(openFailedMessage(*m_feedPage));
        return false;
    }
    return true;
}
