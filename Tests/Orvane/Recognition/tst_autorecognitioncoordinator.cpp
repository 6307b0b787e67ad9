/*
 * Drives the coordinator that follows a song by repeating recognitions on its own, with time moved
 * by hand and its callbacks stubbed. A Scene starts following through a manual success, runAfter
 * fires the scheduled run, and the PendingCall it returns is answered by the test with a result or
 * an error. After settle has let the coroutines go on, the tests compare what was applied, the
 * status text and the next delay. Scheduled runs and attempt time-outs sleep on time.sleeper; the
 * 150 s freshness limit and the 15 s enrichment watchdog sleep on time.continuous.
 */
#include "Orvane/Recognition/AutoRecognitionTestSupport.h"

#include "OrvaneCore/Recognition/SongRecognitionError.h"
#include "OrvaneCore/Support/Errors.h"
#include "Support/TestMain.h"

#include <QtTest>

#include <cmath>
#include <limits>

using namespace AutoRecognitionTesting;

namespace {

// One call of a recognition callback, answered by the test.
struct PendingCall
{
    // Kept so that a test can see whether the coordinator cancelled the call.
    CancellationToken token;
    AsyncEvent answered;
    std::optional<SongRecognitionResult> result;
    std::exception_ptr error;

    // The value is stored before the event is set, because answer reads it as soon as it wakes.
    void succeed(SongRecognitionResult value)
    {
        result = std::move(value);
        answered.set();
    }
    template<typename E>
    void fail(E failure)
    {
        // The exception pointer keeps the concrete type, so a CancellationError reaches the
        // coordinator as such and not as a recognition error.
        error = std::make_exception_ptr(failure);
        answered.set();
    }
};

// The pointer is taken by value: the coroutine then owns a share of the call while it is
// suspended.
QCoro::Task<SongRecognitionResult> answer(std::shared_ptr<PendingCall> call)
{
    co_await waitOrCancel(call->answered, call->token);
    if (call->error)
        std::rethrow_exception(call->error);
    // Reached only without an error, so a call ended by the test needs either an error or a
    // result, not both.
    co_return *call->result;
}

// Lyrics whose timed lines end at 180 s.
const QString lyricsEndingAt180 = QStringLiteral("[00:10.00]第一句\n[01:00.00]第二句\n[02:00.00]第三句\n[03:00.00]最后一句\n");

// The nine callbacks as stubs that record what the coordinator asks.
struct Stubs
{
    QList<std::shared_ptr<PendingCall>> recognitions;
    QList<std::shared_ptr<PendingCall>> aiRecognitions;
    QList<std::shared_ptr<PendingCall>> enrichments;
    QList<SongRecognitionResult> enrichmentInputs;
    int failures = 0;
    int cancels = 0;
    // The flag is true when the result is taken as a new song and false when it updates the
    // followed one.
    QList<QPair<SongRecognitionResult, bool>> applied;
    QList<SongRecognitionResult> enrichmentsApplied;
    QList<QPair<QString, bool>> changes;
    // Read at each query, so a test can change the answer in the middle of an attempt.
    bool canRun = true;
    // This flag and the next are read only while callbacks() builds its set; changing them
    // afterwards has no effect. Without AI there is no fall-back, and a catalogue failure ends the
    // attempt.
    bool withAI = true;
    bool withEnrich = false;

    // The lambdas hold a pointer to this object, so it must neither move nor go away while the
    // coordinator can still call them.
    AutoRecognitionCallbacks callbacks()
    {
        AutoRecognitionCallbacks callbacks;
        callbacks.recognize = [this](CancellationToken token) {
            recognitions.append(std::make_shared<PendingCall>(PendingCall{token, AsyncEvent(), {}, {}}));
            return answer(recognitions.last());
        };
        if (withAI)
            callbacks.recognizeAI = [this](CancellationToken token) {
                aiRecognitions.append(std::make_shared<PendingCall>(PendingCall{token, AsyncEvent(), {}, {}}));
                return answer(aiRecognitions.last());
            };
        callbacks.failed = [this] { ++failures; };
        if (withEnrich)
            callbacks.enrich = [this](SongRecognitionResult result) {
                enrichmentInputs.append(result);
                // Enrichment is given no token, so the coordinator can't cancel this call. It has
                // to ignore an answer that comes too late, which the enrichment tests rely on.
                enrichments.append(std::make_shared<PendingCall>(PendingCall{CancellationToken(), AsyncEvent(), {}, {}}));
                return answer(enrichments.last());
            };
        callbacks.cancelRecognition = [this] { ++cancels; };
        callbacks.apply = [this](const SongRecognitionResult &result, bool newSong) { applied.append({result, newSong}); };
        callbacks.applyEnrichment = [this](const SongRecognitionResult &result) { enrichmentsApplied.append(result); };
        callbacks.changed = [this](const QString &text, bool stale) { changes.append({text, stale}); };
        callbacks.canRun = [this] { return canRun; };
        return callbacks;
    }
    // The marker tells a status that was never reported from the empty text reported when the
    // switch is off.
    QString status() const { return changes.isEmpty() ? QStringLiteral("<none>") : changes.last().first; }
};

} // namespace

