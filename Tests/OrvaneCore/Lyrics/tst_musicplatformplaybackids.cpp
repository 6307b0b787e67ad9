// Playback ids on QQ Music and NetEase Cloud Music: which results match, in
// which order, with which availability, and the log line of each look-up.

#include "Support/MusicPlatformTestService.h"
#include "Support/RunTask.h"
#include "Support/TestMain.h"

#include <QtTest>

using namespace TestSupport;
using namespace Qt::StringLiterals;
using Availability = MusicPlatformPlaybackAvailability;

namespace {

// The artist is fixed to 周杰伦, the artist of every query in these tests, so only a test that
// overwrites the field afterwards gets an artist mismatch. The extra object carries
// platform-specific answer fields; left empty, the song counts as playable.
PlatformSong song(QString id, QString numericID, QString title, QJsonObject extra = {})
{
    PlatformSong song;
    song.id = std::move(id);
    song.numericID = std::move(numericID);
    song.title = std::move(title);
    song.artist = QStringLiteral("周杰伦");
    song.extra = std::move(extra);
    return song;
}

// A trysize with no trybegin/tryend window is enough to make a QQ Music entry a preview. Such an
// entry stays in the results but falls behind a playable one with an equally good title.
const QJsonObject preview{{QStringLiteral("preview"), QJsonObject{{QStringLiteral("trysize"), 960887}}}};
// A stream of 0 makes a QQ Music entry unavailable: it still counts as a candidate but is dropped
// from the matches.
const QJsonObject unavailable{{QStringLiteral("stream"), 0}};

// The elapsed time is written as 0.000s, so these lines fit only a fixture whose clock stands
// still during the look-up.
QString resolutionLine(const QString &stage, const QString &details)
{
    return QStringLiteral("MusicPlatformService: ") + stage + QStringLiteral("耗时: 0.000s, ") + details;
}

} // namespace

