/*
 * Draws the two share cards, song and song insight, in two stages. A planning function walks down
 * the card with a running y, measures each text, records named rectangles and queues closures that
 * paint at those places; the card's height is known only when it ends. The layout calls return the
 * rectangles of such a plan, while the render calls hand it to paintPlan, which makes the image,
 * paints the background and runs the closures in order. Both take the same planning path, so
 * reported places and painted places agree. Coordinates are points; the scale matters only while
 * painting.
 */
#include "Share/ShareCardRenderer.h"

#include "OrvaneCore/Support/ProductWebsite.h"
#include "Design/NeonColors.h"
#include "OrvaneCore/Display/SongInsightDisplayRows.h"
#include "Share/PaymentQRCodeRenderer.h"
#include "Share/ShareCardPainting.h"

#include <QLinearGradient>
#include <QPainterPath>
#include <QRadialGradient>
#include <QSvgRenderer>

#include <cmath>
#include <vector>

using namespace ShareCardPainting;

namespace {

using Paint = std::function<void(QPainter &, qreal scale)>;

// A card being laid out: the places of its parts and, in order, the steps
// that paint them.
struct Plan
{
    // Stays 0 until the planner's last statement; the image is sized from it, so a planner that
    // forgets it yields no picture.
    qreal height = 0;
    // Inserting a name twice keeps the later rectangle. Painting doesn't read this table; it
    // serves the layout calls.
    QHash<QString, QRectF> parts;
    // Run in the order they were added, so later steps lie over earlier ones. They run after the
    // planner has returned, and therefore must hold copies of its locals, not references.
    std::vector<Paint> paints;

