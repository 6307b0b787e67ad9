#pragma once

#include "OrvaneCore/Radio/Station.h"

#include <QString>

// The same-station rule of the favourites and history stores: two stations are
// one entry when their ids or their stream addresses are equal. Texts compare
// exactly (no trimming, no case folding), except that canonically equivalent
// texts (a precomposed letter and its decomposed form) are equal.
namespace StationMatching {

bool sameText(const QString &a, const QString &b);
bool isSameStation(const Station &a, const Station &b);

} // namespace StationMatching
