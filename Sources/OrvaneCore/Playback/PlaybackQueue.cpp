/*
 * Steps through a station list by remembering the selected id, not a position. Each step looks the
 * id up again, so stepping relies on the ids being distinct.
 */
#include "OrvaneCore/Playback/PlaybackQueue.h"

PlaybackQueue::PlaybackQueue(QList<Station> stations, std::optional<QString> selectedStationID,
                             bool selectsFirstStationByDefault)
    : m_stations(std::move(stations))
{
    // An unknown id falls through to the default; without the default, or with an empty list,
    // nothing is selected.
    if (selectedStationID && indexOf(*selectedStationID) >= 0)
        m_selectedStationID = std::move(selectedStationID);
    else if (selectsFirstStationByDefault && !m_stations.isEmpty())
        m_selectedStationID = m_stations.first().id;
}

qsizetype PlaybackQueue::indexOf(const QString &id) const
{
    for (qsizetype i = 0; i < m_stations.size(); ++i) {
        if (m_stations.at(i).id == id)
            return i;
    }
    return -1;
}

std::optional<Station> PlaybackQueue::currentStation() const
{
    if (!m_selectedStationID)
        return std::nullopt;
    const qsizetype index = indexOf(*m_selectedStationID);
    if (index < 0)
        return std::nullopt;
    return m_stations.at(index);
}

std::optional<Station> PlaybackQueue::selectStation(const QString &id)
{
    const qsizetype index = indexOf(id);
    // An unknown id leaves the earlier selection in place.
    if (index < 0)
        return std::nullopt;
    m_selectedStationID = id;
    return m_stations.at(index);
}

std::optional<Station> PlaybackQueue::selectNext()
{
    return selectStation(+1);
}

std::optional<Station> PlaybackQueue::selectPrevious()
{
    return selectStation(-1);
}

std::optional<Station> PlaybackQueue::selectStation(int offset)
{
    // Also keeps count from being 0 in the remainder below.
    if (m_stations.isEmpty()) {
        m_selectedStationID.reset();
        return std::nullopt;
    }
    const auto current = currentStation();
    const qsizetype base = current ? indexOf(current->id) : 0;
    const qsizetype count = m_stations.size();
    // In C++ a remainder keeps the sign of the dividend, hence the added count. With 3 stations,
    // stepping back from 0 gives -1, then 2; stepping on from 2 gives 0.
    const qsizetype index = ((base + offset) % count + count) % count;
    m_selectedStationID = m_stations.at(index).id;
    return m_stations.at(index);
}
