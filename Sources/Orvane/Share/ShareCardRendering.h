#pragma once

#include "Share/ShareCardView.h"

#include <QCoroTask>
#include <QImage>
#include <QUrl>

#include <optional>

// What a share needs of the share cards: the cover art fetched before a card
// is built, and a card drawn to a picture 360 points wide at `scale` pixels
// per point. A null picture means the render failed.
class ShareCardRendering
{
public:
    virtual ~ShareCardRendering() = default;

    // The cover for `url` (cached or freshly loaded); a null image for no
    // address or a failed load.
    virtual QCoro::Task<QImage> preloadArtwork(std::optional<QUrl> url) = 0;
    virtual QImage renderSongCard(const ShareCardView &card, qreal scale) = 0;
    virtual QImage renderSongInsightCard(const SongInsightShareCardView &card, qreal scale) = 0;

    // The pixels per point of a share: the primary screen's, 2 without one.
    static qreal defaultScale();
};
