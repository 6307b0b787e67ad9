// The danmaku rail: its view model over a real controller and a fake danmaku
// server, and the real QML rail in a small window on the X display of the
// test run, with screenshots for review under <build>/screenshots/danmaku.

#include "Support/FrameCounter.h"
#include "App/MainWindowHost.h"
#include "Design/SymbolIcons.h"
#include "Danmaku/DanmakuClient.h"
#include "Danmaku/DanmakuRailViewModel.h"
#include "OrvaneCore/Support/KeyValueStore.h"
#include "Support/GeneratedShaders.h"
#include "Support/FakeDanmakuServer.h"
#include "Support/RunTask.h"
#include "Support/TestMain.h"

#include <QDir>
#include <QInputMethodEvent>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

using namespace std::chrono_literals;
using TestSupport::FakeDanmakuServer;
using TestSupport::FakeResponse;
using TestSupport::waitUntil;

namespace {

const BillingIdentity listener{QStringLiteral("5d1c0a3e-1111-4000-8000-000000000001"),
                               QStringLiteral("5d1c0a3e-1111-4000-8000-000000000002")};
// Rail reports this id through updateSession and drawsTheCompactRail stores its messages on the
// fake server under the same id, so the two uses have to stay equal for a poll to bring those
// messages back.
const QString station = QStringLiteral("cnr-1");

// Takes the colour by value, so callers' constants stay unchanged. QColor rounds the alpha to its
// own integer channel, and QCOMPARE then compares the rounded colours, so expected values should
// be built here from the same fraction the model uses.
QColor withAlpha(QColor color, qreal alpha)
{
    color.setAlphaF(float(alpha));
    return color;
}

// A controller on the fake server (or without a service) and a rail on it.
struct Rail
{
    // Without a service the shared pointer stays null, and that is what the controller gets. The
    // tests on this fixture pass false as the controller's last argument and run each poll
    // themselves with refreshNow, so a test decides exactly when the state may change.
    explicit Rail(bool withService = true)
    {
        std::shared_ptr<DanmakuServicing> service;
        if (withService)
            service = std::make_shared<DanmakuClient>(server.baseURL());
        controller = std::make_unique<DanmakuController>(service, defaults, 10ms, false);
        controller->updateSession(station, listener, true);
        model.setController(controller.get());
    }
    // This body runs before the members are destroyed, so a request still held by a test, such as
    // the POST in showsTheSendState, is let go while the controller and the server both exist.
    ~Rail() { server.releaseAll(); }

    // Tells only that no send is in flight, not that one succeeded. It is also true at once when
    // no send has begun, so callers first wait until the server holds the POST and afterwards
    // check the draft and the posts.
    bool waitForSendToEnd()
    {
        return waitUntil([&] { return !controller->isSending(); });
    }

