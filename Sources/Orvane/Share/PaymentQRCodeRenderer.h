#pragma once

#include <QImage>
#include <QString>

// QR-code pictures with sharp modules: the code (error correction M, a white
// border of one module) scaled up by a whole factor.
namespace PaymentQRCodeRenderer {

// A square picture of `logicalSize` points at `backingScale` pixels per
// point: factor × w pixels on each side, w being the module count plus the
// border, factor = max(1, ⌊logicalSize × backingScale ÷ w⌋); its device pixel
// ratio makes it `logicalSize` points. Null for an empty text, a size or
// scale not above 0, or a text the encoder refuses (too long).
QImage image(const QString &text, qreal logicalSize, qreal backingScale);

} // namespace PaymentQRCodeRenderer
