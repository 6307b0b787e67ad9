/*
 * Keeps the current picture of each owner in one process-wide store, so that the static publish
 * and the provider instance asked by the QML engine see the same data. An unknown or withdrawn key
 * yields a null image.
 */
#include "Share/ShareCardImageProvider.h"

#include <QHash>
#include <QMutex>

namespace {

struct Published
{
    // Guards the fields below: Qt Quick may request images from another thread than the one that
    // publishes.
    QMutex mutex;
    QHash<const void *, QString> keyOfOwner;
    QHash<QString, QImage> images;
    quint64 nextKey = 1;
};

Published &published()
{
    static Published store;
    return store;
}

} // namespace

ShareCardImageProvider::ShareCardImageProvider()
    : QQuickImageProvider(QQuickImageProvider::Image)
{
}

QImage ShareCardImageProvider::requestImage(const QString &id, QSize *size, const QSize &requestedSize)
{
    QImage image;
    {
        Published &store = published();
        QMutexLocker lock(&store.mutex);
        // The copy shares its pixels, so the slow scaling can run after the lock is released.
        image = store.images.value(id);
    }
    if (size)
        *size = image.size();
    if (!image.isNull() && requestedSize.isValid() && requestedSize != image.size())
        image = image.scaled(requestedSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}

QUrl ShareCardImageProvider::publish(const void *owner, const QImage &image)
{
    Published &store = published();
    QMutexLocker lock(&store.mutex);
    // Dropping the old entry first keeps at most one picture per owner.
    if (const QString old = store.keyOfOwner.take(owner); !old.isEmpty())
        store.images.remove(old);
    if (image.isNull())
        return {};
    const QString key = QString::number(store.nextKey++);
    store.keyOfOwner.insert(owner, key);
    store.images.insert(key, image);
    return QUrl(QStringLiteral("image://%1/%2").arg(QLatin1String(providerId), key));
}
