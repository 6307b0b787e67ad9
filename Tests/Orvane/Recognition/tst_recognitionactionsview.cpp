// The recognised song's action row and its two menus, the real QML on the X
// display of the test run: the order and sizes, the states while checking,
// playable and unavailable, the menus, opening through the real desktop seam
// into a recording handler (Support/FakeDesktop.h), copy and close; and one
// run with the real music-platform service against fake QQ Music and NetEase
// servers. Screenshots under <build>/screenshots/recognition-actions-*.png.

#include "Support/FrameCounter.h"
#include "Orvane/ViewModels/RecognitionActionsFakes.h"
#include "Support/GeneratedShaders.h"
#include "Support/FakeDesktop.h"
#include "Support/MusicPlatformTestService.h"
#include "Support/QuickItems.h"
#include "Support/RunTask.h"
#include "Support/TestMain.h"

#include "App/MainWindowHost.h"
#include "Platform/DesktopServices.h"
#include "ViewModels/RecognitionPlatformActions.h"

#include <QApplication>
#include <QClipboard>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QtTest>

using namespace std::chrono_literals;
using namespace TestSupport;
using namespace RecognitionActionsTesting;

namespace {

// Points at the local object in runTest(), which sets it before the tests run and outlives them.
// Not owned here.
DesktopFixture *fixture = nullptr;

// The real desktop seam, noting every link it was given.
class NotingDesktop final : public DesktopServices
{
public:
    bool openWebLink(const QUrl &url) override { return system.openWebLink(url); }
    bool canOpen(const QString &link, const QString &bundleID) override { return system.canOpen(link, bundleID); }
    // The link is noted before it is passed on, so it is on record even when the system fails to
    // open it.
    bool open(const QString &link) override
    {
        opened.append(link);
        return system.open(link);
    }
    bool isApplicationRunning(const QString &bundleID) override { return system.isApplicationRunning(bundleID); }

    SystemDesktopServices system;
    // In the order of the calls, with repeats kept, so a test can check that one click opened one
    // link.
    QStringList opened;
};

// The artist fills three fields with the same text, and the share text joins title and artist with
// a dash. The copy test expects exactly that text on the clipboard.
FullPlayerRecognitionCardState songCard(const QString &title, const QString &artist)
{
    FullPlayerRecognitionCardState card;
    card.title = title;
    card.subtitle = artist;
    card.artistName = artist;
    card.displayArtist = artist;
    card.statusLine = QStringLiteral("识别完成");
    card.shareText = title + QStringLiteral(" - ") + artist;
    // This link is on the card from the start, whereas the other two platforms have to be looked
    // up first. That is why their buttons spin while this one is already enabled.
    card.appleMusicURL = QUrl(QStringLiteral("https://music.apple.com/cn/album/x/1440?i=1441"));
    return card;
}

// One action row of the real QML in a window of its own.
class RowWindow
{
public:
    // Loads the row from inline QML. The engine must be prepared, the warnings connected and the
    // initial properties set before loadData(), since loading already creates the objects. The
    // window keeps a plain pointer to actions, which therefore has to outlive it.
    explicit RowWindow(RecognitionPlatformActions &actions)
    {
        MainWindowHost::prepareEngine(m_engine);
        m_engine.addImportPath(QStringLiteral("qrc:/"));
        // Connected ahead of loading, so that warnings raised while the QML is being created are
        // caught as well.
        QObject::connect(&m_engine, &QQmlEngine::warnings, [this](const QList<QQmlError> &errors) {
            for (const QQmlError &error : errors)
                warnings << error.toString();
        });
        // The Loader is active while there is a card, so clearing the card destroys the whole row.
        // The generating flag sits on the window, where a test can switch it without making a
        // share card.
        const QByteArray qml = "import QtQuick\nimport Orvane\n"
                               "Window {\n"
                               "  id: root\n"
                               "  property QtObject actions\n"
                               "  property bool generating: false\n"
                               "  width: 520; height: 300; visible: true\n"
                               "  color: NeonColors.darkBg\n"
                               "  Loader {\n"
                               "    objectName: 'rowLoader'\n"
                               "    active: actions && actions.hasCard\n"
                               "    x: 40; y: 40\n"
                               "    sourceComponent: RecognitionActionRow {\n"
                               "      actions: root.actions\n"
                               "      isGeneratingShareCard: root.generating\n"
                               "    }\n"
                               "  }\n"
                               "}\n";
        m_engine.setInitialProperties({{QStringLiteral("actions"), QVariant::fromValue(&actions)}});
        m_engine.loadData(qml);
        const auto roots = m_engine.rootObjects();
        // Null when the QML failed to load. The other members use window without checking, so each
        // test verifies it first.
        window = roots.isEmpty() ? nullptr : qobject_cast<QQuickWindow *>(roots.constLast());
    }

