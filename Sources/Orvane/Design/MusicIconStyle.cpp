/*
 * Derives a tile's fill, border and note colours from one platform colour, with a single white
 * test steering all three, and turns a picture name into a `qrc:` address after checking it
 * against a set listed once from the resources.
 */
#include "Design/MusicIconStyle.h"

#include <QDir>
#include <QSet>

namespace {

const QString logoFolder = QStringLiteral(":/Orvane/resources/logos");

// The names of the bundled logos (file names without ".svg").
const QSet<QString> &logoNames()
{
    static const QSet<QString> names = [] {
        QSet<QString> found;
        const QStringList files = QDir(logoFolder).entryList({QStringLiteral("*.svg")}, QDir::Files);
        for (const QString &file : files)
            found.insert(file.chopped(4));
        return found;
    }();
    return names;
}

} // namespace

bool MusicIconStyle::isWhite(const QColor &color)
{
    // Converted first, so white given in another colour model still matches; a translucent white
    // does not and is treated as a tint.
    const QColor rgb = color.toRgb();
    return rgb.red() == 255 && rgb.green() == 255 && rgb.blue() == 255 && rgb.alpha() == 255;
}

QColor MusicIconStyle::fillColor(const QColor &color)
{
    if (isWhite(color))
        return color;
    QColor tint = color.toRgb();
    tint.setAlphaF(0.1f);
    return tint;
}

QColor MusicIconStyle::borderColor(const QColor &color)
{
    return isWhite(color) ? QColor::fromRgbF(0, 0, 0, 0.1f) : QColor::fromRgbF(1, 1, 1, 0.1f);
}

QColor MusicIconStyle::noteColor(const QColor &color)
{
    return isWhite(color) ? QColor::fromRgbF(0, 0, 0, 0.72f) : color;
}

QUrl MusicIconStyle::logo(const QString &imageName)
{
    // Only a bundled name becomes a path, so "../x" and the like go nowhere.
    if (!logoNames().contains(imageName))
        return {};
    // The folder already starts with ":", so "qrc" in front yields
    // "qrc:/Orvane/resources/logos/<name>.svg".
    return QUrl(QStringLiteral("qrc") + logoFolder + QLatin1Char('/') + imageName + QStringLiteral(".svg"));
}
