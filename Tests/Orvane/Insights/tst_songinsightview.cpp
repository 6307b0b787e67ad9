// The real song-insight QML on the X display of the test run, hooked to a
// real central state whose product client talks to a fake product server:
// the loading phases, the stalled story and its retry, the error states, the
// feedback sheet through its widgets, the card layouts and the
// recognition-history detail page. Screenshots under <build>/screenshots.

#include "Orvane/State/AppStateTestSupport.h"
#include "Platform/RecordingDesktopServices.h"
#include "Support/GeneratedShaders.h"
#include "Support/QmlViewWindow.h"
#include "Support/TestMain.h"

#include "Platform/DesktopServices.h"
#include "ViewModels/RecognitionHistorySongInsightDetailViewModel.h"
#include "ViewModels/SongInsightsStateBinding.h"
#include "ViewModels/SongInsightsViewModel.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QInputMethodEvent>
#include <QPainter>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QtTest>

using namespace std::chrono_literals;
using namespace TestSupport;
using namespace AppStateTesting;

namespace {

// Routes are registered under these paths, and requests(path) picks the recorded requests out by
// the same strings, so loads and feedback reports can be counted apart.
const QString insightPath = QStringLiteral("/song-insights");
const QString feedbackPath = QStringLiteral("/song-insights/feedback");

// The payload is taken out without a check, so the canned ready answer has to parse and carry one.
// The fake server sends the same answer in the live tests, so the history page shows the insight
// that the live view does.
SongInsightPayload readyPayload()
{
    return *SongInsightResponse::fromJson(QJsonDocument::fromJson(songInsightReadyAnswer()).object()).payload;
}

// A window of the real QML: one view of the Orvane module filling it.
class ViewWindow : public QmlViewWindow
{
public:
    // Writes a single line of QML around the view. With SongInsightsView and "model" it reads
    // `SongInsightsView { anchors.fill: parent; anchors.margins: 0; model: viewModel }`; another
    // view gets margins of 24. The card widths checked in cardsFollowTheWidth count on that 0.
    // Only a pointer to `model` goes in, so the view model must outlive the window: tests declare
    // it first, and it is then destroyed last.
    ViewWindow(const QString &view, const QString &property, QObject *model, QSize size)
        : QmlViewWindow(QStringLiteral("  %1 { anchors.fill: parent; anchors.margins: %3; %2: viewModel }")
                            .arg(view, property,
                                 view == QStringLiteral("SongInsightsView") ? QStringLiteral("0") : QStringLiteral("24")),
                        {{QStringLiteral("viewModel"), QVariant::fromValue(model)}}, size)
    {
    }

    // Popups live on the window's overlay, above the view.
    QQuickItem *overlayItem(const QString &name) const { return item(name); }

    // Puts the prefix before the name, so "ready" is saved as "song-insight-ready". The base class
    // has to be named in the call, or the method would call itself.
    bool shoot(const QString &name) { return QmlViewWindow::shoot(QStringLiteral("song-insight-") + name); }
};

QString textOf(QQuickItem *item)
{
    return QuickWindowDriver::textOf(item);
}

// A central state showing a recognised song, its product client on `server`.
struct Scene
{
    // The order of these members matters. The sleeper is built from the clock and `insights` from
    // `desktop`, so each must come after what it uses. Destruction runs the other way: `insights`,
    // which is bound to the state, goes before the state does, and the installation goes last.
    Installation installation;
    std::shared_ptr<FixedClock> clock = std::make_shared<FixedClock>(Timestamp::fromReferenceSeconds(780'000'000));
    std::shared_ptr<SteppingSleeper> sleeper = std::make_shared<SteppingSleeper>(clock);
    std::unique_ptr<AppState> state;
    std::shared_ptr<RecordingDesktopServices> desktop = std::make_shared<RecordingDesktopServices>();
    SongInsightsViewModel insights{desktop};

