/*
 * Paints a still orb with a cyan and a pink shadow. paint() centres the largest square that fits
 * the item and has render() make the bitmap at the window's pixel ratio. render() draws the
 * sphere, reads its alpha back as coverage, blurs that into the shadows and composes the layers
 * pixel by pixel. The cyan shadow must be finished first, because the pink one is blurred from it
 * and the sphere together. The planes and images share one pixel size, so the same index addresses
 * the same point in each.
 */
#include "Design/LiquidOrbStaticSphere.h"

#include "Design/CoverageBlur.h"
#include "Design/LiquidOrbShading.h"
#include "Design/NeonColors.h"

#include <QLinearGradient>
#include <QPainter>
#include <QQuickWindow>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Shadow radii in points; the blur's standard deviation is half the radius.
constexpr qreal cyanShadowRadius = 8;
constexpr qreal pinkShadowRadius = 12;
constexpr float cyanShadowOpacity = 0.3f;
constexpr float pinkShadowOpacity = 0.28f;

QColor withOpacity(QColor color, qreal opacity)
{
    color.setAlphaF(float(opacity));
    return color;
}

QColor fromRgb(LiquidOrbShading::Rgb rgb, qreal opacity)
{
    return QColor::fromRgbF(rgb.red, rgb.green, rgb.blue, float(opacity));
}

// The shadows' bell reaches three standard deviations.
std::vector<float> blurred(const std::vector<float> &plane, int side, qreal sigma)
{
    // At scale 2 the cyan shadow has a deviation of 8 / 2 * 2 = 8 pixels and so a reach of 24.
    return gaussianBlurred(plane, side, side, sigma, int(std::ceil(3 * sigma)));
}

// A colour whose parts are already multiplied by its alpha, which lets over() blend with one
// multiplication per part.
struct Premultiplied
{
    float red = 0, green = 0, blue = 0, alpha = 0;

    // This colour laid over `below`.
    Premultiplied over(const Premultiplied &below) const
    {
        // The share of the lower layer that shows through: alpha 0.25 leaves 0.75 of it.
        const float rest = 1 - alpha;
        return {red + below.red * rest, green + below.green * rest, blue + below.blue * rest,
                alpha + below.alpha * rest};
    }
};

Premultiplied shadowColor(const QColor &color, float alpha)
{
    return {color.redF() * alpha, color.greenF() * alpha, color.blueF() * alpha, alpha};
}

} // namespace

LiquidOrbStaticSphere::LiquidOrbStaticSphere(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
}

void LiquidOrbStaticSphere::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
    // The picture depends on the size alone, so a mere move needs no repaint.
    if (newGeometry.size() != oldGeometry.size())
        update();
}

void LiquidOrbStaticSphere::paint(QPainter *painter)
{
    const qreal extent = std::min(width(), height());
    // The diameter of the sphere itself, with a margin left on both sides for the shadows; an item
    // too small for the margins draws nothing.
    const qreal side = extent - 2 * shadowMarginPoints;
    if (side <= 0)
        return;
    const qreal scale = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    const QImage image = render(side, scale);
    // The target includes the margins, as the bitmap does. render() rounds its pixel count up, so
    // the bitmap may be squeezed here by a fraction of a pixel.
    painter->drawImage(QRectF((width() - extent) / 2, (height() - extent) / 2, extent, extent), image);
}

