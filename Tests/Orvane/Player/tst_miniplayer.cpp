// The mini player bar on the X display of the test run, over a real central
// state playing a fake radio: when it shows, where a click opens the full
// player and where it plays or pauses, and its playing and paused looks.
// Screenshots under <build>/screenshots.

#include "Support/GeneratedShaders.h"
#include "Orvane/Player/PlayerScene.h"
#include "Support/TestMain.h"

#include "Design/NeonColors.h"
#include "ViewModels/FullPlayerPresentation.h"

#include <QQmlListReference>
#include <QtTest>

using namespace PlayerTesting;

class MiniPlayerTest : public QObject
{
    Q_OBJECT

    TestSupport::FreshShaderCache m_shaderCache;

    std::unique_ptr<PlayerScene> m_scene;
    PlayerScene &scene() { return *m_scene; }

    QQuickItem *bar() { return scene().item(QStringLiteral("miniPlayerBar")); }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(QGuiApplication::platformName() == QStringLiteral("xcb"),
                 "the player views need the X display of the run (scripts/test starts Xvfb)");
        qputenv("ORVANE_AUDIO_SINK", "fakesink sync=true");
        const TempFolder work;
        m_scene = std::make_unique<PlayerScene>(AudioFixtures::toneMp3(work.path(), 4));
        QVERIFY(scene().window);
        QVERIFY(QTest::qWaitForWindowExposed(scene().window));
    }

    void cleanupTestCase()
    {
        if (m_scene)
            QVERIFY2(scene().warnings.isEmpty(), qPrintable(scene().warnings.join(QLatin1Char('\n'))));
        m_scene.reset();
        // Every effect the views above drew used a shader baked with the program.
        const QStringList generated = m_shaderCache.generatedShaders();
        QVERIFY2(generated.isEmpty(), qPrintable(generated.join(QLatin1Char(' '))));
    }

    // No station: no bar (not even made: it is compiled with the first
    // station); a station: the bar; the full player: no bar again until it is
    // closed.
    void visibility()
    {
        QVERIFY(scene().settle());
        QVERIFY(!bar());
        QVERIFY(!scene().anyItem(QStringLiteral("miniPlayerBar")));
        QVERIFY(scene().play());
        QVERIFY(waitUntil([&] { return bar() != nullptr; }));

        scene().model.presentPlayer();
        QVERIFY(waitUntil([&] { return bar() == nullptr; }));
        scene().model.dismissPlayer();
        QVERIFY(waitUntil([&] { return bar() != nullptr; }));
        QVERIFY(waitUntil([&] { return scene().anyItem(QStringLiteral("miniPlayerLayer"))->opacity() == 1.0; }));
    }

    // Content 420 points wide plus the inner padding in a wide column; in a
    // narrow one the width offered less 34 points each side.
    void size_data()
    {
        QTest::addColumn<int>("windowWidth");
        QTest::addColumn<double>("width");
        QTest::newRow("980") << 980 << 448.0;
        QTest::newRow("1500") << 1500 << 448.0;
    }

    void size()
    {
        QFETCH(int, windowWidth);
        QFETCH(double, width);
        QVERIFY(scene().resize(windowWidth, 760));
        QVERIFY(bar());
        const QRectF rect = sceneRect(bar());
        QCOMPARE(rect.width(), width);
        QCOMPARE(rect.height(), 72.0);
        QCOMPARE(rect.bottom(), 760.0 - 16);
        QCOMPARE(rect.center().x(), 200 + (windowWidth - 200) / 2.0);
        QVERIFY(scene().resize(980, 760));
    }

    // Playing and paused, each with its texts, symbol and outline.
    void looks()
    {
        QVERIFY(scene().play());
        QVERIFY(scene().settle());
        QCOMPARE(scene().item(QStringLiteral("miniPlayerStationName"))->property("text").toString(),
                 QStringLiteral("城市音乐台"));
        QCOMPARE(scene().item(QStringLiteral("miniPlayerStatus"))->property("text").toString(), QStringLiteral("正在播放"));
        QVERIFY(scene().item(QStringLiteral("miniPlayerLevels")));
        QQuickItem *symbol = scene().item(QStringLiteral("miniPlayerPlaySymbol"));
        QCOMPARE(symbol->property("symbol").toString(), QStringLiteral("pause.fill"));
        QQuickItem *button = scene().item(QStringLiteral("miniPlayerPlayButton"));
        const double playingCentre = sceneRect(symbol).center().x();
        QCOMPARE(playingCentre, sceneRect(button).center().x());
        QVERIFY(scene().shoot(QStringLiteral("mini-player-playing")));

        // The button plays and pauses without opening the full player.
        QVERIFY(scene().click(button));
        QVERIFY(waitUntil([&] { return !scene().state->isPlaying(); }));
        QVERIFY(!scene().model.isPlayerPresented());
        QVERIFY(waitUntil([&] {
            QQuickItem *status = scene().item(QStringLiteral("miniPlayerStatus"));
            return status && status->property("text").toString() == QStringLiteral("已暂停");
        }));
        QVERIFY(scene().settle());
        QVERIFY(!scene().item(QStringLiteral("miniPlayerLevels")));
        QCOMPARE(symbol->property("symbol").toString(), QStringLiteral("play.fill"));
        // Paused, the play symbol sits one point right of the centre.
        QCOMPARE(sceneRect(symbol).center().x(), playingCentre + 1);
        QVERIFY(scene().shoot(QStringLiteral("mini-player-paused")));
    }

    // The bar's outline is drawn with three stops, faint cyan, purple and
    // magenta, from its top leading to its bottom trailing corner.
    void outline()
    {
        QVERIFY(scene().play());
        QVERIFY(waitUntil([&] { return bar() != nullptr; }));
        QQuickItem *outline = scene().item(QStringLiteral("miniPlayerOutline"));
        QVERIFY(outline);
        QCOMPARE(sceneRect(outline), sceneRect(bar()));
        QQuickItem *stroke = findVisibleItem(outline, QStringLiteral("cardOutlineStroke"));
        QVERIFY(stroke);
        QCOMPARE(stroke->property("start").toPointF(), QPointF(0, 0));
        QCOMPARE(stroke->property("end").toPointF(), QPointF(outline->width(), outline->height()));
        QQmlListReference stops(stroke->property("gradient").value<QObject *>(), "stops");
        QVERIFY(stops.isValid());
        const QList<QColor> expected = FullPlayerPresentation::miniPlayerOutlineColors();
        QCOMPARE(stops.count(), expected.size());
        for (qsizetype index = 0; index < stops.count(); ++index) {
            QCOMPARE(stops.at(index)->property("position").toDouble(), double(index) / (stops.count() - 1));
            QCOMPARE(stops.at(index)->property("color").value<QColor>(), expected.at(index));
        }
        QCOMPARE(expected.at(1).rgb() & RGB_MASK, NeonColors::palette().purple.rgb() & RGB_MASK);
    }

    // Nothing moves on the pages under the bar, whether the station plays
    // (its level indicator stands still) or not: the window stops drawing.
    void stillWindowDrawsNothing_data()
    {
        QTest::addColumn<bool>("playing");
        QTest::newRow("playing") << true;
        QTest::newRow("paused") << false;
    }

    void stillWindowDrawsNothing()
    {
        QFETCH(bool, playing);
        QVERIFY(scene().play());
        if (!playing) {
            scene().state->togglePlayback();
            QVERIFY(waitUntil([&] { return !scene().state->isPlaying(); }));
        }
        QVERIFY(waitUntil([&] { return bar() != nullptr; }));
        QCOMPARE(scene().item(QStringLiteral("miniPlayerLevels")) != nullptr, playing);
        QVERIFY(fallsStill(scene().window));
    }

    // The cover, the texts and the empty middle all open the full player.
    void clickAreas_data()
    {
        QTest::addColumn<QString>("area");
        QTest::newRow("cover") << "miniPlayerCover";
        QTest::newRow("name") << "miniPlayerStationName";
        QTest::newRow("middle") << "";
    }

    void clickAreas()
    {
        QFETCH(QString, area);
        QVERIFY(waitUntil([&] { return bar() != nullptr; }));
        QQuickItem *target = area.isEmpty() ? bar() : scene().item(area);
        QVERIFY(target);
        // The middle: right of the texts, left of the button.
        const QPointF at = area.isEmpty() ? QPointF(bar()->width() - 90, bar()->height() / 2) : QPointF(-1, -1);
        QVERIFY(scene().click(target, at));
        QVERIFY(waitUntil([&] { return scene().model.isPlayerPresented(); }));
        QCOMPARE(scene().model.selectedSectionName(), QStringLiteral("discover"));
        scene().model.dismissPlayer();
        QVERIFY(waitUntil([&] { return bar() != nullptr; }));
    }
};

ORVANE_TEST_MAIN(MiniPlayerTest)
#include "tst_miniplayer.moc"
