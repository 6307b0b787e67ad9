// The danmaku controller over the real client and a fake danmaku server:
// sessions, polling, stale answers, sending and the switch.

#include "Danmaku/DanmakuClient.h"
#include "Danmaku/DanmakuController.h"
#include "OrvaneCore/Support/Async.h"
#include "OrvaneCore/Support/KeyValueStore.h"
#include "Platform/UserDefaults.h"
#include "Support/FakeDanmakuServer.h"
#include "Support/RunTask.h"
#include "Support/TempFolder.h"
#include "Support/TestMain.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

using namespace std::chrono_literals;
using TestSupport::FakeDanmakuServer;
using TestSupport::FakeResponse;
using TestSupport::runTask;
using TestSupport::waitUntil;

// Needed for the column of failures in showsPollFailuresOnlyWithoutMessages_data.
Q_DECLARE_METATYPE(TestSupport::FakeResponse)

namespace {

// The two listeners differ in their device ids as well, so the device_id of a poll tells which
// session sent it.
const BillingIdentity listener{QStringLiteral("0b6a1c9e-1111-4000-8000-000000000001"),
                               QStringLiteral("0b6a1c9e-1111-4000-8000-000000000002")};
const BillingIdentity otherListener{QStringLiteral("0b6a1c9e-2222-4000-8000-000000000001"),
                                    QStringLiteral("0b6a1c9e-2222-4000-8000-000000000002")};
const QString station = QStringLiteral("cnr-1");
// The harness never really waits this long. The value is handed to ManualSleep, which just records
// it, so a test can check what the controller asked for.
constexpr auto interval = 10ms;

// The pause between polls, ended by the test.
class ManualSleep final : public Sleeper
{
public:
    // Records the pause and suspends the caller until wake() sets the event or the token is
    // cancelled. The pause is listed before the wait begins, since wake() and isWaiting() can
    // reach it through the list alone. The list holds a copy of the event, so this relies on
    // copies of an AsyncEvent sharing their state.
    QCoro::Task<void> sleep(std::chrono::milliseconds duration, CancellationToken token) override
    {
        m_durations.append(duration);
        AsyncEvent event;
        m_sleeps.append(Pending{event, token});
        co_await waitOrCancel(event, token);
    }

    // Counts pauses ever begun, including those that ended or were cancelled, so it never falls.
    // Harness::waitForPolls uses it to tell that an answer has been applied.
    int started() const { return int(m_sleeps.size()); }
    // The latest pause runs and was not cancelled.
    bool isWaiting() const
    {
        // Looking at the last entry is enough, as a restarted poll loop appends a new pause behind
        // the one it cancelled.
        return !m_sleeps.isEmpty() && !m_sleeps.last().event.isSet() && !m_sleeps.last().token.isCancelled();
    }
    void wake()
    {
        // Goes through finished pauses too. A cancelled one has already ended, so setting its
        // event does not bring its poll loop back.
        for (const Pending &pending : std::as_const(m_sleeps))
            pending.event.set();
    }
    QList<std::chrono::milliseconds> durations() const { return m_durations; }

private:
    // One pause, with the means to end it and to see whether the controller gave it up.
    struct Pending
    {
        AsyncEvent event;
        CancellationToken token;
    };

