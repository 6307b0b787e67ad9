// Pausing and resuming the lyrics list's automatic scrolling around manual
// scrolls, with dates given by the test.

#include "OrvaneCore/Lyrics/LyricsAutoScrollState.h"
#include "Support/TestMain.h"

#include <QTest>
#include <QUuid>

#include <limits>

namespace {

// Drives LyricsAutoScrollState with dates derived from this fixed one, so pauses can be tested
// without waiting. The periodic query names a line to scroll to when the active line has changed,
// and recordUserScroll() silences it until the scroll date plus the delay. From that date on,
// either the periodic query or the resume query ends the pause and names the active line once.
// These calls change the state, so their order within a test matters.
const Timestamp scrolledAt = Timestamp::fromReferenceSeconds(750'000'000);

using State = LyricsAutoScrollState<QUuid>;

// Starts with no pause and no line scrolled to yet. The delay is in seconds.
State freshState(double delay = 3)
{
    return State{delay, std::nullopt, std::nullopt};
}

} // namespace

class TestLyricsAutoScrollState : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void followsTheActiveLine();
    void manualScrollPausesUntilTheDelayEnds();
    void laterScrollExtendsThePause();
    void resumeWithoutPause();
    void unusableDelaysEndThePauseAtOnce_data();
    void unusableDelaysEndThePauseAtOnce();
};

void TestLyricsAutoScrollState::followsTheActiveLine()
{
    const QUuid first = QUuid::createUuid();
    const QUuid second = QUuid::createUuid();
    State state = freshState();

    QCOMPARE(state.targetForPeriodicAutoScroll(first, scrolledAt), first);
    // The first call remembered the line, so asking again for the same one gives nothing and the
    // list does not scroll repeatedly.
    QCOMPARE(state.targetForPeriodicAutoScroll(first, scrolledAt.addingSeconds(0.5)), std::nullopt);
    QCOMPARE(state.targetForPeriodicAutoScroll(second, scrolledAt.addingSeconds(1)), second);
    QCOMPARE(state.lastAutoScrolledLineID, second);
    QCOMPARE(state.userScrollResumeDate, std::nullopt);
}

void TestLyricsAutoScrollState::manualScrollPausesUntilTheDelayEnds()
{
    const QUuid first = QUuid::createUuid();
    const QUuid second = QUuid::createUuid();
    State state = freshState();
    // Makes first the line last scrolled to, which the check at the resume date below relies on.
    QCOMPARE(state.targetForPeriodicAutoScroll(first, scrolledAt.addingSeconds(-1)), first);

    state.recordUserScroll(scrolledAt);
    QCOMPARE(state.userScrollResumeDate, scrolledAt.addingSeconds(3));
    QCOMPARE(state.lastAutoScrolledLineID, first);
    // The active line changes during the pause: still nothing.
    QCOMPARE(state.targetForPeriodicAutoScroll(second, scrolledAt.addingSeconds(1)), std::nullopt);
    // A millisecond before the end the pause still holds. The end itself, at 3 s, already counts
    // as over.
    QCOMPARE(state.targetForPeriodicAutoScroll(second, scrolledAt.addingSeconds(2.999)), std::nullopt);
    QCOMPARE(state.targetForUserScrollResume(second, scrolledAt.addingSeconds(2.999)), std::nullopt);
    // At the resume date the list returns to the active line, even when it is
    // the line last scrolled to.
    QCOMPARE(state.targetForPeriodicAutoScroll(first, scrolledAt.addingSeconds(3)), first);
    QCOMPARE(state.userScrollResumeDate, std::nullopt);
    // The pause is gone, so the ordinary rule applies again and an unchanged line gives nothing.
    QCOMPARE(state.targetForPeriodicAutoScroll(first, scrolledAt.addingSeconds(3.5)), std::nullopt);

    // The view's resume timer answers once the pause has ended.
    state.recordUserScroll(scrolledAt.addingSeconds(10));
    QCOMPARE(state.targetForUserScrollResume(second, scrolledAt.addingSeconds(13)), second);
    QCOMPARE(state.userScrollResumeDate, std::nullopt);
    // Only a recorded pause can be resumed. Once the call at 13 s has cleared it, a second timer
    // call gets nothing.
    QCOMPARE(state.targetForUserScrollResume(second, scrolledAt.addingSeconds(14)), std::nullopt);
}

void TestLyricsAutoScrollState::laterScrollExtendsThePause()
{
    const QUuid line = QUuid::createUuid();
    State state = freshState();
    state.recordUserScroll(scrolledAt);
    state.recordUserScroll(scrolledAt.addingSeconds(2));
    // The new date is counted from the later scroll, 2 + 3 = 5, and replaces the old one. It is
    // not added to the remaining pause.
    QCOMPARE(state.userScrollResumeDate, scrolledAt.addingSeconds(5));
    // This is when a timer set by the first scroll would fire. It must not end the longer pause.
    QCOMPARE(state.targetForUserScrollResume(line, scrolledAt.addingSeconds(3)), std::nullopt);
    QCOMPARE(state.targetForPeriodicAutoScroll(line, scrolledAt.addingSeconds(4)), std::nullopt);
    QCOMPARE(state.targetForUserScrollResume(line, scrolledAt.addingSeconds(5)), line);
}

void TestLyricsAutoScrollState::resumeWithoutPause()
{
    State state = freshState();
    QCOMPARE(state.targetForUserScrollResume(QUuid::createUuid(), scrolledAt), std::nullopt);
    // The call leaves no trace: the line it was given is not remembered as scrolled to.
    QCOMPARE(state, freshState());
}

void TestLyricsAutoScrollState::unusableDelaysEndThePauseAtOnce_data()
{
    QTest::addColumn<double>("delay");
    // Both delays act as 0. Added as they are, one would put the resume date before the scroll,
    // and the other would make it NaN, which no date ever reaches.
    QTest::newRow("negative") << -3.0;
    QTest::newRow("NaN") << std::numeric_limits<double>::quiet_NaN();
}

void TestLyricsAutoScrollState::unusableDelaysEndThePauseAtOnce()
{
    QFETCH(double, delay);
    const QUuid line = QUuid::createUuid();
    State state = freshState(delay);
    state.recordUserScroll(scrolledAt);
    QCOMPARE(state.userScrollResumeDate, scrolledAt);
    // A pause of length zero is still a pause: a query dated just before the scroll gets nothing,
    // and one at the same date ends it.
    QCOMPARE(state.targetForPeriodicAutoScroll(line, scrolledAt.addingSeconds(-0.001)), std::nullopt);
    QCOMPARE(state.targetForPeriodicAutoScroll(line, scrolledAt), line);
}

ORVANE_TEST_GUILESS_MAIN(TestLyricsAutoScrollState)
#include "tst_lyricsautoscrollstate.moc"
