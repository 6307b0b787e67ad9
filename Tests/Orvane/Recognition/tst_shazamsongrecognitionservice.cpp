/*
 * Drives ShazamSongRecognitionService with a scripted sampler, a scripted catalogue match and a
 * clock that moves when a match does. A test sets the sampler's steps and the match's answers and
 * calls recognize(), which runs a manual or an automatic recognition to its end. The service takes
 * samples from the sequence, matches each one in turn, and returns a result or an error. The tests
 * then check which samples were used, which files remain in the temporary folder, what progress
 * was announced and, for manual runs, the timing summary in the log. init() rebuilds all the fakes
 * and the service for every test.
 */
#include "Recognition/CaptureTimer.h"
#include "Recognition/ShazamSongRecognitionService.h"
#include "Recognition/StreamConnectionError.h"

#include "OrvaneCore/Recognition/SongRecognitionError.h"
#include "OrvaneCore/Support/Async.h"
#include "OrvaneCore/Support/AtomicFile.h"
#include "OrvaneCore/Support/Uuid.h"

#include "Support/CategoryLog.h"
#include "Support/RunTask.h"
#include "Support/TempFolder.h"
#include "Support/TestMain.h"
#include "Support/TestStation.h"

#include <QDir>
#include <QFile>
#include <QtTest>

using namespace TestSupport;

namespace {

// Both the clock and the samples start here, so the times in the summary can be worked out by
// hand.
const Timestamp start = Timestamp::fromReferenceSeconds(700000000);

// What the fake sampler delivers, one step at a time.
struct Step
{
    // A sample goes on to the next step, an error ends the sequence with a failure, and hold keeps
    // it open until the consumer cancels.
    enum class Kind { sample, error, hold };
    Kind kind = Kind::sample;
    bool hls = false;
    // The longest stretch that may be signed. A direct sample of 5.0 is the quick one, after which
    // a longer sample is awaited. Unset or 11.5 marks the last one.
    std::optional<double> window;
    QString extension = QStringLiteral("mp3");
    std::exception_ptr error;

    static Step direct(std::optional<double> window) { return Step{Kind::sample, false, window, QStringLiteral("mp3"), {}}; }
    static Step hlsSample() { return Step{Kind::sample, true, std::nullopt, QStringLiteral("ts"), {}}; }
    static Step failure(std::exception_ptr error) { return Step{Kind::error, false, std::nullopt, {}, error}; }
    static Step hold() { return Step{Kind::hold, false, std::nullopt, {}, {}}; }
};

class FakeSampler final : public StreamSampling
{
public:
    QList<Step> steps;
    // Paths in the order of writing. The service is expected to delete these files itself, so
    // tests look for them after a run.
    QList<QString> writtenFiles;
    // One entry for each sequence requested. An empty list proves that a run ended before any
    // capture.
    QList<AutoRecognitionAudioContext> contexts;
    int singleSamples = 0;
    // Set when the consumer gives up the sequence, which is how a test sees that capturing does
    // not go on behind a finished recognition.
    bool producerCancelled = false;

    StreamAudioSample makeSample(const Step &step, const AutoRecognitionAudioContext &context)
    {
        // The length shows up in the summaries as 1234 bytes and tells a kept copy from an empty
        // file.
        const QByteArray bytes(1234, 'a');
        QString path;
        // An automatic run brings its own folder in the context, while a manual one brings none
        // and writes to the temporary directory. The service has to clean up both, so the fake
        // follows the same split.
        if (context.resources) {
            path = context.resources->write(bytes, step.extension);
        } else {
            path = QDir(QDir::tempPath()).filePath(QStringLiteral("orvane_stream_sample_") + Uuid::upperText(Uuid::make())
                                                   + u'.' + step.extension);
            AtomicFile::write(path, bytes);
        }
        writtenFiles.append(path);
        // The capture times are fixed values, 5.25 s apart for a direct sample and 2.5 s for HLS.
        // The summary takes a stage's length from them, while the clock, and so the total, does
        // not move during a capture.
        return StreamAudioSample{.fileURL = QUrl::fromLocalFile(path),
                                 .isHLS = step.hls,
                                 .hlsOffset = step.hls ? 3.25 : 0,
                                 .capturedAt = start,
                                 .captureCompletedAt = start.addingSeconds(step.hls ? 2.5 : 5.25),
                                 .maximumSignatureDuration = step.window};
    }

    // The single-sample path, used by captureAIRecognitionSample(). The empty context sends the
    // file to the temporary directory.
    QCoro::Task<StreamAudioSample> sampleStream(QUrl, CancellationToken) override
    {
        ++singleSamples;
        co_return makeSample(Step::direct(5.0), {});
    }

    StreamAudioSampleSequence recognitionSamples(QUrl, AutoRecognitionAudioContext context) override
    {
        contexts.append(context);
        auto [sequence, continuation] = StreamAudioSampleSequence::make();
        // The coroutine starts at once and goes on by itself after the returned task is dropped.
        // From here on the sequence is its only link to the consumer.
        produce(continuation, context);
        // A structured binding is not moved implicitly on return, so the move has to be spelt out.
        return std::move(sequence);
    }

