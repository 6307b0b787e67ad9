#pragma once

#include <QImage>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

// The orb without shaders: a gradient sphere with a thin gradient rim and two
// soft coloured shadows, painted once per size. It lies under the live orb,
// a little larger than it, and is all that shows where shaders cannot run.
// The item reaches `shadowMargin` beyond the sphere on every side so that the
// shadows have room; the sphere is the largest circle centred inside the rest.
class LiquidOrbStaticSphere : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qreal shadowMargin READ shadowMargin CONSTANT)

public:
    static constexpr qreal shadowMarginPoints = 20;

    explicit LiquidOrbStaticSphere(QQuickItem *parent = nullptr);

    qreal shadowMargin() const { return shadowMarginPoints; }

    void paint(QPainter *painter) override;

    // The sphere of `side` points with its shadows, on a transparent square
    // `shadowMargin` larger on every side, at `scale` pixels a point.
    static QImage render(qreal side, qreal scale);

protected:
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;
};
