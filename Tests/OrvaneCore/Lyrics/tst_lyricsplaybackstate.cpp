// The lyrics' song clock: anchoring, the listener's nudges and the jumps to
// the next and previous repeat of the current line.

#include "OrvaneCore/Lyrics/LyricsPlaybackState.h"
#include "OrvaneCore/Support/Uuid.h"
#include "Support/TestMain.h"

#include <QTest>

#include <cmath>
#include <limits>

namespace {

// Checks a clock that computes song time as matchOffset plus the time since matchDate, minus
// lyricsOffset. Recognition sets the first two, while the listener's nudges and jumps only move
// lyricsOffset, so a correction outlives a new recognition. The tests pass the date to each call
// and count from this anchor, which keeps the results exact. Jumps look for repeats of the line
// active at the current song time, the same notion of active line that the last test checks.
const Timestamp anchor = Timestamp::fromReferenceSeconds(700'000'000);

LyricLine line(double time, const QString &text)
{
    return LyricLine{Uuid::make(), time, text};
}

// The refrain at 10, 60 and 120 s, written a little differently each time.
QList<LyricLine> refrainLyrics()
{
    // The three refrains differ in case, spacing and punctuation, and are recognized as repeats
    // only if the comparison ignores all of these.
    return {line(0, QStringLiteral("前奏")),
            line(10, QStringLiteral("Say you love me, 我的爱人")),
            line(30, QStringLiteral("平常的一句")),
            line(60, QStringLiteral("say YOU love me 我的爱人！")),
            line(120, QStringLiteral("Say you love me…我的爱人"))};
}

// A state whose song time is `songTime` at the anchor date.
LyricsPlaybackState clockAt(double songTime)
{
    // The third value is lyricsOffset. At 0, a jump's whole effect can be read from the song time.
    return LyricsPlaybackState{anchor, songTime, 0};
}

} // namespace

class TestLyricsPlaybackState : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void songTime();
    void synchronizeIgnoresUnusableAnchors_data();
    void synchronizeIgnoresUnusableAnchors();
    void jumps_data();
    void jumps();
    void jumpsWithoutMatchDateStillMoveTheOffset();
    void activeLine_data();
    void activeLine();
};

void TestLyricsPlaybackState::songTime()
{
    LyricsPlaybackState state;
    // Without a match date the time is 0 for any date, and the nudge that follows does not change
    // that.
    QCOMPARE(state.currentSongTime(anchor), 0.0);
    state.adjustLyricsBackward();
    QCOMPARE(state.currentSongTime(anchor.addingSeconds(50)), 0.0);

    state = LyricsPlaybackState{anchor, 42, 0};
    const Timestamp later = anchor.addingSeconds(10);
    QCOMPARE(state.currentSongTime(later), 52.0);
    // Backward adds one second to lyricsOffset, which is subtracted: 42 + 10 − 2 = 50. Forward
    // takes one off again.
    state.adjustLyricsBackward();
    state.adjustLyricsBackward();
    QCOMPARE(state.currentSongTime(later), 50.0);
    state.adjustLyricsForward();
    QCOMPARE(state.currentSongTime(later), 51.0);
    state.resetLyricsOffset();
    QCOMPARE(state.currentSongTime(later), 52.0);
    // Not clamped: before the anchor the time may be negative.
    QCOMPARE(state.currentSongTime(anchor.addingSeconds(-50)), -8.0);

    // Re-anchoring keeps the listener's correction.
    state.adjustLyricsForward();
    state.synchronizeRecognition(anchor.addingSeconds(100), 7.5);
    QVERIFY(state.matchDate == anchor.addingSeconds(100));
    QCOMPARE(state.lyricsOffset, -1.0);
    // 7.5 at the new anchor plus 2 s elapsed plus the kept nudge of 1 s gives 10.5.
    QCOMPARE(state.currentSongTime(anchor.addingSeconds(102)), 10.5);
}

