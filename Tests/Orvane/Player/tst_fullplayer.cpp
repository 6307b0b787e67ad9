// The full player on the X display of the test run, over a real central
// state playing a fake radio: the card slot and the panel in each situation,
// the geometry of the column, the chrome, the stage and the chips, the
// failure cards and the account of a failed recognition by lyrics, the keys,
// a click through the bottom fade. Screenshots under <build>/screenshots.

#include "Support/GeneratedShaders.h"
#include "Orvane/Player/PlayerScene.h"

#include "Danmaku/DanmakuTrackModel.h"
#include "Design/NeonColors.h"
#include "OrvaneCore/Support/Json.h"
#include "ViewModels/MainWindowAlerts.h"
#include "ViewModels/RecognitionCardsModel.h"
#include "ViewModels/StationBrowsingModel.h"
#include "Support/TestMain.h"

#include <QFont>
#include <QFontMetricsF>
#include <QQmlComponent>
#include <QtTest>

#include <limits>

using namespace PlayerTesting;

// The failure-card tables carry a whole card state as one column, so the type is made known to
// Qt's meta-type system, through which addColumn and QFETCH store and read it. The macro has to
// stand at global scope, outside the anonymous namespace below.
Q_DECLARE_METATYPE(FullPlayerRecognitionFailureCardState)

namespace {

// LRC text with one line every 4 s, from 1 s to 13 s. The tests that use it pass a match offset of
// 3 s, which lies between the first stamp and the second, so the song starts inside the first line
// and not on a border.
const QString timedLyrics = QStringLiteral("[00:01.00]第一行\n[00:05.00]第二行\n[00:09.00]第三行\n[00:13.00]第四行");

// One found song for the account of a failed recognition by lyrics. The score is stored as given,
// without a range check, so that recognitionProcess() can hand the view 1.3, -0.2 and NaN. The id
// is made from the title alone, so candidates of one account need different titles to have
// different ids.
AIRecognitionFailureCandidate candidate(const QString &title, double score)
{
    AIRecognitionFailureCandidate entry;
    entry.id = QStringLiteral("qq:") + title;
    entry.sourceName = QStringLiteral("QQ 音乐");
    entry.title = title;
    entry.artist = QStringLiteral("歌手");
    entry.album = QStringLiteral("专辑");
    entry.lyricMatchScore = score;
    return entry;
}

// One recognised version of a song for the picker. Its artist is the one that song() in the scene
// header gives, and versionChips() relies on the first version carrying the song's own title: that
// is the one it expects to be selected at the start.
SongRecognitionCandidate version(const QString &title)
{
    SongRecognitionCandidate entry;
    entry.title = title;
    entry.artist = QStringLiteral("逃跑计划");
    // Derived from the two fields set just above, so it has to come after them; earlier it would
    // be built from empty strings, and the versions of one song would share an id.
    entry.id = SongRecognitionCandidate::candidateID(entry.title, entry.artist, std::nullopt);
    entry.matchOffset = 3;
    entry.matchedAt = sceneNow;
    entry.source = QStringLiteral("Shazam");
    return entry;
}

// Counts the presses of one key that reach the window.
class KeyCounter final : public QObject
{
public:
    explicit KeyCounter(int key) : m_key(key) {}
    // Runs on over the life of the counter and is not reset between steps: keys() expects 1, then
    // 2, then 3. Waiting for the next value proves that a key has arrived, and only after that
    // does "nothing changed" mean anything.
    int count = 0;

protected:
    // Installed on the window, so it sees an event before the window handles it. It returns false
    // for all events and so only watches: true would swallow the key, and neither the text field
    // nor a shortcut would get it.
    bool eventFilter(QObject *, QEvent *event) override
    {
        // The type is tested first: the cast to QKeyEvent holds only for a key event, and && stops
        // before it for anything else.
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == m_key)
            ++count;
        return false;
    }

private:
    int m_key;
};

} // namespace

// All tests share one scene, built in initTestCase() and torn down in cleanupTestCase(), because
// starting a stream and a window for each would be slow and gain nothing. init() clears the cards
// and brings the player back before each test and each data row; it does not restore the window
// size, the station, the danmaku switch or the detail section, so a test that changes one of these
// has to put it back itself.
class FullPlayerTest : public QObject
{
    Q_OBJECT

    TestSupport::FreshShaderCache m_shaderCache;

    // Made late, since its constructor needs the platform check and the audio sink of
    // initTestCase() to come first. It is declared after the shader cache, so that it is destroyed
    // before it even when cleanupTestCase() returns early.
    std::unique_ptr<PlayerScene> m_scene;

    // Dereferences without a check, so it may be used only between the creation in initTestCase()
    // and the reset in cleanupTestCase(), which tests the pointer first.
    PlayerScene &scene() { return *m_scene; }

    // Waits until each card has come or gone as the model says.
    bool cardsSettled()
    {
        // The whole condition is evaluated anew on each poll, and one card that is not there yet
        // or is still moving sends it back to waiting. The tests call this after they change the
        // state and before they measure, as a card halfway through its fade has a false scale and
        // the stage around it may still be moving.
        return waitUntil([&] {
            for (const char *name : {"recognitionFailureCard", "recognitionProgressCard", "recognitionResultCard"}) {
                // Looked up with anyItem(), because a card that is gone is hidden but still
                // exists. item() returns visible ones only and could not tell a hidden card from a
                // missing one.
                QQuickItem *card = scene().anyItem(QString::fromLatin1(name));
                if (!card)
                    return false;
                // "shown" is what the model wants, the other properties are what is drawn. A
                // wanted card has arrived only at full opacity and scale; an unwanted one has left
                // only when it is no longer visible, so one that is still fading out does not
                // count as settled.
                const bool settled = card->property("shown").toBool()
                    ? card->isVisible() && card->opacity() == 1.0 && card->scale() == 1.0
                    : !card->isVisible();
                if (!settled)
                    return false;
            }
            // One more frame after the last card has come to rest, so that the geometry the caller
            // reads next has been laid out.
            return scene().settle();
        });
    }

    // Takes away the song, both cards and the account, which is everything the tests put into the
    // card slot. It writes the state and does not wait: the views may still be fading when it
    // returns, so callers run cardsSettled() before they look.
    void resetState()
    {
        AppState &state = *scene().state;
        state.clearRecognitionDisplay();
        state.setRecognitionFailureCardState(std::nullopt);
        state.setRecognitionProgressCardState(std::nullopt);
        state.setAIRecognitionFailureProcess(std::nullopt);
    }

