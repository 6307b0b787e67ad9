/*
 * Sorts a station's favicon reference into a bundled cover, a remote picture or the default
 * placeholder, and turns cover names into resource addresses. make() only classifies and does not
 * look a bundled name up; that happens in bundledCoverURL(), against a set of names that is filled
 * once from the resource folder.
 */
#include "Artwork/StationAvatarSource.h"

#include "OrvaneCore/Radio/StationArtworkPolicy.h"
#include "OrvaneCore/Support/Text.h"

#include <QDir>

namespace {

const QString coverSuffix = QStringLiteral(".svg");

} // namespace

QString StationAvatarSource::coversFolder()
{
    return QStringLiteral(":/Orvane/resources/covers");
}

const QSet<QString> &StationAvatarSource::bundledCoverNames()
{
    // The folder is listed on the first call only, and later calls share the same set.
    static const QSet<QString> names = [] {
        QSet<QString> found;
        const QDir folder(coversFolder());
        const QStringList files = folder.entryList({QStringLiteral("*") + coverSuffix}, QDir::Files);
        for (const QString &file : files)
            found.insert(file.chopped(coverSuffix.size()));
        return found;
    }();
    return names;
}

QUrl StationAvatarSource::bundledCoverURL(const QString &name)
{
    // Only a name from the fixed set of bundled covers becomes a path, so
    // "../", "a/b" and the like go nowhere.
    if (!bundledCoverNames().contains(name))
        return {};
    return QUrl(QStringLiteral("qrc") + coversFolder() + QLatin1Char('/') + name + coverSuffix);
}

StationAvatarSource StationAvatarSource::make(const std::optional<QString> &urlString)
{
    const std::optional<QString> cleaned = StationArtworkPolicy::cleanedFaviconURLString(urlString);
    if (!cleaned)
        return {};

    const QString prefix = QString::fromUtf16(StationArtworkPolicy::bundlePrefix);
    if (cleaned->startsWith(prefix, Qt::CaseSensitive)) {
        const QString name = Text::trimmed(cleaned->mid(prefix.size()));
        if (name.isEmpty())
            return {};
        return {Kind::bundledAsset, name, {}};
    }

    const QUrl url(*cleaned);
    // A text such as "logo.png" parses as a valid relative URL but has no host, so it ends as a
    // placeholder.
    if (!url.isValid() || url.host().isEmpty())
        return {};
    const QString scheme = url.scheme().toLower();
    if (scheme != QStringLiteral("http") && scheme != QStringLiteral("https"))
        return {};
    return {Kind::remote, {}, url};
}
