// The station pages' view models: the discover page's keyed province loads
// against a fake directory, the grid's column rule, the browser pages'
// lists, search line and favourite groups, the rows' playing and selected
// look as the central state changes, the empty states, the row style and the
// window's alerts.

#include "Orvane/State/AppStateTestSupport.h"
#include "Design/NeonColors.h"
#include "Platform/UserDefaults.h"
#include "ViewModels/BrowserPageModel.h"
#include "ViewModels/DiscoverPageModel.h"
#include "ViewModels/MainWindowAlerts.h"
#include "ViewModels/MainWindowModel.h"
#include "ViewModels/MainWindowStateBinding.h"
#include "ViewModels/StationBrowsingModel.h"
#include "ViewModels/PageEmptyState.h"
#include "ViewModels/StationRowStyle.h"

#include "Support/AudioFixtures.h"
#include "Support/FakeHttpServer.h"
#include "Support/RunTask.h"
#include "Support/TempFolder.h"
#include "Support/TestMain.h"

#include <QtTest>

using namespace TestSupport;
using namespace AppStateTesting;
using Section = MainWindowNavigationSection;

namespace {

// Wires the real directory client to the fake server's address, so requests travel over HTTP like
// live ones. The 2 MiB row of badAnswersShowTheErrorCard_data is sized against the 1024 * 1024
// given here: its body is more than twice that. If this number grows, that row's body has to stay
// larger.
RadioBrowserService directoryAt(const FakeHttpServer &server)
{
    return RadioBrowserService(QUrl(server.baseUrl()), std::make_shared<NetworkRadioBrowserHTTPClient>(1024 * 1024));
}

// Gives the path a province's request must hit on the fake server. Tests choose a province by its
// Chinese name and route the English one, 北京 against Beijing, so a route matches only if the
// page's load translates the name. The state is appended as it stands, without percent-encoding,
// so pass names that need none.
QString statePath(const QString &state)
{
    return QStringLiteral("/json/stations/bystate/") + state;
}

// A discover page over a fake directory and a defaults file of its own.
struct Discover
{
    // The member order matters. The defaults file lies inside this folder, so the folder must be
    // constructed first. On destruction the order reverses: the model goes first, while the
    // defaults it points to and the records its callbacks write to still exist.
    TempFolder folder;
    UserDefaults defaults{folder.path() + QStringLiteral("/defaults.json")};
    QList<std::pair<QString, QStringList>> selections; // title, ids
    int rediscoveries = 0;
    std::unique_ptr<DiscoverPageModel> model;

    // The callbacks capture this and write into selections and rediscoveries, so the object must
    // stay where it was constructed. The station that was picked is not recorded, only the title
    // and the ids of the list handed over with it.
    explicit Discover(const FakeHttpServer &server)
    {
        DiscoverPageModel::Collaborators collaborators;
        collaborators.settings = &defaults;
        collaborators.directory = directoryAt(server);
        collaborators.selectStation = [this](const Station &, const QList<Station> &shown, const QString &title) {
            selections.append({title, ids(shown)});
        };
        collaborators.rediscover = [this] { ++rediscoveries; };
        model = std::make_unique<DiscoverPageModel>(std::move(collaborators));
    }
};

// Id, name and address passed on all derive from the one id, so a favourite and a search result
// built in different places with the same id describe the same station. The address only fills the
// field; the one test that really plays builds stations on its own fake radio.
Station station(const QString &id)
{
    return AppStateTesting::station(id, QStringLiteral("电台 ") + id, QStringLiteral("http://127.0.0.1:9/") + id);
}

// Repeated ids stay repeated: a, b, a, c gives four entries. The search case that shows one
// station on two rows depends on that.
QList<Station> stations(const QStringList &ids)
{
    QList<Station> list;
    for (const QString &id : ids)
        list.append(station(id));
    return list;
}

// Adds the stations one at a time in list order. The page tests expect the favourites to be listed
// in that same order, so the order of the argument is part of what they check.
FavoritesStore favoritesOf(const QList<Station> &stations)
{
    FavoritesStore favorites;
    for (const Station &station : stations)
        favorites.add(station);
    return favorites;
}

// Each row as the views read it: "id", then " selected", " playing",
// " favourite" for the looks it has.
QStringList rowLooks(const StationListModel &model)
{
    QStringList looks;
    // Reads through index and role, as a view does, and not through the model's own row list, so a
    // role that returns the wrong value is caught too. The suffix order is fixed as selected,
    // playing, favourite, and expected strings elsewhere in these tests have to follow it.
    for (int row = 0; row < model.rowCount(); ++row) {
        const QModelIndex index = model.index(row);
        QString look = index.data(StationListModel::stationIDRole).toString();
        if (index.data(StationListModel::isSelectedRole).toBool())
            look += QStringLiteral(" selected");
        if (index.data(StationListModel::isPlayingRole).toBool())
            look += QStringLiteral(" playing");
        if (index.data(StationListModel::isFavoriteRole).toBool())
            look += QStringLiteral(" favourite");
        looks.append(look);
    }
    return looks;
}

// The rows a spy on dataChanged saw, each once, in order.
QList<int> changedRows(const QSignalSpy &spy)
{
    QList<int> rows;
    for (const QList<QVariant> &signal : spy) {
        // dataChanged carries its first and last index as arguments 0 and 1, both inclusive.
        // Signals for rows 2 to 3 and 1 to 2 together give 1, 2, 3, so the model may report
        // changes row by row or as overlapping ranges without affecting the comparison.
        const int last = signal.at(1).toModelIndex().row();
        for (int row = signal.at(0).toModelIndex().row(); row <= last; ++row) {
            if (!rows.contains(row))
                rows.append(row);
        }
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}

// The rows whose look differs between two readings of the same list.
QList<int> differingRows(const QStringList &before, const QStringList &after)
{
    QList<int> rows;
    // Compares only the length both readings share, which fits a list whose rows are not added or
    // removed in between. Before "a selected", "b" and after "a", "b selected" gives 0 and 1. The
    // result is ascending, so it can be compared directly with changedRows.
    for (int row = 0; row < std::min(before.size(), after.size()); ++row) {
        if (before.at(row) != after.at(row))
            rows.append(row);
    }
    return rows;
}

} // namespace

// Each slot builds its own server, stores and models, so no test depends on another's order. A
// slot ending in _data fills the table for the slot of the same name, which runs once per row; the
// names and types in its addColumn calls must match the QFETCH lines there.
class StationBrowsingModelsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // --- the discover page --------------------------------------------------------

    void provinceLoadShowsLoadingThenTheStations()
    {
        FakeHttpServer server;
        server.route("GET", statePath(QStringLiteral("Beijing")),
                     FakeResponse::json(directoryAnswer(directoryRecords(QStringLiteral("bj"), 3))));
        Discover discover(server);
        DiscoverPageModel &model = *discover.model;
        model.setPageVisible(true);

        model.selectSource(QStringLiteral("province"));
        QCOMPARE(model.content(), QStringLiteral("pickProvince"));
        QCOMPARE(model.provinceStatusTitle(), QStringLiteral("收听省内电台"));
        QCOMPARE(model.provincePickerLabel(), QStringLiteral("选择省份"));
        QVERIFY(!model.showsProvincePicker());

        model.chooseProvince(QStringLiteral("北京"));
        // Checked straight after chooseProvince with no waiting in between, so the page must
        // already be in the loading state when the call returns. A version that switched only once
        // the request was under way would fail here.
        QCOMPARE(model.content(), QStringLiteral("loading"));
        QCOMPARE(model.provinceLoadingText(), QStringLiteral("正在加载北京电台…"));
        QVERIFY(!model.showsLayoutPicker());
        QVERIFY(!model.showsRefreshButton());
        QVERIFY(waitUntil([&] { return model.content() == QStringLiteral("stations"); }));
        QCOMPARE(model.stations()->count(), 3);
        QCOMPARE(model.resultsTitle(), QStringLiteral("北京 · 本省电台"));
        QCOMPARE(model.provincePickerAccessibleName(), QStringLiteral("切换省份，当前北京"));
        QVERIFY(model.showsLayoutPicker() && model.showsRefreshButton());
        QCOMPARE(server.requests().at(0).queryValue(QStringLiteral("limit")), std::optional<QString>(QStringLiteral("30")));
        // The choice is a stored setting.
        QCOMPARE(UserDefaults(discover.defaults.filePath()).stringValue(DiscoverPageModel::provinceNameKey),
                 std::optional<QString>(QStringLiteral("北京")));

        // Away to the recommendations and back: shown at once, no new load.
        model.selectSource(QStringLiteral("recommended"));
        model.selectSource(QStringLiteral("province"));
        QCOMPARE(model.content(), QStringLiteral("stations"));
        // The count is the proof that nothing was loaded again: content alone would also read as
        // stations after a quick second load.
        QCOMPARE(server.requests().size(), 1);

        // Rows count from 0, so this picks bj2. What is checked afterwards is that the full list
        // of three goes along with the choice, under the title shown above the results.
        model.selectStation(1);
        QCOMPARE(discover.selections.size(), 1);
        QCOMPARE(discover.selections.at(0).first, QStringLiteral("北京 · 本省电台"));
        QCOMPARE(discover.selections.at(0).second,
                 (QStringList{QStringLiteral("bj1"), QStringLiteral("bj2"), QStringLiteral("bj3")}));
    }

