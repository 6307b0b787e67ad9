/*
 * Drawing helpers for share cards: laid-out text, blurred shapes and shadows, tinted symbols and
 * colours. Shadows and blurred shapes take one path: the shape is painted into a transparent layer
 * of its own, tinted if a colour is given, blurred by repeated box averages and drawn back at its
 * place in points. A text block is laid out once in its constructor, and its drawing and query
 * methods then read that stored layout. Layers use a resolution of their own, which trades pixels
 * for speed where softness hides the difference.
 */
#include "Share/ShareCardPainting.h"

#include "Design/SymbolIcons.h"

#include <QFontMetricsF>
#include <QTextLine>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace {

// Widths of three boxes whose repeated average approaches a Gaussian.
std::array<int, 3> boxRadii(qreal sigma)
{
    // Picks two neighbouring odd widths and uses the smaller one m times, so that the combined
    // variance comes close to sigma². For sigma 2 the ideal is √17 ≈ 4.12, giving widths 3 and 5;
    // mIdeal is 1.5, m is 2, and the radii are 1, 1 and 2.
    const int n = 3;
    const double ideal = std::sqrt(12.0 * sigma * sigma / n + 1.0);
    int lower = int(std::floor(ideal));
    // A box needs an odd width to have a centre pixel; an even one would shift the picture.
    if (lower % 2 == 0)
        --lower;
    const int upper = lower + 2;
    const double mIdeal = (12.0 * sigma * sigma - n * lower * lower - 4.0 * n * lower - 3.0 * n) / (-4.0 * lower - 4.0);
    const int m = int(std::round(mIdeal));
    std::array<int, 3> radii{};
    for (int i = 0; i < n; ++i)
        radii[size_t(i)] = ((i < m ? lower : upper) - 1) / 2;
    return radii;
}

// The average of a window's sum: (sum × reciprocal) >> 16, rounded.
struct Average
{
    // The reciprocal is 65,536 / window, rounded, which replaces a division per byte by a
    // multiplication. For window 5 it is 13,107; a full sum of 1,275 gives 255 again.
    explicit Average(int window)
        : reciprocal(quint32((65536u + quint32(window) / 2) / quint32(window)))
    {
    }
    // The cap matters for wide windows, where a reciprocal that was rounded up can push a full sum
    // past 255. The product for such a sum is about 255 × 65,536, well inside 32 bits.
    uchar operator()(quint32 sum) const { return uchar(std::min<quint32>(255, (sum * reciprocal + 32768u) >> 16)); }
    quint32 reciprocal;
};

// One horizontal box pass over a row of `width` pixels, from `in` to `out`.
void boxRow(const uchar *in, uchar *out, int width, int radius)
{
    // Slides a window over i − radius to i + radius, so the cost per pixel does not grow with the
    // radius. Places outside the row count as zero while the divisor stays the full window, so
    // edges fade to transparent.
    const Average average(2 * radius + 1);
    quint32 sum[4] = {0, 0, 0, 0};
    for (int i = 0; i <= std::min(radius, width - 1); ++i)
        for (int c = 0; c < 4; ++c)
            sum[c] += in[i * 4 + c];
    for (int i = 0; i < width; ++i) {
        for (int c = 0; c < 4; ++c)
            out[i * 4 + c] = average(sum[c]);
        const int entering = i + radius + 1;
        const int leaving = i - radius;
        if (entering < width)
            for (int c = 0; c < 4; ++c)
                sum[c] += in[entering * 4 + c];
        // Reads a pixel whose output has already been written, so `in` and `out` must be different
        // buffers.
        if (leaving >= 0)
            for (int c = 0; c < 4; ++c)
                sum[c] -= in[leaving * 4 + c];
    }
}

// One vertical box pass: whole rows are added and taken away, so memory is
// read in order.
void boxColumns(const uchar *in, uchar *out, int height, qsizetype rowBytes, int radius, std::vector<quint32> &sums)
{
    const Average average(2 * radius + 1);
    // The sums, one for each byte of a row, are reused between passes and must start from zero.
    // Their number also limits the work to width × 4 bytes and leaves row padding alone.
    std::fill(sums.begin(), sums.end(), 0u);
    const qsizetype bytes = qsizetype(sums.size());
    auto add = [&](int y) {
        const uchar *row = in + y * rowBytes;
        for (qsizetype i = 0; i < bytes; ++i)
            sums[size_t(i)] += row[i];
    };
    auto remove = [&](int y) {
        const uchar *row = in + y * rowBytes;
        for (qsizetype i = 0; i < bytes; ++i)
            sums[size_t(i)] -= row[i];
    };
    for (int y = 0; y <= std::min(radius, height - 1); ++y)
        add(y);
    for (int y = 0; y < height; ++y) {
        uchar *row = out + y * rowBytes;
        for (qsizetype i = 0; i < bytes; ++i)
            row[i] = average(sums[size_t(i)]);
        if (y + radius + 1 < height)
            add(y + radius + 1);
        if (y - radius >= 0)
            remove(y - radius);
    }
}

} // namespace

