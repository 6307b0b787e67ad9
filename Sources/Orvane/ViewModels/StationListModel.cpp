/*
 * Holds the stations, their display rows and an index from station id to rows, and tells the views
 * as little as possible about a change. Setting a list either resets the model, when the ids or
 * their order differ, or compares row by row; a change of selection or playback goes through the
 * index to the rows concerned. The playing state is not stored per row but derived from one
 * playing id, so code that changes that id must compare old and new itself. The index is rebuilt
 * only on a reset.
 */
#include "ViewModels/StationListModel.h"

StationListModel::StationListModel(QObject *parent)
    : QAbstractListModel(parent)
{
}

void StationListModel::setStations(const QList<Station> &stations, const std::optional<QString> &selectedStationID,
                                   const std::function<bool(const Station &)> &isFavorite, bool isPlaying)
{
    QList<StationRowDisplayModel> rows;
    rows.reserve(stations.size());
    // An empty isFavorite function is allowed and marks no station as a favourite.
    for (const Station &station : stations)
        rows.append(StationRowDisplayModel(station, selectedStationID, isFavorite && isFavorite(station)));
    const std::optional<QString> playing = isPlaying ? selectedStationID : std::nullopt;

    // Compares ids in order, nothing else: a station with a new title keeps its row, while [a, b]
    // becoming [b, a] is a reset. The size test comes first because this form of std::equal reads
    // as many elements from the second list as the first one has.
    const bool sameStations = stations.size() == m_stations.size()
        && std::equal(stations.cbegin(), stations.cend(), m_stations.cbegin(),
                      [](const Station &a, const Station &b) { return a.id == b.id; });
    if (!sameStations) {
        const int oldCount = count();
        // List, rows, ids and index all change inside the reset, because views read the model
        // again as soon as it ends.
        beginResetModel();
        m_stations = stations;
        m_rows = rows;
        m_selectedStationID = selectedStationID;
        m_playingStationID = playing;
        indexRows();
        endResetModel();
        // Swapping three stations for three others resets the rows but leaves the count property
        // quiet.
        if (oldCount != count())
            Q_EMIT countChanged();
        return;
    }

    // Kept for the comparison below. The ids are unchanged on this path, so the row index still
    // fits and is not rebuilt.
    const std::optional<QString> oldPlaying = m_playingStationID;
    m_stations = stations;
    m_selectedStationID = selectedStationID;
    m_playingStationID = playing;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const bool wasPlaying = oldPlaying && m_stations[i].id == *oldPlaying;
        if (rows[i] != m_rows[i] || wasPlaying != this->isPlaying(i)) {
            m_rows[i] = rows[i];
            // No roles are named, so the views reread them all; title, icon or favourite may have
            // changed as well.
            const QModelIndex changed = index(int(i));
            Q_EMIT dataChanged(changed, changed);
        }
    }
}

void StationListModel::setRowState(const std::optional<QString> &selectedStationID, bool isPlaying)
{
    const std::optional<QString> playing = isPlaying ? selectedStationID : std::nullopt;
    if (selectedStationID == m_selectedStationID && playing == m_playingStationID)
        return;
    const std::optional<QString> oldSelected = m_selectedStationID;
    const std::optional<QString> oldPlaying = m_playingStationID;
    m_selectedStationID = selectedStationID;
    m_playingStationID = playing;

    // Only the rows of these (at most three) ids can look different.
    QList<QString> concerned;
    // The new playing id needs no place here, as it is either selectedStationID or nothing. Going
    // from a to b while playing gives {a, b}, each listed once.
    for (const auto &id : {oldSelected, oldPlaying, selectedStationID}) {
        if (id && !concerned.contains(*id))
            concerned.append(*id);
    }
    const QList<int> roles{isSelectedRole, isPlayingRole};
    for (const QString &id : concerned) {
        forEachRowOf(id, [&](int row) {
            const bool selected = selectedStationID && *selectedStationID == id;
            const bool wasPlaying = oldPlaying && *oldPlaying == id;
            // The members already hold the new ids, so isPlaying(row) is the new answer and
            // wasPlaying the old one.
            if (m_rows[row].isSelected == selected && wasPlaying == this->isPlaying(row))
                return;
            m_rows[row].isSelected = selected;
            const QModelIndex changed = index(row);
            Q_EMIT dataChanged(changed, changed, roles);
        });
    }
}

void StationListModel::indexRows()
{
    m_firstRowByID.clear();
    m_firstRowByID.reserve(m_stations.size());
    m_nextRowWithSameID.resize(m_stations.size());
    // Runs from the end so that each row finds the next one with its id already recorded. For ids
    // [a, b, a], row 2 gets -1, row 1 gets -1 and row 0 gets 2; a then starts at row 0 and its
    // chain is 0, 2.
    for (qsizetype row = m_stations.size() - 1; row >= 0; --row) {
        int &first = m_firstRowByID[m_stations[row].id];
        // A new entry holds 0, which no later row can be: read as none.
        m_nextRowWithSameID[row] = first > row ? first : -1;
        first = int(row);
    }
}

template<typename Visit>
void StationListModel::forEachRowOf(const QString &stationID, Visit visit) const
{
    for (int row = m_firstRowByID.value(stationID, -1); row >= 0; row = m_nextRowWithSameID[row])
        visit(row);
}

bool StationListModel::isPlaying(qsizetype row) const
{
    return m_playingStationID && row >= 0 && row < m_stations.size() && m_stations[row].id == *m_playingStationID;
}

std::optional<Station> StationListModel::station(int row) const
{
    if (row < 0 || row >= m_stations.size())
        return std::nullopt;
    return m_stations[row];
}

int StationListModel::rowOf(const QString &stationID) const
{
    return m_firstRowByID.value(stationID, -1);
}

int StationListModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: rows have no children, so any valid parent has none.
    return parent.isValid() ? 0 : count();
}

QVariant StationListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const StationRowDisplayModel &row = m_rows[index.row()];
    switch (role) {
    case stationIDRole:
        return row.stationID;
    case titleRole:
        return row.title;
    case faviconURLRole:
        // A station without an icon gives an empty string, so the role holds a string in either
        // case.
        return row.faviconURL ? QVariant(*row.faviconURL) : QVariant(QString());
    case isSelectedRole:
        return row.isSelected;
    case isFavoriteRole:
        return row.isFavorite;
    case isPlayingRole:
        return isPlaying(index.row());
    default:
        return {};
    }
}

QHash<int, QByteArray> StationListModel::roleNames() const
{
    return {
        {stationIDRole, "stationID"},   {titleRole, "title"},           {faviconURLRole, "faviconURL"},
        {isSelectedRole, "isSelected"}, {isFavoriteRole, "isFavorite"}, {isPlayingRole, "isPlaying"},
    };
}