    // A, then B, then A again before B answers: B's outcome is never kept.
    void aReplacedLoadKeepsNothing()
    {
        FakeHttpServer server;
        AnswerGate gate;
        server.route("GET", statePath(QStringLiteral("Beijing")),
                     FakeResponse::json(directoryAnswer(directoryRecords(QStringLiteral("bj"), 2))));
        const auto opened = gate.opened();
        // The Shanghai handler blocks until the gate opens, so its load is certain to be
        // unfinished when the page moves back to Beijing. Once the gate is open, a later request
        // passes straight through.
        server.route("GET", statePath(QStringLiteral("Shanghai")), [opened](const RecordedRequest &) {
            opened.wait();
            return FakeResponse::json(directoryAnswer(directoryRecords(QStringLiteral("sh"), 5)));
        });
        Discover discover(server);
        DiscoverPageModel &model = *discover.model;
        model.setPageVisible(true);
        model.selectSource(QStringLiteral("province"));
        model.chooseProvince(QStringLiteral("北京"));
        QVERIFY(waitUntil([&] { return model.content() == QStringLiteral("stations"); }));

        model.chooseProvince(QStringLiteral("上海"));
        QCOMPARE(model.content(), QStringLiteral("loading"));
        // Request 1 was Beijing's, so the second one is Shanghai's. Without this wait the switch
        // back could come before the request was sent, and the final count of two Shanghai
        // requests would not hold.
        QVERIFY(server.waitForRequests(2));
        model.chooseProvince(QStringLiteral("北京"));
        // Beijing's finished result was kept, so it is back at once, without passing through
        // loading, even though another province's load was just interrupted.
        QCOMPARE(model.content(), QStringLiteral("stations"));
        QCOMPARE(model.stations()->stations().first().id, QStringLiteral("bj1"));

        // Shanghai's answer, once sent, was not kept: coming back to Shanghai
        // loads it again.
        gate.open();
        model.chooseProvince(QStringLiteral("上海"));
        QCOMPARE(model.content(), QStringLiteral("loading"));
        QVERIFY(waitUntil([&] { return model.content() == QStringLiteral("stations"); }));
        QCOMPARE(model.stations()->count(), 5);
        // Counted for this path alone: one request that was replaced and one that delivered the
        // five stations.
        QCOMPARE(server.requests(statePath(QStringLiteral("Shanghai"))).size(), 2);
    }

    // Bad answers end in the error card; a record without a name is listed
    // under the directory client's stand-in name.
    void badAnswersShowTheErrorCard_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("content");

