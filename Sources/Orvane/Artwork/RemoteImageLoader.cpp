#include "Artwork/RemoteImageLoader.h"

#include "Artwork/RemoteImage.h"

#include "OrvaneCore/Support/Http.h"
#include "OrvaneCore/Support/OffThread.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QThread>
#include <QThreadPool>

namespace {

const QSet<QByteArray> &allowedFormats()
{
    static const QSet<QByteArray> formats{"png", "jpeg", "jpg", "gif", "ico", "bmp", "webp"};
    return formats;
}

// Some thousand failed addresses are remembered; beyond that the set starts over.
constexpr qsizetype maximumRememberedFailures = 4096;

// Pictures are decoded and shaped two at a time: a burst of hundreds of
// favicons (a long list coming into view) must not crowd out the GUI and
// render threads, which with a software renderer draw on every core. (The
// low priority is a hint; Linux's normal scheduling class ignores it.)
QThreadPool *decodingPool()
{
    static QThreadPool pool;
    static const bool prepared = [] {
        pool.setMaxThreadCount(2);
        pool.setThreadPriority(QThread::LowPriority);
        return true;
    }();
    Q_UNUSED(prepared);
    return &pool;
}

} // namespace

// The download and decoding of one picture, detached from its callers.
struct RemoteImageFetch
{
    static QCoro::Task<void> run(QPointer<RemoteImageLoader> loader, QString key, QUrl url, QSize target,
                                 qreal cornerRadius)
    {
        Http::Request request;
        request.url = url;
        request.limits.totalTimeout = loader->m_limits.timeout;
        request.limits.idleTimeout = loader->m_limits.timeout;
        request.limits.maximumBodySize = loader->m_limits.maximumBodySize;
        request.limits.redirects = Http::Redirects::anyOrigin;
        request.limits.allowedSchemes = {QStringLiteral("https"), QStringLiteral("http")};
        const int maximumDimension = loader->m_limits.maximumDimension;

        const Http::Result result = co_await Http::send(*loader->m_network, request);
        if (!loader)
            co_return;
        if (!result.hasResponse()) {
            // A refused address or an oversized answer stays unusable; a
            // network problem may pass, so the picture is asked for again later.
            const auto kind = result.failure().kind;
            const bool permanent =
                kind == Http::Failure::Kind::tooLarge || kind == Http::Failure::Kind::refusedURL;
            loader->finish(key, QImage(), permanent);
            co_return;
        }
        if (!result.response().isSuccess()) {
            loader->finish(key, QImage(), true);
            co_return;
        }

        const QByteArray body = result.response().body;
        auto decoding = [body, target, maximumDimension, cornerRadius] {
            const QImage decoded = RemoteImageLoader::decode(body, target, maximumDimension);
            return cornerRadius > 0 ? RemoteImage::rounded(decoded, target, cornerRadius) : decoded;
        };
        QImage image;
        try {
            image = co_await offThread(decoding, decodingPool());
        } catch (const std::exception &) {
            image = QImage();
        }
        if (!loader)
            co_return;
        loader->finish(key, image, image.isNull());
    }
};

RemoteImageLoader::RemoteImageLoader(QNetworkAccessManager *network, Limits limits, QObject *parent)
    : QObject(parent)
    , m_limits(limits)
    , m_network(network)
{
    if (!m_network) {
        m_ownNetwork = Http::makeNetworkAccessManager(Http::ProxyPolicy::system);
        m_network = m_ownNetwork.get();
    }
    m_cache.setMaxCost(std::max<qint64>(1, m_limits.cacheBytes / 1024));
}

RemoteImageLoader::~RemoteImageLoader() = default;

RemoteImageLoader &RemoteImageLoader::shared()
{
    static QPointer<RemoteImageLoader> loader;
    if (!loader) {
        loader = new RemoteImageLoader(nullptr, Limits{});
        if (QCoreApplication::instance()) {
            loader->moveToThread(QCoreApplication::instance()->thread());
            loader->setParent(QCoreApplication::instance());
        }
    }
    return *loader;
}

bool RemoteImageLoader::isLoadable(const QUrl &url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    return scheme == QStringLiteral("http") || scheme == QStringLiteral("https");
}

QImage RemoteImageLoader::decode(const QByteArray &data, QSize target, int maximumDimension)
{
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    reader.setAutoTransform(true);
    if (!allowedFormats().contains(reader.format().toLower()))
        return {};
    const QSize natural = reader.size();
    if (!natural.isValid() || natural.isEmpty() || natural.width() > maximumDimension
        || natural.height() > maximumDimension)
        return {};

    QImage image;
    if (!reader.read(&image) || image.isNull())
        return {};
    if (image.width() > maximumDimension || image.height() > maximumDimension)
        return {};
    if (target.isValid() && !target.isEmpty()
        && (image.width() > target.width() && image.height() > target.height())) {
        image = image.scaled(target, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    }
    if (image.format() != QImage::Format_ARGB32_Premultiplied && image.format() != QImage::Format_RGB32)
        image = image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                              : QImage::Format_RGB32);
    return image;
}

QString RemoteImageLoader::cacheKey(const QUrl &url, QSize target, qreal cornerRadius)
{
    const QSize size = target.isValid() ? target : QSize();
    QString key = url.toString(QUrl::FullyEncoded) + QLatin1Char('@') + QString::number(size.width())
        + QLatin1Char('x') + QString::number(size.height());
    if (cornerRadius > 0)
        key += QLatin1Char('r') + QString::number(cornerRadius);
    return key;
}

QImage RemoteImageLoader::cachedImage(const QUrl &url, QSize target, qreal cornerRadius) const
{
    if (const QImage *image = m_cache.object(cacheKey(url, target, cornerRadius)))
        return *image;
    return {};
}

void RemoteImageLoader::request(const QUrl &url, QSize target, QObject *context, Completion done,
                                qreal cornerRadius)
{
    Q_ASSERT(QThread::currentThread() == thread());
    if (!isLoadable(url)) {
        done(QImage());
        return;
    }
    // Cut corners need the exact size to cut them at.
    if (!target.isValid() || target.isEmpty())
        cornerRadius = 0;
    const QString key = cacheKey(url, target, cornerRadius);
    if (const QImage *image = m_cache.object(key)) {
        done(*image);
        return;
    }
    if (m_unusable.contains(key)) {
        done(QImage());
        return;
    }
    QList<Waiter> &waiters = m_pending[key];
    waiters.append({QPointer<QObject>(context), std::move(done)});
    if (waiters.size() == 1) {
        // The download starts on the next turn of the event loop: views ask
        // while they build their items for a frame (a list coming into view
        // asks for dozens at once), and setting up the requests there would
        // hold that frame back.
        QMetaObject::invokeMethod(
            this,
            [this, key, url, target, cornerRadius] {
                RemoteImageFetch::run(QPointer<RemoteImageLoader>(this), key, url, target, cornerRadius);
            },
            Qt::QueuedConnection);
    }
}

void RemoteImageLoader::finish(const QString &key, const QImage &image, bool remembersFailure)
{
    if (!image.isNull())
        m_cache.insert(key, new QImage(image), std::max<qsizetype>(1, image.sizeInBytes() / 1024));
    else if (remembersFailure) {
        if (m_unusable.size() >= maximumRememberedFailures)
            m_unusable.clear();
        m_unusable.insert(key);
    }
    const QList<Waiter> waiters = m_pending.take(key);
    for (const Waiter &waiter : waiters) {
        if (waiter.context)
            waiter.done(image);
    }
}
