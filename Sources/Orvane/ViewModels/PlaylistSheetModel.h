#pragma once

#include "OrvaneCore/Radio/Station.h"
#include "ViewModels/StationListModel.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <functional>

// The play-queue sheet: the playlist under its title with the queue's
// station marked; choosing a row hands the station over, then closes.
class PlaylistSheetModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the station browsing model")
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString countText READ countText NOTIFY changed)
    Q_PROPERTY(bool isEmpty READ isEmpty NOTIFY changed)
    Q_PROPERTY(StationListModel *stations READ stations CONSTANT)

public:
    struct Collaborators
    {
        std::function<void(const Station &)> selectStation;
        std::function<void()> close;
    };

    explicit PlaylistSheetModel(Collaborators collaborators, QObject *parent = nullptr);

    // The rows are made again only when the title or the stations differ.
    void setPlaylist(const QString &title, const QList<Station> &stations);
    // Which stations are favourites: every row is made again.
    void setFavorites(std::function<bool(const Station &)> isFavorite);
    // The selected station and the playing state: only the rows concerned change.
    void setRowState(const std::optional<QString> &selectedStationID, bool isPlaying);

    const QString &title() const { return m_title; }
    QString countText() const;
    bool isEmpty() const { return m_stations.count() == 0; }
    StationListModel *stations() { return &m_stations; }

    Q_INVOKABLE void select(int row);
    Q_INVOKABLE void close();

Q_SIGNALS:
    void changed();

private:
    void refreshRows(const QList<Station> &stations);

    Collaborators m_collaborators;
    QString m_title;
    std::function<bool(const Station &)> m_isFavorite;
    std::optional<QString> m_selectedStationID;
    bool m_isPlaying = false;
    StationListModel m_stations;
};
