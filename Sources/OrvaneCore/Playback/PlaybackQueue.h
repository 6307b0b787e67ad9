#pragma once

#include "OrvaneCore/Radio/Station.h"

#include <QList>
#include <QString>

#include <optional>

// The ordered stations being played and the selected one. The station list is
// fixed for the life of the value; only the selection changes. Ids are
// compared exactly.
class PlaybackQueue
{
public:
    PlaybackQueue() = default;
    // Keeps `selectedStationID` when a station has it; otherwise selects the
    // first station when `selectsFirstStationByDefault` is set.
    PlaybackQueue(QList<Station> stations, std::optional<QString> selectedStationID,
                  bool selectsFirstStationByDefault);

    const QList<Station> &stations() const { return m_stations; }
    const std::optional<QString> &selectedStationID() const { return m_selectedStationID; }

    // The first station with the selected id.
    std::optional<Station> currentStation() const;

    std::optional<Station> selectStation(const QString &id);
    // Step forward / back with wrap-around. With nothing selected, stepping
    // starts from the first station.
    std::optional<Station> selectNext();
    std::optional<Station> selectPrevious();

    bool operator==(const PlaybackQueue &) const = default;

private:
    std::optional<Station> selectStation(int offset);
    qsizetype indexOf(const QString &id) const;

    QList<Station> m_stations;
    std::optional<QString> m_selectedStationID;
};
