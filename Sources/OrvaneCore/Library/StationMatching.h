#pragma once

#include "OrvaneCore/Radio/Station.h"

#include <QString>

// The same-station rule of the favourites and history stores: two stations are
// one entry when their ids or their stream addresses are equal. Texts compare
// exactly (no trimming, no case folding), except that canonically equivalent
// texts (a precomposed letter and its decomposed form) are equal.
namespace StationMatching {

// The form in which ids and stream addresses compare: two texts are the same
// exactly when their comparable forms are equal, so the form can key a hash.
QString comparable(const QString &text);

// A station's id and stream address in their comparable forms: what a store
// keeps beside each station, so that look-ups by identity are hashed.
struct Key
{
    QString id;
    QString streamURL;
};
Key keyOf(const Station &station);

bool sameText(const QString &a, const QString &b);
bool isSameStation(const Station &a, const Station &b);

} // namespace StationMatching
