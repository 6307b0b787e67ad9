// The recognised song's platform actions with fakes around them: look-ups
// and library operations that finish when the test says, a recording
// desktop and timers that fire on request.

#include "Orvane/State/AppStateTestSupport.h"
#include "Orvane/ViewModels/RecognitionActionsFakes.h"
#include "Platform/RecordingDesktopServices.h"

#include "ViewModels/RecognitionPlatformActions.h"
#include "Support/TestMain.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QtTest>

using namespace AppStateTesting;
using namespace RecognitionActionsTesting;
using namespace std::chrono_literals;

// Lets the enum travel through QTest::addColumn and QFETCH as a typed column. The macro
// specialises a Qt template, so it has to stay at global scope, outside the unnamed namespace
// below.
Q_DECLARE_METATYPE(MusicPlatformLink)

namespace {

// Fills the three artist fields from one argument, so these tests can't tell which of them the
// actions read. The share text is built as "title - artist", which is what copyAndClose later
// expects on the clipboard. Without a link, appleMusicURL keeps its default, and the card then
// counts as unavailable on Apple Music.
FullPlayerRecognitionCardState songCard(const QString &title, const QString &artist,
                                        const std::optional<QString> &appleMusicURL = std::nullopt)
{
    FullPlayerRecognitionCardState card;
    card.title = title;
    card.subtitle = artist;
    card.artistName = artist;
    card.displayArtist = artist;
    card.statusLine = QStringLiteral("识别完成");
    card.shareText = title + QStringLiteral(" - ") + artist;
    if (appleMusicURL)
        card.appleMusicURL = QUrl(*appleMusicURL);
    return card;
}

const QString appleSongLink = QStringLiteral("https://music.apple.com/cn/album/ye-hui-mei/1440?i=1441");

MusicPlatformPlaybackMatch match(const QString &id,
                                 MusicPlatformPlaybackAvailability availability = MusicPlatformPlaybackAvailability::playable)
{
    return {id, availability};
}

// The song id inside the NetEase client's Base64 command.
QString netEaseCommandSongID(const QString &link)
{
    // A link of any other kind gives an empty string. So does a body that isn't valid JSON, or an
    // "id" that isn't a JSON string, so a malformed command shows up as a failed comparison and
    // not as a crash.
    if (!link.startsWith(QStringLiteral("orpheus://")))
        return {};
    const QByteArray json = QByteArray::fromBase64(link.mid(10).toLatin1());
    return QJsonDocument::fromJson(json).object().value(QStringLiteral("id")).toString();
}

// The fakes and one RecognitionPlatformActions wired to them. The members' order matters: the
// fakes and the counter come before actions, which is built from them and is therefore destroyed
// first. The clear callback captures this, so a Scene must stay where it was made and not be
// copied or moved.
struct Scene
{
    std::shared_ptr<FakeLookups> lookups = std::make_shared<FakeLookups>();
    std::shared_ptr<RecordingDesktopServices> desktop = std::make_shared<RecordingDesktopServices>();
    std::shared_ptr<FakeLibrary> library = std::make_shared<FakeLibrary>();
    std::shared_ptr<ManualTimers> timers = std::make_shared<ManualTimers>();
    int clears = 0;
    RecognitionPlatformActions actions{{lookups, desktop, library, timers, [this] { ++clears; }}};

    // What a test left waiting finishes before the scene goes.
    ~Scene()
    {
        // A destructor's body runs before its members are destroyed, so whatever these late
        // answers call back into still finds a live actions object.
        lookups->answerOpenCalls();
        library->finishAll();
    }

    // Sets the card first, then marks the row as shown, which starts the refresh. Tests that call
    // setCard alone on a row never shown get no refresh, and use that to keep the look-up list
    // free for the action they study.
    void show(const FullPlayerRecognitionCardState &card)
    {
        actions.setCard(card);
        actions.rowShown();
    }
    // Shows the card and answers its refresh.
    void showResolved(const FullPlayerRecognitionCardState &card, QList<MusicPlatformPlaybackMatch> netEase,
                      QList<MusicPlatformPlaybackMatch> qqMusic)
    {
        // Both platforms have to be answered, even if one list is empty, because a refresh applies
        // its results only when the two are in. An empty list stands for "not found" and makes
        // that platform unavailable.
        show(card);
        lookups->answer(MusicPlatformLink::netease, std::move(netEase));
        lookups->answer(MusicPlatformLink::qq, std::move(qqMusic));
    }
    // An empty optional means that nothing is recorded for this card: its refresh is still
    // running, or the card isn't the song the cache belongs to. That differs from unavailable,
    // which is a recorded answer.
    std::optional<MusicPlatformPlaybackAvailability> availability(MusicPlatformLink platform,
                                                                   const FullPlayerRecognitionCardState &card) const
    {
        return actions.recognitionPlatformAvailability(platform, card);
    }
};

} // namespace

