#pragma once

#include "Design/InterfaceLocale.h"
#include "Share/ShareCardView.h"

#include <QDateTime>
#include <QFont>
#include <QGlyphRun>
#include <QHash>
#include <QImage>
#include <QRandomGenerator>
#include <QRectF>
#include <QTimeZone>
#include <QUrl>

#include <functional>

// What a share card depends on besides its own fields.
struct ShareCardRenderOptions
{
    // The whole content of the footer's QR code.
    QUrl homePageURL;
    // "Now" for the release line, and the zone of its years and of the time row.
    std::function<QDateTime()> now;
    QTimeZone timeZone;
    // A fresh generator for the grain of each render.
    std::function<QRandomGenerator()> makeRandom;

    // The product's home page, the clock and zone of this machine, a new seed each time.
    static ShareCardRenderOptions system();
};

// Draws the two share cards with QPainter: 360 points wide, as tall as their
// content, at `scale` pixels per point, onto a transparent picture clipped to
// the card's rounded corners. Every part is placed by a measuring pass first;
// songCardLayout() and songInsightCardLayout() answer those places by name.
class ShareCardRenderer
{
public:
    using Options = ShareCardRenderOptions;

    explicit ShareCardRenderer(Options options = Options::system());

    static constexpr qreal cardWidth = 360;
    static QString fontFamily() { return InterfaceLocale::fontFamily(); }
    // Every text of the cards is set in this family, Latin included.
    static QFont font(int pixelSize, QFont::Weight weight = QFont::Normal);

    // The places of a card's parts, in points from its top left corner.
    struct Layout
    {
        QSizeF size;
        QHash<QString, QRectF> parts;
        bool has(const QString &name) const { return parts.contains(name); }
        QRectF part(const QString &name) const { return parts.value(name); }
    };
    Layout songCardLayout(const ShareCardView &card) const;
    Layout songInsightCardLayout(const SongInsightShareCardView &card) const;

    // Null when the picture cannot be made (scale not above 0).
    QImage renderSongCard(const ShareCardView &card, qreal scale) const;
    QImage renderSongInsightCard(const SongInsightShareCardView &card, qreal scale) const;

    // The song card's title as set: its lines (at most two, the second ending
    // in "…" when cut) and the glyphs they are drawn with.
    QStringList songCardTitleLines(const ShareCardView &card) const;
    QList<QGlyphRun> songCardTitleGlyphRuns(const ShareCardView &card) const;

    const Options &options() const { return m_options; }

private:
    Options m_options;
};
