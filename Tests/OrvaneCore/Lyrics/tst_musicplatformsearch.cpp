// The QQ Music and NetEase Cloud Music searches: requests, answers, the
// availability rules and every failure row.

#include "Support/CategoryLog.h"
#include "Support/MusicPlatformTestService.h"
#include "Support/RunTask.h"
#include "Support/TestMain.h"

#include "OrvaneCore/Lyrics/NetEaseSearchResolver.h"
#include "OrvaneCore/Lyrics/PlatformJson.h"
#include "OrvaneCore/Lyrics/QQMusicSearch.h"

#include <QJsonDocument>
#include <QtTest>

#include <ctime>
#include <limits>

using namespace TestSupport;
using namespace Qt::StringLiterals;
using Availability = MusicPlatformPlaybackAvailability;

namespace {

// Marks an absent value in the data tables. It has to differ from the empty string, because
// several rows check that an empty id or album is kept as a present value.
const QString none = QStringLiteral("-");

// Only a missing value becomes "-"; a present but empty string stays empty, so the two cases
// cannot be confused in a comparison.
QString orNone(const std::optional<QString> &text)
{
    return text.value_or(none);
}

// Dates are compared as ISO text in UTC, which makes a shift caused by the time zone visible in
// the failure message.
QString dateText(const std::optional<Timestamp> &date)
{
    return date ? date->toIso8601() : none;
}

// Text that is not a JSON object gives an empty object and no error, so a typing mistake in a
// table row shows up as a skipped entry.
QJsonObject object(const QByteArray &json)
{
    return QJsonDocument::fromJson(json).object();
}

} // namespace

