#pragma once

#include <QColor>
#include <QString>

namespace ColorHex {

// The colour of a hex text such as "#00D9FF". Characters that are not letters,
// marks or numbers are stripped from both ends; the leading hex digits (after
// an optional "0x") are read. By the number of characters left: 8 is RRGGBBAA,
// 6 is RRGGBB, 3 is RGB with each digit doubled; any other count is opaque
// white. Digits that cannot be read count as 0, so "GGGGGG" is opaque black.
QColor color(const QString &hex);

} // namespace ColorHex