    // Entries are appended and never removed, so this list and m_durations stay equally long.
    QList<Pending> m_sleeps;
    QList<std::chrono::milliseconds> m_durations;
};

// Builds the JSON of a poll answer. The cursor is passed separately and not derived from the
// messages, so a test can send a cursor that lies below the ids, such as 3 along with message 7.
QByteArray snapshotBody(const QList<DanmakuMessage> &messages, qint64 cursor, qint64 listeners = 1)
{
    QJsonArray array;
    for (const DanmakuMessage &message : messages)
        array.append(message.toJson());
    return QJsonDocument(QJsonObject{{QStringLiteral("messages"), array},
                                     {QStringLiteral("cursor"), cursor},
                                     {QStringLiteral("listenerCount"), listeners}})
        .toJson(QJsonDocument::Compact);
}

// The name and the time are fixed, because the tests tell messages apart by id, station and
// content.
DanmakuMessage message(qint64 id, const QString &stationID, const QString &content = QStringLiteral("好听"))
{
    return DanmakuMessage(id, stationID, QStringLiteral("路人"), content, QStringLiteral("2026-05-01T12:00:00Z"));
}

// Keeps the order of the messages, so comparing the result checks their order as well.
QList<qint64> idsOf(const QList<DanmakuMessage> &messages)
{
    QList<qint64> ids;
    for (const DanmakuMessage &m : messages)
        ids.append(m.id);
    return ids;
}

// A controller with the real client, a local server and pauses the test ends itself. With
// automatic polling the test moves on by sleep->wake() and waitForPolls(); without it, each poll
// is a call of refreshNow().
struct Harness
{
    // Without a service the controller gets a null pointer, as it would when no server address is
    // usable.
    explicit Harness(bool automaticallyPolls = true, bool withService = true)
    {
        std::shared_ptr<DanmakuServicing> service;
        if (withService)
            service = std::make_shared<DanmakuClient>(server.baseURL());
        // Created in the constructor body, when the members it is given (defaults and sleep)
        // already exist.
        controller = std::make_unique<DanmakuController>(service, defaults, interval, automaticallyPolls, sleep);
    }
    ~Harness()
    {
        // Answers still held back are let go first. The controller then goes while the server, the
        // defaults and the sleeper are still alive.
        server.releaseAll();
        controller.reset();
    }

    // Shows a window and plays the station; waits for the first poll's answer.
    void startPolling(const QString &stationID = station)
    {
        controller->windowDidAppear(window);
        controller->updateSession(stationID, listener, true);
    }
    // Runs the event loop until `count` polls were answered and applied.
    bool waitForPolls(int count)
    {
        // The GET count rises as soon as a request arrives, before its answer is handled. The
        // pause begins after that, so both counts are needed. They run from the creation of the
        // harness, so the second poll is awaited with 2, not with another 1.
        return waitUntil([&] { return server.gets().size() >= count && sleep->started() >= count; });
    }

    FakeDanmakuServer server;
    InMemoryKeyValueStore defaults;
    // Shared with the controller, so the test can look at the pauses and end them while the
    // controller uses them.
    std::shared_ptr<ManualSleep> sleep = std::make_shared<ManualSleep>();
    std::unique_ptr<DanmakuController> controller;
    const QUuid window = QUuid::createUuid();
};

} // namespace

// Tests about the poll loop use the harness with automatic polling; tests that need one exact
// request switch it off. Both kinds go through the event loop, so an effect that depends on the
// server has to be awaited before it is checked.
class TestDanmakuController : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void appliesAPollAndWaitsTheInterval();
    void keepsTheTrimmedStationAndClearsOnABlankOne();
    void doesNotRestartForTheSameSession();
    void startsAgainForTheSameSessionOnceTheWindowsWentAway();
    void pauseKeepsMessagesAndResumesFromTheCursor();
    void followsTheWindowsAndTheSwitch();
    void dropsStalePollAnswers_data();
    void dropsStalePollAnswers();
    void showsOtherStationsOnlyInTheCursor();
    void neverLowersTheCursor();
    void showsPollFailuresOnlyWithoutMessages_data();
    void showsPollFailuresOnlyWithoutMessages();
    void sendsTheFirst80CharactersOfADraft();
    void refusesWhatCannotBeSent_data();
    void refusesWhatCannotBeSent();
    void showsAFailedPostEvenWithMessages();
    void staysSendingUntilTheNewestPostEnds();
    void switchingOffDropsAPostInFlight();
    void keepsTheSwitchInTheUserDefaults();
};

void TestDanmakuController::appliesAPollAndWaitsTheInterval()
{
    Harness h;
    h.server.addMessage(station, QStringLiteral("第一条"));
    h.server.addMessage(station, QStringLiteral("第二条"));
    h.server.setListenerCount(3);
    // Before an answer has arrived the title speaks of no other listeners, although the server
    // already counts three.
    QCOMPARE(h.controller->listenerTitle(), QStringLiteral("暂无其他听众"));

    h.startPolling();
    QVERIFY(h.waitForPolls(1));
    // The server numbers its messages from 1 in the order they were added.
    QCOMPARE(idsOf(h.controller->messages()), (QList<qint64>{1, 2}));
    QCOMPARE(h.controller->cursor(), qint64(2));
    QCOMPARE(h.controller->listenerTitle(), QStringLiteral("3 人正在听"));
    QCOMPARE(h.server.gets().first().queryValue(QStringLiteral("device_id")),
             std::optional<QString>(listener.deviceID));

    // Each pause is the interval; the next poll asks after the cursor.
    h.server.addMessage(station, QStringLiteral("第三条"));
    // The third message is added before the pause ends, so the second poll is certain to find it.
    h.sleep->wake();
    QVERIFY(h.waitForPolls(2));
    QCOMPARE(h.server.gets().at(1).queryValue(QStringLiteral("after")), std::optional<QString>(QStringLiteral("2")));
    // New messages are appended to those already shown. An answer that holds message 3 alone does
    // not replace 1 and 2.
    QCOMPARE(idsOf(h.controller->messages()), (QList<qint64>{1, 2, 3}));
    // One pause per poll, both with the configured length.
    QCOMPARE(h.sleep->durations(), (QList<std::chrono::milliseconds>{interval, interval}));
}