    explicit Scene(const QString &productServer)
    {
        // The collaborators are moved into the state, so the clock and the sleeper have to be
        // replaced before that. Both work from the same clock object. No load starts here: a test
        // calls loadSongInsight itself once its window is exposed, so that it can watch the first
        // phase.
        AppState::Collaborators collaborators = installation.collaborators(productServer);
        collaborators.clock = clock;
        collaborators.sleeper = sleeper;
        state = std::make_unique<AppState>(std::move(collaborators), AppState::Mode::testing);
        state->setRecognizedSong(QStringLiteral("夜空中最亮的星"), QStringLiteral("逃跑计划"), QStringLiteral("世界"),
                                 std::nullopt);
        SongInsightsStateBinding::bind(insights, *state);
    }

    // Tells only that loading has ended, within 30 seconds, not how it ended: an error or a
    // stalled story counts as finished too, so callers check the phase or the message next. While
    // nothing is loading it is true at once, so it belongs after the call or click that starts a
    // load.
    bool finished() const
    {
        return waitUntil([&] { return !state->isLoadingSongInsight(); }, 30s);
    }
};

RecognizedSongHistoryEntry historyEntry(std::optional<QUrl> artwork)
{
    RecognizedSongHistoryEntry entry;
    entry.id = QUuid::createUuid();
    entry.title = QStringLiteral("夜空中最亮的星");
    entry.artist = QStringLiteral("逃跑计划");
    entry.artworkURL = std::move(artwork);
    // The spaces at both ends are deliberate: the detail page is expected to show the name without
    // them.
    entry.stationName = QStringLiteral("  城市之声 FM 101.8 ");
    // This is 08:29:00 UTC on 5 January 2026. The detail page is given the Asia/Shanghai zone,
    // eight hours ahead, and so has to show 16:29. The snapshot below is dated 60 seconds later.
    entry.recognizedAt = Timestamp::fromUnixSeconds(1767601740);
    entry.source = QStringLiteral("Shazam");
    entry.songInsightSnapshot =
        SongInsightHistorySnapshot{readyPayload(), QStringLiteral("insight:v2:9b1f0c"), Timestamp::fromUnixSeconds(1767601800)};
    return entry;
}

// The upper half has exactly `colour`, the lower half a darker shade. PNG is lossless, so a pixel
// of the upper half can be compared for equality after the round trip through the server and the
// view. The side of 176 is twice the 88 of the artwork item.
QByteArray pngOfColour(QColor colour)
{
    QImage image(176, 176, QImage::Format_RGB32);
    image.fill(colour);
    QPainter painter(&image);
    painter.fillRect(QRect(0, 88, 176, 88), colour.darker(180));
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace

// The live tests share one shape: a fake server with its answers, a Scene pointed at that server,
// a window on the scene's view model, and then a load followed by checks on what the window shows.
// The history test has no Scene, since its page is built from a saved entry. Only the shader cache
// is shared between tests; it lives as long as the test object, so that cleanupTestCase can look
// back over all of them.
class SongInsightViewTest : public QObject
{
    Q_OBJECT

    TestSupport::FreshShaderCache m_shaderCache;

private Q_SLOTS:
    void cleanupTestCase()
    {
        // Every effect the views above drew used a shader baked with the program.
        const QStringList generated = m_shaderCache.generatedShaders();
        QVERIFY2(generated.isEmpty(), qPrintable(generated.join(QLatin1Char(' '))));
    }

    void initTestCase()
    {
        // A failure in initTestCase keeps the test functions from running, so a wrong platform
        // gives this one message instead of a row of failed windows and screenshots.
        QVERIFY2(QGuiApplication::platformName() == QStringLiteral("xcb"),
                 "The view test needs an X display (QT_QPA_PLATFORM=xcb; scripts/test starts Xvfb).");
        // Qt Quick Controls takes its style when its QML is first loaded and cannot change it
        // afterwards, so this has to come before the first window.
        QQuickStyle::setStyle(QStringLiteral("Basic"));
        // GStreamer's fakesink discards the sound, while sync=true still makes it keep pace with
        // the clock. It is set here, before any test builds an AppState.
        qputenv("ORVANE_AUDIO_SINK", "fakesink sync=true");
    }

    // Runs before every test function and every data row. Qt Test forgets failOnWarning patterns
    // when a test function ends, so setting this once in initTestCase would not cover the tests.
    void init()
    {
        // Every symbol the views draw must be in the icon table.
        QTest::failOnWarning(QRegularExpression(QStringLiteral("No icon for the symbol")));
    }

    // "processing" twice, then "ready": the loading view, the story being
    // written with the payload shown, then everything.
    void followsTheLoadToReady()
    {
        FakeHttpServer server;
        // The handler blocks on a gate while the test goes on to open it, so the two run on
        // different threads; hence the atomic counter.
        std::atomic<int> served{0};
        AnswerGate first, second, third;
        // Each answer waits for its own gate, which lets the test look at a phase for as long as
        // it needs. The counter is read before it grows: the first request sees 0, the second 1,
        // and from the third on the answer is the ready one.
        server.route("GET", insightPath,
                     [&, a = first.opened(), b = second.opened(), c = third.opened()](const RecordedRequest &) {
                         const int index = served++;
                         if (index == 0) {
                             a.wait();
                             return FakeResponse::json(songInsightProcessingAnswer(false));
                         }
                         if (index == 1) {
                             b.wait();
                             return FakeResponse::json(songInsightProcessingAnswer(true));
                         }
                         c.wait();
                         return FakeResponse::json(songInsightReadyAnswer());
                     });
        Scene scene(server.baseUrl());
        ViewWindow view(QStringLiteral("SongInsightsView"), QStringLiteral("model"), &scene.insights, QSize(640, 720));
        QVERIFY(view.window);
        QVERIFY(QTest::qWaitForWindowExposed(view.window));

        scene.state->loadSongInsight(false);
        // The request is recorded before its answer is given. Once it is here, the load is surely
        // under way, and it cannot move on while the first gate is closed.
        QVERIFY(waitUntil([&] { return server.requests().size() >= 1; }));
        QVERIFY(view.item(QStringLiteral("insightLoadingView")));
        QCOMPARE(textOf(view.item(QStringLiteral("insightLoadingMessage"))), QStringLiteral("正在检索词曲数据..."));
        QVERIFY(view.shoot(QStringLiteral("initial-loading")));

        first.open();
        QVERIFY(waitUntil([&] { return server.requests().size() >= 2; }));
        QVERIFY(waitUntil([&] { return scene.state->songInsightResponse().has_value(); }));
        // The first answer has reached the state, yet the body stays on loading: a response that
        // is still processing without content is not enough to leave that view. The second answer,
        // made with `true`, brings the phase to storyLoading.
        QCOMPARE(scene.insights.bodyKind(), QStringLiteral("loading"));
        second.open();
        QVERIFY(waitUntil([&] { return scene.insights.phaseName() == QStringLiteral("storyLoading"); }));
        QVERIFY(view.item(QStringLiteral("insightContent")));
        QVERIFY(view.item(QStringLiteral("insightStoryLoading")));
        QVERIFY(!view.item(QStringLiteral("insightStoryText")));
        QVERIFY(view.shoot(QStringLiteral("story-loading")));

        third.open();
        QVERIFY(scene.finished());
        QCOMPARE(scene.insights.phaseName(), QStringLiteral("ready"));
        QVERIFY(!view.item(QStringLiteral("insightStoryLoading")));
        QVERIFY(view.settle());
        QCOMPARE(textOf(view.item(QStringLiteral("insightStoryText"))).contains(QStringLiteral("这首歌写于1986年的一个冬夜。")),
                 true);
        // 作词 林夕 and 作曲 陈小霞 twice, as sent; two of them verified.
        QCOMPARE(findVisibleItems(view.window->contentItem(), QStringLiteral("insightCreditRow")).size(), 3);
        QCOMPARE(findVisibleItems(view.window->contentItem(), QStringLiteral("insightVerifiedBadge")).size(), 2);
        QCOMPARE(findVisibleItems(view.window->contentItem(), QStringLiteral("insightGroupCard")).size(), 2);
        QCOMPARE(findVisibleItems(view.window->contentItem(), QStringLiteral("insightSourceLink")).size(), 2);
        QVERIFY(view.item(QStringLiteral("insightFeedbackButton")));
        QVERIFY(view.shoot(QStringLiteral("ready")));

        // A source opens in the browser.
        QVERIFY(view.click(findVisibleItems(view.window->contentItem(), QStringLiteral("insightSourceLink")).value(1)));
        // value(1) is the second of the two links and would give null, not a crash, if there were
        // fewer. Comparing the whole list also proves that one click opened one address. The
        // escaped part, %E6%AD%8C, is 歌 in UTF-8 and has to arrive still encoded.
        QCOMPARE(scene.desktop->opened, QList<QUrl>{QUrl(QStringLiteral("https://zh.example.org/wiki/%E6%AD%8C"))});
        // Checked last, so that it covers the QML warnings of all the phases above.
        QVERIFY2(view.warnings.isEmpty(), qPrintable(view.warnings.join(QLatin1Char('\n'))));
    }

    // The server keeps writing the story until the load gives up: the stalled
    // row, whose "重试" asks again by force.
    void aStalledStoryIsRetriedByForce()
    {
        FakeHttpServer server;
        server.route("GET", insightPath, FakeResponse::json(songInsightProcessingAnswer(true)));
        Scene scene(server.baseUrl());
        ViewWindow view(QStringLiteral("SongInsightsView"), QStringLiteral("model"), &scene.insights, QSize(640, 720));
        QVERIFY(view.window);
        QVERIFY(QTest::qWaitForWindowExposed(view.window));

        scene.state->loadSongInsight(false);
        QVERIFY(scene.finished());
        // A load asks 60 times before it gives up on the story, and all 60 have to fit into the 30
        // seconds that finished() allows. A changed limit also moves the 61 and the index 60
        // below.
        QCOMPARE(server.requests(insightPath).size(), 60);
        QCOMPARE(scene.insights.phaseName(), QStringLiteral("storyStalled"));
        QCOMPARE(textOf(view.item(QStringLiteral("insightStoryStatusMessage"))), QStringLiteral("作品缘起仍在整理，可以稍后重试"));
        QVERIFY(view.shoot(QStringLiteral("story-stalled")));

        QVERIFY(view.click(view.item(QStringLiteral("insightStoryRetry"))));
        QVERIFY(waitUntil([&] { return server.requests().size() >= 61; }));
        // Counting from zero, index 60 is the 61st request, the first one after the click. The
        // ordinary load made those at 0 to 59.
        const RecordedRequest forced = server.requests(insightPath).at(60);
        QCOMPARE(forced.queryValue(QStringLiteral("retry")), std::optional<QString>(QStringLiteral("1")));
        // The forced load meets the same unfinished story and runs to its own end. Waiting for it
        // keeps a load from still being active when the window, the scene and the server are
        // destroyed.
        QVERIFY(scene.finished());
    }

    void failuresBeforeAnyPayload_data()
    {
        QTest::addColumn<bool>("serverRuns");
        QTest::addColumn<QString>("screenshot");
        QTest::newRow("a server error") << true << "error";
        QTest::newRow("a stopped server") << false << "stopped-server";
    }

    void failuresBeforeAnyPayload()
    {
        QFETCH(bool, serverRuns);
        QFETCH(QString, screenshot);
        FakeHttpServer server;
        // This route answers only in the first row. In the second the state is given a port where
        // nobody listens, while this server keeps running unasked, which is why its count of
        // requests must stay 0 at the end.
        server.route("GET", insightPath, FakeResponse::json("{\"message\":\"维护中\"}", 500));
        const QString address =
            serverRuns ? server.baseUrl() : QStringLiteral("http://127.0.0.1:%1").arg(closedPort());
        Scene scene(address);
        ViewWindow view(QStringLiteral("SongInsightsView"), QStringLiteral("model"), &scene.insights, QSize(640, 520));
        QVERIFY(view.window);
        QVERIFY(QTest::qWaitForWindowExposed(view.window));

        scene.state->loadSongInsight(false);
        QVERIFY(scene.finished());
        // For the server error the expected text comes from the state, so the check is that the
        // view shows the state's own message. The prefix test that follows keeps a missing
        // message, which turns into an empty string here, from passing.
        const QString expected = serverRuns ? scene.state->songInsightErrorMessage().value_or(QString())
                                            : QStringLiteral("幕后信息仍在整理，请稍后重试");
        if (serverRuns)
            QVERIFY(expected.startsWith(QStringLiteral("服务器错误 (500)")));
        QCOMPARE(textOf(view.item(QStringLiteral("insightStateMessage"))), expected);
        QQuickItem *retry = view.item(QStringLiteral("insightStateRetry"));
        QVERIFY(retry);
        QCOMPARE(textOf(retry), QStringLiteral("重试"));
        QVERIFY(view.shoot(screenshot));

        const qsizetype before = server.requests(insightPath).size();
        QVERIFY(view.click(retry));
        QVERIFY(scene.finished());
        // An error ends the load without further polling, so the retry adds exactly one request.
        QCOMPARE(server.requests(insightPath).size(), serverRuns ? before + 1 : 0);
    }

    // The feedback sheet through its widgets: a failed report, then a good one.
    void reportsWrongDataThroughTheSheet()
    {
        FakeHttpServer server;
        server.route("GET", insightPath, FakeResponse::json(songInsightReadyAnswer()));
        // The queued answer is used once and goes before the route: the first report gets the 500,
        // the second falls through to the handler below and waits there for `held`.
        server.enqueue("POST", feedbackPath, FakeResponse::json("{\"message\":\"暂时无法处理\"}", 500));
        AnswerGate held;
        server.route("POST", feedbackPath, [opened = held.opened()](const RecordedRequest &) {
            opened.wait();
            return FakeResponse::json("{\"ok\":true}");
        });
        Scene scene(server.baseUrl());
        ViewWindow view(QStringLiteral("SongInsightsView"), QStringLiteral("model"), &scene.insights, QSize(640, 720));
        QVERIFY(view.window);
        QVERIFY(QTest::qWaitForWindowExposed(view.window));
        scene.state->loadSongInsight(false);
        QVERIFY(scene.finished());

        QVERIFY(view.click(view.item(QStringLiteral("insightFeedbackButton"))));
        QVERIFY(waitUntil([&] { return view.overlayItem(QStringLiteral("FeedbackSheetView")) != nullptr; }));
        QQuickItem *sheet = view.overlayItem(QStringLiteral("FeedbackSheetView"));
        QCOMPARE(sheet->width(), 320.0);
        QCOMPARE(view.overlayItem(QStringLiteral("feedbackType_incorrect_credits"))->property("checked").toBool(), true);

        QVERIFY(view.click(view.overlayItem(QStringLiteral("feedbackType_incorrect_story"))));
        QQuickItem *editor = view.overlayItem(QStringLiteral("feedbackDescription"));
        QVERIFY(view.click(editor));
        // Key events go to the window's item with active focus, so typing before the editor has it
        // would lose characters.
        QVERIFY(waitUntil([&] { return editor->hasActiveFocus(); }));
        for (const char key : QByteArrayLiteral("1986 "))
            QTest::keyClick(view.window, key);
        // Chinese text has no plain key presses. It arrives as the commit string of an input
        // method, appended after the typed "1986 " with its trailing space.
        QInputMethodEvent typed;
        typed.setCommitString(QStringLiteral("年的冬夜写错了"));
        QCoreApplication::sendEvent(editor, &typed);
        const QString description = QStringLiteral("1986 年的冬夜写错了");
        QVERIFY(waitUntil([&] { return textOf(editor) == description; }));
        QCOMPARE(view.overlayItem(QStringLiteral("feedbackType_incorrect_story"))->property("checked").toBool(), true);
        QCOMPARE(view.overlayItem(QStringLiteral("feedbackDescriptionFrame"))->height(), 70.0);
        QVERIFY(view.shoot(QStringLiteral("feedback-editing")));

        // The first report fails: the client's text after "提交失败：", the inputs stay.
        QVERIFY(view.click(view.overlayItem(QStringLiteral("feedbackSubmitButton"))));
        QVERIFY(waitUntil([&] { return view.overlayItem(QStringLiteral("feedbackError")) != nullptr; }));
        const QString failure = textOf(view.overlayItem(QStringLiteral("feedbackError")));
        QVERIFY2(failure.startsWith(QStringLiteral("提交失败：服务器错误 (500)")), qPrintable(failure));
        QCOMPARE(textOf(view.overlayItem(QStringLiteral("feedbackDescription"))), description);
        QVERIFY(view.shoot(QStringLiteral("feedback-failed")));

        // The second is held: the button turns into a spinner and cannot be pressed.
        QVERIFY(view.click(view.overlayItem(QStringLiteral("feedbackSubmitButton"))));
        // Three requests in all: the GET of the insight, the failed report and the one now held.
        // Only then is the spinner state certain to last until the gate opens.
        QVERIFY(waitUntil([&] { return server.requests().size() >= 3; }));
        QVERIFY(waitUntil([&] { return !view.overlayItem(QStringLiteral("feedbackError")); }));
        QCOMPARE(view.overlayItem(QStringLiteral("feedbackSubmitButton"))->property("enabled").toBool(), false);
        QVERIFY(view.shoot(QStringLiteral("feedback-submitting")));
        held.open();
        QVERIFY(waitUntil([&] { return view.overlayItem(QStringLiteral("feedbackSuccess")) != nullptr; }));
        QCOMPARE(textOf(view.overlayItem(QStringLiteral("feedbackSuccess"))), QStringLiteral("感谢反馈！我们将尽快核实并修正。"));
        QCOMPARE(textOf(view.overlayItem(QStringLiteral("feedbackSubmitButton"))), QStringLiteral("完成"));
        QVERIFY(view.shoot(QStringLiteral("feedback-done")));

        const QList<RecordedRequest> reports = server.requests(feedbackPath);
        QCOMPARE(reports.size(), 2);
        for (const RecordedRequest &report : reports) {
            const QJsonObject body = QJsonDocument::fromJson(report.body).object();
            // One expected body serves both reports, which shows that the failure changed neither
            // the chosen type nor the text. The extra parentheses are needed because the macro
            // would otherwise split its arguments at the commas inside the braces.
            QCOMPARE(body, (QJsonObject{{QStringLiteral("cacheKey"), QStringLiteral("insight:v2:9b1f0c")},
                                        {QStringLiteral("feedbackType"), QStringLiteral("incorrect_story")},
                                        {QStringLiteral("description"), description}}));
        }

        // "完成" closes the sheet.
        QVERIFY(view.click(view.overlayItem(QStringLiteral("feedbackSubmitButton"))));
        QVERIFY(waitUntil([&] { return !scene.insights.showingFeedbackSheet(); }));
        // The view model's flag and the item on the overlay are waited for separately, as the
        // popup may disappear a little after the flag changes.
        QVERIFY(waitUntil([&] { return view.overlayItem(QStringLiteral("FeedbackSheetView")) == nullptr; }));
        // The button that sent the reports now reads "完成"; pressing it must not send a third.
        QCOMPARE(server.requests(feedbackPath).size(), 2);

        // Escape closes it too; the next one starts afresh.
        QVERIFY(view.click(view.item(QStringLiteral("insightFeedbackButton"))));
        QVERIFY(waitUntil([&] { return view.overlayItem(QStringLiteral("FeedbackSheetView")) != nullptr; }));
        QCOMPARE(view.overlayItem(QStringLiteral("feedbackType_incorrect_credits"))->property("checked").toBool(), true);
        QCOMPARE(textOf(view.overlayItem(QStringLiteral("feedbackDescription"))), QString());
        QTest::keyClick(view.window, Qt::Key_Escape);
        QVERIFY(waitUntil([&] { return !scene.insights.showingFeedbackSheet(); }));
        QVERIFY(view.click(view.item(QStringLiteral("insightFeedbackButton"))));
        QVERIFY(waitUntil([&] { return view.overlayItem(QStringLiteral("FeedbackSheetView")) != nullptr; }));
    }

    void cardsFollowTheWidth_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("sideBySide");
        QTest::newRow("narrow") << 420 << false;
        QTest::newRow("wide") << 900 << true;
    }

    void cardsFollowTheWidth()
    {
        QFETCH(int, width);
        QFETCH(bool, sideBySide);
        FakeHttpServer server;
        server.route("GET", insightPath, FakeResponse::json(songInsightReadyAnswer()));
        Scene scene(server.baseUrl());
        ViewWindow view(QStringLiteral("SongInsightsView"), QStringLiteral("model"), &scene.insights, QSize(width, 760));
        QVERIFY(view.window);
        QVERIFY(QTest::qWaitForWindowExposed(view.window));
        scene.state->loadSongInsight(false);
        QVERIFY(scene.finished());
        QVERIFY(view.settle());

        const QList<QQuickItem *> cards = findVisibleItems(view.window->contentItem(), QStringLiteral("insightGroupCard"));
        QCOMPARE(cards.size(), 2);
        // Positions are taken in scene coordinates, so they can be compared whatever parents the
        // two cards have.
        const QPointF first = cards[0]->mapToScene(QPointF());
        const QPointF second = cards[1]->mapToScene(QPointF());
        // Side by side means the same top and different left edges; stacked means the reverse.
        // Checking both axes also rules out cards lying on top of each other, where x and y would
        // both be equal.
        QCOMPARE(first.y() == second.y(), sideBySide);
        QCOMPARE(first.x() == second.x(), !sideBySide);
        QVERIFY(cards[0]->width() >= 190);
        // The view keeps 68 of the width for itself and puts 14 between two cards. At 900 the
        // cards and their gap fill 832, or 409 each if they are equal. At 420 there are 352 left:
        // two cards would get 169 each, below the 190 asked for above, so one card takes the full
        // 352.
        if (sideBySide)
            QCOMPARE(cards[0]->width() + 14 + cards[1]->width(), qreal(width - 68));
        else
            QCOMPARE(cards[0]->width(), qreal(width - 68));
        QVERIFY(view.shoot(sideBySide ? QStringLiteral("wide") : QStringLiteral("narrow")));
    }

    // The history page: the saved insight, read-only.
    void theHistoryDetailPage_data()
    {
        QTest::addColumn<QString>("artworkPath");
        QTest::addColumn<bool>("pictureShown");
        QTest::addColumn<QString>("screenshot");
        QTest::newRow("without artwork") << QString() << false << "detail-fallback";
        QTest::newRow("with artwork") << "/cover.png" << true << "detail-artwork";
        // No route exists for this path, so the picture is requested but never becomes ready. The
        // empty name skips the screenshot.
        QTest::newRow("artwork that fails") << "/missing.png" << false << "";
    }

    void theHistoryDetailPage()
    {
        QFETCH(QString, artworkPath);
        QFETCH(bool, pictureShown);
        QFETCH(QString, screenshot);
        const QColor cover(0xE0, 0x8A, 0x2B);
        FakeHttpServer server;
        server.route("GET", QStringLiteral("/cover.png"), FakeResponse::text(pngOfColour(cover), 200, "image/png"));
        const std::optional<QUrl> artwork =
            artworkPath.isEmpty() ? std::nullopt : std::optional(server.url(artworkPath));
        const auto model = RecognitionHistorySongInsightDetailModel::make(historyEntry(artwork));
        QVERIFY(model);
        int backs = 0;
        auto desktop = std::make_shared<RecordingDesktopServices>();
        // The locale and the time zone are fixed, so the date line checked below does not depend
        // on the machine. The first callback counts presses of the back button, the second does
        // nothing.
        RecognitionHistorySongInsightDetailViewModel page(*model, [&] { ++backs; }, [] {}, desktop,
                                                          QLocale(QStringLiteral("zh_CN")), QTimeZone("Asia/Shanghai"));
        ViewWindow view(QStringLiteral("RecognitionHistorySongInsightDetailView"), QStringLiteral("model"), &page,
                        QSize(760, 820));
        QVERIFY(view.window);
        QVERIFY(QTest::qWaitForWindowExposed(view.window));
        QVERIFY(view.settle());

        QCOMPARE(textOf(view.item(QStringLiteral("insightDetailMetadata"))),
                 QStringLiteral("城市之声 FM 101.8 · 2026年1月5日 16:29"));
        QQuickItem *artworkItem = view.item(QStringLiteral("insightDetailArtwork"));
        QVERIFY(artworkItem);
        QCOMPARE(artworkItem->size(), QSizeF(88, 88));
        QVERIFY(view.item(QStringLiteral("insightDetailPanel"))->height() >= 520);
        QVERIFY(view.item(QStringLiteral("insightContent")));
        QVERIFY(!view.item(QStringLiteral("insightFeedbackButton")));
        QVERIFY(view.item(QStringLiteral("insightShareButton")));

        // The gradient stays beneath; a picture that arrives covers it.
        QVERIFY(view.item(QStringLiteral("insightDetailFallbackArtwork")));
        QQuickItem *picture = view.item(QStringLiteral("insightDetailArtworkImage"));
        QVERIFY(picture);
        if (artwork)
            QVERIFY(waitUntil([&] { return !server.requests(artworkPath).isEmpty(); }));
        if (pictureShown)
            QVERIFY(waitUntil([&] { return picture->property("ready").toBool(); }));
        QVERIFY(view.settle());
        // For artwork that fails there is no signal to wait for, so the answer gets a moment to
        // reach the view before `ready` is expected to be still false.
        QTest::qWait(50);
        QCOMPARE(picture->property("ready").toBool(), pictureShown);
        const QImage frame = view.window->grabWindow();
        // The point is midway across the 88 by 88 item and a quarter of the way down. In the 176
        // by 176 picture that is (88, 44), above row 88 where the darker half begins. The grabbed
        // frame is in device pixels, hence the factor. Without a picture the gradient must show
        // another colour there.
        const QPointF topCentre = artworkItem->mapToScene(QPointF(44, 22)) * view.window->devicePixelRatio();
        const QColor drawn = frame.pixelColor(topCentre.toPoint());
        QCOMPARE(drawn.rgb() == cover.rgb(), pictureShown);
        if (!screenshot.isEmpty())
            QVERIFY(view.shoot(screenshot));

        // A retry on a saved insight must not reach the network. The short wait after the click
        // gives a stray request time to arrive before the recorded ones are checked; in the row
        // without artwork there may be none at all.
        page.insights()->retry();
        QVERIFY(view.click(view.item(QStringLiteral("insightDetailBackButton"))));
        QCOMPARE(backs, 1);
        QTest::qWait(50);
        // Nothing was asked of any server but the picture.
        for (const RecordedRequest &request : server.requests())
            QCOMPARE(QString::fromUtf8(request.path), artworkPath);
        QVERIFY2(view.warnings.isEmpty(), qPrintable(view.warnings.join(QLatin1Char('\n'))));
    }
};

// The class has Q_OBJECT inside a .cpp file, so its generated moc code has to be included after
// the class definition, as the last line does.
ORVANE_TEST_MAIN(SongInsightViewTest)
#include "tst_songinsightview.moc"
