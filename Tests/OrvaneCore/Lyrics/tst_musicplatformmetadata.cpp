// Chinese titles and artists for romanised songs, the text helpers, and the
// album, artwork and release date of a song.

#include "Support/MusicPlatformTestService.h"
#include "Support/RunTask.h"
#include "Support/TestMain.h"

#include <QtTest>

#include <ctime>

using namespace TestSupport;
using namespace Qt::StringLiterals;

namespace {

// Album, date and artwork stay unset; the tests for the song's metadata fill them in afterwards.
PlatformSong song(QString id, QString title, QString artist)
{
    PlatformSong song;
    song.id = std::move(id);
    song.title = std::move(title);
    song.artist = std::move(artist);
    return song;
}

// Wraps songs in the JSON of a QQ Music search, for answerSearch. Such an answer belongs to one
// exact keyword and fixes the order of the results, which the tests that check an index rely on.
FakeResponse qqAnswer(const QList<PlatformSong> &songs)
{
    return FakeResponse::json(FakeQQMusicServer::searchAnswer(songs));
}

FakeResponse netEaseAnswer(const QList<PlatformSong> &songs)
{
    return FakeResponse::json(FakeNetEaseServer::searchAnswer(songs));
}

using Found = std::optional<std::pair<QString, QString>>;

} // namespace

