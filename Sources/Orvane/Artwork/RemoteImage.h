#pragma once

#include <QImage>
#include <QQuickItem>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

class RemoteImageLoader;

// A remote picture in QML, drawn to fill the item (aspect kept, the overflow
// cropped). Loads through RemoteImageLoader::shared() once the item has a
// size; `ready` turns true when the picture is there. Anything but an http or
// https address, and any failure, leaves the item empty and `ready` false, so
// the view keeps showing what lies beneath it (its placeholder).
//
//     RemoteImage { anchors.fill: parent; url: someHttpsAddress }
class RemoteImage : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QUrl url READ url WRITE setUrl NOTIFY urlChanged)
    Q_PROPERTY(bool ready READ isReady NOTIFY readyChanged)
    // Corner radius of the drawn picture (0: square corners).
    Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY radiusChanged)

public:
    explicit RemoteImage(QQuickItem *parent = nullptr);

    const QUrl &url() const { return m_url; }
    void setUrl(const QUrl &url);
    bool isReady() const { return !m_image.isNull(); }
    qreal radius() const { return m_radius; }
    void setRadius(qreal radius);

    // The loader used instead of the shared one (tests).
    void setLoader(RemoteImageLoader *loader);

    // The part of a picture of `imageSize` that fills `itemSize` once scaled
    // with its aspect kept: the whole height or width, centred.
    static QRectF cropRect(QSizeF imageSize, QSizeF itemSize);
    // The picture as drawn in `pixelSize`: filled, cropped and, with a
    // radius, with rounded corners (transparent outside).
    static QImage rounded(const QImage &image, QSize pixelSize, qreal pixelRadius);

Q_SIGNALS:
    void urlChanged();
    void readyChanged();
    void radiusChanged();

protected:
    QSGNode *updatePaintNode(QSGNode *oldNode, UpdatePaintNodeData *data) override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;
    void componentComplete() override;

private:
    void load();
    // `cutCornerRadius`: the corner radius (pixels) the loader cut the picture with.
    void setImage(const QImage &image, qreal cutCornerRadius = 0);

    QUrl m_url;
    QImage m_image;
    qreal m_imageCornerRadius = 0;
    QSize m_requestedSize;
    bool m_textureChanged = false;
    qreal m_radius = 0;
    QSize m_texturePixelSize;
    quint64 m_generation = 0;
    RemoteImageLoader *m_loader = nullptr;
};
