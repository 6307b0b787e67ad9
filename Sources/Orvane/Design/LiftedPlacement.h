#pragma once

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QtQml/qqmlregistration.h>

class QQuickItem;

// Where a moving part of a view is drawn when the view keeps its still parts
// in one cached texture. The moving part is lifted onto a surface above that
// texture (else each of its frames would draw the whole texture anew) and
// keeps a place holder in the view's layout. This follows the place holder:
// its rectangle in the surface's coordinates, its scale, the opacity its
// parents give it below the parent it shares with the surface, and whether it
// is visible, and puts the part there (parent, position, size, scale,
// opacity, visibility). Without a surface the part stays on its place holder.
class LiftedPlacement : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickItem *place READ place WRITE setPlace NOTIFY placeChanged)
    Q_PROPERTY(QQuickItem *surface READ surface WRITE setSurface NOTIFY surfaceChanged)
    Q_PROPERTY(QQuickItem *part READ part WRITE setPart NOTIFY partChanged)
    Q_PROPERTY(QRectF rect READ rect NOTIFY placementChanged)
    Q_PROPERTY(qreal scale READ scale NOTIFY placementChanged)
    Q_PROPERTY(qreal opacity READ opacity NOTIFY placementChanged)
    Q_PROPERTY(bool shown READ shown NOTIFY placementChanged)

public:
    explicit LiftedPlacement(QObject *parent = nullptr);

    QQuickItem *place() const;
    void setPlace(QQuickItem *place);
    QQuickItem *surface() const;
    void setSurface(QQuickItem *surface);
    QQuickItem *part() const;
    void setPart(QQuickItem *part);

    QRectF rect() const { return m_rect; }
    qreal scale() const { return m_scale; }
    qreal opacity() const { return m_opacity; }
    bool shown() const { return m_shown; }

Q_SIGNALS:
    void placeChanged();
    void surfaceChanged();
    void partChanged();
    void placementChanged();

private:
    void rewire();
    void update();
    void watch(QQuickItem *item);
    void placePart();

    QPointer<QQuickItem> m_place;
    QPointer<QQuickItem> m_surface;
    QPointer<QQuickItem> m_part;
    QList<QMetaObject::Connection> m_connections;
    QRectF m_rect;
    qreal m_scale = 1;
    qreal m_opacity = 1;
    bool m_shown = false;
};
