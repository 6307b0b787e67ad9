// When automatic recognition runs next, whether a match is the same song, and
// where a song's timed lyrics end.

#include "OrvaneCore/Recognition/AutoRecognitionPolicy.h"
#include "OrvaneCore/Recognition/LyricEndEstimator.h"
#include "OrvaneCore/Recognition/RecognitionIdentity.h"
#include "Support/TestMain.h"

#include <QTest>

#include <limits>

namespace {

// One event of the coordinator: a match (position, lyric end, new song) or,
// with `failure` set, a failed recognition.
struct Step
{
    bool failure = false;
    std::optional<double> position;
    std::optional<double> lyricEnd;
    bool newSong = false;
    double delay = 0;          // expected answer
    int failuresAfter = 0;     // expected failures() afterwards
    // Expected canShortenForLyrics() afterwards: whether the lyric end may still shorten the wait
    // for the current song.
    bool canShortenAfter = true;
};

// Expects a failure count of 0, since any match resets it.
Step match(std::optional<double> position, std::optional<double> lyricEnd, bool newSong, double delay,
           bool canShortenAfter = true)
{
    return Step{false, position, lyricEnd, newSong, delay, 0, canShortenAfter};
}

// After a failure the lyric end may no longer shorten the delay, so that expectation is fixed to
// false.
Step failure(double delay, int failuresAfter)
{
    return Step{true, std::nullopt, std::nullopt, false, delay, failuresAfter, false};
}

const double notANumber = std::numeric_limits<double>::quiet_NaN();
const double infinity = std::numeric_limits<double>::infinity();

} // namespace

class TestAutoRecognitionRules : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void policy_data();
    void policy();
    void identity_data();
    void identity();
    void lyricEnd_data();
    void lyricEnd();
};

void TestAutoRecognitionRules::policy_data()
{
    QTest::addColumn<QList<Step>>("steps");

    // The target is the lyric end plus 15 s: 180 + 15 - 100 = 95.
    QTest::newRow("aimed 15 s after the lyrics end") << QList<Step>{match(100, 180, true, 95)};
    // 90 + 15 - 100 leaves 5 s, raised to the minimum of 15. The position is past the lyric end
    // but not past the target of 105, so this is not yet a tail check.
    QTest::newRow("at least 15 s") << QList<Step>{match(100, 90, true, 15)};
    // 200 + 15 - 10 = 205, cut to 120.
    QTest::newRow("at most 120 s") << QList<Step>{match(10, 200, true, 120)};
    // At 200 the target of 195 has already passed, so the policy checks again after 25 s, at most
    // twice for one song. A new song restores both checks.
    QTest::newRow("two tail checks, then 120 s; a new song starts afresh")
        << QList<Step>{match(200, 180, false, 25, false), match(200, 180, false, 25, false),
                       match(200, 180, false, 120, false), match(200, 180, true, 25, false),
                       match(100, 180, true, 95, true)};
    // From the position alone the second step would give 95 s, but one tail check has already
    // ended lyric-based delays for this song.
    QTest::newRow("after a tail check the same song waits 120 s")
        << QList<Step>{match(200, 180, true, 25, false), match(100, 180, false, 120, false)};
    QTest::newRow("no lyric end") << QList<Step>{match(100, std::nullopt, true, 120)};
    QTest::newRow("no position") << QList<Step>{match(std::nullopt, 180, true, 120)};
    QTest::newRow("negative position") << QList<Step>{match(-1, 180, true, 120)};
    // NaN compares false with everything, so it can slip through a plain range check; non-finite
    // input must count as missing and give the default of 120 s.
    QTest::newRow("NaN or infinite values")
        << QList<Step>{match(notANumber, 180, true, 120), match(100, infinity, true, 120), match(infinity, 180, true, 120),
                       match(100, notANumber, true, 120)};
    // The delay doubles from 60 s and is capped at 300, where the fourth failure would otherwise
    // give 480.
    QTest::newRow("back-off after failures, reset by a match")
        << QList<Step>{failure(60, 1), failure(120, 2), failure(240, 3), failure(300, 4), failure(300, 5),
                       match(std::nullopt, std::nullopt, false, 120, false)};
    QTest::newRow("a failure ends lyric-based delays until a new song")
        << QList<Step>{failure(60, 1), match(100, 180, false, 120, false), match(100, 180, true, 95, true)};
}