void TestDanmakuController::keepsTheTrimmedStationAndClearsOnABlankOne()
{
    Harness h;
    h.server.addMessage(station, QStringLiteral("你好"));
    // Only messages of exactly the session's station are shown.
    h.startPolling(QStringLiteral("  cnr-1\n"));
    QVERIFY(h.waitForPolls(1));
    QCOMPARE(h.controller->messages().size(), 1);

    // The spy starts after the first poll, so it counts the clearing alone.
    QSignalSpy cleared(h.controller.get(), &DanmakuController::messagesChanged);
    // Spaces alone trim to nothing and count as no station, even with playback reported as on.
    // Messages and cursor both start over.
    h.controller->updateSession(QStringLiteral("   "), listener, true);
    QCOMPARE(cleared.size(), 1);
    QVERIFY(h.controller->messages().isEmpty());
    QCOMPARE(h.controller->cursor(), qint64(0));
    QVERIFY(!h.controller->isPolling());
    // The running pause has to be cancelled. Left waiting, it would wake later and poll for a
    // station that is gone.
    QVERIFY(!h.sleep->isWaiting());
}

void TestDanmakuController::doesNotRestartForTheSameSession()
{
    Harness h;
    h.startPolling();
    QVERIFY(h.waitForPolls(1));
    QVERIFY(h.sleep->isWaiting());

    // The same station, listener and playing state as before.
    h.controller->updateSession(station, listener, true);
    // A restart would have cancelled the running pause.
    QVERIFY(h.sleep->isWaiting());
    QCOMPARE(h.sleep->started(), 1);

    // Another identity restarts polling at once, keeping the messages.
    h.controller->updateSession(station, otherListener, true);
    // The test has not called wake(), so a second poll can come only from the restart.
    QVERIFY(h.waitForPolls(2));
    QCOMPARE(h.server.gets().at(1).queryValue(QStringLiteral("device_id")),
             std::optional<QString>(otherListener.deviceID));
}

void TestDanmakuController::startsAgainForTheSameSessionOnceTheWindowsWentAway()
{
    Harness h;
    h.startPolling();
    QVERIFY(h.waitForPolls(1));
    // The last window leaves, which stops polling and cancels the pause although the station is
    // still playing.
    h.controller->windowDidDisappear(h.window);
    QVERIFY(!h.controller->isPolling());
    QVERIFY(!h.sleep->isWaiting());

    // The arguments equal those of the last update. The shortcut for an unchanged session must not
    // apply here, since polling has stopped.
    h.controller->updateSession(station, listener, true);
    QVERIFY(h.waitForPolls(2));
}

void TestDanmakuController::pauseKeepsMessagesAndResumesFromTheCursor()
{
    Harness h;
    h.server.addMessage(station, QStringLiteral("一"));
    h.server.addMessage(station, QStringLiteral("二"));
    h.startPolling();
    QVERIFY(h.waitForPolls(1));

    // The false says that playback has stopped. The station stays selected, which is why its
    // messages remain.
    h.controller->updateSession(station, listener, false);
    QVERIFY(!h.controller->isPolling());
    QCOMPARE(idsOf(h.controller->messages()), (QList<qint64>{1, 2}));
    // The pause was cancelled with the loop, so ending it now must not lead to a request.
    h.sleep->wake();
    QCOMPARE(h.server.gets().size(), 1);

    h.controller->updateSession(station, listener, true);
    QVERIFY(h.waitForPolls(2));
    // The cursor survived the pause, so the server is asked for messages after 2 and the first two
    // are not fetched again.
    QCOMPARE(h.server.gets().at(1).queryValue(QStringLiteral("after")), std::optional<QString>(QStringLiteral("2")));
}

