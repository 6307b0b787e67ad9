/*
 * Encodes a text as a QR code and paints it straight into the pixels, one square block per dark
 * module. Empty input or an encoder failure gives a null image, so callers have to check for it.
 */
#include "Share/PaymentQRCodeRenderer.h"

#include <qrencode.h>

#include <cmath>
#include <memory>

QImage PaymentQRCodeRenderer::image(const QString &text, qreal logicalSize, qreal backingScale)
{
    if (text.isEmpty() || !(logicalSize > 0) || !(backingScale > 0))
        return {};

    const QByteArray bytes = text.toUtf8();
    const std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeData(int(bytes.size()), reinterpret_cast<const unsigned char *>(bytes.constData()), 0,
                          QR_ECLEVEL_M),
        &QRcode_free);
    if (!code)
        return {};

    const int modules = code->width;
    const int w = modules + 2;
    // For 21 modules, w is 23; 100 points at scale 2 give ⌊200 / 23⌋ = 8, a picture of 184 pixels
    // with ratio 1.84.
    const int factor = std::max(1, int(std::floor(logicalSize * backingScale / w)));
    QImage image(w * factor, w * factor, QImage::Format_RGB32);
    image.fill(Qt::white);
    const QRgb black = qRgb(0, 0, 0);
    for (int y = 0; y < modules; ++y) {
        for (int x = 0; x < modules; ++x) {
            // Bit 0 alone tells dark from light; the encoder uses the other bits for its own
            // marks.
            if (!(code->data[y * modules + x] & 1))
                continue;
            for (int py = 0; py < factor; ++py) {
                auto *line = reinterpret_cast<QRgb *>(image.scanLine((y + 1) * factor + py));
                std::fill(line + (x + 1) * factor, line + (x + 2) * factor, black);
            }
        }
    }
    image.setDevicePixelRatio(qreal(w * factor) / logicalSize);
    return image;
}