// The plan and the sleeps are checked separately: nextDelay changes at once with a call such as
// setContext, while the list of running sleeps is compared after settle, when old ones have ended
// and new ones have begun.
class AutoRecognitionCoordinatorTest : public QObject
{
    Q_OBJECT

private:
    struct Scene
    {
        ManualTime time;
        Stubs stubs;
        // Declared last and so destroyed first, while the stubs its callbacks point to still
        // exist.
        std::unique_ptr<AutoRecognitionCoordinator> coordinator;

        explicit Scene(bool withAI = true, bool withEnrich = false)
        {
            // Both flags have to be set before callbacks() is called below.
            stubs.withAI = withAI;
            stubs.withEnrich = withEnrich;
            coordinator = std::make_unique<AutoRecognitionCoordinator>(time.timing());
            coordinator->setCallbacks(stubs.callbacks());
        }

        // A song `id` heard now at `position` seconds into it.
        SongRecognitionResult song(const QString &title, std::optional<QString> appleMusicID, double position,
                                   std::optional<QString> lyrics = lyricsEndingAt180) const
        {
            SongRecognitionResult result;
            result.title = title;
            result.artist = QStringLiteral("歌手");
            result.appleMusicID = std::move(appleMusicID);
            result.lyrics = std::move(lyrics);
            result.matchOffset = position;
            // Ties the position to the present moment. A song matched at 100 s is therefore
            // expected at 195 s once 95 s have passed.
            result.matchedAt = time.clock->now();
            result.source = QStringLiteral("Shazam");
            return result;
        }

        // Following song A at 100 s, its lyrics ending at 180 s.
        void follow()
        {
            // The switch, the station and playback come before the success, since a success with
            // the switch off does not start following.
            coordinator->setEnabled(true);
            coordinator->setContext(QStringLiteral("s1"), true);
            coordinator->manualStarted();
            coordinator->manualSucceeded(song(QStringLiteral("A"), QStringLiteral("100"), 100));
            settle();
        }

        // Lets the scheduled run of `seconds` fire and waits for its catalogue call.
        std::shared_ptr<PendingCall> runAfter(double seconds)
        {
            // Taken before time moves, so that a call left from an earlier run is not mistaken for
            // the new one.
            const qsizetype before = stubs.recognitions.size();
            // Lets the coordinator begin its sleep, which must be there to be released.
            settle();
            time.advance(seconds);
            // Null here means that no sleep of this length was waiting. Null at the end means that
            // the sleep ended but did not lead to exactly one new catalogue call, as when the run
            // is vetoed or over the hourly limit.
            if (!time.sleeper->release(seconds))
                return nullptr;
            settle();
            return stubs.recognitions.size() == before + 1 ? stubs.recognitions.last() : nullptr;
        }
    };

private Q_SLOTS:
    void aManualSuccessSchedulesShortlyAfterTheLyricsEnd()
    {
        Scene scene;
        scene.follow();
        QCOMPARE(scene.stubs.status(), QStringLiteral("自动跟随中"));
        // At 100 s the lyrics have 80 s left, and 15 s are added after their end: 95 s.
        QCOMPARE(scene.coordinator->nextDelay(), std::optional<double>(95));
        QCOMPARE(scene.time.sleeper->runningSeconds(), QList<double>{95});
        // The freshness limit runs beside the schedule, on the other sleeper.
        QCOMPARE(scene.time.continuous->runningSeconds(), QList<double>{150});
    }