void TestLyricsPlaybackState::synchronizeIgnoresUnusableAnchors_data()
{
    QTest::addColumn<std::optional<Timestamp>>("date");
    QTest::addColumn<std::optional<double>>("offset");

    const double infinity = std::numeric_limits<double>::infinity();
    QTest::newRow("no date") << std::optional<Timestamp>() << std::optional<double>(5);
    QTest::newRow("no offset") << std::optional<Timestamp>(anchor) << std::optional<double>();
    QTest::newRow("infinite offset") << std::optional<Timestamp>(anchor) << std::optional<double>(infinity);
    QTest::newRow("NaN offset") << std::optional<Timestamp>(anchor)
                                << std::optional<double>(std::numeric_limits<double>::quiet_NaN());
    // The offset is usable here, but the pair is refused as a whole. Taking over one half would
    // mix two recognitions.
    QTest::newRow("infinite date") << std::optional<Timestamp>(Timestamp::fromReferenceSeconds(infinity))
                                   << std::optional<double>(5);
}

void TestLyricsPlaybackState::synchronizeIgnoresUnusableAnchors()
{
    QFETCH(std::optional<Timestamp>, date);
    QFETCH(std::optional<double>, offset);

    // All fields differ from their defaults, so a reset would be noticed as well as a partial
    // update.
    const LyricsPlaybackState before{anchor.addingSeconds(-30), 12, 2};
    LyricsPlaybackState state = before;
    state.synchronizeRecognition(date, offset);
    QVERIFY(state == before);
}

void TestLyricsPlaybackState::jumps_data()
{
    QTest::addColumn<QList<LyricLine>>("lines");
    QTest::addColumn<double>("songTime");
    QTest::addColumn<double>("afterNext");
    QTest::addColumn<double>("afterPrevious");

    const QList<LyricLine> refrain = refrainLyrics();
    // At 61 s the line that began at 60 s has just started, so going back to it would hardly move.
    // The jump goes to the repeat before it, at 10 s.
    QTest::newRow("at 61 s: next repeat, previous skips the current start")
        << refrain << 61.0 << 120.0 << 10.0;
    // Five seconds into the line, its own start is far enough away to be the target.
    QTest::newRow("at 65 s: previous returns to the current line's start") << refrain << 65.0 << 120.0 << 60.0;
    // The repeat at 120 s is only half a second away and is skipped. None follows, so the jump is
    // 119.5 + 90 = 209.5.
    QTest::newRow("at 119.5 s: next repeat too close, no later one: 90 s ahead")
        << refrain << 119.5 << 209.5 << 60.0;
    // The start at 10 s is too near and there is no earlier repeat: 10.5 − 90 = −79.5. The result
    // is not raised to 0.
    QTest::newRow("at 10.5 s: no earlier repeat: 90 s back") << refrain << 10.5 << 60.0 << -79.5;
    QTest::newRow("a line without repeats jumps 90 s") << refrain << 31.0 << 121.0 << -59.0;
    QTest::newRow("before the first line: 90 s") << refrain << -5.0 << 85.0 << -95.0;
    QTest::newRow("no lines: 90 s") << QList<LyricLine>{} << 20.0 << 110.0 << -70.0;
    // Very short keys would match unrelated lines, so this one is ignored although the same text
    // returns at 50 s, and the jump is 90 s.
    QTest::newRow("a single Han character is too short a key")
        << QList<LyricLine>{line(5, QStringLiteral("啊")), line(50, QStringLiteral("啊"))} << 6.0 << 96.0 << -84.0;
    QTest::newRow("punctuation only is too short a key")
        << QList<LyricLine>{line(5, QStringLiteral("……！")), line(50, QStringLiteral("……！"))} << 6.0 << 96.0
        << -84.0;
    // At 41 s the active line contains both others, so both count as repeats: 70 s lies ahead, and
    // 10 s is the earlier one.
    QTest::newRow("a line holding the key, or held by it, is a repeat")
        << QList<LyricLine>{line(10, QStringLiteral("我的爱人")), line(40, QStringLiteral("你是我的爱人啊")),
                            line(70, QStringLiteral("爱人"))}
        << 41.0 << 70.0 << 10.0;
    // The character is stored as two UTF-16 units. Counted as one, it is too short a key, and the
    // jump is 11 + 90 = 101.
    QTest::newRow("a character outside the Basic Multilingual Plane counts once")
        << QList<LyricLine>{line(10, QStringLiteral("𠮷")), line(40, QStringLiteral("𠮷"))} << 11.0 << 101.0 << -79.0;
}

