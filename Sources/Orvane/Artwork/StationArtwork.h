#pragma once

#include <QObject>
#include <QQuickImageProvider>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

// The station-cover rule as the views see it (StationAvatar.qml): which
// bundled cover or remote picture to show for a favicon reference, and the
// placeholder tile's image and text.
class StationArtwork : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    // The bundled cover's resource address; empty unless the reference names one.
    Q_INVOKABLE static QUrl bundledCover(const QString &urlString);
    // The same cover through the cover provider, drawn with rounded corners.
    Q_INVOKABLE static QString bundledCoverSource(const QString &urlString, qreal radius);
    // The remote address to load; empty unless the reference is http or https.
    Q_INVOKABLE static QUrl remoteURL(const QString &urlString);
    Q_INVOKABLE static QString placeholderSource(const QString &stationID);
    Q_INVOKABLE static QString placeholderText(const QString &stationName);
};

// Serves "image://stationcover/<cover name>?radius=<points>": a bundled cover
// drawn at the requested size with its corners rounded. Unknown names give
// no image. A cover drawn at a requested size is kept as a PNG in the cache
// folder ("covers") and read from there later; one that cannot be read is
// drawn again.
class StationCoverImageProvider final : public QQuickImageProvider
{
public:
    static constexpr auto providerId = "stationcover";
    StationCoverImageProvider();
    QImage requestImage(const QString &id, QSize *size, const QSize &requestedSize) override;
};