    void theSwitchOffClearsTheStatusAndOnAsksForAManualRecognition()
    {
        Scene scene;
        scene.coordinator->setContext(QStringLiteral("s1"), true);
        scene.coordinator->manualStarted();
        // With the switch off, this success reports an empty status and schedules nothing. It
        // isn't remembered either: turning the switch on afterwards still asks for a recognition.
        scene.coordinator->manualSucceeded(scene.song(QStringLiteral("A"), QStringLiteral("100"), 100));
        QCOMPARE(scene.stubs.status(), QString());
        QCOMPARE(scene.coordinator->nextDelay(), std::nullopt);
        QVERIFY(!scene.coordinator->armed());

        scene.coordinator->setEnabled(true);
        QCOMPARE(scene.stubs.status(), QStringLiteral("识别一次后开始自动跟随"));

        scene.follow();
        scene.coordinator->setEnabled(false);
        QCOMPARE(scene.stubs.status(), QString());
        QVERIFY(!scene.coordinator->armed());
        // The cancelled sleep leaves the list only after its coroutine has gone on.
        settle();
        QVERIFY(scene.time.sleeper->running().isEmpty());
    }

    void theSameSongAgreeingWithTheClockIsAnUpdate()
    {
        Scene scene;
        scene.follow();
        const auto call = scene.runAfter(95);
        QVERIFY(call);
        QCOMPARE(scene.stubs.status(), QStringLiteral("正在自动识别"));
        // The schedule's sleep is over; what runs now is the time-out of the catalogue call.
        QCOMPARE(scene.time.sleeper->runningSeconds(), QList<double>{45});

        // The clock expects 195 s, so 200 s is close enough to agree. The match brings other
        // lyrics and another lyric source to show that an update keeps those of the followed song
        // and takes over only the new position.
        SongRecognitionResult again = scene.song(QStringLiteral("A"), QStringLiteral("100"), 200,
                                                 QStringLiteral("[00:01.00]别的歌词"));
        again.lyricSource = LyricSourceReference{LyricPlatform::qqMusic, QStringLiteral("other")};
        call->succeed(again);
        settle();
        QCOMPARE(scene.stubs.applied.size(), 1);
        QCOMPARE(scene.stubs.applied[0].second, false);
        QCOMPARE(scene.stubs.applied[0].first.lyrics, std::optional<QString>(lyricsEndingAt180));
        QCOMPARE(scene.stubs.applied[0].first.lyricSource, std::optional<LyricSourceReference>());
        QCOMPARE(scene.stubs.applied[0].first.matchOffset, std::optional<double>(200));
        QCOMPARE(scene.stubs.status(), QStringLiteral("自动跟随中"));
        QVERIFY(!scene.coordinator->hasWork());
        // The lyrics ended 20 s ago: a tail check in 25 s.
        QCOMPARE(scene.coordinator->nextDelay(), std::optional<double>(25));
        // The time-out of the finished attempt is gone.
        QCOMPARE(scene.time.sleeper->runningSeconds(), QList<double>{25});
    }

    void theSameSongFarBehindNeedsASecondOpinion()
    {
        Scene scene;
        scene.follow();
        auto call = scene.runAfter(95);
        QVERIFY(call);
        // The clock says 195 s; the match says 155 s.
        call->succeed(scene.song(QStringLiteral("A"), QStringLiteral("100"), 155));
        settle();
        QVERIFY(scene.stubs.applied.isEmpty());
        // A match 40 s behind is not applied. It is held as pending, and the check comes after 25
        // s instead of the usual wait.
        QCOMPARE(scene.coordinator->nextDelay(), std::optional<double>(25));
        QCOMPARE(scene.stubs.status(), QStringLiteral("上次识别 · 等待重新确认"));
        QCOMPARE(scene.coordinator->pending(), std::optional<QString>(QStringLiteral("catalog:100")));

        call = scene.runAfter(25);
        QVERIFY(call);
        // 155 s plus the 25 s waited gives 180 s, so this match bears out the earlier one. The
        // same title is then applied as a new song, since its position has jumped.
        call->succeed(scene.song(QStringLiteral("A"), QStringLiteral("100"), 180));
        settle();
        QCOMPARE(scene.stubs.applied.size(), 1);
        QCOMPARE(scene.stubs.applied[0].second, true);
        QCOMPARE(scene.coordinator->lyricsOffset(), 0.0);
        QCOMPARE(scene.coordinator->pending(), std::nullopt);
        QCOMPARE(scene.stubs.status(), QStringLiteral("自动跟随中"));
    }

