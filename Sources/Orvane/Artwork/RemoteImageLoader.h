#pragma once

#include <QCache>
#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QSize>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>

class QNetworkAccessManager;

// What RemoteImageLoader accepts and keeps.
struct RemoteImageLimits
{
    // Larger answers (declared or received) are dropped unread.
    qint64 maximumBodySize = 2 * 1024 * 1024;
    // Pictures wider or taller than this are not decoded at all.
    int maximumDimension = 2048;
    std::chrono::milliseconds timeout{20'000};
    // Decoded pictures kept, in bytes; the least recently used go first.
    qint64 cacheBytes = 64 * 1024 * 1024;
};

// Loads remote pictures (station favicons, song artwork) for the views: over
// http or https only, with a cap on the answer's size and on the picture's
// dimensions, decoded on the thread pool and kept in a memory cache shared by
// every view. Lives on the GUI thread; every call is made there and every
// answer arrives there.
//
// Nothing is ever reported: an address that is not http or https, a failed
// or oversized download, a status outside 2xx and an unreadable picture all
// answer a null image, and the view shows its placeholder.
class RemoteImageLoader : public QObject
{
    Q_OBJECT

public:
    using Limits = RemoteImageLimits;
    using Completion = std::function<void(const QImage &)>;

    // Without `network`, the loader makes its own (system proxy).
    explicit RemoteImageLoader(QNetworkAccessManager *network = nullptr, Limits limits = {},
                               QObject *parent = nullptr);
    ~RemoteImageLoader() override;

    // The loader of the process, made on first use on the GUI thread.
    static RemoteImageLoader &shared();

    // Only http and https addresses with a host are ever fetched.
    static bool isLoadable(const QUrl &url);
    // Decodes a picture of an allowed format (PNG, JPEG, GIF, ICO, BMP, WebP),
    // refusing one whose declared size passes `maximumDimension`; when
    // `target` is set, the result is scaled down so that it just covers
    // `target` (aspect kept). A null image when anything is wrong. Thread-safe.
    static QImage decode(const QByteArray &data, QSize target, int maximumDimension);

    // Answers the picture for `url` at `target` through `done`, at once from
    // the cache or later on the GUI thread; `done` is dropped when `context`
    // is destroyed first. Requests for the same picture share one download.
    // With a `cornerRadius` (pixels), the answer fills exactly `target`
    // (aspect kept, the overflow cropped) with its corners cut to
    // transparent, shaped on the thread pool like the decoding, so that the
    // view only uploads it.
    void request(const QUrl &url, QSize target, QObject *context, Completion done, qreal cornerRadius = 0);
    // The cached picture, or a null image.
    QImage cachedImage(const QUrl &url, QSize target, qreal cornerRadius = 0) const;

private:
    struct Waiter
    {
        QPointer<QObject> context;
        Completion done;
    };

    static QString cacheKey(const QUrl &url, QSize target, qreal cornerRadius);
    void finish(const QString &key, const QImage &image, bool remembersFailure);

    Limits m_limits;
    QNetworkAccessManager *m_network = nullptr;
    std::unique_ptr<QNetworkAccessManager> m_ownNetwork;
    QCache<QString, QImage> m_cache;
    QHash<QString, QList<Waiter>> m_pending;
    // Pictures that answered but could not be used; not asked for again.
    QSet<QString> m_unusable;

    friend struct RemoteImageFetch;
};