void TestAutoRecognitionRules::policy()
{
    QFETCH(QList<Step>, steps);

    AutoRecognitionPolicy policy;
    QCOMPARE(policy.failures(), 0);
    QVERIFY(policy.canShortenForLyrics());
    // One policy object goes through all steps of a row, so each expectation depends on the steps
    // before it.
    for (qsizetype i = 0; i < steps.size(); ++i) {
        const Step &step = steps.at(i);
        const double delay = step.failure ? policy.failed() : policy.matched(step.position, step.lyricEnd, step.newSong);
        const QByteArray where = "step " + QByteArray::number(i);
        // Exact comparison of doubles works here because the delays are whole numbers of seconds.
        QVERIFY2(delay == step.delay, where + ": delay " + QByteArray::number(delay));
        QVERIFY2(policy.failures() == step.failuresAfter, where);
        QVERIFY2(policy.canShortenForLyrics() == step.canShortenAfter, where);
    }
}

void TestAutoRecognitionRules::identity_data()
{
    QTest::addColumn<std::optional<QString>>("id");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("artist");
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("strong");

    using Maybe = std::optional<QString>;
    // With a usable id, title and artist stay out of the key, so differently written titles still
    // give the same identity.
    QTest::newRow("catalogue id, trimmed") << Maybe(QStringLiteral("  1440857781\n")) << QStringLiteral("晴天")
                                           << QStringLiteral("周杰伦") << QStringLiteral("catalog:1440857781") << true;
    // The id holds only a space and an ideographic space. It counts as missing once trimmed, and
    // the key falls back to title and artist.
    QTest::newRow("blank id") << Maybe(QStringLiteral(" \u3000")) << QStringLiteral("晴天") << QStringLiteral("周杰伦")
                              << QStringLiteral("weak:晴天::周杰伦") << false;
    QTest::newRow("no id: case, width and blanks folded")
        << Maybe() << QStringLiteral("  \uFF2C\uFF4F\uFF56\uFF45 Story ") << QStringLiteral("TAYLOR swift\u3000")
        << QStringLiteral("weak:love story::taylor swift") << false;
    // Unlike the station search, this folding keeps accents, so "Café" and "Cafe" remain different
    // songs. An empty artist still leaves the separator in the key.
    QTest::newRow("accents kept") << Maybe() << QStringLiteral("Café") << QString()
                                  << QStringLiteral("weak:café::") << false;
}

void TestAutoRecognitionRules::identity()
{
    QFETCH(std::optional<QString>, id);
    QFETCH(QString, title);
    QFETCH(QString, artist);
    QFETCH(QString, key);
    QFETCH(bool, strong);

    const RecognitionIdentity identity = RecognitionIdentity::make(id, title, artist);
    QCOMPARE(identity.key, key);
    QCOMPARE(identity.strong, strong);
}