    void aWeakDifferentSongWaitsForConfirmation_data()
    {
        QTest::addColumn<bool>("confirmed");
        QTest::newRow("the same song again") << true;
        QTest::newRow("a third song") << false;
    }

    void aWeakDifferentSongWaitsForConfirmation()
    {
        QFETCH(bool, confirmed);
        Scene scene;
        scene.follow();
        auto call = scene.runAfter(95);
        // Without a catalogue ID the identity is weak, so a single match is not enough to leave
        // song A.
        call->succeed(scene.song(QStringLiteral("B"), std::nullopt, 20));
        settle();
        QVERIFY(scene.stubs.applied.isEmpty());
        QCOMPARE(scene.stubs.status(), QStringLiteral("上次识别 · 等待重新确认"));
        QCOMPARE(scene.coordinator->nextDelay(), std::optional<double>(25));

        call = scene.runAfter(25);
        // The lower-case title still confirms B, because the pending identity ignores case. The
        // position fits too: 20 s plus 25 s is 45 s.
        call->succeed(scene.song(confirmed ? QStringLiteral("b") : QStringLiteral("C"), std::nullopt, 45));
        settle();
        if (confirmed) {
            QCOMPARE(scene.stubs.applied.size(), 1);
            // What gets applied is the confirming result, not the one that was held.
            QCOMPARE(scene.stubs.applied[0].first.title, QStringLiteral("b"));
            QCOMPARE(scene.stubs.applied[0].second, true);
            QCOMPARE(scene.stubs.status(), QStringLiteral("自动跟随中"));
        } else {
            QVERIFY(scene.stubs.applied.isEmpty());
            // A third song clears the pending one and does not take its place, and the next run
            // waits 60 s, as after a first failure.
            QCOMPARE(scene.coordinator->pending(), std::nullopt);
            QCOMPARE(scene.coordinator->nextDelay(), std::optional<double>(60));
            QCOMPARE(scene.stubs.status(), QStringLiteral("上次识别 · 等待重新确认"));
        }
    }

    void aCatalogueIdentityIsTakenAtOnceUnlessItHasRivals_data()
    {
        QTest::addColumn<int>("candidates");
        QTest::addColumn<bool>("atOnce");
        // The list may be empty or hold one entry without casting doubt on the match; doubt begins
        // with the second.
        QTest::newRow("no candidates") << 0 << true;
        QTest::newRow("one candidate") << 1 << true;
        QTest::newRow("two candidates") << 2 << false;
    }

    void aCatalogueIdentityIsTakenAtOnceUnlessItHasRivals()
    {
        QFETCH(int, candidates);
        QFETCH(bool, atOnce);
        Scene scene;
        scene.follow();
        const auto call = scene.runAfter(95);
        SongRecognitionResult other = scene.song(QStringLiteral("B"), QStringLiteral("200"), 20);
        for (int index = 0; index < candidates; ++index) {
            SongRecognitionCandidate candidate;
            candidate.title = QStringLiteral("B%1").arg(index);
            candidate.artist = other.artist;
            // The IDs are 201 and 202, so none is the followed song's 100. With that ID in the
            // list the coordinator could stay with A, which another test covers.
            candidate.appleMusicID = QStringLiteral("20%1").arg(index + 1);
            // Built from the three fields above, so they have to be filled first.
            candidate.id = SongRecognitionCandidate::candidateID(candidate.title, candidate.artist, candidate.appleMusicID);
            other.recognitionCandidates.append(candidate);
        }
        call->succeed(other);
        settle();
        QCOMPARE(scene.stubs.applied.size(), atOnce ? 1 : 0);
        // A match with rivals is held back like a weak one, although it has a catalogue ID.
        QCOMPARE(scene.coordinator->pending().has_value(), !atOnce);
        if (atOnce) {
            QCOMPARE(scene.stubs.applied[0].second, true);
            // New song at 20 s with lyrics ending at 180 s: the cap of 120 s.
            QCOMPARE(scene.coordinator->nextDelay(), std::optional<double>(120));
        }
    }

