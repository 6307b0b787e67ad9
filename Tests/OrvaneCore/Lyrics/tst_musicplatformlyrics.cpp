// Lyrics from the platforms: the two passes and their log, the downloads,
// and the ranking of candidates and hits.

#include "Support/MusicPlatformTestService.h"
#include "Support/RunTask.h"
#include "Support/TestMain.h"

#include "OrvaneCore/Lyrics/LyricCandidateRanking.h"

#include <QtTest>

using namespace TestSupport;
using namespace Qt::StringLiterals;

namespace {

// Stamps line i at 2 × i + 1 seconds, so the lines start at 1, 3, 5 seconds and so on. The
// division and the remainder by 60 split this into minutes and seconds: i = 30 gives 61 seconds
// and the stamp [01:01.00]. The leading title tag carries no time.
QString lrc(const QStringList &lines)
{
    QString text = QStringLiteral("[ti:晴天]\n");
    for (qsizetype i = 0; i < lines.size(); ++i)
        text += QStringLiteral("[%1:%2.00]")
                    .arg((2 * i + 1) / 60, 2, 10, QLatin1Char('0'))
                    .arg((2 * i + 1) % 60, 2, 10, QLatin1Char('0'))
                + lines.at(i) + u'\n';
    return text;
}

// Four timed lines at 1, 3, 5 and 7 seconds. The score of 23 quoted in betterHitWins belongs to
// this text, so a change here makes that sum stale.
const QString sunnyLyrics = lrc({QStringLiteral("故事的小黄花"), QStringLiteral("从出生那年就飘着"),
                                 QStringLiteral("童年的荡秋千"), QStringLiteral("随记忆一直晃到现在")});

// Songs have lyrics unless a test says otherwise. Passing QString() makes a song that the search
// still lists but whose download misses, which is how the tests drive the service into its second
// pass.
PlatformSong song(QString id, QString title, QString artist, QString lyrics = sunnyLyrics)
{
    PlatformSong song;
    song.id = std::move(id);
    song.title = std::move(title);
    song.artist = std::move(artist);
    song.lyrics = std::move(lyrics);
    return song;
}

// Builds a candidate without any server, for the tests that call LyricCandidateRanking directly.
// The playback id keeps its default; uniqueCandidates sets it where it matters.
MusicSearchCandidate candidate(MusicSearchPlatform platform, QString id, QString title, QString artist,
                               std::optional<QString> album = std::nullopt)
{
    MusicSearchCandidate candidate;
    candidate.platform = platform;
    candidate.id = std::move(id);
    candidate.title = std::move(title);
    candidate.artist = std::move(artist);
    candidate.album = std::move(album);
    return candidate;
}

// With no groups an artist has no second name, so each platform gets one keyword per pass. Tests
// that compare keywords or count log lines depend on this.
ArtistAliasRegistry noAliases()
{
    return StaticAliasProvider::groups({});
}

// The service's own lines, without those of the single requests.
QStringList flowLines(const QStringList &lines)
{
    QStringList kept;
    for (const QString &line : lines) {
        // These are compared as prefixes, so the time and the result that follow them don't
        // matter. The summary lines for the candidate search and the content download begin
        // differently and are kept.
        static const QStringList requestStages{QStringLiteral("QQ 搜索耗时"), QStringLiteral("网易云搜索耗时"),
                                               QStringLiteral("QQ 歌词拉取耗时"), QStringLiteral("网易云歌词拉取耗时")};
        const bool request = std::any_of(requestStages.cbegin(), requestStages.cend(), [&](const QString &stage) {
            return line.startsWith(QStringLiteral("MusicPlatformService: ") + stage);
        });
        if (!request)
            kept.append(line);
    }
    return kept;
}

// Reduces each request to its first query item, which for a QQ Music lyric request is the id it
// asks by. The order of the requests is kept, so the tests can check the order of the downloads
// too.
QStringList requestedValues(const QList<RecordedRequest> &requests)
{
    QStringList values;
    for (const RecordedRequest &request : requests) {
        // value(0) yields an empty pair for a request without a query. It then shows up as "=" in
        // a failed comparison instead of reading past the end of the list.
        const auto &[name, value] = request.queryItems.value(0);
        values.append(name + u'=' + value);
    }
    return values;
}

} // namespace