    // The order of these members matters because they are destroyed in reverse: the model goes
    // before the controller it points to, and the controller before the store and the server it
    // was built on.
    FakeDanmakuServer server;
    InMemoryKeyValueStore defaults;
    std::unique_ptr<DanmakuController> controller;
    DanmakuRailViewModel model;
};

// The real rail in a window of its own, on a clock the test sets.
class RailWindow
{
public:
    // Builds the window from inline QML and hands the rail a controller that the caller keeps
    // owning. Tests declare the controller first, so that the window is gone before it. With a
    // width of 420 the rail is 420 - 64 = 356 wide, leaving 40 on the left and 24 on the right.
    RailWindow(DanmakuController *controller, bool compact = false)
    {
        MainWindowHost::prepareEngine(engine);
        // The module's QML files live under qrc:/Orvane.
        engine.addImportPath(QStringLiteral("qrc:/"));
        QQmlComponent component(&engine);
        // The import path has to be in place by now, because compiling this source resolves
        // "import Orvane". The URL only names the inline text in error messages and serves as its
        // base for relative paths.
        component.setData(R"(
            import QtQuick
            import Orvane
            Window {
                property alias controller: rail.controller
                property alias compact: rail.compact
                width: 420
                height: 280
                visible: true
                color: NeonColors.darkBg
                DanmakuRailView { id: rail; objectName: "rail"; x: 40; y: 24; width: parent.width - 64 }
            }
        )",
                          QUrl(QStringLiteral("qrc:/tests/RailWindow.qml")));
        // A failed QVERIFY would merely leave this constructor and let the test go on with null
        // pointers, so a load error ends the program, with all QML errors in the message.
        if (!component.isReady()) {
            QStringList errors;
            for (const QQmlError &error : component.errors())
                errors.append(error.toString());
            qFatal("the rail window did not load: %s", qPrintable(errors.join(QLatin1Char('\n'))));
        }
        // Initial properties are set through the window's aliases before creation completes, so
        // the rail never finishes loading without its controller or in the wrong size.
        QObject *root = component.createWithInitialProperties(
            {{QStringLiteral("controller"), QVariant::fromValue(controller)},
             {QStringLiteral("compact"), compact}});
        if (!root)
            qFatal("the rail window did not load: %s", qPrintable(component.errorString()));
        window.reset(qobject_cast<QQuickWindow *>(root));
        // The QML rail brings its own view model, found by object name. It is not Rail::model,
        // though both work on the same controller: a test with a window must read the draft and
        // the presented flag here. A renamed object would leave this null, and it is used two
        // lines below.
        model = window->findChild<DanmakuRailViewModel *>(QStringLiteral("danmakuRailModel"));
        composer = window->findChild<QObject *>(QStringLiteral("danmakuComposer"));
        // The track asks for the time through this lambda, so a test moves time simply by
        // assigning to now; the messages stand still in between. It captures this, which ties the
        // clock to the life of the RailWindow.
        model->track()->setClock([this] { return now; });
        // Key presses and committed text go to the active focus item, so the window asks to be
        // active before any test types.
        window->requestActivate();
    }

    QQuickItem *item(const QString &name) const { return find(window->contentItem(), name); }
    // Items of the open composer live on the window's overlay.
    QQuickItem *composerItem(const QString &name) const
    {
        auto *popupItem = composer->property("contentItem").value<QQuickItem *>();
        return find(popupItem, name);
    }
    // A popup counts as opened only while it is visible and neither its enter nor its exit
    // transition runs. Waiting for true therefore also lets the composer come to rest before a
    // click is aimed at one of its items.
    bool isComposerOpen() const { return composer->property("opened").toBool(); }

    // Returns false when the item is missing or no new frame arrives, and true once the click is
    // delivered. It does not look at whether the item is enabled: showsTheRailWithoutAService
    // clicks a disabled button and still gets true.
    bool click(QQuickItem *target)
    {
        if (!target)
            return false;
        // Let the latest changes reach the screen first.
        TestSupport::FrameCounter frames(window.get());
        window->update();
        if (!waitUntil([&] { return !frames.isEmpty(); }))
            return false;
        // The mouse event wants window coordinates. An item 20 wide and 10 high with its corner at
        // (100, 50) is clicked at (110, 55). The frame awaited above makes sure that layout
        // changes are already in this position.
        const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QTest::mouseClick(window.get(), Qt::LeftButton, Qt::NoModifier, centre.toPoint());
        return true;
    }
    // Text as an input method commits it, the way Chinese text is typed.
    bool type(const QString &text)
    {
        // The text goes to whatever holds the focus, so callers first wait until the draft field
        // has it; an open composer alone is not enough.
        QQuickItem *focused = window->activeFocusItem();
        if (!focused)
            return false;
        QInputMethodEvent commit;
        commit.setCommitString(text);
        // Delivered synchronously, so the draft can be compared right after the call. The text
        // goes in at the cursor, which is why a second call continues the first one.
        QCoreApplication::sendEvent(focused, &commit);
        return true;
    }
    void press(Qt::Key key) { QTest::keyClick(window.get(), key); }

