#include "Platform/DesktopServices.h"

#include <QDesktopServices>

DesktopServices::~DesktopServices() = default;

bool DesktopServices::isWebLink(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() && (scheme == QStringLiteral("https") || scheme == QStringLiteral("http"));
}

bool SystemDesktopServices::openWebLink(const QUrl &url)
{
    if (!isWebLink(url))
        return false;
    return QDesktopServices::openUrl(url);
}