// Two kinds of busy state run through these cases. A refresh fills the set
// checkingRecognitionPlatforms, while an action takes the single slot loadingMusicPlatform. Cases
// that need state build their own Scene, so caches, slots and timers don't leak from one to the
// next; the clipboard is shared by the whole process.
class RecognitionPlatformActionsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The key is title, artist and Apple Music link joined by "::". A missing link leaves the last
    // part empty but keeps its separator, so "晴天" by "周杰伦" without one ends in "::".
    void songKeys_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("artist");
        QTest::addColumn<QString>("apple");
        QTest::addColumn<QString>("key");
        QTest::newRow("trimmed") << QStringLiteral(" 晴天\n") << QStringLiteral("\t周杰伦 ") << QString()
                                 << QStringLiteral("晴天::周杰伦::");
        QTest::newRow("apple link kept") << QStringLiteral("晴天") << QStringLiteral("周杰伦")
                                         << QStringLiteral("https://music.apple.com/cn/song/1")
                                         << QStringLiteral("晴天::周杰伦::https://music.apple.com/cn/song/1");
    }

    void songKeys()
    {
        QFETCH(QString, title);
        QFETCH(QString, artist);
        QFETCH(QString, apple);
        QFETCH(QString, key);
        // A QString column can't hold "no link", so an empty cell is turned into an empty optional
        // here.
        QCOMPARE(RecognitionPlatformActions::recognitionPlatformResolutionKey(
                     songCard(title, artist, apple.isEmpty() ? std::nullopt : std::optional(apple))),
                 key);
    }

    // Follows one refresh from start to end: Apple Music is decided from the card alone, the other
    // two from their look-ups, and the button states are read from the result.
    void refreshRecordsTheFirstMatchOfEachPlatform()
    {
        Scene scene;
        const auto card = songCard(QStringLiteral("夜曲"), QStringLiteral("周杰伦"), appleSongLink);
        scene.show(card);
        // Apple Music at once, the two others while their look-ups run.
        QVERIFY(scene.availability(MusicPlatformLink::appleMusic, card) == MusicPlatformPlaybackAvailability::playable);
        // The extra parentheses keep the preprocessor from splitting the braced list at its comma
        // into two macro arguments.
        QCOMPARE(scene.actions.checkingRecognitionPlatforms(),
                 (QSet<MusicPlatformLink>{MusicPlatformLink::netease, MusicPlatformLink::qq}));
        // One look-up for each platform that needs one, and none for Apple Music. The next two
        // lines check a different field on each call.
        QCOMPARE(scene.lookups->calls.size(), 2);
        QCOMPARE(scene.lookups->calls.at(0)->title, QStringLiteral("夜曲"));
        QCOMPARE(scene.lookups->calls.at(1)->artist, QStringLiteral("周杰伦"));
        QVERIFY(scene.actions.buttonState(MusicPlatformLink::netease).showsProgress);
        QVERIFY(!scene.actions.menuRowsEnabled(MusicPlatformLink::netease));

        // The first match wins even if a later one is better: 186001 is only a preview and 186002
        // is playable, yet 186001 is the one that gets recorded below.
        scene.lookups->answer(MusicPlatformLink::netease,
                              {match(QStringLiteral("186001"), MusicPlatformPlaybackAvailability::preview),
                               match(QStringLiteral("186002"))});
        // Applied together with the other platform's answer.
        QVERIFY(scene.availability(MusicPlatformLink::netease, card) == std::nullopt);
        scene.lookups->answer(MusicPlatformLink::qq, {});
        QVERIFY(scene.availability(MusicPlatformLink::netease, card) == MusicPlatformPlaybackAvailability::preview);
        QVERIFY(scene.actions.recognitionPlatformSongID(MusicPlatformLink::netease, card) == QStringLiteral("186001"));
        QVERIFY(scene.availability(MusicPlatformLink::qq, card) == MusicPlatformPlaybackAvailability::unavailable);
        QVERIFY(scene.actions.recognitionPlatformSongID(MusicPlatformLink::qq, card) == std::nullopt);
        QVERIFY(scene.actions.checkingRecognitionPlatforms().isEmpty());

        const auto netEase = scene.actions.buttonState(MusicPlatformLink::netease);
        // A preview is enough to enable the button; only an unavailable platform is dimmed and
        // disabled.
        QVERIFY(netEase.isEnabled);
        QCOMPARE(netEase.helpText, QStringLiteral("网易云音乐：打开、添加到喜欢或收藏到歌单"));
        const auto qqMusic = scene.actions.buttonState(MusicPlatformLink::qq);
        QVERIFY(qqMusic.isDimmed && !qqMusic.isEnabled);
        QCOMPARE(qqMusic.helpText, QStringLiteral("QQ 音乐暂不可播放"));
        QVERIFY(scene.actions.buttonState(MusicPlatformLink::appleMusic).isEnabled);
    }

    // With no link there is nothing to look up, so the answer is there as soon as the card is
    // shown.
    void cardWithoutAppleLinkIsUnavailableThere()
    {
        Scene scene;
        const auto card = songCard(QStringLiteral("夜曲"), QStringLiteral("周杰伦"));
        scene.show(card);
        QVERIFY(scene.availability(MusicPlatformLink::appleMusic, card)
                == MusicPlatformPlaybackAvailability::unavailable);
        const auto state = scene.actions.buttonState(MusicPlatformLink::appleMusic);
        QVERIFY(state.isDimmed && !state.isEnabled);
        // Both ways of opening are tried, with the card passed in and with the current card, and
        // neither may reach the desktop.
        scene.actions.openAppleMusic(card);
        scene.actions.pressAppleMusic();
        QVERIFY(scene.desktop->openedLinks.isEmpty());
    }

    // Six look-ups run here in three pairs: the first showing, the same song shown again, and the
    // second song. The cache belongs to one song key at a time, and a result counts only if its
    // refresh is still the current one.
    void newSongKeyEmptiesTheCacheAndDropsLateResults()
    {
        Scene scene;
        const auto first = songCard(QStringLiteral("夜曲"), QStringLiteral("周杰伦"));
        scene.showResolved(first, {match(QStringLiteral("1"))}, {match(QStringLiteral("q1"))});

        // The same song again (the row shown anew): earlier answers stay visible meanwhile.
        scene.actions.rowHidden();
        // Starts the second pair of look-ups. The key hasn't changed, so the cache isn't emptied
        // and the buttons needn't fall back to a checking state without answers.
        scene.actions.rowShown();
        QVERIFY(scene.availability(MusicPlatformLink::netease, first) == MusicPlatformPlaybackAvailability::playable);

        // Only the Apple Music link differs: another song.
        const auto second = songCard(QStringLiteral("夜曲"), QStringLiteral("周杰伦"), appleSongLink);
        // The row is still shown, so a new card starts its own refresh without another rowShown.
        // That makes 2 + 2 + 2 = 6 calls.
        scene.actions.setCard(second);
        QVERIFY(scene.availability(MusicPlatformLink::netease, second) == std::nullopt);
        // The old card finds nothing either: the cache was emptied, not kept beside the new one.
        QVERIFY(scene.availability(MusicPlatformLink::netease, first) == std::nullopt);
        QCOMPARE(scene.lookups->calls.size(), 6);

        // The first song's late answers change nothing.
        scene.lookups->answer(MusicPlatformLink::netease, {match(QStringLiteral("late"))});
        // These two answers go to the oldest open look-ups, the pair from the repeated showing.
        // The pair answered after them belongs to the second song.
        scene.lookups->answer(MusicPlatformLink::qq, {match(QStringLiteral("late"))});
        QVERIFY(scene.availability(MusicPlatformLink::netease, second) == std::nullopt);
        // A dropped refresh must not clear the checking set either, or the second song's buttons
        // would stop showing progress while its own look-ups are still out.
        QVERIFY(scene.actions.checkingRecognitionPlatforms().contains(MusicPlatformLink::netease));

        scene.lookups->answer(MusicPlatformLink::netease, {match(QStringLiteral("2"))});
        scene.lookups->answer(MusicPlatformLink::qq, {});
        QVERIFY(scene.actions.recognitionPlatformSongID(MusicPlatformLink::netease, second) == QStringLiteral("2"));
    }

    // The card is cleared and the row hidden while both look-ups are open. Their answers then have
    // no song to belong to, and asking with the old card finds nothing.
    void refreshOfAHiddenRowIsDropped()
    {
        Scene scene;
        const auto card = songCard(QStringLiteral("夜曲"), QStringLiteral("周杰伦"));
        scene.show(card);
        scene.actions.setCard(std::nullopt);
        scene.actions.rowHidden();
        scene.lookups->answer(MusicPlatformLink::netease, {match(QStringLiteral("1"))});
        scene.lookups->answer(MusicPlatformLink::qq, {match(QStringLiteral("1"))});
        QVERIFY(scene.availability(MusicPlatformLink::netease, card) == std::nullopt);
    }

    void cachedSongIDOpensWithoutLookUp()
    {
        Scene scene;
        const auto card = songCard(QStringLiteral("夜曲"), QStringLiteral("周杰伦"));
        scene.showResolved(card, {match(QStringLiteral("186001"))}, {});
        // With the client already running, no second opening is planned, which is why the timer
        // list can be expected empty at the end.
        scene.desktop->runningBundleIDs.insert(QStringLiteral("com.netease.163music"));
        scene.actions.openRecognizedSong(MusicPlatformLink::netease, card);
        settle();
        // Still the two calls of the refresh: the open took 186001 from the cache.
        QCOMPARE(scene.lookups->calls.size(), 2);
        QCOMPARE(scene.desktop->openedLinks.size(), 1);
        QCOMPARE(netEaseCommandSongID(scene.desktop->openedLinks.constFirst()), QStringLiteral("186001"));
        // The desktop was asked about the NetEase client by its bundle ID, not just whether
        // anything can open the link.
        QCOMPARE(scene.desktop->canOpenQueries.constFirst().second, QStringLiteral("com.netease.163music"));
        QVERIFY(scene.actions.loadingMusicPlatform() == std::nullopt);
        QVERIFY(scene.timers->scheduled.isEmpty());
    }

    // An action's own look-up can settle a platform before the refresh does, and that answer
    // counts from then on.
    void noMatchMakesThePlatformUnavailable()
    {
        Scene scene;
        const auto card = songCard(QStringLiteral("夜曲"), QStringLiteral("周杰伦"));
        scene.show(card);
        // Opened before the refresh answered: the open looks the song up itself.
        scene.actions.openRecognizedSong(MusicPlatformLink::qq, card);
        QVERIFY(scene.actions.loadingMusicPlatform() == MusicPlatformLink::qq);
        // One call from the refresh and one from the open, which doesn't wait for the first.
        QCOMPARE(scene.lookups->count(MusicPlatformLink::qq), 2);
        // The answer has to reach the open's look-up, the later of the two. Answering the
        // refresh's would record nothing yet, since NetEase is still unanswered.
        scene.lookups->answer(MusicPlatformLink::qq, {}, true);
        QVERIFY(scene.availability(MusicPlatformLink::qq, card) == MusicPlatformPlaybackAvailability::unavailable);
        QVERIFY(scene.actions.loadingMusicPlatform() == std::nullopt);
        QVERIFY(scene.desktop->openedLinks.isEmpty());
        // The platform leaves the checking set although the refresh's own look-up is still
        // waiting; the Scene's destructor answers that one.
        QVERIFY(!scene.actions.checkingRecognitionPlatforms().contains(MusicPlatformLink::qq));

        // Later taps are ignored, and the menu stays shut.
        scene.actions.openRecognizedSong(MusicPlatformLink::qq, card);
        scene.actions.toggleMenu(QStringLiteral("qq"));
        // Still two: the second tap stopped at the recorded unavailable state and neither looked
        // the song up again nor took the slot.
        QCOMPARE(scene.lookups->count(MusicPlatformLink::qq), 2);
        QVERIFY(scene.actions.loadingMusicPlatform() == std::nullopt);
        QVERIFY(!scene.actions.isQQMusicActionPopoverPresented());
    }

    void oneActionAtATimeAcrossPlatforms()
    {
        Scene scene;
        const auto card = songCard(QStringLiteral("夜曲"), QStringLiteral("周杰伦"), appleSongLink);
        // The row isn't shown, so no refresh runs and each look-up counted below comes from an
        // action.
        scene.actions.setCard(card);
        scene.actions.openRecognizedSong(MusicPlatformLink::netease, card);
        QVERIFY(scene.actions.loadingMusicPlatform() == MusicPlatformLink::netease);
        QVERIFY(scene.actions.buttonState(MusicPlatformLink::netease).showsProgress);
        QCOMPARE(scene.actions.buttonState(MusicPlatformLink::netease).helpText, QStringLiteral("正在打开网易云音乐"));

        // Four further actions, on the same platform and on the other, are tried while NetEase
        // holds the slot. They are dropped, not queued: nothing from them runs once the slot is
        // free.
        scene.actions.openRecognizedSong(MusicPlatformLink::qq, card);
        scene.actions.addRecognizedSongToQQMusicLiked(card);
        scene.actions.beginNetEasePlaylistSelection(card);
        scene.actions.addRecognizedSongToSelectedQQMusicPlaylist(QQMusicPlaylistSummary{QStringLiteral("p1")});
        QCOMPARE(scene.lookups->count(MusicPlatformLink::qq), 0);
        QVERIFY(scene.library->calls.isEmpty());
        // A refused playlist add must not leave its ID behind, or the list would show "p1" as
        // being added with no operation to end it.
        QVERIFY(scene.actions.addingQQMusicPlaylistID() == std::nullopt);

        // Apple Music is not held by the slot.
        scene.actions.openAppleMusic(card);
        QCOMPARE(scene.desktop->openedLinks, QStringList{QStringLiteral("music://music.apple.com/cn/song/1441")});

        // Finishing the open frees the slot, so the same like that was refused before now reaches
        // the library.
        scene.lookups->answer(MusicPlatformLink::netease, {match(QStringLiteral("7"))});
        QVERIFY(scene.actions.loadingMusicPlatform() == std::nullopt);
        scene.actions.addRecognizedSongToQQMusicLiked(card);
        QCOMPARE(scene.library->calls.size(), 1);
    }

    // Each client has its own delay before the second opening. The 0 in the running rows is only a
    // filler, since the test returns before comparing it.
    void secondOpeningOnlyWhenTheClientWasNotRunning_data()
    {
        QTest::addColumn<MusicPlatformLink>("platform");
        QTest::addColumn<bool>("running");
        QTest::addColumn<int>("delayMilliseconds");
        QTest::newRow("Apple Music, not running") << MusicPlatformLink::appleMusic << false << 3000;
        QTest::newRow("Apple Music, running") << MusicPlatformLink::appleMusic << true << 0;
        QTest::newRow("NetEase, not running") << MusicPlatformLink::netease << false << 5000;
        QTest::newRow("NetEase, running") << MusicPlatformLink::netease << true << 0;
        QTest::newRow("QQ Music, not running") << MusicPlatformLink::qq << false << 4500;
        QTest::newRow("QQ Music, running") << MusicPlatformLink::qq << true << 0;
    }

    void secondOpeningOnlyWhenTheClientWasNotRunning()
    {
        QFETCH(MusicPlatformLink, platform);
        QFETCH(bool, running);
        QFETCH(int, delayMilliseconds);
        Scene scene;
        const auto card = songCard(QStringLiteral("夜曲"), QStringLiteral("周杰伦"), appleSongLink);
        // Both ids are cached first, so the open needs no look-up and the desktop sees the link
        // after settle().
        scene.showResolved(card, {match(QStringLiteral("186001"))}, {match(QStringLiteral("002ABC"))});
        // Marks only the client under test as running, using the same bundle ID the actions ask
        // for.
        if (running)
            scene.desktop->runningBundleIDs.insert(RecognitionPlatformActions::bundleID(platform));
        if (platform == MusicPlatformLink::appleMusic)
            scene.actions.pressAppleMusic();
        else
            scene.actions.openRecognizedSong(platform, card);
        settle();
        QCOMPARE(scene.desktop->openedLinks.size(), 1);
        const QString primary = scene.desktop->openedLinks.constFirst();
        if (platform == MusicPlatformLink::qq)
            QCOMPARE(primary, QStringLiteral("qqmusicmac://cmd_count==1&&cmd_0==playsong&&id_0==002ABC"));
        if (running) {
            QVERIFY(scene.timers->scheduled.isEmpty());
            return;
        }
        QCOMPARE(scene.timers->scheduled.size(), 1);
        QCOMPARE(scene.timers->scheduled.constFirst()->delay, std::chrono::milliseconds(delayMilliseconds));
        // Fires the second opening by hand, so the test doesn't wait the 3 to 5 seconds.
        scene.timers->scheduled.constFirst()->action();
        QCOMPARE(scene.desktop->openedLinks.size(), 2);
        // NetEase is compared by the song id inside the command, the other two by the whole link,
        // which must be repeated exactly.
        if (platform == MusicPlatformLink::netease)
            QCOMPARE(netEaseCommandSongID(scene.desktop->openedLinks.at(1)), QStringLiteral("186001"));
        else
            QCOMPARE(scene.desktop->openedLinks.at(1), primary);
    }

    // The link can be opened the first time but no longer when the timer fires. The follow-up then
    // does nothing at all: the count stays at 1, so it doesn't turn to the web link either.
    void followUpChecksTheLinkAgain()
    {
        Scene scene;
        const auto card = songCard(QStringLiteral("夜曲"), QStringLiteral("周杰伦"), appleSongLink);
        scene.show(card);
        scene.actions.openAppleMusic(card);
        QCOMPARE(scene.timers->scheduled.size(), 1);
        scene.desktop->unopenableSchemes.insert(QStringLiteral("music"));
        scene.timers->scheduled.constFirst()->action();
        QCOMPARE(scene.desktop->openedLinks.size(), 1);
    }

    // Two kinds of trouble are kept apart. An unopenable scheme is refused when the desktop is
    // asked beforehand, so it isn't tried; a failing scheme is tried, recorded in openedLinks, and
    // then reports failure. Each block has a fresh Scene so that links and timers start empty.
    void fallBackOnlyWhenThePrimaryCannotOpen()
    {
        const auto card = songCard(QStringLiteral("夜曲"), QStringLiteral("周杰伦"), appleSongLink);
        {
            // No client and no handler: the web page.
            Scene scene;
            scene.showResolved(card, {match(QStringLiteral("186001"))}, {});
            scene.desktop->unopenableSchemes.insert(QStringLiteral("orpheus"));
            scene.actions.openRecognizedSong(MusicPlatformLink::netease, card);
            settle();
            QCOMPARE(scene.desktop->openedLinks, QStringList{QStringLiteral("https://music.163.com/#/song?id=186001")});
            // The client isn't running here, yet no second opening is planned: that belongs to the
            // app link, not to the web page.
            QVERIFY(scene.timers->scheduled.isEmpty());
        }
        {
            // A primary open that fails is not followed by anything.
            Scene scene;
            scene.showResolved(card, {match(QStringLiteral("186001"))}, {});
            scene.desktop->failingSchemes.insert(QStringLiteral("orpheus"));
            scene.actions.openRecognizedSong(MusicPlatformLink::netease, card);
            settle();
            // The single entry is the failed attempt itself. NetEase stops there, while Apple
            // Music, in the last block, goes on to its web link.
            QCOMPARE(scene.desktop->openedLinks.size(), 1);
            QVERIFY(scene.timers->scheduled.isEmpty());
        }
        {
            // Apple Music: the app link cannot be opened, the web link is.
            Scene scene;
            scene.show(card);
            scene.desktop->unopenableSchemes.insert(QStringLiteral("music"));
            scene.actions.openAppleMusic(card);
            // No settle() is needed before this check: openAppleMusic has opened the link by the
            // time it returns.
            QCOMPARE(scene.desktop->openedLinks, QStringList{appleSongLink});
            QVERIFY(scene.timers->scheduled.isEmpty());
        }
        {
            // Apple Music: the app link fails to open; the web link follows,
            // and the second attempt is still scheduled.
            Scene scene;
            scene.show(card);
            scene.desktop->failingSchemes.insert(QStringLiteral("music"));
            scene.actions.openAppleMusic(card);
            QCOMPARE(scene.desktop->openedLinks,
                     (QStringList{QStringLiteral("music://music.apple.com/cn/song/1441"), appleSongLink}));
            QCOMPARE(scene.timers->scheduled.size(), 1);
        }
    }

    // The platforms have different ids, so passing one platform's cached id to the other would
    // fail the comparison. Plain literals work here because QtTest stores them as QString.
    void libraryActionsPassTheCachedSongID_data()
    {
        QTest::addColumn<QString>("platform");
        QTest::addColumn<QString>("row");
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("songID");
        QTest::newRow("NetEase like") << "netease" << "like" << "netEaseRedHeart" << "186001";
        QTest::newRow("NetEase playlist") << "netease" << "playlist" << "netEasePlaylist" << "186001";
        QTest::newRow("QQ Music like") << "qq" << "like" << "qqMusicLiked" << "002ABC";
        QTest::newRow("QQ Music playlist") << "qq" << "playlist" << "qqMusicPlaylist" << "002ABC";
    }

    void libraryActionsPassTheCachedSongID()
    {
        QFETCH(QString, platform);
        QFETCH(QString, row);
        QFETCH(QString, operation);
        QFETCH(QString, songID);
        Scene scene;
        const auto card = songCard(QStringLiteral("夜曲"), QStringLiteral("周杰伦"));
        scene.showResolved(card, {match(QStringLiteral("186001"))}, {match(QStringLiteral("002ABC"))});
        // Goes through the menu by its string names, the way a row is picked, and not through the
        // typed methods that other cases call.
        scene.actions.toggleMenu(platform);
        QVERIFY(scene.actions.isNetEaseActionPopoverPresented() || scene.actions.isQQMusicActionPopoverPresented());
        scene.actions.chooseMenuRow(platform, row);
        QVERIFY(!scene.actions.isNetEaseActionPopoverPresented() && !scene.actions.isQQMusicActionPopoverPresented());
        // The slot is reported under the same string that names the menu, and it stays held until
        // finishAll lets the library operation end.
        QCOMPARE(scene.actions.loadingMusicPlatformName(), platform);
        QCOMPARE(scene.library->calls.size(), 1);
        QCOMPARE(scene.library->calls.constFirst()->operation, operation);
        QCOMPARE(scene.library->calls.constFirst()->title, QStringLiteral("夜曲"));
        QCOMPARE(scene.library->calls.constFirst()->artist, QStringLiteral("周杰伦"));
        QVERIFY(scene.library->calls.constFirst()->songID == songID);
        scene.library->finishAll();
        QVERIFY(scene.actions.loadingMusicPlatform() == std::nullopt);
    }

    void openForAnEarlierSongRecordsNothing()
    {
        Scene scene;
        const auto first = songCard(QStringLiteral("夜曲"), QStringLiteral("周杰伦"));
        // Set without showing the row, so the only look-up for the first song is the one its open
        // starts.
        scene.actions.setCard(first);
        scene.actions.openRecognizedSong(MusicPlatformLink::netease, first);
        // Another song is shown before the look-up answers.
        const auto second = songCard(QStringLiteral("稻香"), QStringLiteral("周杰伦"));
        scene.show(second);
        // Two NetEase look-ups are open now, the first song's open and the second song's refresh.
        // The answer goes to the older one.
        scene.lookups->answer(MusicPlatformLink::netease, {match(QStringLiteral("first-song"))});
        // It still opens what it found ...
        QCOMPARE(scene.desktop->openedLinks.size(), 1);
        QCOMPARE(netEaseCommandSongID(scene.desktop->openedLinks.constFirst()), QStringLiteral("first-song"));
        // ... but the second song's cache never gets the first song's id.
        QVERIFY(scene.actions.recognitionPlatformSongID(MusicPlatformLink::netease, second) == std::nullopt);
        // The second song's own refresh is still running, so the first song's answer must not end
        // its checking state.
        QVERIFY(scene.actions.checkingRecognitionPlatforms().contains(MusicPlatformLink::netease));
        // The earlier open has finished and freed the slot, so this like is accepted. With no id
        // cached yet, it passes the title and artist and leaves the id empty; it doesn't wait for
        // the refresh.
        scene.actions.addRecognizedSongToNetEaseRedHeart(second);
        QCOMPARE(scene.library->calls.size(), 1);
        QCOMPARE(scene.library->calls.constFirst()->title, QStringLiteral("稻香"));
        QVERIFY(scene.library->calls.constFirst()->songID == std::nullopt);
    }

    // No card is set: adding to a chosen playlist takes the slot and reaches the library all the
    // same.
    void selectedPlaylistHoldsItsIDWhileAdding()
    {
        Scene scene;
        scene.actions.addRecognizedSongToSelectedNetEasePlaylist(NetEasePlaylistSummary{QStringLiteral("pl-9")});
        QVERIFY(scene.actions.loadingMusicPlatform() == MusicPlatformLink::netease);
        QVERIFY(scene.actions.addingNetEasePlaylistID() == QStringLiteral("pl-9"));
        // Refused while pl-9 is being added. The operation name checked below carries the
        // playlist's ID, which shows that pl-9 went through and pl-10 didn't.
        scene.actions.addRecognizedSongToSelectedNetEasePlaylist(NetEasePlaylistSummary{QStringLiteral("pl-10")});
        QCOMPARE(scene.library->calls.size(), 1);
        QCOMPARE(scene.library->calls.constFirst()->operation, QStringLiteral("netEaseSelected:pl-9"));
        scene.library->finishAll();
        QVERIFY(scene.actions.loadingMusicPlatform() == std::nullopt);
        // The ID is released together with the slot, so the list can't go on marking a playlist
        // after its operation has ended.
        QVERIFY(scene.actions.addingNetEasePlaylistID() == std::nullopt);
    }

    void menuOpensOnlyWhileEnabled()
    {
        Scene scene;
        const auto card = songCard(QStringLiteral("夜曲"), QStringLiteral("周杰伦"));
        scene.show(card);
        scene.actions.toggleMenu(QStringLiteral("netease"));
        QVERIFY(!scene.actions.isNetEaseActionPopoverPresented()); // still checking
        // NetEase's answer alone doesn't enable its menu; the refresh applies both platforms at
        // once, so the QQ Music answer is needed too.
        scene.lookups->answer(MusicPlatformLink::netease, {match(QStringLiteral("1"))});
        scene.lookups->answer(MusicPlatformLink::qq, {match(QStringLiteral("2"))});
        scene.actions.toggleMenu(QStringLiteral("netease"));
        QVERIFY(scene.actions.isNetEaseActionPopoverPresented());
        scene.actions.toggleMenu(QStringLiteral("netease"));
        QVERIFY(!scene.actions.isNetEaseActionPopoverPresented());

        // A row chosen while another action runs closes the menu and does nothing else.
        scene.actions.addRecognizedSongToQQMusicLiked(card);
        scene.actions.toggleMenu(QStringLiteral("netease"));
        scene.actions.chooseMenuRow(QStringLiteral("netease"), QStringLiteral("like"));
        QVERIFY(!scene.actions.isNetEaseActionPopoverPresented());
        // The one call is the QQ Music like started just before; the NetEase like never reached
        // the library.
        QCOMPARE(scene.library->calls.size(), 1);
    }

    void copyAndClose()
    {
        Scene scene;
        // Puts known text on the shared clipboard first, so a leftover from elsewhere can't pass
        // for the copied result.
        QGuiApplication::clipboard()->setText(QStringLiteral("earlier"));
        const auto card = songCard(QStringLiteral("夜曲"), QStringLiteral("周杰伦"));
        scene.show(card);
        scene.actions.copyResult();
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("夜曲 - 周杰伦"));
        scene.actions.closeResult();
        // Closing calls the clear callback given to the actions exactly once; the Scene only
        // counts it.
        QCOMPARE(scene.clears, 1);
    }

    void appleMusicAppLinks_data()
    {
        QTest::addColumn<QString>("web");
        QTest::addColumn<QString>("app");
        QTest::newRow("storefront song") << "https://music.apple.com/cn/album/ye-qu/1440?i=1441"
                                         << "music://music.apple.com/cn/song/1441";
        QTest::newRow("no storefront") << "https://music.apple.com/album/ye-qu/1440?i=1441"
                                       << "music://music.apple.com/song/1441";
        // Only a two-letter first segment counts as a storefront: "cn" is kept, while "chn" is
        // dropped from the song link just as "album" is.
        QTest::newRow("three-letter first segment") << "https://music.apple.com/chn/album/x/1?i=5"
                                                    << "music://music.apple.com/song/5";
        QTest::newRow("first i wins") << "https://music.apple.com/cn/album/x/1?a=1&i=7&i=8"
                                      << "music://music.apple.com/cn/song/7";
        // The item's name is case-sensitive, so "I=5" is not a song id and the album path is kept.
        QTest::newRow("capital I") << "https://music.apple.com/cn/album/x/1?I=5"
                                   << "music://music.apple.com/cn/album/x/1?I=5";
        QTest::newRow("empty i") << "https://music.apple.com/cn/album/x/1?i="
                                 << "music://music.apple.com/cn/album/x/1?i=";
        // Scheme and host are matched without regard to case, and the result has them in lower
        // case.
        QTest::newRow("host in capitals") << "HTTPS://MUSIC.APPLE.COM/cn/album/x/1?i=5"
                                          << "music://music.apple.com/cn/song/5";
        QTest::newRow("artist page with fragment") << "https://music.apple.com/cn/artist/jay/1#top"
                                                   << "music://music.apple.com/cn/artist/jay/1#top";
        // The last three rows come back exactly as given: another host, another scheme on the
        // right host, and a string with no host at all.
        QTest::newRow("other host") << "https://example.com/cn/album/x/1?i=5" << "https://example.com/cn/album/x/1?i=5";
        QTest::newRow("other scheme") << "ftp://music.apple.com/cn/album/x/1?i=5"
                                      << "ftp://music.apple.com/cn/album/x/1?i=5";
        QTest::newRow("javascript passes through") << "javascript:alert(1)" << "javascript:alert(1)";
    }

    // The function is static and maps string to string, so no Scene is needed.
    void appleMusicAppLinks()
    {
        QFETCH(QString, web);
        QFETCH(QString, app);
        QCOMPARE(RecognitionPlatformActions::appleMusicAppURL(web), app);
    }
};

// The test class is defined in this source file, so the moc output has to be included after it for
// its slots and meta-object to be compiled in.
ORVANE_TEST_MAIN(RecognitionPlatformActionsTest)
#include "tst_recognitionplatformactions.moc"
