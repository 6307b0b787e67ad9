/*
 * Checks the rules that pick the main window's page and favourites filter from plain values,
 * without a window. The restore table turns a saved section name and group ID into a playback
 * state through saved(), hands it to restored() with the fixed groups, and compares page and
 * filter. The other tests cover what becomes of a filter when groups change, which page stores its
 * filter, and the headings of the pages. The tests share only the constant group list, so they can
 * run in any order.
 */
#include "ViewModels/MainWindowNavigation.h"
#include "Support/TestMain.h"

#include <QtTest>

using Section = MainWindowNavigationSection;
using Place = MainWindowNavigation::Place;
using OptionalText = std::optional<QString>;
// Lets the type travel through Qt Test's data tables, where QFETCH takes it out again under the
// same alias.
Q_DECLARE_METATYPE(OptionalText)
Q_DECLARE_METATYPE(FavoriteGroupSelection)

namespace {

// The groups that still exist. G-GONE in the table below is left out on purpose, to play the
// deleted one.
const QList<FavoriteGroup> groups{{QStringLiteral("G-ROCK"), QStringLiteral("摇滚"), Timestamp(0)},
                                  {QStringLiteral("G-NEWS"), QStringLiteral("新闻"), Timestamp(1)}};

Station station(const QString &id)
{
    Station s;
    s.id = id;
    s.name = id;
    s.streamURL = QStringLiteral("https://example.org/") + id;
    return s;
}

// Without a section there is no saved state at all, and the group ID is dropped. A section must be
// a name the parser knows, because its result is dereferenced unchecked.
std::optional<LastPlaybackState> saved(std::optional<QString> section, OptionalText groupID)
{
    if (!section)
        return std::nullopt;
    return LastPlaybackState(QStringLiteral("a"), QStringLiteral("我的收藏"), {station(QStringLiteral("a"))},
                             *mainWindowNavigationSectionFromString(*section), groupID);
}

} // namespace

class MainWindowNavigationTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // "All" and "ungrouped" have reserved IDs, while a real group is stored under its own ID.
    // These strings are what saved states hold, so changing one would lose the filter of states
    // already saved.
    void favoriteGroupIDs()
    {
        QCOMPARE(FavoriteGroupSelection::all().favoriteGroupID(), QStringLiteral("__favorite_group_all__"));
        QCOMPARE(FavoriteGroupSelection::ungrouped().favoriteGroupID(), QStringLiteral("__favorite_group_ungrouped__"));
        QCOMPARE(FavoriteGroupSelection::group(QStringLiteral("G-ROCK")).favoriteGroupID(), QStringLiteral("G-ROCK"));
        // The way back from a reserved ID must give the special choice, not a group that happens
        // to bear that ID.
        QCOMPARE(FavoriteGroupSelection::fromFavoriteGroupID(QStringLiteral("__favorite_group_ungrouped__")),
                 FavoriteGroupSelection::ungrouped());
        // Equality looks at the ID as well as the kind of choice.
        QVERIFY(FavoriteGroupSelection::group(QStringLiteral("a")) != FavoriteGroupSelection::group(QStringLiteral("b")));
    }

    // Saved section and group → the page and filter the window opens on.
    void restoredPlace_data()
    {
        QTest::addColumn<OptionalText>("section");
        QTest::addColumn<OptionalText>("groupID");
        QTest::addColumn<QString>("page");
        QTest::addColumn<FavoriteGroupSelection>("filter");

        const auto text = [](const char *s) { return OptionalText(QString::fromUtf8(s)); };
        QTest::newRow("nothing saved") << OptionalText() << OptionalText() << "discover" << FavoriteGroupSelection::all();
        QTest::newRow("search") << text("search") << OptionalText() << "search" << FavoriteGroupSelection::all();
        QTest::newRow("station history") << text("stationHistory") << OptionalText() << "stationHistory"
                                         << FavoriteGroupSelection::all();
        QTest::newRow("favourites, ungrouped") << text("favorites") << text("__favorite_group_ungrouped__")
                                               << "favorites" << FavoriteGroupSelection::ungrouped();
        QTest::newRow("favourites, all") << text("favorites") << text("__favorite_group_all__") << "favorites"
                                         << FavoriteGroupSelection::all();
        QTest::newRow("favourites, a group") << text("favorites") << text("G-NEWS") << "favorites"
                                             << FavoriteGroupSelection::group(QStringLiteral("G-NEWS"));
        // The page survives though its group doesn't: only the filter falls back to all.
        QTest::newRow("favourites, a deleted group") << text("favorites") << text("G-GONE") << "favorites"
                                                     << FavoriteGroupSelection::all();
        QTest::newRow("favourites, no group") << text("favorites") << OptionalText() << "favorites"
                                              << FavoriteGroupSelection::all();
        // The name is a valid section, so this is a choice and not a parsing failure: the window
        // opens on discover instead.
        QTest::newRow("recognition history is not reopened")
            << text("recognitionHistory") << OptionalText() << "discover" << FavoriteGroupSelection::all();
        QTest::newRow("settings are not reopened") << text("settings") << OptionalText() << "discover"
                                                   << FavoriteGroupSelection::all();
        // The same group ID gives the ungrouped filter in the favourites row above; here the saved
        // page is search, so it has no effect.
        QTest::newRow("a group outside the favourites page is ignored")
            << text("search") << text("__favorite_group_ungrouped__") << "search" << FavoriteGroupSelection::all();
    }

    void restoredPlace()
    {
        QFETCH(OptionalText, section);
        QFETCH(OptionalText, groupID);
        QFETCH(QString, page);
        QFETCH(FavoriteGroupSelection, filter);
        // The first argument is the place to stay at when nothing was saved. The groups are needed
        // to tell a living group ID from a deleted one.
        const Place place = MainWindowNavigation::restored({Section::discover, FavoriteGroupSelection::all()},
                                                           saved(section, groupID), groups);
        // Compared by name, so a failing row prints a readable page.
        QCOMPARE(toString(place.section), page);
        QCOMPARE(place.favoriteGroup, filter);
    }

    void aFilterOfAVanishedGroupFallsBackToAll()
    {
        const auto rock = FavoriteGroupSelection::group(QStringLiteral("G-ROCK"));
        QCOMPARE(MainWindowNavigation::filterAfterGroupsChanged(rock, groups), rock);
        // Only G-NEWS is left in the list, so the filter on G-ROCK has lost its group.
        QCOMPARE(MainWindowNavigation::filterAfterGroupsChanged(rock, {groups[1]}), FavoriteGroupSelection::all());
        // "Ungrouped" belongs to no group, so even an empty list leaves it alone.
        QCOMPARE(MainWindowNavigation::filterAfterGroupsChanged(FavoriteGroupSelection::ungrouped(), {}),
                 FavoriteGroupSelection::ungrouped());
    }

    // The filter is the same in both calls, so the section alone decides. On discover the result
    // is no ID at all, which restoredPlace reads back as all.
    void onlyTheFavouritesPageRemembersItsFilter()
    {
        const auto rock = FavoriteGroupSelection::group(QStringLiteral("G-ROCK"));
        QCOMPARE(MainWindowNavigation::rememberedGroupID(Section::favorites, rock), OptionalText(QStringLiteral("G-ROCK")));
        QCOMPARE(MainWindowNavigation::rememberedGroupID(Section::discover, rock), OptionalText());
    }

    void pageTexts_data()
    {
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("title");
        QTest::addColumn<OptionalText>("subtitle");
        const auto text = [](const char *s) { return OptionalText(QString::fromUtf8(s)); };
        QTest::newRow("discover") << "discover" << "发现" << text("探索全球电台");
        QTest::newRow("search") << "search" << "搜索" << text("搜索真实 radio-browser 电台、音乐类型或国家。");
        QTest::newRow("favorites") << "favorites" << "我的收藏" << text("保留常听电台，随时从主窗口和菜单栏进入播放。");
        QTest::newRow("stationHistory") << "stationHistory" << "电台历史" << text("按最近播放顺序回到刚刚听过的电台。");
        QTest::newRow("recognitionHistory") << "recognitionHistory" << "识别历史"
                                            << text("识别成功的歌曲会自动保存到这里。");
        // Settings has no subtitle: a missing value, not an empty string.
        QTest::newRow("settings") << "settings" << "设置" << OptionalText();
    }

    void pageTexts()
    {
        QFETCH(QString, section);
        QFETCH(QString, title);
        QFETCH(OptionalText, subtitle);
        // The names in the table must be ones the parser accepts, because the result is
        // dereferenced unchecked.
        const Section s = *mainWindowNavigationSectionFromString(section);
        QCOMPARE(MainWindowNavigation::pageTitle(s), title);
        QCOMPARE(MainWindowNavigation::pageSubtitle(s), subtitle);
    }
};

// Pure value functions need no display, so the variant without a GUI is enough.
ORVANE_TEST_GUILESS_MAIN(MainWindowNavigationTest)
#include "tst_mainwindownavigation.moc"
