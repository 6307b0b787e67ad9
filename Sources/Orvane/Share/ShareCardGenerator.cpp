/*
 * Fetches covers, hands card drawing to the renderer and saves finished cards as PNG files. A
 * cover passes an address check, a cache lookup, the download, decoding and shrinking, and a
 * failure on the way gives a null image instead of an error. The cache is one static object
 * without a lock, so its users have to stay on one thread. Saving encodes in memory first and
 * touches the chosen file only after that worked.
 */
#include "Share/ShareCardGenerator.h"

#include "OrvaneCore/Support/Http.h"
#include "OrvaneCore/Support/Log.h"

#include <QBuffer>
#include <QCache>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QSaveFile>

namespace {

constexpr int maximumArtworkEdge = 1024;
// Doubles as a marker: saveImageToLocal compares the reason with this text to tell a failed
// conversion from a failed write.
const QString conversionFailure = QStringLiteral("转换图片为 PNG 格式失败");

// Covers by address, for the life of the process; the least recently used
// go first once they pass the byte budget.
QCache<QString, QImage> &artworkCache()
{
    // The budget counts bytes, since each insert passes the picture's size as its cost: a 1024 ×
    // 1024 cover at 4 bytes per pixel takes 4 MiB, so 16 of them fit.
    static QCache<QString, QImage> cache(64 * 1024 * 1024);
    return cache;
}

QString failureText(const Http::Failure &failure)
{
    switch (failure.kind) {
    case Http::Failure::Kind::timedOut:
        return QStringLiteral("请求超时。");
    case Http::Failure::Kind::tooLarge:
        return QStringLiteral("图片过大。");
    case Http::Failure::Kind::cannotConnect:
        return QStringLiteral("未能连接到服务器。");
    case Http::Failure::Kind::hostNotFound:
        return QStringLiteral("未能找到服务器。");
    case Http::Failure::Kind::connectionLost:
        return QStringLiteral("网络连接已中断。");
    case Http::Failure::Kind::notConnected:
        return QStringLiteral("似乎已断开与互联网的连接。");
    default:
        return failure.detail.isEmpty() ? QStringLiteral("未知错误。") : failure.detail;
    }
}

} // namespace

// m_ownNetwork has to stay declared before m_network, whose initializer reads it. A manager passed
// in is not owned and must outlive the generator.
ShareCardGenerator::ShareCardGenerator(QNetworkAccessManager *network, ShareCardRenderer renderer, Limits limits)
    : m_ownNetwork(network ? nullptr : Http::makeNetworkAccessManager(Http::ProxyPolicy::system))
    , m_network(network ? network : m_ownNetwork.get())
    , m_renderer(std::move(renderer))
    , m_limits(limits)
{
}

ShareCardGenerator::~ShareCardGenerator() = default;

QCoro::Task<QImage> ShareCardGenerator::preloadArtwork(std::optional<QUrl> url)
{
    if (!url)
        co_return QImage();
    Http::Request request;
    request.url = *url;
    request.limits.totalTimeout = m_limits.artworkTimeout;
    request.limits.idleTimeout = m_limits.artworkTimeout;
    request.limits.maximumBodySize = m_limits.maximumArtworkBytes;
    request.limits.redirects = Http::Redirects::anyOrigin;
    if (!Http::isAllowedAddress(*url, request.limits))
        co_return QImage();
    // Normalizing the path lets addresses that differ only in dot segments share one entry.
    const QString key = url->adjusted(QUrl::NormalizePathSegments).toString(QUrl::FullyEncoded);
    if (const QImage *cached = artworkCache().object(key))
        co_return *cached;

    // The code after this wait reads m_limits, so the generator must live until the task ends. The
    // cache is filled only at the end, so overlapping calls for one address each download it.
    const Http::Result result = co_await Http::send(*m_network, request);
    if (!result.hasResponse()) {
        Log::warning(lcApp, QStringLiteral("ShareCardGenerator: 封面图下载失败 - ") + failureText(result.failure()));
        co_return QImage();
    }
    // The status is not looked at: any body that reads as a picture is used.
    QByteArray body = result.response().body;
    QBuffer buffer(&body);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAllocationLimit(m_limits.maximumDecodedMegabytes);
    // Applies the orientation stored in the file, so the width and height checked below are those
    // of the upright picture.
    reader.setAutoTransform(true);
    QImage image = reader.read();
    if (image.isNull())
        co_return QImage();
    // A card shows the cover at most 200 points wide: a larger one is kept smaller.
    if (image.width() > maximumArtworkEdge || image.height() > maximumArtworkEdge)
        image = image.scaled(maximumArtworkEdge, maximumArtworkEdge, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    // The cache owns the new copy and may delete it at once if it exceeds the budget, which is why
    // the local image is returned and not the cached pointer. The cost is at least 1.
    artworkCache().insert(key, new QImage(image), std::max<qsizetype>(1, image.sizeInBytes()));
    co_return image;
}

QImage ShareCardGenerator::renderSongCard(const ShareCardView &card, qreal scale)
{
    return m_renderer.renderSongCard(card, scale);
}

QImage ShareCardGenerator::renderSongInsightCard(const SongInsightShareCardView &card, qreal scale)
{
    return m_renderer.renderSongInsightCard(card, scale);
}

void ShareCardGenerator::clearArtworkCache()
{
    artworkCache().clear();
}

void ShareCardGenerator::saveImageToLocal(const QImage &image, const QString &defaultName, ShareFileChooser &chooser,
                                          SaveFailure failed)
{
    // Image and callback are captured by value because the chooser may answer after this function
    // has returned.
    chooser.chooseSaveLocation(defaultName, [image, failed](std::optional<QString> path) {
        if (!path)
            return;
        const QString reason = writePNG(image, *path);
        if (reason.isEmpty()) {
            Log::info(lcApp, QStringLiteral("ShareCardGenerator: 保存分享图成功至 ") + *path);
            return;
        }
        if (reason == conversionFailure)
            Log::warning(lcApp, QStringLiteral("ShareCardGenerator: ") + conversionFailure);
        else
            Log::warning(lcApp, QStringLiteral("ShareCardGenerator: 写入文件失败 - ") + reason);
        if (failed)
            failed(reason);
    });
}

QString ShareCardGenerator::writePNG(const QImage &image, const QString &path)
{
    // Encoding into memory first means that a failed conversion leaves the target file unopened.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (image.isNull() || !image.save(&buffer, "PNG"))
        return conversionFailure;

    // QSaveFile writes to a temporary file and puts it in place of the target in commit, so an
    // early return keeps the old file.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    if (file.write(bytes) != bytes.size()) {
        // Read before cancelWriting, which changes the file's error state.
        const QString reason = file.errorString();
        file.cancelWriting();
        return reason;
    }
    // Buffered data may reach the disk only here, so a complete write above can still end in a
    // failure.
    if (!file.commit())
        return file.errorString();
    return {};
}
