/*
 * Checks the JSON text built from a recognition result and the way such lines are stored on disk.
 * A data table compares line() byte for byte with written-out JSON, while the later tests call
 * record() with a folder and a clock and read recognition-clock.jsonl back. Those file tests build
 * their expected lines with line() itself, so the exact format is pinned by the table alone. Two
 * fixed times, shared by the tests, keep the results free of the real clock.
 */
#include "Recognition/RecognitionClockDiagnostics.h"

#include "Support/TempFolder.h"
#include "Support/TestMain.h"

#include <QFile>
#include <QtTest>

#include <limits>

using namespace TestSupport;

namespace {

// Both times end in .5, which a double holds exactly, so they can be compared as text. They lie 2
// s apart, which is where "sampleAge":2 comes from.
const Timestamp sampleTime = Timestamp::fromUnixSeconds(1765000000.5);
const Timestamp now = Timestamp::fromUnixSeconds(1765000002.5);

// Leaves album, catalogue ID, lyrics, matchedAt and matchOffset unset, so a row can set just the
// field it is about.
SongRecognitionResult bareResult()
{
    SongRecognitionResult result;
    result.title = QStringLiteral("T");
    result.artist = QStringLiteral("A");
    result.source = QStringLiteral("Shazam");
    return result;
}

// Fills the fields behind the optional keys. The title holds a slash and quotes to show the
// escaping, and the artist shows that non-ASCII text stays as plain UTF-8.
SongRecognitionResult fullResult()
{
    SongRecognitionResult result;
    result.title = QStringLiteral("Song/One \"Live\"");
    result.artist = QStringLiteral("歌手");
    result.albumName = QStringLiteral("Album");
    result.appleMusicID = QStringLiteral("123");
    result.source = QStringLiteral("Shazam");
    result.lyrics = QStringLiteral("[00:01.00]a");
    result.lyricSource = LyricSourceReference{LyricPlatform::netEase, QStringLiteral("456")};
    result.matchedAt = sampleTime;
    result.matchOffset = 12.25;
    return result;
}

} // namespace

class RecognitionClockDiagnosticsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Expected keys stand in alphabetical order, so a new key belongs between its neighbours and
    // not at the end.
    void line_data()
    {
        QTest::addColumn<SongRecognitionResult>("result");
        QTest::addColumn<std::optional<double>>("displayedTime");
        QTest::addColumn<QByteArray>("expected");

        // The two halves leave a gap between catalogID and recognizer, where the rows insert
        // lyricsSHA256 and, if needed, matchOffset.
        const QByteArray bareHead = "{\"album\":\"\",\"artist\":\"A\",\"catalogID\":\"\",";
        const QByteArray bareTail = "\"recognizer\":\"Shazam\",\"stage\":\"manual-applied\",\"time\":1765000002.5,\"title\":\"T\"}";

        // expectedTime is the match offset plus the age of the sample: 12.25 + (1765000002.5 -
        // 1765000000.5) = 14.25.
        QTest::newRow("every key")
            << fullResult() << std::optional<double>(30.5)
            << QByteArray("{\"album\":\"Album\",\"artist\":\"歌手\",\"catalogID\":\"123\",\"displayedTime\":30.5,\"expectedTime\":14.25,"
                          "\"lyricSource\":{\"platform\":\"netease\",\"songID\":\"456\"},"
                          "\"lyricsSHA256\":\"e4c0648eaca2e75ef5ae96436ef6c04a79cdbdb4f2d5ae9eb1db294efaace5fc\","
                          "\"matchOffset\":12.25,\"recognizer\":\"Shazam\",\"sampleAge\":2,\"sampleTime\":1765000000.5,"
                          "\"stage\":\"manual-applied\",\"time\":1765000002.5,\"title\":\"Song\\/One \\\"Live\\\"\"}");
        // An absent album, ID or lyrics hash is still written, as an empty string. The source, the
        // offset and the time keys are left out instead.
        QTest::newRow("no album, catalogue ID or lyrics")
            << bareResult() << std::optional<double>() << bareHead + "\"lyricsSHA256\":\"\"," + bareTail;

        // An optional that holds an empty string counts as present, so a hash is written here,
        // unlike in the row above.
        auto emptyLyrics = bareResult();
        emptyLyrics.lyrics = QString();
        QTest::newRow("empty lyrics are hashed")
            << emptyLyrics << std::optional<double>()
            << bareHead + "\"lyricsSHA256\":\"e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855\"," + bareTail;

        // Without matchedAt there is no sample to age, so the offset is written but sampleAge,
        // sampleTime and expectedTime are not.
        auto offsetOnly = bareResult();
        offsetOnly.matchOffset = 5;
        QTest::newRow("match offset without matchedAt")
            << offsetOnly << std::optional<double>()
            << bareHead + "\"lyricsSHA256\":\"\",\"matchOffset\":5," + bareTail;

        // JSON has no infinity, so the offset and the expectedTime derived from it both drop out.
        // The age and time of the sample depend on matchedAt alone and stay.
        auto infinite = bareResult();
        infinite.matchedAt = sampleTime;
        infinite.matchOffset = std::numeric_limits<double>::infinity();
        QTest::newRow("infinite offset")
            << infinite << std::optional<double>()
            << bareHead + "\"lyricsSHA256\":\"\",\"recognizer\":\"Shazam\",\"sampleAge\":2,\"sampleTime\":1765000000.5,"
                   "\"stage\":\"manual-applied\",\"time\":1765000002.5,\"title\":\"T\"}";

        // Zero is a real position, so it must not be taken for a missing one.
        QTest::newRow("displayed time 0")
            << bareResult() << std::optional<double>(0)
            << QByteArray("{\"album\":\"\",\"artist\":\"A\",\"catalogID\":\"\",\"displayedTime\":0,\"lyricsSHA256\":\"\",") + bareTail;
        // NaN is treated like no value: the key is left out.
        QTest::newRow("displayed time not a number")
            << bareResult() << std::optional<double>(std::numeric_limits<double>::quiet_NaN())
            << bareHead + "\"lyricsSHA256\":\"\"," + bareTail;
    }

    void line()
    {
        QFETCH(SongRecognitionResult, result);
        QFETCH(std::optional<double>, displayedTime);
        QFETCH(QByteArray, expected);
        QCOMPARE(RecognitionClockDiagnostics::line(QStringLiteral("manual-applied"), result, displayedTime, now), expected);
    }

    void appendsLinesInCallOrder()
    {
        TempFolder folder;
        const QString logs = folder.filePath(QStringLiteral("Logs/Orvane"));
        FixedClock clock(now);
        RecognitionClockDiagnostics::record(QStringLiteral("manual-applied"), fullResult(), 1.0, logs, clock);
        // Moves the shared clock to 1765000002.75, so the second line must carry the time of its
        // own call.
        clock.advance(0.25);
        RecognitionClockDiagnostics::record(QStringLiteral("automatic-new-applied"), bareResult(), 2.0, logs, clock);

        QFile file(logs + QStringLiteral("/recognition-clock.jsonl"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = file.readAll().split('\n');
        // Two lines that each end in a newline split into three parts, the last one empty. This
        // also proves that the final newline is there.
        QCOMPARE(lines.size(), 3);
        QVERIFY(lines[2].isEmpty());
        QCOMPARE(lines[0], RecognitionClockDiagnostics::line(QStringLiteral("manual-applied"), fullResult(), 1.0, now));
        QCOMPARE(lines[1], RecognitionClockDiagnostics::line(QStringLiteral("automatic-new-applied"), bareResult(), 2.0,
                                                             now.addingSeconds(0.25)));
    }

    void startsOverAboveTheSizeLimit()
    {
        TempFolder folder;
        // One byte above the limit of 1,000,000 is enough to drop the old content.
        const QByteArray old = QByteArray(1'000'001, 'x');
        folder.write(QStringLiteral("recognition-clock.jsonl"), old);
        FixedClock clock(now);
        RecognitionClockDiagnostics::record(QStringLiteral("manual-applied"), bareResult(), std::nullopt, folder.path(), clock);
        QCOMPARE(folder.read(QStringLiteral("recognition-clock.jsonl")),
                 RecognitionClockDiagnostics::line(QStringLiteral("manual-applied"), bareResult(), std::nullopt, now) + '\n');

        // Exactly at the limit the content is kept.
        folder.write(QStringLiteral("recognition-clock.jsonl"), QByteArray(1'000'000, 'x'));
        RecognitionClockDiagnostics::record(QStringLiteral("manual-applied"), bareResult(), std::nullopt, folder.path(), clock);
        // The old bytes followed directly by the opening brace show that the new line was
        // appended, with no separator put before it.
        QVERIFY(folder.read(QStringLiteral("recognition-clock.jsonl")).startsWith(QByteArray(1'000'000, 'x') + '{'));
    }

    void failuresAreSilent()
    {
        TempFolder folder;
        // The logs folder's place is taken by a file: nothing is written.
        const QString blocked = folder.write(QStringLiteral("Logs"), "not a folder");
        FixedClock clock(now);
        // A file's path is passed as the folder, so the log cannot be created below it. The call
        // has to return without throwing, and the file must keep its text.
        RecognitionClockDiagnostics::record(QStringLiteral("manual-applied"), bareResult(), std::nullopt, blocked, clock);
        QCOMPARE(folder.read(QStringLiteral("Logs")), QByteArray("not a folder"));
    }
};

ORVANE_TEST_GUILESS_MAIN(RecognitionClockDiagnosticsTest)
#include "tst_recognitionclockdiagnostics.moc"
