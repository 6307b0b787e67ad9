#include "Artwork/StationArtwork.h"

#include "Artwork/StationAvatarSource.h"
#include "Artwork/RemoteImage.h"
#include "Artwork/StationPlaceholderArtwork.h"

#include <QPainter>
#include <QSvgRenderer>
#include <QUrlQuery>

namespace {

std::optional<QString> reference(const QString &urlString)
{
    return urlString.isNull() ? std::nullopt : std::optional<QString>(urlString);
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
    if (!url.isEmpty()) {
        QSvgRenderer renderer(QLatin1Char(':') + url.path());
        const QSize target = requestedSize.isValid() && !requestedSize.isEmpty() ? requestedSize : renderer.defaultSize();
        QImage drawn(renderer.defaultSize().scaled(target, Qt::KeepAspectRatioByExpanding),
                     QImage::Format_ARGB32_Premultiplied);
        drawn.fill(Qt::transparent);
        QPainter painter(&drawn);
        renderer.render(&painter);
        painter.end();
        // The radius is in points of the requested size.
        image = RemoteImage::rounded(drawn, target, radius);
    }
    if (size)
        *size = image.size();
    return image;
}