    // A lyrics result is trusted: another song is taken at once, and the
    // catalogue song it names is a new song because its identity is weak.
    void aTrustedFallBackResultIsTakenAtOnce()
    {
        Scene scene;
        scene.follow();
        const auto call = scene.runAfter(95);
        // No match in the catalogue does not end the attempt: it moves on to the lyrics
        // recognition, whose time-out of 90 s replaces the one of 45 s.
        call->fail(SongRecognitionError::noMatch());
        settle();
        QCOMPARE(scene.stubs.aiRecognitions.size(), 1);
        QCOMPARE(scene.time.sleeper->runningSeconds(), QList<double>{90});
        // 195 s is just what the clock expects, so only the missing ID makes this a new song.
        scene.stubs.aiRecognitions[0]->succeed(scene.song(QStringLiteral("A"), std::nullopt, 195));
        settle();
        QCOMPARE(scene.stubs.applied.size(), 1);
        QCOMPARE(scene.stubs.applied[0].second, true);
        // The catalogue's miss is not reported as a failure once the fall-back has succeeded.
        QCOMPARE(scene.stubs.failures, 0);
        QCOMPARE(scene.stubs.status(), QStringLiteral("自动跟随中"));
    }

    void aCandidateListHoldingTheFollowedSongKeepsIt()
    {
        Scene scene;
        scene.follow();
        const auto call = scene.runAfter(95);
        SongRecognitionResult other = scene.song(QStringLiteral("B"), QStringLiteral("200"), 20);
        SongRecognitionCandidate followed;
        followed.title = QStringLiteral("A");
        followed.artist = QStringLiteral("歌手");
        followed.appleMusicID = QStringLiteral("100");
        followed.id = SongRecognitionCandidate::candidateID(followed.title, followed.artist, followed.appleMusicID);
        // 100 s at the manual match plus 95 s waited, so this entry agrees with the clock of the
        // followed song and counts as an update.
        followed.matchOffset = 195;
        followed.matchedAt = scene.time.clock->now();
        SongRecognitionCandidate first = followed;
        first.title = QStringLiteral("B");
        first.appleMusicID = QStringLiteral("200");
        // The followed song comes second on purpose: the main result and the first entry both name
        // B, and the coordinator still has to find A.
        other.recognitionCandidates = {first, followed};
        call->succeed(other);
        settle();
        QCOMPARE(scene.stubs.applied.size(), 1);
        QCOMPARE(scene.stubs.applied[0].first.title, QStringLiteral("A"));
        QCOMPARE(scene.stubs.applied[0].second, false);
        // The choice is settled, so the rivals are not passed on.
        QVERIFY(scene.stubs.applied[0].first.recognitionCandidates.isEmpty());
    }

    void pauseCancelsAndResumeRunsAfter15Seconds()
    {
        Scene scene;
        scene.follow();
        const auto call = scene.runAfter(95);
        // The token is cancelled before this call returns, while the sleeps end only after settle.
        scene.coordinator->setContext(QStringLiteral("s1"), false);
        QCOMPARE(scene.stubs.status(), QStringLiteral("自动识曲已暂停"));
        QVERIFY(call->token.isCancelled());
        QCOMPARE(scene.stubs.cancels, 1);
        QVERIFY(scene.coordinator->stale());
        settle();
        QVERIFY(scene.time.sleeper->running().isEmpty());

        scene.coordinator->setContext(QStringLiteral("s1"), true);
        // A resume runs after a fixed 15 s, whatever was left of the old schedule, and the old
        // result stays stale until that run confirms it.
        QCOMPARE(scene.coordinator->nextDelay(), std::optional<double>(15));
        QCOMPARE(scene.stubs.status(), QStringLiteral("上次识别 · 等待重新确认"));
        QVERIFY(scene.runAfter(15));
        // The attempt cut off by the pause does not count as a failure.
        QCOMPARE(scene.stubs.failures, 0);
    }

    void offlineWaitsAndOnlineRunsAfter15Seconds()
    {
        Scene scene;
        scene.follow();
        scene.coordinator->setOnline(false);
        QCOMPARE(scene.stubs.status(), QStringLiteral("网络恢复后继续"));
        // Offline there is no schedule at all, not just a longer one.
        QCOMPARE(scene.coordinator->nextDelay(), std::nullopt);
        const qsizetype changes = scene.stubs.changes.size();
        // Hearing the same state again must not report another change.
        scene.coordinator->setOnline(false);
        QCOMPARE(scene.stubs.changes.size(), changes);

        scene.coordinator->setOnline(true);
        QCOMPARE(scene.coordinator->nextDelay(), std::optional<double>(15));
        QVERIFY(scene.runAfter(15));
    }

