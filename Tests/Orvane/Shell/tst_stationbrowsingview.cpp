// The station pages in the real main window on the X display: the discover
// page against a fake directory on 127.0.0.1 (province lists, layouts, a
// replaced load, a stopped server and the play queue), the search page, the
// favourite groups driven through their widgets with the favourites file
// checked after each step, the central state's notices against a fake product
// server, and the sleep-timer alert and play-queue sheet the player opens.
// Screenshots of every page go to <build>/screenshots.

#include "Support/FrameCounter.h"
#include "App/MainWindowHost.h"
#include "State/UpdateCheck.h"
#include "Menubar/StatusBarController.h"
#include "Menubar/StatusBarTray.h"
#include "Orvane/State/AppStateTestSupport.h"
#include "ViewModels/MainWindowModel.h"
#include "ViewModels/MainWindowStateBinding.h"
#include "ViewModels/StationBrowsingModel.h"

#include "Support/FakeHttpServer.h"
#include "Support/FakeIntegrationServer.h"
#include "Support/QuickItems.h"
#include "Support/RunTask.h"
#include "Support/TestMain.h"

#include <QGuiApplication>
#include <QJsonArray>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QtTest>

using namespace TestSupport;
using namespace AppStateTesting;

namespace {

// The tests here build an installation folder and one or more fake servers, construct a Window
// over them, and drive the real QML items by object name with synthesized clicks, keys and drags.
// Window joins the application state, the window model and the binding between them, so an action
// travels from item to model to state, and results are read back from the items, the state or the
// saved favourites file. Because the interface answers asynchronously, checks of its effects poll
// with waitUntil rather than read once. Files and fake answers that a start-up depends on must be
// in place before the Window is constructed.
QString statePath(const QString &state)
{
    return QStringLiteral("/json/stations/bystate/") + state;
}

// Member order matters. The binding takes references to state and model, so both are built before
// it, and the engine comes last of the objects so that it is destroyed first, while the objects
// its QML uses still exist. The raw window pointer is never deleted here.
struct Window
{
    AppState state;
    MainWindowModel model;
    MainWindowStateBinding binding{state, model};
    QQmlApplicationEngine engine;
    QQuickWindow *window = nullptr;

    // Static because it runs in the constructor's initializer list, before the state it feeds
    // exists. A null clock or an empty path means no override, so the installation's own value
    // stays.
    static AppState::Collaborators collaborators(const Installation &installation, const FakeHttpServer &directory,
                                                 const QString &productServer, std::shared_ptr<const Clock> clock,
                                                 const QString &favoritesPath)
    {
        AppState::Collaborators made = installation.collaborators(productServer, directoryOn(directory));
        if (clock)
            made.clock = std::move(clock);
        if (!favoritesPath.isEmpty())
            made.favoritesURL = favoritesPath;
        return made;
    }

    // `favoritesPath`: the favourites file, when not the installation's.
    Window(const Installation &installation, const FakeHttpServer &directory,
           const QString &productServer = QStringLiteral("http://127.0.0.1:9"),
           std::shared_ptr<const Clock> clock = nullptr, const QString &favoritesPath = QString())
        : state(collaborators(installation, directory, productServer, std::move(clock), favoritesPath),
                AppState::Mode::testing)
    {
        // The browsing model's province directory is set separately from the state's
        // collaborators. It happens before the QML loads, so a province picked on the page goes to
        // the fake server.
        binding.stationBrowsing().setProvinceDirectory(
            RadioBrowserService(QUrl(directory.baseUrl()), std::make_shared<NetworkRadioBrowserHTTPClient>()));
        // A failed load leaves the pointer null, and the lookup helpers use it unchecked, which is
        // why each test verifies w.window right after construction. The binding hears that the
        // window appeared only once it is really exposed.
        window = MainWindowHost::load(engine, model);
        if (window && QTest::qWaitForWindowExposed(window))
            binding.windowAppeared();
    }

    // Searches the item tree afresh on every call and gives null when no visible item has the
    // name. Waits therefore call it again each time instead of holding a pointer that a page
    // change could leave dangling.
    QQuickItem *item(const QString &name) { return findVisibleItem(window->contentItem(), name); }

    // The keys go to whatever item has the focus, so the caller must make sure that the right
    // field holds it. Only Latin-1 text can be typed, because toLatin1 turns other characters into
    // a zero.
    void type(const QString &text)
    {
        for (const QChar c : text)
            QTest::keyClick(window, c.toLatin1());
    }

    // A missing item reads as an empty string, so a wait for a given text can start before the
    // item exists. An empty result does not prove that the item is there.
    QString text(const QString &name)
    {
        QQuickItem *found = item(name);
        return found ? found->property("text").toString() : QString();
    }

    // An idle window draws nothing, so a redraw is requested first. The counter must exist before
    // that request, or the frame could pass uncounted.
    bool nextFrame()
    {
        TestSupport::FrameCounter frames(window);
        window->update();
        return waitUntil([&] { return !frames.isEmpty(); });
    }

    // A failed QVERIFY in a helper like this one records the failure but returns only from the
    // helper, so the calling test runs on to its next statement.
    void clickItem(QQuickItem *target, Qt::MouseButton button = Qt::LeftButton)
    {
        QVERIFY(target);
        // Pending layout changes are applied by the time a frame has been drawn, so the centre
        // below is taken from the item's settled place.
        QVERIFY(nextFrame());
        // Scene coordinates are the window's own. An item of 100 by 40 at (300, 200) in the scene
        // is clicked at (350, 220).
        const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QTest::mouseClick(window, button, Qt::NoModifier, centre.toPoint());
    }

    // Checks the lookup itself before handing over to clickItem, so that a failure message carries
    // the object name that was not found.
    void click(const QString &name, Qt::MouseButton button = Qt::LeftButton)
    {
        QQuickItem *target = item(name);
        QVERIFY2(target, qPrintable(name));
        clickItem(target, button);
    }

    // The visible items with that name, in tree order.
    QList<QQuickItem *> items(const QString &name)
    {
        QList<QQuickItem *> found;
        // Held in a std::function because the lambda has to call itself. The walk is depth first
        // with parents before children, which gives callers an order they can index into.
        std::function<void(QQuickItem *)> walk = [&](QQuickItem *node) {
            // A hidden node ends the walk for its whole subtree. Items that are merely scrolled
            // out of sight or fully transparent still count as visible.
            if (!node->isVisible())
                return;
            if (node->objectName() == name)
                found.append(node);
            for (QQuickItem *child : node->childItems())
                walk(child);
        };
        walk(window->contentItem());
        return found;
    }

    // The visible item with that name whose title item shows `title` and
    // whose centre lies inside the page's scroller, if any.
    QQuickItem *shownItem(const QString &name, const QString &titleName, const QString &title)
    {
        QQuickItem *scroller = item(QStringLiteral("pageScroller"));
        if (!scroller)
            return nullptr;
        // Lists may build items somewhat beyond the visible part, and a click on one of those
        // would miss it. The position test below leaves them out.
        for (QQuickItem *found : items(name)) {
            // Measured in the scroller's own coordinates, so scrolling is already accounted for.
            // In a scroller 600 high, a 60-high row at y 580 has its centre at 610 and is skipped,
            // while one at y 560 has it at 590 and is taken.
            const QPointF centre = found->mapToItem(scroller, QPointF(found->width() / 2, found->height() / 2));
            QQuickItem *label = findVisibleItem(found, titleName);
            if (label && label->property("text").toString() == title && centre.y() > 0
                && centre.y() < scroller->height())
                return found;
        }
        return nullptr;
    }

