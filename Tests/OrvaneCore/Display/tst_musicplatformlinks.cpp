/*
 * Checks how a platform, song id, title, artist and opening preference turn into a primary link
 * and an optional web fallback, and how availability, checking and opening flags turn into button
 * flags and help text. Most checks come in pairs: a slot ending in _data fills a table, and Qt
 * Test runs the slot of the same name once per row. Expected URLs are written out in full, percent
 * escapes included, so a change in encoding shows up as a mismatch. A fixed clock is passed to the
 * resolver because the NetEase desktop command contains the time.
 */
#include "OrvaneCore/Display/MusicPlatformButtonDisplayState.h"
#include "OrvaneCore/Display/MusicPlatformLinkResolver.h"
#include "Support/TestMain.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

using OptionalText = std::optional<QString>;
using OptionalAvailability = std::optional<MusicPlatformPlaybackAvailability>;
// The test table stores cells by metatype, so a column of a custom type has to be declared here,
// at global scope. The macro and addColumn both use the alias.
Q_DECLARE_METATYPE(OptionalText)
Q_DECLARE_METATYPE(MusicPlatformLink)
Q_DECLARE_METATYPE(MusicPlatformLinkOpeningPreference)
Q_DECLARE_METATYPE(OptionalAvailability)

namespace {

using Platform = MusicPlatformLink;
using Preference = MusicPlatformLinkOpeningPreference;
using Availability = MusicPlatformPlaybackAvailability;

// Returns an optional because a cell must have exactly the type of its column; a plain QString in
// an OptionalText column is rejected at run time.
OptionalText text(const char *utf8)
{
    // The result is engaged even for an empty or blank string, so a row can tell "an id that is
    // blank" from "no id at all".
    return QString::fromUtf8(utf8);
}

// 2023-11-14T22:13:20.9Z
const FixedClock fixedClock(Timestamp::fromUnixSeconds(1700000000.9));

// The search text is the title, one space and the artist, as UTF-8 with each byte escaped. 晴 is E6
// 99 B4, hence %E6%99%B4, and the space is %20 rather than a plus sign.
const char qingtianQuery[] = "%E6%99%B4%E5%A4%A9%20%E5%91%A8%E6%9D%B0%E4%BC%A6"; // "晴天 周杰伦"
// Expected when the artist adds nothing, either because it is blank or because it is the
// placeholder 未知歌手. There must be no trailing %20.
const char qingtianTitleOnly[] = "%E6%99%B4%E5%A4%A9";                           // "晴天"

// Joins the pieces in order without encoding them, so they must already be escaped. Adjacent
// string literals would merge by themselves, but the query constants are arrays and need joining
// at run time.
QString concat(std::initializer_list<const char *> pieces)
{
    // Starts empty, so an empty list gives an empty string.
    QString result;
    for (const char *piece : pieces)
        result += QString::fromUtf8(piece);
    return result;
}

} // namespace

