/*
 * Parses the hex texts into one shared palette, from which the member initialisers of NeonColors
 * copy their values.
 */
#include "Design/NeonColors.h"

#include "Design/ColorHex.h"

const NeonColors::Palette &NeonColors::palette()
{
    // Values are matched to the members of Palette by position, so a new colour must be inserted
    // at the same place in both.
    static const Palette colors{
        ColorHex::color(QStringLiteral("00D9FF")), ColorHex::color(QStringLiteral("FF006E")),
        ColorHex::color(QStringLiteral("8338EC")), ColorHex::color(QStringLiteral("00F5D4")),
        ColorHex::color(QStringLiteral("FFD23F")), ColorHex::color(QStringLiteral("FF3B30")),
        ColorHex::color(QStringLiteral("0A0A0F")), ColorHex::color(QStringLiteral("151520")),
        ColorHex::color(QStringLiteral("1A1A2E")), ColorHex::color(QStringLiteral("050509")),
        ColorHex::color(QStringLiteral("2A2A35")),
    };
    return colors;
}
