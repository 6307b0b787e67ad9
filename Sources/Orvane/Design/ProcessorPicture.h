#pragma once

#include <QImage>
#include <QQuickItem>

// An item that shows one picture painted on the processor: the renderer
// draws it as a plain texture, with no shader, mask or layer of its own. The
// picture is painted again when the item's size, its look (`repaint()`) or
// the screen's scale changes, and its texture is given back while the item
// is hidden. Subclasses paint in `picture()`, called on the render thread
// while the GUI thread waits, so it may read the item's properties.
class ProcessorPicture : public QQuickItem
{
    Q_OBJECT

public:
    explicit ProcessorPicture(QQuickItem *parent = nullptr);

protected:
    // The picture of an item of `size` points at `scale` pixels a point; a
    // null image draws nothing.
    virtual QImage picture(QSizeF size, qreal scale) const = 0;
    // The look changed: paint again before the next frame.
    void repaint();

    QSGNode *updatePaintNode(QSGNode *oldNode, UpdatePaintNodeData *data) override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;
    void itemChange(ItemChange change, const ItemChangeData &value) override;

private:
    bool m_stale = true;
};
