/*
 * Maps the state of a row or card to colours, sizes and symbol names. The functions keep no state
 * of their own: the accent is the palette's cyan at varying opacity, and the resting look is white
 * or black at low opacity.
 */
#include "ViewModels/StationRowStyle.h"

#include "Design/NeonColors.h"

namespace {

// Takes the colour by value, so the palette's own entry keeps its opacity.
QColor withAlpha(QColor color, float alpha)
{
    color.setAlphaF(alpha);
    return color;
}

QColor white(float alpha)
{
    return QColor::fromRgbF(1, 1, 1, alpha);
}

} // namespace

QList<int> StationRowStyle::visualizerHeights()
{
    return {5, 8, 12, 7, 14, 10, 16, 8, 13, 9, 15, 6};
}

QColor StationRowStyle::rowFill(bool isSelected, bool isHovered)
{
    // Tested before hover, so a selected row looks the same with or without the pointer over it;
    // rowBorder() keeps the same order.
    if (isSelected)
        return withAlpha(NeonColors::palette().cyan, 0.13f);
    return white(isHovered ? 0.07f : 0.04f);
}

QColor StationRowStyle::rowBorder(bool isSelected, bool isHovered)
{
    if (isSelected)
        return withAlpha(NeonColors::palette().cyan, 0.42f);
    return white(isHovered ? 0.14f : 0.075f);
}

QString StationRowStyle::trailingSymbol(bool isSelected)
{
    return isSelected ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("play.circle");
}

QColor StationRowStyle::trailingColor(bool isSelected)
{
    // Unlike the fills, the selected icon uses the cyan as the palette gives it.
    return isSelected ? NeonColors::palette().cyan : white(0.34f);
}

QColor StationRowStyle::cardBorder(bool isPlaying)
{
    return isPlaying ? withAlpha(NeonColors::palette().cyan, 0.8f) : white(0.1f);
}

qreal StationRowStyle::cardBorderWidth(bool isPlaying)
{
    return isPlaying ? 2 : 1;
}

QColor StationRowStyle::cardShadow(bool isPlaying)
{
    return isPlaying ? withAlpha(NeonColors::palette().cyan, 0.34f) : QColor::fromRgbF(0, 0, 0, 0.22f);
}

qreal StationRowStyle::cardShadowRadius(bool isPlaying)
{
    return isPlaying ? 12 : 6;
}

qreal StationRowStyle::cardScale(bool isHovered)
{
    return isHovered ? 1.015 : 1;
}