// Qt Test finds the slots through the meta-object, so a new test has to stay under the private
// slots section, and its table must be named after it with _data added.
class MusicPlatformLinksTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Matching is exact: a capital letter, a trailing blank or an empty string all give no
    // platform.
    void platformRawValues_data()
    {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<int>("platform"); // -1: none
        QTest::newRow("appleMusic") << "appleMusic" << int(Platform::appleMusic);
        QTest::newRow("netease") << "netease" << int(Platform::netease);
        QTest::newRow("qq") << "qq" << int(Platform::qq);
        QTest::newRow("other case") << "AppleMusic" << -1;
        QTest::newRow("trailing blank") << "qq " << -1;
        QTest::newRow("empty") << "" << -1;
    }

    void platformRawValues()
    {
        QFETCH(QString, raw);
        QFETCH(int, platform);
        const auto parsed = musicPlatformLinkFromString(raw);
        // Comparing as int lets one column hold both a platform and "none", and the condition
        // keeps an empty optional from being dereferenced.
        QCOMPARE(parsed ? int(*parsed) : -1, platform);
        // The way back is checked just for names that parsed, so toString must return the very
        // text that was read.
        if (parsed)
            QCOMPARE(toString(*parsed), raw);
    }

    // Rows differ mostly in three things: whether a usable id exists, which preference is set, and
    // which characters need escaping. An id leads to a song link, and its absence leads to a
    // search built from title and artist.
    void targets_data()
    {
        QTest::addColumn<MusicPlatformLink>("platform");
        QTest::addColumn<OptionalText>("songID");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("artist");
        QTest::addColumn<MusicPlatformLinkOpeningPreference>("preference");
        QTest::addColumn<QString>("primary");
        QTest::addColumn<QString>("fallback"); // empty: none

        // A typed empty optional, since std::nullopt itself would not match the column type.
        const OptionalText none;
        const QString title = QStringLiteral("晴天");
        const QString artist = QStringLiteral("周杰伦");

        // Apple Music
        QTest::newRow("apple song, app")
            << Platform::appleMusic << text("1440857781") << title << artist << Preference::appPreferred
            << "music://music.apple.com/song/1440857781" << "https://music.apple.com/song/1440857781";
        // Without an id both links become searches with the same escaped query; just the scheme
        // differs between the app link and the web link.
        QTest::newRow("apple search, app")
            << Platform::appleMusic << none << title << artist << Preference::appPreferred
            << concat({"music://music.apple.com/search?term=", qingtianQuery})
            << concat({"https://music.apple.com/search?term=", qingtianQuery});
        // With directWeb the https link moves up to primary and no fallback remains.
        QTest::newRow("apple song, web only")
            << Platform::appleMusic << text("1440857781") << title << artist << Preference::directWeb
            << "https://music.apple.com/song/1440857781" << "";
        // A desktop preference that belongs to another platform acts like appPreferred, so this
        // row expects the same two links as "apple song, app".
        QTest::newRow("apple with the NetEase desktop preference")
            << Platform::appleMusic << text("1440857781") << title << artist << Preference::neteaseDesktopApp
            << "music://music.apple.com/song/1440857781" << "https://music.apple.com/song/1440857781";

        // NetEase Cloud Music
        QTest::newRow("netease song, app")
            << Platform::netease << text("186016") << title << artist << Preference::appPreferred
            << "orpheus://song/186016" << "https://music.163.com/#/song?id=186016";
        QTest::newRow("netease search, app")
            << Platform::netease << none << title << artist << Preference::appPreferred
            << concat({"orpheus://search?keyword=", qingtianQuery, "&type=1"})
            << concat({"https://music.163.com/#/search/m/?s=", qingtianQuery, "&type=1"});
        QTest::newRow("netease search, web only")
            << Platform::netease << none << title << artist << Preference::directWeb
            << concat({"https://music.163.com/#/search/m/?s=", qingtianQuery, "&type=1"}) << "";
        // The Base64 play command needs an id. Without one, the desktop preference gives the same
        // orpheus search link as appPreferred.
        QTest::newRow("netease desktop without id searches in the app")
            << Platform::netease << none << title << artist << Preference::neteaseDesktopApp
            << concat({"orpheus://search?keyword=", qingtianQuery, "&type=1"})
            << concat({"https://music.163.com/#/search/m/?s=", qingtianQuery, "&type=1"});
        // The mirror case: the QQ desktop preference has no effect on a NetEase link.
        QTest::newRow("netease with the QQ desktop preference")
            << Platform::netease << text("186016") << title << artist << Preference::qqDesktopApp
            << "orpheus://song/186016" << "https://music.163.com/#/song?id=186016";

        // QQ Music
        QTest::newRow("qq song, app")
            << Platform::qq << text("003OUlho2HcRHC") << title << artist << Preference::appPreferred
            << "qqmusic://qq.com/media/playSonglist?p=%7B%22song%22:%5B%7B%22type%22:%220%22,%22songmid%22:"
               "%22003OUlho2HcRHC%22%7D%5D,%22action%22:%22play%22%7D"
            << "https://y.qq.com/n/ryqq/songDetail/003OUlho2HcRHC";
        // Both QQ search links take the text in the parameter w, unlike Apple's term or the
        // keyword and s of NetEase.
        QTest::newRow("qq search, app")
            << Platform::qq << none << title << artist << Preference::appPreferred
            << concat({"qqmusic://qq.com/ui/search?w=", qingtianQuery})
            << concat({"https://y.qq.com/n/ryqq/search?w=", qingtianQuery});
        QTest::newRow("qq song, web only")
            << Platform::qq << text("003OUlho2HcRHC") << title << artist << Preference::directWeb
            << "https://y.qq.com/n/ryqq/songDetail/003OUlho2HcRHC" << "";
        // The fallback here is the search page although the id is known, while appPreferred falls
        // back to the songDetail page for the same id.
        QTest::newRow("qq desktop song falls back to the search page")
            << Platform::qq << text("003OUlho2HcRHC") << title << artist << Preference::qqDesktopApp
            << "qqmusicmac://cmd_count==1&&cmd_0==playsong&&id_0==003OUlho2HcRHC"
            << concat({"https://y.qq.com/n/ryqq/search?w=", qingtianQuery});
        // The desktop search keeps the path of the app search but uses the scheme qqmusicmac
        // instead of qqmusic.
        QTest::newRow("qq desktop search")
            << Platform::qq << none << title << artist << Preference::qqDesktopApp
            << concat({"qqmusicmac://qq.com/ui/search?w=", qingtianQuery})
            << concat({"https://y.qq.com/n/ryqq/search?w=", qingtianQuery});
        // Unescaped, the parameter p reads
        // {"song":[{"type":"0","songmid":"003OUlho2HcRHC"}],"action":"play"}. Braces, brackets and
        // quotes are escaped, while colons and commas stay as they are.
        QTest::newRow("qq with the NetEase desktop preference")
            << Platform::qq << text("003OUlho2HcRHC") << title << artist << Preference::neteaseDesktopApp
            << "qqmusic://qq.com/media/playSonglist?p=%7B%22song%22:%5B%7B%22type%22:%220%22,%22songmid%22:"
               "%22003OUlho2HcRHC%22%7D%5D,%22action%22:%22play%22%7D"
            << "https://y.qq.com/n/ryqq/songDetail/003OUlho2HcRHC";

        // Ids
        QTest::newRow("blank id searches")
            << Platform::netease << text(" \n ") << title << artist << Preference::appPreferred
            << concat({"orpheus://search?keyword=", qingtianQuery, "&type=1"})
            << concat({"https://music.163.com/#/search/m/?s=", qingtianQuery, "&type=1"});
        // Blanks and line ends around an id are removed before it is used, so " 186016\n" gives
        // the link for 186016. The id of nothing but blanks in the row above becomes empty that
        // way and counts as missing.
        QTest::newRow("padded id trimmed")
            << Platform::netease << text(" 186016\n") << title << artist << Preference::appPreferred
            << "orpheus://song/186016" << "https://music.163.com/#/song?id=186016";
        // The desktop command separates its parts with && and ==. Escaping & to %26 and = to %3D
        // keeps the whole id as the value of id_0, so cmd_count==1 stays true.
        QTest::newRow("id cannot add a desktop command")
            << Platform::qq << text("1&&cmd_1==shutdown") << title << artist << Preference::qqDesktopApp
            << "qqmusicmac://cmd_count==1&&cmd_0==playsong&&id_0==1%26%26cmd_1%3D%3Dshutdown"
            << concat({"https://y.qq.com/n/ryqq/search?w=", qingtianQuery});
        // A raw & would start a second parameter and a raw # would start a new fragment; as %26
        // and %23 they remain part of the id value.
        QTest::newRow("id cannot add a query item")
            << Platform::netease << text("1&id=2#x") << title << artist << Preference::directWeb
            << "https://music.163.com/#/song?id=1%26id%3D2%23x" << "";
        // The slashes become %2F, so the dots cannot climb out of /song/. Dots themselves are left
        // unescaped.
        QTest::newRow("id cannot leave its path segment")
            << Platform::appleMusic << text("../../account") << title << artist << Preference::appPreferred
            << "music://music.apple.com/song/..%2F..%2Faccount" << "https://music.apple.com/song/..%2F..%2Faccount";
        // Two layers of escaping apply in a fixed order. The id is a\"&b; JSON escaping makes it
        // a\\\"&b, and percent encoding then gives a%5C%5C%5C%22%26b. The web link has no JSON
        // layer, so it holds one %5C.
        QTest::newRow("id with a quote stays inside the QQ song JSON")
            << Platform::qq << text("a\\\"&b") << title << artist << Preference::appPreferred
            << "qqmusic://qq.com/media/playSonglist?p=%7B%22song%22:%5B%7B%22type%22:%220%22,%22songmid%22:"
               "%22a%5C%5C%5C%22%26b%22%7D%5D,%22action%22:%22play%22%7D"
            << "https://y.qq.com/n/ryqq/songDetail/a%5C%22%26b";

        // Queries
        QTest::newRow("unknown artist leaves the title alone")
            << Platform::appleMusic << none << title << "未知歌手" << Preference::directWeb
            << concat({"https://music.apple.com/search?term=", qingtianTitleOnly}) << "";
        // The title is trimmed too, so " 晴天 " with an artist of blanks gives exactly the escaped
        // title.
        QTest::newRow("blank artist leaves the title alone")
            << Platform::appleMusic << none << " 晴天 " << " \t" << Preference::directWeb
            << concat({"https://music.apple.com/search?term=", qingtianTitleOnly}) << "";
        // Both parts are trimmed before they are joined, which leaves a single %20 between them.
        QTest::newRow("padded artist trimmed")
            << Platform::appleMusic << none << "\n晴天" << " 周杰伦 " << Preference::directWeb
            << concat({"https://music.apple.com/search?term=", qingtianQuery}) << "";
        // These characters have a meaning inside a query: & ends a value, = splits name from
        // value, # starts a fragment, and many servers read + as a space. "A&B=C+D#E" and "F"
        // become A%26B%3DC%2BD%23E%20F.
        QTest::newRow("& = + # in a title are escaped")
            << Platform::netease << none << "A&B=C+D#E" << "F" << Preference::directWeb
            << "https://music.163.com/#/search/m/?s=A%26B%3DC%2BD%23E%20F&type=1" << "";
        // The percent sign itself becomes %25; left raw, "% o" would be a broken escape.
        QTest::newRow("percent sign and brackets escaped")
            << Platform::qq << none << "50% off [live]" << "" << Preference::directWeb
            << "https://y.qq.com/n/ryqq/search?w=50%25%20off%20%5Blive%5D" << "";
        // Queries are encoded less strictly than ids: slash, colon and comma pass unchanged here,
        // but appear as %2F, %3A and %2C in the id rows.
        QTest::newRow("query-safe punctuation kept")
            << Platform::qq << none << "Hello!$'()*,/:;?@-._~" << "" << Preference::directWeb
            << "https://y.qq.com/n/ryqq/search?w=Hello!$'()*,/:;?@-._~" << "";
    }

    void targets()
    {
        QFETCH(MusicPlatformLink, platform);
        QFETCH(OptionalText, songID);
        QFETCH(QString, title);
        QFETCH(QString, artist);
        QFETCH(MusicPlatformLinkOpeningPreference, preference);
        QFETCH(QString, primary);
        QFETCH(QString, fallback);

        const auto targets = MusicPlatformLinkResolver::makeTargets(platform, songID, title, artist, preference, fixedClock);
        // Must come before the dereferences below; QVERIFY returns from the slot when there are no
        // targets.
        QVERIFY(targets);
        QCOMPARE(targets->primaryURL, primary);
        // The table's empty string stands for an absent fallback. An optional that held an empty
        // string would fail this comparison, so the resolver has to leave it unset.
        QCOMPARE(targets->fallbackURL, fallback.isEmpty() ? OptionalText() : OptionalText(fallback));
        // A second launch belongs to the NetEase desktop song command, and no row of this table
        // asks for that combination with a usable id.
        QVERIFY(!targets->followUpLaunch);
    }

    // A title is required whatever the platform or preference. Blank covers tabs, line ends and
    // the ideographic space U+3000 as well as ordinary spaces.
    void blankTitleGivesNoTargets_data()
    {
        QTest::addColumn<MusicPlatformLink>("platform");
        QTest::addColumn<MusicPlatformLinkOpeningPreference>("preference");
        QTest::addColumn<QString>("title");
        QTest::newRow("apple, empty") << Platform::appleMusic << Preference::appPreferred << "";
        QTest::newRow("netease desktop, blanks") << Platform::netease << Preference::neteaseDesktopApp << "  \n";
        QTest::newRow("qq desktop, ideographic space") << Platform::qq << Preference::qqDesktopApp << "\u3000";
        QTest::newRow("qq web, tab") << Platform::qq << Preference::directWeb << "\t";
    }

    void blankTitleGivesNoTargets()
    {
        QFETCH(MusicPlatformLink, platform);
        QFETCH(MusicPlatformLinkOpeningPreference, preference);
        QFETCH(QString, title);
        // Even with an id that would be enough for a song link, a blank title gives no targets.
        QVERIFY(!MusicPlatformLinkResolver::makeTargets(platform, QStringLiteral("186016"), title,
                                                        QStringLiteral("周杰伦"), preference, fixedClock));
        // Without an id the artist alone must not turn into a search.
        QVERIFY(!MusicPlatformLinkResolver::makeTargets(platform, std::nullopt, title, QStringLiteral("周杰伦"),
                                                        preference, fixedClock));
    }

    // The json column holds the exact bytes of the command, so key order, the absence of spaces
    // and the escaping style all matter. The id is written as a string even when it is made of
    // digits.
    void neteaseDesktopSong_data()
    {
        QTest::addColumn<QString>("songID");
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("fallback");

        // The clock stands at 1700000000.9 and _t is 1700000000, so the fraction is dropped, not
        // rounded.
        QTest::newRow("digits") << "186016"
                                << QByteArray(R"({"cmd":"play","type":"song","id":"186016","channel":"webset","_t":1700000000})")
                                << "https://music.163.com/#/song?id=186016";
        QTest::newRow("double quote escaped")
            << "12\"34"
            << QByteArray("{\"cmd\":\"play\",\"type\":\"song\",\"id\":\"12\\\"34\",\"channel\":\"webset\",\"_t\":1700000000}")
            << "https://music.163.com/#/song?id=12%2234";
        // The id is a\"b and must become a\\\"b. If the quote were escaped first, doubling the
        // backslashes afterwards would also double the new one, leaving the quote bare and ending
        // the JSON string early.
        QTest::newRow("backslash doubled before the quote is escaped")
            << "a\\\"b"
            << QByteArray("{\"cmd\":\"play\",\"type\":\"song\",\"id\":\"a\\\\\\\"b\",\"channel\":\"webset\",\"_t\":1700000000}")
            << "https://music.163.com/#/song?id=a%5C%22b";
        // With its quotes escaped, the id cannot close its own string and add a second cmd key.
        QTest::newRow("command-like id stays one value")
            << "1\",\"cmd\":\"x"
            << QByteArray("{\"cmd\":\"play\",\"type\":\"song\",\"id\":\"1\\\",\\\"cmd\\\":\\\"x\",\"channel\":\"webset\",\"_t\":1700000000}")
            << "https://music.163.com/#/song?id=1%22%2C%22cmd%22%3A%22x";
        QTest::newRow("Chinese id in UTF-8")
            << "歌"
            << QByteArray("{\"cmd\":\"play\",\"type\":\"song\",\"id\":\"\xE6\xAD\x8C\",\"channel\":\"webset\",\"_t\":1700000000}")
            << "https://music.163.com/#/song?id=%E6%AD%8C";
        QTest::newRow("control character inside the id")
            << "1\t2"
            << QByteArray("{\"cmd\":\"play\",\"type\":\"song\",\"id\":\"1\\u00092\",\"channel\":\"webset\",\"_t\":1700000000}")
            << "https://music.163.com/#/song?id=1%092";
    }

    void neteaseDesktopSong()
    {
        QFETCH(QString, songID);
        QFETCH(QByteArray, json);
        QFETCH(QString, fallback);

        const auto targets = MusicPlatformLinkResolver::makeTargets(
            Platform::netease, songID, QStringLiteral("晴天"), QStringLiteral("周杰伦"), Preference::neteaseDesktopApp,
            fixedClock);
        QVERIFY(targets);
        const QString prefix = QStringLiteral("orpheus://");
        QVERIFY(targets->primaryURL.startsWith(prefix));
        const QByteArray encoded = targets->primaryURL.mid(prefix.size()).toLatin1();
        // By default the decoder skips characters outside the alphabet. Aborting on them makes a
        // malformed payload fail at the next check.
        const auto decoded = QByteArray::fromBase64Encoding(encoded, QByteArray::AbortOnBase64DecodingErrors);
        QVERIFY(decoded);
        QCOMPARE(decoded.decoded, json);
        // Encoding the bytes again must give the same text, so a URL-style alphabet or dropped
        // padding would be noticed.
        QCOMPARE(decoded.decoded.toBase64(), encoded); // standard alphabet, padded

        // The command is valid JSON that carries the id exactly.
        QJsonParseError error{};
        const auto document = QJsonDocument::fromJson(decoded.decoded, &error);
        QCOMPARE(error.error, QJsonParseError::NoError);
        // toString gives an empty string for a value that is not a string, so an id written as a
        // JSON number would fail here.
        QCOMPARE(document.object().value(QStringLiteral("id")).toString(), songID);

        QVERIFY(targets->followUpLaunch);
        // The follow-up repeats the very same command after the delay, rather than opening the
        // fallback.
        QCOMPARE(targets->followUpLaunch->url, targets->primaryURL);
        QCOMPARE(targets->followUpLaunch->delay, 4.0);
        QCOMPARE(targets->fallbackURL, OptionalText(fallback));
    }

    void neteaseDesktopTimeComesFromTheClock()
    {
        // A fraction this close to the next second shows truncation clearly: rounding would give
        // 1735689600.
        const FixedClock later(Timestamp::fromUnixSeconds(1735689599.999));
        const auto targets = MusicPlatformLinkResolver::makeTargets(
            Platform::netease, QStringLiteral("186016"), QStringLiteral("晴天"), QString(),
            Preference::neteaseDesktopApp, later);
        QVERIFY(targets);
        const auto decoded = QByteArray::fromBase64(targets->primaryURL.mid(10).toLatin1());
        QVERIFY2(decoded.endsWith(",\"_t\":1735689599}"), decoded.constData());
    }

    // Opening outranks checking, and checking outranks availability. The flag column names the one
    // flag that should be set: enabled, dimmed or progress.
    void buttonState_data()
    {
        QTest::addColumn<OptionalAvailability>("availability");
        QTest::addColumn<bool>("checking");
        QTest::addColumn<bool>("opening");
        QTest::addColumn<QString>("flag");
        QTest::addColumn<QString>("help");

        const OptionalAvailability unknown;
        QTest::newRow("opening and checking") << OptionalAvailability(Availability::playable) << true << true
                                              << "progress" << "正在打开Apple Music";
        QTest::newRow("opening, unavailable") << OptionalAvailability(Availability::unavailable) << false << true
                                              << "progress" << "正在打开Apple Music";
        QTest::newRow("checking a playable song") << OptionalAvailability(Availability::playable) << true << false
                                                  << "progress" << "正在检查Apple Music可播放状态";
        // No known availability looks the same as a running check, even though the checking flag
        // is false.
        QTest::newRow("not yet known") << unknown << false << false << "progress" << "正在检查Apple Music可播放状态";
        QTest::newRow("playable") << OptionalAvailability(Availability::playable) << false << false << "enabled"
                                  << "在 Apple Music播放";
        // A preview leaves the button enabled like a playable song; just the help text changes
        // from 播放 to 试听.
        QTest::newRow("preview") << OptionalAvailability(Availability::preview) << false << false << "enabled"
                                 << "在 Apple Music试听";
        QTest::newRow("unavailable") << OptionalAvailability(Availability::unavailable) << false << false << "dimmed"
                                     << "Apple Music暂不可播放";
    }

    void buttonState()
    {
        QFETCH(OptionalAvailability, availability);
        QFETCH(bool, checking);
        QFETCH(bool, opening);
        QFETCH(QString, flag);
        QFETCH(QString, help);

        const auto state =
            MusicPlatformButtonDisplayState::make(QStringLiteral("Apple Music"), availability, checking, opening);
        // Comparing against the three words sets exactly one flag to true. The parentheses around
        // the braces are needed because the macro would otherwise split its arguments at the
        // commas.
        QCOMPARE(state, (MusicPlatformButtonDisplayState{flag == u"enabled", flag == u"dimmed", flag == u"progress", help}));
    }

    // One table serves both menus, with the qq column picking the type under test. The order of
    // precedence matches the button's, but playable and preview share one help text here because
    // the menu offers the same actions for both.
    void actionMenuState_data()
    {
        QTest::addColumn<bool>("qq");
        QTest::addColumn<OptionalAvailability>("availability");
        QTest::addColumn<bool>("checking");
        QTest::addColumn<bool>("opening");
        QTest::addColumn<QString>("flag");
        QTest::addColumn<QString>("help");

        const OptionalAvailability unknown;
        const OptionalAvailability playable(Availability::playable);
        const OptionalAvailability preview(Availability::preview);
        const OptionalAvailability unavailable(Availability::unavailable);
        QTest::newRow("netease opening and checking") << false << playable << true << true << "progress" << "正在打开网易云音乐";
        QTest::newRow("netease checking") << false << unavailable << true << false << "progress" << "正在检查网易云音乐可播放状态";
        QTest::newRow("netease playable") << false << playable << false << false << "enabled" << "网易云音乐：打开、添加到喜欢或收藏到歌单";
        QTest::newRow("netease preview") << false << preview << false << false << "enabled" << "网易云音乐：打开、添加到喜欢或收藏到歌单";
        QTest::newRow("netease unavailable") << false << unavailable << false << false << "dimmed" << "网易云音乐暂不可播放";
        QTest::newRow("netease unknown") << false << unknown << false << false << "progress" << "正在检查网易云音乐可播放状态";
        // Opening wins over an unknown availability too. The QQ texts have a space between the
        // verb and the name, which the NetEase texts do not.
        QTest::newRow("qq opening and checking") << true << unknown << true << true << "progress" << "正在打开 QQ 音乐";
        QTest::newRow("qq checking") << true << playable << true << false << "progress" << "正在检查 QQ 音乐可播放状态";
        QTest::newRow("qq playable") << true << playable << false << false << "enabled" << "QQ 音乐：打开、添加到喜欢或收藏到歌单";
        QTest::newRow("qq preview") << true << preview << false << false << "enabled" << "QQ 音乐：打开、添加到喜欢或收藏到歌单";
        QTest::newRow("qq unavailable") << true << unavailable << false << false << "dimmed" << "QQ 音乐暂不可播放";
        QTest::newRow("qq unknown") << true << unknown << false << false << "progress" << "正在检查 QQ 音乐可播放状态";
    }

    void actionMenuState()
    {
        QFETCH(bool, qq);
        QFETCH(OptionalAvailability, availability);
        QFETCH(bool, checking);
        QFETCH(bool, opening);
        QFETCH(QString, flag);
        QFETCH(QString, help);

        // Both calls must return a common type for this expression to compile, so the two menus
        // share the button's state type.
        const auto state = qq ? QQMusicActionMenuDisplayState::make(availability, checking, opening)
                              : NetEaseActionMenuDisplayState::make(availability, checking, opening);
        QCOMPARE(state, (MusicPlatformButtonDisplayState{flag == u"enabled", flag == u"dimmed", flag == u"progress", help}));
    }
};

// The class is declared in a .cpp, so moc's output has to be included after it; without that
// include the meta-object code is not linked in.
ORVANE_TEST_GUILESS_MAIN(MusicPlatformLinksTest)
#include "tst_musicplatformlinks.moc"