void TestDanmakuController::followsTheWindowsAndTheSwitch()
{
    Harness h;
    // Polling depends on the set of shown windows, so two are needed to tell the last one from any
    // other.
    const QUuid second = QUuid::createUuid();
    // A session update does not ask for a window: polling starts at once,
    // and windows that appear meanwhile do not restart it.
    h.controller->updateSession(station, listener, true);
    QVERIFY(h.waitForPolls(1));
    h.controller->windowDidAppear(h.window);
    h.controller->windowDidAppear(second);
    QVERIFY(h.sleep->isWaiting());
    QCOMPARE(h.sleep->started(), 1);

    // A window that was never shown changes nothing; the last one stops.
    h.controller->windowDidDisappear(QUuid::createUuid());
    // One of two windows leaves, and the other keeps polling alive.
    h.controller->windowDidDisappear(h.window);
    QVERIFY(h.controller->isPolling());
    h.controller->windowDidDisappear(second);
    QVERIFY(!h.controller->isPolling());

    // The session is remembered while no window is shown, so a window that appears is enough to
    // resume without another updateSession().
    h.controller->windowDidAppear(h.window);
    QVERIFY(h.waitForPolls(2));

    // Switching off stops the loop but keeps the station and the windows. Switching on again
    // therefore resumes polling by itself.
    h.controller->setEnabled(false);
    QVERIFY(!h.controller->isPolling());
    h.sleep->wake();
    QCOMPARE(h.server.gets().size(), 2);
    h.controller->setEnabled(true);
    QVERIFY(h.waitForPolls(3));
}

void TestDanmakuController::dropsStalePollAnswers_data()
{
    // Names what happens between the arrival of the request and its answer.
    QTest::addColumn<QString>("change");
    // Whether the late answer may still change the controller.
    QTest::addColumn<bool>("applied");

    QTest::newRow("another station") << QStringLiteral("station") << false;
    QTest::newRow("switched off and on") << QStringLiteral("switch") << false;
    QTest::newRow("another identity") << QStringLiteral("identity") << false;
    // The exception among the rows: station, listener and switch are the same as when the request
    // went out, so its answer still belongs to the session.
    QTest::newRow("paused meanwhile") << QStringLiteral("pause") << true;
}

void TestDanmakuController::dropsStalePollAnswers()
{
    QFETCH(QString, change);
    QFETCH(bool, applied);

    // Automatic polling is off, so the request of refreshNow() is the sole one and no later poll
    // can hide a dropped answer.
    Harness h(false);
    h.server.addMessage(station, QStringLiteral("迟到的"));
    h.server.setListenerCount(4);
    h.controller->updateSession(station, listener, true);
    // Set before the poll starts, so that its answer is held back.
    h.server.hold("GET");
    auto poll = h.controller->refreshNow();
    // The change has to happen while the request is in flight. Without this wait it could come
    // before the request has reached the server.
    QVERIFY(waitUntil([&] { return h.server.heldCount("GET") >= 1; }));

    if (change == QLatin1String("station")) {
        h.controller->updateSession(QStringLiteral("cnr-2"), listener, true);
    } else if (change == QLatin1String("switch")) {
        // Afterwards the switch, the station and the listener look just as they did before.
        // Comparing the present state with the earlier one would miss the change, yet the answer
        // has to be dropped.
        h.controller->setEnabled(false);
        h.controller->setEnabled(true);
    } else if (change == QLatin1String("identity")) {
        h.controller->updateSession(station, otherListener, true);
    } else {
        h.controller->updateSession(station, listener, false);
    }
    h.server.releaseOne("GET");
    runTask(std::move(poll));

    // An applied answer brings message 1, cursor 1 and four listeners. A dropped one leaves all
    // three at their starting values.
    QCOMPARE(h.controller->messages().size(), applied ? 1 : 0);
    QCOMPARE(h.controller->cursor(), applied ? qint64(1) : qint64(0));
    QCOMPARE(h.controller->listenerCount(), applied ? qint64(4) : qint64(0));
}

