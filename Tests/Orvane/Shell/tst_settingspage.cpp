// The settings page in the real main window: its cards, the status refresh
// per appearance (seen by the fake product server, cancelled on leaving),
// the withdrawal confirmations, the two switches and the close behaviour,
// checked in the defaults file and by closing the window.

#include "App/WindowCloseButtonController.h"
#include "Orvane/Shell/SettingsWindow.h"
#include "Support/TestMain.h"

#include <QApplication>
#include <QQuickStyle>

using namespace TestSupport;
using namespace AppStateTesting;
using Platform = SettingsWindow::Platform;

namespace {

// The list of matching requests grows for the life of the server, so the result is a running
// total: one visit to the page adds one status request per platform, and a second visit brings the
// count to 2, not back to 1.
qsizetype statusRequests(const FakeIntegrationServer &server, Platform platform)
{
    return SettingsWindow::requests(server, platform, QStringLiteral("status")).size();
}

// A count of 0 is as telling as a count of 1 here: it shows that a cancelled confirmation sent
// nothing at all to the server.
qsizetype logoutRequests(const FakeIntegrationServer &server, Platform platform)
{
    return SettingsWindow::requests(server, platform, QStringLiteral("logout")).size();
}

} // namespace

// Test functions share no members. Each one declares its server, then its installation, then the
// window built on both, so the window is destroyed first and does not outlive what it refers to.
class SettingsPageTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A failure here makes Qt Test skip the test functions. The style has to be chosen before any
    // QML that imports Qt Quick Controls is loaded, which is why it is set before the first window
    // exists.
    void initTestCase()
    {
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        QQuickStyle::setStyle(QStringLiteral("Basic"));
    }

    // Nothing is linked on this server, so both services settle on "未授权". What matters is how
    // often the server was asked: once per platform for each time the page appears.
    void cardsAndTheRefreshOfEachAppearance()
    {
        FakeIntegrationServer server;
        Installation installation;
        SettingsWindow w(installation, server);
        QVERIFY(w.window);
        w.showSettings();
        QVERIFY(waitUntil([&] { return w.item(QStringLiteral("SettingsPage")) != nullptr; }));
        QCOMPARE(w.text(QStringLiteral("pageHeaderTitle")), QStringLiteral("设置"));
        QVERIFY(!w.item(QStringLiteral("pageHeaderSubtitle")));
        QVERIFY(!w.item(QStringLiteral("pageHeaderBadge")));
        // The vertical positions are collected in scene coordinates, so cards with different
        // parents can still be compared. The list names the cards from top to bottom, and the sort
        // check fails as soon as a later card starts above an earlier one.
        QList<qreal> tops;
        for (const QString &card : {QStringLiteral("accountSettingsCard"), QStringLiteral("playbackSettingsCard"),
                                    QStringLiteral("behaviorSettingsCard"), QStringLiteral("shortcutSettingsCard"),
                                    QStringLiteral("musicServiceSettingsCard")}) {
            QQuickItem *found = w.item(card);
            QVERIFY2(found, qPrintable(card));
            tops.append(found->mapToScene(QPointF(0, 0)).y());
        }
        QVERIFY(std::is_sorted(tops.begin(), tops.end()));
        // The refresh is asynchronous. Waiting for a label that depends on it gives the requests
        // time to go out before they are counted.
        QVERIFY(waitUntil([&] { return w.serviceStatus(QStringLiteral("QQMusicLogo")) == QStringLiteral("未授权"); }));
        QCOMPARE(statusRequests(server, Platform::netease), 1);
        QCOMPARE(statusRequests(server, Platform::qqmusic), 1);
        w.shoot(QStringLiteral("settings-page"));

        w.leaveSettings();
        w.showSettings();
        // Four is the total over both visits, two platforms times two appearances. The label alone
        // could not prove the second refresh, because it may still read "未授权" from the first one.
        QVERIFY(server.http().waitForRequests(4));
        QVERIFY(waitUntil([&] { return w.serviceStatus(QStringLiteral("NetEaseLogo")) == QStringLiteral("未授权"); }));
        QCOMPARE(statusRequests(server, Platform::netease), 2);
        QCOMPARE(statusRequests(server, Platform::qqmusic), 2);
    }

    void leavingEndsTheRefreshWithoutAnError()
    {
        FakeIntegrationServer server;
        Installation installation;
        SettingsWindow w(installation, server);
        QVERIFY(w.window);
        // The held replies must be queued before the page is shown. Each request then finds an
        // answer that never completes, and both are still in flight when the page is left.
        for (const Platform platform : {Platform::netease, Platform::qqmusic})
            server.http().enqueue("GET", FakeIntegrationServer::path(platform, QStringLiteral("status")),
                                  FakeResponse::holdUntilClosed());
        w.showSettings();
        // Leaving before both requests have reached the server would leave nothing to cancel, and
        // the closures awaited below might not come.
        QVERIFY(server.http().waitForRequests(2));
        w.leaveSettings();
        // The server sees a cancellation as a connection closed by the client, so two closures
        // stand for both refreshes having ended.
        QVERIFY(server.http().waitForClosures(2));
        // The checks that follow expect something not to happen, which cannot be waited for.
        // Running one more frame gives a late error the chance to show up first.
        QVERIFY(w.nextFrame());
        QVERIFY(!w.state.netEaseAuthorizationStatusError());
        QVERIFY(!w.state.qqMusicAuthorizationStatusError());
        // No reply was ever delivered, so the status must still be unset rather than hold a guess
        // such as "not linked".
        QVERIFY(!w.state.netEaseAuthorizationStatus());
    }

    // One service is cancelled and the other confirmed in the same window, so the final counts
    // show both that asking alone withdraws nothing and that a confirmation touches only its own
    // platform.
    void withdrawalsAskFirst()
    {
        FakeIntegrationServer server;
        Installation installation;
        SettingsWindow w(installation, server);
        QVERIFY(w.window);
        // Links are kept per installation ID, which comes from the window, so they can be made
        // only after it is built. They must also precede showSettings(), whose refresh is what
        // turns the button into "解除授权".
        server.setLinked(Platform::netease, w.installationID(), true, QStringLiteral("小明"));
        server.setLinked(Platform::qqmusic, w.installationID(), true, QStringLiteral("小红"));
        w.showSettings();
        QVERIFY(waitUntil([&] { return w.serviceButtonText(QStringLiteral("NetEaseLogo")) == QStringLiteral("解除授权"); }));

        w.clickItem(w.serviceButton(QStringLiteral("NetEaseLogo")));
        // The wait stores the item it found, so the click further down goes to the very button
        // that ended the wait. The same pattern is used for the confirm button.
        QQuickItem *cancel = nullptr;
        QVERIFY(waitUntil([&] { return (cancel = w.item(QStringLiteral("logoutCancelButton"))) != nullptr; }));
        QCOMPARE(w.settings().logoutTitle(), QStringLiteral("解除网易云音乐授权？"));
        QCOMPARE(w.settings().logoutMessage(),
                 QStringLiteral("只解除鸥帆 FM 在本机使用该账号的授权，不会删除平台中的歌曲、喜欢或歌单。"));
        w.shoot(QStringLiteral("settings-logout-confirmation"));
        w.clickItem(cancel);
        // The button disappearing shows that the dialog has closed on screen; the check after it
        // shows that the model has dropped the pending question too.
        QVERIFY(waitUntil([&] { return !w.item(QStringLiteral("logoutCancelButton")); }));
        QVERIFY(!w.settings().isConfirmingNetEaseLogout());

        w.clickItem(w.serviceButton(QStringLiteral("QQMusicLogo")));
        QQuickItem *confirm = nullptr;
        QVERIFY(waitUntil([&] { return (confirm = w.item(QStringLiteral("logoutConfirmButton"))) != nullptr; }));
        QCOMPARE(w.settings().logoutTitle(), QStringLiteral("解除 QQ 音乐授权？"));
        w.clickItem(confirm);
        QVERIFY(waitUntil([&] { return w.serviceStatus(QStringLiteral("QQMusicLogo")) == QStringLiteral("未授权"); }));
        QCOMPARE(logoutRequests(server, Platform::qqmusic), 1);
        QCOMPARE(logoutRequests(server, Platform::netease), 0);
        // The server's own records are compared as well as the page: only the confirmed platform
        // has lost its link, and the cancelled one still has it.
        QVERIFY(!server.isLinked(Platform::qqmusic, w.installationID()));
        QVERIFY(server.isLinked(Platform::netease, w.installationID()));
    }

    void switchesCallTheirSettersOnce()
    {
        FakeIntegrationServer server;
        Installation installation;
        SettingsWindow w(installation, server);
        QVERIFY(w.window);
        w.showSettings();
        QVERIFY(waitUntil([&] { return w.item(QStringLiteral("autoRecognitionRow")) != nullptr; }));
        // The starting values are read, not assumed, so the test holds whichever way the two
        // defaults are set.
        const bool autoBefore = w.state.autoRecognitionEnabled();
        const bool danmakuBefore = w.danmaku.isEnabled();
        // The spies start after the page has loaded, so they count only what the clicks cause. A
        // switch that called its setter twice, or was written back by its owner, could raise the
        // count above 1.
        QSignalSpy autoChanges(&w.state, &AppState::autoRecognitionEnabledChanged);
        QSignalSpy danmakuChanges(&w.danmaku, &DanmakuController::isEnabledChanged);

        // Both rows name their switch "settingSwitch", so the search has to start from the row to
        // find the right one.
        QQuickItem *autoSwitch = findVisibleItem(w.item(QStringLiteral("autoRecognitionRow")), QStringLiteral("settingSwitch"));
        QQuickItem *danmakuSwitch = findVisibleItem(w.item(QStringLiteral("danmakuRow")), QStringLiteral("settingSwitch"));
        QCOMPARE(autoSwitch->property("checked").toBool(), autoBefore);
        w.clickItem(autoSwitch);
        QVERIFY(waitUntil([&] { return w.state.autoRecognitionEnabled() != autoBefore; }));
        QCOMPARE(autoChanges.size(), 1);
        QCOMPARE(autoSwitch->property("checked").toBool(), !autoBefore);
        w.clickItem(danmakuSwitch);
        QVERIFY(waitUntil([&] { return w.danmaku.isEnabled() != danmakuBefore; }));
        QCOMPARE(danmakuChanges.size(), 1);
        QCOMPARE(danmakuSwitch->property("checked").toBool(), !danmakuBefore);

        const QJsonObject defaults = defaultsFile(installation);
        QVERIFY(defaults.contains(AppState::autoRecognitionEnabledKey));
        QVERIFY(defaults.contains(QString::fromLatin1(DanmakuController::enabledKey)));
        // Comparing with an optional tells a stored false from a missing entry. If the switch
        // began as true, the expected value is optional(false), which an empty optional does not
        // equal.
        QCOMPARE(w.state.userDefaults().boolValue(AppState::autoRecognitionEnabledKey), std::optional(!autoBefore));
        QCOMPARE(w.state.userDefaults().boolValue(QString::fromLatin1(DanmakuController::enabledKey)),
                 std::optional(!danmakuBefore));

        // The switch follows the owner, not its own copy.
        w.state.setAutoRecognitionEnabled(autoBefore);
        // The change is made through the state, not by a click. If the earlier click had replaced
        // the switch's binding with a plain value, the switch would stay at !autoBefore and this
        // wait would time out.
        QVERIFY(waitUntil([&] { return autoSwitch->property("checked").toBool() == autoBefore; }));
    }

    // Each row gives the index of the segment to click, the string that must then be stored, and
    // whether closing the window must quit. Segment 0 keeps the player running and segment 1
    // quits.
    void closeBehaviourSegments_data()
    {
        QTest::addColumn<int>("segment");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("quits");
        QTest::newRow("退出应用") << 1 << QStringLiteral("quitApplication") << true;
        QTest::newRow("保留在菜单栏") << 0 << QStringLiteral("keepInMenuBar") << false;
    }

    void closeBehaviourSegments()
    {
        QFETCH(int, segment);
        QFETCH(QString, stored);
        QFETCH(bool, quits);
        FakeIntegrationServer server;
        Installation installation;
        SettingsWindow w(installation, server);
        QVERIFY(w.window);
        // Start from the other choice, so that the click changes it.
        w.state.userDefaults().setValue(WindowCloseBehaviors::settingKey,
                                        segment == 0 ? QStringLiteral("quitApplication") : QStringLiteral("keepInMenuBar"));
        // The controller's two actions only count, so closing the window neither hides it nor ends
        // the test program.
        int hidden = 0;
        int terminated = 0;
        // The behaviour is handed over as a function because the click that changes it comes after
        // the controller is built. A value read here would still be the opposite choice.
        WindowCloseButtonController close([&] { return WindowCloseBehaviors::stored(w.state.userDefaults()); },
                                          [&](QWindow *) { ++hidden; }, [&] { ++terminated; });
        close.install(w.window);
        w.showSettings();
        const QString name = QStringLiteral("closeBehaviorSegment") + QString::number(segment);
        QVERIFY(waitUntil([&] { return w.item(name) != nullptr; }));
        // For segment 1 the stored start is "keepInMenuBar", so segment 0 is selected and the
        // click has something to change. Without this check a click that did nothing could pass.
        QVERIFY(!w.item(name)->property("selected").toBool());
        w.click(name);
        QVERIFY(waitUntil([&] { return w.item(name)->property("selected").toBool(); }));
        // Entries in the file are objects that hold the setting under "value", hence the two steps
        // down from the key. Reading the file shows that the choice has been written out, not just
        // kept in memory.
        QCOMPARE(defaultsFile(installation).value(WindowCloseBehaviors::settingKey).toObject().value(QStringLiteral("value")).toString(),
                 stored);

        w.window->close();
        // The sum reaches 1 whichever action ran, so a wrong choice ends the wait at once and is
        // reported by the two comparisons below instead of as a timeout.
        QVERIFY(waitUntil([&] { return hidden + terminated == 1; }));
        QCOMPARE(terminated, quits ? 1 : 0);
        QCOMPARE(hidden, quits ? 0 : 1);
    }

    // Without a tray icon the close row says that keeping the player in the
    // tray needs one; the tray is asked again each time the page appears.
    void theCloseRowNamesAMissingTray()
    {
        FakeIntegrationServer server;
        Installation installation;
        SettingsWindow w(installation, server);
        QVERIFY(w.window);
        bool trayShown = false;
        // The function captures trayShown by reference, so changing the variable later is enough
        // to change the answer. It is installed before the page is shown because the question is
        // asked on appearance.
        w.settings().setTrayShown([&] { return trayShown; });
        w.showSettings();
        QVERIFY(waitUntil([&] { return w.item(QStringLiteral("closeBehaviorRow")) != nullptr; }));
        QQuickItem *row = w.item(QStringLiteral("closeBehaviorRow"));
        QQuickItem *note = findVisibleItem(row, QStringLiteral("rowNote"));
        QVERIFY(note);
        QCOMPARE(note->property("text").toString(),
                 QStringLiteral("保留在菜单栏需要系统托盘；当前桌面没有托盘，关闭主窗口将退出应用"));
        // The note lies inside the row's frame, under the description.
        QVERIFY(QRectF(QPointF(0, 0), row->size()).contains(row->mapRectFromItem(note, QRectF(QPointF(0, 0), note->size()))));
        // The note only warns. The selected choice is still to keep the player, even though
        // closing would quit on this desktop, so it applies again once a tray exists.
        QVERIFY(w.item(QStringLiteral("closeBehaviorSegment0"))->property("selected").toBool());
        w.shoot(QStringLiteral("settings-close-without-tray"));

        trayShown = true;
        w.leaveSettings();
        w.showSettings();
        // The row is looked up again because the item found on the first visit may have been
        // destroyed when the page was left.
        QVERIFY(waitUntil([&] { return w.item(QStringLiteral("closeBehaviorRow")) != nullptr; }));
        QVERIFY(!findVisibleItem(w.item(QStringLiteral("closeBehaviorRow")), QStringLiteral("rowNote")));
        QVERIFY(w.settings().closeBehaviorNote().isEmpty());
    }

    void anUnknownStoredBehaviourIsLeftAlone()
    {
        FakeIntegrationServer server;
        Installation installation;
        SettingsWindow w(installation, server);
        QVERIFY(w.window);
        // This string matches neither of the two known choices, and it is stored before the page
        // is shown so that the page has to cope with it on loading.
        w.state.userDefaults().setValue(WindowCloseBehaviors::settingKey, QStringLiteral("minimizeToDock"));
        w.showSettings();
        QVERIFY(waitUntil([&] { return w.item(QStringLiteral("closeBehaviorSegment0")) != nullptr; }));
        // Neither segment may claim the unknown value. Falling back to a selected default would
        // show a choice that is not the stored one.
        QVERIFY(!w.item(QStringLiteral("closeBehaviorSegment0"))->property("selected").toBool());
        QVERIFY(!w.item(QStringLiteral("closeBehaviorSegment1"))->property("selected").toBool());
        w.leaveSettings();
        // Showing and leaving the page must not write anything in its place; only a click on a
        // segment may replace the value.
        QCOMPARE(w.state.userDefaults().stringValue(WindowCloseBehaviors::settingKey), QStringLiteral("minimizeToDock"));
    }
};

// The application object must exist before any window is created and must outlive the test object,
// so it is declared first. The result of qExec() is 0 only when no test failed.
static int runTest(int argc, char *argv[])
{
    QApplication app(argc, argv);
    SettingsPageTest test;
    return QTest::qExec(&test, argc, argv);
}
ORVANE_TEST_ENTRY(runTest)

#include "tst_settingspage.moc"