    bool screenshot(const QString &name)
    {
        TestSupport::FrameCounter frames(window.get());
        window->update();
        // The result of this wait is not checked. What decides is the grab: a null image or a
        // failed save makes the function return false.
        waitUntil([&] { return !frames.isEmpty(); });
        const QImage image = window->grabWindow();
        // QImage::save does not create folders, so the path is made first; mkpath also succeeds
        // when it is already there. ORVANE_BINARY_DIR must be a string literal, as it is joined
        // with the rest at compile time.
        QDir().mkpath(QStringLiteral(ORVANE_BINARY_DIR "/screenshots/danmaku"));
        return !image.isNull()
            && image.save(QStringLiteral(ORVANE_BINARY_DIR "/screenshots/danmaku/") + name + QStringLiteral(".png"));
    }

    // In seconds, on the same scale as the track's cycleStartedAt, to which tests add an offset.
    double now = 500;
    // The engine is declared before the window and so outlives it; QML objects must not be left
    // behind by their engine. The unique pointer owns the root object, while model and composer
    // only point into its tree.
    QQmlApplicationEngine engine;
    std::unique_ptr<QQuickWindow> window;
    DanmakuRailViewModel *model = nullptr;
    QObject *composer = nullptr;

private:
    // Searches depth first, the root included, and the first match wins. It follows visual
    // children, unlike findChild, which follows QObject parents. A null root gives null, so a
    // missing content item ends as a failed lookup.
    static QQuickItem *find(QQuickItem *root, const QString &name)
    {
        if (!root)
            return nullptr;
        if (root->objectName() == name)
            return root;
        for (QQuickItem *child : root->childItems())
            if (QQuickItem *found = find(child, name))
                return found;
        return nullptr;
    }
};

// The index must be in range, so callers check the number of posts or wait for a held one first. A
// body that is not JSON, or has no content key, gives an empty string instead of an error.
QString postedContent(const FakeDanmakuServer &server, qsizetype index)
{
    return QJsonDocument::fromJson(server.posts().at(index).body).object().value(QStringLiteral("content")).toString();
}

} // namespace

// Each test builds its own controller and server, so no danmaku state passes from one to the next.
// The tests up to aReactionClosesTheComposerAndKeepsTheDraft drive the view model alone; those
// after it go through the QML window, apart from the second half of saysWhenItIsNotConnected.
class TestDanmakuRail : public QObject
{
    Q_OBJECT

    TestSupport::FreshShaderCache m_shaderCache;

private Q_SLOTS:
    // Qt Test calls this once after the last test function, when every window has been drawn. The
    // cache is a member and thus older than all of them; a failure lists the shaders generated
    // during the run.
    void cleanupTestCase()
    {
        // Every effect the views above drew used a shader baked with the program.
        const QStringList generated = m_shaderCache.generatedShaders();
        QVERIFY2(generated.isEmpty(), qPrintable(generated.join(QLatin1Char(' '))));
    }

    void showsTheService_data();
    void showsTheService();
    void showsTheSendState_data();
    void showsTheSendState();
    void listsTheReactionsInOrder();
    void sizesTheRail_data();
    void sizesTheRail();
    void returnSendsOnlyWhileNothingIsInFlight();
    void returnWithABlankDraftShowsTheControllersText();
    void aReactionClosesTheComposerAndKeepsTheDraft();

    void sendsFromTheComposerAndTheMessageFlies();
    void keepsTheDraftAndShowsARefusal();
    void keepsTextTypedWhileASendIsInFlight();
    void showsTheRailWithoutAService();
    void saysWhenItIsNotConnected();
    void drawsTheCompactRail();
};

void TestDanmakuRail::showsTheService_data()
{
    QTest::addColumn<bool>("withService");
    // A row value must have exactly the type of its column, hence qint64(0) here and qreal(61) in
    // sizesTheRail_data instead of plain integers.
    QTest::addColumn<qint64>("listeners");
    QTest::addColumn<QString>("capsule");
    QTest::addColumn<qreal>("plusOpacity");
    QTest::addColumn<bool>("buttonEnabled");
    QTest::addColumn<QString>("tooltip");

    QTest::newRow("no service") << false << qint64(0) << QStringLiteral("弹幕未连接") << 0.28 << false
                                << QStringLiteral("发送预设弹幕");
    QTest::newRow("no other listeners") << true << qint64(0) << QStringLiteral("暂无其他听众") << 0.82 << true
                                        << QStringLiteral("发送弹幕");
    QTest::newRow("three listeners") << true << qint64(3) << QStringLiteral("3 人正在听") << 0.82 << true
                                     << QStringLiteral("发送弹幕");
}

