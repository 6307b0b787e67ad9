// The danmaku rail: its view model over a real controller and a fake danmaku
// server.

#include "Danmaku/DanmakuClient.h"
#include "Danmaku/DanmakuRailViewModel.h"
#include "OrvaneCore/Support/KeyValueStore.h"
#include "Support/FakeDanmakuServer.h"
#include "Support/RunTask.h"

#include <QSignalSpy>
#include <QTest>

using namespace std::chrono_literals;
using TestSupport::FakeDanmakuServer;
using TestSupport::FakeResponse;
using TestSupport::waitUntil;

namespace {

const BillingIdentity listener{QStringLiteral("5d1c0a3e-1111-4000-8000-000000000001"),
                               QStringLiteral("5d1c0a3e-1111-4000-8000-000000000002")};
const QString station = QStringLiteral("cnr-1");

QColor withAlpha(QColor color, qreal alpha)
{
    color.setAlphaF(float(alpha));
    return color;
}

// A controller on the fake server (or without a service) and a rail on it.
struct Rail
{
    explicit Rail(bool withService = true)
    {
        std::shared_ptr<DanmakuServicing> service;
        if (withService)
            service = std::make_shared<DanmakuClient>(server.baseURL());
        controller = std::make_unique<DanmakuController>(service, defaults, 10ms, false);
        controller->updateSession(station, listener, true);
        model.setController(controller.get());
    }
    ~Rail() { server.releaseAll(); }

    bool waitForSendToEnd()
    {
        return waitUntil([&] { return !controller->isSending(); });
    }

    FakeDanmakuServer server;
    InMemoryKeyValueStore defaults;
    std::unique_ptr<DanmakuController> controller;
    DanmakuRailViewModel model;
};

} // namespace

class TestDanmakuRail : public QObject
{
    Q_OBJECT

private Q_SLOTS:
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
};

void TestDanmakuRail::showsTheService_data()
{
    QTest::addColumn<bool>("withService");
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
    if (listeners > 0) {
        rail.server.setListenerCount(listeners);
        QSignalSpy changed(&rail.model, &DanmakuRailViewModel::stateChanged);
        TestSupport::runTask(rail.controller->refreshNow());
        QVERIFY(!changed.isEmpty());
    }

    QCOMPARE(rail.model.capsuleText(), capsule);
    QCOMPARE(rail.model.plusOpacity(), plusOpacity);
    QCOMPARE(rail.model.isComposerButtonEnabled(), buttonEnabled);
    QCOMPARE(rail.model.composerButtonTooltip(), tooltip);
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
    if (sending) {
        rail.server.hold("POST");
        rail.model.sendReaction(QStringLiteral("heart"));
        QVERIFY(rail.controller->isSending());
    }

    QCOMPARE(rail.model.isTextSubmissionDisabled(), textDisabled);
    const QColor cyan(0x00, 0xD9, 0xFF);
    const QColor ink(0x05, 0x05, 0x09);
    QCOMPARE(rail.model.sendIconColor(), textDisabled ? withAlpha(Qt::white, 0.32) : withAlpha(ink, 0.9));
    QCOMPARE(rail.model.sendFillColor(), withAlpha(cyan, textDisabled ? 0.16 : 0.92));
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
}

void TestDanmakuRail::sizesTheRail_data()
{
    QTest::addColumn<bool>("compact");
    QTest::addColumn<qreal>("height");
    QTest::addColumn<qreal>("spacing");
    QTest::addColumn<qreal>("laneHeight");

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
    QCOMPARE(rail.model.track()->messageIDs(), (QList<qint64>{rail.controller->messages().last().id}));
}

QTEST_MAIN(TestDanmakuRail)
#include "tst_danmakurail.moc"