void TestDanmakuController::showsOtherStationsOnlyInTheCursor()
{
    Harness h(false);
    // The answer's own cursor is 3, but the new cursor is the highest number found: of 3, 5, 7 and
    // 6 that is 7. Message 7 belongs to another station and 6 differs in letter case, so 5 alone
    // is shown. Both hidden messages still count for the cursor, or they would be fetched again.
    h.server.enqueueGet(FakeResponse::json(
        snapshotBody({message(5, station), message(7, QStringLiteral("cnr-2")), message(6, QStringLiteral("CNR-1"))},
                     3)));
    h.controller->updateSession(station, listener, true);
    runTask(h.controller->refreshNow());

    QCOMPARE(idsOf(h.controller->messages()), (QList<qint64>{5}));
    QCOMPARE(h.controller->cursor(), qint64(7));
}

void TestDanmakuController::neverLowersTheCursor()
{
    Harness h(false);
    // Here the cursor of 10 lies above the highest message id, 2, and wins. The second answer is
    // empty and reports 4, which must not take the cursor back.
    h.server.enqueueGet(FakeResponse::json(snapshotBody({message(2, station)}, 10)));
    h.server.enqueueGet(FakeResponse::json(snapshotBody({}, 4)));
    h.controller->updateSession(station, listener, true);
    runTask(h.controller->refreshNow());
    QCOMPARE(h.controller->cursor(), qint64(10));
    runTask(h.controller->refreshNow());
    QCOMPARE(h.controller->cursor(), qint64(10));
    QCOMPARE(h.server.gets().at(1).queryValue(QStringLiteral("after")), std::optional<QString>(QStringLiteral("10")));
}

void TestDanmakuController::showsPollFailuresOnlyWithoutMessages_data()
{
    QTest::addColumn<FakeResponse>("failure");
    QTest::addColumn<bool>("withMessages");
    QTest::addColumn<QString>("expected");

    // For a post this code has its own text about sending too fast. A poll is not something the
    // user did, so it shows the general text about loading.
    const auto serverError = FakeResponse::json(R"({"error":"rate_limited"})", 429);
    QTest::newRow("refused poll reads as a failed load")
        << serverError << false << QStringLiteral("弹幕加载失败，请稍后再试");
    // Valid JSON that lacks the fields a snapshot needs.
    QTest::newRow("undecodable answer") << FakeResponse::json("{}") << false << QStringLiteral("弹幕数据解析失败");
    QTest::newRow("dropped connection") << FakeDanmakuServer::droppedConnection() << false
                                        << QStringLiteral("弹幕服务暂时连接不上");
    // An empty text means that no error is shown.
    QTest::newRow("messages on screen hide it") << serverError << true << QString();
}

void TestDanmakuController::showsPollFailuresOnlyWithoutMessages()
{
    QFETCH(FakeResponse, failure);
    QFETCH(bool, withMessages);
    QFETCH(QString, expected);

    Harness h;
    // Messages can be on screen only after a poll that worked, so in that case the failure is
    // queued for the second poll. Otherwise the very first poll gets it.
    if (withMessages)
        h.server.addMessage(station, QStringLiteral("在屏幕上"));
    else
        h.server.enqueueGet(failure);
    h.startPolling();
    QVERIFY(h.waitForPolls(1));
    if (withMessages) {
        h.server.enqueueGet(failure);
        h.sleep->wake();
        QVERIFY(h.waitForPolls(2));
    }

    QCOMPARE(h.controller->errorMessageText(), expected);
    QCOMPARE(h.controller->messages().size(), withMessages ? 1 : 0);
    // Polling goes on at the same pace, from the same cursor.
    QVERIFY(h.sleep->isWaiting());
    // The cursor is 1 when a message was loaded and 0 otherwise. The failed poll must leave it as
    // it was.
    const qint64 cursor = h.controller->cursor();
    h.sleep->wake();
    // The row with messages has already used two polls, the others one.
    QVERIFY(h.waitForPolls(withMessages ? 3 : 2));
    QCOMPARE(h.server.gets().last().queryValue(QStringLiteral("after")),
             std::optional<QString>(QString::number(cursor)));
}