// The tests work at three levels. Some hand JSON straight to the QQ Music and NetEase parsers,
// some run whole searches of the service against the fake servers and check requests, results and
// log lines, and the rest call small helpers for numbers, scores and timing text. The table-driven
// ones take their rows from the function of the same name ending in _data.
class TestMusicPlatformSearch : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs this once before the first test function, so the zone is in place before any
    // date is parsed.
    void initTestCase()
    {
        // QQ Music dates are days at local midnight.
        qputenv("TZ", "Asia/Shanghai");
        // Setting the variable alone does not make the C library re-read it; without this call
        // local midnight could still be taken in the machine's own zone and the expected 16:00:00Z
        // times would fail.
        tzset();
    }

    // The keyword is full of characters with a meaning in a URL: an unescaped & would end the
    // parameter, + could be read as a space, # would start the fragment and % would start an
    // escape.
    void keywordsReachBothPlatformsExactly()
    {
        MusicPlatformTestService fixture;
        const QString keyword = QStringLiteral("A&B=C+D #1 晴天 100%");
        // The count comes before the page: 7 must arrive as n and 2 as p.
        runTask(fixture.service->searchQQSongs(keyword, 7, 2));
        runTask(fixture.service->searchNetEaseSongs(keyword, 9));

        QCOMPARE(fixture.qqMusic.searchedKeywords(), QStringList{keyword});
        QCOMPARE(fixture.netEase.searchedKeywords(), QStringList{keyword});
        const RecordedRequest qq = fixture.qqMusic.searchRequests().value(0);
        QCOMPARE(qq.queryValue(QStringLiteral("p")), QStringLiteral("2"));
        QCOMPARE(qq.queryValue(QStringLiteral("n")), QStringLiteral("7"));
        // The raw query is checked as well, because a decoded value does not show how it was
        // escaped. A space has to be sent as %20 and a plus sign as %2B.
        QVERIFY2(qq.rawQuery.contains("w=A%26B%3DC%2BD%20%231%20"), qq.rawQuery.constData());
        QCOMPARE(fixture.netEase.searchRequests().value(0).queryValue(QStringLiteral("limit")), QStringLiteral("9"));
        QVERIFY2(fixture.qqMusic.violations().isEmpty(), qPrintable(fixture.qqMusic.violations().join(u'\n')));
        QVERIFY2(fixture.netEase.violations().isEmpty(), qPrintable(fixture.netEase.violations().join(u'\n')));
    }

    // One QQ Music song uses the current answer form and one the older form, and both must come
    // out as the same kind of candidate. The NetEase song has no separate numeric id, so its
    // playbackID stays empty.
    void searchesReadBothAnswerShapes()
    {
        MusicPlatformTestService fixture;
        fixture.qqMusic.addSong(PlatformSong{QStringLiteral("0039MnYb0qxYhV"), QStringLiteral("97773"),
                                             QStringLiteral("晴天"), QStringLiteral("周杰伦"), QStringLiteral("叶惠美"),
                                             QStringLiteral("000MkMni19ClKG"), QStringLiteral("2003-07-31")});
        // This song also covers the sparse cases: two artists, no album mid and a date that is
        // only a year. They become artists joined by a space, no artwork link and the first day of
        // that year.
        PlatformSong older{QStringLiteral("001Lr98T0yEWAk"), QStringLiteral("102065756"), QStringLiteral("晴天 (Live)"),
                           QStringLiteral("周杰伦 / 五月天"), QStringLiteral("地表最强"), QString(), QStringLiteral("2003")};
        older.olderQQForm = true;
        fixture.qqMusic.addSong(older);
        fixture.netEase.addSong(PlatformSong{QStringLiteral("186016"), QString(), QStringLiteral("晴天"),
                                             QStringLiteral("周杰伦"), QStringLiteral("叶惠美"),
                                             QStringLiteral("http://p1.music.126.net/cover.jpg"),
                                             QStringLiteral("1059580800000")});

        const auto qq = runTask(fixture.service->searchQQSongs(QStringLiteral("晴天 周杰伦"), 5, 1));
        QCOMPARE(qq.size(), 2);
        // Comparing the whole candidate covers every field at once. The artwork link is built from
        // the album mid, and midnight of 2003-07-31 in Shanghai, eight hours ahead of UTC, is
        // 16:00 UTC on the day before.
        QCOMPARE(qq.at(0), (MusicSearchCandidate{MusicSearchPlatform::qqMusic, QStringLiteral("0039MnYb0qxYhV"),
                                                 QStringLiteral("97773"), QStringLiteral("晴天"), QStringLiteral("周杰伦"),
                                                 QStringLiteral("叶惠美"),
                                                 QStringLiteral("https://covers.test/music/photo_new/"
                                                                "T002R300x300M000000MkMni19ClKG.jpg?max_age=2592000"),
                                                 Timestamp::fromIso8601(QStringLiteral("2003-07-30T16:00:00Z")),
                                                 Availability::playable}));
        QCOMPARE(qq.at(1).id, QStringLiteral("001Lr98T0yEWAk"));
        QCOMPARE(qq.at(1).playbackID, QStringLiteral("102065756"));
        QCOMPARE(qq.at(1).artist, QStringLiteral("周杰伦 五月天"));
        QCOMPARE(qq.at(1).album, QStringLiteral("地表最强"));
        QCOMPARE(qq.at(1).artworkURL, std::nullopt);
        // "2003" is read as 1 January 2003, local midnight, which is still 31 December 2002 in
        // UTC.
        QCOMPARE(dateText(qq.at(1).releaseDate), QStringLiteral("2002-12-31T16:00:00Z"));

        const auto netEase = runTask(fixture.service->searchNetEaseSongs(QStringLiteral("晴天 周杰伦"), 5));
        QCOMPARE(netEase.size(), 1);
        // NetEase sends the release time in milliseconds, so 1059580800000 becomes 1059580800
        // seconds, with no time zone applied.
        QCOMPARE(netEase.at(0), (MusicSearchCandidate{MusicSearchPlatform::netEase, QStringLiteral("186016"),
                                                      std::nullopt, QStringLiteral("晴天"), QStringLiteral("周杰伦"),
                                                      QStringLiteral("叶惠美"),
                                                      QStringLiteral("http://p1.music.126.net/cover.jpg"),
                                                      Timestamp::fromUnixSeconds(1059580800), Availability::playable}));
        // Each search writes one timing line, and the number in it is the size of the returned
        // list.
        QCOMPARE(fixture.timingLines(QStringLiteral("QQ 搜索")),
                 QStringList{QStringLiteral("MusicPlatformService: QQ 搜索耗时: 0.000s, 结果=2")});
        QCOMPARE(fixture.timingLines(QStringLiteral("网易云搜索")),
                 QStringList{QStringLiteral("MusicPlatformService: 网易云搜索耗时: 0.000s, 结果=1")});
    }

    // Each row is one entry of a QQ Music answer with the candidate expected from it. Rows whose
    // id is "-" expect the entry to be skipped; their other columns only fill the table and are
    // not compared.
    void qqEntries_data()
    {
        QTest::addColumn<QByteArray>("entry");
        QTest::addColumn<QString>("id");          // "-": skipped
        QTest::addColumn<QString>("playbackID");  // "-": none
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("album");       // "-": none
        QTest::addColumn<QString>("artwork");     // "-": none
        QTest::addColumn<QString>("date");        // "-": none
        QTest::addColumn<int>("availability");

        // A mid that is present but empty does not drop the entry, since the numeric id can still
        // be used for desktop playback. The look-up by mid leaves such an entry out later.
        QTest::newRow("empty mid kept") << QByteArray(R"({"mid":"","title":"A","id":5})") << QString() << "5"
                                        << "A" << none << none << none << int(Availability::playable);
        // The older keys songmid, songname and songid stand in for mid, title and id. The title is
        // trimmed, and an id sent as text is accepted.
        QTest::newRow("songmid only") << QByteArray(R"({"songmid":"m1","songname":" B ","songid":"77"})") << "m1"
                                      << "77" << "B" << none << none << none << int(Availability::playable);
        // A numeric id alone is not enough: without mid or songmid the entry is skipped.
        QTest::newRow("no id") << QByteArray(R"({"title":"A","id":5})") << none << none << "" << none << none
                               << none << 0;
        // The title is trimmed before the check, so one made only of white space counts as
        // missing.
        QTest::newRow("blank title") << QByteArray(R"({"mid":"m","title":" \n "})") << none << none << "" << none
                                     << none << none << 0;
        // The album object's title wins over albumname. The slash in the mid is escaped as %2F,
        // otherwise it would split the file name in the artwork path.
        QTest::newRow("album title, mid encoded")
            << QByteArray(R"({"mid":"m","title":"A","album":{"title":" T ","mid":"a/b"},"albumname":"X"})") << "m"
            << none << "A" << "T" << "https://covers.test/music/photo_new/T002R300x300M000a%2Fb.jpg?max_age=2592000"
            << none << int(Availability::playable);
        // An album object without a title falls back to albumname, and an empty album mid gives no
        // artwork link where it would otherwise give a broken one.
        QTest::newRow("albumname when album has no name")
            << QByteArray(R"({"mid":"m","title":"A","album":{"mid":""},"albumname":"X"})") << "m" << none << "A"
            << "X" << none << none << int(Availability::playable);
        // An empty albumname is a present value and is passed on as an empty string, unlike the
        // rows where the key is absent.
        QTest::newRow("empty album name stays") << QByteArray(R"({"mid":"m","title":"A","albumname":""})") << "m"
                                                << none << "A" << "" << none << none << int(Availability::playable);
        QTest::newRow("year only") << QByteArray(R"({"mid":"m","title":"A","time_public":"2016"})") << "m" << none
                                   << "A" << none << none << "2015-12-31T16:00:00Z" << int(Availability::playable);
        QTest::newRow("day") << QByteArray(R"({"mid":"m","title":"A","time_public":"2016-03-01"})") << "m" << none
                             << "A" << none << none << "2016-02-29T16:00:00Z" << int(Availability::playable);
        // This row and the two after it pin the range of plausible years: 1000 is too early, the
        // last day of 2200 is still accepted and 2201 is too late. The song itself is kept in each
        // case, only without a date.
        QTest::newRow("the year 1000") << QByteArray(R"({"mid":"m","title":"A","time_public":"1000-07-31"})") << "m"
                                       << none << "A" << none << none << none << int(Availability::playable);
        QTest::newRow("the last day of 2200") << QByteArray(R"({"mid":"m","title":"A","time_public":"2200-12-31"})")
                                              << "m" << none << "A" << none << none << "2200-12-30T16:00:00Z"
                                              << int(Availability::playable);
        QTest::newRow("a day of 2201") << QByteArray(R"({"mid":"m","title":"A","time_public":"2201-07-31"})") << "m"
                                       << none << "A" << none << none << none << int(Availability::playable);
        QTest::newRow("empty date") << QByteArray(R"({"mid":"m","title":"A","time_public":""})") << "m" << none
                                    << "A" << none << none << none << int(Availability::playable);
        QTest::newRow("unreadable date") << QByteArray(R"({"mid":"m","title":"A","time_public":"March"})") << "m"
                                         << none << "A" << none << none << none << int(Availability::playable);
        // When both keys are present, songid decides and id is ignored.
        QTest::newRow("songid before id") << QByteArray(R"({"mid":"m","title":"A","songid":12,"id":"13"})") << "m"
                                          << "12" << "A" << none << none << none << int(Availability::playable);
        // An empty songid does not block the fallback to id, and the number 13.0 is written as
        // "13" without a fraction.
        QTest::newRow("empty songid string") << QByteArray(R"({"mid":"m","title":"A","songid":"","id":13.0})")
                                             << "m" << "13" << "A" << none << none << none
                                             << int(Availability::playable);
        // The window from 0 to 30000 makes this a preview although trysize is 0. The preview check
        // has to run before the payplay check, which alone would give unavailable.
        QTest::newRow("preview beats payplay")
            << QByteArray(R"({"mid":"m","title":"A","preview":{"trysize":0,"trybegin":0,"tryend":30000},"pay":{"payplay":1}})")
            << "m" << none << "A" << none << none << none << int(Availability::preview);
        QTest::newRow("preview by size") << QByteArray(R"({"mid":"m","title":"A","preview":{"trysize":960887}})")
                                         << "m" << none << "A" << none << none << none << int(Availability::preview);
        // A window that starts and ends at 30 has no length. It is no preview even with a trysize,
        // and the song falls through to playable.
        QTest::newRow("no preview window")
            << QByteArray(R"({"mid":"m","title":"A","preview":{"trysize":"5","trybegin":30,"tryend":30}})") << "m"
            << none << "A" << none << none << none << int(Availability::playable);
        // A stream of 0 blocks the song whether it is sent as a number or, as in the next row, as
        // text.
        QTest::newRow("stream 0") << QByteArray(R"({"mid":"m","title":"A","stream":0})") << "m" << none << "A"
                                  << none << none << none << int(Availability::unavailable);
        QTest::newRow("stream text 0") << QByteArray(R"({"mid":"m","title":"A","stream":"0"})") << "m" << none
                                       << "A" << none << none << none << int(Availability::unavailable);
        QTest::newRow("action play 0") << QByteArray(R"({"mid":"m","title":"A","action":{"play":0}})") << "m"
                                       << none << "A" << none << none << none << int(Availability::unavailable);
        // The pay flag works the other way round from stream and play: here 1 means unavailable
        // and 0 leaves the song playable.
        QTest::newRow("payplay 1") << QByteArray(R"({"mid":"m","title":"A","pay":{"payplay":"1"}})") << "m" << none
                                   << "A" << none << none << none << int(Availability::unavailable);
        QTest::newRow("stream 1") << QByteArray(R"({"mid":"m","title":"A","stream":1,"pay":{"payplay":0}})") << "m"
                                  << none << "A" << none << none << none << int(Availability::playable);
    }

    // The artwork base ends in a slash while the expected links have a single slash after the
    // host, so joining the two must not double it.
    void qqEntries()
    {
        QFETCH(QByteArray, entry);
        QFETCH(QString, id);
        const auto candidate = QQMusicSearch::parseCandidate(object(entry), QStringLiteral("https://covers.test/"));
        // A skipped entry has no candidate to read, so the test must end here before the field
        // checks.
        if (id == none) {
            QCOMPARE(candidate, std::nullopt);
            return;
        }
        // QVERIFY returns from the function when it fails, which guards the dereferences below.
        QVERIFY(candidate);
        QCOMPARE(candidate->id, id);
        QTEST(orNone(candidate->playbackID), "playbackID");
        QTEST(candidate->title, "title");
        QTEST(orNone(candidate->album), "album");
        QTEST(orNone(candidate->artworkURL), "artwork");
        QTEST(dateText(candidate->releaseDate), "date");
        QTEST(int(candidate->playbackAvailability), "availability");
    }

    // A negative st rules a song out first, a trial then makes it a preview, and otherwise pl
    // decides when it is present. A song with no privilege data at all counts as playable, whereas
    // a privilege object that has neither pl nor a trial makes it unavailable.
    void netEaseAvailability_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<int>("availability");

        // Wraps the given fields in an answer with a single song; they are pasted in as raw JSON,
        // so each row must pass complete key and value pairs.
        const auto song = [](const char *fields) {
            return QByteArray(R"({"result":{"songs":[{"name":"A","id":12345,)") + fields + "}]}}";
        };
        // The privilege outranks the quality tiers: the h entry alone would not stop the song from
        // being playable, but pl 0 does.
        QTest::newRow("pl 0 beats a tier") << song(R"("h":{"br":320000},"privilege":{"pl":0,"st":0})")
                                           << int(Availability::unavailable);
        QTest::newRow("pl positive") << song(R"("privilege":{"pl":128000})") << int(Availability::playable);
        QTest::newRow("no privilege, m tier") << song(R"("m":{"br":192000})") << int(Availability::playable);
        QTest::newRow("no privilege, st 0") << song(R"("st":0)") << int(Availability::playable);
        QTest::newRow("no privilege at all") << song(R"("al":{})") << int(Availability::playable);
        QTest::newRow("privilege without pl or trial") << song(R"("privilege":{"st":0})")
                                                       << int(Availability::unavailable);
        // The negative st wins even though pl is 128000.
        QTest::newRow("st negative") << song(R"("privilege":{"st":-200,"pl":128000})")
                                     << int(Availability::unavailable);
        // The song's own st is used when the privilege has none, so -1 blocks the song despite pl
        // 1.
        QTest::newRow("song st when privilege has none") << song(R"("st":-1,"privilege":{"pl":1})")
                                                         << int(Availability::unavailable);
        // The trial flag may be text: "YES" counts as true, while the "y" in the next row does
        // not. Elsewhere in the table the number 1 is accepted too.
        QTest::newRow("trial YES") << song(R"("privilege":{"pl":0,"freeTrialPrivilege":{"resConsumable":"YES"}})")
                                   << int(Availability::preview);
        QTest::newRow("trial y is no trial")
            << song(R"("privilege":{"pl":0,"freeTrialPrivilege":{"resConsumable":"y","userConsumable":false}})")
            << int(Availability::unavailable);
        // Privileges may also come in a list beside the songs and are then joined to them by id,
        // whether the ids are numbers or text.
        QTest::newRow("privilege from the list by number")
            << QByteArray(R"({"result":{"songs":[{"name":"A","id":12345}],"privileges":[{"id":12345,"pl":0}]}})")
            << int(Availability::unavailable);
        QTest::newRow("privilege from the list by text")
            << QByteArray(R"({"result":{"songs":[{"name":"A","id":"12345"}],"privileges":[{"id":"12345","freeTrialPrivilege":{"userConsumable":1}}]}})")
            << int(Availability::preview);
        // The number 7 and the text "7" are the same id. When it occurs twice the later entry
        // replaces the earlier one, so pl 5 decides and not pl 0.
        QTest::newRow("later privilege wins")
            << QByteArray(R"({"result":{"songs":[{"name":"A","id":7}],"privileges":[{"id":7,"pl":0},{"id":"7","pl":5}]}})")
            << int(Availability::playable);
    }

    void netEaseAvailability()
    {
        QFETCH(QByteArray, answer);
        const QList<NetEaseSearchSong> songs = NetEaseSearchResolver::parseSongs(answer);
        // The size check also protects the first() below, which must not be called on an empty
        // list.
        QCOMPARE(songs.size(), 1);
        QTEST(int(songs.first().playbackAvailability), "availability");
    }

    // Two of the four entries are skipped, one for its empty name and one for its empty id. The
    // first uses the long keys artists and album, the last the short keys ar and al, and both
    // forms must be read.
    void netEaseSongFields()
    {
        // Raw strings on one line each: moc cannot read one across lines.
        const QByteArray answer =
            R"({"result":{"songs":[)"
            R"({"name":" 晴天 ","id":" 186016 ","artists":[{"name":"周杰伦"},{"id":1},{"name":"五月天"}],)"
            R"("album":{"name":" 叶惠美 ","picUrl":" http://p/1.jpg"},"publishTime":1000},)"
            R"({"name":"","id":1},)"
            R"({"name":"A","id":""},)"
            R"({"name":"B","id":2.0,"ar":[{"name":"X"}],"al":{"picUrl":"u"},"publishTime":0}]}})";
        const QList<NetEaseSearchSong> songs = NetEaseSearchResolver::parseSongs(answer);
        QCOMPARE(songs.size(), 2);
        // Id, title and album are trimmed and the artist without a name is left out, but the
        // picture link keeps its leading space. A publishTime of 1000 milliseconds is one second
        // after 1970 began.
        QCOMPARE(songs.at(0), (NetEaseSearchSong{QStringLiteral("186016"), QStringLiteral("晴天"),
                                                 QStringLiteral("周杰伦 五月天"), QStringLiteral("叶惠美"),
                                                 QStringLiteral(" http://p/1.jpg"), Timestamp::fromUnixSeconds(1),
                                                 Availability::playable}));
        // The id 2.0 becomes "2", and a publishTime of 0 means no date, not the first day of 1970.
        QCOMPARE(songs.at(1).id, QStringLiteral("2"));
        QCOMPARE(songs.at(1).album, std::nullopt);
        QCOMPARE(songs.at(1).artworkURL, QStringLiteral("u"));
        QCOMPARE(songs.at(1).releaseDate, std::nullopt);
        // Valid JSON without a result is an empty list, while text that is not JSON throws. The
        // service relies on this difference to log either a count of 0 or a failure.
        QCOMPARE(NetEaseSearchResolver::parseSongs(R"({"code":200})"), QList<NetEaseSearchSong>());
        QVERIFY_THROWS_EXCEPTION(DecodingError, NetEaseSearchResolver::parseSongs("<html></html>"));
    }

    // "publishTime" in milliseconds since 1970: a date only for a positive
    // number inside the plausible years; a number outside them is dropped
    // with one line, never turned into an impossible year.
    void netEasePublishTimes_data()
    {
        // The column holds a QJsonValue and not JSON text, because JSON has no way to write NaN or
        // infinity.
        QTest::addColumn<QJsonValue>("publishTime");
        QTest::addColumn<QString>("releaseDate"); // "-": none
        QTest::addColumn<int>("lines");

        // 2^63 is one more than the largest 64-bit signed integer and is exact as a double, so it
        // tests the range check right at the edge of a conversion.
        const double twoTo63 = 9223372036854775808.0;
        const double infinity = std::numeric_limits<double>::infinity();
        QTest::newRow("NaN") << QJsonValue(std::numeric_limits<double>::quiet_NaN()) << none << 1;
        QTest::newRow("+infinity") << QJsonValue(infinity) << none << 1;
        QTest::newRow("-infinity") << QJsonValue(-infinity) << none << 1;
        // The number fits an integer easily, but as milliseconds it lies about 285,000 years after
        // 1970, so the limit on the years has to catch it.
        QTest::newRow("2^53") << QJsonValue(9007199254740992.0) << none << 1;
        QTest::newRow("2^63") << QJsonValue(twoTo63) << none << 1;
        QTest::newRow("-2^63") << QJsonValue(-twoTo63) << none << 1;
        QTest::newRow("1e18") << QJsonValue(1e18) << none << 1;
        // Stored as an integer and not as a double, so the range check is tested on the other
        // number form as well.
        QTest::newRow("integer beyond the years") << QJsonValue(qint64(1) << 62) << none << 1;
        QTest::newRow("0") << QJsonValue(0) << none << 0;
        // 0 and small negative numbers give no date but also no line: they lie inside the
        // plausible years and are merely not positive.
        QTest::newRow("negative inside the years") << QJsonValue(-1000) << none << 0;
        QTest::newRow("one second") << QJsonValue(1000) << QStringLiteral("1970-01-01T00:00:01Z") << 0;
        QTest::newRow("normal") << QJsonValue(qint64(1740816000000)) << QStringLiteral("2025-03-01T08:00:00Z") << 0;
        // A number sent as text is not read as a time, and it is not reported either.
        QTest::newRow("text") << QJsonValue(QStringLiteral("1740816000000")) << none << 0;
    }

    void netEasePublishTimes()
    {
        QFETCH(QJsonValue, publishTime);
        QFETCH(QString, releaseDate);
        QFETCH(int, lines);

        // The log has to exist before parseSong runs, since the line it counts is written during
        // parsing.
        TestSupport::CategoryLog log("orvane.input");
        const QJsonObject song{{QStringLiteral("name"), QStringLiteral("晴天")},
                               {QStringLiteral("id"), 186016},
                               {QStringLiteral("publishTime"), publishTime}};
        const std::optional<NetEaseSearchSong> parsed = NetEaseSearchResolver::parseSong(song, {});
        QVERIFY(parsed);
        QCOMPARE(dateText(parsed->releaseDate), releaseDate);
        QCOMPARE(log.messages().size(), lines);
    }

    // A huge publishTime in a real answer: the song is still found, without a
    // release date.
    void aHugePublishTimeLeavesTheReleaseDateOut()
    {
        MusicPlatformTestService fixture;
        // 10^18 milliseconds is far beyond the accepted years, the same value as in the "1e18" row
        // above, but here it travels through the server answer and the service.
        fixture.netEase.addSong(PlatformSong{QStringLiteral("186016"), QString(), QStringLiteral("晴天"),
                                             QStringLiteral("周杰伦"), QStringLiteral("叶惠美"), QString(),
                                             QStringLiteral("1000000000000000000")});
        const auto found = runTask(fixture.service->searchNetEaseSongCandidates(QStringLiteral("晴天 周杰伦"), 5));
        QCOMPARE(found.size(), 1);
        QCOMPARE(found.first().title, QStringLiteral("晴天"));
        QCOMPARE(found.first().releaseDate, std::nullopt);
    }

    // The candidate searches filter titles that the plain searches would return. The words are
    // found in any letter case and also inside a longer word, since "Instrumentalist" is dropped
    // too. Only the DJ version stays.
    void lyricCandidatesDropInstrumentals()
    {
        MusicPlatformTestService fixture;
        const QStringList titles{QStringLiteral("晴天 (伴奏)"), QStringLiteral("晴天 Off Vocal Ver."),
                                 QStringLiteral("晴天 inst."), QStringLiteral("晴天 Instrumentalist"),
                                 QStringLiteral("晴天 INSTRUMENTAL"), QStringLiteral("晴天 (DJ版)")};
        // The position in the title list goes into both ids, so a surviving song can be traced
        // back to its title: the last one, at position 5, has the NetEase id 105.
        for (qsizetype i = 0; i < titles.size(); ++i) {
            fixture.qqMusic.addSong(PlatformSong{QStringLiteral("m%1").arg(i), QString(), titles.at(i),
                                                 QStringLiteral("周杰伦")});
            fixture.netEase.addSong(PlatformSong{QString::number(100 + i), QString(), titles.at(i),
                                                 QStringLiteral("周杰伦")});
        }
        const auto qq = runTask(fixture.service->searchQQSongCandidates(QStringLiteral("晴天"), 10));
        const auto netEase = runTask(fixture.service->searchNetEaseSongCandidates(QStringLiteral("晴天"), 10));
        QCOMPARE(qq.size(), 1);
        QCOMPARE(qq.first().title, QStringLiteral("晴天 (DJ版)"));
        QCOMPARE(netEase.size(), 1);
        QCOMPARE(netEase.first().id, QStringLiteral("105"));
    }

    // Six kinds of answer are tried on both platforms, which gives twelve rows. The details column
    // is the end of the timing line, and the error column is only the beginning of the critical
    // line, because the text after it depends on the failure.
    void failures_data()
    {
        QTest::addColumn<bool>("qq");
        QTest::addColumn<QString>("answerKind");
        QTest::addColumn<QString>("details");
        QTest::addColumn<QString>("error"); // start of the error line; empty: none

        for (const bool qq : {true, false}) {
            const QString stage = qq ? QStringLiteral("QQ 搜索") : QStringLiteral("网易云搜索");
            const char *prefix = qq ? "qq " : "netease ";
            // The platforms differ here. QQ Music reports a code other than success as a broken
            // structure with an error line, while a NetEase answer without a result counts as an
            // empty list and logs no error.
            QTest::newRow(QByteArray(prefix).append("code 1")) << qq << "code 1"
                                                               << (qq ? "结果=返回结构异常" : "结果=0")
                                                               << (qq ? stage + u"返回结构异常"_s : QString());
            // An empty list is a normal answer, so there is a timing line but no error line.
            QTest::newRow(QByteArray(prefix).append("empty list")) << qq << "empty" << "结果=0" << QString();
            QTest::newRow(QByteArray(prefix).append("html")) << qq << "html" << "结果=失败" << stage + u"失败 - "_s;
            // The body is a valid empty list, so only the HTTP status can cause this failure, and
            // the status has to be checked before the body is used.
            QTest::newRow(QByteArray(prefix).append("500")) << qq << "500" << "结果=HTTP 500" << stage + u"失败 - HTTP 500"_s;
            QTest::newRow(QByteArray(prefix).append("dropped")) << qq << "dropped" << "结果=失败" << stage + u"失败 - "_s;
            QTest::newRow(QByteArray(prefix).append("over the cap")) << qq << "large" << "结果=失败" << stage + u"失败 - "_s;
        }
    }

    // A failing search must not throw at the caller: it returns an empty list, writes one timing
    // line and, where the row names an error, one critical line.
    void failures()
    {
        QFETCH(bool, qq);
        QFETCH(QString, answerKind);
        QFETCH(QString, error);
        MusicPlatformTestService fixture;
        const QString keyword = QStringLiteral("晴天 周杰伦");
        // Taken from the matching fake server, so the empty answer has the shape that platform's
        // parser expects.
        const QByteArray empty = qq ? FakeQQMusicServer::searchAnswer({}) : FakeNetEaseServer::searchAnswer({});

        FakeResponse response;
        if (answerKind == u"code 1")
            response = FakeResponse::json(qq ? R"({"code":1,"data":{"song":{"list":[]}}})" : R"({"code":-460})");
        else if (answerKind == u"empty")
            response = FakeResponse::json(empty);
        else if (answerKind == u"html")
            response = FakeResponse::text("<html><body>busy</body></html>", 200, "text/html");
        else if (answerKind == u"500")
            response = FakeResponse::json(empty, 500);
        else if (answerKind == u"dropped") {
            response = FakeResponse::endless(empty, 1'000'000, "application/json");
            // The connection ends after 40 bytes, long before the announced answer is complete.
            response.cutAfterBytes = 40;
        } else {
            // A valid answer, padded beyond 2 MiB.
            QByteArray padded = empty;
            // The insertion point is just after the opening brace, which keeps the JSON valid. The
            // filler alone is as long as the limit, so with its key and the rest of the answer the
            // total is above it and only the size check can reject it.
            padded.insert(1, "\"padding\":\"" + QByteArray(MusicPlatformService::maximumAnswerSize, 'x') + "\",");
            response = FakeResponse::json(padded);
        }
        FakeMusicPlatform &platform = qq ? static_cast<FakeMusicPlatform &>(fixture.qqMusic) : fixture.netEase;
        platform.answerSearch(keyword, response);
        // A song that the search would list if the answer were read.
        platform.addSong(PlatformSong{QStringLiteral("186016"), QString(), QStringLiteral("晴天"), QStringLiteral("周杰伦")});

        const auto found = qq ? runTask(fixture.service->searchQQSongs(keyword, 5, 1))
                              : runTask(fixture.service->searchNetEaseSongs(keyword, 5));
        QVERIFY(found.isEmpty());
        const QString stage = qq ? QStringLiteral("QQ 搜索") : QStringLiteral("网易云搜索");
        QFETCH(QString, details);
        // The complete list of lines is compared, so a second timing line for the same search
        // would fail as well.
        QCOMPARE(fixture.lines(), QStringList{QStringLiteral("MusicPlatformService: ") + stage
                                              + QStringLiteral("耗时: 0.000s, ") + details});
        const QStringList errors = fixture.categoryLog.messages(QtCriticalMsg);
        if (error.isEmpty()) {
            QCOMPARE(errors, QStringList());
        } else {
            QCOMPARE(errors.size(), 1);
            QVERIFY2(errors.first().startsWith(error), qPrintable(errors.first()));
        }
        // The service asks once. Qt itself sends an idempotent GET again when
        // the connection drops before it read any of the answer, which a busy
        // machine can bring about; that copy is cut the same way.
        const qsizetype requests = platform.searchRequests().size();
        QVERIFY2(requests == 1 || (answerKind == u"dropped" && requests == 2), qPrintable(QString::number(requests)));
    }

    void failureLineCarriesTheElapsedSeconds()
    {
        // The clock is passed by address and is declared first so that it outlives the fixture
        // that uses it.
        SteppingClock clock(12.3456);
        MusicPlatformTestService fixture(ArtistAliasRegistry::bundledFallback(), &clock);
        // The text is not JSON, so the search fails while decoding and writes both lines.
        fixture.qqMusic.answerSearch(QStringLiteral("晴天"), FakeResponse::text("oops"));
        runTask(fixture.service->searchQQSongs(QStringLiteral("晴天"), 5, 1));
        // The error line reads the clock first, the timing line once more.
        QCOMPARE(fixture.lines(), QStringList{QStringLiteral("MusicPlatformService: QQ 搜索耗时: 24.691s, 结果=失败")});
        const QString error = fixture.categoryLog.messages(QtCriticalMsg).value(0);
        QVERIFY2(error.startsWith(QStringLiteral("QQ 搜索失败 - ")) && error.endsWith(QStringLiteral("(耗时: 12.346s)")),
                 qPrintable(error));
    }

    void timingLines_data()
    {
        QTest::addColumn<double>("elapsed");
        // Qt Test checks the type of each value against its column, so the rows have to build the
        // optional explicitly.
        QTest::addColumn<std::optional<QString>>("details");
        QTest::addColumn<QString>("line");
        QTest::newRow("short") << 0.0004 << std::optional<QString>() << "MusicPlatformService: 歌词总耗时: 0.000s";
        QTest::newRow("rounded") << 12.3456 << std::optional<QString>(QStringLiteral("结果=命中"))
                                 << "MusicPlatformService: 歌词总耗时: 12.346s, 结果=命中";
        // Details that are present but empty still bring the separator, so the line ends in a
        // comma and a space. With no details at all, as in the first row, it ends after the
        // seconds.
        QTest::newRow("empty details") << 1.2341 << std::optional<QString>(QString())
                                       << "MusicPlatformService: 歌词总耗时: 1.234s, ";
    }

    void timingLines()
    {
        QFETCH(double, elapsed);
        QFETCH(std::optional<QString>, details);
        QTEST(MusicPlatformService::timingLine(QStringLiteral("歌词总"), elapsed, details), "line");
    }

    // Expected values are held as text so that "-" can stand for no value; comparing numbers alone
    // would need one of them as a marker.
    void intValue_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("value"); // "-": none
        QTest::newRow("integer") << QByteArray("42") << "42";
        // The fraction is cut off toward zero: -42.9 gives -42 and not -43.
        QTest::newRow("fraction dropped") << QByteArray("-42.9") << "-42";
        QTest::newRow("plus sign") << QByteArray("\"+7\"") << "7";
        QTest::newRow("minus sign") << QByteArray("\"-3\"") << "-3";
        // Text must consist of an optional sign and digits. A leading space is not trimmed away,
        // and "5.0" is refused although a JSON number may have a fraction.
        QTest::newRow("blank inside") << QByteArray("\" 5\"") << none;
        QTest::newRow("decimal text") << QByteArray("\"5.0\"") << none;
        QTest::newRow("sign only") << QByteArray("\"-\"") << none;
        QTest::newRow("empty text") << QByteArray("\"\"") << none;
        QTest::newRow("largest") << QByteArray("\"9223372036854775807\"") << "9223372036854775807";
        // One above the largest 64-bit value in the row before; it has to give no value and must
        // not wrap round to a negative number.
        QTest::newRow("text beyond 64 bits") << QByteArray("\"9223372036854775808\"") << none;
        QTest::newRow("number beyond 64 bits") << QByteArray("1e19") << none;
        QTest::newRow("2^53") << QByteArray("9007199254740992") << "9007199254740992";
        // The signed range is not symmetric: 2^63 is just outside it, while -2^63 in the next row
        // is its smallest value and is accepted.
        QTest::newRow("2^63") << QByteArray("9223372036854775808") << none;
        QTest::newRow("-2^63") << QByteArray("-9223372036854775808") << "-9223372036854775808";
        QTest::newRow("1e18") << QByteArray("1e18") << "1000000000000000000";
        QTest::newRow("0") << QByteArray("0") << "0";
        // A boolean is not turned into 0 or 1.
        QTest::newRow("boolean") << QByteArray("true") << none;
        QTest::newRow("null") << QByteArray("null") << none;
    }

    void intValue()
    {
        QFETCH(QByteArray, json);
        // The rows are bare values and not objects, so parse has to accept a single number, text,
        // boolean or null at the top level.
        const auto value = PlatformJson::intValue(PlatformJson::parse(json));
        QTEST(value ? QString::number(*value) : none, "value");
    }

    // The expected scores are written as sums to show their parts. An equal title gives 100 and a
    // contained one 40; the same artist gives 60 and one of several 20; an album equal to the
    // title gives 50 and one that contains it 10. Version words in the album cost 25 each, and a
    // live title costs 15.
    void netEaseMatchPriority_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("artist");
        QTest::addColumn<QString>("album"); // "-": none
        QTest::addColumn<int>("priority");
        // The live title costs 15 points even though the query asks for the live version too, so
        // the total is 120.
        QTest::newRow("exact, compilation, live") << "晴天 (Live)" << "晴天 (Live)" << "周杰伦" << "周杰伦 精选集"
                                                  << 100 + 60 - 25 - 15;
        QTest::newRow("contains, clean album") << "晴天 (Live)" << "晴天" << "周杰伦" << "叶惠美" << 40 + 60;
        // 演唱会, Live and 精选 are each counted, which costs 75 points and leaves 70 in all.
        QTest::newRow("three version words") << "晴天 (Live)" << "晴天 (Live)" << "周杰伦" << "演唱会 Live 精选"
                                             << 100 + 60 - 75 - 15;
        // The empty artist earns nothing, so the total is 100 for the title plus 50 for the album
        // of the same name.
        QTest::newRow("album named like the song") << "晴天" << "晴天" << "" << "晴天" << 100 + 50;
        QTest::newRow("album holds the title") << "晴天" << "天" << "周杰伦 & 五月天" << "晴天日记" << 40 + 20 + 10;
        // Two empty artists earn no artist points, so only the 100 for the equal titles remains.
        QTest::newRow("empty titles are equal") << "" << "" << "" << none << 100;
    }

    void netEaseMatchPriority()
    {
        QFETCH(QString, query);
        QFETCH(QString, title);
        QFETCH(QString, artist);
        QFETCH(QString, album);
        // Every row asks for 周杰伦 except the one with the empty query, where the artist has to be
        // empty as well to show that nothing matched against nothing adds no points.
        const QString queryArtist = query.isEmpty() ? QString() : QStringLiteral("周杰伦");
        QTEST(NetEaseSearchResolver::matchPriority(query, queryArtist, title, artist,
                                                   album == none ? std::nullopt : std::optional<QString>(album)),
              "priority");
        // Normalizing lowers the case and removes spaces and punctuation. The check does not
        // depend on the row, so it is repeated for each of them.
        QCOMPARE(NetEaseSearchResolver::normalized(QStringLiteral("Hello, World!*")), QStringLiteral("helloworld"));
    }
};

ORVANE_TEST_GUILESS_MAIN(TestMusicPlatformSearch)
#include "tst_musicplatformsearch.moc"
