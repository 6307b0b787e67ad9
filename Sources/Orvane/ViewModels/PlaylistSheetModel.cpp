/*
 * Feeds a sheet's title and rows to QML and passes a chosen row on through callbacks. Title,
 * stations, favourite test, selection and playing state arrive separately and are kept, so a
 * rebuild of the rows can apply the latest of each. An empty callback is skipped.
 */
#include "ViewModels/PlaylistSheetModel.h"

PlaylistSheetModel::PlaylistSheetModel(Collaborators collaborators, QObject *parent)
    : QObject(parent)
    , m_collaborators(std::move(collaborators))
{
}

void PlaylistSheetModel::setPlaylist(const QString &title, const QList<Station> &stations)
{
    if (title == m_title && stations == m_stations.stations())
        return;
    m_title = title;
    // The rows go in before changed() is sent, because countText and isEmpty read the count from
    // m_stations.
    refreshRows(stations);
    Q_EMIT changed();
}

void PlaylistSheetModel::setFavorites(std::function<bool(const Station &)> isFavorite)
{
    m_isFavorite = std::move(isFavorite);
    const QList<Station> stations = m_stations.stations();
    refreshRows(stations);
}

void PlaylistSheetModel::setRowState(const std::optional<QString> &selectedStationID, bool isPlaying)
{
    m_selectedStationID = selectedStationID;
    m_isPlaying = isPlaying;
    m_stations.setRowState(selectedStationID, isPlaying);
}

void PlaylistSheetModel::refreshRows(const QList<Station> &stations)
{
    m_stations.setStations(stations, m_selectedStationID, m_isFavorite, m_isPlaying);
}

QString PlaylistSheetModel::countText() const
{
    return QString::number(m_stations.count()) + QStringLiteral(" 个电台");
}

void PlaylistSheetModel::select(int row)
{
    const auto station = m_stations.station(row);
    // A row without a station leaves the sheet open.
    if (!station)
        return;
    if (m_collaborators.selectStation)
        m_collaborators.selectStation(*station);
    close();
}

void PlaylistSheetModel::close()
{
    if (m_collaborators.close)
        m_collaborators.close();
}