// Each test sets up its own fake platforms, calls the service and checks the outcome together with
// the keywords that were searched. The first half covers the text helpers and the search for a
// Chinese title, which stops at the first stage that fits. The second half covers
// resolveSongMetadata, which asks both platforms, picks one candidate and turns to iTunes only
// when no release date came out of that.
class TestMusicPlatformMetadata : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs this once before the other tests. Without it the expected dates would depend on
    // the machine: midnight of 2003-07-31 in Shanghai is 2003-07-30T16:00:00Z, the value one of
    // the rows below compares with.
    void initTestCase()
    {
        // QQ Music dates are days at local midnight.
        qputenv("TZ", "Asia/Shanghai");
        // Makes the C library read the changed TZ.
        tzset();
    }

    // The helper column selects the method under test, so the rows for all three share one table.
    void textHelpers_data()
    {
        QTest::addColumn<QString>("helper");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("result");
        QTest::newRow("simplified") << "simplified" << "後來的我們" << "后来的我们";
        QTest::newRow("simplified, nothing to do") << "simplified" << "Hou Lai 后来" << "Hou Lai 后来";
        QTest::newRow("live") << "title" << "后来 (Live)" << "后来";
        QTest::newRow("full-width live") << "title" << "后来（现场）" << "后来";
        QTest::newRow("demo") << "title" << "后来 [Demo]" << "后来";
        // The markers of a title are matched with their case, whereas those of an album are not:
        // "- ep" is removed further down.
        QTest::newRow("lower-case live stays") << "title" << "后来 (live)" << "后来 (live)";
        QTest::newRow("trailing live version") << "title" << "后来 - 现场版" << "后来";
        QTest::newRow("live version in words stays") << "title" << "后来 - Live Version" << "后来 - Live Version";
        // Opening and closing brackets are not checked as a pair, so a round one may be closed by
        // a square one.
        QTest::newRow("mixed brackets") << "title" << "后来 (Live]" << "后来";
        QTest::newRow("curly braces stay") << "title" << "后来 {Live}" << "后来 {Live}";
        // A marker in the middle goes together with one of the blanks around it, which leaves a
        // single blank between the words.
        QTest::newRow("marker inside") << "title" << "A (Live) B" << "A B";
        // Several markers in a row are all removed, full-width or not. The tab in front and the
        // blank behind are trimmed as well.
        QTest::newRow("cover and remix") << "title" << "\t后来（翻唱）[Remix] " << "后来";
        // Trimming takes blanks and tabs but leaves a newline, even right behind a removed marker.
        QTest::newRow("newline stays") << "title" << "后来 (伴奏)\n" << "后来\n";
        QTest::newRow("single") << "album" << "Album - Single" << "Album";
        QTest::newRow("ep in lower case") << "album" << "Album - ep" << "Album";
        QTest::newRow("bracketed ep") << "album" << "Album (EP)" << "Album";
        // Nothing but a marker gives an empty string, so callers can't count on a name being left.
        QTest::newRow("only a marker") << "album" << " - Single" << "";
    }

    void textHelpers()
    {
        QFETCH(QString, helper);
        QFETCH(QString, text);
        MusicPlatformTestService fixture;
        const MusicPlatformService &service = *fixture.service;
        // The helpers are called through a const reference, so they have to stay const. A helper
        // name other than the first two ends up in cleanAlbum.
        const QString result = helper == u"simplified" ? service.toSimplifiedChinese(text)
                               : helper == u"title"    ? service.cleanTitle(text)
                                                       : service.cleanAlbum(text);
        QTEST(result, "result");
    }

    // Three plain letters are the least that counts as romanised. One Chinese character or one
    // accented letter is enough to rule it out, however many plain letters stand beside it.
    void romanised_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("romanised");
        QTest::newRow("empty") << "" << false;
        QTest::newRow("two letters") << "AB" << false;
        QTest::newRow("three letters") << "ABC" << true;
        QTest::newRow("pinyin") << "Hou Lai" << true;
        QTest::newRow("Chinese") << "Hou Lai 后来" << false;
        QTest::newRow("accent") << "Café" << false;
    }

    void romanised()
    {
        QFETCH(QString, text);
        MusicPlatformTestService fixture;
        QTEST(fixture.service->isPinyinOrRomanized(text), "romanised");
    }

    // A title in Chinese characters skips the search by artist and goes to QQ Music as title and
    // artist, unchanged. The traditional 劉若英 still matches the simplified 刘若英, so the comparison
    // ignores the variant, while the result keeps the platform's own spelling. NetEase isn't asked
    // after a hit.
    void chineseTitleStartsWithQQMusic()
    {
        MusicPlatformTestService fixture;
        fixture.qqMusic.addSong(song(QStringLiteral("m1"), QStringLiteral("後來"), QStringLiteral("刘若英")));
        const Found found = runTask(fixture.service->fetchChineseMetadata(QStringLiteral("後來"), QStringLiteral("劉若英")));
        // Exactly as the platform lists it.
        QCOMPARE(found, Found({QStringLiteral("後來"), QStringLiteral("刘若英")}));
        QCOMPARE(fixture.qqMusic.searchedKeywords(), QStringList{QStringLiteral("後來 劉若英")});
        QCOMPARE(fixture.netEase.searchedKeywords(), QStringList());
        QVERIFY(fixture.lines().contains(QStringLiteral("MusicPlatformService: QQ 音乐成功获取中文元数据: index=0")));
    }

    // For a romanised title the artist alone is searched, in compared form: "Rene Liu (刘若英)"
    // becomes "reneliu". The songs found are then tested against the title by their pinyin, so
    // 为爱痴狂 is passed over and 后来 fits "Hou Lai".
    void romanisedTitleSearchesTheArtistFirst()
    {
        MusicPlatformTestService fixture;
        fixture.qqMusic.answerSearch(QStringLiteral("reneliu"),
                                     qqAnswer({song(QStringLiteral("a"), QStringLiteral("为爱痴狂"), QStringLiteral("刘若英")),
                                               song(QStringLiteral("b"), QStringLiteral("后来 (Live)"), QStringLiteral("刘若英"))}));
        const Found found =
            runTask(fixture.service->fetchChineseMetadata(QStringLiteral("Hou Lai"), QStringLiteral("Rene Liu (刘若英)")));
        // The live mark is ignored for the comparison but stays in the returned title.
        QCOMPARE(found, Found({QStringLiteral("后来 (Live)"), QStringLiteral("刘若英")}));
        QCOMPARE(fixture.qqMusic.searchedKeywords(), QStringList{QStringLiteral("reneliu")});
        const QStringList info = fixture.categoryLog.messages(QtInfoMsg);
        QVERIFY(info.contains(QStringLiteral("[歌手反查] 搜索 Query: reneliu")));
        QVERIFY(info.contains(QStringLiteral("[歌手反查] 匹配成功 - 后来 (Live)")));
    }

    // The stages are the artist search on QQ Music, the title search there and the title search on
    // NetEase. The first has no answer prepared and the second offers only a romanised title, so
    // the third has to deliver.
    void allThreeStagesInTurn()
    {
        MusicPlatformTestService fixture;
        // A romanised result title is never taken from the title searches.
        fixture.qqMusic.answerSearch(QStringLiteral("Hou Lai Rene Liu"),
                                     qqAnswer({song(QStringLiteral("a"), QStringLiteral("Hou Lai"), QStringLiteral("Rene Liu"))}));
        // The first entry has the right title, but "liuruoying" doesn't match "reneliu". The
        // second one is taken, hence index=1 in the log.
        fixture.netEase.answerSearch(QStringLiteral("Hou Lai Rene Liu"),
                                     netEaseAnswer({song(QStringLiteral("1"), QStringLiteral("后来"), QStringLiteral("劉若英")),
                                                    song(QStringLiteral("2"), QStringLiteral("后来"), QStringLiteral("Rene Liu"))}));
        const Found found = runTask(fixture.service->fetchChineseMetadata(QStringLiteral("Hou Lai"), QStringLiteral("Rene Liu")));
        // The romanised artist is compared by its pinyin: 劉若英 is "liuruoying".
        QCOMPARE(found, Found({QStringLiteral("后来"), QStringLiteral("Rene Liu")}));
        QCOMPARE(fixture.qqMusic.searchedKeywords(), (QStringList{QStringLiteral("reneliu"), QStringLiteral("Hou Lai Rene Liu")}));
        QCOMPARE(fixture.netEase.searchedKeywords(), QStringList{QStringLiteral("Hou Lai Rene Liu")});
        QVERIFY(fixture.categoryLog.messages(QtInfoMsg).contains(QStringLiteral("QQ 音乐常规搜索失败，尝试网易云...")));
        QVERIFY(fixture.lines().contains(QStringLiteral("MusicPlatformService: 网易云成功获取中文元数据: index=1")));
    }

    // The expected keywords show the path taken. "AI" is too short to count as romanised, so a
    // single title search goes out; an empty artist still leaves the separating blank at the end
    // of the keyword.
    void nothingFound_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("artist");
        QTest::addColumn<QStringList>("qqKeywords");
        QTest::newRow("two-letter title skips the artist search") << "AI" << "周杰伦" << QStringList{u"AI 周杰伦"_s};
        QTest::newRow("empty artist never matches") << u"后来"_s << QString() << QStringList{u"后来 "_s};
    }

    void nothingFound()
    {
        QFETCH(QString, title);
        QFETCH(QString, artist);
        MusicPlatformTestService fixture;
        // The title fits exactly on both platforms and only the artist differs, so nothing but the
        // artist check can reject these songs.
        fixture.qqMusic.addSong(song(QStringLiteral("m"), title, QStringLiteral("林俊杰")));
        fixture.netEase.addSong(song(QStringLiteral("1"), title, QStringLiteral("林俊杰")));
        QCOMPARE(runTask(fixture.service->fetchChineseMetadata(title, artist)), std::nullopt);
        QTEST(fixture.qqMusic.searchedKeywords(), "qqKeywords");
        // NetEase is still tried once after QQ Music has failed.
        QCOMPARE(fixture.netEase.searchedKeywords().size(), 1);
        QVERIFY(fixture.categoryLog.messages(QtInfoMsg).contains(QStringLiteral("所有平台均未获取到中文元数据")));
    }

    // A derivative such as a karaoke version is only a fallback. It is listed first, yet the plain
    // song behind it wins; when it is the only result, it is taken after all.
    void derivativesOnlyWhenNothingElseFits()
    {
        MusicPlatformTestService fixture;
        const PlatformSong karaoke = song(QStringLiteral("k"), QStringLiteral("后来 (伴奏)"), QStringLiteral("刘若英"));
        fixture.qqMusic.answerSearch(QStringLiteral("后来 刘若英"),
                                     qqAnswer({karaoke, song(QStringLiteral("x"), QStringLiteral("后来"), QStringLiteral("刘若英"))}));
        // The trailing blank makes a different keyword, so the same fake server can give a second,
        // shorter answer. The artist still matches with the blank.
        fixture.qqMusic.answerSearch(QStringLiteral("后来 刘若英 "), qqAnswer({karaoke}));
        QCOMPARE(runTask(fixture.service->fetchChineseMetadata(QStringLiteral("后来"), QStringLiteral("刘若英"))),
                 Found({QStringLiteral("后来"), QStringLiteral("刘若英")}));
        QCOMPARE(runTask(fixture.service->fetchChineseMetadata(QStringLiteral("后来"), QStringLiteral("刘若英 "))),
                 Found({QStringLiteral("后来 (伴奏)"), QStringLiteral("刘若英")}));
        // The index is the position in the platform's own list: 1 for the plain song behind the
        // karaoke version, 0 when the karaoke version stands alone.
        QCOMPARE(fixture.lines(),
                 (QStringList{QStringLiteral("MusicPlatformService: QQ 搜索耗时: 0.000s, 结果=2"),
                              QStringLiteral("MusicPlatformService: QQ 音乐成功获取中文元数据: index=1"),
                              QStringLiteral("MusicPlatformService: QQ 搜索耗时: 0.000s, 结果=1"),
                              QStringLiteral("MusicPlatformService: QQ 音乐成功获取中文元数据: index=0")}));
    }

    // --- album, artwork and release date ---------------------------------------

    void bestCandidateGivesTheMetadata_data()
    {
        QTest::addColumn<QList<PlatformSong>>("qq");
        QTest::addColumn<QList<PlatformSong>>("netEase");
        QTest::addColumn<QString>("album"); // the album argument; "-": none
        QTest::addColumn<QString>("winner");

        PlatformSong qqDated = song(QStringLiteral("q"), QStringLiteral("晴天"), QStringLiteral("周杰伦"));
        qqDated.album = QStringLiteral("QQ 专辑");
        qqDated.published = QStringLiteral("2003-07-31");
        PlatformSong qqUndated = qqDated;
        qqUndated.published.clear();
        PlatformSong netEaseDated = song(QStringLiteral("1"), QStringLiteral("晴天"), QStringLiteral("周杰伦"));
        netEaseDated.album = QStringLiteral("网易云专辑");
        netEaseDated.published = QStringLiteral("1000000000000"); // 2001, earlier than QQ's
        PlatformSong later = netEaseDated;
        later.id = QStringLiteral("2");
        later.album = QStringLiteral("后来的专辑");
        later.published = QStringLiteral("1100000000000");

        // A known date counts for more than the platform, so the undated QQ Music song loses.
        QTest::newRow("only the NetEase one is dated") << QList{qqUndated} << QList{netEaseDated} << "-" << "网易云专辑";
        // With both dated the platform decides before the date does: QQ Music wins with 2003
        // against 2001.
        QTest::newRow("both dated: QQ Music first") << QList{qqDated} << QList{netEaseDated} << "-" << "QQ 专辑";
        // The later song is listed first, so the result can't come from the order of the list.
        QTest::newRow("same platform: earlier date") << QList<PlatformSong>() << QList{later, netEaseDated} << "-"
                                                     << "网易云专辑";
        PlatformSong strictLive = song(QStringLiteral("1"), QStringLiteral("晴天 (Live)"), QStringLiteral("周杰伦"));
        strictLive.album = QStringLiteral("现场");
        // Title and album fit the query but the artist doesn't. Neither this song nor the live one
        // is dated, so the date plays no part in the choice.
        PlatformSong titleOnly = song(QStringLiteral("2"), QStringLiteral("晴天"), QStringLiteral("五月天"));
        titleOnly.album = QStringLiteral("叶惠美 (Deluxe)");
        // A match of title and artist must outweigh whatever a title-only match collects, even if
        // it is a live recording from another album.
        QTest::newRow("strict live beats title-only with both bonuses")
            << QList<PlatformSong>() << QList{titleOnly, strictLive} << "叶惠美" << "现场";
        // This song has the later date, 2008 against 2001, and is listed second. It can win only
        // through its album, whose bracketed addition has to be ignored to equal 叶惠美.
        PlatformSong albumBonus = netEaseDated;
        albumBonus.id = QStringLiteral("3");
        albumBonus.album = QStringLiteral("叶惠美（豪华版）");
        albumBonus.published = QStringLiteral("1200000000000");
        QTest::newRow("album bonus ignores brackets") << QList<PlatformSong>() << QList{netEaseDated, albumBonus}
                                                      << "叶惠美" << "叶惠美（豪华版）";
    }

    void bestCandidateGivesTheMetadata()
    {
        QFETCH(QList<PlatformSong>, qq);
        QFETCH(QList<PlatformSong>, netEase);
        QFETCH(QString, album);
        MusicPlatformTestService fixture;
        fixture.qqMusic.answerSearch(QStringLiteral("晴天 周杰伦"), qqAnswer(qq));
        fixture.netEase.answerSearch(QStringLiteral("晴天 周杰伦"), netEaseAnswer(netEase));
        // A dash in the table turns into a missing album argument, which is not the same as an
        // album with an empty name.
        const auto metadata = runTask(fixture.service->resolveSongMetadata(
            QStringLiteral("晴天"), QStringLiteral("周杰伦"), album == u"-" ? std::nullopt : std::optional(album),
            QStringLiteral("1440818839")));
        QVERIFY(metadata);
        QTEST(metadata->albumName.value_or(QString()), "winner");
        // Each platform is asked for eight songs, under its own parameter name.
        QCOMPARE(fixture.qqMusic.searchRequests().value(0).queryValue(QStringLiteral("n")), QStringLiteral("8"));
        QCOMPARE(fixture.netEase.searchRequests().value(0).queryValue(QStringLiteral("limit")), QStringLiteral("8"));
        QCOMPARE(fixture.aliasProvider.calls(), 1);
    }

    // An album of blanks is treated as no album, while the artwork address is trimmed and used.
    // The platform's date is in milliseconds, so 1000 becomes second 1.
    void blankAlbumAndArtworkGiveNone()
    {
        MusicPlatformTestService fixture;
        PlatformSong found = song(QStringLiteral("1"), QStringLiteral("晴天"), QStringLiteral("周杰伦"));
        found.album = QStringLiteral("  ");
        // For a NetEase song the artwork address is passed in this field, where the QQ Music songs
        // have an album id.
        found.albumMid = QStringLiteral(" http://p1.music.126.net/x.jpg\n");
        found.published = QStringLiteral("1000");
        fixture.netEase.addSong(found);
        const auto metadata = runTask(
            fixture.service->resolveSongMetadata(QStringLiteral("晴天"), QStringLiteral("周杰伦"), std::nullopt, std::nullopt));
        QCOMPARE(metadata, (MusicPlatformResolvedSongMetadata{std::nullopt, QStringLiteral("http://p1.music.126.net/x.jpg"),
                                                              Timestamp::fromUnixSeconds(1)}));
        QCOMPARE(fixture.iTunes.lookups().size(), 0);
    }

    // The lookups column counts the requests of one call. A row with 0 must stop before the
    // network; a row with 1 and no date sends the request but has its answer refused.
    void iTunesFillsAMissingDate_data()
    {
        QTest::addColumn<bool>("platformMatch");
        QTest::addColumn<bool>("platformDate");
        QTest::addColumn<QString>("appleMusicID"); // "-": none
        QTest::addColumn<QString>("iTunesDate");
        QTest::addColumn<int>("lookups");
        QTest::addColumn<QString>("date"); // "-": none
        QTest::addColumn<bool>("resolved");

        QTest::newRow("nothing matches, no id") << false << false << "-" << "2016-03-01T08:00:00Z" << 0 << "-" << false;
        // A date from iTunes is enough for a result, even without a match on the platforms. The id
        // is used without its blank and newline.
        QTest::newRow("nothing matches, iTunes dates it")
            << false << false << " 1440818839\n" << "2016-03-01T08:00:00Z" << 1 << "2016-03-01T08:00:00Z" << true;
        QTest::newRow("platform date wins") << true << true << "1440818839" << "2016-03-01T08:00:00Z" << 0
                                            << "2003-07-30T16:00:00Z" << true;
        QTest::newRow("blank id") << true << false << "   " << "2016-03-01T08:00:00Z" << 0 << "-" << true;
        // Only digits are accepted as an id. Put into the address as it is, this text would add a
        // second id item to the query.
        QTest::newRow("id that is no number") << true << false << "abc&id=1" << "2016-03-01T08:00:00Z" << 0 << "-"
                                              << true;
        // The same moment as in the other rows, but written with fractional seconds, which are not
        // parsed.
        QTest::newRow("fractional seconds") << true << false << "1440818839" << "2016-03-01T08:00:00.000Z" << 1 << "-"
                                            << true;
        QTest::newRow("no results") << true << false << "1440818839" << "" << 1 << "-" << true;
        // Years far outside the plausible range are dropped. Here the album still gives a result;
        // in the row for 2201 nothing else is known, so there is none.
        QTest::newRow("the year 1000") << true << false << "1440818839" << "1000-07-31T07:00:00Z" << 1 << "-" << true;
        QTest::newRow("the year 2201") << false << false << "1440818839" << "2201-01-01T00:00:00Z" << 1 << "-" << false;
        // The offset is applied and not just cut off: 16:00 at +08:00 is 08:00 in UTC.
        QTest::newRow("offset") << true << false << "1440818839" << "2016-03-01T16:00:00+08:00" << 1
                                << "2016-03-01T08:00:00Z" << true;
    }

    void iTunesFillsAMissingDate()
    {
        QFETCH(bool, platformMatch);
        QFETCH(bool, platformDate);
        QFETCH(QString, appleMusicID);
        QFETCH(QString, iTunesDate);
        MusicPlatformTestService fixture;
        if (platformMatch) {
            PlatformSong found = song(QStringLiteral("m"), QStringLiteral("晴天"), QStringLiteral("周杰伦"));
            found.album = QStringLiteral("叶惠美");
            found.albumMid = QStringLiteral("000MkMni19ClKG");
            if (platformDate)
                found.published = QStringLiteral("2003-07-31");
            fixture.qqMusic.addSong(found);
        }
        fixture.iTunes.setReleaseDate(QStringLiteral("1440818839"), iTunesDate);
        const std::optional<QString> id = appleMusicID == u"-" ? std::nullopt : std::optional(appleMusicID);

        const auto metadata =
            runTask(fixture.service->resolveSongMetadata(QStringLiteral("晴天"), QStringLiteral("周杰伦"), std::nullopt, id));
        // resolveReleaseDate gets the same arguments and must agree with the date above. It looks
        // the song up again, hence twice the lookups below.
        const auto releaseDate =
            runTask(fixture.service->resolveReleaseDate(QStringLiteral("晴天"), QStringLiteral("周杰伦"), std::nullopt, id));

        QFETCH(int, lookups);
        QFETCH(QString, date);
        QFETCH(bool, resolved);
        QCOMPARE(fixture.iTunes.lookups().size(), 2 * lookups);
        if (lookups > 0)
            QCOMPARE(fixture.iTunes.lookups().first().target, QByteArray("/lookup?id=1440818839&country=CN"));
        QCOMPARE(metadata.has_value(), resolved);
        const QString expected = date;
        QCOMPARE(metadata && metadata->releaseDate ? metadata->releaseDate->toIso8601() : QStringLiteral("-"), expected);
        QCOMPARE(releaseDate ? releaseDate->toIso8601() : QStringLiteral("-"), expected);
        if (metadata && platformMatch)
            QCOMPARE(metadata->albumName, QStringLiteral("叶惠美"));
        // A missing, malformed or implausible date is an ordinary outcome and logs no error. Only
        // a failed request does, as in unreachableITunes.
        QCOMPARE(fixture.categoryLog.messages(QtCriticalMsg), QStringList());
    }

    // A failed lookup costs only the date. The album from QQ Music must survive, and the failure
    // is logged once.
    void unreachableITunes()
    {
        MusicPlatformTestService fixture;
        PlatformSong found = song(QStringLiteral("m"), QStringLiteral("晴天"), QStringLiteral("周杰伦"));
        found.album = QStringLiteral("叶惠美");
        fixture.qqMusic.addSong(found);
        // Nothing listens at the iTunes address any more.
        MusicPlatformEndpoints endpoints = fixture.service->endpoints();
        {
            // The server lives only to the end of this block. Its address stays in the endpoints,
            // so the later request finds nobody there.
            FakeHttpServer gone;
            endpoints.iTunesLookup = gone.baseUrl();
        }
        // A second service is needed because the changed endpoints are passed at construction. It
        // shares the fixture's network and aliases and discards its own log lines; the errors
        // checked below come through the logging category instead.
        MusicPlatformService service(&fixture.network, fixture.aliasProvider, endpoints, [](const QString &) {},
                                     fixture.fixedClock);
        const auto metadata = runTask(
            service.resolveSongMetadata(QStringLiteral("晴天"), QStringLiteral("周杰伦"), std::nullopt, QStringLiteral("42")));
        QCOMPARE(metadata, (MusicPlatformResolvedSongMetadata{QStringLiteral("叶惠美"), std::nullopt, std::nullopt}));
        const QStringList errors = fixture.categoryLog.messages(QtCriticalMsg);
        QCOMPARE(errors.size(), 1);
        QVERIFY2(errors.first().startsWith(QStringLiteral("iTunes 日期拉取失败 - ")), qPrintable(errors.first()));
        // The blank inside the id makes it no number, so no request is sent. The unchanged count
        // of one error proves it, as a request would have failed and logged another.
        QCOMPARE(runTask(service.fetchReleaseDateFromiTunes(QStringLiteral("4 2"))), std::nullopt);
        QCOMPARE(fixture.categoryLog.messages(QtCriticalMsg).size(), 1);
    }
};

ORVANE_TEST_GUILESS_MAIN(TestMusicPlatformMetadata)
#include "tst_musicplatformmetadata.moc"
