#pragma once

#include <QImage>
#include <QQuickImageProvider>
#include <QString>
#include <QUrl>

// Hands rendered share cards to the views: "image://sharecard/<key>". The
// preview model publishes the image it shows under a key of its own and
// withdraws it when it changes; the key changes with every image, so a view
// never shows a stale one from its cache.
class ShareCardImageProvider final : public QQuickImageProvider
{
public:
    ShareCardImageProvider();
    QImage requestImage(const QString &id, QSize *size, const QSize &requestedSize) override;

    static constexpr auto providerId = "sharecard";

    // Publishes `image` (replacing what `owner` published before) and answers
    // its address; a null image withdraws and answers an empty address.
    static QUrl publish(const void *owner, const QImage &image);
};
