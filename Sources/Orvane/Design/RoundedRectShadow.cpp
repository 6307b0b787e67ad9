/*
 * Paints a rounded rectangle's shadow in three passes: an 8-bit mask of the shape, a Gaussian blur
 * of that mask as floats, and a colouring of the result into premultiplied pixels. The setters
 * only store a value and mark the picture stale; the work happens in render(), which depends on
 * its arguments alone and so can be called without an item.
 */
#include "Design/RoundedRectShadow.h"

#include "Design/CoverageBlur.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

RoundedRectShadow::RoundedRectShadow(QQuickItem *parent)
    : ProcessorPicture(parent)
{
}

void RoundedRectShadow::setCornerRadius(qreal radius)
{
    if (qFuzzyCompare(radius, m_cornerRadius))
        return;
    m_cornerRadius = radius;
    repaint();
    Q_EMIT cornerRadiusChanged();
}

void RoundedRectShadow::setBlurRadius(qreal radius)
{
    // Clamped before the comparison, so a negative radius on an unblurred shadow counts as no
    // change and emits nothing.
    radius = std::max<qreal>(0, radius);
    if (qFuzzyCompare(radius, m_blurRadius))
        return;
    m_blurRadius = radius;
    repaint();
    Q_EMIT blurRadiusChanged();
}

void RoundedRectShadow::setColor(const QColor &color)
{
    if (color == m_color)
        return;
    m_color = color;
    repaint();
    Q_EMIT colorChanged();
}

QImage RoundedRectShadow::picture(QSizeF size, qreal scale) const
{
    // The inverse of the margin: an item 140 points wide with a blur of 20 holds a shape of 100.
    // An item no larger than its two margins gives an empty shape, for which render() returns a
    // null image.
    const QSizeF shape(size.width() - 2 * m_blurRadius, size.height() - 2 * m_blurRadius);
    return render(shape, m_cornerRadius, m_blurRadius, m_color, scale);
}

QImage RoundedRectShadow::render(QSizeF shape, qreal cornerRadius, qreal blurRadius, const QColor &color, qreal scale)
{
    if (shape.width() <= 0 || shape.height() <= 0 || scale <= 0)
        return {};
    // Sizes from here on are in pixels. A width of 100.5 points with a blur of 10 at scale 1.5
    // gives a reach of 15 and a picture of 151 + 30 = 181 pixels; rounding up keeps the last
    // partly covered column.
    const int reach = int(std::lround(std::max<qreal>(0, blurRadius) * scale));
    const int width = int(std::ceil(shape.width() * scale)) + 2 * reach;
    const int height = int(std::ceil(shape.height() * scale)) + 2 * reach;

    // The rectangle's coverage, antialiased at its edges.
    QImage mask(width, height, QImage::Format_Alpha8);
    mask.fill(0);
    {
        // The inner block ends the painter before the mask's pixels are read.
        QPainter painter(&mask);
        painter.setRenderHint(QPainter::Antialiasing);
        // Translation comes before scaling because `reach` is already in pixels.
        painter.translate(reach, reach);
        painter.scale(scale, scale);
        QPainterPath path;
        const qreal radius = std::clamp<qreal>(cornerRadius, 0, std::min(shape.width(), shape.height()) / 2);
        path.addRoundedRect(QRectF(QPointF(0, 0), shape), radius, radius);
        painter.fillPath(path, Qt::black);
    }
    std::vector<float> coverage(std::size_t(width) * std::size_t(height));
    for (int y = 0; y < height; ++y) {
        const uchar *line = mask.constScanLine(y);
        for (int x = 0; x < width; ++x)
            coverage[std::size_t(y) * std::size_t(width) + std::size_t(x)] = float(line[x]) / 255.0f;
    }
    // The deviation is worked out in pixels: a blur of 20 points at scale 2 gives 41 / 3.3333,
    // about 12.3, with a reach of 40.
    const double sigma = (blurRadius * scale + 1) / 3.3333;
    const std::vector<float> shadow = gaussianBlurred(coverage, width, height, sigma, reach);

    const float red = float(color.redF()), green = float(color.greenF()), blue = float(color.blueF());
    const float alpha = float(color.alphaF());
    const auto byte = [](float value) { return int(std::lround(std::clamp(value, 0.0f, 1.0f) * 255)); };
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < height; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            // The colour's own alpha scales the blurred coverage, and each channel is then
            // multiplied by that density, as the premultiplied format requires.
            const float density = alpha * std::clamp(shadow[std::size_t(y) * std::size_t(width) + std::size_t(x)], 0.0f, 1.0f);
            line[x] = qRgba(byte(red * density), byte(green * density), byte(blue * density), byte(density));
        }
    }
    image.setDevicePixelRatio(scale);
    return image;
}
