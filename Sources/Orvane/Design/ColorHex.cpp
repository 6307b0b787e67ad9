/*
 * Reads a colour from hex text in three steps: trim the ends, turn the leading hex digits into one
 * number, then let the length of the trimmed text decide how that number is split into channels.
 * There is no error result, so callers get a valid colour for any input.
 */
#include "Design/ColorHex.h"

#include "OrvaneCore/Support/Text.h"

#include <QStringView>

#include <limits>

namespace {

QString strippedToAlphanumerics(const QString &text)
{
    // Works on whole code points, so a letter stored as a surrogate pair is tested as one
    // character. Only the ends are trimmed; characters in the middle stay.
    const QList<uint> codePoints = text.toUcs4();
    qsizetype first = 0;
    qsizetype last = codePoints.size();
    while (first < last && !Text::isAlphanumeric(codePoints[first]))
        ++first;
    while (last > first && !Text::isAlphanumeric(codePoints[last - 1]))
        --last;
    const QList<uint> kept = codePoints.mid(first, last - first);
    return QString::fromUcs4(reinterpret_cast<const char32_t *>(kept.constData()), kept.size());
}

// The value of the leading hex digits, after an optional 0x; 0 when there are none.
quint64 leadingHexValue(QStringView text)
{
    if (text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        text = text.mid(2);
    quint64 value = 0;
    for (const QChar c : text) {
        int digit;
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            digit = c.unicode() - '0';
        else if (c.toLower() >= QLatin1Char('a') && c.toLower() <= QLatin1Char('f'))
            digit = c.toLower().unicode() - 'a' + 10;
        else
            break;
        // Checked before the shift, which would otherwise push the top digit out. Once saturated,
        // the value stays at the maximum.
        if (value > (std::numeric_limits<quint64>::max() >> 4))
            value = std::numeric_limits<quint64>::max(); // saturates like the system scanner
        else
            value = (value << 4) | quint64(digit);
    }
    return value;
}

} // namespace

QColor ColorHex::color(const QString &hex)
{
    const QString text = strippedToAlphanumerics(hex);
    const quint64 value = leadingHexValue(text);
    // These defaults are the white for other lengths, and the 6 and 3 digit forms keep this alpha.
    int red = 255, green = 255, blue = 255, alpha = 255;
    switch (Text::graphemeCount(text)) {
    case 8:
        // "00D9FF80" gives red 0, green 217, blue 255 and alpha 128.
        red = int((value >> 24) & 0xFF);
        green = int((value >> 16) & 0xFF);
        blue = int((value >> 8) & 0xFF);
        alpha = int(value & 0xFF);
        break;
    case 6:
        red = int((value >> 16) & 0xFF);
        green = int((value >> 8) & 0xFF);
        blue = int(value & 0xFF);
        break;
    case 3:
        // Multiplying by 17 doubles a hex digit: D is 13, and 13 * 17 is 221, or DD.
        red = int((value >> 8) & 0xF) * 17;
        green = int((value >> 4) & 0xF) * 17;
        blue = int(value & 0xF) * 17;
        break;
    default:
        break;
    }
    return QColor::fromRgb(red, green, blue, alpha);
}
