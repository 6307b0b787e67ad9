/*
 * Exercises Station and StationArtworkPolicy: which stream texts yield a playable URL, how favicon
 * texts are cleaned, what JSON decoding accepts, which artwork is chosen and when two stations are
 * equal. A Station gets its favicon cleaned when built through its constructor but not when
 * decoded from JSON, so the tests pick their way of building one deliberately. Two small helpers
 * cover the common cases, and the table-driven tests feed one check from many rows.
 */
#include "OrvaneCore/Radio/PresetStationData.h"
#include "OrvaneCore/Radio/Station.h"
#include "OrvaneCore/Radio/StationArtworkPolicy.h"
#include "OrvaneCore/Support/Json.h"
#include "Support/TestMain.h"

#include <QtTest>

using OptionalText = std::optional<QString>;
// Lets the optional be a QtTest column and be read back with QFETCH. The macro has to sit at
// global scope, outside the anonymous namespace below.
Q_DECLARE_METATYPE(OptionalText)

namespace {

// Varies only the stream; the other fields are fixed or absent, so a result can depend on nothing
// else.
Station stationWithStream(const QString &stream)
{
    return Station(QStringLiteral("id"), QStringLiteral("name"), stream, std::nullopt, std::nullopt, {},
                   std::nullopt, std::nullopt);
}

// Goes through the JSON path, so malformed fields surface as DecodingError and the constructor's
// favicon cleaning is not applied.
Station decode(const QByteArray &json)
{
    return Station::fromJson(Json::parseObject(json));
}

} // namespace

