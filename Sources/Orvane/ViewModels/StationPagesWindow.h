#pragma once

#include "OrvaneCore/Playback/MainWindowNavigationSection.h"
#include "ViewModels/MainWindowNavigation.h"

#include <QString>

// What the station pages read and set on the main window: the page shown,
// the favourites filter and the search term, and the window's commands the
// pages use. The window tells its pages of a change of the first three
// (`StationBrowsingModel::windowPageChanged`, `windowSearchTermChanged`).
class StationPagesWindow
{
public:
    virtual ~StationPagesWindow();

    virtual MainWindowNavigationSection selectedSection() const = 0;
    virtual const FavoriteGroupSelection &favoriteGroup() const = 0;
    virtual void setFavoriteGroup(const FavoriteGroupSelection &selection) = 0;
    virtual const QString &stationSearchTerm() const = 0;
    virtual void setStationSearchTerm(const QString &term) = 0;
    virtual void searchStations() = 0;
    virtual void discoverStations() = 0;
    virtual void setPlaylistPresented(bool presented) = 0;
    virtual void setSelectedRecognitionHistoryEntryID(const QString &id) = 0;
    virtual void setRecognitionSearchQuery(const QString &query) = 0;
};
