#pragma once

#include "Share/ShareCardRenderer.h"
#include "Share/ShareCardRendering.h"
#include "Share/ShareFileChooser.h"

#include <QImage>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>

class QNetworkAccessManager;

// What ShareCardGenerator accepts of a cover.
struct ShareCardArtworkLimits
{
    std::chrono::milliseconds artworkTimeout{4000};
    qint64 maximumArtworkBytes = 10 * 1024 * 1024;
    // Larger pictures are not decoded (QImageReader's allocation limit).
    int maximumDecodedMegabytes = 128;
};

// The work around a share card: fetching the cover before a card is built
// (http and https only, with a time-out and a size cap, kept in a memory
// cache shared by the process), drawing the cards, and saving one as a PNG
// file. Diagnostic lines start with "ShareCardGenerator: ". Lives on the GUI
// thread.
class ShareCardGenerator final : public ShareCardRendering
{
public:
    using Limits = ShareCardArtworkLimits;

    // Without `network`, the generator makes its own (system proxy).
    explicit ShareCardGenerator(QNetworkAccessManager *network = nullptr, ShareCardRenderer renderer = ShareCardRenderer(),
                                Limits limits = Limits());
    ~ShareCardGenerator() override;

    QCoro::Task<QImage> preloadArtwork(std::optional<QUrl> url) override;
    QImage renderSongCard(const ShareCardView &card, qreal scale) override;
    QImage renderSongInsightCard(const SongInsightShareCardView &card, qreal scale) override;

    const ShareCardRenderer &renderer() const { return m_renderer; }

    // Drops every cached cover (for tests).
    static void clearArtworkCache();

    // Why a save did not reach the disk, in the system's words.
    using SaveFailure = std::function<void(const QString &reason)>;

    // Asks `chooser` for a file (proposing `defaultName`) and returns at once;
    // when the listener confirms, the PNG replaces that file atomically. A
    // cancelled choice writes and prints nothing; a failed conversion or write
    // is printed and handed to `failed`.
    static void saveImageToLocal(const QImage &image, const QString &defaultName, ShareFileChooser &chooser,
                                 SaveFailure failed = {});

    // Writes `image` as PNG to `path` atomically: empty on success, otherwise
    // the reason (the file is then left as it was).
    static QString writePNG(const QImage &image, const QString &path);

private:
    std::unique_ptr<QNetworkAccessManager> m_ownNetwork;
    QNetworkAccessManager *m_network;
    ShareCardRenderer m_renderer;
    Limits m_limits;
};
