#pragma once

#include <QObject>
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
    // The remote address to load; empty unless the reference is http or https.
    Q_INVOKABLE static QUrl remoteURL(const QString &urlString);
    Q_INVOKABLE static QString placeholderSource(const QString &stationID);
    Q_INVOKABLE static QString placeholderText(const QString &stationName);
};