// An end is reported only with at least four distinct times, a long enough span between them and a
// last time of no more than 30 minutes. Otherwise the estimate is empty.
void TestAutoRecognitionRules::lyricEnd_data()
{
    QTest::addColumn<std::optional<QString>>("lrc");
    QTest::addColumn<std::optional<double>>("end");

    using Text = std::optional<QString>;
    using End = std::optional<double>;
    QTest::newRow("no text") << Text() << End();
    // Four stamps are enough, but they span only 29 s.
    QTest::newRow("span under 30 s") << Text(QStringLiteral("[00:00]一\n[00:10]二\n[00:20]三\n[00:29]四")) << End();
    QTest::newRow("four stamps over 60 s") << Text(QStringLiteral("[00:00]一\n[00:20]二\n[00:40]三\n[01:00]四"))
                                           << End(60);
    QTest::newRow("three stamps") << Text(QStringLiteral("[00:00]一\n[00:20]二\n[00:40]三")) << End();
    QTest::newRow("ends after 30 minutes")
        << Text(QStringLiteral("[00:00]一\n[10:00]二\n[20:00]三\n[30:01]四")) << End();
    QTest::newRow("ends at exactly 30 minutes")
        << Text(QStringLiteral("[00:00]一\n[10:00]二\n[20:00]三\n[30:00]四")) << End(1800);
    // The digits after the point are a decimal fraction, not a count of fixed units: .5 is half a
    // second and .05 a twentieth. The end is 3 × 60 + 5.25.
    QTest::newRow("fractions")
        << Text(QStringLiteral("[00:01.5]一\n[00:20.05]二\n[00:40.500]三\n[03:05.25]四")) << End(185.25);
    // The offset is in milliseconds and is subtracted: 1 s becomes -1 and is dropped, 2 s becomes
    // 0 and stays, and 62 s becomes the end at 60. Four times are left, just enough.
    QTest::newRow("offset +2000 moves times earlier; negative ones dropped")
        << Text(QStringLiteral("[offset:+2000]\n[00:01]丢\n[00:02]一\n[00:22]二\n[00:42]三\n[01:02]四")) << End(60);
    // The tag comes after the lines it shifts, so it must be applied to the whole text and not
    // only to what follows.
    QTest::newRow("offset word in any case, no sign")
        << Text(QStringLiteral("[00:02]一\n[00:22]二\n[00:42]三\n[01:02]四\n[OffSet:2000]")) << End(60);
    QTest::newRow("negative offset moves times later")
        << Text(QStringLiteral("[offset:-1500]\n[00:00]一\n[00:20]二\n[00:40]三\n[01:00]四")) << End(61.5);
    // Three lines give four times, 0, 10, 30 and 45. The stamps are not in ascending order in the
    // text, so the end is the latest time.
    QTest::newRow("a line stamped twice counts both times")
        << Text(QStringLiteral("[00:00][00:30]副歌\n[00:10]一\n[00:45]二")) << End(45);
    // Only the stamps from 10 to 45 s belong to sung lines. Counting the blank or punctuation
    // lines would move the end to as late as 180 s.
    QTest::newRow("stamp-only, punctuation-only and credit lines count nothing")
        << Text(QStringLiteral("[00:00]作詞：方文山\n[00:05]编曲 : 钟兴民\n[00:10]一\n[00:20]二\n[00:30]三\n"
                               "[00:45]四\n[01:30]\n[02:00]……！\n[03:00]  ")) << End(45);
    // Read as a plain sum, 01:75 would be 135 s and would replace the real end.
    QTest::newRow("seconds of 60 or more skipped")
        << Text(QStringLiteral("[00:00]一\n[00:20]二\n[00:40]三\n[01:00]四\n[01:75]五")) << End(60);
    // Four stamps give only two distinct times, too few for an estimate.
    QTest::newRow("equal times count once")
        << Text(QStringLiteral("[00:00]一\n[00:00]二\n[00:40]三\n[00:40]四")) << End();
    QTest::newRow("letters of any script count as text")
        << Text(QStringLiteral("[00:00]ことば\n[00:20]사랑\n[00:40]love\n[01:00]2024")) << End(60);
}

void TestAutoRecognitionRules::lyricEnd()
{
    QFETCH(std::optional<QString>, lrc);
    QFETCH(std::optional<double>, end);

    const std::optional<double> estimate = LyricEndEstimator::estimate(lrc);
    // Compared first because a failed QCOMPARE leaves the function, so the dereference of the
    // estimate below is reached only when it holds a value.
    QCOMPARE(estimate.has_value(), end.has_value());
    if (end)
        QVERIFY2(qAbs(*estimate - *end) < 1e-9, qPrintable(QString::number(*estimate)));
}

ORVANE_TEST_GUILESS_MAIN(TestAutoRecognitionRules)
#include "tst_autorecognitionrules.moc"
