/*
 * Decides which page and favourites filter the main window shows, what is remembered about them,
 * and the texts of each page. The functions keep no state: they take the current values and return
 * new ones, so the caller has to store the result. A filter travels as a plain string ID and is
 * turned back into a selection on restore, where a named group counts only if it is in the list
 * passed in.
 */
#include "ViewModels/MainWindowNavigation.h"

namespace {

// Both directions of the conversion use these two constants, so all() becomes
// "__favorite_group_all__" and reads back as all(). Saved IDs stop matching if the text changes,
// and would then be read as group IDs.
const QString allID = QStringLiteral("__favorite_group_all__");
const QString ungroupedID = QStringLiteral("__favorite_group_ungrouped__");

bool hasGroup(const QList<FavoriteGroup> &groups, const QString &id)
{
    // IDs are compared exactly, and an empty list gives false, so before any groups are loaded no
    // named group is accepted.
    return std::any_of(groups.cbegin(), groups.cend(), [&](const FavoriteGroup &group) { return group.id == id; });
}

} // namespace

QString FavoriteGroupSelection::favoriteGroupID() const
{
    switch (kind) {
    case Kind::all: return allID;
    case Kind::ungrouped: return ungroupedID;
    case Kind::group: return groupID;
    }
    // The switch has no default, so compilers can warn about a new enumerator; reaching this point
    // is undefined behaviour.
    Q_UNREACHABLE();
}

FavoriteGroupSelection FavoriteGroupSelection::fromFavoriteGroupID(const QString &id)
{
    if (id == allID)
        return all();
    if (id == ungroupedID)
        return ungrouped();
    return group(id);
}

bool MainWindowNavigation::isRestorable(MainWindowNavigationSection section)
{
    switch (section) {
    case MainWindowNavigationSection::discover:
    case MainWindowNavigationSection::search:
    case MainWindowNavigationSection::favorites:
    case MainWindowNavigationSection::stationHistory:
        return true;
    case MainWindowNavigationSection::recognitionHistory:
    case MainWindowNavigationSection::settings:
        return false;
    }
    return false;
}

MainWindowNavigation::Place MainWindowNavigation::restored(Place current, const std::optional<LastPlaybackState> &saved,
                                                           const QList<FavoriteGroup> &groups)
{
    if (!saved)
        return current;
    if (isRestorable(saved->navigationSection))
        current.section = saved->navigationSection;
    // This tests the section after the step above, not the saved one. With current on favorites
    // and a saved settings section, the section is not restorable, current stays on favorites, and
    // the saved filter is still considered.
    if (current.section != MainWindowNavigationSection::favorites || !saved->favoriteGroupID)
        return current;
    const FavoriteGroupSelection selection = FavoriteGroupSelection::fromFavoriteGroupID(*saved->favoriteGroupID);
    // The two reserved kinds need no lookup and pass at once; only a named group is searched for.
    if (selection.kind != FavoriteGroupSelection::Kind::group || hasGroup(groups, selection.groupID))
        current.favoriteGroup = selection;
    return current;
}

FavoriteGroupSelection MainWindowNavigation::filterAfterGroupsChanged(const FavoriteGroupSelection &selection,
                                                                      const QList<FavoriteGroup> &groups)
{
    // Unlike restored(), which keeps the current filter when a saved group is missing, here the
    // current filter is itself the missing group, so it cannot be kept.
    if (selection.kind != FavoriteGroupSelection::Kind::group || hasGroup(groups, selection.groupID))
        return selection;
    return FavoriteGroupSelection::all();
}

std::optional<QString> MainWindowNavigation::rememberedGroupID(MainWindowNavigationSection section,
                                                               const FavoriteGroupSelection &selection)
{
    if (section != MainWindowNavigationSection::favorites)
        return std::nullopt;
    return selection.favoriteGroupID();
}

QString MainWindowNavigation::pageTitle(MainWindowNavigationSection section)
{
    switch (section) {
    case MainWindowNavigationSection::discover: return QStringLiteral("发现");
    case MainWindowNavigationSection::search: return QStringLiteral("搜索");
    case MainWindowNavigationSection::favorites: return QStringLiteral("我的收藏");
    case MainWindowNavigationSection::stationHistory: return QStringLiteral("电台历史");
    case MainWindowNavigationSection::recognitionHistory: return QStringLiteral("识别历史");
    case MainWindowNavigationSection::settings: return QStringLiteral("设置");
    }
    Q_UNREACHABLE();
}

std::optional<QString> MainWindowNavigation::pageSubtitle(MainWindowNavigationSection section)
{
    switch (section) {
    case MainWindowNavigationSection::discover: return QStringLiteral("探索全球电台");
    case MainWindowNavigationSection::search: return QStringLiteral("搜索真实 radio-browser 电台、音乐类型或国家。");
    case MainWindowNavigationSection::favorites: return QStringLiteral("保留常听电台，随时从主窗口和菜单栏进入播放。");
    case MainWindowNavigationSection::stationHistory: return QStringLiteral("按最近播放顺序回到刚刚听过的电台。");
    case MainWindowNavigationSection::recognitionHistory: return QStringLiteral("识别成功的歌曲会自动保存到这里。");
    // Settings is the one page without a subtitle, told apart from an empty text by nullopt.
    case MainWindowNavigationSection::settings: return std::nullopt;
    }
    Q_UNREACHABLE();
}
