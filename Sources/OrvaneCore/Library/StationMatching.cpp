#include "OrvaneCore/Library/StationMatching.h"

namespace StationMatching {

bool sameText(const QString &a, const QString &b)
{
    if (a == b)
        return true;
    // normalized() returns ASCII text unchanged without work, so ids and
    // addresses pay almost nothing here.
    return a.normalized(QString::NormalizationForm_C) == b.normalized(QString::NormalizationForm_C);
}

bool isSameStation(const Station &a, const Station &b)
{
    return sameText(a.id, b.id) || sameText(a.streamURL, b.streamURL);
}

} // namespace StationMatching
