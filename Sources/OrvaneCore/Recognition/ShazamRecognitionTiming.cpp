#include "OrvaneCore/Recognition/ShazamRecognitionTiming.h"

#include <cmath>

namespace ShazamRecognitionTiming {

QString formatDuration(double seconds)
{
    if (std::isfinite(seconds) && std::round(seconds) == seconds)
        return QString::number(static_cast<qint64>(seconds)) + u's';
    return QString::asprintf("%.1f", seconds) + u's';
}

QString formatSeconds(double seconds)
{
    return QString::asprintf("%.3f", seconds) + u's';
}

} // namespace ShazamRecognitionTiming