    // A rail's track: drawn over the cached still parts at its place, and
    // its messages fly there (white text where the track was empty).
    void checkTrackOverCachedParts(QQuickItem *rail)
    {
        // The still parts sit in an item with an enabled layer, which Qt Quick draws once into a
        // texture and reuses. Something that moves inside it would force that texture to be
        // redrawn in each frame, hence the separate live surface the track has to be on.
        QQuickItem *ground = scene().item(QStringLiteral("fullPlayerGround"));
        QVERIFY(ground);
        auto *layer = ground->property("layer").value<QObject *>();
        QVERIFY(layer && layer->property("enabled").toBool());
        QQuickItem *place = rail->findChild<QQuickItem *>(QStringLiteral("danmakuTrackPlace"));
        QVERIFY(place);
        // The rail's own model leads to its track model, and that pointer is what ties the rail to
        // its track: the track is not a child of the rail, and both rails use the same object
        // names.
        auto *trackModel = rail->property("model").value<QObject *>()->property("track").value<DanmakuTrackModel *>();
        QVERIFY(trackModel);
        QQuickItem *track = nullptr;
        // Only direct children of the live surface are searched. Comparing the model as well as
        // the name keeps the stage rail from being matched with the track of the panel rail, or
        // the other way round.
        for (QQuickItem *item : scene().item(QStringLiteral("fullPlayerLiveSurface"))->childItems()) {
            if (item->objectName() == QLatin1String("danmakuTrack")
                && item->property("model").value<DanmakuTrackModel *>() == trackModel)
                track = item;
        }
        QVERIFY(track);
        // The two items have different parents, so only their window coordinates can be compared.
        // A difference means that the track no longer follows the gap left for it in the rail.
        QCOMPARE(sceneRect(track), sceneRect(place));
        QVERIFY(track->isVisible());

        // The checks below leave the function as soon as one fails; the guard empties the track on
        // those ways out too, so that no message flies on into the next test.
        const auto quiet = qScopeGuard([&] { trackModel->setMessages({}); });
        // The baseline: no light pixel inside the track while it is empty. Without it, the count
        // after the message could come from something that was there before.
        QCOMPARE(TestSupport::pixelsNear(scene().window->grabWindow(), track, QColor(210, 210, 210), 45), 0);
        trackModel->setMessages({DanmakuMessage(1, QStringLiteral("st-1"), QStringLiteral("听众"),
                                                QStringLiteral("好听好听好听好听"), QStringLiteral("2026-12-18T10:00:00Z"))});
        // The message needs time to fly in, so the window is grabbed again on each poll until more
        // than 20 pixels are near the text colour. A single grab could come before the text has
        // entered the track.
        QVERIFY(waitUntil([&] {
            return TestSupport::pixelsNear(scene().window->grabWindow(), track, QColor(210, 210, 210), 45) > 20;
        }));
        // Checked again with a message in flight: the movement must not have switched the cache of
        // the still parts off.
        QVERIFY(layer->property("enabled").toBool());
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Checked before anything is built, because keys and wheel are sent by xdotool through the
        // X server and would not reach a window of another platform plugin.
        QVERIFY2(QGuiApplication::platformName() == QStringLiteral("xcb"),
                 "the player views need the X display of the run (scripts/test starts Xvfb)");
        // Set before the scene is made, since its constructor creates the player. fakesink throws
        // the sound away, and sync=true makes it do so at the pace of the stream's clock, so
        // playback takes real time without a sound device.
        qputenv("ORVANE_AUDIO_SINK", "fakesink sync=true");
        // Needed only while the tone is made. The scene keeps a copy of the bytes and serves them
        // from memory, so it does not depend on the folder after this function returns.
        const TempFolder work;
        m_scene = std::make_unique<PlayerScene>(AudioFixtures::toneMp3(work.path(), 4));
        QVERIFY(scene().window);
        // Before play() and presentPlayer(): a window that is not exposed draws no frames, and
        // settle(), on which nearly all later steps depend, waits for one.
        QVERIFY(QTest::qWaitForWindowExposed(scene().window));
        QVERIFY(scene().play());
        QVERIFY(scene().presentPlayer());
        QVERIFY2(scene().warnings.isEmpty(), qPrintable(scene().warnings.join(QLatin1Char('\n'))));
    }

    void cleanupTestCase()
    {
        // When initTestCase() fails, Qt Test skips the tests but still calls this function,
        // perhaps before there is a scene. The warnings cover the whole run, so one listed here
        // may come from any of the tests.
        if (m_scene)
            QVERIFY2(scene().warnings.isEmpty(), qPrintable(scene().warnings.join(QLatin1Char('\n'))));
        // The scene goes before the shader list is read, so that the list is taken after the last
        // drawing.
        m_scene.reset();
        // Every effect the views above drew used a shader baked with the program.
        const QStringList generated = m_shaderCache.generatedShaders();
        QVERIFY2(generated.isEmpty(), qPrintable(generated.join(QLatin1Char(' '))));
    }

    void init()
    {
        // The cards are cleared first, so that a player which has to be presented again comes up
        // without the cards of the previous test. keys() is one that leaves the player closed.
        resetState();
        if (!scene().model.isPlayerPresented())
            QVERIFY(scene().presentPlayer());
    }

    // Every situation of the card slot, the lyrics slot and the stage.
    void situations_data()
    {
        QTest::addColumn<bool>("failure");
        QTest::addColumn<bool>("progress");
        QTest::addColumn<QString>("songTitle"); // null: none shown
        QTest::addColumn<QString>("card");
        QTest::addColumn<bool>("panel");
        QTest::addColumn<double>("disc"); // 0: no stage
        // The rows spell out an order of precedence: the failure card wins over the progress card,
        // and that one over the song's result card. The disc follows from the rest: 130 with an
        // empty slot, 90 when a card takes room, and no stage at all once a song brings the panel.
        QTest::newRow("idle") << false << false << QString() << "" << false << 130.0;
        QTest::newRow("progress") << false << true << QString() << "recognitionProgressCard" << false << 90.0;
        QTest::newRow("failure") << true << false << QString() << "recognitionFailureCard" << false << 90.0;
        QTest::newRow("failure-and-progress") << true << true << QString() << "recognitionFailureCard" << false << 90.0;
        QTest::newRow("song") << false << false << "夜空中最亮的星" << "recognitionResultCard" << true << 0.0;
        QTest::newRow("song-progress") << false << true << "夜空中最亮的星" << "recognitionProgressCard" << true << 0.0;
        QTest::newRow("song-failure") << true << false << "夜空中最亮的星" << "recognitionFailureCard" << true << 0.0;
        // A title of blanks is not null, so the song really is set, yet the view has to treat it
        // as no song: the expected values are those of the idle row.
        QTest::newRow("blank-title") << false << false << "  \n" << "" << false << 130.0;
    }

    void situations()
    {
        QFETCH(bool, failure);
        QFETCH(bool, progress);
        QFETCH(QString, songTitle);
        QFETCH(QString, card);
        QFETCH(bool, panel);
        QFETCH(double, disc);
        AppState &state = *scene().state;
        // isNull() and not isEmpty() or a trimmed test, so that the blank title of the last row
        // still reaches the state.
        if (!songTitle.isNull())
            state.setRecognizedSong(songTitle, QStringLiteral("逃跑计划"), QStringLiteral("世界"), std::nullopt);
        // No else: the row failure-and-progress sets both cards at once, which is how the
        // precedence between them is put to the test.
        if (failure)
            state.setRecognitionFailureCardState(FullPlayerRecognitionFailureCardState::divedEziNoMatch(false, true));
        if (progress)
            state.setRecognitionProgressCardState(FullPlayerRecognitionProgressCardState::deepMatching());
        // Before the screenshot and the lookups, because a card of the previous row may still be
        // fading out and would count as visible.
        QVERIFY(cardsSettled());
        QVERIFY(scene().shoot(QStringLiteral("full-player-") + QString::fromLatin1(QTest::currentDataTag())));

        // item() finds visible items only, so each pass compares "is it on screen" with "is it the
        // expected one". An empty name matches none of the three, and so the rows without a card
        // require all of them to be gone.
        for (const char *name : {"recognitionFailureCard", "recognitionProgressCard", "recognitionResultCard"})
            QCOMPARE(scene().item(QString::fromLatin1(name)) != nullptr, card == QLatin1String(name));
        // The song's actions sit at the foot of the result card, and only there.
        QCOMPARE(scene().item(QStringLiteral("recognitionActionRow")) != nullptr,
                 card == QLatin1String("recognitionResultCard"));
        QQuickItem *panelItem = scene().item(QStringLiteral("lyricsPanel"));
        QCOMPARE(panelItem != nullptr, panel);
        QQuickItem *stage = scene().item(QStringLiteral("fullPlayerStationStage"));
        QCOMPARE(stage != nullptr, disc > 0);
        if (panel) {
            // The panel ends 136 points above the foot, clear of the chrome.
            QCOMPARE(sceneRect(panelItem).bottom(), 760.0 - 136);
            // With its foot at 760 - 136 = 624, a panel of at least 240 points starts at 384 or
            // higher. The limit catches a card above it that squeezes the panel too far.
            QVERIFY(panelItem->height() >= 240);
        }
        if (stage) {
            QQuickItem *artwork = scene().item(QStringLiteral("stationArtworkDisc"));
            QVERIFY(artwork);
            QCOMPARE(artwork->width(), disc);
            // The clear block under the hero: 100 points compact, 170 full.
            QQuickItem *clear = scene().item(QStringLiteral("stageClearSpace"));
            QVERIFY(clear);
            // The block ends at the foot of the window, so it starts at 660 beside the small disc
            // and at 590 beside the full one. The compact form gives the stage back 70 points
            // where a card has taken room above.
            QCOMPARE(clear->height(), disc == 90.0 ? 100.0 : 170.0);
            QCOMPARE(sceneRect(clear).bottom(), 760.0);
        }
        // With no card the central column shrinks to its top padding.
        QQuickItem *column = scene().item(QStringLiteral("fullPlayerCentralColumn"));
        QVERIFY(column);
        if (card.isEmpty())
            QCOMPARE(column->height(), 0.0);
    }