// QtTest pairs slots by name: a slot ending in _data fills the table, then the slot without the
// suffix runs once per row. Renaming one of a pair means renaming the other.
class StationTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void playableURL_data()
    {
        QTest::addColumn<QString>("stream");
        QTest::addColumn<QString>("expected"); // empty: not playable

        QTest::newRow("plain http") << "http://example.com/live.mp3" << "http://example.com/live.mp3";
        QTest::newRow("https with port and query") << "https://a.example:8443/x.m3u8?bitrate=64"
                                                   << "https://a.example:8443/x.m3u8?bitrate=64";
        QTest::newRow("surrounding spaces") << "  http://example.com/a.mp3  " << "http://example.com/a.mp3";
        QTest::newRow("trailing newline") << "https://example.com/a.mp3\n" << "https://example.com/a.mp3";
        // Only the scheme changes case here, because QUrl normalises it to lower case when
        // parsing.
        QTest::newRow("upper-case scheme") << "HTTP://example.com/a.mp3" << "http://example.com/a.mp3";
        QTest::newRow("ftp") << "ftp://example.com/a.mp3" << "";
        QTest::newRow("file") << "file:///etc/passwd" << "";
        QTest::newRow("rtmp") << "rtmp://example.com/live" << "";
        QTest::newRow("no scheme") << "example.com/a.mp3" << "";
        // Three slashes leave the host empty and make the rest a path, so an accepted scheme alone
        // is not enough.
        QTest::newRow("scheme without host") << "http:///a.mp3" << "";
        QTest::newRow("scheme only") << "https:" << "";
        QTest::newRow("space inside") << "http://exa mple.com/a.mp3" << "";
        QTest::newRow("empty") << "" << "";
        QTest::newRow("blank") << " \n\t" << "";
    }

    void playableURL()
    {
        QFETCH(QString, stream);
        QFETCH(QString, expected);
        const auto url = stationWithStream(stream).playableURL();
        if (expected.isEmpty()) {
            // The conditional keeps an empty optional from being dereferenced while the failure
            // message is built.
            QVERIFY2(!url, qPrintable(url ? url->toString() : QString()));
        } else {
            // QVERIFY returns from the slot on failure, so the dereference below is reached only
            // with a value.
            QVERIFY(url);
            QCOMPARE(url->toString(), expected);
        }
    }

    void cleanedFavicon_data()
    {
        QTest::addColumn<OptionalText>("input");
        QTest::addColumn<OptionalText>("expected");

        const OptionalText none;
        // Wraps even "" in an optional that holds a value, which keeps the "empty" row distinct
        // from the "absent" one.
        auto text = [](const char *s) { return OptionalText(QString::fromUtf8(s)); };
        QTest::newRow("absent") << none << none;
        QTest::newRow("empty") << text("") << none;
        QTest::newRow("only spaces") << text("   \n") << none;
        QTest::newRow("remote wrapped in spaces") << text("  https://img.example/a.png ")
                                                  << text("https://img.example/a.png");
        QTest::newRow("bundle kept") << text("bundle://morning_music_cover") << text("bundle://morning_music_cover");
        QTest::newRow("blocked asset") << text("bundle://asiafm_new_cover") << none;
        QTest::newRow("blocked asset upper case") << text("bundle://ASIAFM_NEW_COVER") << none;
        QTest::newRow("blocked asset trailing spaces") << text("bundle://asiafm_new_cover   ") << none;
        // Blocked asset names match in any case, but the bundle scheme must be lower case, so this
        // text passes through unchanged.
        QTest::newRow("blocked asset, scheme upper case") << text("BUNDLE://asiafm_new_cover")
                                                         << text("BUNDLE://asiafm_new_cover");
        QTest::newRow("blocked host http") << text("http://asiafm.hk/favicon.ico") << none;
        QTest::newRow("blocked host https www") << text("https://www.asiafm.hk/favicon.ico") << none;
        QTest::newRow("blocked host upper case") << text("HTTPS://WWW.ASIAFM.HK/FAVICON.ICO") << none;
        // Port, query and fragment play no part in the match; host and path decide.
        QTest::newRow("blocked host with query and port") << text("http://asiafm.hk:8080/favicon.ico?v=2#x") << none;
        QTest::newRow("other path on blocked host") << text("http://asiafm.hk/logo.png")
                                                    << text("http://asiafm.hk/logo.png");
        // The host is compared whole: notasiafm.hk merely ends with the blocked name and is kept.
        QTest::newRow("other host") << text("http://notasiafm.hk/favicon.ico") << text("http://notasiafm.hk/favicon.ico");
        // Trimming does not depend on the text being a valid URL.
        QTest::newRow("not a URL") << text("  not a url ") << text("not a url");
    }

    void cleanedFavicon()
    {
        QFETCH(OptionalText, input);
        QFETCH(OptionalText, expected);
        QCOMPARE(StationArtworkPolicy::cleanedFaviconURLString(input), expected);
        // The initialiser applies the same rule.
        const Station station(QStringLiteral("x"), QStringLiteral("n"), QStringLiteral("s"), std::nullopt, input, {},
                              std::nullopt, std::nullopt);
        QCOMPARE(station.faviconURL, expected);
    }

    void jsonRoundTripLeavesAbsentOptionalsOut()
    {
        // Tags out of alphabetical order and a padded stream would reveal sorting or trimming on
        // the way through JSON.
        const Station full(QStringLiteral("ID-1"), QStringLiteral("电台"), QStringLiteral(" http://a/b "),
                           QStringLiteral("https://home"), QStringLiteral("https://img/x.png"),
                           {QStringLiteral("b"), QStringLiteral("a")}, QStringLiteral("China"),
                           QStringLiteral("chinese"));
        QCOMPARE(Station::fromJson(full.toJson()), full);

        const Station bare(QStringLiteral("2"), QStringLiteral("n"), QStringLiteral("s"), std::nullopt, std::nullopt,
                           {}, std::nullopt, std::nullopt);
        const QJsonObject object = bare.toJson();
        // QJsonObject returns its keys sorted, so the expected list is alphabetical. Absent
        // optionals must leave no key at all, not a null.
        QCOMPARE(object.keys(), (QStringList{QStringLiteral("id"), QStringLiteral("name"), QStringLiteral("streamURL"),
                                             QStringLiteral("tags")}));
        // An empty tag list is still written, since decoding rejects an object without "tags".
        QCOMPARE(object.value(QStringLiteral("tags")).toArray().size(), 0);
        QCOMPARE(Station::fromJson(object), bare);
    }

    void jsonDecoding_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("decodes");

        QTest::newRow("minimal") << QByteArray(R"({"id":"a","name":"n","streamURL":"s","tags":[]})") << true;
        // For an optional field null counts as absent, whereas the "null id" row shows that a
        // required field rejects it.
        QTest::newRow("null optional") << QByteArray(R"({"id":"a","name":"n","streamURL":"s","tags":[],"homepageURL":null})") << true;
        QTest::newRow("unknown key") << QByteArray(R"({"id":"a","name":"n","streamURL":"s","tags":[],"bitrate":64})") << true;
        QTest::newRow("no tags") << QByteArray(R"({"id":"a","name":"n","streamURL":"s"})") << false;
        QTest::newRow("null id") << QByteArray(R"({"id":null,"name":"n","streamURL":"s","tags":[]})") << false;
        QTest::newRow("numeric name") << QByteArray(R"({"id":"a","name":5,"streamURL":"s","tags":[]})") << false;
        QTest::newRow("tag not a string") << QByteArray(R"({"id":"a","name":"n","streamURL":"s","tags":["x",1]})") << false;
        QTest::newRow("optional of wrong type") << QByteArray(R"({"id":"a","name":"n","streamURL":"s","tags":[],"country":1})") << false;
    }

    void jsonDecoding()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, decodes);
        bool decoded = true;
        try {
            // The result is dropped because only success or DecodingError matters. Any other
            // exception escapes the slot instead of counting as a rejection.
            decode(json);
        } catch (const DecodingError &) {
            decoded = false;
        }
        QCOMPARE(decoded, decodes);
    }

    void decodingKeepsBlockedFaviconAndNullHomepage()
    {
        const Station station = decode(
            "{\"id\":\"a\",\"name\":\"n\",\"streamURL\":\"s\",\"tags\":[\"t\"],\"homepageURL\":null,"
            "\"faviconURL\":\" http://asiafm.hk/favicon.ico\"}");
        // The constructor would turn this text into an absent favicon; decoding keeps it verbatim,
        // leading space included.
        QCOMPARE(station.faviconURL, OptionalText(QStringLiteral(" http://asiafm.hk/favicon.ico")));
        QCOMPARE(station.homepageURL, OptionalText());
    }

    void artworkPrefersPresetCover()
    {
        const Station &preset = PresetStationData::stations().first();
        // The id belongs to a preset, while name, stream and favicon are made up, so the bundled
        // cover can only be found through the id.
        Station stored = decode(
            "{\"id\":\"94DE57D1-542A-46B8-8E18-D97517D93F99\",\"name\":\"n\",\"streamURL\":\"s\",\"tags\":[],"
            "\"faviconURL\":\"https://old/icon.png\"}");
        QCOMPARE(stored.artworkFaviconURL(), OptionalText(QStringLiteral("bundle://morning_music_cover")));
        QCOMPARE(preset.artworkFaviconURL(), preset.faviconURL);

        // Changing the id alone switches the result to the station's own favicon, and clearing
        // that as well leaves no artwork.
        stored.id = QStringLiteral("not-a-preset");
        QCOMPARE(stored.artworkFaviconURL(), OptionalText(QStringLiteral("https://old/icon.png")));
        stored.faviconURL.reset();
        QCOMPARE(stored.artworkFaviconURL(), OptionalText());
    }

    void equalityComparesTagsInOrder()
    {
        Station a = stationWithStream(QStringLiteral("s"));
        a.tags = {QStringLiteral("music"), QStringLiteral("pop")};
        Station b = a;
        QCOMPARE(a, b);
        b.tags = {QStringLiteral("pop"), QStringLiteral("music")};
        QVERIFY(a != b);
        // Restores the tag order so that country is the only difference left.
        b = a;
        b.country = QString();
        QVERIFY(a != b); // an empty text differs from an absent one
    }
};

// The moc include that follows is needed because the Q_OBJECT class is defined in this source
// file, not in a header.
ORVANE_TEST_GUILESS_MAIN(StationTest)
#include "tst_station.moc"