    void withoutConfirmationFor150SecondsTheResultIsStale()
    {
        Scene scene;
        scene.follow();
        scene.time.advance(150);
        // Only the freshness sleep is released. The run due after 95 s stays asleep, so nothing
        // confirms the song in the meantime.
        QVERIFY(scene.time.continuous->release(150));
        settle();
        QCOMPARE(scene.stubs.changes.last(), qMakePair(QStringLiteral("上次识别 · 等待重新确认"), true));
    }

    // 60 runs started within the hour: the 61st waits until the first is an
    // hour old.
    void atMost60RunsInAnHour()
    {
        // Without the fall-back, one failed catalogue call ends a run, and the loop needs no
        // second answer.
        Scene scene(false);
        scene.follow();
        double delay = 95;
        for (int run = 0; run < 60; ++run) {
            // runAfter itself advances by the whole delay, so this first moves time back to keep
            // the runs 10 s apart. With a delay of 60 s it is -50 s and then +60 s. The back-off
            // would otherwise spread the runs over more than an hour.
            scene.time.advance(run == 0 ? 0 : 10 - delay);
            const auto call = scene.runAfter(delay);
            QVERIFY2(call, qPrintable(QStringLiteral("run %1").arg(run + 1)));
            call->fail(SongRecognitionError::noMatch());
            settle();
            delay = *scene.coordinator->nextDelay();
        }
        // Each entry is the uptime at which a run began.
        QCOMPARE(scene.coordinator->rounds().size(), 60);
        const double first = scene.coordinator->rounds().first();
        // The 61st, 10 s after the 60th.
        scene.time.advance(10 - delay);
        // The sleep ends but no call is made, as 60 runs already lie within the hour.
        QVERIFY(!scene.runAfter(delay));
        QCOMPARE(scene.coordinator->nextDelay(), std::optional<double>(first + 3600 - scene.time.uptime));
        // The first run began 600 s ago: 59 steps of 10 s up to the 60th run and one more to the
        // 61st. That leaves 3000 s until it is an hour old.
        QCOMPARE(*scene.coordinator->nextDelay(), 3600.0 - 600.0);
        QVERIFY(scene.runAfter(3000));
    }

    void hangingAttemptsTimeOut_data()
    {
        QTest::addColumn<bool>("inFallBack");
        QTest::newRow("catalogue, 45 s") << false;
        QTest::newRow("lyrics, 90 s") << true;
    }

    void hangingAttemptsTimeOut()
    {
        QFETCH(bool, inFallBack);
        Scene scene;
        scene.follow();
        // A pending second opinion survives the time-out.
        auto call = scene.runAfter(95);
        // A weak match leaves B pending, so the next run comes after 25 s and its time-out has
        // something to preserve.
        call->succeed(scene.song(QStringLiteral("B"), std::nullopt, 20));
        settle();
        call = scene.runAfter(25);
        CancellationToken hanging = call->token;
        double limit = 45;
        if (inFallBack) {
            // A failed sampling leads to the fall-back just as a missing match does.
            call->fail(SongRecognitionError::samplingFailed(QStringLiteral("断开")));
            settle();
            QCOMPARE(scene.stubs.aiRecognitions.size(), 1);
            // From here on the lyrics call is the one that hangs; the catalogue call is already
            // over.
            hanging = scene.stubs.aiRecognitions[0]->token;
            limit = 90;
        }
        QCOMPARE(scene.time.sleeper->runningSeconds(), QList<double>{limit});
        scene.time.advance(limit);
        QVERIFY(scene.time.sleeper->release(limit));
        settle();
        QVERIFY(hanging.isCancelled());
        QCOMPARE(scene.stubs.cancels, 1);
        // A time-out counts as a failure and backs off for 60 s, and the call is cancelled through
        // its token as well as through the callback.
        QCOMPARE(scene.stubs.failures, 1);
        QCOMPARE(scene.coordinator->nextDelay(), std::optional<double>(60));
        // A weak identity is made of the title in lower case and the artist, here the B held
        // before the time-out.
        QCOMPARE(scene.coordinator->pending(), std::optional<QString>(QStringLiteral("weak:b::歌手")));
        QCOMPARE(scene.stubs.status(), QStringLiteral("上次识别 · 等待重新确认"));
    }

