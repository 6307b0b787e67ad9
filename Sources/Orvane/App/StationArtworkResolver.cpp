/*
 * Sorts an artwork reference into a bundled cover, a web image or nothing. resolve trims the text
 * and tests the bundle prefix first; whatever lacks it must pass the web address checks.
 */
#include "App/StationArtworkResolver.h"

#include "OrvaneCore/Support/Text.h"

#include <QDir>

namespace {

const QString bundlePrefix = QStringLiteral("bundle://");
const QString coverSuffix = QStringLiteral(".svg");

} // namespace

QString StationArtworkResolver::coversFolder()
{
    return QStringLiteral(":/Orvane/resources/covers");
}

const QSet<QString> &StationArtworkResolver::bundledCoverNames()
{
    // The folder is listed once, on first use; compiled-in resources do not change afterwards. A
    // file "jazz.svg" gives the name "jazz".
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

QUrl StationArtworkResolver::resolve(const QString &reference)
{
    const QString text = Text::trimmed(reference);
    if (text.startsWith(bundlePrefix)) {
        // Only a name from the fixed set of bundled covers becomes a path, so
        // "../", "a/b" and the like go nowhere.
        const QString name = Text::trimmed(text.mid(bundlePrefix.size()));
        if (!bundledCoverNames().contains(name))
            return {};
        return QUrl(QStringLiteral("qrc") + coversFolder() + QLatin1Char('/') + name + coverSuffix);
    }

    const QUrl url(text);
    if (!url.isValid() || url.host().isEmpty())
        return {};
    const QString scheme = url.scheme().toLower();
    if (scheme != QStringLiteral("http") && scheme != QStringLiteral("https"))
        return {};
    return url;
}