void TestDanmakuRail::showsTheService()
{
    QFETCH(bool, withService);
    QFETCH(qint64, listeners);
    QFETCH(QString, capsule);
    QFETCH(qreal, plusOpacity);
    QFETCH(bool, buttonEnabled);
    QFETCH(QString, tooltip);

    Rail rail(withService);
    // Only the row with listeners polls. The two others check the rail before any poll, so
    // "暂无其他听众" is also what a fresh rail with a service shows.
    if (listeners > 0) {
        rail.server.setListenerCount(listeners);
        // The spy has to exist before the poll, or it would miss the signal that tells the view to
        // read the new listener count.
        QSignalSpy changed(&rail.model, &DanmakuRailViewModel::stateChanged);
        TestSupport::runTask(rail.controller->refreshNow());
        QVERIFY(!changed.isEmpty());
    }

    QCOMPARE(rail.model.capsuleText(), capsule);
    QCOMPARE(rail.model.plusOpacity(), plusOpacity);
    QCOMPARE(rail.model.isComposerButtonEnabled(), buttonEnabled);
    QCOMPARE(rail.model.composerButtonTooltip(), tooltip);
    // The model starts closed, so one toggle opens it only where the button is enabled; without a
    // service the call must change nothing.
    rail.model.toggleComposer();
    QCOMPARE(rail.model.isComposerPresented(), buttonEnabled);
}

void TestDanmakuRail::showsTheSendState_data()
{
    QTest::addColumn<QString>("draft");
    QTest::addColumn<bool>("sending");
    QTest::addColumn<bool>("textDisabled");

    QTest::newRow("empty draft") << QString() << false << true;
    QTest::newRow("blank draft") << QStringLiteral(" \n ") << false << true;
    QTest::newRow("a draft") << QStringLiteral("好听") << false << false;
    QTest::newRow("a draft while sending") << QStringLiteral("好听") << true << true;
}

void TestDanmakuRail::showsTheSendState()
{
    QFETCH(QString, draft);
    QFETCH(bool, sending);
    QFETCH(bool, textDisabled);

    Rail rail;
    rail.model.setComposerPresented(true);
    rail.model.setDraft(draft);
    // Holding the POST first keeps the send in flight for all checks below. A reaction is sent
    // rather than the text because it leaves the draft alone, so the row still tests a filled
    // draft.
    if (sending) {
        rail.server.hold("POST");
        rail.model.sendReaction(QStringLiteral("heart"));
        QVERIFY(rail.controller->isSending());
    }

    QCOMPARE(rail.model.isTextSubmissionDisabled(), textDisabled);
    const QColor cyan(0x00, 0xD9, 0xFF);
    const QColor ink(0x05, 0x05, 0x09);
    // Text submission has two looks: disabled is faint white on cyan at 0.16, enabled is dark ink
    // on cyan at 0.92. For "好听" the second applies until a send is in flight.
    QCOMPARE(rail.model.sendIconColor(), textDisabled ? withAlpha(Qt::white, 0.32) : withAlpha(ink, 0.9));
    QCOMPARE(rail.model.sendFillColor(), withAlpha(cyan, textDisabled ? 0.16 : 0.92));
    // Reactions and the plus button depend on the send alone. With an empty draft the text button
    // is disabled while both of these stay enabled.
    QCOMPARE(rail.model.areReactionsEnabled(), !sending);
    QCOMPARE(rail.model.isComposerButtonEnabled(), !sending);
    // The field stays editable while sending.
    rail.model.setDraft(draft + QStringLiteral("!"));
    QCOMPARE(rail.model.draft(), draft + QStringLiteral("!"));
}

