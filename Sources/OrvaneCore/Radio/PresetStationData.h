#pragma once

#include "OrvaneCore/Radio/Station.h"

#include <QHash>
#include <QList>
#include <QString>

// The built-in catalogue of 24 music stations: the start list, the discover
// list and the reference that brings stored preset stations up to date.
namespace PresetStationData {

// The 24 stations, always in the same order.
const QList<Station> &stations();
// Lower-cased station id -> the station's bundled cover reference
// ("bundle://<name>").
const QHash<QString, QString> &bundledArtworkByID();

} // namespace PresetStationData
