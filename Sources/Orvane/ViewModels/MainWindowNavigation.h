#pragma once

#include "OrvaneCore/Library/FavoriteGroup.h"
#include "OrvaneCore/Playback/LastPlaybackState.h"
#include "OrvaneCore/Playback/MainWindowNavigationSection.h"

#include <QList>
#include <QString>

#include <optional>

// The favourites filter of the main window: one named group, every
// favourite, or the favourites in no group.
struct FavoriteGroupSelection
{
    enum class Kind { group, all, ungrouped };

    Kind kind = Kind::all;
    QString groupID; // only for `group`

    static FavoriteGroupSelection all() { return {Kind::all, {}}; }
    static FavoriteGroupSelection ungrouped() { return {Kind::ungrouped, {}}; }
    static FavoriteGroupSelection group(QString id) { return {Kind::group, std::move(id)}; }

    // The ID handed to the central state: the group's own ID, or one of the
    // two reserved IDs "__favorite_group_all__" and "__favorite_group_ungrouped__".
    QString favoriteGroupID() const;
    // The selection an ID stands for; a group ID is taken as it is.
    static FavoriteGroupSelection fromFavoriteGroupID(const QString &id);

    bool operator==(const FavoriteGroupSelection &) const = default;
};

// Where the main window opens and what it remembers.
namespace MainWindowNavigation {

// Sections a saved playback context may reopen.
bool isRestorable(MainWindowNavigationSection section);

struct Place
{
    MainWindowNavigationSection section;
    FavoriteGroupSelection favoriteGroup;
    bool operator==(const Place &) const = default;
};

// The place the window opens on, from where it stands and the saved context:
// a restorable saved section is taken; on the favourites page a saved group
// filter is taken when it is one of the reserved IDs or names an existing
// group, and otherwise the filter stays as it was.
Place restored(Place current, const std::optional<LastPlaybackState> &saved, const QList<FavoriteGroup> &groups);

// The filter once the groups changed: a group that is gone falls back to all.
FavoriteGroupSelection filterAfterGroupsChanged(const FavoriteGroupSelection &selection,
                                                const QList<FavoriteGroup> &groups);

// The favourite-group ID remembered with a section: the filter's ID on the
// favourites page, none elsewhere.
std::optional<QString> rememberedGroupID(MainWindowNavigationSection section, const FavoriteGroupSelection &selection);

// Page texts of each section.
QString pageTitle(MainWindowNavigationSection section);
std::optional<QString> pageSubtitle(MainWindowNavigationSection section);

} // namespace MainWindowNavigation