void ShareCardPainting::boxBlur(QImage &image, qreal sigma)
{
    if (sigma < 0.5 || image.isNull())
        return;
    // Averaging needs premultiplied colour, or the hidden colour of transparent pixels would bleed
    // into the edges. The caller's image keeps the new format.
    if (image.format() != QImage::Format_ARGB32_Premultiplied)
        image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int width = image.width();
    const int height = image.height();
    const qsizetype line = image.bytesPerLine();
    std::vector<uchar> scratch(size_t(line) * size_t(height));
    std::vector<quint32> sums(size_t(width) * 4);
    // Taken after the conversion, which replaces the pixel buffer.
    uchar *pixels = image.bits();
    // Rows go from the image to scratch and columns from scratch back, so each round ends in the
    // image. A radius of 0 skips both halves, as for one of the three boxes or more when sigma is
    // small.
    for (const int radius : boxRadii(sigma)) {
        if (radius < 1)
            continue;
        for (int y = 0; y < height; ++y)
            boxRow(pixels + y * line, scratch.data() + y * line, width, radius);
        boxColumns(scratch.data(), pixels, height, line, radius, sums);
    }
}

ShareCardPainting::TextBlock::TextBlock(const QString &text, const QFont &font, qreal width, Qt::Alignment alignment,
                                        int maximumLines, qreal lineSpacing)
    : m_font(font)
    , m_width(width)
    , m_lineSpacing(lineSpacing)
    , m_alignment(alignment)
{
    // Leaves m_layout null, which the other methods check before they use it.
    if (text.isEmpty())
        return;
    QString shown = text;
    if (maximumLines == 1)
        shown.replace(QLatin1Char('\n'), QLatin1Char(' '));
    layOut(shown, maximumLines);
    // layOut lays out one line more than allowed when the text is too long, so a larger count
    // means that something has to be cut.
    if (maximumLines <= 0 || m_layout->lineCount() <= maximumLines)
        return;
    // Cut: the lines before the last stay, the last one takes the rest, elided.
    const QTextLine last = m_layout->lineAt(maximumLines - 1);
    QString rest = shown.mid(last.textStart());
    rest.replace(QLatin1Char('\n'), QLatin1Char(' '));
    const QString elided = QFontMetricsF(m_font).elidedText(rest, Qt::ElideRight, width);
    // `last` belongs to the layout that layOut replaces, so its start is read while the argument
    // is built. With two lines allowed, the first line's text stays and everything from the second
    // line's start is elided to the width.
    layOut(shown.left(last.textStart()) + elided, maximumLines);
}

void ShareCardPainting::TextBlock::layOut(const QString &text, int maximumLines)
{
    m_layout = std::make_shared<QTextLayout>(text, m_font);
    QTextOption option(m_alignment);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    m_layout->setTextOption(option);
    // Keeps the shaped glyphs after endLayout, so that later drawing need not shape the text
    // again.
    m_layout->setCacheEnabled(true);
    m_layout->beginLayout();
    qreal y = 0;
    m_naturalWidth = 0;
    int lines = 0;
    for (;;) {
        QTextLine line = m_layout->createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(m_width);
        line.setPosition(QPointF(0, y));
        y += line.height() + m_lineSpacing;
        m_naturalWidth = std::max(m_naturalWidth, line.naturalTextWidth());
        ++lines;
        // The surplus line only proves the overflow; it is left out of the height and of the lines
        // shown.
        if (maximumLines > 0 && lines > maximumLines)
            break;
    }
    m_layout->endLayout();
    // The height ends at the bottom of the last shown line, without trailing spacing: two lines of
    // 20 with a spacing of 4 make 44, not 48.
    const int shown = maximumLines > 0 ? std::min(lines, maximumLines) : lines;
    qreal height = 0;
    for (int i = 0; i < shown; ++i)
        height = m_layout->lineAt(i).y() + m_layout->lineAt(i).height();
    m_size = QSizeF(m_width, height);
    m_firstBaseline = m_layout->lineCount() > 0 ? m_layout->lineAt(0).ascent() : 0;
    // From here on this is the number of lines shown, not the limit asked for, so the loops over
    // lineAt stay within the layout.
    m_maximumLines = shown;
}

QStringList ShareCardPainting::TextBlock::lines() const
{
    QStringList result;
    if (!m_layout)
        return result;
    for (int i = 0; i < m_maximumLines; ++i) {
        const QTextLine line = m_layout->lineAt(i);
        result.append(m_layout->text().mid(line.textStart(), line.textLength()).trimmed());
    }
    return result;
}

QList<QGlyphRun> ShareCardPainting::TextBlock::glyphRuns() const
{
    QList<QGlyphRun> runs;
    if (!m_layout)
        return runs;
    for (int i = 0; i < m_maximumLines; ++i)
        runs += m_layout->lineAt(i).glyphRuns();
    return runs;
}

