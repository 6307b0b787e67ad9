/*
 * Draws a remote picture as a Qt Quick item, in two stages. Changes of address, size, radius or
 * loader lead to load(), which works out a pixel size, asks the loader and stores the answer
 * through setImage(); that schedules a repaint, in which updatePaintNode() turns the picture into
 * a texture. m_requestedSize remembers what was last asked for and is reset to force a new
 * request, while m_generation marks the newest request so that late answers are dropped.
 * m_textureChanged carries the need for a new texture from the setters to the paint step.
 */
#include "Artwork/RemoteImage.h"

#include "Artwork/RemoteImageLoader.h"

#include <QPainter>
#include <QPainterPath>
#include <QQuickWindow>
#include <QSGImageNode>

#include <cmath>

namespace {

// Decoded sizes are rounded up to this step, so that items of nearly the same
// size share one cached picture.
constexpr int sizeStep = 16;

// Goes to the next whole pixel first, then to the next multiple of the step: 60 gives 64, 64 stays
// 64, and 64.2 becomes 65 and so 80.
int roundedUp(qreal value)
{
    const int whole = int(std::ceil(value));
    return ((whole + sizeStep - 1) / sizeStep) * sizeStep;
}

} // namespace

RemoteImage::RemoteImage(QQuickItem *parent)
    : QQuickItem(parent)
{
    setFlag(ItemHasContents, true);
}

void RemoteImage::setUrl(const QUrl &url)
{
    if (m_url == url)
        return;
    m_url = url;
    m_requestedSize = QSize();
    // Answers still on their way for the old address no longer match, even when load() returns
    // early and asks for nothing.
    ++m_generation;
    setImage(QImage());
    Q_EMIT urlChanged();
    load();
}

void RemoteImage::setLoader(RemoteImageLoader *loader)
{
    m_loader = loader;
    m_requestedSize = QSize();
    load();
}

QRectF RemoteImage::cropRect(QSizeF imageSize, QSizeF itemSize)
{
    if (imageSize.isEmpty() || itemSize.isEmpty())
        return QRectF(QPointF(0, 0), imageSize);
    // The larger ratio makes the picture cover both sides: 200x100 in 50x50 gives a scale of 0.5,
    // a visible part of 100x100 and an origin of (50, 0).
    const qreal scale = std::max(itemSize.width() / imageSize.width(), itemSize.height() / imageSize.height());
    const QSizeF visible(itemSize.width() / scale, itemSize.height() / scale);
    return QRectF(QPointF((imageSize.width() - visible.width()) / 2, (imageSize.height() - visible.height()) / 2),
                  visible);
}

void RemoteImage::setRadius(qreal radius)
{
    if (qFuzzyCompare(m_radius, radius))
        return;
    m_radius = radius;
    m_textureChanged = true;
    update();
    Q_EMIT radiusChanged();
    // The picture is asked for again with its corners cut to the new radius.
    m_requestedSize = QSize();
    load();
}

QImage RemoteImage::rounded(const QImage &image, QSize pixelSize, qreal pixelRadius)
{
    if (image.isNull() || pixelSize.isEmpty())
        return {};
    QImage out(pixelSize, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter painter(&out);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    if (pixelRadius > 0) {
        QPainterPath clip;
        clip.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(pixelSize)), pixelRadius, pixelRadius);
        painter.setClipPath(clip);
    }
    painter.drawImage(QRectF(QPointF(0, 0), QSizeF(pixelSize)), image, cropRect(image.size(), QSizeF(pixelSize)));
    painter.end();
    return out;
}

void RemoteImage::componentComplete()
{
    QQuickItem::componentComplete();
    load();
}

void RemoteImage::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size()) {
        load();
        update();
    }
}

void RemoteImage::load()
{
    if (!isComponentComplete())
        return;
    if (!RemoteImageLoader::isLoadable(m_url)) {
        ++m_generation;
        setImage(QImage());
        return;
    }
    // m_requestedSize stays untouched here, so geometryChange() can still ask once the item has an
    // area.
    if (width() <= 0 || height() <= 0)
        return;
    const qreal ratio = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    // With rounded corners the loader cuts them, at the exact size drawn;
    // otherwise a picture asked for at this size (or a larger one) is kept.
    const qreal cornerRadius = m_radius * ratio;
    // An item 40 wide at a ratio of 1.5 asks for 60 pixels with rounded corners and for 64
    // without.
    const QSize target = cornerRadius > 0 ? QSize(int(std::ceil(width() * ratio)), int(std::ceil(height() * ratio)))
                                          : QSize(roundedUp(width() * ratio), roundedUp(height() * ratio));
    if (m_requestedSize.isValid()
        && (cornerRadius > 0 ? m_requestedSize == target
                             : m_requestedSize.width() >= target.width() && m_requestedSize.height() >= target.height()))
        return;
    m_requestedSize = target;
    // Taken before the request, since the loader may answer from its cache before request()
    // returns.
    const quint64 generation = ++m_generation;
    RemoteImageLoader &loader = m_loader ? *m_loader : RemoteImageLoader::shared();
    loader.request(
        m_url, target, this,
        [this, generation, cornerRadius](const QImage &image) {
            if (generation == m_generation)
                setImage(image, cornerRadius);
        },
        cornerRadius);
}

void RemoteImage::setImage(const QImage &image, qreal cutCornerRadius)
{
    const bool wasReady = isReady();
    m_image = image;
    m_imageCornerRadius = cutCornerRadius;
    m_textureChanged = true;
    update();
    if (wasReady != isReady())
        Q_EMIT readyChanged();
}

QSGNode *RemoteImage::updatePaintNode(QSGNode *oldNode, UpdatePaintNodeData *)
{
    if (m_image.isNull() || width() <= 0 || height() <= 0 || !window()) {
        delete oldNode;
        return nullptr;
    }
    auto *node = static_cast<QSGImageNode *>(oldNode);
    if (!node) {
        node = window()->createImageNode();
        // The node deletes its texture when another replaces it or when the node itself goes.
        node->setOwnsTexture(true);
        // A new node has no texture yet, so one must be made even if the picture did not change.
        m_textureChanged = true;
    }
    const qreal ratio = window()->effectiveDevicePixelRatio();
    // Same rounding as in load(), so that a picture cut by the loader matches this size and needs
    // no second cut.
    const QSize pixelSize(int(std::ceil(width() * ratio)), int(std::ceil(height() * ratio)));
    if (m_radius > 0) {
        // Drawn once per picture and size, with the corners cut.
        if (m_textureChanged || pixelSize != m_texturePixelSize) {
            // The loader's picture is used as it came when it was cut for
            // this size; otherwise (the item was resized since) it is cut here.
            const bool cut = m_image.size() == pixelSize && qFuzzyCompare(m_imageCornerRadius, m_radius * ratio);
            node->setTexture(window()->createTextureFromImage(cut ? m_image : rounded(m_image, pixelSize, m_radius * ratio)));
            m_texturePixelSize = pixelSize;
            m_textureChanged = false;
        }
        node->setSourceRect(QRectF(QPointF(0, 0), QSizeF(pixelSize)));
    } else {
        // A valid m_texturePixelSize means the current texture was made for rounded corners; the
        // square case needs the whole picture, which the source rectangle then crops.
        if (m_textureChanged || m_texturePixelSize.isValid()) {
            node->setTexture(window()->createTextureFromImage(m_image));
            m_texturePixelSize = QSize();
            m_textureChanged = false;
        }
        node->setSourceRect(cropRect(m_image.size(), size()));
    }
    node->setFiltering(QSGTexture::Linear);
    node->setRect(boundingRect());
    return node;
}
