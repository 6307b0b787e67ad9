/*
 * Runs table-driven checks on reading HLS playlists and on the arithmetic that recognition does
 * with segment durations. Qt Test runs a `_data` slot to fill a table, then calls the slot of the
 * same name once for each row, with QFETCH reading the columns by name. The parsing tests send
 * playlist text and a base address through `HLSPlaylist::parse` and look at segments, nested
 * playlist and end flag. The planning tests skip the parser and build segments from bare
 * durations, so they can also hold values that parsing would replace. No state passes from one row
 * to the next.
 */
#include "OrvaneCore/Recognition/HLSPlaylist.h"
#include "OrvaneCore/Recognition/ShazamRecognitionTiming.h"
#include "Support/TestMain.h"

#include <QtTest>

using Durations = QList<double>;
using OptionalDouble = std::optional<double>;
// `addColumn` and QFETCH need a type known to Qt's meta-type system. The macro has to stand at
// global scope, so it cannot move into the unnamed namespace below.
Q_DECLARE_METATYPE(OptionalDouble)

namespace {

// Gives each duration its own segment with a numbered address, starting at s0.ts. The planning
// tests vary only the durations, and these go in unchecked, however large they are.
QList<HLSSegment> segmentsOf(const Durations &durations)
{
    QList<HLSSegment> segments;
    for (qsizetype i = 0; i < durations.size(); ++i)
        segments.append(HLSSegment{QUrl(QStringLiteral("https://cdn.example/s%1.ts").arg(i)), durations[i]});
    return segments;
}

// Ends every part with a line feed, the last one too, so a tag at the end of a playlist is still a
// complete line. Input with other line endings has to be written out as a literal instead.
QString lines(std::initializer_list<const char *> parts)
{
    QString text;
    for (const char *part : parts)
        text += QString::fromUtf8(part) + u'\n';
    return text;
}

} // namespace

class HLSPlaylistTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The number parser is strict about form but not about range: a sign is accepted and -1 comes
    // back as -1. Turning down negative durations is left to `parse`, which puts its default in
    // their place.
    void extinfDuration_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<OptionalDouble>("expected");
        QTest::newRow("integer") << QStringLiteral("10") << OptionalDouble(10.0);
        QTest::newRow("decimal") << QStringLiteral("9.97") << OptionalDouble(9.97);
        QTest::newRow("plus sign") << QStringLiteral("+4") << OptionalDouble(4.0);
        QTest::newRow("negative") << QStringLiteral("-1") << OptionalDouble(-1.0);
        // Spaces are not trimmed here. That is why `#EXTINF: 10,` in the playlist table below ends
        // up with the default duration and not with 10.
        QTest::newRow("leading space") << QStringLiteral(" 10") << OptionalDouble();
        QTest::newRow("trailing space") << QStringLiteral("10 ") << OptionalDouble();
        QTest::newRow("empty") << QString() << OptionalDouble();
        QTest::newRow("word") << QStringLiteral("ten") << OptionalDouble();
        QTest::newRow("unit") << QStringLiteral("10s") << OptionalDouble();
        // These are digits in Unicode but not in ASCII, so a parser that accepted every Unicode
        // digit would fail this row.
        QTest::newRow("full-width digits") << QStringLiteral("１０") << OptionalDouble();
        QTest::newRow("double sign") << QStringLiteral("+-3") << OptionalDouble();
    }

    void extinfDuration()
    {
        QFETCH(QString, value);
        QFETCH(OptionalDouble, expected);
        QCOMPARE(HLSPlaylist::extinfDuration(value), expected);
    }

    // A segment without a usable duration counts as 6 s. Usable means a finite number above 0 and
    // at most 86400. A tag's duration waits for the next segment address and is spent on it.
    void mediaPlaylistDurations_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<Durations>("expected");
        QTest::newRow("with and without comma")
            << lines({"#EXTM3U", "#EXTINF:10,", "a.ts", "#EXTINF:4.5", "b.ts"}) << Durations{10, 4.5};
        QTest::newRow("title after comma") << lines({"#EXTINF:2.0,Live news", "a.ts"}) << Durations{2.0};
        QTest::newRow("missing tag") << lines({"a.ts", "b.ts"}) << Durations{6, 6};
        QTest::newRow("space before number") << lines({"#EXTINF: 10,", "a.ts"}) << Durations{6};
        QTest::newRow("negative and zero") << lines({"#EXTINF:-1,", "a.ts", "#EXTINF:0,", "b.ts"}) << Durations{6, 6};
        QTest::newRow("not a number, inf and nan") << lines({"#EXTINF:abc,", "a.ts", "#EXTINF:inf,", "b.ts", "#EXTINF:nan,", "c.ts"})
                                                   << Durations{6, 6, 6};
        // The upper bound is inclusive: 86400 is kept, while 86400.5 and 1e308 both become 6.
        QTest::newRow("a day, and beyond it") << lines({"#EXTINF:86400,", "a.ts", "#EXTINF:86400.5,", "b.ts", "#EXTINF:1e308,", "c.ts"})
                                              << Durations{86400, 6, 6};
        // The 3 is used up by a.ts, so b.ts has no tag of its own and falls back to 6.
        QTest::newRow("duration used once") << lines({"#EXTINF:3,", "a.ts", "b.ts"}) << Durations{3, 6};
        QTest::newRow("later tag wins") << lines({"#EXTINF:3,", "#EXTINF:4,", "a.ts"}) << Durations{4};
        // The unreadable tag replaces the waiting 3 with nothing, so the segment gets 6. Keeping
        // the old value would give a.ts a duration that a later tag had already overridden.
        QTest::newRow("bad tag clears an earlier one") << lines({"#EXTINF:3,", "#EXTINF:x,", "a.ts"}) << Durations{6};
        QTest::newRow("other tags ignored")
            << lines({"#EXTM3U", "#EXT-X-TARGETDURATION:8", "#EXT-X-MEDIA-SEQUENCE:77", "#EXTINF:8,", "#EXT-X-BYTERANGE:100@0",
                      "a.ts", "#EXT-X-ENDLIST"})
            << Durations{8};
        // Written as a literal because `lines` produces bare line feeds. The blank line must not
        // use up the waiting 2, and the spaces around a.ts must be trimmed before the line is
        // taken as an address.
        QTest::newRow("crlf and blank lines") << QStringLiteral("#EXTINF:2,\r\n\r\n  a.ts  \r\n") << Durations{2};
        QTest::newRow("empty") << QString() << Durations{};
    }

    void mediaPlaylistDurations()
    {
        QFETCH(QString, text);
        QFETCH(Durations, expected);
        const auto playlist = HLSPlaylist::parse(text, QUrl(QStringLiteral("https://cdn.example/live/index.m3u8")));
        // A nested playlist empties the segment list, so this check comes first and tells that
        // case apart from wrong durations.
        QVERIFY(!playlist.nestedPlaylist);
        Durations durations;
        for (const auto &segment : playlist.segments)
            durations.append(segment.duration);
        QCOMPARE(durations, expected);
    }

    // A finished playlist says so; a live one grows and does not.
    void endTag_data()
    {
        // The end tag must be the whole line once surrounding white space is removed; a prefix
        // match would wrongly end the `#EXT-X-ENDLISTING` row. Each text holds exactly one
        // segment, which lets the test use a fixed count.
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ended");
        QTest::newRow("live") << lines({"#EXTM3U", "#EXTINF:4,", "a.ts"}) << false;
        QTest::newRow("finished") << lines({"#EXTM3U", "#EXTINF:4,", "a.ts", "#EXT-X-ENDLIST"}) << true;
        QTest::newRow("spaces around the tag") << lines({"#EXTINF:4,", "a.ts", "  #EXT-X-ENDLIST\t"}) << true;
        QTest::newRow("another tag that starts alike") << lines({"#EXTINF:4,", "a.ts", "#EXT-X-ENDLISTING"}) << false;
    }

    void endTag()
    {
        QFETCH(QString, text);
        QFETCH(bool, ended);
        const auto playlist = HLSPlaylist::parse(text, QUrl(QStringLiteral("https://cdn.example/live/index.m3u8")));
        QCOMPARE(playlist.endList, ended);
        // Shows that the end tag, with or without spaces around it, is neither taken for a segment
        // address nor costs the segment before it.
        QCOMPARE(playlist.segments.size(), 1);
    }

    // Covers how lines become addresses, which lines are dropped and when a line counts as a
    // nested playlist. In these rows a playlist yields either segments or a nested address, not
    // both.
    void references_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("base");
        QTest::addColumn<QStringList>("segments");
        QTest::addColumn<QString>("nested");

        // The base has a port, a directory and a query so that each part's fate shows. Relative
        // lines keep host and port 8080 but lose `token=a`, since resolving a reference with a
        // path replaces the base's query.
        const QString base = QStringLiteral("http://edge2.example:8080/hls/ch1/index.m3u8?token=a");
        QTest::newRow("relative after redirect")
            << lines({"#EXTINF:2,", "seg-1.ts", "#EXTINF:2,", "../other/seg-2.aac", "#EXTINF:2,", "/root/seg-3.ts"}) << base
            << QStringList{QStringLiteral("http://edge2.example:8080/hls/ch1/seg-1.ts"),
                           QStringLiteral("http://edge2.example:8080/hls/other/seg-2.aac"),
                           QStringLiteral("http://edge2.example:8080/root/seg-3.ts")}
            << QString();
        // The protocol-relative line takes only `http` from the base. It names its own host, so
        // port 8080 is not carried over to c.example.
        QTest::newRow("absolute and protocol-relative")
            << lines({"https://b.example/x.ts", "//c.example/y.ts"}) << base
            << QStringList{QStringLiteral("https://b.example/x.ts"), QStringLiteral("http://c.example/y.ts")} << QString();
        // Only http and https addresses become segments. The playlist comes from a server, so a
        // line naming a local file or inline data must not get into the list to be fetched.
        QTest::newRow("other schemes skipped")
            << lines({"#EXTINF:1,", "file:///etc/passwd", "ftp://files.example/a.ts", "data:audio/aac;base64,AAAA",
                      "javascript:alert(1)", "#EXTINF:3,", "ok.ts"})
            << base << QStringList{QStringLiteral("http://edge2.example:8080/hls/ch1/ok.ts")} << QString();
        QTest::newRow("skipped line keeps pending duration")
            << lines({"#EXTINF:3,", "file:///tmp/a.ts", "ok.ts"}) << base
            << QStringList{QStringLiteral("http://edge2.example:8080/hls/ch1/ok.ts")} << QString();
        // One address has a space in its host and the other an unclosed bracket. Each costs only
        // its own line, and parsing goes on to c.ts.
        QTest::newRow("malformed line skipped")
            << lines({"http://exa mple.com/a.ts", "http://[::1/b.ts", "c.ts"}) << base
            << QStringList{QStringLiteral("http://edge2.example:8080/hls/ch1/c.ts")} << QString();
        // The first of the two variants is taken, and its own query, `session=9`, stays in the
        // address.
        QTest::newRow("master: first variant with query")
            << lines({"#EXTM3U", "#EXT-X-STREAM-INF:BANDWIDTH=64000", "chunklist_b64.m3u8?session=9",
                      "#EXT-X-STREAM-INF:BANDWIDTH=256000", "chunklist_b256.m3u8?session=9"})
            << base << QStringList{} << QStringLiteral("http://edge2.example:8080/hls/ch1/chunklist_b64.m3u8?session=9");
        QTest::newRow("upper-case extension") << lines({"LOW/PLAYLIST.M3U8"}) << base << QStringList{}
                                              << QStringLiteral("http://edge2.example:8080/hls/ch1/LOW/PLAYLIST.M3U8");
        // The path here is just `play`, so looking at the path's extension alone would make this a
        // segment. The match must also reach the query.
        QTest::newRow("m3u8 inside the query") << lines({"play?file=x.m3u8&q=1"}) << base << QStringList{}
                                               << QStringLiteral("http://edge2.example:8080/hls/ch1/play?file=x.m3u8&q=1");
        // Once a nested playlist is found, a.ts and b.ts before it are discarded and c.ts after it
        // is not added.
        QTest::newRow("nested drops segments before it")
            << lines({"a.ts", "b.ts", "next.m3u8", "c.ts"}) << base << QStringList{}
            << QStringLiteral("http://edge2.example:8080/hls/ch1/next.m3u8");
        // The scheme check applies before a line can count as nested. Otherwise the file address
        // would win and a.ts would be lost.
        QTest::newRow("nested on another scheme is skipped")
            << lines({"file:///x/next.m3u8", "a.ts"}) << base
            << QStringList{QStringLiteral("http://edge2.example:8080/hls/ch1/a.ts")} << QString();
    }

    void references()
    {
        QFETCH(QString, text);
        QFETCH(QString, base);
        QFETCH(QStringList, segments);
        QFETCH(QString, nested);
        const auto playlist = HLSPlaylist::parse(text, QUrl(base));
        QStringList urls;
        for (const auto &segment : playlist.segments)
            urls.append(segment.url.toString());
        QCOMPARE(urls, segments);
        // A missing nested address is turned into an empty string, so one string column can
        // express both outcomes.
        QCOMPARE(playlist.nestedPlaylist ? playlist.nestedPlaylist->toString() : QString(), nested);
    }

    // Segments are counted until their durations reach 5 s, with at most 20 taken. For six of 2 s
    // the sums run 2, 4, 6, so three are needed and the plan lasts 6 s, not 5.
    void plan_data()
    {
        QTest::addColumn<Durations>("durations");
        QTest::addColumn<int>("count");
        QTest::addColumn<double>("duration");
        QTest::newRow("six of 2 s") << Durations{2, 2, 2, 2, 2, 2} << 3 << 6.0;
        QTest::newRow("three of 10 s") << Durations{10, 10, 10} << 1 << 10.0;
        // Reaching 5 exactly is enough: 2.5 + 2.5 stops at two segments.
        QTest::newRow("exactly 5") << Durations{2.5, 2.5, 2.5} << 2 << 5.0;
        QTest::newRow("all together too short") << Durations{1, 1} << 2 << 2.0;
        // All thirty would give only 3 s, so the cap ends the count at 20 segments and about 2 s.
        QTest::newRow("thirty of 0.1 s: capped") << Durations(30, 0.1) << 20 << 20 * 0.1;
        QTest::newRow("single") << Durations{6} << 1 << 6.0;
    }

    void plan()
    {
        QFETCH(Durations, durations);
        QFETCH(int, count);
        QFETCH(double, duration);
        const auto plan = HLSPlaylist::segmentCountForRecognition(segmentsOf(durations));
        QCOMPARE(plan.count, count);
        // Adding 0.1 twenty times need not give exactly the double that 20 * 0.1 gives, hence the
        // fuzzy comparison. It is relative and unsuited to an expected value of 0, which no row
        // has.
        QVERIFY(qFuzzyCompare(plan.duration, duration));
    }

    // The lag equals the last two segments, and the offset fits the total less the lag less 5 s,
    // never below 0. Six of 2 s give 12 - 4 - 5 = 3; three of 10 s give 30 - 20 - 5 = 5; three of
    // 2 s would give -3 and are held at 0.
    void offset_data()
    {
        QTest::addColumn<Durations>("durations");
        QTest::addColumn<double>("offset");
        QTest::addColumn<bool>("usedDefault");
        QTest::addColumn<double>("lag");
        QTest::newRow("six of 2 s") << Durations{2, 2, 2, 2, 2, 2} << 3.0 << false << 4.0;
        QTest::newRow("three of 10 s") << Durations{10, 10, 10} << 5.0 << false << 20.0;
        QTest::newRow("three of 2 s: not negative") << Durations{2, 2, 2} << 0.0 << false << 4.0;
        // With fewer than three segments there is no estimate: the offset is the default 10, the
        // lag is 0 and the flag tells callers so.
        QTest::newRow("single") << Durations{8} << 10.0 << true << 0.0;
        QTest::newRow("two") << Durations{8, 8} << 10.0 << true << 0.0;
        // The sum exceeds the largest double and becomes infinite, so the default is used instead
        // of an infinite offset. `parse` would have replaced these durations with 6, so only
        // directly built segments reach this case.
        QTest::newRow("sum beyond doubles: no estimate") << Durations{1e308, 1e308, 1e308} << 10.0 << true << 0.0;
    }

    void offset()
    {
        QFETCH(Durations, durations);
        QFETCH(double, offset);
        QFETCH(bool, usedDefault);
        QFETCH(double, lag);
        const auto estimate = HLSPlaylist::offsetEstimate(segmentsOf(durations));
        QCOMPARE(estimate.offset, offset);
        QCOMPARE(estimate.usedDefault, usedDefault);
        QCOMPARE(estimate.lagDuration, lag);
    }

    // Only aac and mp3 are recognised, without regard to case and with the query ignored.
    // Everything else, m4s and addresses without an extension included, falls back to ts.
    void sampleExtension_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("expected");
        QTest::newRow("aac") << QStringLiteral("https://a.example/s1.aac") << QStringLiteral("aac");
        QTest::newRow("AAC with query") << QStringLiteral("https://a.example/S1.AAC?x=1") << QStringLiteral("aac");
        QTest::newRow("mp3") << QStringLiteral("https://a.example/s1.mp3") << QStringLiteral("mp3");
        QTest::newRow("ts") << QStringLiteral("https://a.example/s1.ts") << QStringLiteral("ts");
        QTest::newRow("m4s") << QStringLiteral("https://a.example/s1.m4s") << QStringLiteral("ts");
        QTest::newRow("none") << QStringLiteral("https://a.example/segment/77") << QStringLiteral("ts");
    }

    void sampleExtension()
    {
        QFETCH(QString, url);
        QFETCH(QString, expected);
        QCOMPARE(HLSPlaylist::sampleExtension(QUrl(url)), expected);
    }

    void formatDuration_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("expected");
        QTest::newRow("whole") << 5.0 << QStringLiteral("5s");
        QTest::newRow("fraction") << 11.5 << QStringLiteral("11.5s");
        // 2.04 is not whole, so it keeps a decimal even though rounding leaves 2.0. Testing for a
        // whole number after rounding would give `2s`.
        QTest::newRow("rounded to one decimal") << 2.04 << QStringLiteral("2.0s");
        QTest::newRow("zero") << 0.0 << QStringLiteral("0s");
    }

    void formatDuration()
    {
        QFETCH(double, seconds);
        QFETCH(QString, expected);
        QCOMPARE(ShazamRecognitionTiming::formatDuration(seconds), expected);
    }
};

ORVANE_TEST_GUILESS_MAIN(HLSPlaylistTest)
#include "tst_hlsplaylist.moc"
