#pragma once

#include "OrvaneCore/Radio/Station.h"

#include <QString>

#include <optional>

// What a station row, a station grid card and a play-queue row show.
struct StationRowDisplayModel
{
    QString stationID;
    QString title; // the station's name, unchanged
    // The first two non-blank tags joined with " / "; else the language and
    // the country that are not blank; else "Internet Radio".
    QString subtitle;
    // The preset cover for a preset id, else the station's favicon.
    std::optional<QString> faviconURL;
    bool isSelected = false; // the id equals the selected id exactly
    bool isFavorite = false; // as the caller says

    StationRowDisplayModel() = default;
    StationRowDisplayModel(const Station &station, const std::optional<QString> &selectedStationID, bool isFavorite);

    bool operator==(const StationRowDisplayModel &) const = default;
};
