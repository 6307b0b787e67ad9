#pragma once

#include "OrvaneCore/Playback/MainWindowNavigationSection.h"
#include "OrvaneCore/Radio/Station.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// The playback context that survives a restart: the selected station, the list
// it was played from with that list's title, the sidebar section of the list,
// and the favourite group when the list showed one.
struct LastPlaybackState
{
    QString selectedStationID;
    QString playlistTitle;
    QList<Station> stations;
    MainWindowNavigationSection navigationSection = MainWindowNavigationSection::discover;
    std::optional<QString> favoriteGroupID;

    LastPlaybackState() = default;
    // Normalises: trims the selected id, the title (an empty title becomes
    // "播放列表") and the group id (an empty one becomes absent).
    LastPlaybackState(const QString &selectedStationID, const QString &playlistTitle, QList<Station> stations,
                      MainWindowNavigationSection navigationSection, const std::optional<QString> &favoriteGroupID);

    // The value when it can be restored: the selected id is not empty and a
    // station of the list has exactly that id.
    std::optional<LastPlaybackState> validated() const;
    // Saved stations whose id is in the catalogue (the first catalogue station
    // with that id) take the catalogue's record; the others stay as saved.
    // The result is normalised, then validated.
    std::optional<LastPlaybackState> reconciled(const QList<Station> &catalogue) const;

    // Decoding keeps exactly what was stored (no normalisation). An unknown
    // "navigationSection" fails with "Unknown navigation section: <text>".
    static LastPlaybackState fromJson(const QJsonObject &object);
    QJsonObject toJson() const;

    bool operator==(const LastPlaybackState &) const = default;
};