void TestDanmakuController::sendsTheFirst80CharactersOfADraft()
{
    Harness h(false);
    // Paused but selected: posts are accepted.
    h.controller->updateSession(station, listener, false);
    // A thumb with a skin tone is two code points and four UTF-16 units, yet the reader sees one
    // character. It shows which unit the limit counts in.
    const QString thumb = QStringLiteral("👍🏽");
    // Trimmed, the draft has 1 + 80 = 81 characters, so the last one is cut and the thumb plus 79
    // remain. Counting QChars would leave room for 76 after the thumb. Trimming comes before
    // cutting, or the two leading spaces would use up two places.
    const QString draft = QStringLiteral("  ") + thumb + QString(80, QChar(0x597D)) + QStringLiteral("\n");
    QSignalSpy sending(h.controller.get(), &DanmakuController::isSendingChanged);

    runTask(h.controller->sendText(draft));

    QCOMPARE(h.server.posts().size(), 1);
    const QJsonObject body = QJsonDocument::fromJson(h.server.posts().first().body).object();
    QCOMPARE(body.value(QStringLiteral("content")).toString(), thumb + QString(79, QChar(0x597D)));
    QCOMPARE(body.value(QStringLiteral("appUserId")).toString(), listener.appUserID);
    QVERIFY(!h.controller->errorMessage());
    QCOMPARE(h.controller->messages().size(), 1);
    // The sent message joins the list from the post's answer, and its id moves the cursor, so the
    // next poll asks for what comes after it.
    QCOMPARE(h.controller->cursor(), h.controller->messages().first().id);
    // One change to sending and one back.
    QCOMPARE(sending.size(), 2);
    QVERIFY(!h.controller->isSending());
}

void TestDanmakuController::refusesWhatCannotBeSent_data()
{
    QTest::addColumn<bool>("withService");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<bool>("withStation");
    // The test looks at isNull(), so a reaction row needs a null QString() and a blank draft has
    // to contain at least some text.
    QTest::addColumn<QString>("draft"); // empty: a reaction
    QTest::addColumn<QString>("expected");

    QTest::newRow("blank draft") << true << true << true << QStringLiteral(" \n\t ")
                                 << QStringLiteral("写点内容再发送");
    QTest::newRow("no station") << true << true << false << QStringLiteral("你好")
                                << QStringLiteral("请先播放一个电台");
    QTest::newRow("reaction without station") << true << true << false << QString()
                                              << QStringLiteral("请先播放一个电台");
    QTest::newRow("no service, text") << false << true << true << QStringLiteral("你好")
                                      << QStringLiteral("弹幕服务尚未配置");
    QTest::newRow("no service, reaction") << false << true << true << QString()
                                          << QStringLiteral("弹幕服务尚未配置");
    // With the switch off, a send ends silently: nothing is posted and no error text appears.
    QTest::newRow("switched off, text") << true << false << true << QStringLiteral("你好") << QString();
    QTest::newRow("switched off, reaction") << true << false << true << QString() << QString();
}

void TestDanmakuController::refusesWhatCannotBeSent()
{
    QFETCH(bool, withService);
    QFETCH(bool, enabled);
    QFETCH(bool, withStation);
    QFETCH(QString, draft);
    QFETCH(QString, expected);

    // Automatic polling is on, so the check below that nothing polls without a service has a
    // meaning.
    Harness h(true, withService);
    h.controller->setEnabled(enabled);
    h.controller->windowDidAppear(h.window);
    // Both sides of the conditional need one type, hence the explicit optional around the station.
    h.controller->updateSession(withStation ? std::optional<QString>(station) : std::nullopt, listener, true);
    QSignalSpy sending(h.controller.get(), &DanmakuController::isSendingChanged);

    if (draft.isNull())
        runTask(h.controller->sendReaction(DanmakuReaction::heart));
    else
        runTask(h.controller->sendText(draft));

    QCOMPARE(h.controller->errorMessageText(), expected);
    QVERIFY(h.server.posts().isEmpty());
    // The refusal comes before the sending state is touched, so the interface does not flicker.
    QCOMPARE(sending.size(), 0);
    if (!withService) {
        // No service: nothing ever polls either.
        QVERIFY(!h.controller->isPolling());
        QVERIFY(!h.controller->hasService());
    }
}