// The look-up tests each build their own fixture, fill its fake servers and run the service to
// completion through runTask, so no songs, requests or log lines carry over from one test to the
// next. The title scores come from a static function and need no fixture.
class TestMusicPlatformPlaybackIDs : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Title scores decide first: 晴天 gives 100, Qing Tian 90 and 晴天吧 40. The two songs at 100 are
    // then split by availability, playable before preview. The answer lists them in another order,
    // with the preview ahead of the playable song, so keeping the server's order would fail.
    void qqMusicOrder()
    {
        MusicPlatformTestService fixture;
        const QList<PlatformSong> listed{
            song(QStringLiteral("contains"), QStringLiteral("1"), QStringLiteral("晴天吧")),
            song(QStringLiteral("preview"), QStringLiteral("2"), QStringLiteral("晴天"), preview),
            song(QStringLiteral("gone"), QStringLiteral("3"), QStringLiteral("晴天"), unavailable),
            song(QStringLiteral("playable"), QStringLiteral("4"), QStringLiteral("晴天")),
            song(QStringLiteral("pinyin"), QStringLiteral("5"), QStringLiteral("Qing Tian"))};
        fixture.qqMusic.answerSearch(QStringLiteral("晴天 周杰伦"),
                                     FakeResponse::json(FakeQQMusicServer::searchAnswer(listed)));

        const QStringList mids = runTask(
            fixture.service->findQQMusicIDs(QStringLiteral("晴天"), QStringLiteral("周杰伦"), MatchStrictness::fuzzy));
        QCOMPARE(mids, (QStringList{u"playable"_s, u"preview"_s, u"pinyin"_s, u"contains"_s}));
        // The look-up by numeric id must give the same order, so playable, preview, pinyin,
        // contains become 4, 2, 5, 1.
        const auto matches = runTask(fixture.service->findQQMusicDesktopPlaybackMatches(
            QStringLiteral("晴天"), QStringLiteral("周杰伦"), MatchStrictness::fuzzy));
        QCOMPARE(matches, (QList<MusicPlatformPlaybackMatch>{{u"4"_s, Availability::playable},
                                                             {u"2"_s, Availability::preview},
                                                             {u"5"_s, Availability::playable},
                                                             {u"1"_s, Availability::playable}}));
        // 候选 counts all five entries, 匹配 the four left without the unavailable one. The preferred
        // id is the head of the list, in the id form of that mode.
        QCOMPARE(fixture.timingLines(QStringLiteral("QQ 播放ID解析")),
                 (QStringList{resolutionLine(u"QQ 播放ID解析"_s, u"idMode=songmid, 候选=5, 匹配=4, 结果=完全匹配命中, "_s
                                                              "首选ID=playable, 可用性=playable"),
                              resolutionLine(u"QQ 播放ID解析"_s, u"idMode=desktopSongID, 候选=5, 匹配=4, "_s
                                                              "结果=完全匹配命中, 首选ID=4, 可用性=playable")}));
        QCOMPARE(fixture.aliasProvider.calls(), 2);
        QCOMPARE(fixture.qqMusic.searchedKeywords().value(0), QStringLiteral("晴天 周杰伦"));
        QVERIFY2(fixture.qqMusic.violations().isEmpty(), qPrintable(fixture.qqMusic.violations().join(u'\n')));
    }

    // An entry is dropped only when the id asked for is missing. "b" has no numeric id and still
    // appears among the mids, while the song with an empty mid still appears as "3" among the
    // desktop ids. A mid of "0" counts as missing, yet its numeric id "2" is usable.
    void entriesWithoutTheWantedIdAreLeftOut()
    {
        MusicPlatformTestService fixture;
        fixture.qqMusic.addSong(song(QStringLiteral("a"), QStringLiteral("1"), QStringLiteral("晴天")));
        fixture.qqMusic.addSong(song(QStringLiteral("0"), QStringLiteral("2"), QStringLiteral("晴天")));
        fixture.qqMusic.addSong(song(QStringLiteral("b"), QString(), QStringLiteral("晴天")));
        fixture.qqMusic.addSong(song(QString(), QStringLiteral("3"), QStringLiteral("晴天")));
        const QString title = QStringLiteral("晴天");
        const QString artist = QStringLiteral("周杰伦");
        // The library actions take mids: no "" or "0" reaches them.
        QCOMPARE(runTask(fixture.service->findQQMusicIDs(title, artist, MatchStrictness::fuzzy)), (QStringList{u"a"_s, u"b"_s}));
        QCOMPARE(runTask(fixture.service->findQQMusicDesktopPlaybackIDs(title, artist, MatchStrictness::fuzzy)),
                 (QStringList{u"1"_s, u"2"_s, u"3"_s}));
    }

    void misses_data()
    {
        QTest::addColumn<bool>("qq");
        QTest::addColumn<bool>("listed");
        QTest::addColumn<QString>("details");
        // The artist's line break is expected as a backslash and an n, which keeps the log entry
        // on one line. A candidate that was found but rejected is named with its availability;
        // with no candidates the line ends after the result.
        QTest::newRow("qq, all unavailable")
            << true << true
            << "idMode=songmid, 候选=1, 匹配=0, 结果=未完全匹配, 首个候选='晴天'/'周杰伦\\n五月天', 可用性=unavailable";
        QTest::newRow("qq, nothing found") << true << false << "idMode=songmid, 候选=0, 匹配=0, 结果=无搜索候选";
        QTest::newRow("netease, all unavailable")
            << false << true
            << "idMode=songid, 候选=1, 匹配=0, 结果=未完全匹配, 首个候选='晴天'/'周杰伦\\n五月天', 可用性=unavailable";
        QTest::newRow("netease, nothing found") << false << false << "idMode=songid, 候选=0, 匹配=0, 结果=无搜索候选";
    }

    void misses()
    {
        QFETCH(bool, qq);
        QFETCH(bool, listed);
        MusicPlatformTestService fixture;
        // Both ids are set, so the empty result can come only from the availability and not from a
        // missing id.
        PlatformSong gone = song(QStringLiteral("9"), QStringLiteral("9"), QStringLiteral("晴天"));
        gone.artist = QStringLiteral("周杰伦\n五月天");
        gone.extra = qq ? unavailable
                        : QJsonObject{{QStringLiteral("privilege"), QJsonObject{{QStringLiteral("st"), -200}}}};
        // The two fakes have different types, so one branch is cast to the common base to give the
        // conditional a single reference type.
        if (listed)
            (qq ? static_cast<FakeMusicPlatform &>(fixture.qqMusic) : fixture.netEase).addSong(gone);
        const QStringList ids =
            qq ? runTask(fixture.service->findQQMusicIDs(QStringLiteral("晴天"), QStringLiteral("周杰伦"), MatchStrictness::fuzzy))
               : runTask(fixture.service->findNetEaseIDs(QStringLiteral("晴天"), QStringLiteral("周杰伦"), MatchStrictness::fuzzy));
        QVERIFY(ids.isEmpty());
        QFETCH(QString, details);
        const QString stage = qq ? QStringLiteral("QQ 播放ID解析") : QStringLiteral("网易云播放ID解析");
        QCOMPARE(fixture.timingLines(stage), QStringList{resolutionLine(stage, details)});
    }

    // The title and artist points add up to 160 for "100" and "99", 100 for "7" and "8", and 60
    // for "300". Priority outranks availability: the preview "8" comes before the playable "300".
    void netEaseOrder()
    {
        MusicPlatformTestService fixture;
        PlatformSong live = song(QStringLiteral("300"), QString(), QStringLiteral("晴天 (Live)"));
        live.album = QStringLiteral("周杰伦 精选集");
        fixture.netEase.addSong(live);                                                       // 40 + 60 − 25 − 15
        fixture.netEase.addSong(song(QStringLiteral("99"), QString(), QStringLiteral("晴天")));  // 160
        fixture.netEase.addSong(song(QStringLiteral("100"), QString(), QStringLiteral("晴天")));
        fixture.netEase.addSong(song(QStringLiteral("7"), QString(), QStringLiteral("晴天吧"))); // 40 + 60
        // A pl of 0 alone would make the song unavailable and drop it; the consumable trial turns
        // it into a preview.
        PlatformSong trial = song(QStringLiteral("8"), QString(), QStringLiteral("晴天的歌"));
        trial.extra = QJsonObject{{QStringLiteral("privilege"),
                                   QJsonObject{{QStringLiteral("pl"), 0},
                                               {QStringLiteral("freeTrialPrivilege"),
                                                QJsonObject{{QStringLiteral("resConsumable"), true}}}}}};
        fixture.netEase.addSong(trial);

        const auto matches = runTask(fixture.service->findNetEasePlaybackMatches(
            QStringLiteral("晴天"), QStringLiteral("周杰伦"), MatchStrictness::fuzzy));
        // Equal priority: "100" before "99" (compared as text).
        QCOMPARE(matches, (QList<MusicPlatformPlaybackMatch>{{u"100"_s, Availability::playable},
                                                             {u"99"_s, Availability::playable},
                                                             {u"7"_s, Availability::playable},
                                                             {u"8"_s, Availability::preview},
                                                             {u"300"_s, Availability::playable}}));
        QCOMPARE(runTask(fixture.service->findNetEaseIDs(QStringLiteral("晴天"), QStringLiteral("周杰伦"),
                                                         MatchStrictness::fuzzy)),
                 (QStringList{u"100"_s, u"99"_s, u"7"_s, u"8"_s, u"300"_s}));
        QVERIFY2(fixture.netEase.violations().isEmpty(), qPrintable(fixture.netEase.violations().join(u'\n')));
    }

    // Song 1 has the right artist but only contains the title; song 2 has the exact title but
    // another artist. Strict needs both and finds nothing, titleOnly ignores the artist and takes
    // song 2, and fuzzy accepts the looser title but not the wrong artist, so it takes song 1.
    void strictnessDecidesTheMatch()
    {
        MusicPlatformTestService fixture;
        fixture.netEase.addSong(song(QStringLiteral("1"), QString(), QStringLiteral("晴天吧")));
        PlatformSong other = song(QStringLiteral("2"), QString(), QStringLiteral("晴天"));
        other.artist = QStringLiteral("五月天");
        fixture.netEase.addSong(other);
        const QString title = QStringLiteral("晴天");
        const QString artist = QStringLiteral("周杰伦");
        QCOMPARE(runTask(fixture.service->findNetEaseIDs(title, artist, MatchStrictness::strict)), QStringList());
        QCOMPARE(runTask(fixture.service->findNetEaseIDs(title, artist, MatchStrictness::titleOnly)), QStringList{u"2"_s});
        QCOMPARE(runTask(fixture.service->findNetEaseIDs(title, artist, MatchStrictness::fuzzy)), QStringList{u"1"_s});
    }

    void titlePriority_data()
    {
        QTest::addColumn<QString>("candidate");
        QTest::addColumn<int>("priority");
        // The bracketed suffix does not count here, so this title scores as equal to 晴天.
        QTest::newRow("equal") << "晴天 (Live)" << 100;
        QTest::newRow("pinyin") << "Qing Tian" << 90;
        QTest::newRow("contains") << "晴天吧" << 40;
        QTest::newRow("similar pinyin") << "Qing Tien" << 20;
        QTest::newRow("other") << "稻香" << 0;
        QTest::newRow("empty") << "!!" << 0;
    }

    void titlePriority()
    {
        QFETCH(QString, candidate);
        QTEST(MusicPlatformService::playbackTitleMatchPriority(QStringLiteral("晴天"), candidate), "priority");
    }
};

// The class with Q_OBJECT is defined in a .cpp file, so the .moc include below has to stay and
// match this file's name, or the meta-object code is missing at link time.
ORVANE_TEST_GUILESS_MAIN(TestMusicPlatformPlaybackIDs)
#include "tst_musicplatformplaybackids.moc"
