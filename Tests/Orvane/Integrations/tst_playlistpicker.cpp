// The playlist pickers: what a picker state shows as a table (loading before
// an error, locked rows, the owner, "0 首", rows disabled while any platform
// action runs), then both overlays in the real main window on a central
// state whose product client talks to the fake integration server: choosing
// a playlist, refreshing, a load failure, closing, and both pickers at once.
// Screenshots under <build>/screenshots (platform-picker-*.png).

#include "Orvane/Integrations/IntegrationTestSupport.h"
#include "Support/XcbTestMain.h"

#include "Orvane/ViewModels/RecognitionActionsFakes.h"
#include "Platform/RecordingDesktopServices.h"
#include "Support/AccountViewsWindow.h"

#include "Design/NeonColors.h"
#include "ViewModels/PlaylistPickerModel.h"
#include "ViewModels/RecognitionPlatformActions.h"

#include <QQuickStyle>

using namespace IntegrationTesting;
using namespace TestSupport;

// QTest columns travel through QVariant, so the state needs a metatype before addColumn and QFETCH
// can use it. The macro specialises a Qt template and therefore has to stand outside the unnamed
// namespace below.
Q_DECLARE_METATYPE(NetEasePlaylistPickerState)

namespace {

// The owner has two blank forms that the table uses on purpose: std::nullopt for no owner given,
// and an engaged but empty QString. Both are expected to end up as an empty owner field.
NetEasePlaylistSummary summary(const QString &id, const QString &name, bool canAdd, qint64 count,
                               std::optional<QString> owner)
{
    NetEasePlaylistSummary playlist;
    playlist.id = id;
    playlist.name = name;
    playlist.canAdd = canAdd;
    playlist.trackCount = count;
    playlist.ownerName = std::move(owner);
    return playlist;
}

// Title and artist are fixed, which is why whatAPickerShows can expect the same song line for
// every table row. An error of std::nullopt means that no load has failed; loading and error may
// be set together, as the first table row does.
NetEasePlaylistPickerState pickerState(QList<NetEasePlaylistSummary> playlists, bool loading = false,
                                       std::optional<QString> error = std::nullopt)
{
    NetEasePlaylistPickerState state;
    state.title = QStringLiteral("晴天");
    state.artist = QStringLiteral("周杰伦");
    state.playlists = std::move(playlists);
    state.isLoading = loading;
    state.errorMessage = std::move(error);
    return state;
}

// Turns the enum into text so that the table can hold plain strings and a failed comparison prints
// a readable word. A value outside the three enumerators falls through the switch and gives an
// empty string, which matches no table row.
QString kindName(PlaylistPickerContent::Kind kind)
{
    switch (kind) {
    case PlaylistPickerContent::Kind::loading: return QStringLiteral("loading");
    case PlaylistPickerContent::Kind::error: return QStringLiteral("error");
    case PlaylistPickerContent::Kind::list: return QStringLiteral("list");
    }
    return QString();
}

// The real main window over a central state on the fake integration server.
struct Window : Harness, AccountViewsWindow
{
    // Bases are constructed in the order they are listed, so Harness has already built the state
    // when it is dereferenced here. Swapping the two bases would hand over a state that does not
    // exist yet. Destruction runs the other way round: the window part goes first, while the state
    // is still alive.
    Window() : AccountViewsWindow(*state) {}