    // Scrolls the page to its end; false when it has nothing to scroll.
    bool scrollToEnd()
    {
        QQuickItem *scroller = item(QStringLiteral("pageScroller"));
        if (!scroller)
            return false;
        // The largest offset that still fills the view: content 9000 high in a scroller of 600
        // ends at 8400. Content shorter than the scroller makes this negative, which is reported
        // as false.
        const qreal end = scroller->property("contentHeight").toReal() - scroller->height();
        // Sets the position directly, without wheel or drag events. The items for the new place
        // may appear only later, so callers wait for the one they need.
        scroller->setProperty("contentY", end);
        return end > 0;
    }

    // Drags with the left button from the middle of one item onto another, in
    // ten steps of one frame each.
    void dragOnto(QQuickItem *moved, QQuickItem *target)
    {
        QVERIFY(moved && target);
        QVERIFY(nextFrame());
        // The grab point is 200 pixels in from the left edge at half height, so both items have to
        // be wider than that. Both points are taken before the press, because rows may move while
        // the drag is under way.
        const QPoint from = moved->mapToScene(QPointF(200, moved->height() / 2)).toPoint();
        const QPoint to = target->mapToScene(QPointF(200, target->height() / 2)).toPoint();
        QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, from);
        // Moves in small steps because a single jump would give the drag handling no intermediate
        // positions to follow. Going from y 100 to 220 visits 112, 124 and so on, and the tenth
        // step lands exactly on the target since the multiplication comes before the division.
        for (int step = 1; step <= 10; ++step) {
            QTest::mouseMove(window, from + (to - from) * step / 10);
            QVERIFY(nextFrame());
        }
        QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, to);
    }

    // Clicks the menu entry with that text in the open menu.
    void clickMenuEntry(const QString &text)
    {
        // The menu was opened by a click just before, so a frame passes to let its entries enter
        // the scene before the tree is searched.
        QVERIFY(nextFrame());
        QQuickItem *entry = nullptr;
        std::function<void(QQuickItem *)> walk = [&](QQuickItem *node) {
            if (entry || !node->isVisible())
                return;
            // Entries are recognised by type and text, not by object name. The type test keeps
            // other items with the same text apart, such as the chip of a group called Rock from
            // the menu entry Rock. Derived types of the menu item match too.
            if (node->inherits("QQuickMenuItem") && node->property("text").toString() == text)
                entry = node;
            for (QQuickItem *child : node->childItems())
                walk(child);
        };
        walk(window->contentItem());
        QVERIFY2(entry, qPrintable(text));
        clickItem(entry);
    }

    // The picture is only saved, never compared with another. A test fails here when the fade does
    // not finish, a frame does not come or the file cannot be written.
    void shoot(const QString &name)
    {
        // The mini player's layer fades in with the first current station.
        QVERIFY(waitUntil([&] {
            // An absent layer counts as ready, so pictures taken before the first station plays
            // are not held up.
            QQuickItem *layer = item(QStringLiteral("miniPlayerLayer"));
            return !layer || layer->opacity() == 1.0;
        }));
        QVERIFY(nextFrame());
        QVERIFY(nextFrame());
        QVERIFY(window->grabWindow().save(screenshotPath(name)));
    }

    // Reads the disk again on every call, so a match proves that the change was saved and not just
    // held in memory. A missing or unparsable file gives an empty object, which lets waits poll
    // before the first save. It looks at the installation's path even when the constructor was
    // given another one.
    QJsonObject favoritesFile(const Installation &installation) const
    {
        QFile file(installation.favoritesPath());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QJsonDocument::fromJson(file.readAll()).object();
    }
};

// Names come in the order of the file. A missing list gives an empty result just as an empty one
// does, so a check for no groups needs a second check that the file really has content.
QStringList groupNames(const QJsonObject &favorites)
{
    QStringList names;
    for (const QJsonValue &group : favorites.value(QStringLiteral("favoriteGroups")).toArray())
        names.append(group.toObject().value(QStringLiteral("name")).toString());
    return names;
}

} // namespace