    void aStationChangeDuringAnAttemptStopsFollowing()
    {
        Scene scene;
        scene.follow();
        const auto call = scene.runAfter(95);
        // A pause keeps the song and marks it stale, but another station ends following until the
        // next manual recognition.
        scene.coordinator->setContext(QStringLiteral("s2"), true);
        QVERIFY(call->token.isCancelled());
        QVERIFY(!scene.coordinator->armed());
        QCOMPARE(scene.stubs.status(), QStringLiteral("识别一次后开始自动跟随"));
        settle();
        QVERIFY(scene.time.sleeper->running().isEmpty());
        QCOMPARE(scene.stubs.failures, 0);
    }

    void theListenersLyricOffsetReschedules()
    {
        Scene scene;
        scene.follow();
        // A value that is not a number is ignored: neither the offset nor the running schedule may
        // change.
        scene.coordinator->manualLyricsOffsetChanged(std::numeric_limits<double>::quiet_NaN());
        QCOMPARE(scene.coordinator->lyricsOffset(), 0.0);
        QCOMPARE(scene.coordinator->nextDelay(), std::optional<double>(95));
        QCOMPARE(scene.time.sleeper->runningSeconds(), QList<double>{95});

        scene.coordinator->manualLyricsOffsetChanged(10);
        QCOMPARE(scene.coordinator->lyricsOffset(), 10.0);
        // On the lyrics' clock the song is at 90 s.
        QCOMPARE(scene.coordinator->nextDelay(), std::optional<double>(105));
        settle();
        // The new sleep replaces the one of 95 s. Were both left running, a run would come too
        // early.
        QCOMPARE(scene.time.sleeper->runningSeconds(), QList<double>{105});
    }

    void aSlowEnrichmentIsAbandonedButTheNextRunStillFires()
    {
        Scene scene(true, true);
        scene.follow();
        const auto call = scene.runAfter(95);
        // B has a catalogue ID and no rivals, so it is applied at once and enrichment starts
        // afterwards, on the song already shown.
        call->succeed(scene.song(QStringLiteral("B"), QStringLiteral("200"), 20));
        settle();
        QCOMPARE(scene.stubs.applied.size(), 1);
        QCOMPARE(scene.stubs.enrichments.size(), 1);
        QCOMPARE(scene.stubs.enrichmentInputs[0].title, QStringLiteral("B"));
        QVERIFY(scene.time.continuous->running().size() == 2); // freshness and the watchdog

        scene.time.advance(15);
        // Ends the watchdog, after which the coordinator stops waiting for this enrichment.
        QVERIFY(scene.time.continuous->release(15));
        settle();
        SongRecognitionResult completed = scene.song(QStringLiteral("B"), QStringLiteral("200"), 35);
        completed.albumName = QStringLiteral("专辑");
        // The call was never cancelled and still answers. The answer names the right song, so it
        // is dropped only because it is late.
        scene.stubs.enrichments[0]->succeed(completed);
        settle();
        QVERIFY(scene.stubs.enrichmentsApplied.isEmpty());
        QCOMPARE(scene.stubs.status(), QStringLiteral("自动跟随中"));
        // The run planned when B was applied is still there under its full length of 120 s, though
        // 15 s have gone by.
        QVERIFY(scene.runAfter(120));
    }

    void anEnrichmentInTimeCompletesTheSong()
    {
        Scene scene(true, true);
        scene.follow();
        scene.runAfter(95)->succeed(scene.song(QStringLiteral("B"), QStringLiteral("200"), 20));
        settle();
        SongRecognitionResult completed = scene.song(QStringLiteral("B"), QStringLiteral("200"), 20);
        completed.albumName = QStringLiteral("专辑");
        // Answered while the watchdog still sleeps, so the completed song replaces the current
        // one.
        scene.stubs.enrichments[0]->succeed(completed);
        settle();
        QCOMPARE(scene.stubs.enrichmentsApplied.size(), 1);
        QCOMPARE(scene.coordinator->current()->albumName, std::optional<QString>(QStringLiteral("专辑")));
        QVERIFY(!scene.coordinator->hasWork());
        // The watchdog is gone.
        QCOMPARE(scene.time.continuous->runningSeconds(), QList<double>{150});
    }

    void anEnrichmentAfterTheSwitchWentOffIsDropped()
    {
        Scene scene(true, true);
        scene.follow();
        scene.runAfter(95)->succeed(scene.song(QStringLiteral("B"), QStringLiteral("200"), 20));
        settle();
        // The enrichment is still open here. Its later answer must not be applied or bring back a
        // status text.
        scene.coordinator->setEnabled(false);
        scene.stubs.enrichments[0]->succeed(scene.song(QStringLiteral("B"), QStringLiteral("200"), 21));
        settle();
        QVERIFY(scene.stubs.enrichmentsApplied.isEmpty());
        QCOMPARE(scene.stubs.status(), QString());
    }