    // The picker's overlay once it is shown.
    QQuickItem *overlay(const QString &logo) { return shown(QStringLiteral("playlistPickerOverlay_") + logo); }
    // Polls by object name until the lookup finds nothing. The tests see the picker state vanish
    // at once after a click on close, but give the overlay time to follow. The result is false if
    // it is still there when waiting ends.
    bool gone(const QString &logo) const
    {
        return waitUntil([&] { return item(QStringLiteral("playlistPickerOverlay_") + logo) == nullptr; });
    }
};

// Both platforms are given this same list. The second entry carries two checks at once, a name too
// long for the row and a count of zero, while the first and third are the ones the tests choose.
// Changing an id or the order breaks the lookups by row name and the uses of rows.first().
QJsonArray playlists()
{
    return QJsonArray{FakeIntegrationServer::playlist(QStringLiteral("pl-1"), QStringLiteral("我喜欢的音乐"), true, 128),
                      FakeIntegrationServer::playlist(QStringLiteral("pl-2"),
                                                      QStringLiteral("一个很长很长很长很长很长很长很长很长的歌单名字，装不下"),
                                                      true, 0),
                      FakeIntegrationServer::playlist(QStringLiteral("pl-3"), QStringLiteral("通勤路上"), true, 12)};
}

} // namespace

class PlaylistPickerTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // QtTest skips the test functions when initTestCase fails, so a run on another platform
        // plugin stops here rather than failing later at clicks and screenshots.
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        // Qt Quick Controls fixes its style when its first QML is loaded, so this has to come
        // before any test builds a Window.
        QQuickStyle::setStyle(QStringLiteral("Basic"));
        // Set before any test creates a Harness or a Window. In GStreamer terms, fakesink throws
        // its data away and sync=true makes it keep pace with the clock.
        qputenv("ORVANE_AUDIO_SINK", "fakesink sync=true");
    }

    void whatAPickerShows_data()
    {
        QTest::addColumn<NetEasePlaylistPickerState>("state");
        QTest::addColumn<QString>("loadingPlatform");
        QTest::addColumn<QString>("adding");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QStringList>("rows"); // id|count|owner|enabled|adding|help|mark

        // Covers two edge cases together: a count of zero, which must still read "0 首", and no
        // owner at all.
        const auto mine = summary(QStringLiteral("a"), QStringLiteral("我喜欢"), true, 0, std::nullopt);
        const auto owned = summary(QStringLiteral("b"), QStringLiteral("通勤"), true, 12, QStringLiteral("小明"));
        const auto emptyOwner = summary(QStringLiteral("c"), QStringLiteral("空"), true, 3, QString());
        const auto locked = summary(QStringLiteral("d"), QStringLiteral("别人的"), false, 7, QStringLiteral("阿花"));

        // Playlist, error and loading flag are all set, yet only the kind "loading" may come out:
        // the error text and the rows are both expected to be empty.
        QTest::newRow("loading wins over an error")
            << pickerState({mine}, true, QStringLiteral("读取失败")) << "" << "" << "loading" << "" << QStringList();
        QTest::newRow("the error verbatim, no list")
            << pickerState({mine}, false, QStringLiteral("网易云歌单读取失败：网络连接失败")) << "" << ""
            << "error" << "网易云歌单读取失败：网络连接失败" << QStringList();
        QTest::newRow("no playlists: an empty list") << pickerState({}) << "" << "" << "list" << "" << QStringList();
        // Traced for the first playlist: count 0 gives "0 首", the missing owner leaves two bars
        // side by side, it can be added to and nothing is busy, so enabled is 1 and adding is 0.
        // The mark is empty, hence the bar at the end. The last playlist has canAdd false, which
        // turns enabled to 0 and changes both help and mark.
        QTest::newRow("counts, owners, locked rows")
            << pickerState({mine, owned, emptyOwner, locked}) << "" << "" << "list" << ""
            << QStringList{QStringLiteral("a|0 首||1|0|收藏到 我喜欢|"), QStringLiteral("b|12 首|小明|1|0|收藏到 通勤|"),
                           QStringLiteral("c|3 首||1|0|收藏到 空|"), QStringLiteral("d|7 首|阿花|0|0|这个歌单不可写入|不可写入")};
        // The busy platform is "qq" and no playlist is being added to. The first row drops from
        // enabled 1 to 0 but keeps its ordinary help text; only a playlist that cannot be written
        // to gets the other wording.
        QTest::newRow("any platform action disables every row")
            << pickerState({mine, locked}) << "qq" << "" << "list" << ""
            << QStringList{QStringLiteral("a|0 首||0|0|收藏到 我喜欢|"), QStringLiteral("d|7 首|阿花|0|0|这个歌单不可写入|不可写入")};
        // The adding flag belongs to one row while the disabling covers them all: "a" ends in 0
        // and 0, "b" in 0 and 1.
        QTest::newRow("the playlist being added to")
            << pickerState({mine, owned}) << "netease" << "b" << "list" << ""
            << QStringList{QStringLiteral("a|0 首||0|0|收藏到 我喜欢|"), QStringLiteral("b|12 首|小明|0|1|收藏到 通勤|")};
    }

    void whatAPickerShows()
    {
        QFETCH(NetEasePlaylistPickerState, state);
        QFETCH(QString, loadingPlatform);
        QFETCH(QString, adding);
        QFETCH(QString, kind);
        QFETCH(QString, error);
        QFETCH(QStringList, rows);

        // The table writes "nobody is adding" as an empty string. It has to become std::nullopt
        // here, because an engaged empty string would be a playlist id.
        const PlaylistPickerContent content = PlaylistPickerContent::make(
            state, loadingPlatform, adding.isEmpty() ? std::nullopt : std::optional<QString>(adding));
        QCOMPARE(kindName(content.kind), kind);
        QCOMPARE(content.songLine, QStringLiteral("晴天 · 周杰伦"));
        QCOMPARE(content.errorMessage, error);
        QStringList shown;
        // Each row is flattened into one string in the order given beside the "rows" column, with
        // booleans as 0 or 1. The last field is worked out here from canAdd, so it checks that
        // flag and not a text taken from the row. Comparing the whole list then also checks the
        // number of rows and their order.
        for (const PlaylistPickerRow &row : content.rows)
            shown << QStringList{row.id, row.trackCountText, row.ownerName, QString::number(row.enabled),
                                 QString::number(row.isAdding), row.help,
                                 row.canAdd ? QString() : QStringLiteral("不可写入")}
                         .join(u'|');
        QCOMPARE(shown, rows);
    }

    // The twins differ only by their table.
    void theTwins()
    {
        const PlaylistPickerTwin &netEase = PlaylistPickerTwin::netEase();
        const PlaylistPickerTwin &qq = PlaylistPickerTwin::qqMusic();
        // The higher z puts QQ Music on top when both pickers are open, which the window test
        // relies on when it closes them.
        QCOMPARE(netEase.z, 116);
        QCOMPARE(qq.z, 117);
        QCOMPARE(netEase.title, QStringLiteral("选择网易云歌单"));
        QCOMPARE(qq.title, QStringLiteral("选择 QQ 音乐歌单"));
        QCOMPARE(netEase.refreshHelp, QStringLiteral("刷新网易云歌单"));
        QCOMPARE(qq.refreshHelp, QStringLiteral("刷新 QQ 音乐歌单"));
        QCOMPARE(netEase.loadingText, QStringLiteral("正在读取网易云歌单..."));
        QCOMPARE(qq.loadingText, QStringLiteral("正在读取 QQ 音乐歌单..."));
        QCOMPARE(netEase.logoName, QStringLiteral("NetEaseLogo"));
        QCOMPARE(qq.logoName, QStringLiteral("QQMusicLogo"));
        QCOMPARE(netEase.glowColor, NeonColors::palette().red);
        QCOMPARE(qq.glowColor, NeonColors::palette().mint);
        QCOMPARE(qq.logoColor, NeonColors::palette().mint);
        // These keys are the same strings that name the busy platform: whatAPickerShows passes
        // them as loadingPlatform, and the busy slot test reads "netease" back from the actions.
        QCOMPARE(netEase.platform, QStringLiteral("netease"));
        QCOMPARE(qq.platform, QStringLiteral("qq"));
    }

    // With the result card's platform actions the pickers share their one
    // busy slot: a playlist add there disables both pickers' rows, and a
    // choice meanwhile does nothing.
    void thePickersShareTheResultCardsBusySlot()
    {
        Harness harness;
        AppState &state = *harness.state;
        const QString id = harness.installationID();
        // Accounts and playlists have to be on the server before the two prepare calls, since
        // those fetch the lists. runTask sees each call through, so both pickers have their rows
        // by the time the models below are asked for them.
        harness.server.setLinked(Platform::netease, id, true);
        harness.server.setLinked(Platform::qqmusic, id, true);
        harness.server.setPlaylists(Platform::netease, id, playlists());
        harness.server.setPlaylists(Platform::qqmusic, id, playlists());
        runTask(state.prepareNetEasePlaylistSelection(QStringLiteral("晴天"), QStringLiteral("周杰伦"), std::nullopt));
        runTask(state.prepareQQMusicPlaylistSelection(QStringLiteral("晴天"), QStringLiteral("周杰伦"), std::nullopt));

        // The fake library records a call and leaves it open until finishAll(). That makes the
        // busy period last as long as the checks need. The pointer is kept here as well as in the
        // collaborators so the test can inspect and finish the calls.
        auto library = std::make_shared<RecognitionActionsTesting::FakeLibrary>();
        RecognitionPlatformActions::Collaborators collaborators;
        collaborators.lookups = std::make_shared<RecognitionActionsTesting::FakeLookups>();
        collaborators.desktop = std::make_shared<RecordingDesktopServices>();
        collaborators.library = library;
        RecognitionPlatformActions actions(collaborators);
        // Declared after the actions, whose address it receives on the next line. Locals are
        // destroyed in reverse order, so the views go before the actions they point to.
        AccountViewsModel views(state);
        views.setPlatformActions(&actions);
        PlaylistPickerModel *netEase = views.netEasePlaylistPicker();
        PlaylistPickerModel *qq = views.qqMusicPlaylistPicker();

        // With platform actions set, a choice goes to their library instead of to the fake server.
        // The picker only has to show the outcome: "pl-1" is the first row, so rows.first() is the
        // one that must report adding.
        netEase->choose(QStringLiteral("pl-1"));
        QCOMPARE(library->calls.size(), 1);
        QCOMPARE(library->calls.first()->operation, QStringLiteral("netEaseSelected:pl-1"));
        QCOMPARE(actions.loadingMusicPlatformName(), QStringLiteral("netease"));
        QVERIFY(netEase->content()->rows.first().isAdding);
        for (const PlaylistPickerModel *picker : {netEase, qq}) {
            for (const PlaylistPickerRow &row : picker->content()->rows)
                QVERIFY2(!row.enabled, qPrintable(row.id));
        }
        // This call goes straight to the model, past any disabled row on screen. The count staying
        // at 1 shows that the busy slot itself refuses the choice, even from the other platform's
        // picker.
        qq->choose(QStringLiteral("pl-3"));
        QCOMPARE(library->calls.size(), 1);

        library->finishAll();
        // Finishing a call does not free the slot in the same step, so its name is polled until
        // empty. Only then do the rows recover, and the choice refused above now reaches the
        // library.
        QVERIFY(waitUntil([&] { return actions.loadingMusicPlatformName().isEmpty(); }));
        QVERIFY(!netEase->content()->rows.first().isAdding);
        QVERIFY(qq->content()->rows.first().enabled);
        qq->choose(QStringLiteral("pl-3"));
        QCOMPARE(library->calls.last()->operation, QStringLiteral("qqMusicSelected:pl-3"));
    }

    // Choose, refresh, a failed load, both pickers stacked, close; the
    // backdrop takes clicks without acting.
    void thePickersInTheWindow()
    {
        Window w;
        QVERIFY(w.window);
        QVERIFY(QTest::qWaitForWindowExposed(w.window));
        AppState &state = *w.state;
        const QString id = w.installationID();
        w.server.setLinked(Platform::netease, id, true);
        w.server.setLinked(Platform::qqmusic, id, true);
        w.server.setPlaylists(Platform::netease, id, playlists());
        w.server.setPlaylists(Platform::qqmusic, id, playlists());

        // The last argument is the song's id on the platform. It comes back in the recorded
        // addition further down as "pl-3@186016", which ties the playlist to the right song.
        runTask(state.prepareNetEasePlaylistSelection(QStringLiteral("晴天"), QStringLiteral("周杰伦"),
                                                      QStringLiteral("186016")));
        QQuickItem *netEase = w.overlay(QStringLiteral("NetEaseLogo"));
        QVERIFY(netEase);
        QCOMPARE(netEase->z(), 116.0);
        QQuickItem *panel = w.inside(netEase, QStringLiteral("playlistPickerPanel"));
        QVERIFY(w.still(panel));
        QCOMPARE(panel->width(), 420.0);
        QCOMPARE(w.inside(netEase, QStringLiteral("pickerTitle"))->property("text").toString(),
                 QStringLiteral("选择网易云歌单"));
        QCOMPARE(w.inside(netEase, QStringLiteral("pickerSongLine"))->property("text").toString(),
                 QStringLiteral("晴天 · 周杰伦"));
        QQuickItem *zeroRow = w.inside(netEase, QStringLiteral("pickerRow_pl-2"));
        QVERIFY(zeroRow);
        QCOMPARE(w.inside(zeroRow, QStringLiteral("pickerRowCount"))->property("text").toString(),
                 QStringLiteral("0 首"));
        QQuickItem *longName = w.inside(zeroRow, QStringLiteral("pickerRowName"));
        QVERIFY(longName->property("truncated").toBool());
        QVERIFY(w.shoot(QStringLiteral("platform-picker-netease")));

        // The backdrop: a click there changes nothing.
        QTest::mouseClick(w.window, Qt::LeftButton, Qt::NoModifier, QPoint(30, 30));
        // The click lands outside the panel. A picker that is still open shows the backdrop does
        // not dismiss, and an unchanged section shows the click did not reach the main window
        // underneath.
        QVERIFY(state.netEasePlaylistPickerState());
        QCOMPARE(w.model.selectedSectionName(), QStringLiteral("discover"));

        // Choosing: the row spins and every row is disabled until the add ends.
        const QString addPath = FakeIntegrationServer::path(Platform::netease, QStringLiteral("playlist/add"));
        // The hold is placed before the click. Otherwise the server could answer at once and the
        // adding state would be over before it could be checked. Once the request has arrived, the
        // row stays busy until release().
        FakeIntegrationServer::Hold add = w.server.hold("POST", addPath);
        QVERIFY(w.click(w.inside(netEase, QStringLiteral("pickerRow_pl-3"))));
        QVERIFY(add.waitUntilArrived());
        PlaylistPickerModel *netEasePicker = w.views->netEasePlaylistPicker();
        QCOMPARE(netEasePicker->addingID(), std::optional<QString>(QStringLiteral("pl-3")));
        QVERIFY(w.settle());
        QQuickItem *adding = w.inside(w.inside(netEase, QStringLiteral("pickerRow_pl-3")), QStringLiteral("pickerRowAdding"));
        QVERIFY(adding);
        // The progress indicator really draws, in the picker's cyan.
        QVERIFY(pixelsNear(w.window->grabWindow(), adding, NeonColors::palette().cyan) > 0);
        QVERIFY(!w.inside(netEase, QStringLiteral("pickerRow_pl-1"))->isEnabled());
        QVERIFY(w.shoot(QStringLiteral("platform-picker-adding")));
        // A second choice meanwhile does nothing.
        netEasePicker->choose(QStringLiteral("pl-1"));
        add.release();
        QVERIFY(waitUntil([&] { return !netEasePicker->addingID(); }));
        QCOMPARE(w.server.additions(Platform::netease, id), QStringList{QStringLiteral("pl-3@186016")});

        // Both at once: QQ Music above NetEase.
        runTask(state.prepareNetEasePlaylistSelection(QStringLiteral("晴天"), QStringLiteral("周杰伦"),
                                                      QStringLiteral("186016")));
        runTask(state.prepareQQMusicPlaylistSelection(QStringLiteral("晴天"), QStringLiteral("周杰伦"),
                                                      QStringLiteral("0039MnYb0qxYhV")));
        // Looked up afresh, because an add and a new prepare have run since the pointer was first
        // taken and the old item need not be the one on screen.
        netEase = w.overlay(QStringLiteral("NetEaseLogo"));
        QQuickItem *qq = w.overlay(QStringLiteral("QQMusicLogo"));
        QVERIFY(netEase && qq);
        QCOMPARE(qq->z(), 117.0);
        QVERIFY(qq->z() > netEase->z());
        QVERIFY(w.still(w.inside(qq, QStringLiteral("playlistPickerPanel"))));
        QCOMPARE(w.inside(qq, QStringLiteral("pickerTitle"))->property("text").toString(),
                 QStringLiteral("选择 QQ 音乐歌单"));
        QVERIFY(w.shoot(QStringLiteral("platform-pickers-stacked")));

        // Refreshing the QQ Music picker: the loading row, then the list again.
        const QString listPath = FakeIntegrationServer::path(Platform::qqmusic, QStringLiteral("playlists"));
        // Holding the list request keeps the picker in its loading state, long enough to see the
        // loading row, its text and the disabled refresh button. The list may only be awaited
        // after the release.
        FakeIntegrationServer::Hold list = w.server.hold("GET", listPath);
        QVERIFY(w.click(w.inside(qq, QStringLiteral("pickerRefreshButton"))));
        QVERIFY(list.waitUntilArrived());
        QVERIFY(waitUntil([&] { return w.inside(qq, QStringLiteral("pickerLoading")) != nullptr; }));
        QCOMPARE(w.inside(qq, QStringLiteral("pickerLoadingText"))->property("text").toString(),
                 QStringLiteral("正在读取 QQ 音乐歌单..."));
        QVERIFY(!w.inside(qq, QStringLiteral("pickerRefreshButton"))->isEnabled());
        QVERIFY(w.shoot(QStringLiteral("platform-picker-loading")));
        list.release();
        QVERIFY(waitUntil([&] { return w.inside(qq, QStringLiteral("pickerList")) != nullptr; }));

        // A failed load: the server's failure in the gold box, no list.
        w.server.http().enqueue("GET", listPath, FakeResponse::json("{\"message\":\"维护中\"}", 500));
        QVERIFY(w.click(w.inside(qq, QStringLiteral("pickerRefreshButton"))));
        QVERIFY(waitUntil([&] { return w.inside(qq, QStringLiteral("pickerError")) != nullptr; }));
        QCOMPARE(w.inside(qq, QStringLiteral("pickerErrorText"))->property("text").toString(),
                 *state.qqMusicPlaylistPickerState()->errorMessage);
        // The previous refresh had loaded a list successfully, so this also checks that a failure
        // replaces rows which were already on screen.
        QVERIFY(!w.inside(qq, QStringLiteral("pickerList")));
        QVERIFY(w.shoot(QStringLiteral("platform-picker-error")));

        // Closing each: the state goes, the overlay with it.
        QVERIFY(w.click(w.inside(qq, QStringLiteral("pickerCloseButton"))));
        QVERIFY(!state.qqMusicPlaylistPickerState());
        QVERIFY(w.gone(QStringLiteral("QQMusicLogo")));
        QVERIFY(w.click(w.inside(netEase, QStringLiteral("pickerCloseButton"))));
        QVERIFY(!state.netEasePlaylistPickerState());
        QVERIFY(w.gone(QStringLiteral("NetEaseLogo")));
        // Comes last so that QML warnings from the whole run count, including those raised while
        // the overlays are torn down. The joined text appears in the failure message.
        QVERIFY2(w.warnings.isEmpty(), qPrintable(w.warnings.join(u'\n')));
    }
};

ORVANE_XCB_TEST_MAIN(PlaylistPickerTest)
#include "tst_playlistpicker.moc"
