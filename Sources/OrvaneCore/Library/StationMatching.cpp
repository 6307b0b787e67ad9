#include "OrvaneCore/Library/StationMatching.h"

namespace StationMatching {

QString comparable(const QString &text)
{
    // normalized() returns ASCII text unchanged without work, so ids and
    // addresses pay almost nothing here.
    return text.normalized(QString::NormalizationForm_C);
}

Key keyOf(const Station &station)
{
    return Key{comparable(station.id), comparable(station.streamURL)};
}

bool sameText(const QString &a, const QString &b)
{
    return a == b || comparable(a) == comparable(b);
}

bool isSameStation(const Station &a, const Station &b)
{
    return sameText(a.id, b.id) || sameText(a.streamURL, b.streamURL);
}

} // namespace StationMatching
