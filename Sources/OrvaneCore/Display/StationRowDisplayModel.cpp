/*
 * Builds what one station row shows from a station, the selected ID and the caller's flag. The
 * subtitle helper tries its sources in turn and returns at the first that gives text, ending with
 * a fixed phrase.
 */
#include "OrvaneCore/Display/StationRowDisplayModel.h"

#include "OrvaneCore/Support/Text.h"

#include <QStringList>

namespace {

const QString separator = QStringLiteral(" / ");

QString subtitle(const Station &station)
{
    QStringList tags;
    for (const auto &tag : station.tags) {
        const QString trimmed = Text::trimmed(tag);
        if (!trimmed.isEmpty())
            tags.append(trimmed);
        // Only kept tags count, so blank, "jazz", "news", "rock" gives "jazz / news".
        if (tags.size() == 2)
            break;
    }
    if (!tags.isEmpty())
        return tags.join(separator);

    QStringList place;
    for (const auto &part : {station.language, station.country}) {
        if (const auto text = Text::nonBlank(part))
            place.append(*text);
    }
    if (!place.isEmpty())
        return place.join(separator);
    return QStringLiteral("Internet Radio");
}

} // namespace

// The :: reaches the helper above, as the plain name means the member here.
StationRowDisplayModel::StationRowDisplayModel(const Station &station, const std::optional<QString> &selectedStationID,
                                               bool isFavorite)
    : stationID(station.id)
    , title(station.name)
    , subtitle(::subtitle(station))
    , faviconURL(station.artworkFaviconURL())
    , isSelected(selectedStationID && *selectedStationID == station.id)
    , isFavorite(isFavorite)
{
}