void TestLyricsPlaybackState::jumps()
{
    QFETCH(QList<LyricLine>, lines);
    QFETCH(double, songTime);
    QFETCH(double, afterNext);
    QFETCH(double, afterPrevious);

    LyricsPlaybackState next = clockAt(songTime);
    next.jumpToNextSection(lines, anchor);
    QCOMPARE(next.currentSongTime(anchor), afterNext);
    QVERIFY(next.matchDate == anchor);
    // The anchor stays untouched. Going from 61 to 120 s, for example, sets lyricsOffset to −59.
    QCOMPARE(next.matchOffset, songTime);

    LyricsPlaybackState previous = clockAt(songTime);
    previous.jumpToPreviousSection(lines, anchor);
    QCOMPARE(previous.currentSongTime(anchor), afterPrevious);
}

void TestLyricsPlaybackState::jumpsWithoutMatchDateStillMoveTheOffset()
{
    LyricsPlaybackState state;
    state.jumpToNextSection(refrainLyrics(), anchor);
    // The time counts as 0 without a match date, where the active line has no repeat, so the
    // offset moves by the full 90.
    QCOMPARE(state.lyricsOffset, -90.0);
    QCOMPARE(state.currentSongTime(anchor), 0.0);
    state.jumpToPreviousSection(refrainLyrics(), anchor);
    state.jumpToPreviousSection(refrainLyrics(), anchor);
    // The time stays 0 whatever the offset, so each jump back adds another 90: −90 + 180 = 90.
    QCOMPARE(state.lyricsOffset, 90.0);
}

void TestLyricsPlaybackState::activeLine_data()
{
    QTest::addColumn<double>("songTime");
    QTest::addColumn<QString>("text"); // empty: none

    QTest::newRow("before the first line") << 4.9 << QString();
    // A line is active from its start time on, inclusive.
    QTest::newRow("at a start") << 5.0 << QStringLiteral("第二句");
    // The active line is the last one whose start is not after the song time, so the later of two
    // equal starts wins.
    QTest::newRow("shared start: the later line") << 20.0 << QStringLiteral("同时B");
    QTest::newRow("after the last line") << 999.0 << QStringLiteral("最后");
    // Comparisons with NaN are false, so this needs care: it must give no line, neither the first
    // nor the last.
    QTest::newRow("NaN") << std::numeric_limits<double>::quiet_NaN() << QString();
}

void TestLyricsPlaybackState::activeLine()
{
    QFETCH(double, songTime);
    QFETCH(QString, text);

    const QList<LyricLine> lines{line(5, QStringLiteral("第二句")), line(20, QStringLiteral("同时A")),
                                 line(20, QStringLiteral("同时B")), line(30, QStringLiteral("最后"))};
    const auto active = LyricsPlaybackState::activeLine(lines, songTime);
    // No active line is turned into an empty text, which is how the rows above express it.
    QCOMPARE(active ? active->text : QString(), text);
    QVERIFY(!LyricsPlaybackState::activeLine({}, 10));
}

ORVANE_TEST_GUILESS_MAIN(TestLyricsPlaybackState)
#include "tst_lyricsplaybackstate.moc"