    // Finds visible items, so a null result means either hidden or gone.
    QQuickItem *item(const QString &name) const { return findVisibleItem(window->contentItem(), name); }
    QQuickItem *popup(const QString &name) const
    {
        // Popups draw on the window's overlay; their items carry no name, so
        // the popup object itself is found by name.
        auto *object = window->findChild<QObject *>(name);
        return object ? object->property("contentItem").value<QQuickItem *>() : nullptr;
    }
    // A popup that cannot be found by name counts as closed.
    bool popupOpen(const QString &name) const
    {
        auto *object = window->findChild<QObject *>(name);
        return object && object->property("opened").toBool();
    }

    // Waits for a frame drawn after this call, so pending changes to bindings and layout are on
    // screen. The update() is needed because a window with nothing to change may not draw a frame
    // by itself.
    bool settle()
    {
        TestSupport::FrameCounter frames(window);
        window->update();
        return waitUntil([&] { return !frames.isEmpty(); });
    }

    // Clicks the centre of an item, with a settled frame before and after. A null target gives
    // false, so a failed lookup can be passed straight in. A disabled button still gives true: the
    // result says that the click was sent, not that it had an effect.
    bool click(QQuickItem *target)
    {
        if (!target || !settle())
            return false;
        // The item's own coordinates are turned into those of the scene, which the mouse event
        // uses.
        const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
        return settle();
    }

    // Returns false if no frame came, the grab was empty or the file could not be written.
    bool shoot(const QString &name)
    {
        if (!settle())
            return false;
        const QImage image = window->grabWindow();
        return !image.isNull() && image.save(screenshotPath(QStringLiteral("recognition-actions-") + name));
    }

    // Owns the root window, so the pointer in window is valid for as long as this engine lives.
    QQmlApplicationEngine m_engine;
    QQuickWindow *window = nullptr;
    QStringList warnings;
};

// The order of the members matters: they are destroyed from the bottom up, so the view goes before
// the actions its QML points to. The callbacks given to actions capture this, so a Scene has to
// stay where it was built.
struct Scene
{
    std::shared_ptr<FakeLookups> lookups = std::make_shared<FakeLookups>();
    std::shared_ptr<NotingDesktop> desktop = std::make_shared<NotingDesktop>();
    std::shared_ptr<FakeLibrary> library = std::make_shared<FakeLibrary>();
    // Raised by the share callback, once for each request.
    int shares = 0;
    RecognitionPlatformActions actions;
    std::unique_ptr<RowWindow> view;

    // Given real look-ups, the actions use those and the fake in lookups is left out of play. The
    // close callback clears the card, which is what makes the Loader drop the row.
    explicit Scene(std::shared_ptr<RecognitionPlatformLookups> realLookups = nullptr)
        : actions({realLookups ? realLookups : lookups, desktop, library, nullptr,
                   [this] { actions.setCard(std::nullopt); },
                   [this](const FullPlayerRecognitionCardState &) { ++shares; }})
    {
        // The card is set before the view is built, so the row exists from the start and shows the
        // checking state until a test supplies answers.
        actions.setCard(songCard(QStringLiteral("夜曲"), QStringLiteral("周杰伦")));
        view = std::make_unique<RowWindow>(actions);
    }
};

// Searches below the button for a visible spinner layer, so a hidden one counts as not shown.
bool spinnerShown(QQuickItem *button)
{
    return findVisibleItem(button, QStringLiteral("platformSpinnerLayer")) != nullptr;
}

// The dimmed logo is how a button shows that its platform does not have the song.
bool dimmed(QQuickItem *button)
{
    return findVisibleItem(button, QStringLiteral("dimmedLogo")) != nullptr;
}

} // namespace