QImage LiquidOrbStaticSphere::render(qreal side, qreal scale)
{
    const int pixels = int(std::ceil((side + 2 * shadowMarginPoints) * scale));
    if (side <= 0 || pixels <= 0)
        return {};

    const QColor cyan = NeonColors::palette().cyan;
    const QColor purple = NeonColors::palette().purple;

    // The sphere itself: the gradient fill and the thin rim.
    QImage sphere(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, and the alpha around the sphere is read later as
    // coverage, so it must start clear.
    sphere.fill(Qt::transparent);
    {
        // Confined to a block so that painting has ended before the pixels are read.
        QPainter painter(&sphere);
        painter.setRenderHint(QPainter::Antialiasing);
        // From here on the coordinates are points. The sphere image keeps its own pixel ratio at
        // 1, since another one would scale the drawing a second time.
        painter.scale(scale, scale);
        const QRectF square(shadowMarginPoints, shadowMarginPoints, side, side);

        // The centre sits left of and above the middle, so the lightest spot is off centre. The
        // far edge of the circle lies just beyond the gradient's radius and takes the last stop's
        // colour.
        QRadialGradient fill(square.x() + 0.42 * side, square.y() + 0.46 * side, 0.58 * side);
        fill.setColorAt(0.0, withOpacity(Qt::white, 0.9));
        fill.setColorAt(0.25, withOpacity(cyan, 0.9));
        fill.setColorAt(0.5, fromRgb(LiquidOrbShading::recognitionPink, 0.84));
        fill.setColorAt(0.75, withOpacity(purple, 0.72));
        fill.setColorAt(1.0, fromRgb(LiquidOrbShading::deepInk, 1.0));
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawEllipse(square);

        QLinearGradient rim(square.topLeft(), square.bottomRight());
        rim.setColorAt(0.0, withOpacity(Qt::white, 0.72));
        rim.setColorAt(0.5, withOpacity(cyan, 0.5));
        rim.setColorAt(1.0, fromRgb(LiquidOrbShading::recognitionPink, 0.48));
        painter.setBrush(Qt::NoBrush);
        // The pen is centred on the outline, so half a point of the rim falls outside `square`,
        // into the margin.
        painter.setPen(QPen(QBrush(rim), 1.0));
        painter.drawEllipse(square);
    }

    // The shadows follow the sphere's coverage: a cyan one, and a pink one of
    // the sphere together with the cyan shadow, laid under both.
    std::vector<float> coverage(std::size_t(pixels) * std::size_t(pixels));
    for (int y = 0; y < pixels; ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(sphere.constScanLine(y));
        for (int x = 0; x < pixels; ++x)
            coverage[std::size_t(y * pixels + x)] = float(qAlpha(line[x])) / 255.0f;
    }
    std::vector<float> cyanShadow = blurred(coverage, pixels, cyanShadowRadius / 2 * scale);
    std::vector<float> withCyan(coverage.size());
    for (std::size_t i = 0; i < coverage.size(); ++i) {
        // Weakened before the two are joined, so the cyan shadow adds to the pink one only at its
        // faded strength.
        cyanShadow[i] *= cyanShadowOpacity;
        // The coverage of two layers together, which cannot pass 1: 0.5 and 0.2 give 0.5 + 0.2 *
        // 0.5 = 0.6.
        withCyan[i] = coverage[i] + cyanShadow[i] * (1 - coverage[i]);
    }
    const std::vector<float> pinkShadow = blurred(withCyan, pixels, pinkShadowRadius / 2 * scale);

    const QColor pink = fromRgb(LiquidOrbShading::recognitionPink, 1.0);
    // Needs no fill, because the loops write every pixel.
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < pixels; ++y) {
        const auto *source = reinterpret_cast<const QRgb *>(sphere.constScanLine(y));
        auto *target = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < pixels; ++x) {
            const std::size_t i = std::size_t(y * pixels + x);
            // The cyan plane already carries its opacity from the loop above, while the pink one
            // gets it here; applying either twice would make that shadow too faint.
            const Premultiplied shadows = shadowColor(cyan, cyanShadow[i])
                                              .over(shadowColor(pink, pinkShadow[i] * pinkShadowOpacity));
            // The source pixels are premultiplied already, so they are only brought to the range 0
            // to 1.
            const Premultiplied top{float(qRed(source[x])) / 255.0f, float(qGreen(source[x])) / 255.0f,
                                    float(qBlue(source[x])) / 255.0f, float(qAlpha(source[x])) / 255.0f};
            const Premultiplied pixel = top.over(shadows);
            const auto byte = [](float value) { return int(std::lround(std::clamp(value, 0.0f, 1.0f) * 255)); };
            target[x] = qRgba(byte(pixel.red), byte(pixel.green), byte(pixel.blue), byte(pixel.alpha));
        }
    }
    // Makes the image measure in points: 200 pixels at a ratio of 2 count as 100.
    image.setDevicePixelRatio(scale);
    return image;
}
