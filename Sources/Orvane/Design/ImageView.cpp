/*
 * Paints an in-memory image into a Qt Quick item. Both setters store their value, emit their
 * signal and request a repaint, and paint() works out the fit anew from the current size.
 */
#include "Design/ImageView.h"

#include <QPainter>

ImageView::ImageView(QQuickItem *parent) : QQuickPaintedItem(parent) {}

void ImageView::setImage(const QImage &image)
{
    m_image = image;
    Q_EMIT imageChanged();
    update();
}

void ImageView::setCrisp(bool crisp)
{
    if (crisp == m_crisp)
        return;
    m_crisp = crisp;
    Q_EMIT crispChanged();
    update();
}

void ImageView::paint(QPainter *painter)
{
    if (m_image.isNull() || width() <= 0 || height() <= 0)
        return;
    QSizeF size = m_image.size();
    size.scale(QSizeF(width(), height()), Qt::KeepAspectRatio);
    // A 100 by 50 image in a 200 by 200 item scales to 200 by 100 and starts at (0, 50).
    const QRectF target((width() - size.width()) / 2, (height() - size.height()) / 2, size.width(), size.height());
    painter->setRenderHint(QPainter::SmoothPixmapTransform, !m_crisp);
    painter->drawImage(target, m_image);
}