class RecognitionActionsViewTest : public QObject
{
    Q_OBJECT

    TestSupport::FreshShaderCache m_shaderCache;

private Q_SLOTS:
    // Qt Test runs this after the last test, so it covers the effects drawn by every view in the
    // class.
    void cleanupTestCase()
    {
        // Every effect the views above drew used a shader baked with the program.
        const QStringList generated = m_shaderCache.generatedShaders();
        QVERIFY2(generated.isEmpty(), qPrintable(generated.join(QLatin1Char(' '))));
    }

    // Runs before each test. The records belong to the shared fixture, and the menu test waits for
    // exactly one, so leftovers would spoil its count.
    void init() { clearRecords(fixture->handlerRecords); }

    void rowOrderSizesAndStates()
    {
        Scene scene;
        RowWindow &view = *scene.view;
        QVERIFY(view.window);
        // The warnings themselves serve as the failure message.
        QVERIFY2(view.warnings.isEmpty(), qPrintable(view.warnings.join(u'\n')));
        QVERIFY(view.settle());

        // The checks below rely on these positions: 0 to 4 are the five buttons, 5 is the divider
        // and 6 is close.
        const QStringList order{QStringLiteral("appleMusicButton"), QStringLiteral("netEaseMenuButton"),
                                QStringLiteral("qqMusicMenuButton"), QStringLiteral("shareSongButton"),
                                QStringLiteral("copyResultButton"), QStringLiteral("actionRowDivider"),
                                QStringLiteral("closeResultButton")};
        QList<QQuickItem *> items;
        for (const QString &name : order) {
            QQuickItem *item = view.item(name);
            QVERIFY2(item, qPrintable(name));
            items.append(item);
        }
        QQuickItem *row = view.item(QStringLiteral("recognitionActionRow"));
        // Measured from the left edge of the first button, the others start at 64, 128, 192 and
        // 256, the divider at 320 and the close button at 345, which is 320 + 1 + 24.
        for (qsizetype i = 1; i < items.size(); ++i) {
            // Left to right, 24 points apart, centred on one line.
            QCOMPARE(items[i]->x(), items[i - 1]->x() + items[i - 1]->width() + 24);
            // The middle of each item must lie at half the row's height. In a row 40 high, the
            // close button of 32 sits at y 4 and the divider of 24 at y 8.
            QCOMPARE(items[i]->y() + items[i]->height() / 2, row->height() / 2);
        }
        for (qsizetype i = 0; i < 5; ++i)
            QCOMPARE(items[i]->size(), QSizeF(40, 40));
        QCOMPARE(items[5]->size(), QSizeF(1, 24));
        QCOMPARE(items[6]->size(), QSizeF(32, 32));

        // While checking: spinners, nothing opens.
        QVERIFY(spinnerShown(items[1]) && spinnerShown(items[2]));
        QVERIFY(!items[1]->isEnabled() && !items[2]->isEnabled());
        // The Apple Music button does not wait for the look-ups.
        QVERIFY(!spinnerShown(items[0]) && items[0]->isEnabled());
        QVERIFY(view.shoot(QStringLiteral("checking")));
        // The click is sent even though the button is disabled, so the proof lies in the next
        // line, where the menu must still be closed.
        QVERIFY(view.click(items[1]));
        QVERIFY(!view.popupOpen(QStringLiteral("netEaseActionPopover")));

        // NetEase playable, QQ Music unavailable.
        scene.lookups->answer(MusicPlatformLink::netease, {{QStringLiteral("186001"), MusicPlatformPlaybackAvailability::playable}});
        // An empty answer means that the platform has no match. The look-up is over, so the
        // spinner goes, but the button stays disabled and is dimmed.
        scene.lookups->answer(MusicPlatformLink::qq, {});
        QVERIFY(view.settle());
        QVERIFY(!spinnerShown(items[1]) && items[1]->isEnabled() && !dimmed(items[1]));
        QVERIFY(dimmed(items[2]) && !items[2]->isEnabled());
        QVERIFY(view.shoot(QStringLiteral("ready")));
        QVERIFY(view.click(items[2]));
        QVERIFY(!view.popupOpen(QStringLiteral("qqMusicActionPopover")));

        // The share spinner.
        view.window->setProperty("generating", true);
        QVERIFY(view.settle());
        QVERIFY(findVisibleItem(items[3], QStringLiteral("tileSpinner")));
        QVERIFY(!items[3]->isEnabled());
        QVERIFY(view.shoot(QStringLiteral("share-spinner")));
        // Switched off before the click, because the button is disabled while the share card is
        // being made and the request would not be counted.
        view.window->setProperty("generating", false);
        QVERIFY(view.click(items[3]));
        QCOMPARE(scene.shares, 1);

        // Copy replaces the clipboard with the share text.
        QGuiApplication::clipboard()->setText(QStringLiteral("earlier"));
        QVERIFY(view.click(items[4]));
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("夜曲 - 周杰伦"));

