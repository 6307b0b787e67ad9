#pragma once

#include "OrvaneCore/Display/StationSearchDisplayState.h"
#include "OrvaneCore/Library/FavoritesStore.h"
#include "OrvaneCore/Library/HistoryStore.h"
#include "OrvaneCore/Playback/MainWindowNavigationSection.h"
#include "OrvaneCore/Radio/Station.h"
#include "ViewModels/MainWindowNavigation.h"
#include "ViewModels/StationListModel.h"

#include <QColor>
#include <QObject>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

// The search, favourites and station-history pages: the stations listed
// (and handed over as the queue when one is chosen), the header's count, the
// search toolbar with its history chips and status line, and the favourite
// groups' chips, menus and reordering.
class BrowserPageModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the station browsing model")

    Q_PROPERTY(StationListModel *stations READ stations CONSTANT)
    Q_PROPERTY(QString countText READ countText NOTIFY changed)
    Q_PROPERTY(bool showsSearch READ showsSearch NOTIFY changed)
    Q_PROPERTY(bool showsGroupToolbar READ showsGroupToolbar NOTIFY changed)
    Q_PROPERTY(bool showsEmptyState READ showsEmptyState NOTIFY changed)
    Q_PROPERTY(bool allowsReordering READ allowsReordering NOTIFY changed)
    // Search.
    Q_PROPERTY(bool showsClearButton READ showsClearButton NOTIFY changed)
    Q_PROPERTY(bool isSearchButtonEnabled READ isSearchButtonEnabled NOTIFY changed)
    Q_PROPERTY(bool showsSearchHistory READ showsSearchHistory NOTIFY changed)
    Q_PROPERTY(QStringList searchHistoryTerms READ searchHistoryTerms NOTIFY changed)
    Q_PROPERTY(bool showsSearchStatus READ showsSearchStatus NOTIFY changed)
    Q_PROPERTY(QString searchStatusSymbol READ searchStatusSymbol NOTIFY changed)
    Q_PROPERTY(QColor searchStatusColor READ searchStatusColor NOTIFY changed)
    Q_PROPERTY(QString searchStatusMessage READ searchStatusMessage NOTIFY changed)
    Q_PROPERTY(bool searchStatusOffersRetry READ searchStatusOffersRetry NOTIFY changed)
    // Favourite groups.
    Q_PROPERTY(QVariantList groupChips READ groupChips NOTIFY changed)
    Q_PROPERTY(bool hasCurrentCustomGroup READ hasCurrentCustomGroup NOTIFY changed)