void TestDanmakuController::showsAFailedPostEvenWithMessages()
{
    Harness h(false);
    h.server.addMessage(station, QStringLiteral("在屏幕上"));
    h.controller->updateSession(station, listener, true);
    // Puts a message on screen. A poll's error would be hidden in this state, but the user has to
    // learn that a post failed.
    runTask(h.controller->refreshNow());
    h.server.enqueuePost(FakeResponse::json(R"({"error":"rate_limited"})", 429));

    runTask(h.controller->sendReaction(DanmakuReaction::wave));
    QCOMPARE(h.controller->errorMessageText(), QStringLiteral("发得有点快，请稍后再试"));
    QCOMPARE(h.controller->messages().size(), 1);

    // The next send starts by clearing it.
    h.server.hold("POST");
    auto next = h.controller->sendReaction(DanmakuReaction::love);
    // No event loop runs in between: the task executes up to its first wait as soon as it is
    // called, and the error is cleared in that part.
    QVERIFY(!h.controller->errorMessage());
    h.server.releaseOne("POST");
    runTask(std::move(next));
    // The text the server stores for this reaction.
    QCOMPARE(h.controller->messages().last().content, QStringLiteral("这首歌真好听"));
}

void TestDanmakuController::staysSendingUntilTheNewestPostEnds()
{
    Harness h(false);
    h.controller->updateSession(station, listener, true);
    h.server.hold("POST");
    auto first = h.controller->sendText(QStringLiteral("一"));
    // The first post has to be at the server before the second one starts, so that the order of
    // arrival is fixed and releaseOne() answers the first.
    QVERIFY(waitUntil([&] { return h.server.heldCount("POST") >= 1; }));
    auto second = h.controller->sendText(QStringLiteral("二"));
    QVERIFY(waitUntil([&] { return h.server.heldCount("POST") >= 2; }));
    QVERIFY(h.controller->isSending());

    h.server.releaseOne("POST");
    runTask(std::move(first));
    // The first post has ended and its message is shown, but the newer one is still under way.
    // Clearing the state at the end of any post would turn it off too early.
    QVERIFY(h.controller->isSending());
    QCOMPARE(h.controller->messages().size(), 1);

    h.server.releaseOne("POST");
    runTask(std::move(second));
    QVERIFY(!h.controller->isSending());
    QCOMPARE(h.controller->messages().size(), 2);
}

void TestDanmakuController::switchingOffDropsAPostInFlight()
{
    Harness h(false);
    h.controller->updateSession(station, listener, true);
    h.server.hold("POST");
    // The late answer is a refusal, so an answer that was wrongly applied would show up as an
    // error text.
    h.server.enqueuePost(FakeResponse::json(R"({"error":"moderation_rejected"})", 422));
    auto post = h.controller->sendText(QStringLiteral("你好"));
    QVERIFY(waitUntil([&] { return h.server.heldCount("POST") >= 1; }));

    // The sending state ends with the switch itself, without waiting for the answer.
    h.controller->setEnabled(false);
    QVERIFY(!h.controller->isSending());
    h.server.releaseOne("POST");
    // The task still has to finish. Running it to its end ensures the answer has been handled
    // before the checks below.
    runTask(std::move(post));
    QVERIFY(!h.controller->errorMessage());
    QVERIFY(!h.controller->isSending());
    QVERIFY(h.controller->messages().isEmpty());
}

void TestDanmakuController::keepsTheSwitchInTheUserDefaults()
{
    TestSupport::TempFolder folder;
    const QString file = folder.path() + QStringLiteral("/defaults.json");
    {
        // The scope ends before the file is opened again, so the second pair can learn the setting
        // from the file alone. The defaults are declared first because the controller uses them
        // and has to be destroyed before them.
        UserDefaults defaults(file);
        // No service is given: the switch works and is stored without one.
        DanmakuController controller(nullptr, defaults, interval, true);
        // With nothing stored yet, danmaku is on.
        QVERIFY(controller.isEnabled());
        QSignalSpy changed(&controller, &DanmakuController::isEnabledChanged);
        // Setting the value it already has sends no signal.
        controller.setEnabled(true);
        QCOMPARE(changed.size(), 0);
        controller.setEnabled(false);
        QCOMPARE(changed.size(), 1);
        // Checks the stored key directly, so the value is not just remembered inside the
        // controller.
        QCOMPARE(defaults.boolValue(QLatin1String(DanmakuController::enabledKey)), std::optional<bool>(false));
    }
    UserDefaults reopened(file);
    DanmakuController restarted(nullptr, reopened, interval, true);
    QVERIFY(!restarted.isEnabled());
}

// As the test class is defined in this .cpp file, its moc output is included below it.
ORVANE_TEST_GUILESS_MAIN(TestDanmakuController)
#include "tst_danmakucontroller.moc"