    // A playing station's bars move in every frame: they are drawn over the
    // player's cached still parts, at their place on the stage.
    void barsDrawnOverTheCachedStillParts()
    {
        // A condition the test needs and does not set up itself: the station has been playing
        // since initTestCase(), and a test that stops it has to start it again.
        QVERIFY(scene().state->isPlaying());
        QVERIFY(cardsSettled());
        QQuickItem *ground = scene().item(QStringLiteral("fullPlayerGround"));
        QVERIFY(ground);
        auto *layer = ground->property("layer").value<QObject *>();
        QVERIFY(layer && layer->property("enabled").toBool());
        QQuickItem *bars = scene().item(QStringLiteral("stationVisualizer"));
        QVERIFY(bars);
        // Lying on the live surface keeps the bars out of the cached layer; as children of the
        // stage they would redraw it in each frame. The item named as their place only lends its
        // geometry.
        QCOMPARE(bars->parentItem(), scene().item(QStringLiteral("fullPlayerLiveSurface")));
        QQuickItem *place = scene().anyItem(QStringLiteral("stationVisualizerPlace"));
        QVERIFY(place);
        QCOMPARE(sceneRect(bars), sceneRect(place));
        // Proof that the bars are really painted: a right parent and a right rectangle would also
        // pass with bars that draw nothing.
        QVERIFY(TestSupport::pixelsNear(scene().window->grabWindow(), bars, NeonColors::palette().cyan, 40) > 0);

        // Paused, they fade out with their place.
        scene().state->togglePlayback();
        // The pointer taken before the pause is used again after it, so the test relies on the
        // bars being hidden and not destroyed while playback rests.
        QVERIFY(waitUntil([&] { return !bars->isVisible(); }));
        scene().state->togglePlayback();
        // Starting again opens the stream anew, which takes longer than an animation, hence the 20
        // s. Waiting for full opacity also hands the next test a playing station with its bars in
        // place.
        QVERIFY(waitUntil([&] { return scene().state->isPlaying() && bars->isVisible() && bars->opacity() == 1.0; }, 20s));
    }

    // The column, the top bar and the chrome in a window of the least and of
    // a larger width.
    void geometry_data()
    {
        QTest::addColumn<int>("windowWidth");
        QTest::newRow("980") << 980;
        QTest::newRow("1500") << 1500;
    }

    void geometry()
    {
        QFETCH(int, windowWidth);
        QVERIFY(scene().resize(windowWidth, 760));
        scene().state->setRecognizedSong(QStringLiteral("夜空中最亮的星"), QStringLiteral("逃跑计划"), QString(),
                                         std::nullopt);
        QVERIFY(cardsSettled());
        // Worked through for 980: content 780, centre 200 + 390 = 590, column min(680, 720) = 680,
        // top bar 720, chrome min(720, 712) = 712. For 1500: content 1300, centre 850, column 680,
        // top bar 1240, chrome 720. So the narrow row shows the chrome limited by the window, and
        // the wide one shows it at its cap.
        const double content = windowWidth - 200; // beside the sidebar
        const double centre = 200 + content / 2;

        const QRectF column = sceneRect(scene().item(QStringLiteral("fullPlayerCentralColumn")));
        QCOMPARE(column.width(), std::min(680.0, content - 60));
        QCOMPARE(column.center().x(), centre);
        const QRectF bar = sceneRect(scene().item(QStringLiteral("fullPlayerTopBar")));
        QCOMPARE(bar.top(), 26.0);
        QCOMPARE(column.top(), bar.bottom() + 6);
        QCOMPARE(bar.left(), 230.0);
        QCOMPARE(bar.width(), content - 60);
        // Half a point of play, since the button's width depends on its text and its centre may
        // fall between two whole points.
        QVERIFY(std::abs(sceneRect(scene().item(QStringLiteral("recognitionButton"))).center().x() - centre) <= 0.5);

        const QRectF chrome = sceneRect(scene().item(QStringLiteral("bottomPlayerChrome")));
        QCOMPARE(chrome.height(), 98.0);
        QCOMPARE(chrome.width(), std::min(720.0, content - 68));
        QCOMPARE(chrome.center().x(), centre);
        // With a height of 98 and a gap of 16 the chrome covers 646 to 744 in a window 760 high.
        // Those are the numbers to keep in mind for the tests that keep other parts clear of it.
        QCOMPARE(chrome.bottom(), 760.0 - 16);
        const QRectF fade = sceneRect(scene().item(QStringLiteral("fullPlayerBottomFade")));
        QCOMPARE(fade.height(), 160.0);
        QCOMPARE(fade.width(), content);

        QVERIFY(scene().shoot(QStringLiteral("full-player-width-") + QString::number(windowWidth)));
        // Other tests count from a window of 980 × 760, so the size goes back before the next row
        // or test starts.
        QVERIFY(scene().resize(980, 760));
    }