    void add(const QString &name, const QRectF &rect) { parts.insert(name, rect); }
    void paint(Paint step) { paints.push_back(std::move(step)); }
};

// The footer keeps the QR tile's height with or without the code, so that
// the two renders of one share differ only inside the tile.
constexpr qreal qrTileSize = 68;
constexpr qreal qrCodeSize = 58;

QPainterPath rounded(const QRectF &rect, qreal radius)
{
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

// `pixels` counts device pixels, not points, so the vector icon is rendered at its final size
// instead of being enlarged. The result is null when the SVG can't be loaded.
QImage applicationIcon(int pixels)
{
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QSvgRenderer svg(QStringLiteral(":/Orvane/resources/icons/app/orvane.svg"));
    if (!svg.isValid())
        return {};
    QPainter painter(&image);
    svg.render(&painter, QRectF(0, 0, pixels, pixels));
    return image;
}

// Draws `image` cropped to fill `rect` (aspect kept, centred).
void drawFilling(QPainter &painter, const QImage &image, const QRectF &rect)
{
    const QSizeF source = image.size();
    // The larger factor makes the picture cover the whole box. A 300×200 picture in a 100×100 box
    // gives max(0.33, 0.5) = 0.5, so a 200×200 piece is shown, cut from x = 50, y = 0. An empty
    // picture would divide by zero; callers test for null first.
    const qreal factor = std::max(rect.width() / source.width(), rect.height() / source.height());
    const QSizeF shown(rect.width() / factor, rect.height() / factor);
    const QRectF cut((source.width() - shown.width()) / 2, (source.height() - shown.height()) / 2, shown.width(),
                     shown.height());
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(rect, image, cut);
    painter.restore();
}

// The dark background with its three blurred colour circles and the grain.
void paintBackground(QPainter &painter, qreal scale, const QSizeF &size, QRandomGenerator random)
{
    // Laid down first and opaque, so every later layer blends with this colour. The generator
    // comes by value: the draws below advance a copy and leave the caller's one untouched.
    painter.fillRect(QRectF(QPointF(0, 0), size), hex("0A0A0F"));
    struct Circle
    {
        qreal diameter;
        const char *colour;
        qreal opacity;
        QPointF offset;
        qreal blur;
    };
    const Circle circles[] = {{500, "8338EC", 0.35, {-80, -120}, 40},
                              {400, "00D9FF", 0.2, {100, 200}, 35},
                              {300, "FF006E", 0.15, {60, -50}, 30}};
    const QPointF centre(size.width() / 2, size.height() / 2);
    for (const Circle &circle : circles) {
        // The circles hang on the card's centre, not its top, so they move down by half of
        // whatever height the content adds.
        const QPointF middle = centre + circle.offset;
        const qreal radius = circle.diameter / 2;
        const QRectF bounds(middle.x() - radius, middle.y() - radius, circle.diameter, circle.diameter);
        drawBlurred(painter, scale, bounds, circle.blur, [&](QPainter &layer) {
            QRadialGradient gradient(middle, radius);
            gradient.setColorAt(0, hex(circle.colour, circle.opacity));
            // The outer stop keeps the circle's own colour with zero opacity, so the fade changes
            // opacity alone and not the hue.
            gradient.setColorAt(1, hex(circle.colour, 0));
            layer.setPen(Qt::NoPen);
            layer.setBrush(gradient);
            layer.drawEllipse(bounds);
        });
    }

    // Grain: one faint dot per 80 square points.
    const qint64 dots = qint64(size.width() * size.height() / 80);
    painter.save();
    painter.setPen(Qt::NoPen);
    // Maps a 32-bit draw to 0…1, both ends included.
    auto unit = [&random] { return double(random.generate()) / double(std::numeric_limits<quint32>::max()); };
    for (qint64 i = 0; i < dots; ++i) {
        // Three draws per dot, in the order x, y, opacity. Reordering them, or adding one, changes
        // the whole grain that a given seed produces.
        const qreal x = unit() * size.width();
        const qreal y = unit() * size.height();
        // Between 0.02 and 0.06.
        const qreal opacity = 0.02 + unit() * 0.04;
        painter.setBrush(QColor::fromRgbF(1, 1, 1, float(opacity)));
        painter.drawEllipse(QRectF(x, y, 1, 1));
    }
    painter.restore();
}

// The footer of both cards: icon, name and slogan, and the QR tile on request.
void planFooter(Plan &plan, const QRectF &row, bool includesQRCode, const QUrl &homePage)
{
    // Expects a row as high as the QR tile; icon, texts and tile are each centred on its middle
    // line.
    plan.add(QStringLiteral("footer"), row);
    const QRectF icon(row.left(), row.center().y() - 24, 48, 48);
    plan.add(QStringLiteral("appIcon"), icon);
    // The 60 is the 48-point icon plus the 12-point gap after it. The tile's width is taken off
    // even when no code is asked for, so the texts are cut at the same place in both variants.
    const TextBlock name(QStringLiteral("鸥帆FM"), ShareCardRenderer::font(18, QFont::Bold), row.width() - 60 - qrTileSize,
                         Qt::AlignLeft, 1);
    const TextBlock slogan(QStringLiteral("发现更多好音乐"), ShareCardRenderer::font(13), row.width() - 60 - qrTileSize,
                           Qt::AlignLeft, 1);
    // Name and slogan form one block with 4 points between them, and the block is centred as a
    // whole. With heights of 22 and 16 it is 42 high and starts 21 above the middle.
    const qreal textHeight = name.size().height() + 4 + slogan.size().height();
    const QPointF textTop(icon.right() + 12, row.center().y() - textHeight / 2);
    plan.add(QStringLiteral("appName"), QRectF(textTop, QSizeF(name.naturalWidth(), name.size().height())));

    QImage code;
    // A code that was not asked for and one that could not be made look alike from here on: the
    // image is null, and neither the part nor the tile appears.
    if (includesQRCode)
        code = PaymentQRCodeRenderer::image(homePage.toString(QUrl::FullyEncoded), 96, 2);
    const QRectF tile(row.right() - qrTileSize, row.center().y() - qrTileSize / 2, qrTileSize, qrTileSize);
    if (!code.isNull())
        plan.add(QStringLiteral("qrTile"), tile);

    plan.paint([=](QPainter &painter, qreal scale) {
        // Rounded up to whole device pixels: 144 at scale 3, and 63 rather than 62.4 at scale 1.3.
        const QImage iconImage = applicationIcon(int(std::ceil(48 * scale)));
        // Comes before the icon's clip is set, because the clip would cut off the glow outside the
        // icon.
        drawShadow(painter, scale, icon, 8, {}, hex("00D9FF", 0.5),
                   [&](QPainter &layer) { layer.fillPath(rounded(icon, 11), Qt::white); });
        painter.save();
        painter.setClipPath(rounded(icon, 11));
        if (!iconImage.isNull())
            drawFilling(painter, iconImage, icon);
        painter.restore();
        name.draw(painter, textTop, Qt::white);
        slogan.draw(painter, textTop + QPointF(0, name.size().height() + 4), QColor::fromRgbF(1, 1, 1, 0.5f));
        if (code.isNull())
            return;
        // Clips the white tile to rounded corners and confines the clip and the changed hint to
        // this block.
        painter.save();
        painter.setClipPath(rounded(tile, 8));
        painter.fillRect(tile, Qt::white);
        // Smoothing would blur the borders between dark and light modules; without it they stay
        // hard.
        painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        // Five points of white remain on each side, which leaves 58 of the tile's 68 for the code.
        painter.drawImage(tile.adjusted(5, 5, -5, -5), code);
        painter.restore();
    });
}

QImage paintPlan(const Plan &plan, qreal scale, const ShareCardRenderOptions &options, bool outlined)
{
    // Written as a negation so that NaN is turned away along with zero and negative scales.
    if (!(scale > 0))
        return {};
    const QSizeF size(ShareCardRenderer::cardWidth, plan.height);
    // Rounds up so that a fractional last row or column still has pixels: a height of 500.4 at
    // scale 2 needs 1000.8 and gets 1001.
    QImage image(int(std::ceil(size.width() * scale)), int(std::ceil(size.height() * scale)),
                 QImage::Format_ARGB32_Premultiplied);
    // QImage is null when the size is invalid or the memory can't be had; painting on it would
    // fail.
    if (image.isNull())
        return {};
    image.fill(Qt::transparent);
    // Must come before the painter is made: from then on the painter works in points and the
    // planned rectangles can be used without multiplying by the scale.
    image.setDevicePixelRatio(scale);
    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    const QRectF card(QPointF(0, 0), size);
    // Holds for the background and all steps, and leaves the corners outside the curve
    // transparent. A step that sets its own clip replaces this one, so it has to save and restore
    // the painter around it.
    painter.setClipPath(rounded(card, 24));
    // Without a generator source the fixed seed 1 is used, which gives the same grain for the same
    // card size each time.
    paintBackground(painter, scale, size, options.makeRandom ? options.makeRandom() : QRandomGenerator(1));
    // The steps share one painter. State that a step changes and doesn't restore carries over to
    // the next.
    for (const Paint &step : plan.paints)
        step(painter, scale);
    // Drawn last so that no content covers the line.
    if (outlined) {
        QLinearGradient stroke(card.topLeft(), card.bottomRight());
        stroke.setColorAt(0, hex("00D9FF", 0.4));
        stroke.setColorAt(1.0 / 3, hex("8338EC", 0.3));
        stroke.setColorAt(2.0 / 3, hex("FF006E", 0.2));
        stroke.setColorAt(1, hex("FF006E", 0));
        painter.setPen(QPen(QBrush(stroke), 1.5));
        painter.setBrush(Qt::NoBrush);
        // Half of the 1.5-point pen falls on each side of the path. Moving the path in by 0.75
        // keeps the line within the card's clip, and the radius shrinks by the same amount, 24 −
        // 0.75 = 23.25, to stay parallel to the edge.
        painter.drawPath(rounded(card.adjusted(0.75, 0.75, -0.75, -0.75), 23.25));
    }
    // Ends painting before the image is returned; the painter's destructor would run only after
    // the return value has been made.
    painter.end();
    return image;
}

// Used both by the planner and by the title queries at the end, so the lines and glyphs they
// report come from the same font, width and two-line limit as the painted title.
TextBlock songTitleBlock(const ShareCardView &card)
{
    const ShareCardDisplayModel model = ShareCardDisplayModel::make(card.title, card.artist, card.album);
    return TextBlock(model.title, ShareCardRenderer::font(24, QFont::Bold), ShareCardRenderer::cardWidth - 48,
                     Qt::AlignHCenter, 2);
}

// `y` is the top edge of the next section throughout. Each section measures itself, queues its
// painting and moves `y` on, so changing one height shifts everything below it.
Plan planSongCard(const ShareCardView &card, const ShareCardRenderOptions &options)
{
    Plan plan;
    const qreal centreX = ShareCardRenderer::cardWidth / 2;
    const qreal columnWidth = ShareCardRenderer::cardWidth - 48;
    const ShareCardDisplayModel model = ShareCardDisplayModel::make(card.title, card.artist, card.album);

    // Artwork section: the glow with the cover (or its placeholder) on it.
    qreal y = 16 + 20;
    // The glow starts at y = 36 and the cover sits 40 points inside it on each side: (280 − 200) /
    // 2.
    const QRectF glow(centreX - 140, y, 280, 280);
    const QRectF cover(centreX - 100, y + 40, 200, 200);
    plan.add(QStringLiteral("artworkSection"), glow);
    plan.add(QStringLiteral("artwork"), cover);
    // A local copy of the heights, and below it one of the picture, so that the queued closures
    // don't depend on `card` still existing.
    const auto heights = card.waveformHeights;
    const QImage artwork = card.artworkImage;
    if (artwork.isNull()) {
        // Finds the tallest of the eight bars. Each takes a waveform height and halves only what
        // exceeds 8, so 40 becomes 24 and 8 stays 8.
        qreal barsHeight = 0;
        for (int i = 0; i < 8; ++i)
            barsHeight = std::max(barsHeight, (heights[size_t(i)] - 8) * 0.5 + 8);
        // Centres symbol, gap and bars as one stack: with bars 24 high it measures 60 + 12 + 24 =
        // 96 and starts 48 above the cover's middle.
        const qreal stackTop = cover.center().y() - (60 + 12 + barsHeight) / 2;
        // Eight bars of 3 and seven gaps of 3 make 45, and 22.5 is half of that. The painting step
        // works out the same place again, so a change here has to be made there too.
        plan.add(QStringLiteral("placeholderBars"),
                 QRectF(cover.center().x() - 22.5, stackTop + 60 + 12, 8 * 3 + 7 * 3, barsHeight));
    }
    plan.paint([=](QPainter &painter, qreal scale) {
        QRadialGradient gradient(glow.center(), 160);
        // The colour is even up to 60 points from the centre and then fades out at 160. At the
        // middle of each side, 140 points out, a fifth of it is left, about 0.08 opacity, and the
        // corners are clear.
        gradient.setColorAt(60.0 / 160, hex("8338EC", 0.4));
        gradient.setColorAt(1, hex("8338EC", 0));
        painter.fillPath(rounded(glow, 20), gradient);
        const QPainterPath shape = rounded(cover, 20);
        if (!artwork.isNull()) {
            // The tight shadow goes down first and the wider, lower one over it; the cover then
            // hides the middle of both. The shape is filled solid so that the shadow is even,
            // whatever the picture holds.
            drawShadow(painter, scale, cover, 20, {0, 5}, hex("00D9FF", 0.3),
                       [&](QPainter &layer) { layer.fillPath(shape, Qt::white); });
            drawShadow(painter, scale, cover, 30, {0, 15}, hex("8338EC", 0.6),
                       [&](QPainter &layer) { layer.fillPath(shape, Qt::white); });
            painter.save();
            painter.setClipPath(shape);
            drawFilling(painter, artwork, cover);
            painter.restore();
            QLinearGradient edge(cover.topLeft(), cover.bottomRight());
            edge.setColorAt(0, QColor::fromRgbF(1, 1, 1, 0.4f));
            edge.setColorAt(0.5, QColor::fromRgbF(1, 1, 1, 0.1f));
            edge.setColorAt(1, QColor::fromRgbF(1, 1, 1, 0));
            // A 1-point line centred half a point inside the edge, so its outer side meets the
            // cover's edge; the radius drops from 20 to 19.5 to match.
            painter.strokePath(rounded(cover.adjusted(0.5, 0.5, -0.5, -0.5), 19.5), QPen(QBrush(edge), 1));
            // Everything below in this step is the placeholder for a missing picture.
            return;
        }
        drawShadow(painter, scale, cover, 20, {0, 10}, hex("8338EC", 0.4),
                   [&](QPainter &layer) { layer.fillPath(shape, Qt::white); });
        QLinearGradient fill(cover.topLeft(), cover.bottomRight());
        fill.setColorAt(0, hex("1A1A2E"));
        fill.setColorAt(1, hex("151520"));
        painter.fillPath(shape, fill);
        // The note and eight small bars, stacked 12 apart in the middle.
        qreal barsHeight = 0;
        // Repeats the planning sum with the same numbers, so that the bars land in the rectangle
        // recorded as placeholderBars.
        for (int i = 0; i < 8; ++i)
            barsHeight = std::max(barsHeight, (heights[size_t(i)] - 8) * 0.5 + 8);
        const qreal stackTop = cover.center().y() - (60 + 12 + barsHeight) / 2;
        drawSymbol(painter, scale, QStringLiteral("music.note"), QRectF(cover.center().x() - 30, stackTop, 60, 60),
                   hex("00D9FF", 0.5));
        const qreal barsLeft = cover.center().x() - (8 * 3 + 7 * 3) / 2.0;
        // The bars share a middle line and grow equally up and down from it; the tallest fills the
        // stack's lower part exactly.
        const qreal barsMiddle = stackTop + 60 + 12 + barsHeight / 2;
        for (int i = 0; i < 8; ++i) {
            const qreal height = (heights[size_t(i)] - 8) * 0.5 + 8;
            // Each bar begins 6 points after the one before, 3 for the bar and 3 for the gap.
            const QRectF bar(barsLeft + i * 6, barsMiddle - height / 2, 3, height);
            painter.fillPath(rounded(bar, 1.5), hex("00D9FF", 0.3));
        }
        painter.strokePath(rounded(cover.adjusted(0.5, 0.5, -0.5, -0.5), 19.5), QPen(hex("00D9FF", 0.2), 1));
    });
    // Counts from the glow, not the cover, so the title starts at 36 + 280 + 20 = 336 with or
    // without a picture.
    y = glow.bottom() + 20;

    // Song information: title, artist line, release row.
    const TextBlock title = songTitleBlock(card);
    // Spans the full column, since the centring happens inside the text block; the height follows
    // the one or two lines actually set.
    const QRectF titleRect(24, y, columnWidth, title.size().height());
    plan.add(QStringLiteral("title"), titleRect);
    y = titleRect.bottom() + 8;
    const TextBlock artistLine(model.artistAlbumLine, ShareCardRenderer::font(16, QFont::Medium), columnWidth,
                               Qt::AlignHCenter, 1);
    const QRectF artistRect(24, y, columnWidth, artistLine.size().height());
    plan.add(QStringLiteral("artistAlbumLine"), artistRect);
    // No gap is added yet. The release row brings its own 10 points above it, and the 20 before
    // the waveform are added after it in either case, so a card without the row leaves no hole.
    y = artistRect.bottom();
    plan.paint([=](QPainter &painter, qreal scale) {
        // The shadow is made from the text itself, so the glow follows the letters and not the
        // box.
        drawShadow(painter, scale, titleRect, 8, {}, hex("00D9FF", 0.3),
                   [&](QPainter &layer) { title.draw(layer, titleRect.topLeft(), Qt::white); });
        title.draw(painter, titleRect.topLeft(), Qt::white);
        artistLine.draw(painter, artistRect.topLeft(), hex("00D9FF", 0.8));
    });
    // The block dereferences the release date and calls options.now(), so this test has to fail
    // when there is no date, and the clock must be set whenever it passes.
    if (card.showsReleaseRow(options.timeZone)) {
        // Set to the left although the row is centred: the icon has to sit right beside the text.
        // The natural width gives the group's real size, so a text 100 wide makes a row of 11 + 4
        // + 100 = 115, which is then centred as a whole.
        const TextBlock release(releaseLine(*card.releaseDate, options.now(), options.timeZone),
                                ShareCardRenderer::font(12), columnWidth - 15, Qt::AlignLeft, 1);
        const qreal rowWidth = 11 + 4 + release.naturalWidth();
        const qreal rowHeight = std::max<qreal>(11, release.size().height());
        const QRectF row(24 + (columnWidth - rowWidth) / 2, y + 8 + 2, rowWidth, rowHeight);
        plan.add(QStringLiteral("releaseRow"), row);
        y = row.bottom();
        plan.paint([=](QPainter &painter, qreal scale) {
            const QColor colour = QColor::fromRgbF(1, 1, 1, 0.5f);
            drawSymbol(painter, scale, QStringLiteral("clock.arrow.circlepath"),
                       QRectF(row.left(), row.center().y() - 5.5, 11, 11), colour);
            release.draw(painter, QPointF(row.left() + 15, row.center().y() - release.size().height() / 2), colour);
        });
    }
    // Applies to both cases, measured from the artist line or from the release row, whichever came
    // last.
    y += 20;

    // Waveform: 32 bars, 4 wide and 3 apart, centred in a 44-high frame.
    const qreal barsWidth = ShareCardView::waveformBarCount * 4 + (ShareCardView::waveformBarCount - 1) * 3;
    // 32 bars of 4 and 31 gaps of 3 make 128 + 93 = 221 points. The band has 4 points of space
    // above it and, in the next step of `y`, 4 below.
    const QRectF band(centreX - barsWidth / 2, y + 4, barsWidth, 44);
    plan.add(QStringLiteral("waveform"), band);
    y = band.bottom() + 4 + 20;
    plan.paint([=](QPainter &painter, qreal scale) {
        QPainterPath bars;
        for (int i = 0; i < ShareCardView::waveformBarCount; ++i) {
            // Heights are used as they are and not limited here; a bar taller than 44 would reach
            // beyond the band.
            const qreal height = heights[size_t(i)];
            bars.addRoundedRect(QRectF(band.left() + i * 7, band.center().y() - height / 2, 4, height), 2, 2);
        }
        // All bars go into one path so that a single blur serves the whole waveform and the glows
        // of neighbours merge.
        drawShadow(painter, scale, band, 2, {}, hex("00D9FF", 0.4),
                   [&](QPainter &layer) { layer.fillPath(bars, Qt::white); });
        // Each bar runs the whole gradient over its own height.
        for (int i = 0; i < ShareCardView::waveformBarCount; ++i) {
            const qreal height = heights[size_t(i)];
            const QRectF bar(band.left() + i * 7, band.center().y() - height / 2, 4, height);
            QLinearGradient barFill(bar.bottomLeft(), bar.topLeft());
            barFill.setColorAt(0, hex("00D9FF"));
            barFill.setColorAt(1, hex("8338EC"));
            painter.fillPath(rounded(bar, 2), barFill);
        }
    });

    // Metadata row: the station (when named) on the left, the time on the right.
    const QString time = card.timestamp.toTimeZone(options.timeZone).toString(QStringLiteral("yyyy.MM.dd HH:mm"));
    // Set before the station because the station may use only the width that the time leaves over.
    const TextBlock timeText(time, ShareCardRenderer::font(13), columnWidth, Qt::AlignLeft, 1);
    const qreal timeWidth = 12 + 6 + timeText.naturalWidth();
    const qreal rowHeight = std::max<qreal>(12, timeText.size().height());
    // Placed from the right: icon, gap and text end exactly at the column's right edge.
    const QRectF timeRect(24 + columnWidth - timeWidth, y, timeWidth, rowHeight);
    plan.add(QStringLiteral("time"), timeRect);
    plan.add(QStringLiteral("metadataRow"), QRectF(24, y, columnWidth, rowHeight));
    // Stays empty when no station is shown; the painting step tests for that and draws the time
    // alone.
    TextBlock station;
    QRectF stationRect;
    if (card.showsStation()) {
        // Takes off the time group, 16 points between the two, and 18 for the station's own icon
        // and gap. A long name is therefore shortened before it can run into the time.
        station = TextBlock(*card.stationName, ShareCardRenderer::font(13, QFont::Medium),
                            columnWidth - timeWidth - 16 - 18, Qt::AlignLeft, 1);
        // Uses the row height that came from the time text, so both halves share one middle line.
        stationRect = QRectF(24, y, 12 + 6 + station.naturalWidth(), rowHeight);
        plan.add(QStringLiteral("station"), stationRect);
    }
    plan.paint([=](QPainter &painter, qreal scale) {
        if (!station.isEmpty()) {
            const QColor colour = QColor::fromRgbF(1, 1, 1, 0.5f);
            drawSymbol(painter, scale, QStringLiteral("radio.fill"),
                       QRectF(stationRect.left(), stationRect.center().y() - 6, 12, 12), colour);
            station.draw(painter,
                         QPointF(stationRect.left() + 18, stationRect.center().y() - station.size().height() / 2),
                         colour);
        }
        const QColor colour = QColor::fromRgbF(1, 1, 1, 0.4f);
        drawSymbol(painter, scale, QStringLiteral("clock"), QRectF(timeRect.left(), timeRect.center().y() - 6, 12, 12),
                   colour);
        timeText.draw(painter, QPointF(timeRect.left() + 18, timeRect.center().y() - timeText.size().height() / 2),
                      colour);
    });
    // The row height is the same with and without a station, so the station doesn't move what
    // follows.
    y += rowHeight + 20;

    // Divider fading out at both ends, then the footer.
    const QRectF divider(32, y, ShareCardRenderer::cardWidth - 64, 1);
    plan.add(QStringLiteral("divider"), divider);
    plan.paint([=](QPainter &painter, qreal) {
        // White at zero opacity on both ends, so the line fades without turning dark.
        QLinearGradient fade(divider.topLeft(), divider.topRight());
        fade.setColorAt(0, QColor::fromRgbF(1, 1, 1, 0));
        fade.setColorAt(0.5, QColor::fromRgbF(1, 1, 1, 0.15f));
        fade.setColorAt(1, QColor::fromRgbF(1, 1, 1, 0));
        painter.fillRect(divider, fade);
    });
    y = divider.bottom() + 16;
    planFooter(plan, QRectF(24, y, columnWidth, qrTileSize), card.includesQRCode, options.homePageURL);
    // Closes the plan: footer row plus 20 points of bottom margin. Anything placed below this
    // without raising the height would be cut off.
    plan.height = y + qrTileSize + 20;
    return plan;
}

// A section title of the insight card; answers the y below it.
qreal planSectionTitle(Plan &plan, const QString &text, qreal y)
{
    // `y` is the bottom of the previous section. The title starts 18 below it, and the answer lies
    // 8 below the title: y = 100 with a title 14 high gives 118 + 14 + 8 = 140.
    QFont font = ShareCardRenderer::font(11, QFont::Bold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
    const TextBlock title(text, font, ShareCardRenderer::cardWidth - 48, Qt::AlignLeft, 1);
    const QPointF at(24, y + 18);
    QColor colour = NeonColors::palette().magenta;
    colour.setAlphaF(0.85f);
    plan.paint([=](QPainter &painter, qreal) { title.draw(painter, at, colour); });
    return at.y() + title.size().height() + 8;
}

// Replaces the colour's opacity and doesn't multiply it, so an already translucent colour can come
// out more opaque.
QColor withOpacity(QColor colour, qreal opacity)
{
    colour.setAlphaF(float(opacity));
    return colour;
}

// Differs from the song card in that the credits, works and story sections may each be missing. A
// missing one adds no title, part or height, and the following section moves up.
Plan planInsightCard(const SongInsightShareCardView &card, const ShareCardRenderOptions &options)
{
    Plan plan;
    const qreal left = 24;
    const qreal width = ShareCardRenderer::cardWidth - 48;
    const auto &palette = NeonColors::palette();

    QFont kickerFont = ShareCardRenderer::font(12, QFont::Bold);
    kickerFont.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
    const TextBlock kicker(QStringLiteral("关于这首歌"), kickerFont, width, Qt::AlignLeft, 1);
    // As wide as the letters, not the column, so the recorded part fits the visible text.
    const QRectF kickerRect(left, 24, kicker.naturalWidth(), kicker.size().height());
    plan.add(QStringLiteral("kicker"), kickerRect);
    plan.paint([=](QPainter &painter, qreal) {
        kicker.draw(painter, kickerRect.topLeft(), QColor::fromRgbF(1, 1, 1, 0.55f));
    });
    qreal y = kickerRect.bottom() + 14;

    // Header: cover beside title, artist and release line.
    const qreal columnWidth = width - 82 - 16;
    const TextBlock title(card.title, ShareCardRenderer::font(23, QFont::Bold), columnWidth, Qt::AlignLeft, 2);
    const TextBlock artist(card.artist, ShareCardRenderer::font(14, QFont::DemiBold), columnWidth, Qt::AlignLeft, 0);
    TextBlock release;
    // Without a date the block stays empty, and both the height sum and the painting step leave
    // the line out.
    if (card.releaseDate)
        release = TextBlock(releaseLine(*card.releaseDate, options.now(), options.timeZone),
                            ShareCardRenderer::font(11), columnWidth, Qt::AlignLeft, 0);
    // These gaps of 6 come back in the painting step as it walks down the column; the two must
    // match or the texts drift from the centred position.
    qreal columnHeight = title.size().height() + 6 + artist.size().height();
    if (!release.isEmpty())
        columnHeight += 6 + release.size().height();
    // The cover sets the least height, and the lower of cover and column is centred against the
    // other. A column 100 high moves the cover down by 9; one 60 high is itself moved down by 11.
    const qreal headerHeight = std::max<qreal>(82, columnHeight);
    const QRectF header(left, y, width, headerHeight);
    const QRectF cover(left, y + (headerHeight - 82) / 2, 82, 82);
    const QPointF columnTop(left + 82 + 16, y + (headerHeight - columnHeight) / 2);
    plan.add(QStringLiteral("header"), header);
    plan.add(QStringLiteral("artwork"), cover);
    plan.add(QStringLiteral("title"), QRectF(columnTop, QSizeF(columnWidth, title.size().height())));
    const QImage artwork = card.artworkImage;
    plan.paint([=](QPainter &painter, qreal scale) {
        // The clip rounds the corners of picture and placeholder alike.
        painter.save();
        painter.setClipPath(rounded(cover, 14));
        if (!artwork.isNull()) {
            drawFilling(painter, artwork, cover);
        } else {
            QLinearGradient fill(cover.topLeft(), cover.bottomRight());
            fill.setColorAt(0, withOpacity(palette.purple, 0.8));
            fill.setColorAt(1, withOpacity(palette.magenta, 0.6));
            painter.fillRect(cover, fill);
            drawSymbol(painter, scale, QStringLiteral("music.note"),
                       QRectF(cover.center().x() - 14, cover.center().y() - 14, 28, 28),
                       QColor::fromRgbF(1, 1, 1, 0.8f));
        }
        // Has to come before the texts, which lie outside the cover and would be clipped away.
        painter.restore();
        QPointF at = columnTop;
        title.draw(painter, at, Qt::white);
        at.ry() += title.size().height() + 6;
        artist.draw(painter, at, withOpacity(palette.cyan, 0.82));
        if (!release.isEmpty()) {
            at.ry() += artist.size().height() + 6;
            release.draw(painter, at, QColor::fromRgbF(1, 1, 1, 0.48f));
        }
    });
    y = header.bottom();

    // Credits, one row per role.
    const auto credits = card.credits();
    if (!credits.isEmpty()) {
        // Remembered before the heading is planned, so that the recorded section includes it.
        const qreal top = y;
        y = planSectionTitle(plan, QStringLiteral("幕后创作"), y);
        for (const auto &[role, names] : credits) {
            // Roles end flush at a narrow 42-point column and are cut to one line; the names begin
            // 12 points after it and may wrap as often as they need.
            const TextBlock roleText(role, ShareCardRenderer::font(13, QFont::Medium), 42, Qt::AlignRight, 1);
            const TextBlock nameText(names.join(QStringLiteral(" · ")), ShareCardRenderer::font(13, QFont::Medium),
                                     width - 42 - 12, Qt::AlignLeft, 0);
            const QPointF at(left, y + 3);
            plan.paint([=](QPainter &painter, qreal) {
                roleText.draw(painter, at, withOpacity(palette.cyan, 0.72));
                nameText.draw(painter, at + QPointF(42 + 12, 0), QColor::fromRgbF(1, 1, 1, 0.86f));
            });
            // The row is as high as its taller text, with 3 points above and below: 18 beside 36
            // gives 42, so wrapped names never run into the next row.
            y += 3 + std::max(roleText.size().height(), nameText.size().height()) + 3;
        }
        plan.add(QStringLiteral("creditsSection"), QRectF(left, top, width, y - top));
    }

    // Other works of the lyricists and composers: one card per group.
    const auto groups = SongInsightCreatorWorkGroup::groups(card.payload.creatorWorks, card.payload.credits);
    if (!groups.isEmpty()) {
        const qreal top = y;
        y = planSectionTitle(plan, QStringLiteral("他们还创作了"), y);
        bool first = true;
        for (const SongInsightCreatorWorkGroup &group : groups) {
            // The gap stands only between cards; the first follows the heading directly.
            if (!first)
                y += 8;
            first = false;
            const QColor accent = shareCardWorkGroupAccent(group.role);
            // The card's width less 10 points of padding on each side.
            const qreal inner = width - 20;
            const TextBlock groupTitle(group.title, ShareCardRenderer::font(11, QFont::Bold), inner, Qt::AlignLeft, 1);
            TextBlock summary;
            // Shares the heading's line and gets what is left of it after a 7-point gap. An empty
            // summary is left out altogether.
            if (!group.creatorSummary.isEmpty())
                summary = TextBlock(group.creatorSummary, ShareCardRenderer::font(9, QFont::DemiBold),
                                    inner - groupTitle.naturalWidth() - 7, Qt::AlignLeft, 1);
            // Adds up, in the same order, the distances that the painting step walks later. The
            // box is drawn before its content, so its height must be complete by then.
            qreal cardHeight = 10 + groupTitle.size().height();
            struct Work
            {
                TextBlock title, artist;
            };
            QList<Work> works;
            TextBlock empty;
            // A group without works still gets a card, with one line of text in place of the list.
            if (group.works.isEmpty()) {
                empty = TextBlock(QStringLiteral("暂未找到其他已核验作品"), ShareCardRenderer::font(10), inner,
                                  Qt::AlignLeft, 0);
                cardHeight += 8 + empty.size().height();
            }
            for (const SongInsightCreatorWork &work : group.works) {
                // Both texts are 18 narrower than the box around them, 9 points of padding on each
                // side.
                works.append({TextBlock(work.title, ShareCardRenderer::font(12, QFont::DemiBold), inner - 18,
                                        Qt::AlignLeft, 1),
                              TextBlock(work.artist, ShareCardRenderer::font(10), inner - 18, Qt::AlignLeft, 1)});
                // An 8-point gap, then the work's box: with a title 16 high and an artist 14 high,
                // 9 + 16 + 3 + 14 + 9 = 51, so 59 in all.
                cardHeight += 8 + 9 + works.back().title.size().height() + 3 + works.back().artist.size().height() + 9;
            }
            cardHeight += 10;
            const QRectF box(left, y, width, cardHeight);
            plan.paint([=](QPainter &painter, qreal) {
                painter.fillPath(rounded(box, 11), withOpacity(accent, 0.055));
                painter.strokePath(rounded(box.adjusted(0.5, 0.5, -0.5, -0.5), 10.5), QPen(withOpacity(accent, 0.2), 1));
                QPointF at = box.topLeft() + QPointF(10, 10);
                groupTitle.draw(painter, at, accent);
                // The summary is set smaller than the heading. The difference of their first
                // baselines moves it down so that both stand on one line: 11 against 9 means 2
                // points.
                if (!summary.isEmpty())
                    summary.draw(painter,
                                 at + QPointF(groupTitle.naturalWidth() + 7,
                                              groupTitle.firstBaseline() - summary.firstBaseline()),
                                 QColor::fromRgbF(1, 1, 1, 0.42f));
                // From here `at` is the bottom of what has been drawn, and each work adds its own
                // gap before it.
                at.ry() += groupTitle.size().height();
                if (!empty.isEmpty()) {
                    empty.draw(painter, at + QPointF(0, 8), QColor::fromRgbF(1, 1, 1, 0.45f));
                }
                for (const Work &work : works) {
                    at.ry() += 8;
                    // The same sum as in the height count above, without the leading gap; a change
                    // to one needs the other.
                    const qreal height = 9 + work.title.size().height() + 3 + work.artist.size().height() + 9;
                    const QRectF workBox(at.x(), at.y(), box.width() - 20, height);
                    painter.fillPath(rounded(workBox, 9), QColor::fromRgbF(0, 0, 0, 0.12f));
                    painter.strokePath(rounded(workBox.adjusted(0.5, 0.5, -0.5, -0.5), 8.5),
                                       QPen(withOpacity(accent, 0.08), 1));
                    work.title.draw(painter, workBox.topLeft() + QPointF(9, 9), Qt::white);
                    work.artist.draw(painter, workBox.topLeft() + QPointF(9, 9 + work.title.size().height() + 3),
                                     QColor::fromRgbF(1, 1, 1, 0.42f));
                    at.ry() += height;
                }
            });
            y = box.bottom();
        }
        plan.add(QStringLiteral("worksSection"), QRectF(left, top, width, y - top));
    }

    // The story behind the song, shortened.
    const QString story = card.shortenedStory();
    // An empty story leaves out heading and box together.
    if (!story.isEmpty()) {
        const qreal top = y;
        y = planSectionTitle(plan, QStringLiteral("歌曲背后的故事"), y);
        // The text has no line limit, so its length is bounded only by the shortening done
        // beforehand. The 24 taken from the width and added to the height are the 12-point padding
        // on both sides.
        const TextBlock text(story, ShareCardRenderer::font(13), width - 24, Qt::AlignLeft, 0, 5);
        const QRectF box(left, y, width, text.size().height() + 24);
        plan.paint([=](QPainter &painter, qreal) {
            painter.fillPath(rounded(box, 11), QColor::fromRgbF(1, 1, 1, 0.045f));
            text.draw(painter, box.topLeft() + QPointF(12, 12), QColor::fromRgbF(1, 1, 1, 0.84f));
        });
        y = box.bottom();
        plan.add(QStringLiteral("storySection"), QRectF(left, top, width, y - top));
    }

    const QRectF divider(left, y + 16, width, 1);
    plan.add(QStringLiteral("divider"), divider);
    plan.paint([=](QPainter &painter, qreal) { painter.fillRect(divider, QColor::fromRgbF(1, 1, 1, 0.12f)); });
    y = divider.bottom() + 16;
    planFooter(plan, QRectF(left, y, width, qrTileSize), card.includesQRCode, options.homePageURL);
    // The bottom margin is 24 here, against 20 on the song card.
    plan.height = y + qrTileSize + 24;
    return plan;
}

ShareCardRenderer::Layout layoutOf(const Plan &plan)
{
    // Takes the measurements and lets the queued painting go with the plan. A layout call thus
    // costs the text setting but paints nothing.
    return ShareCardRenderer::Layout{QSizeF(ShareCardRenderer::cardWidth, plan.height), plan.parts};
}

} // namespace

ShareCardRenderOptions ShareCardRenderOptions::system()
{
    // Address and time zone are read once, when the options are made. Clock and generator are
    // functions, so each plan reads the current time and each render starts from a new seed; give
    // fixed ones to get repeatable pictures.
    ShareCardRenderOptions options;
    options.homePageURL = ProductWebsite::homePageURL();
    options.now = [] { return QDateTime::currentDateTime(); };
    options.timeZone = QTimeZone::systemTimeZone();
    options.makeRandom = [] { return QRandomGenerator(QRandomGenerator::global()->generate()); };
    return options;
}

ShareCardRenderer::ShareCardRenderer(Options options)
    : m_options(std::move(options))
{
}

QFont ShareCardRenderer::font(int pixelSize, QFont::Weight weight)
{
    QFont font(fontFamily());
    font.setFamilies({fontFamily()});
    // Sized in pixels, not typographic points, so text doesn't depend on the screen's resolution.
    // One such pixel is one point of the card, and the image's device pixel ratio enlarges it.
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    // Hinting would bend glyphs to the pixel grid differently at each scale; without it the letter
    // shapes stay the same.
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

ShareCardRenderer::Layout ShareCardRenderer::songCardLayout(const ShareCardView &card) const
{
    return layoutOf(planSongCard(card, m_options));
}

ShareCardRenderer::Layout ShareCardRenderer::songInsightCardLayout(const SongInsightShareCardView &card) const
{
    return layoutOf(planInsightCard(card, m_options));
}

QImage ShareCardRenderer::renderSongCard(const ShareCardView &card, qreal scale) const
{
    // Plans afresh for each render, so a release line is worded for the moment of the call. The
    // last argument adds the coloured outline, which the insight card goes without.
    return paintPlan(planSongCard(card, m_options), scale, m_options, true);
}

QImage ShareCardRenderer::renderSongInsightCard(const SongInsightShareCardView &card, qreal scale) const
{
    return paintPlan(planInsightCard(card, m_options), scale, m_options, false);
}

QStringList ShareCardRenderer::songCardTitleLines(const ShareCardView &card) const
{
    // Sets the title alone, without planning the rest of the card.
    return songTitleBlock(card).lines();
}

QList<QGlyphRun> ShareCardRenderer::songCardTitleGlyphRuns(const ShareCardView &card) const
{
    return songTitleBlock(card).glyphRuns();
}
