/*
 * Turns a station's artwork string into something a view can show, and draws the bundled SVG
 * covers. The cover and remote lookups classify the string through StationAvatarSource and answer
 * empty when it is of another kind. bundledCoverSource() packs a cover's name and radius into an
 * image address, which requestImage() takes apart again, so the format must change in both places
 * together. The provider then loads an earlier drawing from the caches folder, or draws the SVG
 * and stores the result.
 */
#include "Artwork/StationArtwork.h"

#include "Artwork/StationAvatarSource.h"
#include "Artwork/RemoteImage.h"
#include "Artwork/StationPlaceholderArtwork.h"

#include "OrvaneCore/Support/AppFolders.h"
#include "OrvaneCore/Support/AtomicFile.h"
#include "OrvaneCore/Support/Errors.h"
#include "OrvaneCore/Support/Log.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QFile>
#include <QPainter>
#include <QSvgRenderer>
#include <QUrlQuery>

namespace {

// Only a null string counts as no reference; an empty but non-null one is passed on as a value.
std::optional<QString> reference(const QString &urlString)
{
    return urlString.isNull() ? std::nullopt : std::optional<QString>(urlString);
}

// Where a cover drawn at a size with a radius is kept: named by the cover,
// the size, the radius and the SVG's own bytes, so that a changed cover is
// drawn anew.
QString drawnCoverPath(const QString &name, QSize size, qreal radius, const QByteArray &svg)
{
    const QByteArray digest = QCryptographicHash::hash(svg, QCryptographicHash::Sha1).toHex().left(16);
    return AppFolders::caches() + QStringLiteral("/covers/%1-%2x%3-r%4-%5.png")
                                      .arg(name)
                                      .arg(size.width())
                                      .arg(size.height())
                                      .arg(radius)
                                      .arg(QString::fromLatin1(digest));
}

QImage drawCover(const QByteArray &svg, QSize requestedSize, qreal radius)
{
    QSvgRenderer renderer(svg);
    if (!renderer.isValid())
        return {};
    const QSize target = requestedSize.isValid() && !requestedSize.isEmpty() ? requestedSize : renderer.defaultSize();
    // Expanding keeps the aspect and covers the target: a 100x100 cover asked for at 60x40 is
    // drawn at 60x60, and rounded() then takes the middle 60x40 out of it.
    QImage drawn(renderer.defaultSize().scaled(target, Qt::KeepAspectRatioByExpanding),
                 QImage::Format_ARGB32_Premultiplied);
    drawn.fill(Qt::transparent);
    QPainter painter(&drawn);
    renderer.render(&painter);
    painter.end();
    // The radius is in points of the requested size.
    return RemoteImage::rounded(drawn, target, radius);
}

} // namespace

QUrl StationArtwork::bundledCover(const QString &urlString)
{
    const StationAvatarSource source = StationAvatarSource::make(reference(urlString));
    if (source.kind != StationAvatarSource::Kind::bundledAsset)
        return {};
    return StationAvatarSource::bundledCoverURL(source.assetName);
}

QUrl StationArtwork::remoteURL(const QString &urlString)
{
    const StationAvatarSource source = StationAvatarSource::make(reference(urlString));
    return source.kind == StationAvatarSource::Kind::remote ? source.url : QUrl();
}

QString StationArtwork::placeholderSource(const QString &stationID)
{
    return StationPlaceholderArtwork::imageSource(stationID);
}

QString StationArtwork::placeholderText(const QString &stationName)
{
    return StationPlaceholderArtwork::displayText(stationName);
}

QString StationArtwork::bundledCoverSource(const QString &urlString, qreal radius)
{
    const StationAvatarSource source = StationAvatarSource::make(reference(urlString));
    // A name without a bundled file also answers empty, so the view gets no address that the
    // provider could not serve.
    if (source.kind != StationAvatarSource::Kind::bundledAsset
        || StationAvatarSource::bundledCoverURL(source.assetName).isEmpty())
        return {};
    return QStringLiteral("image://") + QLatin1String(StationCoverImageProvider::providerId) + QLatin1Char('/')
        + source.assetName + QStringLiteral("?radius=") + QString::number(radius);
}

StationCoverImageProvider::StationCoverImageProvider()
    : QQuickImageProvider(QQuickImageProvider::Image)
{
}

QImage StationCoverImageProvider::requestImage(const QString &id, QSize *size, const QSize &requestedSize)
{
    const QString name = id.section(QLatin1Char('?'), 0, 0);
    const qreal radius = QUrlQuery(id.section(QLatin1Char('?'), 1)).queryItemValue(QStringLiteral("radius")).toDouble();
    const QUrl url = StationAvatarSource::bundledCoverURL(name);
    QImage image;
    // The leading colon turns the URL's path into a Qt resource path that QFile can open.
    QFile file(QLatin1Char(':') + url.path());
    if (!url.isEmpty() && file.open(QIODevice::ReadOnly)) {
        const QByteArray svg = file.readAll();
        // A cover is drawn once per size: drawing lays out its name in the
        // bold CJK face, which a later start then need not load on this thread.
        const bool keeps = requestedSize.isValid() && !requestedSize.isEmpty();
        const QString kept = keeps ? drawnCoverPath(name, requestedSize, radius, svg) : QString();
        if (keeps && image.load(kept, "PNG"))
            image.convertTo(QImage::Format_ARGB32_Premultiplied);
        // A kept file that is missing or unreadable leaves a null image, whose size cannot equal a
        // usable requested size, so this one test covers that case and a file of the wrong size.
        if (image.size() != requestedSize) {
            image = drawCover(svg, requestedSize, radius);
            if (keeps && !image.isNull()) {
                QByteArray png;
                QBuffer buffer(&png);
                buffer.open(QIODevice::WriteOnly);
                // The PNG is encoded in memory first, so nothing is written if encoding fails; a
                // FileError from the write is only logged, and the drawn picture is still
                // returned.
                try {
                    if (image.save(&buffer, "PNG"))
                        AtomicFile::write(kept, png);
                } catch (const FileError &error) {
                    Log::info(lcDesign, QStringLiteral("A drawn cover is not kept: ") + error.diagnostic());
                }
            }
        }
    }
    // An unknown cover or an invalid SVG leaves the image null, and the size reported is then 0x0.
    if (size)
        *size = image.size();
    return image;
}
