#include "Artwork/StationArtwork.h"

#include "Artwork/StationAvatarSource.h"
#include "Artwork/StationPlaceholderArtwork.h"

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