        // Close ends the result: the row goes with the card.
        QVERIFY(view.click(items[6]));
        QVERIFY(waitUntil([&] { return !view.item(QStringLiteral("recognitionActionRow")); }));
    }

    void menusOpenBelowTheirButtonsAndOpenTheClient()
    {
        Scene scene;
        RowWindow &view = *scene.view;
        QVERIFY(view.window);
        scene.lookups->answer(MusicPlatformLink::netease, {{QStringLiteral("186001"), MusicPlatformPlaybackAvailability::playable}});
        // A song that has just a preview still counts as available, so its menu opens like that of
        // a playable one.
        scene.lookups->answer(MusicPlatformLink::qq, {{QStringLiteral("002ABC"), MusicPlatformPlaybackAvailability::preview}});
        QQuickItem *netEase = view.item(QStringLiteral("netEaseMenuButton"));
        QVERIFY(view.click(netEase));
        QVERIFY(view.popupOpen(QStringLiteral("netEaseActionPopover")));
        // The flag in the actions object must agree with what the popup shows.
        QVERIFY(scene.actions.isNetEaseActionPopoverPresented());
        QQuickItem *panel = view.popup(QStringLiteral("netEaseActionPopover"));
        QVERIFY(panel);
        QCOMPARE(panel->width(), 206.0);
        // The panel lies on the overlay and the button in the row, so both points are mapped to
        // the scene before they are compared. There y grows downwards, so a larger value means
        // lower.
        const QPointF panelTop = panel->mapToScene(QPointF(0, 0));
        const QPointF buttonBottom = netEase->mapToScene(QPointF(0, netEase->height()));
        QVERIFY(panelTop.y() > buttonBottom.y());
        QQuickItem *openRow = findVisibleItem(panel, QStringLiteral("menuRow_open"));
        QVERIFY(openRow && openRow->isEnabled());
        QCOMPARE(openRow->property("title").toString(), QStringLiteral("打开网易云音乐"));
        QVERIFY(findVisibleItem(panel, QStringLiteral("menuRow_like")));
        QVERIFY(findVisibleItem(panel, QStringLiteral("menuRow_playlist")));
        QVERIFY(view.shoot(QStringLiteral("netease-menu")));

        // The open row: the exact desktop-client text reaches the handler.
        QVERIFY(view.click(openRow));
        // Choosing a row closes the menu.
        QVERIFY(!view.popupOpen(QStringLiteral("netEaseActionPopover")));
        // The handler gets the link through the system's desktop services, so its record turns up
        // some time after the click. The long limit leaves room for a slow start.
        QVERIFY(waitUntil([&] { return recordsIn(fixture->handlerRecords).size() == 1; }, 20s));
        QCOMPARE(scene.desktop->opened.size(), 1);
        const QString link = scene.desktop->opened.constFirst();
        // The prefix is ten characters long, which is why the decoding below starts at position
        // 10. The rest is Base64 of a JSON object that holds the song's id.
        QVERIFY(link.startsWith(QStringLiteral("orpheus://")));
        QCOMPARE(QJsonDocument::fromJson(QByteArray::fromBase64(link.mid(10).toLatin1())).object().value(QStringLiteral("id")).toString(),
                 QStringLiteral("186001"));
        // The handler must receive the link byte for byte as it was given to the desktop seam,
        // with nothing escaped or decoded on the way.
        QCOMPARE(onlyRecord(fixture->handlerRecords), link.toUtf8());

        // The QQ Music menu and its like row.
        QQuickItem *qqMusic = view.item(QStringLiteral("qqMusicMenuButton"));
        QVERIFY(view.click(qqMusic));
        QVERIFY(view.popupOpen(QStringLiteral("qqMusicActionPopover")));
        QQuickItem *qqPanel = view.popup(QStringLiteral("qqMusicActionPopover"));
        QCOMPARE(findVisibleItem(qqPanel, QStringLiteral("menuRow_open"))->property("title").toString(),
                 QStringLiteral("打开 QQ 音乐"));
        QVERIFY(view.shoot(QStringLiteral("qq-menu")));
        // If the row is missing, click() gets a null target and this check fails.
        QVERIFY(view.click(findVisibleItem(qqPanel, QStringLiteral("menuRow_like"))));
        QCOMPARE(scene.library->calls.size(), 1);
        QCOMPARE(scene.library->calls.constFirst()->operation, QStringLiteral("qqMusicLiked"));
        // The id found by the look-up is the one handed to the library.
        QVERIFY(scene.library->calls.constFirst()->songID == QStringLiteral("002ABC"));
        QVERIFY(view.settle());
        // The fake library holds the call open until finishAll(), so the button must show its
        // spinner for that long.
        QVERIFY(spinnerShown(qqMusic));
        QVERIFY(view.shoot(QStringLiteral("qq-opening")));
        // Completes the pending call, after which the spinner has to go.
        scene.library->finishAll();
        QVERIFY(view.settle());
        QVERIFY(!spinnerShown(qqMusic));
    }

    void realLookUpsAgainstFakePlatforms()
    {
        MusicPlatformTestService platforms;
        PlatformSong netEaseSong;
        netEaseSong.id = QStringLiteral("186001");
        netEaseSong.title = QStringLiteral("夜曲");
        netEaseSong.artist = QStringLiteral("周杰伦");
        // The song is added to the NetEase server alone, so a real search finds it there and comes
        // back empty from QQ Music.
        platforms.netEase.addSong(netEaseSong);
        // The look-ups want shared ownership, but the service belongs to platforms, so the deleter
        // does nothing. The pointer stays valid because platforms is declared before scene and is
        // destroyed after it.
        Scene scene(RecognitionPlatformLookups::onService(
            std::shared_ptr<MusicPlatformService>(platforms.service.get(), [](MusicPlatformService *) {})));
        RowWindow &view = *scene.view;
        QVERIFY(view.window);
        // An empty set means that both look-ups have finished, with or without a match. They send
        // real requests to the fake servers, hence the generous limit.
        QVERIFY(waitUntil([&] { return scene.actions.checkingRecognitionPlatforms().isEmpty(); }, 30s));
        QVERIFY(view.settle());
        QVERIFY(view.item(QStringLiteral("netEaseMenuButton"))->isEnabled());
        QVERIFY(dimmed(view.item(QStringLiteral("qqMusicMenuButton"))));
        // The id must come from the server's answer, as the card itself carries none for this
        // platform.
        QVERIFY(scene.actions.recognitionPlatformSongID(MusicPlatformLink::netease, *scene.actions.card())
                == QStringLiteral("186001"));
        QVERIFY(view.shoot(QStringLiteral("live-lookups")));
    }
};

static int runTest(int argc, char **argv)
{
    // The same program can be started as the recording link handler. In that role it returns the
    // handler's exit code before any test or window is set up; a negative result means an ordinary
    // test run.
    if (const int recorded = runAsRecorder(argc, argv); recorded >= 0)
        return recorded;
    // Declared before the application and the test, so it is destroyed after both, and the global
    // pointer to it stays valid throughout the run.
    DesktopFixture desktopFixture;
    desktopFixture.install(argv[0]);
    fixture = &desktopFixture;
    // The effects need OpenGL: the X display of the run, never the off-screen back end.
    qputenv("QT_QPA_PLATFORM", "xcb");
    // QApplication picks its platform plugin while it is being constructed, so the variable has to
    // be set by then.
    QApplication app(argc, argv);
    RecognitionActionsViewTest test;
    return QTest::qExec(&test, argc, argv);
}
ORVANE_TEST_ENTRY(runTest)

#include "tst_recognitionactionsview.moc"
