#include "Design/CardOutline.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

// The gradient runs at 45 degrees from the top leading corner (straight down
// when vertical) and reaches its last colour at the bottom trailing corner:
// a point (x, y) takes the colour at (x + y) / (width + height). Colours blend
// premultiplied (a stop at "transparent" fades, it does not darken), as the
// renderer blends them.
QLinearGradient gradient(QSizeF size, bool vertical, const QList<QColor> &colours)
{
    const qreal diagonal = (size.width() + size.height()) / 2;
    QLinearGradient result(QPointF(0, 0), vertical ? QPointF(0, size.height()) : QPointF(diagonal, diagonal));
    result.setInterpolationMode(QGradient::ColorInterpolation);
    for (qsizetype i = 0; i < colours.size(); ++i)
        result.setColorAt(colours.size() > 1 ? double(i) / double(colours.size() - 1) : 0, colours.at(i));
    return result;
}

QPainterPath roundedRect(const QRectF &rect, qreal radius)
{
    QPainterPath path;
    const qreal clamped = std::clamp<qreal>(radius, 0, std::min(rect.width(), rect.height()) / 2);
    path.addRoundedRect(rect, clamped, clamped);
    return path;
}

} // namespace

CardOutline::CardOutline(QQuickItem *parent)
    : ProcessorPicture(parent)
{
}

QImage CardOutline::render(QSizeF size, const Look &look, qreal scale)
{
    const int width = int(std::ceil(size.width() * scale));
    const int height = int(std::ceil(size.height() * scale));
    if (width <= 0 || height <= 0)
        return {};
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(scale, scale);
    painter.setPen(Qt::NoPen);

    const QRectF outer(QPointF(0, 0), size);
    if (look.fillFrom.alpha() > 0 || look.fillTo.alpha() > 0) {
        painter.setBrush(gradient(size, look.vertical, {look.fillFrom, look.fillTo}));
        painter.drawPath(roundedRect(outer, look.radius));
    }
    const qreal stroke = std::clamp<qreal>(look.strokeWidth, 0, std::min(size.width(), size.height()) / 2);
    if (stroke > 0) {
        QPainterPath ring = roundedRect(outer, look.radius);
        ring.addPath(roundedRect(outer.adjusted(stroke, stroke, -stroke, -stroke), look.radius - stroke));
        ring.setFillRule(Qt::OddEvenFill);
        const QList<QColor> colours = look.hasStrokeVia ? QList<QColor>{look.strokeFrom, look.strokeVia, look.strokeTo}
                                                        : QList<QColor>{look.strokeFrom, look.strokeTo};
        painter.setBrush(gradient(size, look.vertical, colours));
        painter.drawPath(ring);
    }
    painter.end();
    image.setDevicePixelRatio(scale);
    return image;
}
