#pragma once

#include <QColor>
#include <QList>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// The look of the station row and grid card by state: fills, borders,
// icons, the playing card's ring and shadow, the hover scale and the bar
// heights of their small visualiser.
class StationRowStyle : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QList<int> visualizerHeights READ visualizerHeights CONSTANT)

public:
    using QObject::QObject;

    static QList<int> visualizerHeights();

    // Row: selection wins over hover.
    Q_INVOKABLE static QColor rowFill(bool isSelected, bool isHovered);
    Q_INVOKABLE static QColor rowBorder(bool isSelected, bool isHovered);
    Q_INVOKABLE static QString trailingSymbol(bool isSelected);
    Q_INVOKABLE static QColor trailingColor(bool isSelected);

    // Card cover by playing state.
    Q_INVOKABLE static QColor cardBorder(bool isPlaying);
    Q_INVOKABLE static qreal cardBorderWidth(bool isPlaying);
    Q_INVOKABLE static QColor cardShadow(bool isPlaying);
    Q_INVOKABLE static qreal cardShadowRadius(bool isPlaying);
    Q_INVOKABLE static qreal cardScale(bool isHovered);
};