void TestDanmakuRail::listsTheReactionsInOrder()
{
    Rail rail;
    QStringList ids;
    QStringList texts;
    // Each entry is a map with an id, which sendReaction takes, and a text, which is shown and
    // posted: "wave" becomes 👋 in aReactionClosesTheComposerAndKeepsTheDraft. Comparing whole
    // lists fixes the order as well.
    for (const QVariant &entry : rail.model.reactions()) {
        ids.append(entry.toMap().value(QStringLiteral("id")).toString());
        texts.append(entry.toMap().value(QStringLiteral("text")).toString());
    }
    QCOMPARE(ids, (QStringList{QStringLiteral("heart"), QStringLiteral("wave"), QStringLiteral("love"),
                               QStringLiteral("listening")}));
    QCOMPARE(texts, (QStringList{QStringLiteral("❤️"), QStringLiteral("👋"), QStringLiteral("这首歌真好听"),
                                 QStringLiteral("正在听")}));
    QCOMPARE(rail.model.composerTitle(), QStringLiteral("发条弹幕"));
    QCOMPARE(rail.model.placeholder(), QStringLiteral("说点什么…"));
    for (const QString &symbol : {rail.model.listenerSymbol, rail.model.composerSymbol, rail.model.sendSymbol})
        QVERIFY2(SymbolIcons::resourcePath(symbol), qPrintable(symbol));
}

void TestDanmakuRail::sizesTheRail_data()
{
    QTest::addColumn<bool>("compact");
    QTest::addColumn<qreal>("height");
    QTest::addColumn<qreal>("spacing");
    QTest::addColumn<qreal>("laneHeight");

    // The track is 28 high in both sizes: 61 - 26 - 7 and 57 - 26 - 3. Only the spacing makes the
    // rail shorter, while the lane inside the track shrinks from 27 to 25.
    QTest::newRow("stage") << false << qreal(61) << qreal(7) << qreal(27);
    QTest::newRow("lyrics panel") << true << qreal(57) << qreal(3) << qreal(25);
}

void TestDanmakuRail::sizesTheRail()
{
    QFETCH(bool, compact);
    QFETCH(qreal, height);
    QFETCH(qreal, spacing);
    QFETCH(qreal, laneHeight);

    Rail rail;
    rail.model.setCompact(compact);
    QCOMPARE(rail.model.railHeight(), height);
    QCOMPARE(rail.model.spacing(), spacing);
    // The control row is 26 pt high.
    QCOMPARE(rail.model.railHeight(), 26 + rail.model.spacing() + rail.model.trackHeight());
    QCOMPARE(rail.model.track()->laneHeight(), laneHeight);
}

void TestDanmakuRail::returnSendsOnlyWhileNothingIsInFlight()
{
    Rail rail;
    rail.model.setComposerPresented(true);
    rail.model.setDraft(QStringLiteral("第一遍"));
    rail.server.hold("POST");
    rail.model.submitFromReturn();
    // Waiting until the server holds the first POST makes sure that the second Return falls into
    // the flight. It must be dropped, not queued, so one post is all there is at the end.
    QVERIFY(waitUntil([&] { return rail.server.heldCount("POST") == 1; }));
    rail.model.submitFromReturn();

    rail.server.releaseOne("POST");
    QVERIFY(rail.waitForSendToEnd());
    QCOMPARE(rail.server.posts().size(), 1);
    QCOMPARE(rail.model.draft(), QString());
    QVERIFY(!rail.model.isComposerPresented());
}

void TestDanmakuRail::returnWithABlankDraftShowsTheControllersText()
{
    Rail rail;
    rail.model.setComposerPresented(true);
    rail.model.setDraft(QStringLiteral("  \n"));
    QVERIFY(rail.model.isTextSubmissionDisabled());
    // The disabled state does not stop Return: the blank draft still reaches the controller, which
    // refuses it with its own text. Nothing is posted, and the composer stays open with the draft
    // as typed.
    rail.model.submitFromReturn();

    QVERIFY(waitUntil([&] { return rail.model.hasError(); }));
    QCOMPARE(rail.model.errorText(), QStringLiteral("写点内容再发送"));
    QVERIFY(rail.model.isComposerPresented());
    QCOMPARE(rail.model.draft(), QStringLiteral("  \n"));
    QVERIFY(rail.server.posts().isEmpty());
}

