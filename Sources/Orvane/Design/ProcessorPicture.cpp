/*
 * Keeps one texture node for the item and refills it only when the picture is marked stale.
 * Changes of size, visibility or scale set the mark and request an update; updatePaintNode then
 * drops the node, reuses it or asks the subclass for a new picture.
 */
#include "Design/ProcessorPicture.h"

#include <QQuickWindow>
#include <QSGImageNode>

ProcessorPicture::ProcessorPicture(QQuickItem *parent)
    : QQuickItem(parent)
{
    setFlag(ItemHasContents, true);
}

void ProcessorPicture::repaint()
{
    m_stale = true;
    update();
}

void ProcessorPicture::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    // A mere move keeps the picture, since only the size enters into it.
    if (newGeometry.size() != oldGeometry.size())
        repaint();
}

void ProcessorPicture::itemChange(ItemChange change, const ItemChangeData &value)
{
    QQuickItem::itemChange(change, value);
    // Hidden: the next update drops the texture; shown again: painted anew.
    if (change == ItemVisibleHasChanged || change == ItemDevicePixelRatioHasChanged)
        repaint();
}

QSGNode *ProcessorPicture::updatePaintNode(QSGNode *oldNode, UpdatePaintNodeData *)
{
    auto *node = static_cast<QSGImageNode *>(oldNode);
    QQuickWindow *shownIn = window();
    if (!shownIn || !isVisible() || width() <= 0 || height() <= 0) {
        // Deleting the node frees its texture too, so the mark is set for a fresh painting later.
        delete node;
        m_stale = true;
        return nullptr;
    }
    if (!node || m_stale) {
        const QImage image = picture(size(), shownIn->effectiveDevicePixelRatio());
        if (image.isNull()) {
            // The stale mark stays set, so the next update asks for the picture again.
            delete node;
            return nullptr;
        }
        if (!node) {
            node = shownIn->createImageNode();
            node->setOwnsTexture(true);
            node->setFiltering(QSGTexture::Linear);
        }
        // The node owns its texture: setting the new one deletes the old.
        node->setTexture(shownIn->createTextureFromImage(image, QQuickWindow::TextureHasAlphaChannel));
        m_stale = false;
    }
    node->setRect(boundingRect());
    return node;
}
