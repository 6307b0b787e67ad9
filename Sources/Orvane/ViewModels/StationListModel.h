#pragma once

#include "OrvaneCore/Display/StationRowDisplayModel.h"
#include "OrvaneCore/Radio/Station.h"

#include <QAbstractListModel>
#include <QList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

// A station list as the rows and cards draw it: per station its display
// model and whether it is playing (the queue's selected station while the
// stream plays). A new list with the same stations in the same order only
// updates the rows, so the views keep their items and scroll position. A
// change of the selected station or of the playing state alone touches only
// the rows of the stations concerned, found through an index by station id.
class StationListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the page models")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role {
        stationIDRole = Qt::UserRole + 1,
        titleRole,
        faviconURLRole,
        isSelectedRole,
        isFavoriteRole,
        isPlayingRole,
    };

    explicit StationListModel(QObject *parent = nullptr);

    void setStations(const QList<Station> &stations, const std::optional<QString> &selectedStationID,
                     const std::function<bool(const Station &)> &isFavorite, bool isPlaying);
    // The same list with another selected station or playing state: the rows
    // whose look changes report their two roles as changed.
    void setRowState(const std::optional<QString> &selectedStationID, bool isPlaying);

    const QList<Station> &stations() const { return m_stations; }
    const QList<StationRowDisplayModel> &rows() const { return m_rows; }
    bool isPlaying(qsizetype row) const;
    int count() const { return int(m_stations.size()); }
    // The station at `row`, if any.
    std::optional<Station> station(int row) const;
    // The row of the first station with that id, or -1.
    Q_INVOKABLE int rowOf(const QString &stationID) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void countChanged();

private:
    void indexRows();
    // Calls `visit` with each row of the station with that id.
    template<typename Visit>
    void forEachRowOf(const QString &stationID, Visit visit) const;

    QList<Station> m_stations;
    QList<StationRowDisplayModel> m_rows;
    std::optional<QString> m_selectedStationID;
    std::optional<QString> m_playingStationID;
    // The first row of each station id, and per row the next row with the
    // same id (-1: none): a list may hold a station more than once.
    QHash<QString, int> m_firstRowByID;
    QList<int> m_nextRowWithSameID;
};