    // Both parameters are taken by value, because the coroutine outlives the call that started it
    // and references would dangle.
    QCoro::Task<void> produce(StreamAudioSampleSequence::Continuation continuation, AutoRecognitionAudioContext context)
    {
        // A copy, so that a test may set new steps for its next run while an earlier producer is
        // still going.
        const QList<Step> script = steps;
        const CancellationToken token = continuation.token();
        for (const Step &step : script) {
            // Each step comes from the event loop, as a capture's would.
            try {
                // Without this pause the samples would all be queued before the consumer had seen
                // the first, and there would be no wait to cancel.
                co_await cancellableSleep(std::chrono::milliseconds(1), token);
            } catch (const CancellationError &) {
                producerCancelled = true;
                // A cancelled producer still closes its sequence, so nobody is left waiting for
                // another element.
                continuation.finish();
                co_return;
            }
            switch (step.kind) {
            case Step::Kind::sample:
                continuation.yield(makeSample(step, context));
                break;
            case Step::Kind::error:
                // The failure closes the sequence, so steps after an error are never played.
                continuation.fail(step.error);
                co_return;
            case Step::Kind::hold:
                try {
                    // Nothing sets this event, so the wait can end through the token alone.
                    const AsyncEvent never;
                    co_await waitOrCancel(never, token);
                } catch (const CancellationError &) {
                    producerCancelled = true;
                }
                continuation.finish();
                co_return;
            }
        }
        continuation.finish();
    }
};

// The catalogue match: answers from a script, one entry per call.
struct FakeMatch
{
    struct Answer
    {
        // Either the result or the error is set. match() looks at the error first.
        std::optional<SongRecognitionResult> result;
        std::exception_ptr error;
    };
    QList<Answer> answers;
    QList<StreamAudioSample> seen;
    // Tells whether the sample's file was still there when its match began, which a check after
    // the run could not show.
    QList<bool> fileExistedWhenMatched;
    // When set, each match moves it by 1.5 s. That is the sole source of elapsed time in these
    // tests.
    FixedClock *clock = nullptr;
    // Runs in the middle of a match, after the clock has moved and before the answer is given, so
    // a test can cancel at exactly that point.
    std::function<void()> whileMatching;
    int cancels = 0;

    // A hit has one candidate at 42 s with no other possible positions, so the service can accept
    // it without a second sample.
    static Answer hit(const QString &title)
    {
        SongRecognitionCandidate candidate;
        candidate.id = SongRecognitionCandidate::candidateID(title, QStringLiteral("Artist"), std::nullopt);
        candidate.title = title;
        candidate.artist = QStringLiteral("Artist");
        candidate.matchOffset = 42;
        candidate.source = QStringLiteral("Shazam");
        return Answer{candidate.recognitionResult({candidate}), nullptr};
    }
    // A hit at `offset` in a song that repeats what the sample holds at
    // `others` too.
    static Answer hitAt(const QString &title, double offset, const QList<double> &others)
    {
        // The positions are set in the result and in its first candidate, because the service has
        // to keep the two in step.
        Answer answer = hit(title);
        answer.result->matchOffset = offset;
        answer.result->otherMatchOffsets = others;
        answer.result->recognitionCandidates[0].matchOffset = offset;
        answer.result->recognitionCandidates[0].otherMatchOffsets = others;
        return answer;
    }
    // Also the answer when the script runs out, so a test that sets no answers gets a miss for
    // every sample.
    static Answer miss() { return Answer{std::nullopt, std::make_exception_ptr(SongRecognitionError::noMatch())}; }
    template<typename Error>
    static Answer failing(const Error &error)
    {
        return Answer{std::nullopt, std::make_exception_ptr(error)};
    }

    QCoro::Task<SongRecognitionResult> match(StreamAudioSample sample, CancellationToken token)
    {
        seen.append(sample);
        fileExistedWhenMatched.append(QFileInfo::exists(sample.filePath()));
        // The sample was appended just before, so the first call reads answer 0. Clearing the seen
        // list starts the script again.
        const Answer answer = answers.value(seen.size() - 1, miss());
        // The pause uses a token that nobody cancels, so a cancelled recognition still reaches the
        // clock step and the hook. Cancellation is checked after them.
        const CancellationToken uncancelled;
        co_await cancellableSleep(std::chrono::milliseconds(1), uncancelled);
        if (clock)
            clock->advance(1.5);
        if (whileMatching)
            whileMatching();
        // A scripted error goes out even when the token is cancelled. The token decides only about
        // scripted hits.
        if (answer.error)
            std::rethrow_exception(answer.error);
        token.throwIfCancelled();
        co_return *answer.result;
    }
};

Station station(const QString &stream = QStringLiteral("http://radio.example/live.mp3"))
{
    return TestSupport::makeStation(QStringLiteral("s1"), QStringLiteral("Test FM"), stream);
}

// Gives the error if it has the expected type, and nothing for success or any other type, so a
// comparison fails in both cases. The null check comes first because rethrowing a null pointer is
// undefined.
template<typename Error>
std::optional<Error> failureOf(std::exception_ptr error)
{
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const Error &expected) {
        return expected;
    } catch (...) {
    }
    return std::nullopt;
}

} // namespace

// Both types are used inside lists as data columns, which QtTest can hold only for declared
// metatypes.
Q_DECLARE_METATYPE(Step)
Q_DECLARE_METATYPE(FakeMatch::Answer)

class ShazamSongRecognitionServiceTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<TempFolder> m_temp;
    std::shared_ptr<FakeSampler> m_sampler;
    std::shared_ptr<FakeMatch> m_match;
    std::unique_ptr<FixedClock> m_clock;
    // Made once the test runner has installed its own message handler.
    std::optional<TestSupport::CategoryLog> m_log;
    QStringList lines() const { return m_log->messages(QtInfoMsg); }
    QList<SongRecognitionProgress> m_progress;
    int m_enrichments = 0;
    QString m_enrichedStation;
    std::unique_ptr<ShazamSongRecognitionService> m_service;
    // Empty by default, which means no check before a capture. makeService() copies it, so a test
    // that sets it has to build the service again.
    ShazamSongRecognitionService::CatalogueCheck m_catalogueCheck;

    void makeService()
    {
        ShazamSongRecognitionService::Dependencies dependencies;
        dependencies.sampler = m_sampler;
        // The handlers keep the fake itself and do not go through the test's member, so they stay
        // with the match they were made for.
        const auto match = m_match;
        dependencies.shazamRecognitionHandler = [match](StreamAudioSample sample, CancellationToken token) {
            return match->match(sample, token);
        };
        dependencies.shazamCancelHandler = [match] { ++match->cancels; };
        dependencies.enrichment = [this](SongRecognitionResult result, std::shared_ptr<RecognitionTimingRecorder> timing) {
            return enrich(result, timing);
        };
        dependencies.catalogueCheck = m_catalogueCheck;
        // A plain pointer: m_clock keeps the ownership and has to stay alive while the service
        // uses it.
        dependencies.clock = m_clock.get();
        // Placed inside the test's folder, so runs leave nothing in the real temporary directory.
        dependencies.autoRecognitionRoot = m_temp->filePath(QStringLiteral("orvane-auto-recognition"));
        m_service = std::make_unique<ShazamSongRecognitionService>(std::move(dependencies));
        m_service->setProgressHandler([this](SongRecognitionProgress progress) { m_progress.append(progress); });
    }

    QCoro::Task<SongRecognitionResult> enrich(SongRecognitionResult result, std::shared_ptr<RecognitionTimingRecorder> timing)
    {
        ++m_enrichments;
        m_enrichedStation = timing->stationName();
        // This adds a stage of 0.25 s to the summary without moving the clock. A run with one
        // match therefore still totals 1.500 s.
        timing->record(QStringLiteral("元数据补全"), 0.25, QStringLiteral("平台元数据=跳过"));
        // A mark that can be found in the final result, which shows that the service returned the
        // enriched version.
        result.lyricLine = QStringLiteral("enriched");
        co_return result;
    }

    struct Outcome
    {
        std::optional<SongRecognitionResult> result;
        std::exception_ptr error;
    };

    // Catches every type of exception and keeps it, so the tests can also look at errors that are
    // not recognition errors.
    Outcome recognize(bool automatic = false, const Station &target = station(), CancellationToken token = {})
    {
        Outcome outcome;
        try {
            outcome.result = runTask(automatic ? m_service->recognizeAutomatically(target, token)
                                               : m_service->recognize(target, token));
        } catch (...) {
            outcome.error = std::current_exception();
        }
        return outcome;
    }

    QStringList leftoverFiles(const QString &pattern) const
    {
        // Lists plain files and no folders, so the root of the automatic runs does not count as a
        // leftover.
        return QDir(m_temp->path()).entryList({pattern}, QDir::Files);
    }

    QString summary() const
    {
        const QStringList summaries = lines().filter(QStringLiteral("SongRecognitionService: 识别链路耗时汇总"));
        // Expects one summary for each manual run. With none or several it returns their number as
        // text, so the failed comparison says what went wrong.
        return summaries.size() == 1 ? summaries.constFirst() : QStringLiteral("<%1 summaries>").arg(summaries.size());
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_log.emplace("orvane.recognition");
        m_temp = std::make_unique<TempFolder>();
        qputenv("TMPDIR", m_temp->path().toUtf8());
    }

    void init()
    {
        // A failed test may leave samples behind, which would spoil the leftover checks of the
        // next one.
        for (const QString &name : QDir(m_temp->path()).entryList(QDir::Files))
            QFile::remove(m_temp->filePath(name));
        m_sampler = std::make_shared<FakeSampler>();
        m_match = std::make_shared<FakeMatch>();
        m_clock = std::make_unique<FixedClock>(start);
        m_match->clock = m_clock.get();
        m_log->clear();
        m_progress.clear();
        m_enrichments = 0;
        m_catalogueCheck = {};
        // Comes last, because it passes the sampler, the match and the clock made above to the new
        // service.
        makeService();
    }

    void firstSampleHits()
    {
        // The second step would be the longer sample. One match in total shows that the service
        // stopped listening after the first hit.
        m_sampler->steps = {Step::direct(5.0), Step::direct(11.5)};
        m_match->answers = {FakeMatch::hit(QStringLiteral("Song"))};

        const Outcome outcome = recognize();

        QVERIFY(outcome.result);
        QCOMPARE(outcome.result->title, QStringLiteral("Song"));
        QCOMPARE(outcome.result->lyricLine, std::optional<QString>(QStringLiteral("enriched")));
        QCOMPARE(m_enrichments, 1);
        QCOMPARE(m_enrichedStation, QStringLiteral("Test FM"));
        QVERIFY(m_progress.isEmpty());
        QCOMPARE(m_match->seen.size(), 1);
        QVERIFY(!m_service->takeFailedSample());
        QVERIFY(leftoverFiles(QStringLiteral("*")).isEmpty());
        // The producer may already have written the second sample when it is cancelled, so either
        // outcome is accepted.
        QVERIFY(waitUntil([&] { return m_sampler->producerCancelled || m_sampler->writtenFiles.size() == 2; }));
        // The total covers the one match of 1.5 s. The capture and the enrichment are listed with
        // their own lengths, which did not move the clock.
        QCOMPARE(summary(), QStringLiteral("SongRecognitionService: 识别链路耗时汇总 | 电台=Test FM | 结果=成功 | 总耗时=1.500s"
                                           " | 音频采集#1=5.250s(直连, 签名窗口=5s, 文件=1234 bytes)"
                                           " | Shazam识别#1=1.500s(结果=命中, 来源=Shazam)"
                                           " | 元数据补全=0.250s(平台元数据=跳过)"));
    }

    void quickMissThenDeepHit()
    {
        m_sampler->steps = {Step::direct(5.0), Step::direct(11.5)};
        m_match->answers = {FakeMatch::miss(), FakeMatch::hit(QStringLiteral("Deep"))};

        const Outcome outcome = recognize();

        QVERIFY(outcome.result);
        QCOMPARE(outcome.result->title, QStringLiteral("Deep"));
        // Announced once, between the quick miss and the longer sample.
        QCOMPARE(m_progress, QList<SongRecognitionProgress>{SongRecognitionProgress::deepMatching});
        QCOMPARE(m_match->fileExistedWhenMatched, (QList<bool>{true, true}));
        for (const QString &file : m_sampler->writtenFiles)
            QVERIFY(!QFileInfo::exists(file));
        // Two matches of 1.5 s make the total of 3.000 s, and every stage carries the number of
        // its sample.
        QCOMPARE(summary(), QStringLiteral("SongRecognitionService: 识别链路耗时汇总 | 电台=Test FM | 结果=成功 | 总耗时=3.000s"
                                           " | 音频采集#1=5.250s(直连, 签名窗口=5s, 文件=1234 bytes)"
                                           " | Shazam识别#1=1.500s(结果=失败, 未找到匹配的歌曲)"
                                           " | 音频采集#2=5.250s(直连, 签名窗口=11.5s, 文件=1234 bytes)"
                                           " | Shazam识别#2=1.500s(结果=命中, 来源=Shazam)"
                                           " | 元数据补全=0.250s(平台元数据=跳过)"));
    }

    // A quick hit in a song that repeats what it heard waits for the longer
    // sample of the same capture to say which repetition is on the air.
    void repeatedPassage_data()
    {
        QTest::addColumn<QList<Step>>("steps");
        QTest::addColumn<QList<FakeMatch::Answer>>("answers");
        QTest::addColumn<QString>("title");
        QTest::addColumn<double>("offset");
        QTest::addColumn<QList<double>>("others"); // still uncertain
        QTest::addColumn<int>("matches");

        const QString loop = QStringLiteral("Loop");
        const QList<Step> both{Step::direct(5.0), Step::direct(11.5)};
        // The quick hit is at 42 s, but the same passage also occurs at 30 s, so the true position
        // is one of the two.
        const FakeMatch::Answer quick = FakeMatch::hitAt(loop, 42, {30});
        // The longer sample knows just 30.1, which is close to the quick sample's 30. The doubt is
        // gone and its more recent figure is returned.
        QTest::newRow("the longer sample fits one place")
            << both << QList<FakeMatch::Answer>{quick, FakeMatch::hitAt(loop, 30.1, {})} << loop << 30.1 << QList<double>{} << 2;
        // Its best place is another repetition, which the quick sample does not fit.
        QTest::newRow("the one place both fit")
            << both << QList<FakeMatch::Answer>{quick, FakeMatch::hitAt(loop, 18, {30.2})} << loop << 30.2 << QList<double>{} << 2;
        // 41.9 and 30.1 agree with 42 and 30, so the longer sample has ruled nothing out. Its best
        // place is returned and the other stays listed as possible.
        QTest::newRow("both fit both places")
            << both << QList<FakeMatch::Answer>{quick, FakeMatch::hitAt(loop, 41.9, {30.1})} << loop << 41.9
            << QList<double>{30.1} << 2;
        // 18 is near neither 42 nor 30. The longer sample heard more, so its position wins
        // outright.
        QTest::newRow("the samples disagree: the longer one's place")
            << both << QList<FakeMatch::Answer>{quick, FakeMatch::hitAt(loop, 18, {})} << loop << 18.0 << QList<double>{} << 2;
        // A miss after a hit does not take the hit away: the quick result is returned with its
        // doubt.
        QTest::newRow("the longer sample misses") << both << QList<FakeMatch::Answer>{quick, FakeMatch::miss()} << loop
                                                  << 42.0 << QList<double>{30} << 2;
        // The station may have moved on to the next song, so a different title says nothing about
        // the first. The quick result stands, even though the offset of 30 would have fitted.
        QTest::newRow("another song in the longer sample")
            << both << QList<FakeMatch::Answer>{quick, FakeMatch::hitAt(QStringLiteral("Next"), 30, {})} << loop << 42.0
            << QList<double>{30} << 2;
        // The sequence ends after one sample, so there is nothing to compare and the quick result
        // is used as it is.
        QTest::newRow("no longer sample") << QList<Step>{Step::direct(5.0)} << QList<FakeMatch::Answer>{quick} << loop << 42.0
                                          << QList<double>{30} << 1;
        // An error while waiting for the longer sample is not passed on, because there is already
        // a hit to return.
        QTest::newRow("the capture fails")
            << QList<Step>{Step::direct(5.0),
                           Step::failure(std::make_exception_ptr(StreamConnectionError(StreamConnectionError::Kind::connectionLost)))}
            << QList<FakeMatch::Answer>{quick} << loop << 42.0 << QList<double>{30} << 1;
        // HLS gives one sample: the uncertainty goes to the caller at once.
        QTest::newRow("HLS") << QList<Step>{Step::hlsSample(), Step::direct(11.5)} << QList<FakeMatch::Answer>{quick} << loop
                             << 42.0 << QList<double>{30} << 1;
    }

    void repeatedPassage()
    {
        QFETCH(QList<Step>, steps);
        QFETCH(QList<FakeMatch::Answer>, answers);
        QFETCH(QString, title);
        QFETCH(double, offset);
        QFETCH(QList<double>, others);
        QFETCH(int, matches);
        m_sampler->steps = steps;
        m_match->answers = answers;

        const Outcome outcome = recognize();

        QVERIFY(outcome.result);
        QCOMPARE(outcome.result->title, title);
        QCOMPARE(outcome.result->matchOffset, std::optional<double>(offset));
        QCOMPARE(outcome.result->otherMatchOffsets, others);
        // The candidate shown first has to carry the same position as the result, also where the
        // longer sample has changed it.
        QCOMPARE(outcome.result->recognitionCandidates.constFirst().matchOffset, std::optional<double>(offset));
        QCOMPARE(outcome.result->lyricLine, std::optional<QString>(QStringLiteral("enriched")));
        QCOMPARE(m_enrichments, 1);
        QCOMPARE(m_match->seen.size(), matches);
        // A hit all along: no deep-matching card, no sample kept for lyrics.
        QVERIFY(m_progress.isEmpty());
        // Samples are kept for failures, and the run ended with a hit even where the second match
        // missed.
        QVERIFY(!m_service->takeFailedSample());
        QVERIFY(summary().contains(u"| 结果=成功 |"));
        QVERIFY(summary().contains(u"Shazam识别#1=1.500s(结果=命中, 来源=Shazam)"));
        // The producer may still be at work when the result is there, so the folder is given time
        // to become empty.
        QVERIFY(waitUntil([&] { return leftoverFiles(QStringLiteral("*")).isEmpty(); }));
    }

    void repeatedPassageInAnAutomaticRun()
    {
        m_sampler->steps = {Step::direct(5.0), Step::direct(11.5)};
        // The longer sample settles on 30, the second place of the quick hit, so the expected
        // offset is 30 and not the quick hit's best guess of 42.
        m_match->answers = {FakeMatch::hitAt(QStringLiteral("Loop"), 42, {30}), FakeMatch::hitAt(QStringLiteral("Loop"), 30, {})};

        const Outcome outcome = recognize(true);

        QVERIFY(outcome.result);
        QCOMPARE(outcome.result->matchOffset, std::optional<double>(30));
        QCOMPARE(m_enrichments, 0);
        QVERIFY(m_progress.isEmpty());
        for (const QString &file : m_sampler->writtenFiles)
            QVERIFY(!QFileInfo::exists(file));
    }

    // Both matches fail. The error of the last one is reported, the samples are deleted, and a
    // copy of the longer sample stays for the caller to collect.
    void bothMissManualKeepsACopy()
    {
        m_sampler->steps = {Step::direct(5.0), Step::direct(11.5)};
        m_match->answers = {FakeMatch::miss(), FakeMatch::failing(SongRecognitionError::matchingFailed(QStringLiteral("x")))};

        const Outcome outcome = recognize();

        QCOMPARE(failureOf<SongRecognitionError>(outcome.error), SongRecognitionError::matchingFailed(QStringLiteral("x")));
        for (const QString &file : m_sampler->writtenFiles)
            QVERIFY(!QFileInfo::exists(file));
        const auto kept = m_service->takeFailedSample();
        QVERIFY(kept);
        const QFileInfo keptFile(kept->filePath());
        QVERIFY(keptFile.fileName().startsWith(u"orvane-ai-recognition-"));
        // The copy keeps the extension of the sample it was made from.
        QCOMPARE(keptFile.suffix(), QStringLiteral("mp3"));
        QCOMPARE(keptFile.absolutePath(), QFileInfo(m_temp->path()).absoluteFilePath());
        QCOMPARE(keptFile.size(), 1234);
        // 11.5 and not 5, so it is the second sample that was kept.
        QCOMPARE(kept->maximumSignatureDuration, std::optional<double>(11.5));
        QCOMPARE(kept->capturedAt, start);
        // Taking the sample hands over the file and empties the slot, so a second call gives
        // nothing. The test now owns the file and deletes it at the end.
        QVERIFY(!m_service->takeFailedSample());
        QVERIFY(summary().contains(u"结果=失败(歌曲识别失败：x)"));
        QFile::remove(kept->filePath());
    }

    void automaticMissesKeepNothing()
    {
        // A copy left by an earlier manual recognition goes too.
        m_sampler->steps = {Step::direct(11.5)};
        recognize();
        QVERIFY(!leftoverFiles(QStringLiteral("orvane-ai-recognition-*")).isEmpty());
        // The manual run wrote a summary. Clearing the log here makes the empty log below a
        // statement about the automatic run.
        m_log->clear();

        m_sampler->steps = {Step::direct(5.0), Step::direct(11.5)};
        m_match->answers.clear();
        m_match->seen.clear();
        const Outcome outcome = recognize(true);

        QCOMPARE(failureOf<SongRecognitionError>(outcome.error), SongRecognitionError::noMatch());
        // The first run had no quick sample and announced nothing, so this one entry comes from
        // the automatic run.
        QCOMPARE(m_progress.size(), 1);
        QVERIFY(leftoverFiles(QStringLiteral("orvane-ai-recognition-*")).isEmpty());
        QVERIFY(!m_service->takeFailedSample());
        QVERIFY(lines().isEmpty());
        // The samples went to the run's own folder, which is gone.
        const AutoRecognitionAudioContext context = m_sampler->contexts.last();
        QVERIFY(context.resources);
        QVERIFY(m_sampler->writtenFiles.last().startsWith(context.resources->directory()));
        QVERIFY(!QFileInfo::exists(context.resources->directory()));
        // The context outlives the run, but its resources are closed: using them fails and does
        // not bring the deleted folder back.
        QVERIFY_THROWS_EXCEPTION(CancellationError, context.resources->consume(0));
    }

    // An automatic hit is returned as the match gave it: no enrichment, hence no lyric line, and
    // no summary in the log.
    void automaticHitIsNotEnriched()
    {
        m_sampler->steps = {Step::direct(5.0)};
        m_match->answers = {FakeMatch::hit(QStringLiteral("Auto"))};
        const Outcome outcome = recognize(true);
        QVERIFY(outcome.result);
        QCOMPARE(outcome.result->title, QStringLiteral("Auto"));
        QCOMPARE(outcome.result->lyricLine, std::optional<QString>());
        QCOMPARE(m_enrichments, 0);
        QVERIFY(lines().isEmpty());
    }

    // Each of these samples is the last the service waits for. A miss ends the run at once, and
    // the second step in the script is never matched.
    void lastSampleMissEndsAtOnce_data()
    {
        QTest::addColumn<Step>("first");
        QTest::newRow("HLS") << Step::hlsSample();
        QTest::newRow("direct without a window") << Step::direct(std::nullopt);
        QTest::newRow("direct, 11.5 s window") << Step::direct(11.5);
    }

    void lastSampleMissEndsAtOnce()
    {
        QFETCH(Step, first);
        m_sampler->steps = {first, Step::direct(11.5)};

        const Outcome outcome = recognize();

        QCOMPARE(failureOf<SongRecognitionError>(outcome.error), SongRecognitionError::noMatch());
        QVERIFY(m_progress.isEmpty());
        QCOMPARE(m_match->seen.size(), 1);
        const auto sample = m_service->takeFailedSample();
        QVERIFY(sample);
        QCOMPARE(QFileInfo(sample->filePath()).suffix(), first.extension);
        // The step sets no window, yet the summary names 11.5 s, the length used for HLS by
        // default. The 2.500 s come from the capture times and the 3.250 s from the sample's HLS
        // offset.
        if (first.hls)
            QVERIFY(summary().contains(u"音频采集#1=2.500s(HLS, 签名窗口=11.5s, 文件=1234 bytes, HLS偏移=3.250s)"));
        QFile::remove(sample->filePath());
    }

    void cancellingDuringTheSecondWait()
    {
        // The quick sample misses and the sampler then stays silent, so the run is stuck waiting
        // for the longer sample when it is cancelled.
        m_sampler->steps = {Step::direct(5.0), Step::hold()};
        CancellationToken token;
        // Progress is announced right after the quick miss, which makes it the moment to cancel.
        // Copies of a token share their state, so this one cancels the token passed to
        // recognize().
        m_service->setProgressHandler([token](SongRecognitionProgress) { token.cancel(); });

        const Outcome outcome = recognize(false, station(), token);

        QCOMPARE(failureOf<SongRecognitionError>(outcome.error), SongRecognitionError::cancelled());
        QVERIFY(summary().contains(u"| 结果=取消 |"));
        QVERIFY(waitUntil([&] { return m_sampler->producerCancelled; }));
        // A cancelled run keeps no sample, although its first match had failed.
        QVERIFY(!m_service->takeFailedSample());
        QVERIFY(leftoverFiles(QStringLiteral("*")).isEmpty());
    }

    void matchCancelledWhileTheTaskGoesOnIsAMiss()
    {
        m_sampler->steps = {Step::direct(5.0), Step::direct(11.5)};
        // The match itself reports a cancel while the token of the run is untouched. The service
        // treats this as a failed sample and goes on to the longer one.
        m_match->answers = {FakeMatch::failing(SongRecognitionError::cancelled()), FakeMatch::hit(QStringLiteral("Second"))};

        const Outcome outcome = recognize();

        QVERIFY(outcome.result);
        QCOMPARE(outcome.result->title, QStringLiteral("Second"));
        QCOMPARE(m_progress.size(), 1);
        QVERIFY(summary().contains(u"Shazam识别#1=1.500s(结果=失败, 歌曲识别已取消)"));
    }

    void taskCancelledDuringTheMatch()
    {
        m_sampler->steps = {Step::direct(5.0), Step::direct(11.5)};
        m_match->answers = {FakeMatch::hit(QStringLiteral("Too late"))};
        CancellationToken token;
        // The token is cancelled while the match is running, so the prepared hit is dropped and
        // the run ends as cancelled. The summary marks the stage as cancelled, not as failed.
        m_match->whileMatching = [token] { token.cancel(); };

        const Outcome outcome = recognize(false, station(), token);

        QCOMPARE(failureOf<SongRecognitionError>(outcome.error), SongRecognitionError::cancelled());
        QVERIFY(summary().contains(u"Shazam识别#1=1.500s(结果=取消)"));
        // Cancelling must not skip the cleanup of the sample that was being matched.
        QVERIFY(!QFileInfo::exists(m_sampler->writtenFiles.first()));
        QCOMPARE(m_enrichments, 0);
    }

    void samplingOutcomes_data()
    {
        QTest::addColumn<QList<Step>>("steps");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("stage");
        // A sequence that closes without a sample has an error of its own, as there was no match
        // whose error could be reported.
        QTest::newRow("ends before any sample") << QList<Step>{} << QStringLiteral("无法获取音频数据") << QString();
        // The longer sample never comes, so the error of the quick miss is what the caller gets.
        QTest::newRow("ends after the quick miss") << QList<Step>{Step::direct(5.0)} << QStringLiteral("未找到匹配的歌曲")
                                                   << QString();
        // Here the failure of the sampler replaces the quick miss. Its stage has number 2 and
        // lasts 0.000 s, since the clock does not move between the first match and the failure.
        QTest::newRow("sampler fails")
            << QList<Step>{Step::direct(5.0),
                           Step::failure(std::make_exception_ptr(StreamConnectionError(StreamConnectionError::Kind::connectionLost)))}
            << QStringLiteral("网络连接已中断") << QStringLiteral("音频采集#2=0.000s(结果=失败, 网络连接已中断)");
        QTest::newRow("sampler cancelled")
            << QList<Step>{Step::failure(std::make_exception_ptr(SongRecognitionError::cancelled()))}
            << QStringLiteral("歌曲识别已取消") << QString();
    }

    void samplingOutcomes()
    {
        QFETCH(QList<Step>, steps);
        QFETCH(QString, error);
        QFETCH(QString, stage);
        m_sampler->steps = steps;

        const Outcome outcome = recognize();

        QVERIFY(outcome.error);
        QCOMPARE(ShazamSongRecognitionService::recognitionErrorDescription(outcome.error), error);
        if (!stage.isEmpty())
            QVERIFY2(summary().contains(stage), qPrintable(summary()));
        if (error == u"歌曲识别已取消")
            QVERIFY(summary().contains(u"| 结果=取消"));
        // Also true after a quick miss: that sample alone is not kept when the longer one never
        // arrived.
        QVERIFY(!m_service->takeFailedSample());
    }

    // Without a catalogue to match against, a recognition ends before it
    // captures anything: no sample, no match, no kept sample.
    void catalogueFailureEndsBeforeCapturing_data()
    {
        QTest::addColumn<bool>("automatic");
        QTest::addColumn<bool>("missing"); // else unusable
        QTest::newRow("missing, manual") << false << true;
        QTest::newRow("unusable, manual") << false << false;
        QTest::newRow("missing, automatic") << true << true;
    }

    void catalogueFailureEndsBeforeCapturing()
    {
        QFETCH(bool, automatic);
        QFETCH(bool, missing);
        const SongRecognitionError failure = missing
            ? SongRecognitionError::catalogueMissing()
            : SongRecognitionError::catalogueUnusable(QStringLiteral("识歌目录文件已损坏"));
        int checks = 0;
        m_catalogueCheck = [&checks, failure]() -> QCoro::Task<void> {
            ++checks;
            throw failure;
            // Never reached, but it makes the lambda a coroutine. The error is then stored in the
            // task and thrown when the service awaits it, not out of the call itself.
            co_return;
        };
        // The service from init() was built without a check, so a new one is needed to pick up the
        // handler.
        makeService();
        m_sampler->steps = {Step::direct(5.0), Step::direct(11.5)};

        const Outcome outcome = recognize(automatic);

        QCOMPARE(failureOf<SongRecognitionError>(outcome.error), std::optional(failure));
        QCOMPARE(checks, 1);
        // No sequence was requested, so the check comes before any capture.
        QVERIFY(m_sampler->contexts.isEmpty());
        QVERIFY(m_match->seen.isEmpty());
        QVERIFY(!m_service->takeFailedSample());
        // Automatic runs write no summary. The total is 0.000 s because no match has moved the
        // clock.
        if (!automatic)
            QCOMPARE(summary(), QStringLiteral("SongRecognitionService: 识别链路耗时汇总 | 电台=Test FM | 结果=失败(")
                                    + failure.description() + QStringLiteral(") | 总耗时=0.000s"));
    }

    void noPlayableStation()
    {
        // The address is well formed but uses a scheme the service does not play, which counts the
        // same as having no station.
        const Outcome outcome = recognize(false, station(QStringLiteral("ftp://radio.example/x")));
        QCOMPARE(failureOf<SongRecognitionError>(outcome.error), SongRecognitionError::noPlayableStation());
        // Read before the automatic run below, which ends with the same error for an empty
        // address.
        QCOMPARE(summary(), QStringLiteral("SongRecognitionService: 识别链路耗时汇总 | 电台=Test FM | 结果=失败(没有正在播放的电台) | 总耗时=0.000s"));
        QCOMPARE(failureOf<SongRecognitionError>(recognize(true, station(QString())).error),
                 SongRecognitionError::noPlayableStation());
        QVERIFY(m_sampler->contexts.isEmpty());
    }

    void automaticResourcesThatCannotBeMade()
    {
        const QString blocker = m_temp->write(QStringLiteral("blocker"), "file");
        ShazamSongRecognitionService::Dependencies dependencies;
        dependencies.sampler = m_sampler;
        dependencies.shazamRecognitionHandler = [](StreamAudioSample, CancellationToken) -> QCoro::Task<SongRecognitionResult> {
            throw SongRecognitionError::noMatch();
            co_return SongRecognitionResult();
        };
        dependencies.shazamCancelHandler = [] {};
        // A folder cannot be created under a plain file, so making the resources of the run fails
        // on any system.
        dependencies.autoRecognitionRoot = blocker + QStringLiteral("/root");
        m_service = std::make_unique<ShazamSongRecognitionService>(std::move(dependencies));
        // The file error reaches the caller as it is and is not turned into a recognition error.
        // No capture was started by then.
        QVERIFY(failureOf<FileError>(recognize(true).error));
        QVERIFY(m_sampler->contexts.isEmpty());
    }

    void aiSampleAndCancellation()
    {
        m_sampler->steps = {Step::direct(11.5)};
        // A miss on the last sample leaves the kept copy that the rest of the test watches.
        recognize();
        const QStringList kept = leftoverFiles(QStringLiteral("orvane-ai-recognition-*"));
        QCOMPARE(kept.size(), 1);

        // Takes a new sample through sampleStream(). The caller gets a file that still exists, and
        // the copy kept from the failed run is left alone.
        const StreamAudioSample fresh = runTask(m_service->captureAIRecognitionSample(station(), {}));
        QVERIFY(QFileInfo::exists(fresh.filePath()));
        QCOMPARE(m_sampler->singleSamples, 1);
        QCOMPARE(leftoverFiles(QStringLiteral("orvane-ai-recognition-*")), kept);

        // Passes the cancel on to the match and deletes the kept copy, so that nothing can be
        // taken afterwards.
        m_service->cancelInFlightRecognition();
        QCOMPARE(m_match->cancels, 1);
        QVERIFY(leftoverFiles(QStringLiteral("orvane-ai-recognition-*")).isEmpty());
        QVERIFY(!m_service->takeFailedSample());
    }

    void nextManualRecognitionDeletesTheKeptSample()
    {
        m_sampler->steps = {Step::direct(11.5)};
        recognize();
        QCOMPARE(leftoverFiles(QStringLiteral("orvane-ai-recognition-*")).size(), 1);
        // Without steps the second run fails and has no sample to keep. An empty folder can then
        // mean only that the old copy was deleted at its start.
        m_sampler->steps = {};
        recognize();
        QVERIFY(leftoverFiles(QStringLiteral("orvane-ai-recognition-*")).isEmpty());
    }

    void enrichingAPickedVersion()
    {
        SongRecognitionResult result;
        result.title = QStringLiteral("Picked");
        // Runs the enrichment alone, for a version the listener picked from the candidates. No
        // station is involved, so the recorder carries a fixed name, and no summary is logged.
        const SongRecognitionResult enriched = runTask(m_service->enrichRecognitionResult(result));
        QCOMPARE(enriched.title, QStringLiteral("Picked"));
        QCOMPARE(enriched.lyricLine, std::optional<QString>(QStringLiteral("enriched")));
        QCOMPARE(m_enrichedStation, QStringLiteral("候选版本"));
        QVERIFY(lines().isEmpty());
    }

    void passThroughEnrichmentByDefault()
    {
        // Leaves out the enrichment, the check and the clock. The service must work with its own
        // defaults, and without an enrichment it returns the result unchanged.
        ShazamSongRecognitionService::Dependencies dependencies;
        dependencies.sampler = m_sampler;
        dependencies.shazamRecognitionHandler = [](StreamAudioSample, CancellationToken) -> QCoro::Task<SongRecognitionResult> {
            co_return SongRecognitionResult{};
        };
        dependencies.shazamCancelHandler = [] {};
        ShazamSongRecognitionService service(std::move(dependencies));
        SongRecognitionResult result;
        result.title = QStringLiteral("As is");
        result.matchOffset = 3;
        QCOMPARE(runTask(service.enrichRecognitionResult(result)), result);
    }
};

ORVANE_TEST_GUILESS_MAIN(ShazamSongRecognitionServiceTest)
#include "tst_shazamsongrecognitionservice.moc"