void TestDanmakuRail::aReactionClosesTheComposerAndKeepsTheDraft()
{
    Rail rail;
    rail.model.setComposerPresented(true);
    rail.model.setDraft(QStringLiteral("还没写完"));
    rail.model.sendReaction(QStringLiteral("wave"));
    QVERIFY(waitUntil([&] { return !rail.model.isComposerPresented(); }));
    QCOMPARE(rail.model.draft(), QStringLiteral("还没写完"));
    QCOMPARE(rail.controller->messages().last().content, QStringLiteral("👋"));
    // The sent reaction reaches the track without a poll, and the exact list shows that it is
    // there once.
    QCOMPARE(rail.model.track()->messageIDs(), (QList<qint64>{rail.controller->messages().last().id}));
}

void TestDanmakuRail::sendsFromTheComposerAndTheMessageFlies()
{
    Rail rail;
    RailWindow view(rail.controller.get());
    QVERIFY(QTest::qWaitForWindowExposed(view.window.get()));
    QCOMPARE(view.item(QStringLiteral("danmakuEmptyHint"))->property("visible").toBool(), true);

    QVERIFY(view.click(view.item(QStringLiteral("danmakuComposerButton"))));
    QVERIFY(waitUntil([&] { return view.isComposerOpen(); }));
    QVERIFY(waitUntil([&] { return view.composerItem(QStringLiteral("danmakuDraftField"))->hasActiveFocus(); }));
    QVERIFY(view.type(QStringLiteral("今晚的歌真好听")));
    QCOMPARE(view.model->draft(), QStringLiteral("今晚的歌真好听"));
    QVERIFY(view.click(view.composerItem(QStringLiteral("danmakuSendButton"))));

    QVERIFY(waitUntil([&] { return rail.server.posts().size() == 1 && !view.isComposerOpen(); }));
    QCOMPARE(postedContent(rail.server, 0), QStringLiteral("今晚的歌真好听"));
    QCOMPARE(view.model->draft(), QString());
    QVERIFY(!view.model->isComposerPresented());

    // The message flies once the view has measured it: half way at 6 s.
    DanmakuTrackModel *track = view.model->track();
    // The width is 0 until the view has laid out the text and reported it, and the position
    // depends on it, so the clock must not be moved before.
    QVERIFY(waitUntil([&] { return track->rowCount() == 1 && track->renderedWidths().value(1) > 0; }));
    view.now = track->cycleStartedAt() + 6;
    const double width = track->renderedWidths().value(1);
    // Half way, the message is centred. On a track 300 wide, a message of 100 has x = (300 + 100)
    // * 0.5 - 100 = 100, with 100 free on either side.
    const double expectedX = (track->trackWidth() + width) * 0.5 - width;
    QVERIFY(waitUntil([&] {
        return std::abs(track->data(track->index(0), DanmakuTrackModel::XRole).toDouble() - expectedX) < 0.01;
    }));
    QCOMPARE(track->data(track->index(0), DanmakuTrackModel::OpacityRole).toDouble(), 1.0);
    QVERIFY(!view.item(QStringLiteral("danmakuEmptyHint"))->isVisible());
    QVERIFY(view.screenshot(QStringLiteral("track-at-6s")));
}