public:
    // What the page reads of the central state and the window.
    struct Inputs
    {
        MainWindowNavigationSection section = MainWindowNavigationSection::discover;
        FavoriteGroupSelection filter = FavoriteGroupSelection::all();
        QString searchTerm;
        QList<Station> recommendations;
        QList<Station> searchResults;
        FavoritesStore favorites;
        HistoryStore history;
        QStringList searchHistory;
        std::optional<QString> selectedStationID;
        bool isPlaying = false;
        bool isSearching = false;
        std::optional<QString> searchMessage;
    };

    struct Collaborators
    {
        std::function<void(const Station &, const QList<Station> &, const QString &title,
                           MainWindowNavigationSection, const std::optional<QString> &groupID)>
            selectStation;
        std::function<void()> search;             // searches the window's term
        std::function<void(const QString &)> setSearchTerm;
        std::function<void(const QString &)> removeSearchHistoryTerm;
        std::function<void()> clearSearchHistory;
        std::function<void(const FavoriteGroupSelection &)> setFilter;
        std::function<void(const Station &, const std::optional<QString> &)> assignFavorite;
        std::function<bool(const FavoritesStore::IndexSet &, qsizetype)> moveAllFavorites;
        // Within one group's favourites (none: the ungrouped ones).
        std::function<bool(const std::optional<QString> &, const FavoritesStore::IndexSet &, qsizetype)>
            moveFavoritesInGroup;
        std::function<void()> beginCreatingGroup;
        std::function<void(const FavoriteGroup &)> beginRenamingGroup;
        std::function<void(const FavoriteGroup &)> requestGroupDeletion;
    };

    explicit BrowserPageModel(Collaborators collaborators, QObject *parent = nullptr);

    // The list is made again only when what it shows may differ (the page,
    // the favourites, the filter, the search or the list the page shows);
    // otherwise only the rows whose selected or playing look changes are
    // updated.
    void setInputs(Inputs inputs);
    // The selected station and the playing state alone changed.
    void setRowState(const std::optional<QString> &selectedStationID, bool isPlaying);
    const Inputs &inputs() const { return m_inputs; }

    // --- derived values ------------------------------------------------------------
    bool hasActiveSearchTerm() const;
    QList<Station> visibleStations() const;
    QList<Station> visibleFavoriteStations() const;
    QList<Station> uniqueHistoryStations() const;
    StationSearchDisplayState searchState() const;
    std::optional<FavoriteGroup> selectedCustomGroup() const;
    // The playlist title and group id a row click hands over.
    QString playlistTitle() const;
    std::optional<QString> favoriteGroupID() const;

    StationListModel *stations() { return &m_stations; }
    QString countText() const;
    bool showsSearch() const { return m_inputs.section == MainWindowNavigationSection::search; }
    bool showsGroupToolbar() const { return m_inputs.section == MainWindowNavigationSection::favorites; }
    bool showsEmptyState() const;
    bool allowsReordering() const { return showsGroupToolbar(); }
    bool showsClearButton() const { return !m_inputs.searchTerm.isEmpty(); }
    bool isSearchButtonEnabled() const { return !m_inputs.isSearching; }
    bool showsSearchHistory() const;
    const QStringList &searchHistoryTerms() const { return m_inputs.searchHistory; }
    bool showsSearchStatus() const { return searchState().kind != StationSearchDisplayState::Kind::idle; }
    QString searchStatusSymbol() const;
    QColor searchStatusColor() const;
    QString searchStatusMessage() const { return searchState().message.value_or(QString()); }
    bool searchStatusOffersRetry() const { return searchState().canRetry(); }
    // One map per chip: title, count, symbol, isSelected, filterID, groupID (custom groups only).
    QVariantList groupChips() const;
    bool hasCurrentCustomGroup() const { return selectedCustomGroup().has_value(); }

    // --- commands --------------------------------------------------------------------
    Q_INVOKABLE void selectRow(int row);
    Q_INVOKABLE void search();
    Q_INVOKABLE void clearSearch();
    Q_INVOKABLE void searchHistoryTerm(const QString &term);
    Q_INVOKABLE void removeSearchHistoryTerm(const QString &term);
    Q_INVOKABLE void clearSearchHistory();
    Q_INVOKABLE void selectGroupFilter(const QString &favoriteGroupID);
    // The row's group menu: maps of title, symbol, groupID ("" for none) or isDivider.
    Q_INVOKABLE QVariantList assignmentMenu(int row) const;
    Q_INVOKABLE void assign(int row, const QString &groupID);
    // Drag and drop: moves the favourite with id `movedID` to the place of
    // `targetID` in the shown list; true when the order changed.
    Q_INVOKABLE bool moveFavorite(const QString &movedID, const QString &targetID);
    bool moveVisibleFavorites(const FavoritesStore::IndexSet &offsets, qsizetype destination);
    Q_INVOKABLE void beginCreatingGroup();
    Q_INVOKABLE void beginRenamingGroup(const QString &groupID);
    Q_INVOKABLE void requestGroupDeletion(const QString &groupID);
    // The manage menu's entries for the group the filter shows.
    Q_INVOKABLE void beginRenamingCurrentGroup();
    Q_INVOKABLE void requestCurrentGroupDeletion();

Q_SIGNALS:
    void changed();

private:
    std::optional<FavoriteGroup> group(const QString &id) const;
    // Whether two inputs give the same rows, up to the selected and playing look.
    static bool showSameStations(const Inputs &a, const Inputs &b);
    // Whether two inputs that give the same rows also give the same page values.
    static bool showSamePage(const Inputs &a, const Inputs &b);

    Collaborators m_collaborators;
    Inputs m_inputs;
    StationListModel m_stations;
};
