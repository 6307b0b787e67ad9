/*
 * Formats seconds as log text.
 */
#include "OrvaneCore/Recognition/ShazamRecognitionTiming.h"

#include "OrvaneCore/Support/OutsideNumber.h"

namespace ShazamRecognitionTiming {

QString formatDuration(double seconds)
{
    // 5.0 equals its whole part and gives "5s"; 4.96 does not, and the one-decimal rounding then
    // gives "5.0s".
    if (const auto whole = OutsideNumber::wholePart<qint64>(seconds); whole && double(*whole) == seconds)
        return QString::number(*whole) + u's';
    return QString::asprintf("%.1f", seconds) + u's';
}

QString formatSeconds(double seconds)
{
    return QString::asprintf("%.3f", seconds) + u's';
}

} // namespace ShazamRecognitionTiming