void TestDanmakuRail::keepsTheDraftAndShowsARefusal()
{
    Rail rail;
    // Queued before the send, so it answers the next POST. The controller turns this refusal into
    // the sentence compared below.
    rail.server.enqueuePost(FakeResponse::json(R"({"error":"rate_limited"})", 429));
    RailWindow view(rail.controller.get());
    QVERIFY(QTest::qWaitForWindowExposed(view.window.get()));
    QVERIFY(view.click(view.item(QStringLiteral("danmakuComposerButton"))));
    QVERIFY(waitUntil([&] { return view.isComposerOpen(); }));
    QVERIFY(waitUntil([&] { return view.composerItem(QStringLiteral("danmakuDraftField"))->hasActiveFocus(); }));
    QVERIFY(view.type(QStringLiteral("再来一首")));
    view.press(Qt::Key_Return);

    QVERIFY(waitUntil([&] { return view.model->hasError(); }));
    QQuickItem *errorLine = view.composerItem(QStringLiteral("danmakuErrorLine"));
    QVERIFY(waitUntil([&] { return errorLine->isVisible(); }));
    QCOMPARE(errorLine->property("text").toString(), QStringLiteral("发得有点快，请稍后再试"));
    QCOMPARE(view.composerItem(QStringLiteral("danmakuDraftField"))->property("text").toString(),
             QStringLiteral("再来一首"));
    QVERIFY(view.isComposerOpen());
    // The pointer leaves the plus button, and its tooltip with it.
    QTest::mouseMove(view.window.get(), QPoint(4, int(view.window->height()) - 4));
    QVERIFY(waitUntil([&] { return !view.item(QStringLiteral("danmakuComposerButton"))->property("hovered").toBool(); }));
    QVERIFY(view.screenshot(QStringLiteral("composer-with-error")));

    view.press(Qt::Key_Escape);
    // Escape closes the popup, and the model's flag has to follow. If it stayed true, the next
    // toggle would close the composer instead of opening it.
    QVERIFY(waitUntil([&] { return !view.isComposerOpen() && !view.model->isComposerPresented(); }));
    QVERIFY(view.click(view.item(QStringLiteral("danmakuComposerButton"))));
    QVERIFY(waitUntil([&] { return view.isComposerOpen(); }));
    // Reopening drops the old error but keeps the draft, so the text can be sent again.
    QVERIFY(!view.model->hasError());
    QVERIFY(!view.composerItem(QStringLiteral("danmakuErrorLine"))->isVisible());
    QCOMPARE(view.model->draft(), QStringLiteral("再来一首"));
}

void TestDanmakuRail::keepsTextTypedWhileASendIsInFlight()
{
    Rail rail;
    RailWindow view(rail.controller.get());
    QVERIFY(QTest::qWaitForWindowExposed(view.window.get()));
    QVERIFY(view.click(view.item(QStringLiteral("danmakuComposerButton"))));
    QVERIFY(waitUntil([&] { return view.isComposerOpen(); }));
    QQuickItem *field = view.composerItem(QStringLiteral("danmakuDraftField"));
    QVERIFY(waitUntil([&] { return field->hasActiveFocus(); }));
    QVERIFY(view.type(QStringLiteral("第一句")));

    rail.server.hold("POST");
    QVERIFY(view.click(view.composerItem(QStringLiteral("danmakuSendButton"))));
    QVERIFY(waitUntil([&] { return rail.server.heldCount("POST") == 1; }));
    // The field stays editable while the send is in flight.
    QVERIFY(field->isEnabled());
    QVERIFY(view.type(QStringLiteral("，第二句")));
    rail.server.releaseOne("POST");

    QVERIFY(rail.waitForSendToEnd());
    // The text is taken when the send starts, so what is typed during the flight is not posted. As
    // the draft no longer equals the sent text, success neither clears it nor closes the composer,
    // unlike in returnSendsOnlyWhileNothingIsInFlight.
    QCOMPARE(postedContent(rail.server, 0), QStringLiteral("第一句"));
    QCOMPARE(field->property("text").toString(), QStringLiteral("第一句，第二句"));
    QVERIFY(view.isComposerOpen());
    QVERIFY(!view.model->hasError());
}

void TestDanmakuRail::showsTheRailWithoutAService()
{
    Rail rail(false);
    RailWindow view(rail.controller.get());
    QVERIFY(QTest::qWaitForWindowExposed(view.window.get()));
    QCOMPARE(view.item(QStringLiteral("danmakuListenerText"))->property("text").toString(),
             QStringLiteral("弹幕未连接"));
    QQuickItem *button = view.item(QStringLiteral("danmakuComposerButton"));
    QVERIFY(!button->isEnabled());
    QVERIFY(view.click(button));
    // There is no event to wait for when nothing should happen, so a short fixed pause gives a
    // composer that opens by mistake time to do so.
    QTest::qWait(50);
    QVERIFY(!view.isComposerOpen());
    QVERIFY(view.screenshot(QStringLiteral("no-service")));
}