void ShareCardPainting::TextBlock::draw(QPainter &painter, QPointF topLeft, const QColor &color) const
{
    if (!m_layout)
        return;
    painter.save();
    painter.setPen(color);
    // Each line adds its own position from layOut, so the same top left serves them all.
    for (int i = 0; i < m_maximumLines; ++i)
        m_layout->lineAt(i).draw(&painter, topLeft);
    painter.restore();
}

namespace {

// `shape` painted into a layer at `resolution` pixels per point around
// `bounds` (with room for the blur), optionally tinted, then blurred by
// `radius` (a Gaussian of radius / 2); answers the layer and its place.
std::pair<QImage, QRectF> blurredLayer(const QRectF &bounds, qreal radius, qreal resolution,
                                       const std::function<void(QPainter &)> &shape, const QColor &tint)
{
    // The margin covers three sigmas plus one point, beyond which the blur is practically
    // invisible. Radius 12 gives sigma 6 and margin 19, so bounds 100 wide need an area of 138.
    const qreal sigma = radius / 2;
    const qreal margin = std::ceil(sigma * 3 + 1);
    const QRectF area = bounds.adjusted(-margin, -margin, margin, margin);
    QImage layer(int(std::ceil(area.width() * resolution)), int(std::ceil(area.height() * resolution)),
                 QImage::Format_ARGB32_Premultiplied);
    // An area without pixels or too large to allocate ends here, and drawLayer then skips the null
    // layer.
    if (layer.isNull())
        return {};
    layer.fill(Qt::transparent);
    {
        // The inner scope ends the painter before boxBlur writes to the same pixels.
        QPainter layerPainter(&layer);
        layerPainter.setRenderHint(QPainter::Antialiasing);
        layerPainter.scale(resolution, resolution);
        // Comes after the scaling so that the shift is in points; it puts the area's corner at
        // pixel 0 and lets the shape draw in its usual coordinates.
        layerPainter.translate(-area.topLeft());
        shape(layerPainter);
        if (tint.isValid()) {
            // Keeps the shape's coverage and replaces its colours with the tint, whose own opacity
            // multiplies in.
            layerPainter.setCompositionMode(QPainter::CompositionMode_SourceIn);
            layerPainter.fillRect(area, tint);
        }
    }
    // Sigma is in points and the blur counts pixels: sigma 6 at half a pixel per point is 3.
    ShareCardPainting::boxBlur(layer, sigma * resolution);
    return {layer, area};
}

void drawLayer(QPainter &painter, const std::pair<QImage, QRectF> &layer, QPointF offset)
{
    if (layer.first.isNull())
        return;
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The target rectangle is in points, so a layer of lower resolution is stretched smoothly to
    // full size.
    painter.drawImage(layer.second.translated(offset), layer.first);
    painter.restore();
}

} // namespace

// Only the coverage of `shape` matters, as `color` replaces what it paints. At scale 3, a radius
// of 12 is rendered at 1 pixel per point, a radius of 4 at 3.
void ShareCardPainting::drawShadow(QPainter &painter, qreal scale, const QRectF &bounds, qreal radius, QPointF offset,
                                   const QColor &color, const std::function<void(QPainter &)> &shape)
{
    // A soft shadow keeps its look at a lower resolution; thin ones need the full one.
    const qreal resolution = radius >= 6 ? std::min<qreal>(scale, 1.0) : scale;
    drawLayer(painter, blurredLayer(bounds, radius, resolution, shape, color), offset);
}

// Passes an invalid colour, which skips the tint, so the shape keeps its own colours.
void ShareCardPainting::drawBlurred(QPainter &painter, qreal scale, const QRectF &bounds, qreal radius,
                                    const std::function<void(QPainter &)> &shape)
{
    // Blurred shapes are soft throughout: half a pixel per point is plenty.
    drawLayer(painter, blurredLayer(bounds, radius, std::min<qreal>(scale, 0.5), shape, QColor()), {});
}

void ShareCardPainting::drawSymbol(QPainter &painter, qreal scale, const QString &name, const QRectF &rect,
                                   const QColor &color)
{
    // Rounded up so that the symbol has no fewer pixels than its rectangle covers: 16.2 points at
    // scale 2 ask for 33.
    const QSize pixels(int(std::ceil(rect.width() * scale)), int(std::ceil(rect.height() * scale)));
    const QImage symbol = SymbolIcons::render(name, color, pixels);
    if (symbol.isNull())
        return;
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(rect, symbol);
    painter.restore();
}

// Expects the digits without the leading #; `opacity`, from 0 to 1, sets the alpha whatever the
// digits say.
QColor ShareCardPainting::hex(const char *digits, qreal opacity)
{
    QColor color(QLatin1Char('#') + QLatin1String(digits));
    color.setAlphaF(float(opacity));
    return color;
}