// The test functions share no fields; each builds its own installation and window. Only the
// process-wide settings made in initTestCase carry over from one to the next.
class StationBrowsingViewTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // A failure in initTestCase makes Qt Test skip all the test functions, so a wrong platform
        // gives one clear message instead of many timeouts.
        if (QGuiApplication::platformName() != QStringLiteral("xcb"))
            QFAIL("No X display: the view test needs one for its effects (scripts/test starts Xvfb).");
        // Qt Quick Controls takes its style when the controls are first loaded, so this has to run
        // before a Window loads its QML.
        QQuickStyle::setStyle(QStringLiteral("Basic"));
        // GStreamer's fakesink throws the sound away and sync=true keeps it at the clock's pace,
        // so stations can be selected without a sound device. It is set before a Window is
        // created.
        qputenv("ORVANE_AUDIO_SINK", "fakesink sync=true");
    }

    // Gates on the server side hold back chosen answers, which makes the loading state and the
    // overtaken request certain to occur rather than a matter of timing. The provinces have
    // different station counts, 7 and 4, so the number of cards tells whose answer is on the page.
    void discoverProvincesAndThePlayQueue()
    {
        Installation installation;
        FakeHttpServer directory;
        // Beijing's first answer waits until the loading row was seen.
        AnswerGate firstBeijing;
        const auto beijingOpened = firstBeijing.opened();
        // The handler blocks the answer, not the client: the request has arrived and stays pending
        // until the gate opens. Once open, later Beijing requests pass straight through.
        directory.route("GET", statePath(QStringLiteral("Beijing")), [beijingOpened](const RecordedRequest &) {
            beijingOpened.wait();
            return FakeResponse::json(directoryAnswer(directoryRecords(QStringLiteral("bj"), 7)));
        });
        AnswerGate gate;
        const auto opened = gate.opened();
        // This gate stays shut until Beijing is back on the page, which forces the Shanghai answer
        // to come too late.
        directory.route("GET", statePath(QStringLiteral("Shanghai")), [opened](const RecordedRequest &) {
            opened.wait();
            return FakeResponse::json(directoryAnswer(directoryRecords(QStringLiteral("sh"), 4)));
        });
        Window w(installation, directory);
        QVERIFY(w.window);
        DiscoverPageModel &discover = *w.binding.stationBrowsing().discover();

        // The recommendations: the preset stations as cards.
        QVERIFY(waitUntil([&] { return w.items(QStringLiteral("stationCard")).size() > 0; }));
        w.shoot(QStringLiteral("discover-recommended-grid"));

        w.click(QStringLiteral("discoverSource_province"));
        QVERIFY(waitUntil([&] { return w.text(QStringLiteral("provinceStatusTitle")) == QStringLiteral("收听省内电台"); }));
        w.shoot(QStringLiteral("discover-province-pick"));
        // Before a province is chosen the picker is reached through the status card. The later
        // changes in this test use provincePicker instead.
        w.click(QStringLiteral("provinceStatusPicker"));
        w.clickMenuEntry(QStringLiteral("北京"));
        // Reliable only because Beijing's answer is still held; a fast answer could remove the row
        // before it was ever polled.
        QVERIFY(waitUntil([&] { return w.item(QStringLiteral("provinceLoadingRow")) != nullptr; }));
        QCOMPARE(w.text(QStringLiteral("provinceLoadingText")), QStringLiteral("正在加载北京电台…"));
        // Its progress indicator really draws (white, faded).
        QVERIFY(pixelsNear(w.window->grabWindow(), w.item(QStringLiteral("provinceLoadingSpinner")), QColor(190, 190, 192)) > 0);
        w.shoot(QStringLiteral("discover-province-loading"));
        firstBeijing.open();
        QVERIFY(waitUntil([&] { return w.items(QStringLiteral("stationCard")).size() == 7; }));
        w.shoot(QStringLiteral("discover-province-grid"));

        // Grid and list.
        w.click(QStringLiteral("discoverLayout_list"));
        QVERIFY(waitUntil([&] { return w.items(QStringLiteral("stationRow")).size() == 7; }));
        // The rows must replace the cards, not stand beside them, or the picture and the counts
        // would mix both layouts.
        QVERIFY(w.items(QStringLiteral("stationCard")).isEmpty());
        w.shoot(QStringLiteral("discover-province-list"));
        w.click(QStringLiteral("discoverLayout_grid"));
        QVERIFY(waitUntil([&] { return w.items(QStringLiteral("stationCard")).size() == 7; }));

        // Beijing, then Shanghai, then Beijing before Shanghai answers.
        w.click(QStringLiteral("provincePicker"));
        w.clickMenuEntry(QStringLiteral("上海"));
        // One Beijing request and one Shanghai request. Waiting for the second makes sure that
        // Shanghai was really asked before the choice changes; otherwise there would be no late
        // answer to drop.
        QVERIFY(directory.waitForRequests(2));
        QVERIFY(waitUntil([&] { return w.item(QStringLiteral("provinceLoadingRow")) != nullptr; }));
        w.click(QStringLiteral("provincePicker"));
        w.clickMenuEntry(QStringLiteral("北京"));
        // Seven cards appear while Shanghai's answer is still held, so the newer choice does not
        // wait for the older load.
        QVERIFY(waitUntil([&] { return w.items(QStringLiteral("stationCard")).size() == 7; }));
        // Opened only now, so that the Shanghai answer arrives when its province is no longer the
        // chosen one.
        gate.open();
        // Shanghai's answer was dropped: asking again loads it anew.
        w.click(QStringLiteral("provincePicker"));
        w.clickMenuEntry(QStringLiteral("上海"));
        QVERIFY(waitUntil([&] { return w.items(QStringLiteral("stationCard")).size() == 4; }));
        // One request whose answer was dropped and one made by the second choice. A count of 1
        // would mean that the late answer had been kept and used after all.
        QCOMPARE(directory.requests(statePath(QStringLiteral("Shanghai"))).size(), 2);
        w.click(QStringLiteral("provincePicker"));
        w.clickMenuEntry(QStringLiteral("北京"));
        QVERIFY(waitUntil([&] { return w.items(QStringLiteral("stationCard")).size() == 7; }));

        // A card: the shown list becomes the queue under the region's title,
        // and the play-queue sheet lists it.
        w.clickItem(w.items(QStringLiteral("stationCard")).at(2));
        QVERIFY(waitUntil([&] { return w.state.playlistTitle() == QStringLiteral("北京 · 本省电台"); }));
        // Compares ids in order, so the queue must have the same sequence as the page and not
        // merely the same stations.
        QCOMPARE(ids(w.state.playlistStations()), ids(discover.stations()->stations()));
        // The card at index 2 is the third one, and the fake records are numbered from 1, hence
        // bj3.
        QCOMPARE(w.state.queue().selectedStationID(), std::optional<QString>(QStringLiteral("bj3")));
        // Opens the sheet through the same model flag that the close button below resets.
        w.model.setPlaylistPresented(true);
        QVERIFY(waitUntil([&] { return w.item(QStringLiteral("playbackPlaylistSheet")) != nullptr; }));
        QCOMPARE(w.text(QStringLiteral("playlistSheetTitle")), QStringLiteral("北京 · 本省电台"));
        QCOMPARE(w.text(QStringLiteral("playlistSheetCount")), QStringLiteral("7 个电台"));
        // The page underneath is showing cards, so the rows counted here belong to the sheet.
        QVERIFY(waitUntil([&] { return w.items(QStringLiteral("stationRow")).size() >= 7; }));
        w.shoot(QStringLiteral("playlist-sheet"));
        w.click(QStringLiteral("playlistSheetClose"));
        QVERIFY(waitUntil([&] { return !w.model.isPlaylistPresented(); }));
    }

    // The three cards come from the first server and the five from the second, so the final count
    // proves that the retry reached the replacement and that old results were not just shown
    // again.
    void aStoppedDirectoryShowsTheErrorCardAndRetryWorks()
    {
        Installation installation;
        // Held by pointer so that the server can be destroyed in the middle of the test while the
        // window lives on.
        auto directory = std::make_unique<FakeHttpServer>();
        directory->route("GET", statePath(QStringLiteral("Beijing")),
                         FakeResponse::json(directoryAnswer(directoryRecords(QStringLiteral("bj"), 3))));
        Window w(installation, *directory);
        QVERIFY(w.window);
        // The page's client asks a second server once the first has stopped.
        FakeHttpServer second;
        second.route("GET", statePath(QStringLiteral("Beijing")),
                     FakeResponse::json(directoryAnswer(directoryRecords(QStringLiteral("bj"), 5))));
        w.click(QStringLiteral("discoverSource_province"));
        w.click(QStringLiteral("provinceStatusPicker"));
        w.clickMenuEntry(QStringLiteral("北京"));
        QVERIFY(waitUntil([&] { return w.items(QStringLiteral("stationCard")).size() == 3; }));

        // Destroying the server stops it, so the refresh that follows gets no answer from its
        // address.
        directory.reset();
        w.click(QStringLiteral("discoverRefreshButton"));
        // The error title appears only after the client's request has failed, so this wait is
        // given up to 30 seconds.
        QVERIFY(waitUntil([&] { return w.text(QStringLiteral("provinceStatusTitle")) == QStringLiteral("无法加载北京电台"); },
                          std::chrono::seconds(30)));
        w.shoot(QStringLiteral("discover-province-error"));

        // Only the directory is exchanged; no province is picked again. The retry must therefore
        // remember that Beijing was the chosen one.
        w.binding.stationBrowsing().setProvinceDirectory(
            RadioBrowserService(QUrl(second.baseUrl()), std::make_shared<NetworkRadioBrowserHTTPClient>()));
        w.click(QStringLiteral("provinceRetryButton"));
        QVERIFY(waitUntil([&] { return w.items(QStringLiteral("stationCard")).size() == 5; }));
    }

    // A province list far taller than the window: scrolled to its end, the
    // last card and the last row are there and play their own station.
    void aLongListScrollsToItsLastStation()
    {
        Installation installation;
        FakeHttpServer directory;
        directory.route("GET", statePath(QStringLiteral("Beijing")),
                        FakeResponse::json(directoryAnswer(directoryRecords(QStringLiteral("bj"), 150))));
        Window w(installation, directory);
        QVERIFY(w.window);
        w.click(QStringLiteral("discoverSource_province"));
        w.click(QStringLiteral("provinceStatusPicker"));
        w.clickMenuEntry(QStringLiteral("北京"));
        QVERIFY(waitUntil([&] { return !w.items(QStringLiteral("stationCard")).isEmpty(); }));
        // The same scroller serves both layouts in the loop, so one lookup is enough.
        QQuickItem *scroller = w.item(QStringLiteral("pageScroller"));
        QVERIFY(scroller);
        for (const QString &layout : {QStringLiteral("grid"), QStringLiteral("list")}) {
            const QString item = layout == QStringLiteral("grid") ? QStringLiteral("stationCard") : QStringLiteral("stationRow");
            const QString titleItem = item + QStringLiteral("Title");
            // The first pass leaves the page at its end. Without the reset, station 1 might lie
            // outside the visible part and the wait below would fail for the list layout.
            scroller->setProperty("contentY", 0);
            w.click(QStringLiteral("discoverLayout_") + layout);
            QVERIFY(waitUntil([&] { return w.shownItem(item, titleItem, QStringLiteral("bj 电台 1")) != nullptr; }));
            // Only the stations near the visible part are made.
            QVERIFY2(w.items(item).size() < 150, qPrintable(layout));
            // A true result also proves that the content is taller than the window, which the rest
            // of the loop depends on.
            QVERIFY(w.scrollToEnd());
            QQuickItem *last = nullptr;
            // The assignment inside the condition keeps the item found by the successful poll, so
            // the click below uses that pointer and needs no second search.
            QVERIFY2(waitUntil([&] { return (last = w.shownItem(item, titleItem, QStringLiteral("bj 电台 150"))) != nullptr; }),
                     qPrintable(layout));
            w.shoot(QStringLiteral("discover-province-end-") + layout);
            w.clickItem(last);
            QVERIFY(waitUntil([&] { return w.state.queue().selectedStationID() == std::optional(QStringLiteral("bj150")); }));
            // Moves the selection away from bj150. Otherwise the second pass would find it still
            // selected from the first, and its check would hold even if the click on the row did
            // nothing.
            w.state.selectStation(w.state.stations().constFirst(), w.state.stations(), QStringLiteral("推荐电台"),
                                  std::nullopt, std::nullopt);
        }
    }

    // One window goes through the whole life of a search: empty page, results, no results,
    // failure, history and removal. Setting the route again for the same path changes what the
    // next search receives, so each route call must come before the click that searches.
    void searchPage()
    {
        Installation installation;
        FakeHttpServer directory;
        directory.route("GET", QStringLiteral("/json/stations/search"),
                        FakeResponse::json(directoryAnswer(directoryRecords(QStringLiteral("jazz"), 3))));
        Window w(installation, directory);
        QVERIFY(w.window);
        w.click(QStringLiteral("sidebarRow_search"));
        QVERIFY(waitUntil([&] { return w.item(QStringLiteral("searchField")) != nullptr; }));
        QQuickItem *field = w.item(QStringLiteral("searchField"));
        // The field has to take the focus by itself when the page opens, since nothing clicks it
        // and the typed keys below go to the focused item.
        QVERIFY(waitUntil([&] { return field->hasActiveFocus(); }));
        QVERIFY(w.item(QStringLiteral("emptyStateCard")));
        QCOMPARE(w.text(QStringLiteral("emptyStateTitle")), QStringLiteral("暂时没有电台"));
        w.shoot(QStringLiteral("search-empty"));

        w.type(QStringLiteral("jazz"));
        // Read at once without waiting: the model's term follows the typing, before a search is
        // started.
        QCOMPARE(w.model.stationSearchTerm(), QStringLiteral("jazz"));
        QTest::keyClick(w.window, Qt::Key_Return);
        QVERIFY(waitUntil([&] { return w.items(QStringLiteral("stationRow")).size() == 3; }));
        QCOMPARE(w.text(QStringLiteral("searchStatusMessage")), QStringLiteral("找到 3 个电台"));
        w.shoot(QStringLiteral("search-results"));

        // Nothing found: the line offers "重新搜索".
        directory.route("GET", QStringLiteral("/json/stations/search"), FakeResponse::json("[]"));
        // Makes sure that the retry button is not there while results are shown, so that finding
        // it after the empty answer means something.
        QVERIFY(!w.item(QStringLiteral("searchRetryButton")));
        w.click(QStringLiteral("searchButton"));
        QVERIFY(waitUntil([&] { return w.text(QStringLiteral("searchStatusMessage")) == QStringLiteral("没有找到匹配电台"); }));
        QVERIFY(w.item(QStringLiteral("searchRetryButton")));
        w.shoot(QStringLiteral("search-nothing"));

        // A failure keeps nothing new and offers the retry.
        directory.route("GET", QStringLiteral("/json/stations/search"), FakeResponse::text("<html/>", 502, "text/html"));
        // The answer set for this search fails twice over, with a 502 status and a body that is
        // HTML instead of JSON.
        w.click(QStringLiteral("searchRetryButton"));
        QVERIFY(waitUntil([&] { return w.text(QStringLiteral("searchStatusMessage")) == QStringLiteral("电台搜索失败，请稍后再试"); }));

        // Clearing shows the history chips; a chip searches again; its
        // "xmark" removes it.
        w.click(QStringLiteral("searchClearButton"));
        QVERIFY(waitUntil([&] { return w.item(QStringLiteral("searchHistorySection")) != nullptr; }));
        // The same term was searched three times, by Return, by the search button and by the
        // retry, yet it stands in the history once.
        QCOMPARE(w.items(QStringLiteral("searchHistoryChip")).size(), 1);
        w.shoot(QStringLiteral("search-history"));
        // Two records instead of the earlier three, so the row count shows that the chip started a
        // new search.
        directory.route("GET", QStringLiteral("/json/stations/search"),
                        FakeResponse::json(directoryAnswer(directoryRecords(QStringLiteral("jazz"), 2))));
        w.click(QStringLiteral("searchHistoryChipTerm"));
        QVERIFY(waitUntil([&] { return w.items(QStringLiteral("stationRow")).size() == 2; }));
        QCOMPARE(w.model.stationSearchTerm(), QStringLiteral("jazz"));
        // The chip must fill the visible field as well as the model, or the page would show
        // results for a term that the field does not contain.
        QCOMPARE(qobject_cast<QQuickItem *>(w.item(QStringLiteral("searchField")))->property("text").toString(),
                 QStringLiteral("jazz"));
        w.click(QStringLiteral("searchClearButton"));
        QVERIFY(waitUntil([&] { return w.item(QStringLiteral("searchHistoryChipRemove")) != nullptr; }));
        w.click(QStringLiteral("searchHistoryChipRemove"));
        // The history held one term, so removing its chip leaves the store empty and the page
        // returns to its empty card.
        QVERIFY(waitUntil([&] { return w.state.searchHistoryStore().terms().isEmpty(); }));
        QVERIFY(waitUntil([&] { return w.item(QStringLiteral("emptyStateCard")) != nullptr; }));
    }

    // Follows one group from creation to deletion. Most steps wait on the favourites file instead
    // of the state, so a change that shows on the page but is never saved fails the test.
    void favouriteGroupsThroughTheirWidgets()
    {
        Installation installation;
        FakeHttpServer directory;
        Window w(installation, directory);
        QVERIFY(w.window);
        // Three favourites, from the preset list.
        const QList<Station> presets = w.state.stations();
        QVERIFY(presets.size() >= 3);
        // toggleFavorite has no argument and works on the current station, so each preset is
        // selected first.
        for (int i = 0; i < 3; ++i) {
            w.state.selectStation(presets.at(i), presets, QStringLiteral("推荐电台"), std::nullopt, std::nullopt);
            w.state.toggleFavorite();
        }
        w.click(QStringLiteral("sidebarRow_favorites"));
        QVERIFY(waitUntil([&] { return w.items(QStringLiteral("stationRow")).size() == 3; }));
        w.shoot(QStringLiteral("favorites-all"));

        // Create "Rock" through the create button and the editor.
        w.click(QStringLiteral("favoriteGroupCreateButton"));
        QVERIFY(waitUntil([&] { return w.item(QStringLiteral("groupEditorField")) != nullptr; }));
        w.shoot(QStringLiteral("alert-group-editor"));
        w.type(QStringLiteral("Rock"));
        w.click(QStringLiteral("groupEditorConfirm"));
        // Compares the whole list, so a second group created by mistake would fail as well.
        QVERIFY(waitUntil([&] { return groupNames(w.favoritesFile(installation)) == QStringList{QStringLiteral("Rock")}; }));
        // Creating a group also makes it the page's filter. It has no members yet, which is why
        // the test switches back to all favourites before it looks for a row to assign.
        QCOMPARE(w.model.favoriteGroup().kind, FavoriteGroupSelection::Kind::group);

        // Assign the second favourite through its context menu (filter: all).
        w.click(QStringLiteral("favoriteGroupChip_全部"));
        QVERIFY(waitUntil([&] { return w.items(QStringLiteral("stationRow")).size() == 3; }));
        // Index 1 is the second row in tree order. The right button opens that row's context menu,
        // whose entries include the group's name.
        w.clickItem(w.items(QStringLiteral("stationRow")).at(1), Qt::RightButton);
        w.clickMenuEntry(QStringLiteral("Rock"));
        // Exactly one entry shows that only the clicked station was assigned.
        QVERIFY(waitUntil([&] {
            return w.favoritesFile(installation).value(QStringLiteral("favoriteGroupAssignments")).toObject().size() == 1;
        }));
        w.shoot(QStringLiteral("favorites-groups"));

        // Reorder: drag the first row onto the third.
        const QStringList before = ids(w.state.favoritesStore().favoriteStations());
        const QList<QQuickItem *> rows = w.items(QStringLiteral("stationRow"));
        w.dragOnto(rows.at(0), rows.at(2));
        // With favourites a, b, c, dropping a on the third row must give b, c, a. The wait looks
        // for the first id at index 2 of the file, and the comparison after it checks the full
        // order in memory.
        QVERIFY(waitUntil([&] {
            const QJsonArray stations = w.favoritesFile(installation).value(QStringLiteral("favoriteStations")).toArray();
            return stations.size() == 3 && stations.at(2).toObject().value(QStringLiteral("id")).toString() == before.at(0);
        }));
        QCOMPARE(ids(w.state.favoritesStore().favoriteStations()),
                 (QStringList{before.at(1), before.at(2), before.at(0)}));

        // Rename through the chip's menu, then delete through the manage menu.
        w.clickItem(w.item(QStringLiteral("favoriteGroupChip_Rock")), Qt::RightButton);
        w.clickMenuEntry(QStringLiteral("重命名"));
        QVERIFY(waitUntil([&] { return w.item(QStringLiteral("groupEditorField")) != nullptr; }));
        QQuickItem *editor = w.item(QStringLiteral("groupEditorField"));
        // The editor opens with the present name when renaming, whereas for a new group the name
        // was simply typed in.
        QCOMPARE(editor->property("text").toString(), QStringLiteral("Rock"));
        // Selects the old name so that the typed one replaces it. Without this the new letters
        // would be added to Rock.
        QTest::keySequence(w.window, QKeySequence::SelectAll);
        w.type(QStringLiteral("Jazz"));
        w.click(QStringLiteral("groupEditorConfirm"));
        // Exactly one name remains, so the group was renamed in place and no second one was added.
        QVERIFY(waitUntil([&] { return groupNames(w.favoritesFile(installation)) == QStringList{QStringLiteral("Jazz")}; }));

        w.click(QStringLiteral("favoriteGroupManageButton"));
        w.clickMenuEntry(QStringLiteral("删除当前分组"));
        QVERIFY(waitUntil([&] { return w.item(QStringLiteral("groupDeleteConfirm")) != nullptr; }));
        // The confirm button names the group, which shows what the menu entry took to be the
        // current one before it is deleted.
        QCOMPARE(w.text(QStringLiteral("groupDeleteConfirm")), QStringLiteral("删除「Jazz」"));
        w.shoot(QStringLiteral("alert-group-delete"));
        w.click(QStringLiteral("groupDeleteConfirm"));
        QVERIFY(waitUntil([&] { return groupNames(w.favoritesFile(installation)).isEmpty(); }));
        // The filter pointed at the deleted group and must fall back to all, or the page would be
        // filtered by a group that no longer exists.
        QCOMPARE(w.model.favoriteGroup().kind, FavoriteGroupSelection::Kind::all);
        // Deleting a group removes the grouping only; the three favourites stay. The count also
        // shows that the empty group list above came from a readable file.
        QCOMPARE(w.favoritesFile(installation).value(QStringLiteral("favoriteStations")).toArray().size(), 3);
    }

    // A long favourites list makes only the rows near the visible part; after
    // scrolling to its end a row still reorders by drag and plays.
    void aLongFavouritesListReordersAndPlaysAfterScrolling()
    {
        Installation installation;
        FakeHttpServer directory;
        constexpr int count = 150;
        // The favourites are written through the store's own save, so the file has the format that
        // the application reads at start.
        FavoritesStore stored;
        for (int i = 1; i <= count; ++i) {
            const QString number = QString::number(i);
            stored.add(station(QStringLiteral("fav") + number, QStringLiteral("收藏 ") + number,
                               QStringLiteral("http://127.0.0.1:9/fav") + number));
        }
        // Must come before the Window is constructed, because the state is expected to hold all of
        // them as soon as it exists.
        stored.save(installation.favoritesPath());
        Window w(installation, directory);
        QVERIFY(w.window);
        QCOMPARE(w.state.favoritesStore().favoriteStations().size(), count);
        w.click(QStringLiteral("sidebarRow_favorites"));
        QVERIFY(waitUntil([&] { return w.shownItem(QStringLiteral("stationRow"), QStringLiteral("stationRowTitle"),
                                                   QStringLiteral("收藏 1")) != nullptr; }));
        QQuickItem *list = w.item(QStringLiteral("browserRowList"));
        QVERIFY(list);
        // Rows made so far, shown or kept for reuse.
        const auto made = [&] {
            // Unlike items(), this walk does not stop at hidden nodes, since rows kept for reuse
            // may be hidden but still cost memory. The comparison adds 1 for a row and 0 for other
            // nodes.
            qsizetype rows = 0;
            std::function<void(QQuickItem *)> walk = [&](QQuickItem *node) {
                rows += node->objectName() == QStringLiteral("stationRow");
                for (QQuickItem *child : node->childItems())
                    walk(child);
            };
            walk(list);
            return rows;
        };
        // The lower bound guards against a wrong object name, with which a count of 0 would
        // satisfy the upper bound alone.
        QVERIFY2(made() > 0 && made() < count, qPrintable(QString::number(made())));

        QVERIFY(w.scrollToEnd());
        QQuickItem *last = nullptr;
        QQuickItem *target = nullptr;
        // Both rows are looked up in the same poll, so neither pointer is left over from an
        // earlier state of the list when the drag begins.
        QVERIFY(waitUntil([&] {
            last = w.shownItem(QStringLiteral("stationRow"), QStringLiteral("stationRowTitle"), QStringLiteral("收藏 150"));
            target = w.shownItem(QStringLiteral("stationRow"), QStringLiteral("stationRowTitle"), QStringLiteral("收藏 148"));
            return last && target;
        }));
        // Counted again after the jump, because a list that kept adding rows while it scrolled
        // would show it only here.
        QVERIFY2(made() < count, qPrintable(QString::number(made())));
        w.shoot(QStringLiteral("favorites-long-end"));

        // The last favourite dragged onto the third from the end takes its place.
        w.dragOnto(last, target);
        // Index count - 3 is 147 from zero, the place where fav148 stood. fav150 takes it, and
        // fav148 and fav149 each move down by one.
        QVERIFY(waitUntil([&] {
            const QJsonArray stations = w.favoritesFile(installation).value(QStringLiteral("favoriteStations")).toArray();
            return stations.size() == count
                && stations.at(count - 3).toObject().value(QStringLiteral("id")).toString() == QStringLiteral("fav150");
        }));
        const QStringList order = ids(w.state.favoritesStore().favoriteStations());
        // Takes the last four ids, from index 146 on. fav147 in front shows that the rows above
        // the drop point did not move.
        QCOMPARE(order.mid(count - 4), (QStringList{QStringLiteral("fav147"), QStringLiteral("fav150"),
                                                    QStringLiteral("fav148"), QStringLiteral("fav149")}));

        // The last row, now "收藏 149", plays with the whole list as the queue.
        QQuickItem *lastRow = nullptr;
        // Finding this title inside the visible part also proves that the page shows the new order
        // without being scrolled again.
        QVERIFY(waitUntil([&] {
            return (lastRow = w.shownItem(QStringLiteral("stationRow"), QStringLiteral("stationRowTitle"),
                                          QStringLiteral("收藏 149"))) != nullptr;
        }));
        w.clickItem(lastRow);
        QVERIFY(waitUntil([&] { return w.state.queue().selectedStationID() == std::optional(QStringLiteral("fav149")); }));
        // The queue holds all 150 stations in the new order, although only a fraction of them have
        // rows.
        QCOMPARE(ids(w.state.queue().stations()), order);
        QCOMPARE(w.state.playlistTitle(), QStringLiteral("我的收藏"));
    }

    // The central state's notices open the window's alert in their order and
    // close it when cleared, by its button, by Escape or by the central state.
    void centralStateNoticesShowAsAlerts()
    {
        using Platform = FakeIntegrationServer::Platform;
        Installation installation;
        FakeHttpServer directory;
        FakeIntegrationServer server;
        Window w(installation, directory, server.baseUrl());
        QVERIFY(w.window);
        // The device id taken from this identity is what later marks the account as linked on the
        // fake server, so the test cannot go on without it.
        QVERIFY(w.state.billingIdentity());
        const QString id = w.state.billingIdentity()->deviceID;
        // Puts a single refusal in line for the next logout of that platform. The one after it
        // gets the fake server's normal answer, which the last part of this test depends on.
        const auto failNextLogout = [&](Platform platform) {
            server.http().enqueue("POST", FakeIntegrationServer::path(platform, QStringLiteral("logout")),
                                  FakeResponse::json("{\"error\":\"refused\"}", 500));
        };
        // Asks for the title and the button together, so a closing alert that has lost one of them
        // does not count as shown.
        const auto alertShows = [&](const QString &title) {
            return waitUntil([&] {
                return w.text(QStringLiteral("alertTitle")) == title && w.item(QStringLiteral("noticeConfirm"));
            });
        };
        const auto alertClosed = [&] { return waitUntil([&] { return !w.item(QStringLiteral("noticeConfirm")); }); };

        // NetEase unavailable: its message under the platform's title; "知道了" clears it.
        failNextLogout(Platform::netease);
        runTask(w.state.logoutNetEase());
        QVERIFY(w.state.netEaseIntegrationIssue());
        QVERIFY(alertShows(QStringLiteral("网易云音乐暂不可用")));
        // The alert must repeat the message held by the state, and the next line checks how that
        // message begins.
        QCOMPARE(w.text(QStringLiteral("noticeMessage")), w.state.netEaseIntegrationIssue()->message);
        QVERIFY(w.text(QStringLiteral("noticeMessage")).startsWith(QStringLiteral("退出网易云音乐失败：")));
        w.shoot(QStringLiteral("alert-netease-issue"));
        w.click(QStringLiteral("noticeConfirm"));
        QVERIFY(alertClosed());
        QVERIFY(!w.state.netEaseIntegrationIssue());

        // QQ Music unavailable, closed by Escape: that clears it too.
        failNextLogout(Platform::qqmusic);
        runTask(w.state.logoutQQMusic());
        QVERIFY(alertShows(QStringLiteral("QQ 音乐暂不可用")));
        QCOMPARE(w.text(QStringLiteral("noticeMessage")), w.state.qqMusicIntegrationIssue()->message);
        // The key goes to the item with the focus, so a frame passes first to let the alert settle
        // in the scene.
        QVERIFY(w.nextFrame());
        QTest::keyClick(w.window, Qt::Key_Escape);
        QVERIFY(alertClosed());
        QVERIFY(!w.state.qqMusicIntegrationIssue());

        // A shown issue the central state clears itself gives way to the
        // library action's result, under the result's own title.
        failNextLogout(Platform::netease);
        runTask(w.state.logoutNetEase());
        QVERIFY(alertShows(QStringLiteral("网易云音乐暂不可用")));
        // With the account linked and no refusal in line, the next logout succeeds.
        server.setLinked(Platform::netease, id, true);
        // Runs while the alert of the failed logout is still open and nobody has pressed its
        // button, so the change of content has to come from the state alone.
        runTask(w.state.logoutNetEase());
        QVERIFY(!w.state.netEaseIntegrationIssue());
        QVERIFY(w.state.musicLibraryActionResultNotice());
        QVERIFY(alertShows(QStringLiteral("网易云音乐")));
        QCOMPARE(w.text(QStringLiteral("noticeMessage")), QStringLiteral("已解除网易云音乐授权"));
        w.shoot(QStringLiteral("alert-library-result"));
        w.click(QStringLiteral("noticeConfirm"));
        QVERIFY(alertClosed());
        QVERIFY(!w.state.musicLibraryActionResultNotice());
    }

    // "检查更新..." stands in the tray menu whether or not an update page is
    // set. It opens the page; without one, or when the page cannot be
    // opened, the main window comes forward and says so.
    void updateCheckFromTheTrayMenu_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<bool>("opens");
        QTest::addColumn<QString>("notice"); // empty: none
        const QString page = QStringLiteral("https://orvane.fm/update");
        // The value of opens plays no part in this row: without a page the opener is never called,
        // as the count in the test checks.
        QTest::newRow("no page") << QString() << true << UpdateCheck::notConfiguredMessage();
        QTest::newRow("page") << page << true << QString();
        QTest::newRow("page cannot be opened") << page << false << QStringLiteral("无法打开更新页面：") + page;
    }

    void updateCheckFromTheTrayMenu()
    {
        QFETCH(QString, page);
        QFETCH(bool, opens);
        QFETCH(QString, notice);
        Installation installation;
        FakeHttpServer directory;
        Window w(installation, directory);
        QVERIFY(w.window);
        // Counts the requests to bring the window forward, in place of whatever the model would
        // otherwise call.
        int activations = 0;
        w.model.activateWindow = [&] { ++activations; };
        QStringList opened;
        // Stands in for the desktop's browser: it notes the address and returns the row's outcome,
        // so no page is really opened. It captures locals by reference, which are declared before
        // the check and so outlive it.
        UpdateCheck check(UpdateCheck::feedPage(page), [&](const QUrl &url) {
            opened.append(url.toString());
            return opens;
        });
        // Connected before the first trigger, so that the notice of the first round already
        // reaches the window.
        w.binding.showNoticesOf(check);
        StatusBarController controller(false);
        StatusBarTray tray(controller, w.engine, &check);
        const QList<QAction *> actions = tray.menu()->actions();
        const auto command = std::find_if(actions.begin(), actions.end(),
                                          [](QAction *action) { return action->text() == QStringLiteral("检查更新..."); });
        // Guards the dereference of the iterator below, and is itself the check that the entry is
        // there in every data row.
        QVERIFY(command != actions.end());
        QCOMPARE(actions.last()->text(), QStringLiteral("退出"));

        // The second round shows that a closed notice is given again and that the page opens on
        // each request, not just on the first.
        for (int round = 0; round < 2; ++round) {
            (*command)->trigger();
            // Without a page the opener stays unused. With one, it is called once a round, even
            // when it reports a failure.
            QCOMPARE(opened.size(), page.isEmpty() ? 0 : round + 1);
            // Holds for the empty list too, so the row without a page passes here and relies on
            // the count above.
            QVERIFY(std::all_of(opened.begin(), opened.end(), [&](const QString &url) { return url == page; }));
            if (notice.isEmpty()) {
                // The absence of an alert cannot be waited for, so one frame is drawn to give it
                // the chance to appear before the check.
                QVERIFY(w.nextFrame());
                QVERIFY(!w.item(QStringLiteral("noticeConfirm")));
                QCOMPARE(activations, 0);
                continue;
            }
            QVERIFY(waitUntil([&] {
                return w.text(QStringLiteral("alertTitle")) == QStringLiteral("检查更新")
                    && w.item(QStringLiteral("noticeConfirm"));
            }));
            QCOMPARE(w.text(QStringLiteral("noticeMessage")), notice);
            QCOMPARE(activations, round + 1);
            // One picture per data row: the tag "no page" becomes alert-update-check-no-page. A
            // second round would only overwrite it.
            if (round == 0)
                w.shoot(QStringLiteral("alert-update-check-") + QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-'));
            // "知道了" closes it; the next check says it again.
            w.click(QStringLiteral("noticeConfirm"));
            QVERIFY(waitUntil([&] { return !w.item(QStringLiteral("noticeConfirm")); }));
        }
    }

    // The listener's own data: a file found damaged at start is told once,
    // with where it was kept; a change that cannot be saved is told with the
    // failure's text.
    void libraryNoticesShowAsAlerts()
    {
        Installation installation;
        // Plain text where the history file's data is expected. The exact bytes matter, because
        // the copy put aside is compared with them later.
        const QByteArray damaged("这不是电台历史");
        installation.folder.write(QStringLiteral("history.json"), damaged);
        // The favourites file lies under a file: every save of it fails.
        const QString blocker = installation.folder.write(QStringLiteral("blocker"), "not a folder");
        FakeHttpServer directory;
        Window w(installation, directory, QStringLiteral("http://127.0.0.1:9"), nullptr,
                 blocker + QStringLiteral("/favorites.json"));
        QVERIFY(w.window);
        const auto alertShows = [&](const QString &title) {
            return waitUntil([&] {
                return w.text(QStringLiteral("alertTitle")) == title && w.item(QStringLiteral("noticeConfirm"));
            });
        };

        QVERIFY(alertShows(QStringLiteral("电台历史本地数据暂时无法读取")));
        // The name set aside has a varying ending, so it is found by pattern. Exactly one match
        // means that the file was kept once.
        const QStringList aside =
            QDir(installation.folder.path()).entryList({QStringLiteral("history.json.unreadable-*")}, QDir::Files);
        QCOMPARE(aside.size(), 1);
        // The listener's data must survive unchanged, byte for byte, even though it could not be
        // read.
        QCOMPARE(installation.folder.read(aside.first()), damaged);
        QVERIFY2(w.text(QStringLiteral("noticeMessage")).startsWith(QStringLiteral("原文件已另存为 ")),
                 qPrintable(w.text(QStringLiteral("noticeMessage"))));
        QVERIFY(w.text(QStringLiteral("noticeMessage")).contains(aside.first()));
        w.shoot(QStringLiteral("alert-unreadable-station-history"));
        w.click(QStringLiteral("noticeConfirm"));
        QVERIFY(waitUntil([&] { return !w.item(QStringLiteral("noticeConfirm")); }));
        // Confirming must remove the notice from the state too, or it would still be waiting there
        // when the next one arrives.
        QVERIFY(w.state.libraryNotices().isEmpty());

        // The favourite needs a current station, so one is selected before the toggle, whose save
        // then fails.
        const Station first = w.state.stations().first();
        w.state.selectStation(first, std::nullopt, std::nullopt, std::nullopt, std::nullopt);
        w.state.toggleFavorite();
        QVERIFY(alertShows(QStringLiteral("收藏保存失败")));
        // Why in plain words, then where the file is.
        QCOMPARE(w.text(QStringLiteral("noticeMessage")),
                 QStringLiteral("文件无法写入\n文件位置：") + blocker + QStringLiteral("/favorites.json"));
        // The playback message gives the same cause in one line and leaves out the file's
        // location, which only the alert shows.
        QCOMPARE(w.state.playbackMessageText(), QStringLiteral("收藏保存失败：文件无法写入"));
        w.shoot(QStringLiteral("alert-favorites-save-failed"));
        w.click(QStringLiteral("noticeConfirm"));
        QVERIFY(waitUntil([&] { return !w.item(QStringLiteral("noticeConfirm")); }));
        QVERIFY(w.state.libraryNotices().isEmpty());
    }

    // What the full player opens through the window model: the custom sleep
    // timer (minutes typed, fractions count, anything else starts nothing and
    // both buttons empty the field) and the play-queue sheet, which plays
    // the chosen station and closes; the page under it gets no click.
    void sleepTimerAndPlayQueueOpenedFromTheWindowModel()
    {
        Installation installation;
        FakeHttpServer directory;
        // The clock stands still, so the timer's end can be compared exactly instead of within a
        // tolerance.
        const auto clock = std::make_shared<FixedClock>(Timestamp::fromReferenceSeconds(790'000'000));
        Window w(installation, directory, QStringLiteral("http://127.0.0.1:9"), clock);
        QVERIFY(w.window);
        // Opens the alert (its field empty), types the minutes and presses the button.
        const auto enterMinutes = [&](const QString &minutes, const QString &button) {
            w.model.presentCustomSleepTimer();
            QQuickItem *field = nullptr;
            QVERIFY(waitUntil([&] { return (field = w.item(QStringLiteral("customSleepTimerField"))) != nullptr; }));
            // Checked at every opening, so the second and third calls prove that the confirm
            // before them emptied the field.
            QCOMPARE(field->property("text").toString(), QString());
            QCOMPARE(w.text(QStringLiteral("alertTitle")), QStringLiteral("自定义定时"));
            // Puts the focus into the field explicitly, because the typed keys go to the focused
            // item.
            field->forceActiveFocus();
            w.type(minutes);
            if (minutes == QStringLiteral("1.5"))
                w.shoot(QStringLiteral("alert-sleep-timer"));
            // Each button's frame holds its label with room on both sides.
            for (const QString &name : {QStringLiteral("customSleepTimerConfirm"), QStringLiteral("customSleepTimerCancel")}) {
                QQuickItem *frame = w.item(name);
                QVERIFY(frame);
                QQuickItem *label = nullptr;
                // The content item may hold several children, so the label is taken to be the
                // visible one with text.
                for (QQuickItem *child : frame->property("contentItem").value<QQuickItem *>()->childItems()) {
                    if (child->isVisible() && child->property("text").toString().size() > 0)
                        label = child;
                }
                QVERIFY(label);
                // Uses the implicit width, the room that the text wants, since a squeezed label
                // would report a smaller width and hide the problem. In a frame 100 wide, a
                // centred label of 70 runs from 15 to 85 and keeps within the limits 6 and 94.
                const QRectF inFrame = frame->mapRectFromItem(label, QRectF(0, 0, label->implicitWidth(), label->height()));
                QVERIFY2(inFrame.left() >= 6 && inFrame.right() <= frame->width() - 6,
                         qPrintable(name + QStringLiteral(": label %1 to %2 in a frame of %3")
                                               .arg(inFrame.left()).arg(inFrame.right()).arg(frame->width())));
            }
            w.click(button);
            // Both buttons must close the alert, and the next call depends on it, since it waits
            // for a newly opened field.
            QVERIFY(waitUntil([&] { return !w.item(QStringLiteral("customSleepTimerField")); }));
        };
        const QString confirm = QStringLiteral("customSleepTimerConfirm");
        // 1.5 minutes times 60 gives 90 seconds, counted from the fixed time.
        const auto ninetySeconds = std::optional(clock->now().addingSeconds(90));

        enterMinutes(QStringLiteral("1.5"), confirm);
        QCOMPARE(w.state.sleepTimerEndTime(), ninetySeconds);
        // Too long: nothing starts; cancelled: nothing starts. Each opening starts empty.
        enterMinutes(QStringLiteral("1e307"), confirm);
        // 1e307 is still a finite double, but 60 times as much passes the largest one, about
        // 1.8e308. The entry must be refused and the timer already running must keep its end.
        QCOMPARE(w.state.sleepTimerEndTime(), ninetySeconds);
        enterMinutes(QStringLiteral("30"), QStringLiteral("customSleepTimerCancel"));
        QCOMPARE(w.state.sleepTimerEndTime(), ninetySeconds);
        // The field was discarded with the alert, so the model is asked directly whether the
        // cancelled 30 was cleared.
        QCOMPARE(w.model.stationBrowsing()->alerts()->customSleepTimerInput(), QString());

        // The queue button's flag opens the sheet; a row plays its station.
        const QList<Station> presets = w.state.stations();
        QVERIFY(presets.size() >= 3);
        // Starts from the first preset, so that choosing the third must change the selection.
        w.state.selectStation(presets.at(0), presets, QStringLiteral("推荐电台"), std::nullopt, std::nullopt);
        w.model.setPlaylistPresented(true);
        QQuickItem *sheet = nullptr;
        QVERIFY(waitUntil([&] { return (sheet = w.item(QStringLiteral("playbackPlaylistSheet"))) != nullptr; }));
        QQuickItem *third = nullptr;
        // Searches inside the sheet only, because the page under it can contain items with the
        // same names.
        QVERIFY(waitUntil([&] {
            for (QQuickItem *row : findVisibleItems(sheet, QStringLiteral("stationRow"))) {
                if (findVisibleItem(row, QStringLiteral("stationRowTitle"))->property("text") == presets.at(2).name)
                    third = row;
            }
            return third != nullptr;
        }));
        // The click is the row's alone: the discover card under it stays unplayed.
        w.clickItem(third);
        QVERIFY(waitUntil([&] { return !w.model.isPlaylistPresented(); }));
        // The closed flag alone would not tell which click closed the sheet; the selected id shows
        // that the row's own station was chosen.
        QCOMPARE(w.state.queue().selectedStationID(), std::optional(presets.at(2).id));
        // The flag changes first and the item may take longer to go, so its disappearance is
        // waited for separately.
        QVERIFY(waitUntil([&] { return !w.item(QStringLiteral("playbackPlaylistSheet")); }));
    }

    void stationHistoryPage()
    {
        Installation installation;
        FakeHttpServer directory;
        Window w(installation, directory);
        QVERIFY(w.window);
        const QList<Station> presets = w.state.stations();
        // Plays the first preset, the second and the first again, so the history behind the
        // picture includes a repeated station.
        for (int i : {0, 1, 0})
            w.state.selectStation(presets.at(i), presets, QStringLiteral("推荐电台"), std::nullopt, std::nullopt);
        w.click(QStringLiteral("sidebarRow_stationHistory"));
        // Checks only that the page appears; the entries themselves are left to the screenshot.
        QVERIFY(waitUntil([&] { return w.item(QStringLiteral("BrowserPage")) != nullptr; }));
        w.shoot(QStringLiteral("station-history"));
    }
};

// The class with Q_OBJECT is defined in a source file, so the generated moc file has to be
// included after it, or the test's meta-object would be missing at link time.
ORVANE_TEST_MAIN(StationBrowsingViewTest)
#include "tst_stationbrowsingview.moc"