        QTest::newRow("html") << 200 << QByteArray("<html><body>maintenance</body></html>") << "failed";
        // The body is a valid empty list, so the status alone has to make this a failure. The same
        // body with status 200, in the last row, counts as a successful load that found nothing.
        QTest::newRow("server error") << 503 << QByteArray("[]") << "failed";
        QByteArray large = directoryAnswer(directoryRecords(QStringLiteral("x"), 30000));
        // Guards the row below. Should the generated records ever become shorter, this check fails
        // and says so, and the row does not go on under a name that is no longer true.
        QVERIFY(large.size() > 2 * 1024 * 1024);
        QTest::newRow("2 MiB list") << 200 << large << "failed";
        QTest::newRow("records without names") << 200
                                               << directoryAnswer({directoryRecord(QStringLiteral("a"), QString(),
                                                                                   QStringLiteral("http://127.0.0.1:9/a"))})
                                               << "stations";
        QTest::newRow("empty list") << 200 << QByteArray("[]") << "empty";
    }

    void badAnswersShowTheErrorCard()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, content);

        FakeHttpServer server;
        server.route("GET", statePath(QStringLiteral("Beijing")), FakeResponse::json(body, status));
        Discover discover(server);
        DiscoverPageModel &model = *discover.model;
        model.setPageVisible(true);
        model.selectSource(QStringLiteral("province"));
        model.chooseProvince(QStringLiteral("北京"));
        // Waits for the load to end in any way, not for the expected state. A wrong outcome then
        // shows up as a mismatch in the next line, with both values printed, and not as a timeout.
        QVERIFY(waitUntil([&] { return model.content() != QStringLiteral("loading"); }, std::chrono::seconds(30)));
        QCOMPARE(model.content(), content);
        // A finished load offers the refresh button whatever its outcome: stations, failure or an
        // empty list. Only the layout picker depends on there being something to lay out.
        QVERIFY(model.showsRefreshButton());
        // The row with a nameless record is the one that ends in a list, so it takes its own
        // checks and leaves. After this branch content can only be failed or empty, which is what
        // the two-way choice of title below relies on.
        if (content == QStringLiteral("stations")) {
            QCOMPARE(model.stations()->count(), 1);
            QCOMPARE(model.stations()->rows().at(0).title, QStringLiteral("Unknown Station"));
            return;
        }
        QCOMPARE(model.provinceStatusTitle(), content == QStringLiteral("failed") ? QStringLiteral("无法加载北京电台")
                                                                              : QStringLiteral("北京暂无可播放电台"));
        QCOMPARE(model.stations()->count(), 0);
        QVERIFY(!model.showsLayoutPicker());
    }

    void aFailureIsKeptUntilReloaded()
    {
        auto server = std::make_unique<FakeHttpServer>();
        Discover discover(*server);
        // The server lives just long enough to give the model an address. With it gone there is
        // nothing left to answer there, so the load fails on the connection and not on a bad
        // answer.
        server.reset();
        DiscoverPageModel &model = *discover.model;
        model.setPageVisible(true);
        model.selectSource(QStringLiteral("province"));
        model.chooseProvince(QStringLiteral("北京"));
        QVERIFY(waitUntil([&] { return model.content() == QStringLiteral("failed"); }, std::chrono::seconds(30)));
        // A failure is kept: leaving and coming back shows it without a load.
        model.setPageVisible(false);
        model.setPageVisible(true);
        QCOMPARE(model.content(), QStringLiteral("failed"));
        // Asking for a reload drops the kept failure, and the page shows loading before the call
        // returns. The outcome is not awaited, so the model is destroyed while that load may still
        // be running.
        model.reloadProvince();
        QCOMPARE(model.content(), QStringLiteral("loading"));
    }

    void leavingThePageCancelsTheLoad()
    {
        FakeHttpServer server;
        // This route withholds its answer, so the load cannot finish by itself and only leaving
        // the page can end it.
        server.route("GET", statePath(QStringLiteral("Beijing")), FakeResponse::hold());
        Discover discover(server);
        DiscoverPageModel &model = *discover.model;
        model.setPageVisible(true);
        model.selectSource(QStringLiteral("province"));
        model.chooseProvince(QStringLiteral("北京"));
        // Makes sure the first request has reached the server before the page is left. Otherwise
        // the cancel could come before anything was sent, and the second request awaited at the
        // end might never arrive.
        QVERIFY(server.waitForRequests(1));
        // Leaving cancels the load and keeps nothing: coming back loads again.
        model.setPageVisible(false);
        model.setPageVisible(true);
        QCOMPARE(model.content(), QStringLiteral("loading"));
        // The loading state alone could belong to the old load still going on. A second request at
        // the server shows that a new one was started.
        QVERIFY(server.waitForRequests(2));
    }

    void recommendationsAreTheFirst24()
    {
        FakeHttpServer server;
        Discover discover(server);
        DiscoverPageModel &model = *discover.model;
        // A new page stands on the recommendations without selectSource being called, and with no
        // source given it is in its empty state. No route is set on the server, since this test
        // needs no province load.
        QCOMPARE(model.content(), QStringLiteral("recommendedEmpty"));
        QVERIFY(!model.showsRefreshButton() && !model.showsLayoutPicker());
        // Thirty is deliberately more than the limit, so the cut to 24 can be seen.
        QList<Station> stations;
        for (int i = 0; i < 30; ++i)
            stations.append(station(QString::number(i)));
        model.setRecommendationSource(stations);
        QCOMPARE(model.stations()->count(), 24);
        QCOMPARE(model.resultsTitle(), QStringLiteral("推荐电台"));
        model.selectStation(0);
        // A choice hands over the 24 stations shown and not the 30 of the source, so what is
        // passed on matches what the listener sees.
        QCOMPARE(discover.selections.at(0).second.size(), 24);
        QCOMPARE(discover.selections.at(0).first, QStringLiteral("推荐电台"));
    }

    void layoutIsAStoredSetting_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("grid");
        QTest::addColumn<bool>("gridSelected");
        QTest::addColumn<bool>("listSelected");
        QTest::newRow("none") << QString() << true << true << false;
        QTest::newRow("list") << "list" << false << false << true;
        // An unknown stored value is shown as a grid, yet neither layout button is highlighted.
        // Which layout is shown and which button is selected are separate questions: showsGrid
        // falls back, isViewModeSelected does not.
        QTest::newRow("other") << "tiles" << true << false << false;
    }

    void layoutIsAStoredSetting()
    {
        QFETCH(QString, stored);
        QFETCH(bool, grid);
        QFETCH(bool, gridSelected);
        QFETCH(bool, listSelected);
        FakeHttpServer server;
        Discover discover(server);
        if (!stored.isNull())
            discover.defaults.setValue(DiscoverPageModel::viewModeKey, stored);
        Discover again(server);
        again.defaults.setValue(DiscoverPageModel::viewModeKey, stored.isNull() ? QStringLiteral("grid") : stored);
        DiscoverPageModel::Collaborators collaborators;
        collaborators.settings = &again.defaults;
        // Only the settings are wired. The other collaborators stay unset, which is enough because
        // this test neither loads a province nor selects a station.
        DiscoverPageModel model(std::move(collaborators));
        QCOMPARE(model.showsGrid(), grid);
        QCOMPARE(model.isViewModeSelected(QStringLiteral("grid")), gridSelected);
        QCOMPARE(model.isViewModeSelected(QStringLiteral("list")), listSelected);
        model.setViewMode(QStringLiteral("list"));
        // Read back through a second UserDefaults on the same file, so the new layout must have
        // reached the disk by the time setViewMode returns, not just the memory of the first one.
        QCOMPARE(UserDefaults(again.defaults.filePath()).stringValue(DiscoverPageModel::viewModeKey),
                 std::optional<QString>(QStringLiteral("list")));
    }

    void columnRule_data()
    {
        QTest::addColumn<qreal>("width");
        QTest::addColumn<int>("columns");
        QTest::addColumn<qreal>("columnWidth");
        // A page narrower than a usual column still gets one column, shrunk to the page's width of
        // 60, so the grid does not stick out.
        QTest::newRow("narrow") << 60.0 << 1 << 60.0;
        QTest::newRow("one column") << 221.0 << 1 << 221.0;
        // The boundary of the rule. The expected values fit a least column width of 104 and a gap
        // of 14: two columns need 104 + 14 + 104 = 222. At 221 there is room for one, which then
        // takes the full width.
        QTest::newRow("two columns") << 222.0 << 2 << 104.0;
        // (660 + 14) / (104 + 14) is 5.7, so five columns fit. Their four gaps take 56, and the
        // remaining 604 is shared out as 120.8 each. At 720 the same sum gives 6.2, so six columns
        // with five gaps of 70 in total.
        QTest::newRow("page width") << 660.0 << 5 << (660.0 - 56) / 5;
        QTest::newRow("720") << 720.0 << 6 << (720.0 - 70) / 6;
        // Width 0 stands for a page that has no size yet. The answer is one column of 104, so
        // whoever lays out the grid does not get a column of width 0.
        QTest::newRow("zero") << 0.0 << 1 << 104.0;
    }

    void columnRule()
    {
        QFETCH(qreal, width);
        QFETCH(int, columns);
        QFETCH(qreal, columnWidth);
        QCOMPARE(DiscoverPageModel::columnCount(width), columns);
        // QCOMPARE compares floating-point values with a small relative tolerance, so widths that
        // do not divide evenly, such as 650 / 6, need not match to the last bit.
        QCOMPARE(DiscoverPageModel::columnWidth(width), columnWidth);
    }

    // --- empty states and row style --------------------------------------------------

    void emptyStates_data()
    {
        QTest::addColumn<int>("section");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("rediscover");
        // Discover is the one section whose empty state offers to rediscover; the other rows
        // expect false.
        QTest::newRow("discover") << int(Section::discover) << "" << "radio" << "暂时没有推荐"
                                  << "可以重新发现推荐电台，或进入搜索找一个关键词。" << true;
        QTest::newRow("search") << int(Section::search) << "" << "magnifyingglass" << "暂时没有电台"
                                << "输入关键词搜索电台名称、音乐类型或国家。" << false;
        // The favourites page has three different texts, chosen by the filter: all favourites, the
        // ungrouped ones, or one group. The two reserved ids are written out literally, so
        // renaming either of them breaks these rows.
        QTest::newRow("favorites all") << int(Section::favorites) << "__favorite_group_all__" << "heart"
                                       << "还没有收藏" << "播放详情区和电台行里的爱心会把电台加入这里。" << false;
        QTest::newRow("favorites ungrouped") << int(Section::favorites) << "__favorite_group_ungrouped__" << "heart"
                                             << "没有未分组电台" << "所有收藏都已经归入分组了。" << false;
        QTest::newRow("favorites group") << int(Section::favorites) << "g1" << "heart" << "这个分组还没有电台"
                                         << "在收藏列表中右键电台，可以把它移动到这个分组。" << false;
        QTest::newRow("station history") << int(Section::stationHistory) << "" << "clock" << "还没有电台历史"
                                         << "开始播放后，电台会自动进入历史列表。" << false;
        QTest::newRow("recognition history") << int(Section::recognitionHistory) << "" << "music.note.list"
                                             << "还没有识别记录"
                                             << "在播放界面点击歌曲识别，识别到的歌曲会自动进入这里。" << false;
    }

    void emptyStates()
    {
        QFETCH(int, section);
        QFETCH(QString, filter);
        QFETCH(QString, symbol);
        QFETCH(QString, title);
        QFETCH(QString, message);
        QFETCH(bool, rediscover);
        // An empty filter column means all; anything else goes through the id conversion, where a
        // plain id such as g1 becomes a group. make receives no favourites store, so that group
        // does not have to exist.
        const PageEmptyState state = PageEmptyState::make(
            Section(section), filter.isEmpty() ? FavoriteGroupSelection::all() : FavoriteGroupSelection::fromFavoriteGroupID(filter));
        QCOMPARE(state, (PageEmptyState{symbol, title, message, rediscover}));
    }

    void headerCount()
    {
        // Zero gets the same form as any other count, the number, a space and the unit, with no
        // special wording.
        QCOMPARE(pageCountText(0, QStringLiteral("个电台")), QStringLiteral("0 个电台"));
        QCOMPARE(pageCountText(12, QStringLiteral("个电台")), QStringLiteral("12 个电台"));
    }

    void rowStyle_data()
    {
        QTest::addColumn<bool>("selected");
        QTest::addColumn<bool>("hovered");
        QTest::addColumn<QColor>("fill");
        QTest::addColumn<QColor>("border");
        // The selected colours are derived from the palette's cyan with only the alpha fixed here,
        // so a new cyan does not break the test while a changed opacity does.
        QColor cyanFill = NeonColors::palette().cyan;
        cyanFill.setAlphaF(0.13f);
        QColor cyanBorder = NeonColors::palette().cyan;
        cyanBorder.setAlphaF(0.42f);
        QTest::newRow("selected") << true << false << cyanFill << cyanBorder;
        // Selection wins over hovering: this row expects exactly the colours of the selected row
        // without the pointer on it.
        QTest::newRow("selected and hovered") << true << true << cyanFill << cyanBorder;
        QTest::newRow("hovered") << false << true << QColor::fromRgbF(1, 1, 1, 0.07f) << QColor::fromRgbF(1, 1, 1, 0.14f);
        QTest::newRow("plain") << false << false << QColor::fromRgbF(1, 1, 1, 0.04f) << QColor::fromRgbF(1, 1, 1, 0.075f);
    }

    void rowStyle()
    {
        QFETCH(bool, selected);
        QFETCH(bool, hovered);
        QFETCH(QColor, fill);
        QFETCH(QColor, border);
        QCOMPARE(StationRowStyle::rowFill(selected, hovered), fill);
        QCOMPARE(StationRowStyle::rowBorder(selected, hovered), border);
        // The symbol at the end of the row depends on the selection alone; hovering changes the
        // fill and the border but not this.
        QCOMPARE(StationRowStyle::trailingSymbol(selected),
                 selected ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("play.circle"));
        QCOMPARE(StationRowStyle::visualizerHeights(), (QList<int>{5, 8, 12, 7, 14, 10, 16, 8, 13, 9, 15, 6}));
    }

    // --- the browser pages -----------------------------------------------------------

    void historyListsEachStationOnceAtItsLatestPlay()
    {
        BrowserPageModel model({});
        BrowserPageModel::Inputs inputs;
        inputs.section = Section::stationHistory;
        HistoryStore history;
        const Timestamp start = Timestamp::fromUnixSeconds(1'700'000'000);
        // Four plays of three stations, at minutes 0, 1, 2 and 3. Newest first that is c at 3, a
        // at 2 and b at 1; the play of a at minute 0 gives no row of its own, so the count reads
        // 3.
        for (const auto &[id, minutes] : {std::pair{"a", 0}, {"b", 1}, {"a", 2}, {"c", 3}})
            history.record(station(QString::fromLatin1(id)), start.addingSeconds(minutes * 60));
        inputs.history = history;
        model.setInputs(inputs);
        QCOMPARE(ids(model.visibleStations()), (QStringList{QStringLiteral("c"), QStringLiteral("a"), QStringLiteral("b")}));
        QCOMPARE(model.countText(), QStringLiteral("3 个电台"));
    }

    void searchPage_data()
    {
        QTest::addColumn<QString>("term");
        QTest::addColumn<bool>("searching");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("results");
        QTest::addColumn<QStringList>("history");
        QTest::addColumn<int>("rows");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<bool>("retry");
        QTest::addColumn<bool>("showsHistory");
        QTest::addColumn<bool>("showsEmpty");

        const QStringList terms{QStringLiteral("jazz")};
        // Three results are still in the inputs, but without a term they are not listed. Clearing
        // the search line therefore brings back the search history at once, even if old results
        // have not been removed.
        QTest::newRow("no term, history") << "" << false << "" << 3 << terms << 0 << "" << false << true << false;
        // The one row that expects the general empty state: no term and no past searches. Once
        // there is a term, a search that finds nothing is reported by the status line and not by
        // the empty page.
        QTest::newRow("no term, no history") << "" << false << "" << 3 << QStringList() << 0 << "" << false << false << true;
        // A term of spaces counts as no term for the list, the status line and the history,
        // despite a message and three results being there. The clear button still appears, because
        // that goes by the text being non-empty, spaces included.
        QTest::newRow("blank term") << "   " << false << "找到 3 个电台" << 3 << terms << 0 << "" << false << true << false;
        QTest::newRow("searching") << "jazz" << true << "正在搜索电台..." << 0 << terms << 0
                                   << "dot.radiowaves.left.and.right" << false << false << false;
        QTest::newRow("found") << "jazz" << false << "找到 3 个电台" << 3 << terms << 3 << "checkmark.circle.fill"
                               << false << false << false;
        QTest::newRow("nothing") << "jazz" << false << "没有找到匹配电台" << 0 << terms << 0 << "tray" << true << false
                                 << false;
        // A failed search leaves the two earlier results listed and offers a retry beside them.
        QTest::newRow("failed keeps results") << "jazz" << false << "电台搜索失败，请稍后再试" << 2 << terms << 2
                                              << "exclamationmark.triangle.fill" << true << false << false;
        // The message claims three stations but there are no rows. The symbol and the retry then
        // follow the missing rows and not the message, just as in the row where nothing was found.
        QTest::newRow("success without rows") << "jazz" << false << "找到 3 个电台" << 0 << terms << 0 << "tray"
                                              << true << false << false;
    }

    void searchPage()
    {
        QFETCH(QString, term);
        QFETCH(bool, searching);
        QFETCH(QString, message);
        QFETCH(int, results);
        QFETCH(QStringList, history);
        QFETCH(int, rows);
        QFETCH(QString, symbol);
        QFETCH(bool, retry);
        QFETCH(bool, showsHistory);
        QFETCH(bool, showsEmpty);

        BrowserPageModel model({});
        BrowserPageModel::Inputs inputs;
        inputs.section = Section::search;
        inputs.searchTerm = term;
        inputs.isSearching = searching;
        // The table writes "no message" as an empty string, while the page distinguishes having
        // none, so it is turned into nullopt here.
        inputs.searchMessage = message.isEmpty() ? std::nullopt : std::optional<QString>(message);
        for (int i = 0; i < results; ++i)
            inputs.searchResults.append(station(QString::number(i)));
        inputs.searchHistory = history;
        model.setInputs(inputs);
        QCOMPARE(model.stations()->count(), rows);
        QCOMPARE(model.searchStatusSymbol(), symbol);
        // The status line is visible exactly when it has a symbol, so the symbol column covers
        // both checks.
        QCOMPARE(model.showsSearchStatus(), !symbol.isEmpty());
        QCOMPARE(model.searchStatusOffersRetry(), retry);
        QCOMPARE(model.showsSearchHistory(), showsHistory);
        QCOMPARE(model.showsEmptyState(), showsEmpty);
        QCOMPARE(model.showsClearButton(), !term.isEmpty());
        QCOMPARE(model.isSearchButtonEnabled(), !searching);
    }

    void favouriteGroupsAndTheRowClick()
    {
        QList<std::tuple<QString, QStringList, QString, std::optional<QString>>> selections;
        // Two levels of optional: the outer one is empty until the callback has run, the inner one
        // is the group handed over, which may itself be none.
        std::optional<std::pair<std::optional<QString>, qsizetype>> moved;
        BrowserPageModel::Collaborators collaborators;
        collaborators.selectStation = [&](const Station &station, const QList<Station> &shown, const QString &title,
                                          Section, const std::optional<QString> &groupID) {
            selections.append({station.id, ids(shown), title, groupID});
        };
        collaborators.moveFavoritesInGroup = [&](const std::optional<QString> &group, const FavoritesStore::IndexSet &offsets,
                                                 qsizetype destination) {
            moved = {group, destination};
            // Says yes only if the dragged row is row 0. moveFavorite passes this answer on, so
            // its true further down also confirms the offsets, which are not recorded.
            return offsets == FavoritesStore::IndexSet{0};
        };
        // The callbacks refer to selections and moved by reference. Both are declared before the
        // model and so outlive it.
        BrowserPageModel model(collaborators);

        FavoritesStore favorites;
        for (const char *id : {"a", "b", "c", "d"})
            favorites.add(station(QString::fromLatin1(id)));
        const auto rock = favorites.createGroup(QStringLiteral("Rock"));
        QVERIFY(rock);
        favorites.createGroup(QStringLiteral("Jazz"));
        // With b in Rock, the ungrouped filter leaves a, c and d. The row numbers used below count
        // within those three.
        favorites.assign(station(QStringLiteral("b")), rock->id);

        BrowserPageModel::Inputs inputs;
        inputs.section = Section::favorites;
        inputs.filter = FavoriteGroupSelection::ungrouped();
        inputs.favorites = favorites;
        model.setInputs(inputs);
        QCOMPARE(ids(model.visibleStations()), (QStringList{QStringLiteral("a"), QStringLiteral("c"), QStringLiteral("d")}));

        // Chips: all, ungrouped, then the groups in store order with their counts.
        const QVariantList chips = model.groupChips();
        QCOMPARE(chips.size(), 4);
        QStringList titles;
        QStringList counts;
        for (const QVariant &chip : chips) {
            titles << chip.toMap().value(QStringLiteral("title")).toString();
            counts << chip.toMap().value(QStringLiteral("count")).toString();
        }
        QCOMPARE(titles, (QStringList{QStringLiteral("全部"), QStringLiteral("未分组"), QStringLiteral("Rock"), QStringLiteral("Jazz")}));
        // The count for all includes the grouped b, giving 4, and 3 plus 1 plus 0 adds up to the
        // same. Jazz has a chip although it is empty, so a new group can be seen and chosen
        // straight away.
        QCOMPARE(counts, (QStringList{QStringLiteral("4"), QStringLiteral("3"), QStringLiteral("1"), QStringLiteral("0")}));
        QVERIFY(chips.at(1).toMap().value(QStringLiteral("isSelected")).toBool());

        // The assignment menu of an ungrouped row: the check on "移到未分组", a divider, the groups.
        const QVariantList menu = model.assignmentMenu(0);
        // Four entries: the ungrouped one, the divider, Rock and Jazz. The check mark sits on the
        // row's present assignment, and a group it is not in shows a folder.
        QCOMPARE(menu.size(), 4);
        QCOMPARE(menu.at(0).toMap().value(QStringLiteral("symbol")).toString(), QStringLiteral("checkmark"));
        QVERIFY(menu.at(1).toMap().value(QStringLiteral("isDivider")).toBool());
        QCOMPARE(menu.at(2).toMap().value(QStringLiteral("symbol")).toString(), QStringLiteral("folder"));

        model.selectRow(1);
        QCOMPARE(selections.size(), 1);
        // The click hands over the three stations shown under the filter and not all four
        // favourites. The filter goes along as its reserved id, so the receiver can tell ungrouped
        // from all.
        QCOMPARE(std::get<1>(selections.at(0)), (QStringList{QStringLiteral("a"), QStringLiteral("c"), QStringLiteral("d")}));
        QCOMPARE(std::get<2>(selections.at(0)), QStringLiteral("我的收藏"));
        QCOMPARE(std::get<3>(selections.at(0)), std::optional<QString>(QStringLiteral("__favorite_group_ungrouped__")));

        // Dragging the first shown favourite onto the third: destination 3.
        QVERIFY(model.moveFavorite(QStringLiteral("a"), QStringLiteral("d")));
        // The destination is an insertion point counted before the dragged row is taken out. In a,
        // c, d the target d has index 2, and dragging downwards puts a behind it, hence 2 + 1 = 3
        // and the order c, d, a. The ungrouped filter is passed on as no group.
        QCOMPARE(moved, (std::optional<std::pair<std::optional<QString>, qsizetype>>({std::nullopt, 3})));
        QVERIFY(!model.moveFavorite(QStringLiteral("a"), QStringLiteral("a")));
        QVERIFY(!model.moveFavorite(QStringLiteral("b"), QStringLiteral("a"))); // not shown
        // A filter on a group that is gone: nothing highlighted, no current group.
        inputs.filter = FavoriteGroupSelection::group(QStringLiteral("gone"));
        model.setInputs(inputs);
        // The filter keeps naming the lost group: the page does not fall back to all favourites,
        // so even the first chip stays unselected and the list is empty.
        QVERIFY(!model.hasCurrentCustomGroup());
        for (const QVariant &chip : model.groupChips())
            QVERIFY(!chip.toMap().value(QStringLiteral("isSelected")).toBool());
        QCOMPARE(model.stations()->count(), 0);
        // Reordering works on the favourites page only.
        inputs.section = Section::search;
        inputs.filter = FavoriteGroupSelection::ungrouped();
        model.setInputs(inputs);
        // The callback would accept offset 0, so this refusal has to come from the page itself,
        // before the callback is asked.
        QVERIFY(!model.moveVisibleFavorites({0}, 2));
    }

    // --- the rows' playing and selected look ------------------------------------------

    // The listener plays, switches stations, pauses, stops: each change
    // reaches the page either alone or with the other inputs, as the central
    // state sends it. Every row looks right after each step, the rows whose
    // look changed (and only those) report it, and the list is never made again.
    void rowLooksFollowThePlayingStation_data()
    {
        QTest::addColumn<int>("section");
        QTest::addColumn<QString>("filter"); // favourites page
        QTest::addColumn<QStringList>("shown"); // search results, else the favourites
        QTest::addColumn<QStringList>("favorites");
        QTest::addColumn<QStringList>("grouped"); // favourites in the one group
        const QStringList abcd{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")};
        QTest::newRow("favourites page") << int(Section::favorites) << "__favorite_group_all__" << abcd << abcd
                                         << QStringList();
        // The letter g only marks that a group is wanted. The store hands out the real id when the
        // group is created, and the test then puts it in place of this value. Steps that select a
        // or c touch no row here, so they must not report any.
        QTest::newRow("one group, the others not shown")
            << int(Section::favorites) << "g" << abcd << abcd << QStringList{QStringLiteral("b"), QStringLiteral("d")};
        // One station on two rows: both copies have to take and lose the look together. Only b is
        // a favourite, so the hearts must stay put while the selection moves.
        QTest::newRow("search results with a station twice")
            << int(Section::search) << "" << QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("a"), QStringLiteral("c")}
            << QStringList{QStringLiteral("b")} << QStringList();
    }

    void rowLooksFollowThePlayingStation()
    {
        QFETCH(int, section);
        QFETCH(QString, filter);
        QFETCH(QStringList, shown);
        QFETCH(QStringList, favorites);
        QFETCH(QStringList, grouped);

        BrowserPageModel model({});
        BrowserPageModel::Inputs inputs;
        inputs.section = Section(section);
        inputs.favorites = favoritesOf(stations(favorites));
        if (!grouped.isEmpty()) {
            const auto group = inputs.favorites.createGroup(QStringLiteral("Rock"));
            QVERIFY(group);
            for (const QString &id : grouped)
                QVERIFY(inputs.favorites.assign(station(id), group->id));
            filter = group->id;
        }
        inputs.filter = FavoriteGroupSelection::fromFavoriteGroupID(filter);
        if (inputs.section == Section::search) {
            inputs.searchTerm = QStringLiteral("x");
            inputs.searchResults = stations(shown);
        }
        model.setInputs(inputs);
        // Taken once and used to build the expected looks for all steps. That holds because the
        // list must not change while only the playing station does.
        const QStringList shownIDs = ids(model.stations()->stations());
        QCOMPARE(shownIDs, grouped.isEmpty() ? shown : grouped);

        // The spies start after the first setInputs, so filling the list is not counted. changes
        // is emptied before each step, while resets and pageChanges add up over the whole run and
        // must still be 0 at the end.
        QSignalSpy resets(model.stations(), &QAbstractItemModel::modelReset);
        QSignalSpy changes(model.stations(), &QAbstractItemModel::dataChanged);
        QSignalSpy pageChanges(&model, &BrowserPageModel::changed);
        // (selected station, playing): play a, switch to b, pause, play c,
        // switch back to a, nothing selected.
        const QList<std::pair<std::optional<QString>, bool>> steps{
            {QStringLiteral("a"), true},  {QStringLiteral("b"), true},  {QStringLiteral("b"), false},
            {QStringLiteral("c"), true},  {QStringLiteral("a"), true},  {QStringLiteral("a"), false},
            {std::nullopt, false},        {QStringLiteral("d"), true},
        };
        HistoryStore history;
        for (qsizetype step = 0; step < steps.size(); ++step) {
            const auto &[selected, playing] = steps.at(step);
            const QStringList before = rowLooks(*model.stations());
            changes.clear();
            // Even steps send only the selection and the playing flag, odd ones the full inputs.
            // The inputs kept here fall behind on even steps, which does no harm because the next
            // odd step sets both fields again before sending them.
            if (step % 2 == 0) {
                model.setRowState(selected, playing);
            } else {
                // With the other inputs, among them a station history that
                // changed (a station started).
                if (selected)
                    history.record(station(*selected), Timestamp::fromUnixSeconds(1'700'000'000 + step));
                inputs.history = history;
                inputs.selectedStationID = selected;
                inputs.isPlaying = playing;
                model.setInputs(inputs);
            }
            QStringList expected;
            for (const QString &id : shownIDs) {
                QString look = id;
                // Comparing an empty optional with an id is false, so the step with nothing
                // selected expects no selected and no playing row.
                if (selected == id)
                    look += QStringLiteral(" selected");
                if (playing && selected == id)
                    look += QStringLiteral(" playing");
                if (favorites.contains(id))
                    look += QStringLiteral(" favourite");
                expected.append(look);
            }
            const QStringList after = rowLooks(*model.stations());
            QCOMPARE(after, expected);
            // Checks both directions, no change left unreported and none reported needlessly. With
            // the results a, b, a, c, the switch from a to b must name rows 0, 1 and 2 but not 3.
            QCOMPARE(changedRows(changes), differingRows(before, after));
            for (const QList<QVariant> &signal : changes) {
                const QList<int> roles = signal.at(2).value<QList<int>>();
                // In Qt an empty role list means that anything may have changed. Requiring both
                // roles by name keeps the signals specific, so views refresh just what depends on
                // them.
                QVERIFY(roles.contains(StationListModel::isSelectedRole));
                QVERIFY(roles.contains(StationListModel::isPlayingRole));
            }
        }
        QCOMPARE(resets.size(), 0);
        // Moving the playing station is purely a matter for the rows. The page's own changed
        // signal stays quiet, so its chips, counts and texts are not read again.
        QCOMPARE(pageChanges.size(), 0);
    }

    // One input changes while b plays; what the page then makes again.
    void aPageRemakesOnlyWhatItsInputsChange_data()
    {
        QTest::addColumn<int>("section");
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("reset");
        QTest::addColumn<QList<int>>("expectedRows");
        QTest::addColumn<bool>("pageChanged");
        QTest::addColumn<QStringList>("looks");

        // The starting point of the favourites rows: a, b and c are favourites and b is playing.
        // In the table an expected reset always comes with an empty list of changed rows, because
        // a reset list has no single rows to report.
        const QStringList favouritesLooks{QStringLiteral("a favourite"), QStringLiteral("b selected playing favourite"),
                                          QStringLiteral("c favourite")};
        QTest::newRow("favourites page, a station played") << int(Section::favorites) << "history" << false
                                                           << QList<int>() << false << favouritesLooks;
        // The page has to announce that the search history changed even while it shows the
        // favourites, but its rows are left alone.
        QTest::newRow("favourites page, a search term kept") << int(Section::favorites) << "search history" << false
                                                             << QList<int>() << true << favouritesLooks;
        // The store has the same content but shares nothing with the old one. The page must
        // compare by value here; a check for the same underlying data would make the list again
        // for nothing.
        QTest::newRow("favourites page, the same favourites again")
            << int(Section::favorites) << "equal favourites" << false << QList<int>() << false << favouritesLooks;
        QTest::newRow("favourites page, a favourite removed")
            << int(Section::favorites) << "remove a" << true << QList<int>() << true
            << QStringList{QStringLiteral("b selected playing favourite"), QStringLiteral("c favourite")};
        QTest::newRow("favourites page, another filter")
            << int(Section::favorites) << "filter ungrouped" << true << QList<int>() << true
            << QStringList{QStringLiteral("a favourite"), QStringLiteral("b selected playing favourite")};
        // The results are a, d, b, so the new heart belongs to row 1. The list of stations is the
        // same, hence one changed row and no reset.
        QTest::newRow("search page, a heart given") << int(Section::search) << "add d" << false << QList<int>{1}
                                                    << true
                                                    << QStringList{QStringLiteral("a favourite"),
                                                                   QStringLiteral("d favourite"),
                                                                   QStringLiteral("b selected playing favourite")};
        QTest::newRow("search page, a heart taken") << int(Section::search) << "remove a" << false << QList<int>{0}
                                                    << true
                                                    << QStringList{QStringLiteral("a"), QStringLiteral("d"),
                                                                   QStringLiteral("b selected playing favourite")};
        // Replacing the results does reset the list. The playing look of b has to survive that,
        // now on row 1 where it was on row 2.
        QTest::newRow("search page, new results") << int(Section::search) << "results" << true << QList<int>() << true
                                                  << QStringList{QStringLiteral("c favourite"),
                                                                 QStringLiteral("b selected playing favourite")};
        // The history starts with b alone. The play of c is one minute later, so c goes to the top
        // and b moves down, still selected and playing.
        QTest::newRow("history page, a station played")
            << int(Section::stationHistory) << "history" << true << QList<int>() << true
            << QStringList{QStringLiteral("c favourite"), QStringLiteral("b selected playing favourite")};
    }

    void aPageRemakesOnlyWhatItsInputsChange()
    {
        QFETCH(int, section);
        QFETCH(QString, change);
        QFETCH(bool, reset);
        QFETCH(QList<int>, expectedRows);
        QFETCH(bool, pageChanged);
        QFETCH(QStringList, looks);

        BrowserPageModel model({});
        BrowserPageModel::Inputs inputs;
        inputs.section = Section(section);
        inputs.favorites = favoritesOf(stations({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
        const auto rock = inputs.favorites.createGroup(QStringLiteral("Rock"));
        QVERIFY(rock);
        QVERIFY(inputs.favorites.assign(station(QStringLiteral("c")), rock->id));
        // Without a term the search page lists no results, so the search rows of the table need
        // one. The inputs of the other sections are filled in too, so a page that reacts to
        // something it does not show would be noticed.
        inputs.searchTerm = QStringLiteral("x");
        inputs.searchResults = stations({QStringLiteral("a"), QStringLiteral("d"), QStringLiteral("b")});
        inputs.history.record(station(QStringLiteral("b")), Timestamp::fromUnixSeconds(1'700'000'000));
        inputs.selectedStationID = QStringLiteral("b");
        inputs.isPlaying = true;
        model.setInputs(inputs);

        QSignalSpy resets(model.stations(), &QAbstractItemModel::modelReset);
        QSignalSpy changes(model.stations(), &QAbstractItemModel::dataChanged);
        QSignalSpy pageChanges(&model, &BrowserPageModel::changed);
        // Alters one field of the inputs already sent and leaves the others as they were. The
        // names must match the table's change column exactly, since a name that matches no branch
        // would send the same inputs again.
        if (change == QStringLiteral("history")) {
            inputs.history.record(station(QStringLiteral("c")), Timestamp::fromUnixSeconds(1'700'000'060));
        } else if (change == QStringLiteral("search history")) {
            inputs.searchHistory = QStringList{QStringLiteral("jazz")};
        } else if (change == QStringLiteral("equal favourites")) {
            // Made anew, not shared with the store the page has.
            inputs.favorites = FavoritesStore(stations({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}),
                                              QList<FavoriteGroup>(inputs.favorites.favoriteGroups().cbegin(),
                                                                   inputs.favorites.favoriteGroups().cend()),
                                              inputs.favorites.favoriteGroupAssignments());
        } else if (change == QStringLiteral("remove a")) {
            inputs.favorites.remove(station(QStringLiteral("a")));
        } else if (change == QStringLiteral("add d")) {
            inputs.favorites.add(station(QStringLiteral("d")));
        } else if (change == QStringLiteral("filter ungrouped")) {
            inputs.filter = FavoriteGroupSelection::ungrouped();
        } else if (change == QStringLiteral("results")) {
            inputs.searchResults = stations({QStringLiteral("c"), QStringLiteral("b")});
        }
        model.setInputs(inputs);
        QCOMPARE(resets.size(), reset ? 1 : 0);
        QCOMPARE(changedRows(changes), expectedRows);
        // Only asks whether the page announced a change, not how often, so several changed signals
        // for one update are allowed. A list reset, by contrast, must happen exactly once.
        QCOMPARE(!pageChanges.isEmpty(), pageChanged);
        QCOMPARE(rowLooks(*model.stations()), looks);
        QCOMPARE(model.countText(), QString::number(looks.size()) + QStringLiteral(" 个电台"));
    }

    // Through the central state as the window binds it, with a real player
    // on a local stream: the favourites page, the play queue and the discover
    // page show the playing station as the listener plays from the page,
    // switches station, pauses and takes the heart away.
    void theCentralStatesPlayingStationOnEveryList()
    {
        FakeHttpServer radio;
        TempFolder work;
        radio.route("GET", QStringLiteral("/live.mp3"),
                    FakeResponse::endless(AudioFixtures::toneMp3(work.path(), 2.0), 16000));
        QList<Station> shown;
        // The three addresses differ only in the query, live.mp3?s1 to live.mp3?s3, so a single
        // route serves them all while each station keeps an address of its own.
        for (const char *id : {"s1", "s2", "s3"}) {
            const QString name = QString::fromLatin1(id);
            shown.append(AppStateTesting::station(name, QStringLiteral("电台 ") + name,
                                                  radio.url(QStringLiteral("/live.mp3?") + name).toString()));
        }
        Installation installation;
        // Written to disk before the app state is constructed, so the favourites come in by the
        // normal way of loading them and the page has three rows before anything plays.
        favoritesOf(shown).save(installation.favoritesPath());
        AppState::Collaborators collaborators = installation.collaborators();
        collaborators.stations = shown;
        WatchedPlayer watched = watchedPlayer();
        // Fetched while watched still holds the player, which then moves into the app state. plays
        // needs the engine later to wait for real audio.
        GStreamerAudioEngine &engine = *watched.engine;
        collaborators.audioPlayer = std::move(watched.player);
        AppState state(std::move(collaborators), AppState::Mode::testing);
        MainWindowModel window;
        // Declared last because it connects the state and the window: it is then destroyed first,
        // while both still exist.
        MainWindowStateBinding binding(state, window);
        window.selectSidebarSection(QStringLiteral("favorites"));
        StationBrowsingModel &pages = binding.stationBrowsing();
        StationListModel &favourites = *pages.browser()->stations();
        StationListModel &queue = *pages.playlist()->stations();
        StationListModel &discover = *pages.discover()->stations();
        QCOMPARE(favourites.count(), 3);
        QSignalSpy favouritesResets(&favourites, &QAbstractItemModel::modelReset);

        // Playing once the station's first audio played (it then heads the history).
        const auto plays = [&](const QString &id) {
            return waitUntil([&] {
                return state.queue().selectedStationID() == id && state.isPlaying()
                    && !state.historyStore().entries().isEmpty() && state.historyStore().entries().first().station.id == id;
            }, std::chrono::seconds(60)) && waitForAudio(engine);
        };
        // Builds the expected strings with the suffixes in the same order as rowLooks. A selected
        // station that is paused keeps selected and loses playing.
        const auto looks = [](const QString &selected, bool playing, const QStringList &favourite) {
            QStringList result;
            for (const char *id : {"s1", "s2", "s3"}) {
                const QString name = QString::fromLatin1(id);
                QString look = name;
                if (name == selected)
                    look += playing ? QStringLiteral(" selected playing") : QStringLiteral(" selected");
                if (favourite.contains(name))
                    look += QStringLiteral(" favourite");
                result.append(look);
            }
            return result;
        };
        const QStringList all{QStringLiteral("s1"), QStringLiteral("s2"), QStringLiteral("s3")};

        pages.browser()->selectRow(0);
        QVERIFY(plays(QStringLiteral("s1")));
        QCOMPARE(rowLooks(favourites), looks(QStringLiteral("s1"), true, all));
        QCOMPARE(rowLooks(queue), looks(QStringLiteral("s1"), true, all));
        QCOMPARE(rowLooks(discover), looks(QStringLiteral("s1"), true, all));
        // Starts only now because playing the first station from the page may itself fill the
        // queue. From here on the same three stations stay queued, so a reset would mean the list
        // was made again for nothing.
        QSignalSpy queueResets(&queue, &QAbstractItemModel::modelReset);

        pages.browser()->selectRow(1);
        QVERIFY(plays(QStringLiteral("s2")));
        QCOMPARE(rowLooks(favourites), looks(QStringLiteral("s2"), true, all));
        QCOMPARE(rowLooks(queue), looks(QStringLiteral("s2"), true, all));
        QCOMPARE(rowLooks(discover), looks(QStringLiteral("s2"), true, all));

        state.togglePlayback();
        // Pausing is awaited here, since the player reaches the new state in its own time. The
        // selection stays on s2, and the three lists must drop only the playing look.
        QVERIFY(waitUntil([&] { return !state.isPlaying(); }, std::chrono::seconds(60)));
        QCOMPARE(rowLooks(favourites), looks(QStringLiteral("s2"), false, all));
        QCOMPARE(rowLooks(queue), looks(QStringLiteral("s2"), false, all));
        QCOMPARE(rowLooks(discover), looks(QStringLiteral("s2"), false, all));
        // The stations listed never changed: no list was made again.
        QCOMPARE(favouritesResets.size(), 0);
        QCOMPARE(queueResets.size(), 0);

        // The heart of the selected station: gone from the favourites page,
        // empty on the other lists.
        state.toggleFavorite();
        // The lists react differently to the same change: the favourites page loses a row, while
        // the queue and the discover page keep s2, selected but without its heart. They are read
        // with no wait, so the update must have reached all three when toggleFavorite returns.
        const QStringList kept{QStringLiteral("s1"), QStringLiteral("s3")};
        QCOMPARE(rowLooks(favourites), (QStringList{QStringLiteral("s1 favourite"), QStringLiteral("s3 favourite")}));
        QCOMPARE(pages.browser()->countText(), QStringLiteral("2 个电台"));
        QCOMPARE(rowLooks(queue), looks(QStringLiteral("s2"), false, kept));
        QCOMPARE(rowLooks(discover), looks(QStringLiteral("s2"), false, kept));
    }

    // --- alerts ------------------------------------------------------------------------

    void sleepTimerInput_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<double>("seconds"); // 0: no timer
        // The input is in minutes and the timer takes seconds: 30 becomes 1800, 1.5 becomes 90,
        // and 1e1, which is ten, becomes 600.
        QTest::newRow("30") << "30" << 1800.0;
        QTest::newRow("1.5") << "1.5" << 90.0;
        QTest::newRow("exponent") << "1e1" << 600.0;
        // A full day is still accepted, 1440 * 60 = 86400; half a minute more is refused and not
        // cut down to a day.
        QTest::newRow("a day") << "1440" << 86400.0;
        QTest::newRow("over a day") << "1440.5" << 0.0;
        // The number itself fits in a double, but 60 times it does not and becomes infinity. The
        // limit has to catch that as well as the literal inf below.
        QTest::newRow("1e307") << "1e307" << 0.0;
        QTest::newRow("inf") << "inf" << 0.0;
        // NaN makes any ordering comparison false, so a check that merely rejects values above the
        // limit would let it through.
        QTest::newRow("nan") << "nan" << 0.0;
        QTest::newRow("0") << "0" << 0.0;
        QTest::newRow("-5") << "-5" << 0.0;
        // Spaces on either side are refused, not trimmed away, and a comma does not pass as a
        // decimal point.
        QTest::newRow("leading space") << " 30" << 0.0;
        QTest::newRow("trailing space") << "30 " << 0.0;
        QTest::newRow("letters") << "abc" << 0.0;
        QTest::newRow("comma") << "1,5" << 0.0;
        QTest::newRow("empty") << "" << 0.0;
    }

    void sleepTimerInput()
    {
        QFETCH(QString, input);
        QFETCH(double, seconds);
        QList<double> started;
        MainWindowAlerts::Collaborators collaborators;
        collaborators.startSleepTimer = [&](double value) { started.append(value); };
        MainWindowAlerts alerts(collaborators);
        alerts.presentCustomSleepTimer();
        alerts.setCustomSleepTimerInput(input);
        alerts.confirmCustomSleepTimer();
        // A refused input must not call the timer at all, hence the empty list and not a call with
        // 0.
        QCOMPARE(started, seconds > 0 ? QList<double>{seconds} : QList<double>{});
        // The field is emptied and the dialog closes whether the input was accepted or refused, so
        // the next time it opens nothing is left over.
        QCOMPARE(alerts.customSleepTimerInput(), QString());
        QVERIFY(!alerts.showsCustomSleepTimer());
    }

    void groupEditorAndDeletion()
    {
        QStringList calls;
        // The placeholder text tells "never called" apart from "called with no group", which is a
        // valid outcome after a deletion.
        std::optional<QString> filter = QStringLiteral("unchanged");
        MainWindowAlerts::Collaborators collaborators;
        collaborators.createFavoriteGroup = [&](const QString &name) -> std::optional<FavoriteGroup> {
            calls << QStringLiteral("create:") + name;
            if (name.trimmed().isEmpty())
                return std::nullopt;
            return FavoriteGroup{QStringLiteral("new"), name.trimmed(), {}};
        };
        collaborators.renameFavoriteGroup = [&](const QString &id, const QString &name) {
            calls << QStringLiteral("rename:") + id + QLatin1Char(':') + name;
            // Refuses exactly one name, to play the part of a store that rejects a rename.
            return name != QStringLiteral("Jazz");
        };
        collaborators.deleteFavoriteGroup = [&](const QString &id) { calls << QStringLiteral("delete:") + id; };
        collaborators.selectFavoriteGroup = [&](const std::optional<QString> &id) { filter = id; };
        MainWindowAlerts alerts(collaborators);

        QVERIFY(!alerts.showsAnyAlert());
        alerts.beginCreatingFavoriteGroup();
        QVERIFY(alerts.showsGroupEditor());
        QVERIFY(alerts.showsAnyAlert());
        QCOMPARE(alerts.groupEditorTitle(), QStringLiteral("新增分组"));
        QCOMPARE(alerts.groupEditorConfirmTitle(), QStringLiteral("新增"));
        alerts.setGroupNameDraft(QStringLiteral("   "));
        QVERIFY(!alerts.canCommitGroupEditor());
        alerts.setGroupNameDraft(QStringLiteral(" Rock "));
        QVERIFY(alerts.canCommitGroupEditor());
        alerts.commitGroupEditor();
        // The spaces around Rock arrive untouched, so trimming is left to the receiver. takeFirst
        // also empties the record, so each later check sees only the calls made since the previous
        // one.
        QCOMPARE(calls.takeFirst(), QStringLiteral("create: Rock "));
        // The filter moves to the id the store returned, so a newly created group is the one
        // shown.
        QCOMPARE(filter, std::optional<QString>(QStringLiteral("new")));
        QVERIFY(!alerts.showsGroupEditor());

        const FavoriteGroup rock{QStringLiteral("g1"), QStringLiteral("Rock"), {}};
        alerts.beginRenamingFavoriteGroup(rock);
        QCOMPARE(alerts.groupNameDraft(), QStringLiteral("Rock"));
        QCOMPARE(alerts.groupEditorTitle(), QStringLiteral("重命名分组"));
        QCOMPARE(alerts.groupEditorConfirmTitle(), QStringLiteral("保存"));
        alerts.setGroupNameDraft(QStringLiteral("Jazz"));
        // Creating the group set the filter to new, so the placeholder is put back to show that
        // renaming leaves the filter alone.
        filter = QStringLiteral("unchanged");
        alerts.commitGroupEditor();
        QCOMPARE(calls.takeFirst(), QStringLiteral("rename:g1:Jazz"));
        QCOMPARE(filter, std::optional<QString>(QStringLiteral("unchanged")));
        // The editor closes even though the store turned the name down, so a refused rename is not
        // kept open for another try.
        QVERIFY(!alerts.showsGroupEditor());

        alerts.requestFavoriteGroupDeletion(rock);
        QCOMPARE(alerts.groupDeletionButtonTitle(), QStringLiteral("删除「Rock」"));
        alerts.confirmGroupDeletion();
        QCOMPARE(calls.takeFirst(), QStringLiteral("delete:g1"));
        // Deleting ends with no group selected, so the page is not left on a filter whose group
        // has just gone.
        QCOMPARE(filter, std::nullopt);
        QVERIFY(!alerts.showsGroupDeletion());
        QVERIFY(!alerts.showsAnyAlert());
    }

    void noticesShowOneAtATimeAndClearTheirState()
    {
        QList<MainWindowAlerts::NoticeKind> cleared;
        MainWindowAlerts::Collaborators collaborators;
        collaborators.clearNotice = [&](MainWindowAlerts::NoticeKind kind) { cleared.append(kind); };
        MainWindowAlerts alerts(collaborators);
        QVERIFY(!alerts.showsNotice());
        // With nothing to show, the title still has a text of its own, so ask showsNotice and not
        // the title whether a notice is up.
        QCOMPARE(alerts.noticeTitle(), QStringLiteral("音乐收藏结果"));
        alerts.setMusicLibraryActionResult(MainWindowAlerts::Notice{QStringLiteral("已添加到我喜欢"), QStringLiteral("晴天")});
        alerts.setNotice(MainWindowAlerts::NoticeKind::netEaseIntegrationIssue, QStringLiteral("请重新登录"));
        // The integration issue was set second and is shown first, so the kind decides the order
        // and not the time of setting. It is given only a message; the title comes from its kind.
        QCOMPARE(alerts.noticeTitle(), QStringLiteral("网易云音乐暂不可用"));
        QVERIFY(alerts.showsAnyAlert());
        QCOMPARE(alerts.noticeMessage(), QStringLiteral("请重新登录"));
        alerts.setLibraryNotice(MainWindowAlerts::Notice{QStringLiteral("收藏保存失败"), QStringLiteral("磁盘已满")});
        // Takes away just the notice on view, and the next one moves up by itself. The library
        // notice set in between did not displace it and comes last.
        alerts.dismissNotice();
        QCOMPARE(alerts.noticeTitle(), QStringLiteral("已添加到我喜欢"));
        alerts.dismissNotice();
        QCOMPARE(alerts.noticeTitle(), QStringLiteral("收藏保存失败"));
        QCOMPARE(alerts.noticeMessage(), QStringLiteral("磁盘已满"));
        alerts.dismissNotice();
        QVERIFY(!alerts.showsNotice());
        QVERIFY(!alerts.showsAnyAlert());
        // Each dismissal reports the kind that was on view, once and in the order shown, so the
        // owner can clear the matching state and the same notice does not come back.
        QCOMPARE(cleared, (QList<MainWindowAlerts::NoticeKind>{MainWindowAlerts::NoticeKind::netEaseIntegrationIssue,
                                                              MainWindowAlerts::NoticeKind::musicLibraryActionResult,
                                                              MainWindowAlerts::NoticeKind::libraryNotice}));
    }
};

// The class uses Q_OBJECT inside a .cpp file, so the code moc generates for it has to be included
// here, after the class definition. Without that include the slots would have no meta-object and
// the test would not link.
ORVANE_TEST_MAIN(StationBrowsingModelsTest)
#include "tst_stationbrowsingmodels.moc"
