// The lyric list of the full player on the X display of the test run, over a
// real central state playing a fake radio, with a hand-set clock and
// hand-fired timers: the lit line and its centring, the frozen song time,
// the pause after a scroll of the listener and the return 3 s later, the
// offsets of its own scrolls, the timing controls, plain lyrics, and the two
// tabs. Screenshots under <build>/screenshots.

#include "Orvane/Player/PlayerScene.h"

#include "ViewModels/LyricsViewModel.h"
#include "Support/TestMain.h"

#include <QtTest>

using namespace PlayerTesting;

namespace {

// Sixteen lines four seconds apart from 0:05, with two lines sharing 0:13.
QString lrc()
{
    QString text;
    for (int i = 0; i < 16; ++i) {
        const int seconds = i < 3 ? 5 + 4 * i : 1 + 4 * i;
        text += QStringLiteral("[00:%1.00]第 %2 句歌词\n").arg(seconds, 2, 10, QLatin1Char('0')).arg(i + 1);
    }
    return text;
}

constexpr std::chrono::milliseconds tick{500};

} // namespace

class LyricsViewTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<PlayerScene> m_scene;
    PlayerScene &scene() { return *m_scene; }

    LyricsViewModel *lyrics() { return scene().window->findChild<LyricsViewModel *>(QStringLiteral("lyricsViewModel")); }
    QQuickItem *list() { return scene().item(QStringLiteral("timedLyricsList")); }

    // Moves the song clock to `time` seconds of the song and lets a tick run.
    bool tickAt(double songTime)
    {
        scene().clock->set(sceneNow.addingSeconds(songTime - 2));
        return fire(*scene().timers, tick);
    }

    // Waits for the centring to end; the row of `index` then stands in the
    // middle of the list (within 2 points).
    bool centred(int index)
    {
        QObject *animation = scene().window->findChild<QObject *>(QStringLiteral("lyricsCentring"));
        if (!animation || !waitUntil([&] { return !animation->property("running").toBool(); }) || !scene().settle())
            return false;
        const QList<QQuickItem *> rows = findVisibleItems(list(), QStringLiteral("lyricRow"));
        if (index >= rows.size())
            return false;
        const double rowCentre = sceneRect(rows.at(index)).center().y();
        const double listCentre = sceneRect(list()).center().y();
        if (std::abs(rowCentre - listCentre) > 2) {
            qWarning() << "row" << index << "centre" << rowCentre << "list centre" << listCentre;
            return false;
        }
        return true;
    }

    double contentY() { return list()->property("contentY").toDouble(); }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(QGuiApplication::platformName() == QStringLiteral("xcb"),
                 "the player views need the X display of the run (scripts/test starts Xvfb)");
        QVERIFY2(xdotool({QStringLiteral("version")}), "xdotool is missing (scripts/install-deps)");
        qputenv("ORVANE_AUDIO_SINK", "fakesink sync=true");
        const TempFolder work;
        m_scene = std::make_unique<PlayerScene>(AudioFixtures::toneMp3(work.path(), 4));
        QVERIFY(scene().window);
        QVERIFY(QTest::qWaitForWindowExposed(scene().window));
        QVERIFY(scene().play());
        QVERIFY(scene().presentPlayer());
    }

    void cleanupTestCase()
    {
        if (m_scene)
            QVERIFY2(scene().warnings.isEmpty(), qPrintable(scene().warnings.join(QLatin1Char('\n'))));
        m_scene.reset();
    }

    // Song time 2 s at the match: nothing is lit before 0:05; from then on
    // the line due is lit and centred within one tick; of two lines sharing
    // a stamp only the later one.
    void litLineFollowsTheClock()
    {
        QVERIFY(scene().recognise(song(QStringLiteral("夜空中最亮的星"), lrc(), sceneNow, 2)));
        QVERIFY(waitUntil([&] { return lyrics() && list(); }));
        QCOMPARE(lyrics()->activeIndex(), -1);
        QVERIFY(tickAt(4.9));
        QCOMPARE(lyrics()->activeIndex(), -1);
        QCOMPARE(contentY(), 0.0);
        QVERIFY(scene().shoot(QStringLiteral("lyrics-before-first-line")));

        QVERIFY(tickAt(5.0));
        QCOMPARE(lyrics()->activeIndex(), 0);
        QVERIFY(centred(0));

        QVERIFY(tickAt(13.5));
        QCOMPARE(lyrics()->activeIndex(), 3);
        QVERIFY(centred(3));
        QVERIFY(scene().shoot(QStringLiteral("lyrics-timed")));
    }

    // With the lyrics shown the player's still parts are one cached texture
    // and the list is drawn over it, on its place in the panel.
    void listDrawnOverTheCachedStillParts()
    {
        QVERIFY(list());
        QQuickItem *ground = scene().item(QStringLiteral("fullPlayerGround"));
        QVERIFY(ground);
        auto *layer = ground->property("layer").value<QObject *>();
        QVERIFY(layer && layer->property("enabled").toBool());
        QCOMPARE(list()->parentItem(), scene().item(QStringLiteral("fullPlayerLiveSurface")));
        QCOMPARE(sceneRect(list()), sceneRect(scene().item(QStringLiteral("timedLyricsPlace"))));
        QQuickItem *lit = findVisibleItems(list(), QStringLiteral("lyricRow")).at(lyrics()->activeIndex());
        QVERIFY(TestSupport::pixelsNear(scene().window->grabWindow(), lit, Qt::white, 24) > 0);
    }

    // While the automatic result is stale the list stands at the frozen time.
    void frozenTimeHolds()
    {
        QVERIFY(tickAt(21.5));
        const int lit = lyrics()->activeIndex();
        QCOMPARE(lit, 5);
        (*scene().autoRecognition).changed(QStringLiteral("等待重新识别"), true);
        QVERIFY(scene().state->autoRecognitionFrozenTime().has_value());
        QVERIFY(tickAt(40));
        QCOMPARE(lyrics()->activeIndex(), lit);
        (*scene().autoRecognition).changed(QString(), false);
        QVERIFY(tickAt(41.5));
        QCOMPARE(lyrics()->activeIndex(), 10);
        QVERIFY(centred(10));
    }

    // A wheel scroll pauses the list: it stays while new lines come, and
    // returns to the line due 3 s after the last movement.
    void listenerScrollPauses()
    {
        QVERIFY(tickAt(43));
        QVERIFY(centred(10));
        // The quiet time of the last automatic scroll is over.
        QVERIFY(fire(*scene().timers, LyricsViewModel::autoScrollQuietPeriod));
        const double before = contentY();
        const QPoint point = list()->mapToScene(QPointF(list()->width() / 2, list()->height() / 2)).toPoint();
        QVERIFY(wheel(scene().window, point, 4));
        QVERIFY(waitUntil([&] { return contentY() < before - 0.5; }));
        // Until the wheel's own movement has ended.
        double scrolled = contentY();
        QVERIFY(waitUntil([&] {
            const double now = contentY();
            const bool still = now == scrolled && !list()->property("moving").toBool();
            scrolled = now;
            return still && scene().settle();
        }));
        QVERIFY(scene().shoot(QStringLiteral("lyrics-paused")));

        // A new line within the pause: no automatic scroll.
        QSignalSpy scrolls(lyrics(), &LyricsViewModel::scrollRequested);
        QVERIFY(tickAt(45.5));
        QCOMPARE(lyrics()->activeIndex(), 11);
        QVERIFY(scrolls.isEmpty());

        // The resume, 3 s after the last movement, centres the line due then.
        scene().clock->set(sceneNow.addingSeconds(46 - 2));
        QVERIFY(fire(*scene().timers, std::chrono::milliseconds(3000)));
        QVERIFY(centred(11));
    }

    // The list's own scrolls move its content; those offsets do not pause it
    // during the 0.4 s after each start, later ones do.
    void ownScrollsAreIgnored()
    {
        const auto pausePending = [&] {
            const auto running = scene().timers->running();
            return std::any_of(running.begin(), running.end(), [](const auto &pending) {
                return pending->delay == std::chrono::milliseconds(3000);
            });
        };
        QVERIFY(fire(*scene().timers, LyricsViewModel::autoScrollQuietPeriod));
        QVERIFY(tickAt(49.5));
        QCOMPARE(lyrics()->activeIndex(), 12);
        QVERIFY(lyrics()->isAutoScrolling());
        QVERIFY(centred(12));
        lyrics()->reportOffset(-contentY() - 40);
        QVERIFY(!pausePending());
        QVERIFY(fire(*scene().timers, LyricsViewModel::autoScrollQuietPeriod));
        QVERIFY(!lyrics()->isAutoScrolling());
        // After it, an offset change is the listener's.
        lyrics()->reportOffset(-contentY() - 80);
        QVERIFY(pausePending());
        scene().clock->set(scene().clock->now().addingSeconds(3));
        QVERIFY(fire(*scene().timers, std::chrono::milliseconds(3000)));
        QVERIFY(centred(12));
        QVERIFY(fire(*scene().timers, LyricsViewModel::autoScrollQuietPeriod));
    }

    // "-1s" shows the line one second earlier, "+1s" one later, "重置" the
    // recognition's own timing; each tells the automatic recognition.
    void timingControls()
    {
        const auto press = [&](const QString &action) {
            return scene().click(scene().item(QStringLiteral("lyricsControl_") + action));
        };
        QVERIFY(tickAt(60.5));
        QCOMPARE(lyrics()->activeIndex(), 14);
        QVERIFY(press(QStringLiteral("forward")));
        QCOMPARE(scene().state->lyricPlaybackState().lyricsOffset, -1.0);
        QVERIFY(tickAt(60.5));
        QCOMPARE(lyrics()->activeIndex(), 15);
        QVERIFY(press(QStringLiteral("reset")));
        QCOMPARE(scene().state->lyricPlaybackState().lyricsOffset, 0.0);
        QVERIFY(tickAt(61.5));
        QCOMPARE(lyrics()->activeIndex(), 15);
        QVERIFY(press(QStringLiteral("backward")));
        QCOMPARE(scene().state->lyricPlaybackState().lyricsOffset, 1.0);
        QVERIFY(tickAt(61.5));
        QCOMPARE(lyrics()->activeIndex(), 14);
        // No section jumps for a catalogue recognition.
        QVERIFY(!scene().item(QStringLiteral("lyricsControl_previousSection")));
        QVERIFY(!scene().item(QStringLiteral("lyricsControl_nextSection")));
        QVERIFY(scene().shoot(QStringLiteral("lyrics-controls")));
    }

    // A centring takes 0.3 s, easing in and out.
    void centringTime()
    {
        QObject *centring = scene().window->findChild<QObject *>(QStringLiteral("lyricsCentring"));
        QVERIFY(waitUntil([&] { return !centring->property("running").toBool(); }));
        QVERIFY(scene().settle());
        QVERIFY(fire(*scene().timers, LyricsViewModel::autoScrollQuietPeriod) || !lyrics()->isAutoScrolling());
        SteppedAnimationDriver driver;
        QVERIFY(tickAt(62.5));
        QCOMPARE(lyrics()->activeIndex(), 15);
        driver.step(0);
        QVERIFY(centring->property("running").toBool());
        const double from = centring->property("from").toDouble();
        const double to = centring->property("to").toDouble();
        QCOMPARE(contentY(), from);
        QVERIFY(to > from + 10);
        driver.step(150);
        QVERIFY2(std::abs(contentY() - (from + to) / 2) <= 1,
                 qPrintable(QStringLiteral("%1 from %2 to %3").arg(contentY()).arg(from).arg(to)));
        driver.step(150);
        QCOMPARE(contentY(), to);
        QVERIFY(!centring->property("running").toBool());
    }

    // Lyrics without stamps: plain lines, no timing controls, the note stays.
    void plainLyrics()
    {
        QVERIFY(scene().recognise(song(QStringLiteral("平凡之路"),
                                       QStringLiteral("作词：韩寒\n徘徊着的 在路上的\n你要走吗 via via"), sceneNow, 0)));
        QVERIFY(waitUntil([&] { return scene().item(QStringLiteral("plainLyricsList")) != nullptr; }));
        QVERIFY(scene().settle());
        QStringList lines;
        for (QQuickItem *row : findVisibleItems(scene().window->contentItem(), QStringLiteral("plainLyricRow")))
            lines << row->property("text").toString();
        QCOMPARE(lines, (QStringList{QStringLiteral("徘徊着的 在路上的"), QStringLiteral("你要走吗 via via")}));
        QVERIFY(!scene().item(QStringLiteral("lyricsTimingControls")));
        QVERIFY(!scene().item(QStringLiteral("timedLyricsList")));
        QVERIFY(scene().shoot(QStringLiteral("lyrics-plain")));
    }

    // The insight tab replaces the list; the lyrics tab brings a new one.
    // The insight (its spinner, its scrolling) is drawn without the cache.
    void tabs()
    {
        auto *layer = scene().item(QStringLiteral("fullPlayerGround"))->property("layer").value<QObject *>();
        QVERIFY(layer && layer->property("enabled").toBool());
        QVERIFY(scene().click(scene().item(QStringLiteral("insightTab"))));
        QVERIFY(waitUntil([&] { return !layer->property("enabled").toBool(); }));
        QVERIFY(waitUntil([&] { return scene().item(QStringLiteral("SongInsightsView")) != nullptr
                                           || scene().state->fullPlayerDetailSection()
                                               == AppState::FullPlayerDetailSection::songInsight; }));
        QVERIFY(waitUntil([&] { return !scene().item(QStringLiteral("plainLyricsList")); }));
        QVERIFY(scene().shoot(QStringLiteral("lyrics-insight-tab")));
        QVERIFY(scene().click(scene().item(QStringLiteral("lyricsTab"))));
        QVERIFY(waitUntil([&] { return scene().item(QStringLiteral("plainLyricsList")) != nullptr; }));
        QCOMPARE(scene().state->fullPlayerDetailSection(), AppState::FullPlayerDetailSection::lyrics);
        QVERIFY(layer->property("enabled").toBool());
    }
};

ORVANE_TEST_MAIN(LyricsViewTest)
#include "tst_lyricsview.moc"
