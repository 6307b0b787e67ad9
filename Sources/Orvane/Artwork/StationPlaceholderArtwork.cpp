/*
 * Draws the placeholder tile and serves it to Qt Quick. A station id is hashed to a palette index,
 * imageSource() puts that index into an image address, and the provider reads it back and hands it
 * to render() with the requested size. The gradient therefore depends on the id alone, while the
 * noise comes from the random generator passed in and differs between calls. Stations with the
 * same index share one address.
 */
#include "Artwork/StationPlaceholderArtwork.h"

#include "Design/ColorHex.h"
#include "OrvaneCore/Support/Text.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QRandomGenerator>

#include <cstdint>
#include <limits>

namespace StationPlaceholderArtwork {

const std::array<std::array<const char *, 2>, 10> &gradientPalette()
{
    static const std::array<std::array<const char *, 2>, 10> palette{{
        {"00D9FF", "8338EC"},
        {"FF006E", "8338EC"},
        {"00F5D4", "00D9FF"},
        {"FFD23F", "FF006E"},
        {"7B2CBF", "00D9FF"},
        {"FF5E78", "8338EC"},
        {"00D9FF", "00F5D4"},
        {"8338EC", "FF006E"},
        {"FF006E", "FFD23F"},
        {"7B2CBF", "FF5E78"},
    }};
    return palette;
}

QString displayText(const QString &stationName)
{
    return Text::trimmed(stationName);
}

int gradientIndex(const QString &stationID)
{
    // FNV-1a over the UTF-8 bytes: stable across runs and platforms.
    std::uint64_t hash = 14695981039346656037ull;
    const QByteArray bytes = stationID.toUtf8();
    for (const char byte : bytes) {
        // The cast matters where char is signed: a byte of a non-ASCII character would otherwise
        // be sign-extended and flip the upper bits of the hash.
        hash ^= std::uint8_t(byte);
        hash *= 1099511628211ull;
    }
    const auto signedHash = static_cast<std::int64_t>(hash);
    // The smallest signed value has no positive counterpart, so negating it would overflow; it is
    // mapped to 0 before the negation is reached.
    const std::uint64_t magnitude = signedHash == std::numeric_limits<std::int64_t>::min()
        ? 0
        : static_cast<std::uint64_t>(signedHash < 0 ? -signedHash : signedHash);
    // A hash that reads as -23 has magnitude 23 and gives index 3 with ten gradients. Changing the
    // palette's size moves most stations to another gradient.
    return int(magnitude % gradientPalette().size());
}

QStringList gradientHexColors(const QString &stationID)
{
    const auto &pair = gradientPalette()[std::size_t(gradientIndex(stationID))];
    return {QLatin1Char('#') + QString::fromLatin1(pair[0]).toLower(),
            QLatin1Char('#') + QString::fromLatin1(pair[1]).toLower()};
}

qsizetype noiseDotCount(QSize size)
{
    if (size.width() <= 0 || size.height() <= 0)
        return 0;
    // The product is widened to 64 bits first, so large sides cannot overflow int. A tile of 100
    // by 100 gets 10000 / 80 = 125 dots, and one under 80 square points gets none.
    return qsizetype(qint64(size.width()) * size.height() / 80);
}

QImage render(int paletteIndex, QSize size, QRandomGenerator &random)
{
    if (size.width() <= 0 || size.height() <= 0)
        return {};
    // The index may come from the text of an image address, so it is held within the palette: -1
    // becomes 0 and 12 becomes 9.
    const auto &pair = gradientPalette()[std::size_t(std::clamp(paletteIndex, 0, int(gradientPalette().size()) - 1))];
    const qreal w = size.width();
    const qreal h = size.height();

    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels; clearing them also keeps the area outside the
    // rounded corners transparent.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);

    QPainterPath tile;
    tile.addRoundedRect(QRectF(0, 0, w, h), cornerRadius, cornerRadius);
    QLinearGradient gradient(QPointF(0, 0), QPointF(w, h));
    gradient.setColorAt(0, ColorHex::color(QString::fromLatin1(pair[0])));
    gradient.setColorAt(1, ColorHex::color(QString::fromLatin1(pair[1])));
    painter.fillPath(tile, gradient);

    // The noise at 0.08 over the tile: dots of 1.5 points at 0.05 to 0.2.
    painter.save();
    painter.setPen(Qt::NoPen);
    const qsizetype dots = noiseDotCount(size);
    // Each dot takes three numbers from the generator, in the order x, y, opacity. A generator
    // with a fixed seed repeats the same noise only while that order stays.
    for (qsizetype i = 0; i < dots; ++i) {
        const qreal x = random.bounded(w);
        const qreal y = random.bounded(h);
        const qreal opacity = 0.05 + random.bounded(0.15);
        painter.setBrush(QColor::fromRgbF(1, 1, 1, float(0.08 * opacity)));
        painter.drawEllipse(QRectF(x, y, 1.5, 1.5));
    }
    painter.restore();

    // The highlight: a circle of 0.6 w, moved right and up, blurred; the blur
    // is drawn as a soft edge of the blur radius on either side of the rim.
    const qreal radius = 0.3 * w;
    // For a width of 100 the radius is 30 and the blur 13, so the circle is drawn out to 43, full
    // white up to 17 and fading from there.
    const qreal blur = std::max<qreal>(6, 0.13 * w);
    const QPointF centre(w / 2 + 0.3 * w, h / 2 - 0.2 * h);
    const qreal outer = radius + blur;
    QRadialGradient highlight(centre, outer);
    const QColor white = QColor::fromRgbF(1, 1, 1, 0.1f);
    highlight.setColorAt(0, white);
    // On tiles narrower than 20 the blur of at least 6 exceeds the radius, which would make this
    // position negative; gradient stops must lie between 0 and 1.
    highlight.setColorAt(std::max<qreal>(0, (radius - blur) / outer), white);
    highlight.setColorAt(1, QColor::fromRgbF(1, 1, 1, 0));
    painter.setPen(Qt::NoPen);
    painter.setBrush(highlight);
    painter.drawEllipse(centre, outer, outer);
    painter.end();
    return image;
}

QString imageSource(const QString &stationID)
{
    return QStringLiteral("image://") + QLatin1String(providerId) + QLatin1Char('/')
        + QString::number(gradientIndex(stationID));
}

} // namespace StationPlaceholderArtwork

StationPlaceholderImageProvider::StationPlaceholderImageProvider()
    : QQuickImageProvider(QQuickImageProvider::Image)
{
}

QImage StationPlaceholderImageProvider::requestImage(const QString &id, QSize *size, const QSize &requestedSize)
{
    bool isNumber = false;
    const int index = id.toInt(&isNumber);
    // A size with a missing, zero or negative side falls back to 100 by 100, so render() does not
    // return a null image here.
    const QSize target = requestedSize.isValid() && !requestedSize.isEmpty() ? requestedSize : QSize(100, 100);
    // An id that is not a number draws the first gradient. The global generator may be used from
    // several threads, which matters because Qt Quick can request images off the main thread.
    QImage image = StationPlaceholderArtwork::render(isNumber ? index : 0, target, *QRandomGenerator::global());
    if (size)
        *size = image.size();
    return image;
}
