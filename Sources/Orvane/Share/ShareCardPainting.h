#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QRectF>
#include <QString>
#include <QTextLayout>

#include <functional>
#include <memory>

// Drawing helpers of the share cards: text set by QTextLayout, blurs and
// shadows made of three box-blur passes, symbols from the icon table.
namespace ShareCardPainting {

// Blurs a premultiplied ARGB picture in place: three box passes in each
// direction approximating a Gaussian of `sigma` pixels; outside is clear.
void boxBlur(QImage &image, qreal sigma);

// A text laid out in a box `width` points wide: wrapped at words (or anywhere
// for long runs), at most `maximumLines` lines (0: no limit) with the last
// one ending in "…" when the text goes on.
class TextBlock
{
public:
    TextBlock() = default;
    TextBlock(const QString &text, const QFont &font, qreal width, Qt::Alignment alignment, int maximumLines,
              qreal lineSpacing = 0);

    QSizeF size() const { return m_size; }
    // Width of the widest line as set (not the box).
    qreal naturalWidth() const { return m_naturalWidth; }
    qreal firstBaseline() const { return m_firstBaseline; }
    QStringList lines() const;
    QList<QGlyphRun> glyphRuns() const;
    void draw(QPainter &painter, QPointF topLeft, const QColor &color) const;
    bool isEmpty() const { return !m_layout; }

private:
    void layOut(const QString &text, int maximumLines);

    std::shared_ptr<QTextLayout> m_layout;
    QFont m_font;
    qreal m_width = 0;
    qreal m_lineSpacing = 0;
    Qt::Alignment m_alignment = Qt::AlignLeft;
    QSizeF m_size;
    qreal m_naturalWidth = 0;
    qreal m_firstBaseline = 0;
    int m_maximumLines = 0; // lines drawn
};

// Paints what `shape` draws (in the painter's point space) as a blurred
// shadow of `color` beneath, shifted by `offset`. `bounds` holds the shape.
void drawShadow(QPainter &painter, qreal scale, const QRectF &bounds, qreal radius, QPointF offset,
                const QColor &color, const std::function<void(QPainter &)> &shape);

// Paints `shape` into a layer, blurs it by `radius` and draws it.
void drawBlurred(QPainter &painter, qreal scale, const QRectF &bounds, qreal radius,
                 const std::function<void(QPainter &)> &shape);

// A symbol of the icon table in `color`, filling `rect` (points).
void drawSymbol(QPainter &painter, qreal scale, const QString &name, const QRectF &rect, const QColor &color);

// A colour from six hex digits with an opacity.
QColor hex(const char *digits, qreal opacity = 1.0);

} // namespace ShareCardPainting
