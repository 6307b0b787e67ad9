/*
 * Decides whether a station's artwork reference is kept. The text is trimmed, then tested either
 * as a bundled asset name or as a web address, and is dropped when it matches a fixed block list.
 * Text that fits neither form passes through trimmed. The asset test expects its caller to have
 * lower-cased the name, while the favicon test lower-cases both parts itself.
 */
#include "OrvaneCore/Radio/StationArtworkPolicy.h"

#include "OrvaneCore/Support/Text.h"

#include <QList>
#include <QSet>
#include <QUrl>

namespace StationArtworkPolicy {

bool isBlockedAssetName(const QString &lowercasedName)
{
    static const QSet<QString> blocked{QStringLiteral("asiafm_new_cover")};
    return blocked.contains(lowercasedName);
}

bool isBlockedRemoteFavicon(const RemoteFavicon &favicon)
{
    static const QList<RemoteFavicon> blocked = [] {
        const QString host = QString::fromUtf16(blockedFaviconHost);
        const QString path = QStringLiteral("/favicon.ico");
        return QList<RemoteFavicon>{{host, path}, {QStringLiteral("www.") + host, path}};
    }();
    return blocked.contains(RemoteFavicon{favicon.host.toLower(), favicon.path.toLower()});
}

std::optional<QString> cleanedFaviconURLString(const std::optional<QString> &reference)
{
    const QString trimmed = Text::trimmed(reference.value_or(QString()));
    if (trimmed.isEmpty())
        return std::nullopt;

    const QString prefix = QString::fromUtf16(bundlePrefix);
    if (trimmed.startsWith(prefix, Qt::CaseSensitive)) {
        const QString name = Text::trimmed(trimmed.mid(prefix.size())).toLower();
        if (isBlockedAssetName(name))
            return std::nullopt;
        return trimmed;
    }

    const QUrl url(trimmed, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return trimmed;
    // Only host and path are compared, so scheme, port and query make no difference.
    if (isBlockedRemoteFavicon({url.host(), url.path()}))
        return std::nullopt;
    return trimmed;
}

} // namespace StationArtworkPolicy