    void aFailureBacksOffAndShowsTheCard()
    {
        Scene scene;
        scene.follow();
        scene.runAfter(95)->fail(SongRecognitionError::noMatch());
        settle();
        // Both ways have now failed, and only this makes the attempt one failure, not two.
        scene.stubs.aiRecognitions[0]->fail(SongRecognitionError::noMatch());
        settle();
        QCOMPARE(scene.stubs.failures, 1);
        QCOMPARE(scene.coordinator->nextDelay(), std::optional<double>(60));
        QCOMPARE(scene.stubs.status(), QStringLiteral("上次识别 · 等待重新确认"));
        QVERIFY(!scene.coordinator->hasWork());
        scene.runAfter(60)->fail(SongRecognitionError::noMatch());
        settle();
        scene.stubs.aiRecognitions[1]->fail(SongRecognitionError::noMatch());
        settle();
        // The wait grows from 60 s to 120 s with the second failure in a row.
        QCOMPARE(scene.coordinator->nextDelay(), std::optional<double>(120));
    }

    // A fall-back that ends with a cancellation the coordinator did not
    // cause (no identity, station or playback) is no failure, but following
    // goes on after the failure back-off, and the status does not claim
    // that an attempt runs.
    void aFallBackPreconditionFailureKeepsFollowing()
    {
        Scene scene;
        scene.follow();
        scene.runAfter(95)->fail(SongRecognitionError::noMatch());
        settle();
        // The token was not cancelled; the error comes from the callback itself. The coordinator
        // therefore has to end the attempt and plan the next run on its own.
        scene.stubs.aiRecognitions[0]->fail(CancellationError());
        settle();
        QCOMPARE(scene.stubs.failures, 0);
        QCOMPARE(scene.coordinator->nextDelay(), std::optional<double>(60));
        QVERIFY(!scene.coordinator->hasWork());
        QCOMPARE(scene.stubs.status(), QStringLiteral("自动跟随中"));
        // Only the next run is asleep; the time-out of 90 s went with the attempt.
        QCOMPARE(scene.time.sleeper->runningSeconds(), QList<double>{60});
    }

    // The central state's veto at the start stops following; at the
    // outcome it drops the result.
    void theVetoOfTheCentralState()
    {
        Scene scene;
        scene.follow();
        const auto call = scene.runAfter(95);
        // Changed while the call is open, so the start was allowed and only the outcome meets the
        // veto. Following stays armed.
        scene.stubs.canRun = false;
        call->succeed(scene.song(QStringLiteral("A"), QStringLiteral("100"), 195));
        settle();
        QVERIFY(scene.stubs.applied.isEmpty());
        QVERIFY(!scene.coordinator->hasWork());
        QVERIFY(scene.coordinator->armed());

        // Pausing and resuming gives a run after a known 15 s, which then meets the veto at its
        // start.
        scene.coordinator->setContext(QStringLiteral("s1"), false);
        scene.coordinator->setContext(QStringLiteral("s1"), true);
        QVERIFY(!scene.runAfter(15));
        QVERIFY(!scene.coordinator->armed());
        QCOMPARE(scene.stubs.status(), QStringLiteral("识别一次后开始自动跟随"));
    }

    // A manual start waits for the running attempt to end.
    void aManualRecognitionWaitsForTheAttempt()
    {
        Scene scene;
        scene.follow();
        const auto call = scene.runAfter(95);
        bool started = false;
        scene.coordinator->cancel();
        // Cancelling only asks the attempt to end. It counts as work until its coroutine has
        // finished, which can't happen before settle.
        QVERIFY(scene.coordinator->hasWork());
        // The callback is held until the attempt has ended, so the manual recognition does not
        // overlap with it.
        scene.coordinator->yieldToManual([&] { started = true; });
        settle();
        QVERIFY(started);
        QVERIFY(call->token.isCancelled());
        QVERIFY(!scene.coordinator->hasWork());
    }
};

ORVANE_TEST_MAIN(AutoRecognitionCoordinatorTest)
#include "tst_autorecognitioncoordinator.moc"