// Each test builds its own fixture or none, so no songs, requests or log lines carry over. The
// first tests run whole fetches against the fake platforms and look at the result, the requests
// and the log; those from metadataPriority on call the ranking and the query shortening directly,
// with scores worked out by hand. Whenever the strict pass finds no lyrics the fuzzy pass searches
// and downloads again, so a miss doubles the expected requests.
class TestMusicPlatformLyrics : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // 晴天日记 only contains the wanted title, so the strict pass drops it and the fuzzy pass takes
    // it. The log shows both steps: the search counts one NetEase result in each pass, but the
    // download step has 0 candidates in the first and 1 in the second.
    void strictMissThenFuzzyHit()
    {
        MusicPlatformTestService fixture(noAliases());
        fixture.netEase.addSong(song(QStringLiteral("501"), QStringLiteral("晴天日记"), QStringLiteral("周杰伦")));

        const auto result = runTask(fixture.service->fetchLyricsResult(QStringLiteral(" 晴天\n"), QStringLiteral("周杰伦")));
        QVERIFY(result);
        // A fuzzy hit returns the lyrics alone and names no source song, unlike the strict hits in
        // strictHitsNameTheirSong.
        QCOMPARE(*result, (LyricFetchResult{sunnyLyrics, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                            std::nullopt}));
        const QString prefix = QStringLiteral("MusicPlatformService: ");
        // The title is logged without the blank and the newline it was passed with. All times read
        // 0.000s, which allows whole lines to be compared.
        QCOMPARE(flowLines(fixture.lines()),
                 (QStringList{prefix + u"歌词流程开始: title='晴天', artist='周杰伦'"_s,
                              prefix + u"歌词候选搜索耗时: 0.000s, 匹配=严格匹配, QQ=0, 网易云=1"_s,
                              prefix + u"歌词内容拉取耗时: 0.000s, 候选=0, 命中=0"_s,
                              prefix + u"歌词匹配(严格匹配)耗时: 0.000s, 结果=未命中"_s,
                              prefix + u"歌词候选搜索耗时: 0.000s, 匹配=模糊匹配, QQ=0, 网易云=1"_s,
                              prefix + u"歌词内容拉取耗时: 0.000s, 候选=1, 命中=1"_s,
                              prefix + u"歌词匹配(模糊匹配)耗时: 0.000s, 结果=命中"_s, prefix + u"歌词总耗时: 0.000s"_s}));
        // Between them: the searches of both passes and the one download.
        QCOMPARE(fixture.lines().size(), 8 + 4 + 1);
        QVERIFY(fixture.lines().contains(prefix + u"网易云歌词拉取耗时: 0.000s, 结果=命中"_s));
        // Both passes share one refresh of the aliases.
        QCOMPARE(fixture.aliasProvider.calls(), 1);
        QVERIFY2(fixture.netEase.violations().isEmpty(), qPrintable(fixture.netEase.violations().join(u'\n')));
    }

    // A fetch replaces the registry of the service that ran it and of no other. The second service
    // is never used for a fetch, so it must still hold the built-in table after the first one has
    // refreshed.
    void servicesKeepTheirOwnAliases()
    {
        MusicPlatformTestService first(
            StaticAliasProvider::groups({{QStringLiteral("周杰伦"), QStringLiteral("Jay Chou")}}));
        MusicPlatformTestService second(noAliases());
        // Built without a request; the built-in table until the first refresh.
        QCOMPARE(first.service->aliasSnapshot().registry(), ArtistAliasRegistry::bundledFallback());
        QCOMPARE(first.aliasProvider.calls(), 0);
        QCOMPARE(first.qqMusic.http().requests().size() + first.netEase.http().requests().size(), 0);

        runTask(first.service->fetchLyricsResult(QStringLiteral("晴天"), QStringLiteral("周杰伦")));
        // Aliases are stored in compared form, lower case and without blanks, and the name asked
        // for is not among them: "Jay Chou" comes back as "jaychou".
        QCOMPARE(first.service->aliasSnapshot().aliases(QStringLiteral("周杰伦")), QStringList{QStringLiteral("jaychou")});
        QCOMPARE(second.service->aliasSnapshot().registry(), ArtistAliasRegistry::bundledFallback());
        QCOMPARE(second.aliasProvider.calls(), 0);
    }

    // The song fits exactly but has no lyrics, so the failure lies in the download and not in the
    // search. An empty strict download must still lead to the fuzzy pass.
    void bothPassesMiss()
    {
        MusicPlatformTestService fixture(noAliases());
        fixture.qqMusic.addSong(song(QStringLiteral("m1"), QStringLiteral("晴天"), QStringLiteral("周杰伦"), QString()));
        QCOMPARE(runTask(fixture.service->fetchLyrics(QStringLiteral("晴天"), QStringLiteral("周杰伦"))), std::nullopt);
        const QStringList lines = flowLines(fixture.lines());
        // The total time is logged last even when nothing was found, after the line that reports
        // the miss.
        QCOMPARE(lines.mid(lines.size() - 2),
                 (QStringList{QStringLiteral("MusicPlatformService: 所有渠道均未匹配到歌词"),
                              QStringLiteral("MusicPlatformService: 歌词总耗时: 0.000s")}));
        QCOMPARE(fixture.timingLines(QStringLiteral("QQ 歌词拉取")).value(0),
                 QStringLiteral("MusicPlatformService: QQ 歌词拉取耗时: 0.000s, 结果=未命中"));
        // Each pass searches again.
        QCOMPARE(fixture.qqMusic.searchedKeywords(), (QStringList{QStringLiteral("晴天 周杰伦"), QStringLiteral("晴天 周杰伦")}));
    }

    void strictHitsNameTheirSong_data()
    {
        QTest::addColumn<bool>("onNetEase");
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("hasSource");
        QTest::newRow("netease") << true << "186016" << true;
        QTest::newRow("qq mid") << false << "0039MnYb0qxYhV" << true;
        // A mid of 0 counts as missing, also with blanks around it. The lyrics still arrive, but
        // there is no mid to refer to, so the source stays empty.
        QTest::newRow("qq without mid") << false << " 0 " << false;
    }

    // The cast to FakeMusicPlatform gives both branches of the conditional the same type, so one
    // line can add the song to either server.
    void strictHitsNameTheirSong()
    {
        QFETCH(bool, onNetEase);
        QFETCH(QString, id);
        QFETCH(bool, hasSource);
        MusicPlatformTestService fixture(noAliases());
        PlatformSong found = song(id, QStringLiteral("晴天"), QStringLiteral("周杰伦"));
        // A second id that must not end up in the source: the reference holds the mid, and without
        // a usable mid there is no reference at all.
        found.numericID = QStringLiteral("97773");
        (onNetEase ? static_cast<FakeMusicPlatform &>(fixture.netEase) : fixture.qqMusic).addSong(found);

        const auto result = runTask(fixture.service->fetchLyricsResult(QStringLiteral("晴天"), QStringLiteral("周杰伦")));
        QVERIFY(result);
        QCOMPARE(result->lyrics, sunnyLyrics);
        const LyricSourceReference expected{onNetEase ? LyricPlatform::netEase : LyricPlatform::qqMusic, id};
        QCOMPARE(result->source, hasSource ? std::optional(expected) : std::nullopt);
    }

    // The mid is asked first and the numeric id only when the mid is unusable or has no lyrics.
    // The column lists the requests of the strict pass in order.
    void qqLyricRequests_data()
    {
        QTest::addColumn<QString>("mid");
        QTest::addColumn<QString>("numericID");
        QTest::addColumn<bool>("midHasLyrics");
        QTest::addColumn<QStringList>("requests");
        QTest::newRow("mid answers") << u"m1"_s << u"101"_s << true << QStringList{u"songmid=m1"_s};
        QTest::newRow("mid misses, then musicid") << u"m1"_s << u"101"_s << false << QStringList{u"songmid=m1"_s, u"musicid=101"_s};
        QTest::newRow("id 0") << u"0"_s << u"101"_s << true << QStringList{u"musicid=101"_s};
        QTest::newRow("empty mid") << u""_s << u"101"_s << true << QStringList{u"musicid=101"_s};
        // Unencoded, this mid would reach the server as songmid=a and a separate item b=c. The
        // empty numeric id rules out a hit by the other way.
        QTest::newRow("mid encoded") << u"a&b=c"_s << u""_s << true << QStringList{u"songmid=a&b=c"_s};
        QTest::newRow("neither") << "0" << "" << true << QStringList{};
    }

    void qqLyricRequests()
    {
        QFETCH(QString, mid);
        QFETCH(QString, numericID);
        QFETCH(bool, midHasLyrics);
        MusicPlatformTestService fixture(noAliases());
        PlatformSong found = song(mid, QStringLiteral("晴天"), QStringLiteral("周杰伦"), midHasLyrics ? sunnyLyrics : QString());
        found.numericID = numericID;
        // Set in each row, so that the musicid request can succeed when the mid has no lyrics.
        found.numericLyrics = sunnyLyrics;
        fixture.qqMusic.addSong(found);

        const auto lyrics = runTask(fixture.service->fetchLyrics(QStringLiteral("晴天"), QStringLiteral("周杰伦")));
        QFETCH(QStringList, requests);
        // No request means no usable id, and then the song can't give lyrics although the server
        // has them.
        QCOMPARE(lyrics, requests.isEmpty() ? std::nullopt : std::optional(sunnyLyrics));
        // A miss repeats the requests in the fuzzy pass.
        QCOMPARE(requestedValues(fixture.qqMusic.lyricRequests()).mid(0, requests.size()), requests);
        // With an empty list the comparison above is mid(0, 0) against nothing and passes whatever
        // was sent, so this row needs its own count.
        if (requests.isEmpty())
            QCOMPARE(fixture.qqMusic.lyricRequests().size(), 0);
        QVERIFY2(fixture.qqMusic.violations().isEmpty(), qPrintable(fixture.qqMusic.violations().join(u'\n')));
    }

    // Five songs fit, but a pass downloads at most four. Compared as text the ids run m2, m30, m4,
    // m5, because the character 3 comes before 4; compared as numbers, 30 would be last.
    void fourCandidatesAtMostInRankOrder()
    {
        MusicPlatformTestService fixture(noAliases());
        // Equal priority on QQ Music: the smaller id (as text) goes first.
        for (const QString &id : {QStringLiteral("m5"), QStringLiteral("m30"), QStringLiteral("m4"), QStringLiteral("m2")})
            fixture.qqMusic.addSong(song(id, QStringLiteral("晴天"), QStringLiteral("周杰伦"), QString()));
        // A DJ version ranks last although it has lyrics.
        PlatformSong remix = song(QStringLiteral("m1"), QStringLiteral("晴天"), QStringLiteral("周杰伦"));
        // The DJ mark goes in through the extra fields while song.title stays plain. By its id m1
        // this entry would go first, so its absence from the four shows that priority is compared
        // before the id.
        remix.extra.insert(QStringLiteral("title"), QStringLiteral("晴天 (DJ)"));
        fixture.qqMusic.addSong(remix);

        runTask(fixture.service->fetchLyricsResult(QStringLiteral("晴天"), QStringLiteral("周杰伦")));
        QCOMPARE(requestedValues(fixture.qqMusic.lyricRequests()).mid(0, 4),
                 (QStringList{u"songmid=m2"_s, u"songmid=m30"_s, u"songmid=m4"_s, u"songmid=m5"_s}));
        // value(0) is the line of the strict pass. None of the four has lyrics, so the fuzzy pass
        // adds a second such line.
        QCOMPARE(fixture.timingLines(QStringLiteral("歌词内容拉取")).value(0),
                 QStringLiteral("MusicPlatformService: 歌词内容拉取耗时: 0.000s, 候选=4, 命中=0"));
    }

    // The platforms' hits are compared by priority × 10 + quality. Here that is 4905 against 4823,
    // so ten points of priority outweigh 18 points of quality.
    void betterHitWins()
    {
        MusicPlatformTestService fixture(noAliases());
        // The QQ Music entry ranks first, the NetEase one has the fuller lyrics.
        PlatformSong qq = song(QStringLiteral("m1"), QStringLiteral("晴天"), QStringLiteral("周杰伦"),
                               QStringLiteral("[00:01.00]故事的小黄花"));
        // An album named like the title is worth 12 points, which lifts this entry to 400 + 70 +
        // 12 + 8 = 490.
        qq.album = QStringLiteral("晴天");
        fixture.qqMusic.addSong(qq);
        fixture.netEase.addSong(song(QStringLiteral("77"), QStringLiteral("晴天"), QStringLiteral("周杰伦")));
        const auto result = runTask(fixture.service->fetchLyricsResult(QStringLiteral("晴天"), QStringLiteral("周杰伦")));
        QVERIFY(result);
        // 490 × 10 + 5 against 480 × 10 + 23: the metadata outweighs the
        // fuller lyrics.
        QCOMPARE(result->source, (LyricSourceReference{LyricPlatform::qqMusic, QStringLiteral("m1")}));
    }

    // The name as passed is searched first, then each alias in its compared form. No song is
    // added, so both passes miss and each platform sees the three keywords twice.
    void aliasQueries()
    {
        MusicPlatformTestService fixture(StaticAliasProvider::groups(
            {{QStringLiteral("周杰伦"), QStringLiteral("Jay Chou"), QStringLiteral("周董")}}));
        runTask(fixture.service->fetchLyricsResult(QStringLiteral("晴天"), QStringLiteral("周杰伦")));
        const QStringList pass{QStringLiteral("晴天 周杰伦"), QStringLiteral("晴天 jaychou"), QStringLiteral("晴天 周董")};
        QCOMPARE(fixture.qqMusic.searchedKeywords(), pass + pass);
        QCOMPARE(fixture.netEase.searchedKeywords(), pass + pass);
    }

    // The query decides which kind of recording is wanted: a studio title rejects live versions, a
    // live title rejects the studio one. An album such as 演唱会 makes a song live even when its
    // title is plain.
    void livenessAndInstrumentalFilters_data()
    {
        QTest::addColumn<QString>("queryTitle");
        QTest::addColumn<QStringList>("fetched");
        QTest::newRow("studio query") << "晴天" << QStringList{u"songmid=studio"_s};
        QTest::newRow("live query") << "晴天 (Live)"
                                    << QStringList{u"songmid=livealbum"_s, u"songmid=livetitle"_s};
    }

    void livenessAndInstrumentalFilters()
    {
        QFETCH(QString, queryTitle);
        MusicPlatformTestService fixture(noAliases());
        fixture.qqMusic.addSong(song(QStringLiteral("studio"), QStringLiteral("晴天"), QStringLiteral("周杰伦"), QString()));
        fixture.qqMusic.addSong(song(QStringLiteral("livetitle"), QStringLiteral("晴天 (Live)"), QStringLiteral("周杰伦"), QString()));
        PlatformSong liveAlbum = song(QStringLiteral("livealbum"), QStringLiteral("晴天"), QStringLiteral("周杰伦"), QString());
        liveAlbum.album = QStringLiteral("2004 无与伦比演唱会");
        fixture.qqMusic.addSong(liveAlbum);
        // The only entry with lyrics. If the instrumental filter let it through, it would be
        // downloaded and could end the search with a hit.
        fixture.qqMusic.addSong(song(QStringLiteral("karaoke"), QStringLiteral("晴天 (伴奏)"), QStringLiteral("周杰伦")));

        runTask(fixture.service->fetchLyricsResult(queryTitle, QStringLiteral("周杰伦")));
        QFETCH(QStringList, fetched);
        QCOMPARE(requestedValues(fixture.qqMusic.lyricRequests()).mid(0, fetched.size()), fetched);
        // None of the wanted songs has lyrics, so both passes run. Exactly twice the list, 2
        // requests for the studio query and 4 for the live one, proves that the filters hold in
        // the fuzzy pass too.
        QCOMPARE(fixture.qqMusic.lyricRequests().size(), 2 * fetched.size());
    }

    // The expected values are sums of parts: a title part, an artist part, then small additions
    // and deductions. The strictness is passed as a number, 0 for strict, 1 for title only and 2
    // for fuzzy, so the order of MatchStrictness matters here.
    void metadataPriority_data()
    {
        QTest::addColumn<MusicSearchCandidate>("candidate");
        QTest::addColumn<int>("strictness");
        QTest::addColumn<int>("priority");
        const auto netEase = MusicSearchPlatform::netEase;
        const auto qq = MusicSearchPlatform::qqMusic;
        // 400 for the title, 70 for the artist, 8 for a recording that isn't live and 2 for
        // NetEase. The same song costs 200 points in the fuzzy row below.
        QTest::newRow("same song on NetEase") << candidate(netEase, u"1"_s, u"晴天"_s, u"周杰伦"_s) << 0 << 480;
        QTest::newRow("fuzzy") << candidate(netEase, u"1"_s, u"晴天"_s, u"周杰伦"_s) << 2 << 280;
        QTest::newRow("title only") << candidate(qq, u"1"_s, u"晴天"_s, u"周杰伦"_s) << 1 << 378;
        // The long subtitle adds 35 to the 478 of the plain song. The next two rows lose this
        // bonus, one through the character 版 and one because five characters are too few.
        QTest::newRow("meaningful subtitle") << candidate(qq, u"1"_s, u"晴天（献给远方的你的歌）"_s, u"周杰伦"_s) << 0 << 513;
        QTest::newRow("subtitle with 版") << candidate(qq, u"1"_s, u"晴天（献给远方的你的版本）"_s, u"周杰伦"_s) << 0 << 478;
        QTest::newRow("five-character subtitle") << candidate(qq, u"1"_s, u"晴天（献给远方的）"_s, u"周杰伦"_s) << 0 << 478;
        QTest::newRow("alias pair, artist 45") << candidate(netEase, u"1"_s, u"晴天"_s, u"陈小春"_s) << 0 << 400 + 45 + 8 + 2;
        QTest::newRow("album is the title") << candidate(qq, u"1"_s, u"晴天2"_s, u"周杰伦"_s, u"晴天"_s) << 0 << 340 + 70 + 12 + 8;
        QTest::newRow("album holds the title") << candidate(qq, u"1"_s, u"晴天"_s, u"周杰伦"_s, u"晴天日记"_s) << 0 << 400 + 70 + 4 + 8;
        QTest::newRow("derivative") << candidate(qq, u"1"_s, u"晴天 Adjusted"_s, u"周杰伦"_s) << 0 << 340 + 70 - 30 + 8;
        // A live album costs 30 points and also the 8 that the other rows get, so it ends at 440
        // against 478 for the plain song. The derivative above loses only the 30.
        QTest::newRow("live album") << candidate(qq, u"1"_s, u"晴天"_s, u"周杰伦"_s, u"2004 无与伦比演唱会"_s) << 0 << 400 + 70 - 30;
        QTest::newRow("other title, other artist") << candidate(qq, u"1"_s, u"稻香"_s, u"五月天"_s) << 0 << 300 + 8;
    }

    void metadataPriority()
    {
        QFETCH(MusicSearchCandidate, candidate);
        QFETCH(int, strictness);
        const auto snapshot = std::make_shared<ArtistAliasRegistrySnapshot>(noAliases());
        const SongTextMatcher matcher(snapshot);
        // The row with 45 artist points needs a query that names two artists, of which the
        // candidate has one. The other rows share a single artist.
        const QString artist = candidate.artist == u"陈小春" ? QStringLiteral("陈小春, Jordan Chan") : QStringLiteral("周杰伦");
        QTEST(LyricCandidateRanking::lyricCandidateMetadataPriority(matcher, QStringLiteral("晴天"), artist, candidate,
                                                                    MatchStrictness(strictness)),
              "priority");
    }

    // Both sums are 465. The QQ Music entry gains on the album, the NetEase one on the artists and
    // the platform, and NetEase must come first although it is listed second.
    void equalPriorityPutsNetEaseFirst()
    {
        const auto snapshot = std::make_shared<ArtistAliasRegistrySnapshot>(noAliases());
        const SongTextMatcher matcher(snapshot);
        const LyricCandidateRanking::Query query(QStringLiteral("晴天"), QStringLiteral("甲, 乙, 丙"));
        // 400 + 45 + 12 + 8 against 400 + 51 + 4 + 8 + 2.
        const QList<MusicSearchCandidate> candidates{
            candidate(MusicSearchPlatform::qqMusic, u"q"_s, u"晴天"_s, u"甲, 乙, 丁, 戊"_s, u"晴天"_s),
            candidate(MusicSearchPlatform::netEase, u"n"_s, u"晴天"_s, u"甲, 乙"_s, u"晴天集"_s)};
        const auto ranked = LyricCandidateRanking::rankedCandidates(matcher, query, candidates, MatchStrictness::strict);
        QCOMPARE(ranked.size(), 2);
        // Guards the premise: if the weights change and the scores drift apart, this fails before
        // the order is blamed.
        QCOMPARE(ranked.at(0).second, ranked.at(1).second);
        QCOMPARE(ranked.at(0).first.id, QStringLiteral("n"));
    }

    void contentQuality_data()
    {
        QTest::addColumn<QString>("lyrics");
        QTest::addColumn<int>("quality");
        QStringList hundred;
        // i % 40 gives 100 lines with only 40 different texts, so repeated lines are part of the
        // score. The expected sum is 240 + 50 + 80 - 20 = 350.
        for (int i = 0; i < 100; ++i)
            hundred.append(QStringLiteral("ab%1").arg(i % 40, 2, 10, QLatin1Char('0')));
        QTest::newRow("100 timed lines") << lrc(hundred) << 3 * 80 + 50 + 2 * 40 - 20;
        // Plain text earns one point per ten characters, rounded down: 205 give 20 and the 95 of
        // the next row give 9.
        QTest::newRow("205 plain characters") << QString(205, u'词') << 20;
        QTest::newRow("95 plain characters") << QString(95, u'词') << 9;
        QTest::newRow("empty") << QString() << 0;
        // Two timed lines give 3 points each. Punctuation alone adds nothing for the words.
        QTest::newRow("timed lines without words") << QStringLiteral("[00:01.00]...\n[00:02.00]!!") << 6;
    }

    void contentQuality()
    {
        QFETCH(QString, lyrics);
        QTEST(LyricCandidateRanking::lyricContentQualityScore(lyrics), "quality");
    }

    // The order is decided by priority × 10 + quality, then by quality, then NetEase before QQ
    // Music, then the id as text. Each tie row gives the second hit the advantage in a later step,
    // so the steps can't be swapped unnoticed.
    void hitOrder_data()
    {
        QTest::addColumn<int>("firstPriority");
        QTest::addColumn<int>("firstQuality");
        QTest::addColumn<bool>("firstOnNetEase");
        QTest::addColumn<QString>("firstID");
        QTest::addColumn<int>("secondPriority");
        QTest::addColumn<int>("secondQuality");
        QTest::addColumn<bool>("secondOnNetEase");
        QTest::addColumn<QString>("secondID");
        QTest::addColumn<bool>("firstIsBetter");
        // 30 × 10 + 5 = 305 loses to 31 × 10 = 310.
        QTest::newRow("sum decides") << 30 << 5 << true << "1" << 31 << 0 << false << "2" << false;
        QTest::newRow("4800 over 4795") << 480 << 0 << false << "2" << 479 << 5 << true << "1" << true;
        // Both sums are 310. The first hit wins by its quality of 10, although it is on QQ Music
        // and has the larger id.
        QTest::newRow("equal sums, quality") << 30 << 10 << false << "2" << 31 << 0 << true << "1" << true;
        QTest::newRow("equal, NetEase") << 30 << 10 << true << "9" << 30 << 10 << false << "1" << true;
        QTest::newRow("same platform, id as text") << 30 << 10 << false << "100" << 30 << 10 << false << "99" << true;
        // A hit is not better than itself. Sorting needs such a strict order.
        QTest::newRow("same hit") << 30 << 10 << false << "1" << 30 << 10 << false << "1" << false;
    }

    void hitOrder()
    {
        QFETCH(int, firstPriority);
        QFETCH(int, firstQuality);
        QFETCH(bool, firstOnNetEase);
        QFETCH(QString, firstID);
        QFETCH(int, secondPriority);
        QFETCH(int, secondQuality);
        QFETCH(bool, secondOnNetEase);
        QFETCH(QString, secondID);
        const auto platform = [](bool netEase) { return netEase ? MusicSearchPlatform::netEase : MusicSearchPlatform::qqMusic; };
        const LyricsSearchHit a{candidate(platform(firstOnNetEase), firstID, u"A"_s, u"B"_s), u"x"_s, firstPriority, firstQuality};
        const LyricsSearchHit b{candidate(platform(secondOnNetEase), secondID, u"A"_s, u"B"_s), u"x"_s, secondPriority,
                                secondQuality};
        QTEST(LyricCandidateRanking::isBetterLyricsHit(a, b), "firstIsBetter");
        // Different hits must be ordered one way and not the other. The same hit is left out
        // because both directions are false for it.
        if (!(firstID == secondID && firstOnNetEase == secondOnNetEase))
            QCOMPARE(LyricCandidateRanking::isBetterLyricsHit(b, a), !LyricCandidateRanking::isBetterLyricsHit(a, b));
    }

    // A usable mid identifies a song; a mid of 0 falls back to the number. A and B therefore both
    // stay (11 and 12), C goes as a repeat of A once its blank is trimmed, and E goes as a repeat
    // of D although the numbers differ. F stays because the same id on another platform is another
    // song. Of equal entries the first is kept.
    void uniqueCandidates()
    {
        const auto qq = MusicSearchPlatform::qqMusic;
        auto withNumber = [](MusicSearchCandidate candidate, std::optional<QString> number) {
            candidate.playbackID = std::move(number);
            return candidate;
        };
        const QList<MusicSearchCandidate> input{
            withNumber(candidate(qq, u"0"_s, u"A"_s, u"x"_s), u"11"_s), withNumber(candidate(qq, u"0"_s, u"B"_s, u"x"_s), u"12"_s),
            withNumber(candidate(qq, u" 0"_s, u"C"_s, u"x"_s), u"11"_s), withNumber(candidate(qq, u"m"_s, u"D"_s, u"x"_s), u"13"_s),
            withNumber(candidate(qq, u"m"_s, u"E"_s, u"x"_s), u"14"_s), candidate(MusicSearchPlatform::netEase, u"m"_s, u"F"_s, u"x"_s)};
        QStringList titles;
        for (const MusicSearchCandidate &kept : LyricCandidateRanking::uniqueLyricsCandidates(input))
            titles.append(kept.title);
        QCOMPARE(titles, (QStringList{u"A"_s, u"B"_s, u"D"_s, u"F"_s}));
    }

    // Text with many words is cut to its first eight, and a long run without blanks to 18
    // characters. The rows with exactly eight words and exactly 18 characters pin these limits.
    void compactLyricQuery_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("query");
        QTest::newRow("twelve words") << "a b c d e f g h i j k l" << "a b c d e f g h";
        QTest::newRow("eight words") << " a  b\tc d e f g h " << "a b c d e f g h";
        QTest::newRow("one long line") << QString(30, u'风') << QString(18, u'风');
        QTest::newRow("eighteen characters") << QString(18, u'风') << QString(18, u'风');
        // Blanks alone hold no words to join, so the text comes back as it was rather than empty.
        QTest::newRow("blanks") << " \t " << " \t ";
        QTest::newRow("two words") << "故事的 小黄花" << "故事的 小黄花";
    }

    void compactLyricQuery()
    {
        QFETCH(QString, text);
        QTEST(MusicPlatformService::compactLyricQuery(text), "query");
    }
};

// The moc file is included below because the class with Q_OBJECT is defined in this source file
// and has no header.
ORVANE_TEST_GUILESS_MAIN(TestMusicPlatformLyrics)
#include "tst_musicplatformlyrics.moc"
