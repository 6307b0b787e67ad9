#pragma once

#include <QColor>
#include <QObject>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

// The colour rules of the small rounded platform tile (MusicIconView.qml): a
// white tile is filled white with a dark border and a dark note; any other
// colour gives a faint tint of it, a light border and a note in that colour.
// Logos are bundled pictures looked up among the bundled names only.
class MusicIconStyle : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    Q_INVOKABLE static QColor fillColor(const QColor &color);
    Q_INVOKABLE static QColor borderColor(const QColor &color);
    // The "music.note" symbol drawn when there is no logo.
    Q_INVOKABLE static QColor noteColor(const QColor &color);
    // The bundled logo of that name; empty when none bears it.
    Q_INVOKABLE static QUrl logo(const QString &imageName);
    Q_INVOKABLE static qreal cornerRadius(qreal size) { return 0.25 * size; }
    Q_INVOKABLE static qreal noteSize(qreal size) { return 0.46 * size; }

private:
    static bool isWhite(const QColor &color);
};
