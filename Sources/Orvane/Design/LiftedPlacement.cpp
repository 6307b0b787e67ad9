/*
 * Works out where a place holder lies in a surface's coordinates and keeps a part matched to it. A
 * new place or surface goes through rewire(), which reconnects to the items between the two and
 * then calls update(); later changes of geometry, opacity or visibility call update() directly.
 * update() stores the result in members and placePart() copies them onto the part, so setPart()
 * can place a new part without working anything out again.
 */
#include "Design/LiftedPlacement.h"

#include <QQuickItem>

namespace {

// The chain from an item up to the root, the item first.
QList<QQuickItem *> chain(QQuickItem *item)
{
    QList<QQuickItem *> items;
    for (QQuickItem *each = item; each; each = each->parentItem())
        items.append(each);
    return items;
}

// The product of the opacities from an item up to a parent, that parent's
// own left out.
qreal opacityBelow(QQuickItem *item, QQuickItem *shared)
{
    // An item at 0.5 in a parent at 0.8, directly below the shared parent, gives 0.4.
    qreal opacity = 1;
    for (QQuickItem *each = item; each && each != shared; each = each->parentItem())
        opacity *= each->opacity();
    return opacity;
}

} // namespace

LiftedPlacement::LiftedPlacement(QObject *parent)
    : QObject(parent)
{
}

QQuickItem *LiftedPlacement::place() const
{
    return m_place;
}

void LiftedPlacement::setPlace(QQuickItem *place)
{
    if (place == m_place)
        return;
    m_place = place;
    rewire();
    Q_EMIT placeChanged();
}

QQuickItem *LiftedPlacement::surface() const
{
    return m_surface;
}

void LiftedPlacement::setSurface(QQuickItem *surface)
{
    if (surface == m_surface)
        return;
    m_surface = surface;
    rewire();
    Q_EMIT surfaceChanged();
}

QQuickItem *LiftedPlacement::part() const
{
    return m_part;
}

void LiftedPlacement::setPart(QQuickItem *part)
{
    if (part == m_part)
        return;
    m_part = part;
    placePart();
    Q_EMIT partChanged();
}

void LiftedPlacement::placePart()
{
    if (!m_part || !m_place)
        return;
    // m_rect is in the coordinates of the parent chosen here: the surface's, or the place holder's
    // own when there is no surface.
    m_part->setParentItem(m_surface ? m_surface.data() : m_place.data());
    // The position is the corner of the scaled rectangle, so scaling must grow from that corner
    // and not from the default centre.
    m_part->setTransformOrigin(QQuickItem::TopLeft);
    m_part->setPosition(m_rect.topLeft());
    // The unscaled size: a place 100 wide that appears 150 wide on the surface keeps size 100 and
    // gets scale 1.5.
    m_part->setSize(m_place->size());
    m_part->setScale(m_scale);
    m_part->setOpacity(m_opacity);
    m_part->setVisible(m_shown);
}

void LiftedPlacement::watch(QQuickItem *item)
{
    for (auto signal : {&QQuickItem::xChanged, &QQuickItem::yChanged, &QQuickItem::widthChanged,
                        &QQuickItem::heightChanged, &QQuickItem::scaleChanged, &QQuickItem::rotationChanged,
                        &QQuickItem::opacityChanged, &QQuickItem::visibleChanged})
        m_connections.append(connect(item, signal, this, &LiftedPlacement::update));
    // A parent that goes away first sets its children's parent to none.
    m_connections.append(connect(item, &QQuickItem::parentChanged, this, &LiftedPlacement::rewire));
}

void LiftedPlacement::rewire()
{
    for (const QMetaObject::Connection &connection : std::as_const(m_connections))
        disconnect(connection);
    m_connections.clear();
    // Every item whose move moves the place holder against the surface: the
    // place holder's chain and the surface's, each up to the parent they share.
    const QList<QQuickItem *> placeChain = chain(m_place);
    const QList<QQuickItem *> surfaceChain = chain(m_surface);
    // Moves of the shared parent, or of anything above it, carry both sides along and leave the
    // placement as it was, so the walk stops there.
    for (QQuickItem *item : placeChain) {
        if (surfaceChain.contains(item))
            break;
        watch(item);
    }
    for (QQuickItem *item : surfaceChain) {
        if (placeChain.contains(item))
            break;
        watch(item);
    }
    update();
    // Another surface can leave the rectangle as it was.
    placePart();
}

void LiftedPlacement::update()
{
    QRectF rect;
    qreal scale = 1;
    qreal opacity = 1;
    bool shown = false;
    if (m_place) {
        const QRectF own(0, 0, m_place->width(), m_place->height());
        shown = m_place->isVisible();
        if (!m_surface) {
            rect = own;
        } else {
            const QList<QQuickItem *> surfaceChain = chain(m_surface);
            QQuickItem *shared = nullptr;
            // Finds the nearest item, the place holder included, that is also on the surface's
            // chain. With none, the two are in separate trees, no mapping is attempted and the
            // part is hidden.
            for (QQuickItem *each = m_place; each && !shared; each = each->parentItem()) {
                if (surfaceChain.contains(each))
                    shared = each;
            }
            if (!shared) {
                shown = false;
            } else {
                rect = m_place->mapRectToItem(m_surface, own);
                // Taken from the width alone, so one factor stands for both directions; a zero
                // width gives 1 instead of a division by zero.
                scale = own.width() > 0 ? rect.width() / own.width() : 1;
                const qreal surfaceOpacity = opacityBelow(m_surface, shared);
                // The part inherits the surface's opacity, so that is divided out: 0.4 for the
                // place holder on a surface at 0.8 gives 0.5. A surface at 0 cannot be divided out
                // and hides the part.
                opacity = surfaceOpacity > 0 ? opacityBelow(m_place, shared) / surfaceOpacity : 0;
                shown = shown && opacity > 0;
            }
        }
    }
    if (rect == m_rect && scale == m_scale && opacity == m_opacity && shown == m_shown)
        return;
    m_rect = rect;
    m_scale = scale;
    m_opacity = opacity;
    m_shown = shown;
    placePart();
    Q_EMIT placementChanged();
}