    // The result card's title and artist line each keep to one line: a text
    // too long for the card is cut at the tail with "…"; selected, the
    // whole text is there to copy.
    void resultLinesCutAtTheTail_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("artist");
        QTest::addColumn<bool>("titleCut");
        QTest::addColumn<bool>("artistCut");
        const QString longTitle =
            QStringLiteral("一首名字非常非常长的中文歌曲会在结果卡片里超出一行的宽度所以要在末尾用省略号截断才行");
        const QString longArtist = QStringLiteral("逃跑计划、五月天、陈奕迅、周杰伦、林俊杰、孙燕姿、王菲、张学友、"
                                                  "刘德华、郭富城、黎明、邓紫棋、李荣浩、薛之谦、毛不易");
        // Each long row makes just one of the two lines too long, so that a cut which spreads from
        // one line to the other would show.
        QTest::newRow("short") << "夜空中最亮的星" << "逃跑计划" << false << false;
        QTest::newRow("long title") << longTitle << "逃跑计划" << true << false;
        QTest::newRow("long artist") << "夜空中最亮的星" << longArtist << false << true;
    }

    void resultLinesCutAtTheTail()
    {
        QFETCH(QString, title);
        QFETCH(QString, artist);
        QFETCH(bool, titleCut);
        QFETCH(bool, artistCut);
        scene().state->setRecognizedSong(title, artist, QString(), std::nullopt);
        QVERIFY(cardsSettled());
        // The full texts are read from the model and not from the row, because the model composes
        // the artist line itself; the row only says whether the line has to be cut.
        const RecognitionCardsModel &cards = *scene().nowPlaying().cards();
        struct Line
        {
            QString name;
            QString whole;
            bool cut;
        };
        for (const Line &expected : {Line{QStringLiteral("resultTitle"), cards.resultTitle(), titleCut},
                                     Line{QStringLiteral("resultArtistLine"), cards.resultArtistLine(), artistCut}}) {
            QQuickItem *line = scene().item(expected.name);
            QVERIFY2(line, qPrintable(expected.name));
            const QString shown = line->property("text").toString();
            const double width = line->width();
            // A lower limit for the room the line gets. If the layout squeezed it to almost
            // nothing, any text would be cut and the checks below would say little.
            QVERIFY2(width > 300, qPrintable(expected.name));
            // Measures the whole text in the item's own font and compares that with the room. It
            // tests the row as much as the view: should the fonts of the machine make a "short"
            // text too wide, or a "long" one fit, it fails here and not in a puzzling way further
            // on.
            QCOMPARE(QFontMetricsF(line->property("font").value<QFont>()).horizontalAdvance(expected.whole) > width,
                     expected.cut);
            // One line, inside the card's text column.
            QCOMPARE(line->property("lineCount").toInt(), 1);
            QVERIFY2(line->property("contentWidth").toDouble() <= width, qPrintable(shown));
            if (!expected.cut) {
                QCOMPARE(shown, expected.whole);
                continue;
            }
            // Longer than the "…" alone, so that some of the text is left to read.
            QVERIFY2(shown.endsWith(u'…') && shown.size() > 1, qPrintable(shown));
            // Without its last character, the "…", the shown text must be the beginning of the
            // whole one: cut at the tail, not in the middle and not replaced.
            QVERIFY2(expected.whole.startsWith(shown.chopped(1)), qPrintable(shown));

            // Selecting takes the whole text; losing the focus cuts it again.
            line->forceActiveFocus();
            // Called by name, as selectAll is reached through the item's meta-object and the test
            // knows the line only as a QQuickItem. The focus comes first: the selection is then
            // expected to cover the whole text and not the cut one that was on screen.
            QVERIFY(QMetaObject::invokeMethod(line, "selectAll"));
            QCOMPARE(line->property("selectedText").toString(), expected.whole);
            line->setFocus(false);
            QVERIFY(!line->hasActiveFocus());
            // The same cut text as before the focus; a line that kept the whole text would run
            // past the card.
            QCOMPARE(line->property("text").toString(), shown);
        }
        QVERIFY(scene().shoot(QStringLiteral("full-player-result-") + QString::fromLatin1(QTest::currentDataTag())));
    }

    // The picker shows as many chips as fit: four at its widest, one when a
    // long title squeezes it to its least.
    void versionChips_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<double>("pickerWidth");
        QTest::addColumn<int>("chips");
        // Both rows offer the same four versions and differ only in the title beside the picker:
        // at 300 points all four chips show, at 96 only one.
        QTest::newRow("widest") << "夜空中最亮的星" << 300.0 << 4;
        QTest::newRow("squeezed") << "一首名字非常非常长的歌曲会把版本选择挤到最窄的宽度为止还要更长一些才行"
                                  << 96.0 << 1;
    }

    void versionChips()
    {
        QFETCH(QString, title);
        QFETCH(double, pickerWidth);
        QFETCH(int, chips);
        SongRecognitionResult result = song(title, timedLyrics, sceneNow, 3);
        // The first version has the title of the song itself, which makes it the one selected
        // after the recognition.
        result.recognitionCandidates = {version(title), version(QStringLiteral("现场版")),
                                        version(QStringLiteral("伴奏版")), version(QStringLiteral("粤语版"))};
        // Goes through the recognition command, unlike most tests here, because the versions
        // travel inside the result, while setRecognizedSong() takes only the plain fields of a
        // song.
        QVERIFY(scene().recognise(result));
        QVERIFY(cardsSettled());

        QQuickItem *picker = scene().item(QStringLiteral("recognitionCandidatePicker"));
        QVERIFY(picker);
        QCOMPARE(picker->width(), pickerWidth);
        const QList<QQuickItem *> shown = findVisibleItems(scene().window->contentItem(), QStringLiteral("candidateChip"));
        QCOMPARE(shown.size(), chips);
        for (QQuickItem *chip : shown)
            QCOMPARE(chip->height(), 38.0);
        QVERIFY(scene().shoot(QStringLiteral("full-player-versions-") + QString::fromLatin1(QTest::currentDataTag())));

        // A chip shows its version.
        const QString firstID = result.recognitionCandidates.first().id;
        QCOMPARE(scene().state->selectedRecognitionCandidateID(), std::optional<QString>(firstID));
        // With a single chip on screen there is no other version to click, so the squeezed row
        // ends here. Otherwise the second chip has to be the second version, 现场版: the order on
        // screen follows the order in the result.
        if (chips > 1) {
            QVERIFY(scene().click(shown.at(1)));
            // The state is waited for first and the card's title after it, so that a failure tells
            // whether the choice or the view did not follow.
            QVERIFY(waitUntil([&] { return scene().state->songTitle() == std::optional<QString>(QStringLiteral("现场版")); }));
            QVERIFY(waitUntil([&] {
                QQuickItem *titleItem = scene().item(QStringLiteral("resultTitle"));
                return titleItem && titleItem->property("text").toString() == QStringLiteral("现场版");
            }));
        }
    }

    // The progress card: its texts, and the orb for the recognition by
    // lyrics or the spinner for a deep match, never both.
    void progressCards_data()
    {
        QTest::addColumn<bool>("lyrics");
        QTest::newRow("deep") << false;
        QTest::newRow("ai") << true;
    }

    void progressCards()
    {
        QFETCH(bool, lyrics);
        const auto card = lyrics ? FullPlayerRecognitionProgressCardState::aiLyricsMatching()
                                 : FullPlayerRecognitionProgressCardState::deepMatching();
        scene().state->setRecognitionProgressCardState(card);
        QVERIFY(cardsSettled());
        // The expected texts come from the card state and not from literals here, so a change of
        // wording needs no change in this test; what is checked is that the view shows them.
        QCOMPARE(scene().item(QStringLiteral("progressTitle"))->property("text").toString(), card.title);
        QCOMPARE(scene().item(QStringLiteral("progressMessage"))->property("text").toString(), card.message);
        QQuickItem *orb = scene().item(QStringLiteral("progressLiquidOrb"));
        QCOMPARE(orb != nullptr, lyrics);
        QCOMPARE(scene().item(QStringLiteral("progressSpinner")) != nullptr, !lyrics);
        if (orb) {
            // Drawn over the player's still parts, at its place in the card.
            QCOMPARE(orb->width(), 54.0);
            // The orb is animated and so lies outside the cached parts, like the station's bars.
            // It is not a child of the card, and the position has to be checked in window
            // coordinates.
            QCOMPARE(orb->parentItem(), scene().item(QStringLiteral("fullPlayerLiveSurface")));
            const QRectF cardRect = sceneRect(scene().item(QStringLiteral("recognitionProgressCard")));
            const QRectF orbRect = sceneRect(orb);
            QVERIFY(cardRect.contains(orbRect));
            QCOMPARE(orbRect.center().y(), cardRect.center().y());
            // 54 points wide and 18 from the edge, the orb covers the strip from 72 to 18 points
            // inside the card's right side.
            QCOMPARE(orbRect.right(), cardRect.right() - 18);
        } else // the small spinner really draws, in cyan
            QVERIFY(TestSupport::pixelsNear(scene().window->grabWindow(), scene().item(QStringLiteral("progressSpinner")),
                                            NeonColors::palette().cyan)
                    > 0);
        // The recognise button names the activity.
        QCOMPARE(scene().item(QStringLiteral("recognitionButtonTitle"))->property("text").toString(), card.activityTitle);
        QVERIFY(scene().shoot(QStringLiteral("full-player-progress-") + QString::fromLatin1(QTest::currentDataTag())));

        // Once the card has left, nothing of its indicator stays made (a held
        // orb would keep its effect and its place on the live surface).
        scene().state->setRecognitionProgressCardState(std::nullopt);
        QVERIFY(cardsSettled());
        // cardsSettled() is content with a hidden card, but here the indicator must be destroyed.
        // anyItem() also finds hidden items, and the destruction may come a little after the fade,
        // so it is waited for.
        QVERIFY(waitUntil([&] {
            return !scene().anyItem(QStringLiteral("progressLiquidOrb"))
                && !scene().anyItem(QStringLiteral("progressSpinner"));
        }));
    }

    void failureCards_data()
    {
        QTest::addColumn<FullPlayerRecognitionFailureCardState>("card");
        QTest::addColumn<QString>("aiButton");
        // An empty label in the second column stands for a card without the AI button;
        // failureCards() then expects both the button to be missing and the model's label to be
        // empty.
        QTest::newRow("catalogue-offering-ai") << FullPlayerRecognitionFailureCardState::divedEziNoMatch(true, true)
                                               << "使用 AI 识别";
        QTest::newRow("catalogue") << FullPlayerRecognitionFailureCardState::divedEziNoMatch(false, false) << "";
        QTest::newRow("automatic") << FullPlayerRecognitionFailureCardState::automaticRecognitionNoMatch() << "";
        QTest::newRow("ai-unavailable") << FullPlayerRecognitionFailureCardState::aiRecognitionUnavailable()
                                        << "再次使用 AI 识别";
        QTest::newRow("ai-no-match") << FullPlayerRecognitionFailureCardState::aiRecognitionNoMatch()
                                     << "再次使用 AI 识别";
    }

    void failureCards()
    {
        QFETCH(FullPlayerRecognitionFailureCardState, card);
        QFETCH(QString, aiButton);
        scene().state->setRecognitionFailureCardState(card);
        QVERIFY(cardsSettled());
        QCOMPARE(scene().item(QStringLiteral("failureTitle"))->property("text").toString(), card.title);
        QCOMPARE(scene().item(QStringLiteral("failureMessage"))->property("text").toString(), card.message);
        QQuickItem *ai = scene().item(QStringLiteral("aiRecognitionButton"));
        QCOMPARE(ai != nullptr, !aiButton.isEmpty());
        QCOMPARE(scene().nowPlaying().cards()->aiRecognitionTitle(), aiButton);
        QVERIFY(!scene().item(QStringLiteral("privacyNote")));
        // The disclosure belongs to an account, and this test sets a card without one: not even
        // the AI cards may show it on their own.
        QVERIFY(!scene().item(QStringLiteral("aiRecognitionProcessDisclosure")));
        // The headline stays on one line.
        QCOMPARE(scene().item(QStringLiteral("failureTitle"))->property("lineCount").toInt(), 1);
        QCOMPARE(scene().item(QStringLiteral("failureMessage"))->property("lineCount").toInt(), 1);
        QVERIFY(scene().shoot(QStringLiteral("full-player-failure-") + QString::fromLatin1(QTest::currentDataTag())));

        // Retry runs the catalogue recognition again: a miss gives a new card.
        const int before = scene().recognition->recognitions;
        QVERIFY(scene().click(scene().item(QStringLiteral("failureRetryButton"))));
        QVERIFY(waitUntil([&] { return scene().recognition->recognitions == before + 1 && !scene().state->isMatching(); }));
    }

    // No catalogue, or one that cannot be used: what to do instead of a retry.
    void catalogueFailureCards_data()
    {
        // Lies under the home folder on purpose: the guidance is later expected to show the path
        // shortened to "~/...", which needs a path that begins with the home folder.
        const QString path = QDir::homePath() + QStringLiteral("/.local/share/Orvane/catalogue.sig");
        QTest::addColumn<FullPlayerRecognitionFailureCardState>("card");
        QTest::newRow("no-catalogue") << FullPlayerRecognitionFailureCardState::catalogueMissing(path, false);
        QTest::newRow("damaged-catalogue")
            << FullPlayerRecognitionFailureCardState::catalogueUnusable(path, QStringLiteral("识歌目录文件已损坏"), true);
    }

    void catalogueFailureCards()
    {
        QFETCH(FullPlayerRecognitionFailureCardState, card);
        scene().state->setRecognitionFailureCardState(card);
        QVERIFY(cardsSettled());
        QCOMPARE(scene().item(QStringLiteral("failureTitle"))->property("text").toString(), card.title);
        QCOMPARE(scene().item(QStringLiteral("failureMessage"))->property("text").toString(), card.message);
        QCOMPARE(scene().item(QStringLiteral("failureMessage"))->property("lineCount").toInt(), 1);
        QVERIFY(!scene().item(QStringLiteral("failureRetryButton")));
        QQuickItem *guidance = scene().item(QStringLiteral("failureGuidance"));
        QVERIFY(guidance);
        // The guidance is optional and read here without a check, so the data table may hold only
        // cards that have one.
        QCOMPARE(guidance->property("text").toString(), *card.guidance);
        QVERIFY(guidance->property("text").toString().contains(QStringLiteral("~/.local/share/Orvane/catalogue.sig")));
        QVERIFY(guidance->property("text").toString().contains(QStringLiteral("orvane-catalogue")));
        // The whole card lies inside the player.
        QQuickItem *shown = scene().item(QStringLiteral("recognitionFailureCard"));
        // The guidance makes this card taller than the others, so its upper and lower edge are
        // compared with the window; on failure both are printed.
        const QRectF box = shown->mapRectToScene(QRectF(0, 0, shown->width(), shown->height()));
        QVERIFY2(box.bottom() <= scene().window->height() && box.top() >= 0,
                 qPrintable(QStringLiteral("%1..%2").arg(box.top()).arg(box.bottom())));
        QVERIFY(scene().shoot(QStringLiteral("full-player-failure-") + QString::fromLatin1(QTest::currentDataTag())));

        QVERIFY(scene().click(scene().item(QStringLiteral("failureDismissButton"))));
        QVERIFY(waitUntil([&] { return !scene().state->recognitionFailureCardState(); }));
    }

    // The account of a failed recognition by lyrics: scores clamped, empty
    // sections named, the disclosure closed by every other account (and by
    // none), and dismiss takes card and account away together.
    void recognitionProcess()
    {
        AIRecognitionFailureProcess process;
        process.transcript = QStringLiteral("我听到的一句歌词");
        // The same phrase twice on purpose: two chips are expected further down, so repeated
        // searches are shown as they were made and not merged.
        process.searchQueries = {QStringLiteral("一句歌词"), QStringLiteral("一句歌词")};
        process.failureStageTitle = QStringLiteral("歌词匹配");
        process.failureExplanation = QStringLiteral("找到了候选歌曲，但歌词匹配分数未达到识别阈值。");
        process.qqCandidateCount = 3;
        process.netEaseCandidateCount = 1;
        // One score inside the range, one above, one below and one that is no number. They have to
        // come out as 87.5%, 100.0%, 0.0% and 0.0%, in this order, so the list must not be sorted
        // by score either.
        process.candidates = {candidate(QStringLiteral("甲"), 0.875), candidate(QStringLiteral("乙"), 1.3),
                              candidate(QStringLiteral("丙"), -0.2),
                              candidate(QStringLiteral("丁"), std::numeric_limits<double>::quiet_NaN())};
        AppState &state = *scene().state;
        state.setRecognitionFailureCardState(FullPlayerRecognitionFailureCardState::aiRecognitionNoMatch());
        state.setAIRecognitionFailureProcess(process);
        QVERIFY(cardsSettled());
        QVERIFY(scene().item(QStringLiteral("aiRecognitionProcessDisclosure")));
        // The content is absent, not merely folded: a closed disclosure shows its toggle and no
        // scroller.
        QVERIFY(!scene().item(QStringLiteral("processScroller")));
        QVERIFY(scene().shoot(QStringLiteral("full-player-disclosure-closed")));

        QVERIFY(scene().click(scene().item(QStringLiteral("processDisclosureToggle"))));
        QVERIFY(waitUntil([&] { return scene().item(QStringLiteral("processScroller")) != nullptr; }));
        QVERIFY(scene().settle());
        QStringList scores;
        for (QQuickItem *score : findVisibleItems(scene().window->contentItem(), QStringLiteral("candidateScore")))
            scores << score->property("text").toString();
        QCOMPARE(scores, (QStringList{QStringLiteral("87.5%"), QStringLiteral("100.0%"), QStringLiteral("0.0%"),
                                       QStringLiteral("0.0%")}));
        QCOMPARE(findVisibleItems(scene().window->contentItem(), QStringLiteral("searchPhraseChip")).size(), 2);
        // The line shows the two counts set above, 3 and 1, which are fields of their own and are
        // not counted from the list of candidates.
        QCOMPARE(scene().item(QStringLiteral("processCandidateCount"))->property("text").toString(),
                 QStringLiteral("QQ 音乐 3 · 网易云音乐 1"));
        // A long account scrolls within 260 points.
        QQuickItem *scroller = scene().item(QStringLiteral("processScroller"));
        QCOMPARE(scroller->height(), 260.0);
        // Makes sure that the account really is longer than its 260 points; a shorter one would
        // leave the scrolling untested.
        QVERIFY(scroller->property("contentHeight").toDouble() > 260);
        QVERIFY(scene().shoot(QStringLiteral("full-player-disclosure-open")));

        // The same account published again leaves the disclosure open.
        state.setAIRecognitionFailureProcess(process);
        QVERIFY(scene().settle());
        QVERIFY(scene().nowPlaying().cards()->isProcessExpanded());
        QVERIFY(scene().item(QStringLiteral("processScroller")));

        // Another account closes it; an empty one names what is missing.
        AIRecognitionFailureProcess empty;
        // Only the stage and one count are set. They make this account differ from the one before,
        // while transcript, phrases and candidates stay empty and call up their three
        // placeholders.
        empty.failureStageTitle = QStringLiteral("歌词转写");
        empty.qqCandidateCount = 2;
        state.setAIRecognitionFailureProcess(empty);
        QVERIFY(scene().settle());
        QVERIFY(!scene().nowPlaying().cards()->isProcessExpanded());
        QVERIFY(!scene().item(QStringLiteral("processScroller")));
        QVERIFY(scene().click(scene().item(QStringLiteral("processDisclosureToggle"))));
        QVERIFY(waitUntil([&] { return scene().item(QStringLiteral("processScroller")) != nullptr; }));
        QVERIFY(scene().settle());
        QCOMPARE(scene().item(QStringLiteral("processTranscript"))->property("text").toString(),
                 QStringLiteral("未听到可用歌词"));
        QVERIFY(scene().item(QStringLiteral("noSearchPhrases")));
        QVERIFY(scene().item(QStringLiteral("noProcessCandidates")));
        QVERIFY(scene().shoot(QStringLiteral("full-player-disclosure-empty")));

        // Dismiss: card and account go together, and with the account the
        // open disclosure closes: the next account starts closed.
        QVERIFY(scene().nowPlaying().cards()->isProcessExpanded());
        QVERIFY(scene().click(scene().item(QStringLiteral("failureDismissButton"))));
        QVERIFY(waitUntil([&] { return !state.recognitionFailureCardState(); }));
        QVERIFY(!state.aiRecognitionFailureProcess());
        QVERIFY(cardsSettled());
        QVERIFY(!scene().item(QStringLiteral("recognitionFailureCard")));
        QVERIFY(!scene().nowPlaying().cards()->isProcessExpanded());
        state.setRecognitionFailureCardState(FullPlayerRecognitionFailureCardState::aiRecognitionUnavailable());
        // The first account again, after a dismissal in between: it was open when last seen, so
        // this shows that the view does not remember the open state for an account.
        state.setAIRecognitionFailureProcess(process);
        QVERIFY(cardsSettled());
        QVERIFY(scene().item(QStringLiteral("aiRecognitionProcessDisclosure")));
        QVERIFY(!scene().item(QStringLiteral("processScroller")));
        state.setRecognitionFailureCardState(std::nullopt);
        state.setAIRecognitionFailureProcess(std::nullopt);
        QVERIFY(cardsSettled());
    }

    // The station block never reaches the transport controls, nor the card
    // the chrome: with the failure card's account open, and in every frame
    // while a closed result card fades out. At the least size where the
    // screen has room (980 × 760) and at what a 1366 × 768 screen with a
    // 40-point panel and a title bar leaves (980 × 700).
    void stageStaysClearOfTheChrome_data()
    {
        QTest::addColumn<int>("windowHeight");
        QTest::newRow("760") << 760;
        QTest::newRow("700") << 700;
    }

    void stageStaysClearOfTheChrome()
    {
        QFETCH(int, windowHeight);
        AppState &state = *scene().state;
        // The later tests expect the full size, also after a failure here.
        const auto restoreSize = qScopeGuard([&] {
            scene().window->setMinimumSize(QSize(980, 760));
            scene().resize(980, 760);
        });
        // The minimum goes down first, as 700 would lie below the window's usual minimum of 760.
        scene().window->setMinimumSize(QSize(980, windowHeight));
        QVERIFY(scene().resize(980, windowHeight));
        // A function and not a value, because the chrome is looked up and measured again for each
        // comparison, also in the frames of the fade further down.
        const auto chromeTop = [&] { return sceneRect(scene().item(QStringLiteral("bottomPlayerChrome"))).top(); };
        // What of the station block shows (the stage clips it), in the window.
        const auto drawnHero = [&] {
            // Gives an empty rectangle when nothing of the block is drawn, which the callers
            // accept as clear of the chrome.
            QQuickItem *stage = scene().item(QStringLiteral("fullPlayerStationStage"));
            QQuickItem *hero = scene().anyItem(QStringLiteral("stationHero"));
            if (!stage || !hero || !hero->isVisible() || hero->scale() <= 0)
                return QRectF();
            // mapRectToScene() takes the block's scale into account, which sceneRect() does not:
            // that one maps the corner and keeps the unscaled size. The cut with the stage leaves
            // only what is really visible, since the block may reach past the stage and be clipped
            // there.
            return hero->mapRectToScene(QRectF(0, 0, hero->width(), hero->height())).intersected(sceneRect(stage));
        };

        AIRecognitionFailureProcess process;
        process.transcript = QStringLiteral("我听到的一句歌词");
        process.searchQueries = {QStringLiteral("一句歌词"), QStringLiteral("另一句")};
        process.failureStageTitle = QStringLiteral("歌词匹配");
        process.failureExplanation = QStringLiteral("找到了候选歌曲，但歌词匹配分数未达到识别阈值。");
        // Eight entries with numbered titles, so that their ids differ and the open account fills
        // its scroller: the card is then as tall as the account can make it.
        for (int i = 0; i < 8; ++i)
            process.candidates.append(candidate(QStringLiteral("候选") + QString::number(i), 0.5));
        state.setRecognitionFailureCardState(FullPlayerRecognitionFailureCardState::aiRecognitionNoMatch());
        state.setAIRecognitionFailureProcess(process);
        // Opened after the account arrives: a new account closes it.
        scene().nowPlaying().cards()->setProcessExpanded(true);
        QVERIFY(cardsSettled());
        QVERIFY(scene().item(QStringLiteral("processScroller")));
        const QRectF card = sceneRect(scene().item(QStringLiteral("recognitionFailureCard")));
        QVERIFY2(card.bottom() <= chromeTop(), qPrintable(QStringLiteral("card to %1, chrome from %2")
                                                             .arg(card.bottom()).arg(chromeTop())));
        const QRectF hero = drawnHero();
        QVERIFY2(hero.isEmpty() || hero.bottom() <= chromeTop(),
                 qPrintable(QStringLiteral("station block to %1, chrome from %2").arg(hero.bottom()).arg(chromeTop())));
        // The two controls are tested apart from the chrome's edge, sideways as well. An empty
        // rectangle intersects nothing, so a block that is clipped away passes.
        for (const char *control : {"playPauseButton", "volumeSlider"})
            QVERIFY(!hero.intersects(sceneRect(scene().item(QString::fromLatin1(control)))));
        QVERIFY(scene().shoot(QStringLiteral("full-player-failure-expanded-") + QString::number(windowHeight)));
        // The account is closed and the slot cleared, because the second half starts from a song
        // with no failure card above it.
        scene().nowPlaying().cards()->setProcessExpanded(false);
        resetState();

        // A result card closed: the stage comes back while the card fades.
        QVERIFY(scene().recognise(song(QStringLiteral("夜空中最亮的星"), timedLyrics, sceneNow, 3)));
        QVERIFY(cardsSettled());
        {
            // Made only after the cards have settled: from here on animations move by step()
            // alone, and waiting for one to finish would run into the timeout. The block ends its
            // life before the last checks, and normal animation time returns.
            SteppedAnimationDriver driver;
            QVERIFY(scene().click(scene().item(QStringLiteral("closeResultButton"))));
            // 21 steps of 20 ms, 420 ms in all. The number in the message is the time before the
            // step of that round, so the first round, named 0, looks at the frame after 20 ms.
            for (int elapsed = 0; elapsed <= 400; elapsed += 20) {
                driver.step(20);
                // A step changes the animated values, and the frame after it lays the stage out
                // again; measured without it, the positions could be those of the step before.
                QVERIFY(scene().settle());
                const QRectF drawn = drawnHero();
                QVERIFY2(drawn.isEmpty() || drawn.bottom() <= chromeTop(),
                         qPrintable(QStringLiteral("at %1 ms the station block reaches %2, the chrome starts at %3")
                                        .arg(elapsed).arg(drawn.bottom()).arg(chromeTop())));
            }
        }
        QVERIFY(!state.hasRecognizedSong());
        // The loop accepts an empty block, so this makes sure that the stage did come back and was
        // not simply missing in each frame.
        QVERIFY(!drawnHero().isEmpty());
        QVERIFY(scene().shoot(QStringLiteral("full-player-result-closed-") + QString::number(windowHeight)));
    }

    // Up, space and down without modifiers act while the player shows and
    // no text field has the focus.
    void keys()
    {
        AppState &state = *scene().state;
        // The shortcuts only act on a playing station in this test, and an earlier test may have
        // left it otherwise.
        QVERIFY(scene().play());
        // xdotool sends a key without naming a window, and the X server gives it to the one with
        // the input focus, so the window has to be active first.
        scene().window->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(scene().window));
        const auto current = [&] {
            // The queue may have no current station; an empty id then stands for it and matches
            // none of the expected ones.
            const auto station = state.queue().currentStation();
            return station ? station->id : QString();
        };
        QCOMPARE(current(), QStringLiteral("st-a"));

        QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("space")}));
        QVERIFY(waitUntil([&] { return !state.isPlaying(); }));
        QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("space")}));
        QVERIFY(waitUntil([&] { return state.isPlaying(); }));
        // The state can say "playing" before sound flows. The stream has to be running before the
        // next key leaves it, and the same holds after each change of station below.
        QVERIFY(waitForAudio(*scene().player.engine));
        QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("Down")}));
        QVERIFY(waitUntil([&] { return current() == QStringLiteral("st-b"); }));
        QVERIFY(waitForPlaying(state, *scene().player.engine));
        QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("Up")}));
        QVERIFY(waitUntil([&] { return current() == QStringLiteral("st-a"); }));
        QVERIFY(waitForPlaying(state, *scene().player.engine));

        // A text field keeps its keys.
        QQmlComponent component(&scene().engine);
        component.setData("import QtQuick\nTextInput { width: 100; height: 20 }", QUrl());
        std::unique_ptr<QQuickItem> field(qobject_cast<QQuickItem *>(component.create()));
        QVERIFY(field);
        // Gives the field its place in the window only. The unique_ptr stays its owner, and
        // resetting it below takes the field out of the window again.
        field->setParentItem(scene().window->contentItem());
        field->forceActiveFocus();
        QVERIFY(field->hasActiveFocus());
        QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("space")}));
        // The space in the text proves that the key arrived and went to the field; that it did not
        // also pause the radio is checked below.
        QVERIFY(waitUntil([&] { return field->property("text").toString() == QStringLiteral(" "); }));
        KeyCounter downs(Qt::Key_Down);
        scene().window->installEventFilter(&downs);
        QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("Down")}));
        // A one-line field does nothing visible with Down, so the counter tells when the key has
        // come. Only then does an unchanged station show that the shortcut kept still.
        QVERIFY(waitUntil([&] { return downs.count == 1; }));
        QVERIFY(state.isPlaying());
        QCOMPARE(current(), QStringLiteral("st-a"));
        // Gone before the next step, so that the modifier is the only thing left that can hold the
        // shortcut back.
        field.reset();

        // Modifiers: no shortcut.
        QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("shift+Down")}));
        QVERIFY(waitUntil([&] { return downs.count == 2; }));
        QCOMPARE(current(), QStringLiteral("st-a"));

        // The player closed: the keys do nothing here.
        scene().model.dismissPlayer();
        // Waits until the player's view is destroyed and not just hidden, as its shortcuts may
        // live as long as it does.
        QVERIFY(waitUntil([&] { return !scene().anyItem(QStringLiteral("fullPlayerView")); }));
        QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("Down")}));
        QVERIFY(waitUntil([&] { return downs.count == 3; }));
        QCOMPARE(current(), QStringLiteral("st-a"));
        scene().window->removeEventFilter(&downs);
    }

    // The player slides up over 0.25 s while it fades in; a card scales from
    // 0.95 to 1 while it fades in over 0.2 s. The window's ambient glow, all
    // covered by the player once it is in place, is drawn until then and
    // again as soon as the player starts to leave.
    void transitions()
    {
        scene().model.dismissPlayer();
        QQuickItem *slot = scene().anyItem(QStringLiteral("fullPlayerSlot"));
        QQuickItem *glow = scene().anyItem(QStringLiteral("ambientGlowLayer"));
        QVERIFY(glow);
        // Real time is still running here. Under the stepped driver made below, the slide out
        // would not move on its own and this wait would not end.
        QVERIFY(waitUntil([&] { return !slot->isVisible(); }));
        QVERIFY(glow->isVisible());
        SteppedAnimationDriver driver;

        scene().model.presentPlayer();
        // A step of no time: it runs the event loop once, so that the animation begins and writes
        // its first values, which are then read at exactly 0 ms.
        driver.step(0);
        QCOMPARE(slot->y(), 760.0);
        QCOMPARE(slot->opacity(), 0.0);
        QVERIFY(glow->isVisible());
        driver.step(125);
        // Half of 760 and half of the opacity at half of the 250 ms, with a little play for
        // rounding.
        QVERIFY2(std::abs(slot->y() - 380) <= 1, qPrintable(QString::number(slot->y())));
        QVERIFY2(std::abs(slot->opacity() - 0.5) <= 0.01, qPrintable(QString::number(slot->opacity())));
        QVERIFY(glow->isVisible());
        driver.step(125);
        QCOMPARE(slot->y(), 0.0);
        QCOMPARE(slot->opacity(), 1.0);
        QVERIFY(!glow->isVisible());

        scene().state->setRecognitionProgressCardState(FullPlayerRecognitionProgressCardState::deepMatching());
        QQuickItem *card = scene().anyItem(QStringLiteral("recognitionProgressCard"));
        QVERIFY(card);
        // Starts the card's animation in the same way, without letting time pass: 0.95 and 0 are
        // its starting values.
        driver.step(0);
        QCOMPARE(card->scale(), 0.95);
        QCOMPARE(card->opacity(), 0.0);
        driver.step(100);
        // Ease-out: three quarters of the way at half the time.
        QVERIFY2(std::abs(card->scale() - 0.9875) <= 0.001, qPrintable(QString::number(card->scale())));
        // The same curve as the scale: 1 - 0.5² = 0.75, and for the scale 0.95 + 0.75 × 0.05 =
        // 0.9875.
        QVERIFY2(std::abs(card->opacity() - 0.75) <= 0.01, qPrintable(QString::number(card->opacity())));
        driver.step(100);
        QCOMPARE(card->scale(), 1.0);
        QCOMPARE(card->opacity(), 1.0);

        scene().model.dismissPlayer();
        // No time has passed and the player still covers nearly everything, yet the glow has to be
        // back: waiting for the end of the slide would leave a bare background under the moving
        // player.
        driver.step(0);
        QVERIFY(glow->isVisible());
        scene().model.presentPlayer();
        // The player is called back just as it starts to leave, and one full slide later it must
        // be in place with the glow off again. A turn in mid-course must leave neither of them
        // stuck.
        driver.step(250);
        QCOMPARE(slot->y(), 0.0);
        QVERIFY(!glow->isVisible());
    }

    // Where the bottom fade covers the lyrics panel, the listener's wheel
    // still scrolls the panel's content.
    void scrollThroughTheFade()
    {
        // The answer is in place before the song is set and the tab opened, so that the request
        // for it cannot come too early, whichever of the two sends it.
        scene().productServer.route("GET", QStringLiteral("/song-insights"),
                                    FakeResponse::json(songInsightReadyAnswer()));
        scene().state->setRecognizedSong(QStringLiteral("夜空中最亮的星"), QStringLiteral("逃跑计划"),
                                         QStringLiteral("世界"), std::nullopt);
        QVERIFY(cardsSettled());
        QVERIFY(scene().click(scene().item(QStringLiteral("insightTab"))));
        QQuickItem *content = nullptr;
        QVERIFY(waitUntil([&] {
            // Looked up again on each poll, because the content appears only when the answer has
            // come. It also has to be taller than its view, or the wheel would have nothing to
            // move.
            content = scene().item(QStringLiteral("insightContent"));
            return content && content->property("contentHeight").toDouble() > content->height();
        }));
        QVERIFY(scene().settle());
        const QRectF fade = sceneRect(scene().item(QStringLiteral("fullPlayerBottomFade")));
        const QRectF chrome = sceneRect(scene().item(QStringLiteral("bottomPlayerChrome")));
        // The middle of the panel from side to side, and halfway between the top of the fade and
        // the foot of the content: a point in the strip where the two overlap.
        const QPointF point(sceneRect(content).center().x(), (fade.top() + sceneRect(content).bottom()) / 2);
        // Guards the choice of the point. Outside the fade the test would prove nothing, and over
        // the chrome the wheel would go to the controls.
        QVERIFY(fade.contains(point) && sceneRect(content).contains(point) && !chrome.contains(point));
        QCOMPARE(content->property("contentY").toDouble(), 0.0);
        // A wheel event from the X server and not one made by Qt Test, so that it takes the
        // listener's way through the items lying above the panel. Button 5 turns down.
        QVERIFY(wheel(scene().window, QPoint(int(point.x()), int(point.y())), 5));
        QVERIFY(waitUntil([&] { return content->property("contentY").toDouble() > 0; }));
        QVERIFY(scene().shoot(QStringLiteral("full-player-insight-tab")));
        // The chosen tab is part of the state and resetState() does not touch it, so it is put
        // back for the tests that follow.
        scene().state->setFullPlayerDetailSection(AppState::FullPlayerDetailSection::lyrics);
    }

    // The sleep-timer menu starts, shows and ends a timer.
    void sleepTimerMenu()
    {
        QQuickItem *button = scene().item(QStringLiteral("sleepTimerMenuButton"));
        QVERIFY(button);
        QVERIFY(scene().item(QStringLiteral("sleepTimerBadge")));
        QVERIFY(scene().click(button));
        // Found as a plain QObject, since a Qt Quick popup is not an item; its entries are reached
        // through its contentItem.
        QObject *menu = scene().window->findChild<QObject *>(QStringLiteral("sleepTimerMenu"));
        QVERIFY(menu);
        QVERIFY(waitUntil([&] { return menu->property("opened").toBool(); }));
        // Collected anew after each opening: a running timer adds an entry, and pointers from an
        // earlier opening may no longer be valid.
        const auto menuItems = [menu] {
            return findVisibleItems(qvariant_cast<QQuickItem *>(menu->property("contentItem")),
                                    QStringLiteral("sleepTimerMenuItem"));
        };
        QList<QQuickItem *> items = menuItems();
        QCOMPARE(items.size(), 5);
        QVERIFY(scene().shoot(QStringLiteral("full-player-sleep-menu")));
        QVERIFY(scene().click(items.at(1))); // 30 分钟
        QVERIFY(waitUntil([&] { return scene().state->sleepTimerEndTime().has_value(); }));
        // Exact, because the scene's clock stands still: 30 minutes are 1800 s from the same
        // moment the state saw. For the same reason the countdown can be compared with a full
        // 30:00.
        QCOMPARE(*scene().state->sleepTimerEndTime(), scene().clock->now().addingSeconds(1800));
        QVERIFY(waitUntil([&] { return scene().item(QStringLiteral("sleepTimerCountdown")) != nullptr; }));
        QCOMPARE(scene().item(QStringLiteral("sleepTimerCountdown"))->property("text").toString(),
                 QStringLiteral("30:00"));
        QVERIFY(scene().shoot(QStringLiteral("full-player-sleep-countdown")));

        QVERIFY(scene().click(scene().item(QStringLiteral("sleepTimerMenuButton"))));
        QVERIFY(waitUntil([&] { return menu->property("opened").toBool(); }));
        items = menuItems();
        QCOMPARE(items.size(), 6);
        // The sixth entry exists only while a timer runs, which is why the list was checked to
        // have grown from five to six.
        QVERIFY(scene().click(items.at(5))); // 关闭定时
        QVERIFY(waitUntil([&] { return !scene().state->sleepTimerEndTime(); }));
        QVERIFY(waitUntil([&] { return scene().item(QStringLiteral("sleepTimerBadge")) != nullptr; }));

        // "自定义分钟..." asks for the minutes in the window's alert.
        MainWindowAlerts *alerts = scene().model.stationBrowsing()->alerts();
        QVERIFY(!alerts->showsCustomSleepTimer());
        QVERIFY(scene().click(scene().item(QStringLiteral("sleepTimerMenuButton"))));
        QVERIFY(waitUntil([&] { return menu->property("opened").toBool(); }));
        items = menuItems();
        QCOMPARE(items.size(), 5);
        // The last of the five entries, now that the one for ending a timer is gone again.
        QVERIFY(scene().click(items.at(4)));
        QVERIFY(waitUntil([&] { return alerts->showsCustomSleepTimer(); }));
        // Cancelling has to leave things as they were, without a timer; it also closes the alert
        // before the next test clicks in the window.
        alerts->cancelCustomSleepTimer();
        QVERIFY(!scene().state->sleepTimerEndTime());
    }

    // The queue button of the bottom controls opens the window's play-queue sheet.
    void queueButtonOpensThePlayQueue()
    {
        // Closes the sheet on failure too; left open, it would lie over the player and take the
        // clicks of the next test.
        const auto cleanup = qScopeGuard([&] { scene().model.setPlaylistPresented(false); });
        QVERIFY(!scene().model.isPlaylistPresented());
        QVERIFY(scene().click(scene().item(QStringLiteral("playQueueButton"))));
        QVERIFY(waitUntil([&] { return scene().model.isPlaylistPresented(); }));
    }

    // The danmaku rail runs above the station block, and compact in the
    // panel, only while danmaku is switched on.
    void danmakuRails()
    {
        DanmakuController &danmaku = *scene().danmaku;
        // The switch belongs to the shared scene, which starts with danmaku off, and it goes back
        // to that on each way out.
        const auto cleanup = qScopeGuard([&] { danmaku.setEnabled(false); });
        QVERIFY(scene().settle());
        QVERIFY(!scene().item(QStringLiteral("stageDanmakuRail")));
        danmaku.setEnabled(true);
        QVERIFY(waitUntil([&] { return scene().item(QStringLiteral("stageDanmakuRail")) != nullptr; }));
        QVERIFY(scene().settle());
        QQuickItem *rail = scene().item(QStringLiteral("stageDanmakuRail"));
        QCOMPARE(rail->width(), 680.0);
        QCOMPARE(sceneRect(rail).top(), sceneRect(scene().item(QStringLiteral("fullPlayerStationStage"))).top() + 8);
        // The rail has to fit between the top of the stage and the disc, so messages do not run
        // across the artwork.
        QVERIFY(sceneRect(rail).bottom() <= sceneRect(scene().item(QStringLiteral("stationDisc"))).top());
        QCOMPARE(rail->property("compact").toBool(), false);
        QVERIFY(scene().shoot(QStringLiteral("full-player-danmaku-stage")));
        checkTrackOverCachedParts(rail);
        // A failed check inside the helper leaves only the helper. Without this test the function
        // would go on and pile further failures on the first one.
        if (QTest::currentTestFailed())
            return;

        scene().state->setRecognizedSong(QStringLiteral("夜空中最亮的星"), QStringLiteral("逃跑计划"),
                                         QStringLiteral("世界"), std::nullopt);
        QVERIFY(cardsSettled());
        // With a song the stage gives way to the panel, so danmaku has to move along: a second
        // rail in compact form, narrower than the panel by 28 points.
        QQuickItem *compact = scene().item(QStringLiteral("panelDanmakuRail"));
        QVERIFY(compact);
        QCOMPARE(compact->property("compact").toBool(), true);
        QCOMPARE(compact->width(), scene().item(QStringLiteral("lyricsPanel"))->width() - 28);
        QVERIFY(scene().shoot(QStringLiteral("full-player-danmaku-panel")));
        checkTrackOverCachedParts(compact);
        if (QTest::currentTestFailed())
            return;
        // Switched off in the middle of a song, the panel's rail has to go without any change to
        // the song itself.
        danmaku.setEnabled(false);
        QVERIFY(waitUntil([&] { return !scene().item(QStringLiteral("panelDanmakuRail")); }));
    }
};

ORVANE_TEST_MAIN(FullPlayerTest)
#include "tst_fullplayer.moc"
