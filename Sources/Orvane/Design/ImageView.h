#pragma once

#include <QImage>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

// A picture held in memory, drawn scaled to fit the item (aspect kept,
// centred). `crisp` draws without interpolation (QR codes).
class ImageView : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QImage image READ image WRITE setImage NOTIFY imageChanged)
    Q_PROPERTY(bool crisp READ isCrisp WRITE setCrisp NOTIFY crispChanged)

public:
    explicit ImageView(QQuickItem *parent = nullptr);

    const QImage &image() const { return m_image; }
    void setImage(const QImage &image);
    bool isCrisp() const { return m_crisp; }
    void setCrisp(bool crisp);

    void paint(QPainter *painter) override;

Q_SIGNALS:
    void imageChanged();
    void crispChanged();

private:
    QImage m_image;
    bool m_crisp = false;
};