// Offline the rail does not pretend to know the room: a failed poll shows
// "弹幕未连接" on the capsule and the empty track until a poll succeeds.
void TestDanmakuRail::saysWhenItIsNotConnected()
{
    InMemoryKeyValueStore defaults;
    DanmakuController offline(
        std::make_shared<DanmakuClient>(QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(TestSupport::closedPort()))),
        defaults, 10ms, false);
    offline.updateSession(station, listener, true);
    // Before the first poll the controller counts as connected; only a failed poll changes that.
    QVERIFY(offline.isConnected());
    TestSupport::runTask(offline.refreshNow());
    QVERIFY(!offline.isConnected());
    // The window is made after the failure, so the rail has to read the state it finds, not wait
    // for a change.
    RailWindow view(&offline);
    QVERIFY(QTest::qWaitForWindowExposed(view.window.get()));
    QCOMPARE(view.item(QStringLiteral("danmakuListenerText"))->property("text").toString(), QStringLiteral("弹幕未连接"));
    QVERIFY(waitUntil([&] {
        QQuickItem *hint = view.item(QStringLiteral("danmakuEmptyHint"));
        return hint && hint->property("text").toString() == QStringLiteral("弹幕未连接");
    }));
    QVERIFY(view.screenshot(QStringLiteral("not-connected")));

    // A refused poll, then one that answers.
    Rail rail;
    // A queued answer serves one GET. The first refresh gets the 503, the second the server's
    // normal reply, which brings both texts back.
    rail.server.enqueueGet(FakeResponse::json("{\"error\":\"down\"}", 503));
    TestSupport::runTask(rail.controller->refreshNow());
    QCOMPARE(rail.model.capsuleText(), QStringLiteral("弹幕未连接"));
    QCOMPARE(rail.model.track()->emptyText(), QStringLiteral("弹幕未连接"));
    TestSupport::runTask(rail.controller->refreshNow());
    QCOMPARE(rail.model.capsuleText(), QStringLiteral("暂无其他听众"));
    QCOMPARE(rail.model.track()->emptyText(), QStringLiteral("还没有弹幕，发个表情打个招呼"));
    // Another station starts afresh.
    rail.server.enqueueGet(FakeResponse::json("{\"error\":\"down\"}", 503));
    TestSupport::runTask(rail.controller->refreshNow());
    QVERIFY(!rail.controller->isConnected());
    // Changing the station resets the flag by itself, with no poll in between: one station's
    // failure must not mark the next as unconnected.
    rail.controller->updateSession(QStringLiteral("another-station"), listener, true);
    QVERIFY(rail.controller->isConnected());
}

void TestDanmakuRail::drawsTheCompactRail()
{
    Rail rail;
    rail.server.setListenerCount(12);
    rail.server.addMessage(station, QStringLiteral("晚上好"));
    rail.server.addMessage(station, QStringLiteral("这首歌叫什么名字？"));
    TestSupport::runTask(rail.controller->refreshNow());
    RailWindow view(rail.controller.get(), true);
    QVERIFY(QTest::qWaitForWindowExposed(view.window.get()));

    QCOMPARE(view.item(QStringLiteral("rail"))->height(), 57.0);
    QCOMPARE(view.item(QStringLiteral("danmakuListenerText"))->property("text").toString(),
             QStringLiteral("12 人正在听"));
    DanmakuTrackModel *track = view.model->track();
    // Both messages must be measured before the clock moves. At 4 s the first row is expected to
    // be fully opaque, and the wait lets the track take up the new time.
    QVERIFY(waitUntil([&] { return track->renderedWidths().size() == 2; }));
    view.now = track->cycleStartedAt() + 4;
    QVERIFY(waitUntil([&] { return track->data(track->index(0), DanmakuTrackModel::OpacityRole).toDouble() == 1.0; }));
    QVERIFY(view.screenshot(QStringLiteral("compact")));
}

// The test class is declared in this source file, so the moc output has to be included after it
// for its signals, slots and meta object to link.
ORVANE_TEST_MAIN(TestDanmakuRail)
#include "tst_danmakurail.moc"
