#include "ViewModels/PlaylistSheetModel.h"

PlaylistSheetModel::PlaylistSheetModel(Collaborators collaborators, QObject *parent)
    : QObject(parent)
    , m_collaborators(std::move(collaborators))
{
}

void PlaylistSheetModel::setPlaylist(const QString &title, const QList<Station> &stations,
                                     const std::optional<QString> &selectedStationID,
                                     const std::function<bool(const Station &)> &isFavorite, bool isPlaying)
{
    m_title = title;
    m_stations.setStations(stations, selectedStationID, isFavorite, isPlaying);
    Q_EMIT changed();
}

QString PlaylistSheetModel::countText() const
{
    return QString::number(m_stations.count()) + QStringLiteral(" 个电台");
}

void PlaylistSheetModel::select(int row)
{
    const auto station = m_stations.station(row);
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
