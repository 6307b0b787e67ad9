// The main window on the central state: each page change is remembered in
// the saved playback context, and a window built again opens where the saved
// context says.

#include "Support/FrameCounter.h"
#include "App/MainWindowHost.h"
#include "Orvane/State/AppStateTestSupport.h"
#include "OrvaneCore/Radio/PresetStationData.h"
#include "OrvaneCore/Support/Json.h"
#include "Support/QuickItems.h"
#include "Support/RunTask.h"
#include "Support/TestMain.h"
#include "ViewModels/MainWindowModel.h"
#include "ViewModels/MainWindowStateBinding.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QtTest>

using AppStateTesting::Installation;
using TestSupport::findVisibleItem;
using TestSupport::waitUntil;

namespace {

// The central state, the window's model bound to it and the real window.
struct Window
{
    // The binding refers to the state and the model, so both are declared before it. The engine
    // comes after them and is destroyed first, so its QML never outlives the model.
    AppState state;
    MainWindowModel model;
    MainWindowStateBinding binding{state, model};
    QQmlApplicationEngine engine;
    QQuickWindow *window = nullptr;

    explicit Window(const Installation &installation)
        : state(installation.collaborators(), AppState::Mode::testing)
    {
        // On a failed load the window stays null and the binding is not told of any appearance;
        // each test therefore checks the window before using it.
        window = MainWindowHost::load(engine, model);
        if (window && QTest::qWaitForWindowExposed(window))
            binding.windowAppeared();
    }

    void click(const QString &objectName)
    {
        // Rows drawn again after a change are laid out with the next frame.
        TestSupport::FrameCounter frames(window);
        // Asks for a repaint even if nothing changed, so the wait below has a frame to see. The
        // counter already exists by now and can't miss it.
        window->update();
        QVERIFY(waitUntil([&] { return !frames.isEmpty(); }));
        QQuickItem *target = findVisibleItem(window->contentItem(), objectName);
        // A failed check returns from this helper only; the calling test records the failure but
        // carries on with its next line.
        QVERIFY2(target, qPrintable(objectName));
        const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    }

    QString headerTitle()
    {
        // Gives an empty string while no title is visible, so a wait can poll this in the middle
        // of a page switch.
        QQuickItem *title = findVisibleItem(window->contentItem(), QStringLiteral("pageHeaderTitle"));
        return title ? title->property("text").toString() : QString();
    }

    std::optional<LastPlaybackState> saved() const
    {
        // Reads the stored bytes instead of asking the state for its current context, so the tests
        // check what a later start would find. No stored value gives no context.
        const auto data = state.userDefaults().bytesValue(AppState::lastPlaybackStateKey);
        if (!data)
            return std::nullopt;
        return LastPlaybackState::fromJson(Json::parseObject(*data));
    }
};

// A saved context on the first preset station, with a section and group.
void saveContext(const Installation &installation, const QString &section, std::optional<QString> groupID)
{
    // The one station is both the current station and the whole list of the context, so its ID can
    // be found in that list.
    const Station first = PresetStationData::stations().constFirst();
    // The section name is converted without a check, so it must be one the conversion knows, such
    // as "search".
    const LastPlaybackState context(first.id, QStringLiteral("推荐电台"), {first},
                                    *mainWindowNavigationSectionFromString(section), std::move(groupID));
    // Writes through a defaults object of its own on the installation's file. Call this before
    // building the window, whose state reads the same file.
    UserDefaults defaults(installation.defaultsPath());
    defaults.setValue(AppState::lastPlaybackStateKey, QJsonDocument(context.toJson()).toJson(QJsonDocument::Compact));
}

using OptionalText = std::optional<QString>;

} // namespace

// Lets the optional text travel in a QVariant, which the test data columns need. The macro has to
// stand outside any namespace.
Q_DECLARE_METATYPE(OptionalText)

class MainWindowRestoreTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // The start-up below lets Qt fall back to the offscreen platform, so a missing display
        // ends here with a readable message. A failure in this function keeps the test functions
        // from running.
        if (QGuiApplication::platformName() != QStringLiteral("xcb"))
            QFAIL("No X display: the view test needs one for its effects (scripts/test starts Xvfb).");
        // The style has to be chosen before the first QML that uses Qt Quick Controls is loaded.
        QQuickStyle::setStyle(QStringLiteral("Basic"));
    }

    void eachRowIsRememberedInTheSavedContext()
    {
        Installation installation;
        saveContext(installation, QStringLiteral("discover"), std::nullopt);
        Window w(installation);
        QVERIFY(w.window);
        // Nothing has been played, so the station's name here can only come from the restored
        // context.
        QCOMPARE(w.model.stationLine(), PresetStationData::stations().constFirst().name);

        // The order counts: the saved section starts as discover, so the first click already
        // changes it, and discover comes last because the checks after the loop expect to find it
        // saved.
        const QList<std::pair<QString, QString>> rows{
            {QStringLiteral("favorites"), QStringLiteral("我的收藏")},
            {QStringLiteral("stationHistory"), QStringLiteral("电台历史")},
            {QStringLiteral("search"), QStringLiteral("搜索")},
            {QStringLiteral("discover"), QStringLiteral("发现")},
        };
        for (const auto &[section, title] : rows) {
            w.click(QStringLiteral("sidebarRow_") + section);
            QCOMPARE(w.model.selectedSectionName(), section);
            // The model changes at once with the click, but the QML header follows later and has
            // to be waited for.
            QVERIFY(waitUntil([&] { return w.headerTitle() == title; }));
            const auto saved = w.saved();
            QVERIFY(saved.has_value());
            QCOMPARE(toString(saved->navigationSection), section);
            // Only favourites store a group. Going on from favourites to the station history
            // therefore also has to clear the "all" group saved one step earlier.
            QCOMPARE(saved->favoriteGroupID,
                     section == QStringLiteral("favorites") ? OptionalText(QStringLiteral("__favorite_group_all__"))
                                                            : OptionalText());
        }

        // Pages that are not reopened leave the saved section alone.
        w.click(QStringLiteral("sidebarRow_settings"));
        QVERIFY(waitUntil([&] { return w.headerTitle() == QStringLiteral("设置"); }));
        // The window shows settings while the context still says discover, the last row of the
        // loop.
        QCOMPARE(toString(w.saved()->navigationSection), QStringLiteral("discover"));
        w.click(QStringLiteral("sidebarRow_recognitionHistory"));
        QVERIFY(waitUntil([&] { return w.headerTitle() == QStringLiteral("识别历史"); }));
        QCOMPARE(toString(w.saved()->navigationSection), QStringLiteral("discover"));
    }

    // Saved section and group → the page and filter a new window opens on.
    void aNewWindowOpensWhereTheContextSays_data()
    {
        QTest::addColumn<QString>("section");
        QTest::addColumn<OptionalText>("groupID");
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("filter");
        QTest::newRow("favourites, ungrouped") << "favorites" << OptionalText(QStringLiteral("__favorite_group_ungrouped__"))
                                               << "我的收藏" << "__favorite_group_ungrouped__";
        // "GROUP" stands in both the saved and the expected column, because the real ID exists
        // only once the test has created the group.
        QTest::newRow("favourites, a group") << "favorites" << OptionalText(QStringLiteral("GROUP"))
                                             << "我的收藏" << "GROUP";
        // No group ever gets the ID "GONE", so the window still opens favourites but falls back to
        // the filter for all.
        QTest::newRow("favourites, a group that is gone") << "favorites" << OptionalText(QStringLiteral("GONE"))
                                                          << "我的收藏" << "__favorite_group_all__";
        QTest::newRow("station history") << "stationHistory" << OptionalText() << "电台历史" << "__favorite_group_all__";
        QTest::newRow("search") << "search" << OptionalText() << "搜索" << "__favorite_group_all__";
        // Clicking this row never saves its section, so the context is written by hand to show
        // that such a value opens discover.
        QTest::newRow("recognition history opens discover") << "recognitionHistory" << OptionalText() << "发现"
                                                            << "__favorite_group_all__";
        QTest::newRow("settings open discover") << "settings" << OptionalText() << "发现" << "__favorite_group_all__";
    }

    void aNewWindowOpensWhereTheContextSays()
    {
        QFETCH(QString, section);
        QFETCH(OptionalText, groupID);
        QFETCH(QString, page);
        QFETCH(QString, filter);

        Installation installation;
        QString groupName;
        {
            // A group to restore: its ID replaces the placeholder "GROUP".
            AppState state(installation.collaborators(), AppState::Mode::testing);
            // This state lives only in the inner block: the group is stored and the state
            // destroyed before the context is written and the window opens on the same
            // installation.
            const auto group = state.createFavoriteGroup(QStringLiteral("摇滚"));
            QVERIFY(group.has_value());
            // Input and expectation are replaced separately. The "GONE" row keeps both of its
            // values, while the "GROUP" row gets the new ID in both.
            if (groupID == OptionalText(QStringLiteral("GROUP")))
                groupID = group->id;
            if (filter == QStringLiteral("GROUP"))
                filter = group->id;
        }
        saveContext(installation, section, groupID);

        Window w(installation);
        QVERIFY(w.window);
        QVERIFY(waitUntil([&] { return w.headerTitle() == page; }));
        // Rows without a saved group, such as search, expect the filter for all.
        QCOMPARE(w.model.favoriteGroupFilter(), filter);

        // Shown again, the same window restores nothing more.
        w.click(QStringLiteral("sidebarRow_discover"));
        w.window->hide();
        w.window->show();
        // Reports a second appearance by hand, as the constructor did the first. The section must
        // stay on discover, whichever page the data row opened.
        w.binding.windowAppeared();
        QCOMPARE(w.model.selectedSectionName(), QStringLiteral("discover"));
    }
};

static int runTest(int argc, char *argv[])
{
    // An unset platform or plain "xcb" becomes "xcb;offscreen", so the program still starts
    // without a display; another value is left as it is. This must come before the application
    // object, which picks its platform when constructed.
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (platform.isEmpty() || platform == "xcb")
        qputenv("QT_QPA_PLATFORM", "xcb;offscreen");
    QGuiApplication app(argc, argv);
    MainWindowRestoreTest test;
    // The result is zero only if all tests passed, and it becomes the return value of the run.
    return QTest::qExec(&test, argc, argv);
}
ORVANE_TEST_ENTRY(runTest)

#include "tst_mainwindowrestore.moc"
