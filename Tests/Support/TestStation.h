#pragma once

#include "OrvaneCore/Radio/Station.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

namespace TestSupport {

// What a test station may carry besides its id, name and stream address.
struct StationDetails
{
    std::optional<QString> homepageURL;
    std::optional<QString> faviconURL;
    QStringList tags;
    std::optional<QString> country;
    std::optional<QString> language;
};

// The one way tests build a station: the values they name, nothing else.
inline Station makeStation(QString id, QString name, QString streamURL, StationDetails details = {})
{
    return Station(std::move(id), std::move(name), std::move(streamURL), std::move(details.homepageURL),
                   std::move(details.faviconURL), std::move(details.tags), std::move(details.country),
                   std::move(details.language));
}

} // namespace TestSupport
