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
    const int n = 3;
    const double ideal = std::sqrt(12.0 * sigma * sigma / n + 1.0);
    int lower = int(std::floor(ideal));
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

// One box pass over `count` pixels spaced `stride` apart, from `in` to `out`.
void boxLine(const uchar *in, uchar *out, int count, int stride, int radius)
{
    const int window = 2 * radius + 1;
    std::array<int, 4> sum{};
    auto at = [&](int i) { return in + qsizetype(i) * stride; };
    for (int i = 0; i <= std::min(radius, count - 1); ++i)
        for (int c = 0; c < 4; ++c)
            sum[size_t(c)] += at(i)[c];
    for (int i = 0; i < count; ++i) {
        uchar *target = out + qsizetype(i) * stride;
        for (int c = 0; c < 4; ++c)
            target[c] = uchar((sum[size_t(c)] + window / 2) / window);
        const int entering = i + radius + 1;
        const int leaving = i - radius;
        if (entering < count)
            for (int c = 0; c < 4; ++c)
                sum[size_t(c)] += at(entering)[c];
        if (leaving >= 0)
            for (int c = 0; c < 4; ++c)
                sum[size_t(c)] -= at(leaving)[c];
    }
}

} // namespace

void ShareCardPainting::boxBlur(QImage &image, qreal sigma)
{
    if (sigma < 0.5 || image.isNull())
        return;
    if (image.format() != QImage::Format_ARGB32_Premultiplied)
        image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int width = image.width();
    const int height = image.height();
    const qsizetype line = image.bytesPerLine();
    std::vector<uchar> scratch(size_t(line) * size_t(height));
    uchar *pixels = image.bits();
    for (const int radius : boxRadii(sigma)) {
        if (radius < 1)
            continue;
        for (int y = 0; y < height; ++y)
            boxLine(pixels + y * line, scratch.data() + y * line, width, 4, radius);
        for (int x = 0; x < width; ++x)
            boxLine(scratch.data() + x * 4, pixels + x * 4, height, int(line), radius);
    }
}

ShareCardPainting::TextBlock::TextBlock(const QString &text, const QFont &font, qreal width, Qt::Alignment alignment,
                                        int maximumLines, qreal lineSpacing)
    : m_font(font)
    , m_width(width)
    , m_lineSpacing(lineSpacing)
    , m_alignment(alignment)
{
    if (text.isEmpty())
        return;
    QString shown = text;
    if (maximumLines == 1)
        shown.replace(QLatin1Char('\n'), QLatin1Char(' '));
    layOut(shown, maximumLines);
    if (maximumLines <= 0 || m_layout->lineCount() <= maximumLines)
        return;
    // Cut: the lines before the last stay, the last one takes the rest, elided.
    const QTextLine last = m_layout->lineAt(maximumLines - 1);
    QString rest = shown.mid(last.textStart());
    rest.replace(QLatin1Char('\n'), QLatin1Char(' '));
    const QString elided = QFontMetricsF(m_font).elidedText(rest, Qt::ElideRight, width);
    layOut(shown.left(last.textStart()) + elided, maximumLines);
}

void ShareCardPainting::TextBlock::layOut(const QString &text, int maximumLines)
{
    m_layout = std::make_shared<QTextLayout>(text, m_font);
    QTextOption option(m_alignment);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    m_layout->setTextOption(option);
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
        if (maximumLines > 0 && lines > maximumLines)
            break;
    }
    m_layout->endLayout();
    const int shown = maximumLines > 0 ? std::min(lines, maximumLines) : lines;
    qreal height = 0;
    for (int i = 0; i < shown; ++i)
        height = m_layout->lineAt(i).y() + m_layout->lineAt(i).height();
    m_size = QSizeF(m_width, height);
    m_firstBaseline = m_layout->lineCount() > 0 ? m_layout->lineAt(0).ascent() : 0;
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
    const qreal sigma = radius / 2;
    const qreal margin = std::ceil(sigma * 3 + 1);
    const QRectF area = bounds.adjusted(-margin, -margin, margin, margin);
    QImage layer(int(std::ceil(area.width() * resolution)), int(std::ceil(area.height() * resolution)),
                 QImage::Format_ARGB32_Premultiplied);
    if (layer.isNull())
        return {};
    layer.fill(Qt::transparent);
    {
        QPainter layerPainter(&layer);
        layerPainter.setRenderHint(QPainter::Antialiasing);
        layerPainter.scale(resolution, resolution);
        layerPainter.translate(-area.topLeft());
        shape(layerPainter);
        if (tint.isValid()) {
            layerPainter.setCompositionMode(QPainter::CompositionMode_SourceIn);
            layerPainter.fillRect(area, tint);
        }
    }
    ShareCardPainting::boxBlur(layer, sigma * resolution);
    return {layer, area};
}

void drawLayer(QPainter &painter, const std::pair<QImage, QRectF> &layer, QPointF offset)
{
    if (layer.first.isNull())
        return;
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(layer.second.translated(offset), layer.first);
    painter.restore();
}

} // namespace

void ShareCardPainting::drawShadow(QPainter &painter, qreal scale, const QRectF &bounds, qreal radius, QPointF offset,
                                   const QColor &color, const std::function<void(QPainter &)> &shape)
{
    // A soft shadow keeps its look at a lower resolution; thin ones need the full one.
    const qreal resolution = radius >= 12 ? std::min<qreal>(scale, 1.0) : scale;
    drawLayer(painter, blurredLayer(bounds, radius, resolution, shape, color), offset);
}

void ShareCardPainting::drawBlurred(QPainter &painter, qreal scale, const QRectF &bounds, qreal radius,
                                    const std::function<void(QPainter &)> &shape)
{
    // Blurred shapes are soft throughout: half a pixel per point is plenty.
    drawLayer(painter, blurredLayer(bounds, radius, std::min<qreal>(scale, 0.5), shape, QColor()), {});
}

void ShareCardPainting::drawSymbol(QPainter &painter, qreal scale, const QString &name, const QRectF &rect,
                                   const QColor &color)
{
    const QSize pixels(int(std::ceil(rect.width() * scale)), int(std::ceil(rect.height() * scale)));
    const QImage symbol = SymbolIcons::render(name, color, pixels);
    if (symbol.isNull())
        return;
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(rect, symbol);
    painter.restore();
}

QColor ShareCardPainting::hex(const char *digits, qreal opacity)
{
    QColor color(QLatin1Char('#') + QLatin1String(digits));
    color.setAlphaF(float(opacity));
    return color;
}
