#pragma once

#include <QImage>
#include <QList>
#include <QQuickImageProvider>
#include <QSize>
#include <QString>
#include <QStringList>

#include <array>

class QRandomGenerator;

// The generated tile drawn for a station without a usable cover: a
// two-colour gradient picked by the station's id, a faint noise, a soft
// highlight and the station's name (the name is laid over by the view).
namespace StationPlaceholderArtwork {

inline constexpr auto providerId = "stationplaceholder";
inline constexpr qreal cornerRadius = 14;

// The ten gradients, leading colour first, as six-digit hex texts.
const std::array<std::array<const char *, 2>, 10> &gradientPalette();

// The name as written on the tile: trimmed; may be empty (no text).
QString displayText(const QString &stationName);
// The palette index for a station id: a 64-bit hash of the id taken as a
// signed value, its absolute value (the smallest value counting as 0), modulo
// the palette's size. The same id always gives the same index.
int gradientIndex(const QString &stationID);
// The two colours of that gradient, as "#rrggbb".
QStringList gradientHexColors(const QString &stationID);

// One dot per 80 square points of the tile (none for an empty tile).
qsizetype noiseDotCount(QSize size);
// The tile without its text: the gradient in a rounded rectangle, the noise
// (new random dots on every call) and the blurred highlight circle.
QImage render(int paletteIndex, QSize size, QRandomGenerator &random);

// The image address of the tile for a station id.
QString imageSource(const QString &stationID);

} // namespace StationPlaceholderArtwork

// Serves "image://stationplaceholder/<palette index>" at the requested size.
class StationPlaceholderImageProvider final : public QQuickImageProvider
{
public:
    StationPlaceholderImageProvider();
    QImage requestImage(const QString &id, QSize *size, const QSize &requestedSize) override;
};
