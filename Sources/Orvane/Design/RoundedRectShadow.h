#pragma once

#include "Design/ProcessorPicture.h"

#include <QColor>
#include <QImage>
#include <QtQml/qqmlregistration.h>

// The soft shadow of a rounded rectangle, computed on the processor
// (ProcessorPicture): the rectangle's coverage blurred by a Gaussian that
// reaches `blurRadius` points beyond it, in `color`. It reads as SoftShadow
// with `samples` 2 × radius + 1 (the bell's deviation (radius + 1) / 3.3333
// pixels) over an opaque rounded rectangle, but needs no shader, no layer and
// no blur pass: the renderer draws it as a plain picture.
//
// The item covers the rectangle and `margin` points around it on every side;
// callers place it at -margin (plus any offset) from the rectangle.
class RoundedRectShadow : public ProcessorPicture
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qreal cornerRadius READ cornerRadius WRITE setCornerRadius NOTIFY cornerRadiusChanged)
    Q_PROPERTY(qreal blurRadius READ blurRadius WRITE setBlurRadius NOTIFY blurRadiusChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
    Q_PROPERTY(qreal margin READ blurRadius NOTIFY blurRadiusChanged)

public:
    explicit RoundedRectShadow(QQuickItem *parent = nullptr);

    qreal cornerRadius() const { return m_cornerRadius; }
    void setCornerRadius(qreal radius);
    qreal blurRadius() const { return m_blurRadius; }
    void setBlurRadius(qreal radius);
    QColor color() const { return m_color; }
    void setColor(const QColor &color);

    // The shadow of a rectangle of `shape` points with corners of
    // `cornerRadius`, blurred `blurRadius` points each way, in `color`
    // (premultiplied), at `scale` pixels a point. The picture is the shape
    // plus `blurRadius` on every side; the shape lies in its middle.
    static QImage render(QSizeF shape, qreal cornerRadius, qreal blurRadius, const QColor &color, qreal scale);

Q_SIGNALS:
    void cornerRadiusChanged();
    void blurRadiusChanged();
    void colorChanged();

protected:
    QImage picture(QSizeF size, qreal scale) const override;

private:
    qreal m_cornerRadius = 0;
    qreal m_blurRadius = 0;
    QColor m_color = Qt::black;
};
