#pragma once

#include "Design/ProcessorPicture.h"

#include <QColor>
#include <QImage>
#include <QtQml/qqmlregistration.h>

// A rounded rectangle filled and outlined with linear gradients from the top
// leading to the bottom trailing corner (or from top to bottom with
// `vertical`), painted on the processor (ProcessorPicture): no gradient
// shaders, masks or layers stay with the renderer. The fill has two colours;
// the outline two, or three with `hasStrokeVia` (the middle one halfway). The
// outline lies inside the rectangle, `strokeWidth` wide, as a Rectangle's
// border does.
class CardOutline : public ProcessorPicture
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY lookChanged)
    Q_PROPERTY(QColor fillFrom READ fillFrom WRITE setFillFrom NOTIFY lookChanged)
    Q_PROPERTY(QColor fillTo READ fillTo WRITE setFillTo NOTIFY lookChanged)
    Q_PROPERTY(QColor strokeFrom READ strokeFrom WRITE setStrokeFrom NOTIFY lookChanged)
    Q_PROPERTY(QColor strokeVia READ strokeVia WRITE setStrokeVia NOTIFY lookChanged)
    Q_PROPERTY(QColor strokeTo READ strokeTo WRITE setStrokeTo NOTIFY lookChanged)
    Q_PROPERTY(bool hasStrokeVia READ hasStrokeVia WRITE setHasStrokeVia NOTIFY lookChanged)
    Q_PROPERTY(qreal strokeWidth READ strokeWidth WRITE setStrokeWidth NOTIFY lookChanged)
    Q_PROPERTY(bool vertical READ vertical WRITE setVertical NOTIFY lookChanged)

public:
    struct Look
    {
        qreal radius = 14;
        QColor fillFrom = Qt::transparent;
        QColor fillTo = Qt::transparent;
        QColor strokeFrom = Qt::transparent;
        QColor strokeVia = Qt::transparent;
        QColor strokeTo = Qt::transparent;
        bool hasStrokeVia = false;
        qreal strokeWidth = 1;
        bool vertical = false;
        bool operator==(const Look &) const = default;
    };

    explicit CardOutline(QQuickItem *parent = nullptr);

    qreal radius() const { return m_look.radius; }
    void setRadius(qreal radius) { change(&Look::radius, radius); }
    QColor fillFrom() const { return m_look.fillFrom; }
    void setFillFrom(const QColor &colour) { change(&Look::fillFrom, colour); }
    QColor fillTo() const { return m_look.fillTo; }
    void setFillTo(const QColor &colour) { change(&Look::fillTo, colour); }
    QColor strokeFrom() const { return m_look.strokeFrom; }
    void setStrokeFrom(const QColor &colour) { change(&Look::strokeFrom, colour); }
    QColor strokeVia() const { return m_look.strokeVia; }
    void setStrokeVia(const QColor &colour) { change(&Look::strokeVia, colour); }
    QColor strokeTo() const { return m_look.strokeTo; }
    void setStrokeTo(const QColor &colour) { change(&Look::strokeTo, colour); }
    bool hasStrokeVia() const { return m_look.hasStrokeVia; }
    void setHasStrokeVia(bool has) { change(&Look::hasStrokeVia, has); }
    qreal strokeWidth() const { return m_look.strokeWidth; }
    void setStrokeWidth(qreal width) { change(&Look::strokeWidth, width); }
    bool vertical() const { return m_look.vertical; }
    void setVertical(bool vertical) { change(&Look::vertical, vertical); }

    // The card of `size` points in `look`, at `scale` pixels a point.
    static QImage render(QSizeF size, const Look &look, qreal scale);

Q_SIGNALS:
    void lookChanged();

protected:
    QImage picture(QSizeF size, qreal scale) const override { return render(size, m_look, scale); }

private:
    template<typename Value>
    void change(Value Look::*field, const Value &value)
    {
        if (m_look.*field == value)
            return;
        m_look.*field = value;
        repaint();
        Q_EMIT lookChanged();
    }

    Look m_look;
};
