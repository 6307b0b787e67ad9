/*
 * Exercises AppState's manual song recognition from startRecognition() through to what it leaves
 * behind: the playback message, the song fields, the saved history, the clock log and the progress
 * and failure cards. Most tests build a Scene, which wires an AppState to a fake HTTP server, a
 * fixed clock and a scripted recognition service. The usual order is to set the service's result
 * or error, start recognition, set `release` and wait in finished() before checking. A hit with a
 * romanised title and a Chinese artist takes a further step through the reconciliation endpoint,
 * so those tests route an answer before they start.
 */
#include "Orvane/State/AppStateTestSupport.h"

#include "Recognition/RecognitionClockDiagnostics.h"
#include "State/RecognitionMetadataReconciliation.h"

#include "OrvaneCore/Recognition/SongRecognitionError.h"
#include "OrvaneCore/Support/Async.h"
#include "OrvaneCore/Support/AtomicFile.h"
#include "OrvaneCore/Support/Json.h"

#include "Support/RunTask.h"
#include "Support/TestMain.h"

#include <QFile>
#include <QtTest>

using namespace std::chrono_literals;
using namespace TestSupport;
using namespace AppStateTesting;

namespace {

const Timestamp matchedAt = Timestamp::fromReferenceSeconds(790'000'000);
// The gap of 3 s feeds the clock arithmetic: a hit with offset 5.5 stands at 5.5 + 3 = 8.5 s when
// AppState applies it.
const Timestamp now = matchedAt.addingSeconds(3);
const QString reconcilePath = QStringLiteral("/recognition/metadata/reconcile");

// A recognition service that answers when the test releases it.
class ScriptedRecognitionService final : public SongRecognitionServicing
{
public:
    ProgressHandler progressHandler() const override { return handler; }
    void setProgressHandler(ProgressHandler newHandler) override { handler = std::move(newHandler); }

    QCoro::Task<SongRecognitionResult> recognize(Station station, CancellationToken token) override
    {
        // Recorded before the first suspension, so a test can count the started runs while they
        // are still held back.
        stations.append(station.id);
        // Holds the run open until the test sets `release` or the token is cancelled; in between,
        // tests can inspect the matching state.
        co_await waitOrCancel(release, token);
        // Read after the wait, so a test may set `error` or `result` at any point before the
        // release. An error wins over a result.
        if (error)
            std::rethrow_exception(error);
        // A copy goes out and `result` stays as it was, because tests compare AppState's state
        // with it afterwards.
        const SongRecognitionResult answer = result;
        co_return answer;
    }
    QCoro::Task<SongRecognitionResult> recognizeAutomatically(Station, CancellationToken) override
    {
        // The co_return after the throw is not reached, but its presence makes the function a
        // coroutine. The exception therefore travels in the task and surfaces at the co_await
        // instead of at the call.
        throw SongRecognitionError::unavailable(QStringLiteral("unused"));
        co_return SongRecognitionResult();
    }
    QCoro::Task<StreamAudioSample> captureAIRecognitionSample(Station, CancellationToken) override
    {
        throw SongRecognitionError::unavailable(QStringLiteral("unused"));
        co_return StreamAudioSample();
    }
    QCoro::Task<SongRecognitionResult> enrichRecognitionResult(SongRecognitionResult result) override
    {
        // Hands the input back untouched, so whatever lyrics AppState ends up with come from the
        // test's own hit or from reconciliation.
        co_return result;
    }
    // Counts the call and nothing else: a waiting recognize() is ended by its token or by
    // `release`, not from here.
    void cancelInFlightRecognition() override { ++cancels; }
    // Gives the sample away once; the exchange leaves nullopt behind, so a second call finds
    // nothing.
    std::optional<StreamAudioSample> takeFailedSample() override { return std::exchange(failedSample, std::nullopt); }

    // Filled while a run is active and empty again once it has ended. Tests use the empty handler
    // as the sign that a run, even a cancelled one, has wound up.
    ProgressHandler handler;
    AsyncEvent release;
    SongRecognitionResult result;
    std::exception_ptr error;
    std::optional<StreamAudioSample> failedSample;
    QStringList stations;
    int cancels = 0;
};

// An identity that can neither be found nor kept.
class UnwritableIdentityValues final : public IdentityValueStoring
{
public:
    // With nothing to read and a write() that throws, an identity can be neither loaded nor
    // created, and AppState's billingIdentity() stays empty.
    std::optional<QString> read(const QString &) override { return std::nullopt; }
    void write(const QString &key, const QString &) override
    {
        throw FileError(key, QStringLiteral("read-only"));
    }
};

// Builds a complete hit in which title and artist are the only variables. reconciliation_data()
// relies on this: it calls hit() with the same arguments as the test to get the values that must
// survive unchanged.
SongRecognitionResult hit(const QString &title, const QString &artist)
{
    SongRecognitionResult result;
    result.title = title;
    result.artist = artist;
    result.albumName = QStringLiteral("First Album");
    result.source = QStringLiteral("Shazam");
    // The second line covers 5 s up to 20 s, so it is due both at the match offset of 5.5 s and at
    // the displayed time of 8.5 s.
    result.lyrics = QStringLiteral("[00:01.00]第一行\n[00:05.00]第二行\n[00:20.00]第三行");
    // Deliberately another platform and ID than the reconciliation answers carry, so a kept source
    // can be told from a replaced one.
    result.lyricSource = LyricSourceReference{LyricPlatform::qqMusic, QStringLiteral("001qq")};
    result.lyricsRulesetVersion = 4;
    result.matchOffset = 5.5;
    result.matchedAt = matchedAt;
    return result;
}

// Builds the body of a successful reconciliation. `platform` is the spelling used on the wire:
// "netease" here is expected to come back as LyricPlatform::netEase.
QByteArray reconcileAnswer(const QString &title, const QString &artist, const QString &platform, const QString &songID)
{
    return Json::serialize(QJsonObject{{QStringLiteral("status"), QStringLiteral("matched")},
                                       {QStringLiteral("title"), title},
                                       {QStringLiteral("artist"), artist},
                                       {QStringLiteral("platform"), platform},
                                       {QStringLiteral("songID"), songID}});
}

// Owns everything one AppState needs. Members are destroyed in reverse order, so `state` must stay
// last: it then goes away while the server, the clock, the service and the installation it was
// given still exist.
struct Scene
{
    Installation installation;
    FakeHttpServer productServer;
    std::shared_ptr<FixedClock> clock = std::make_shared<FixedClock>(now);
    std::shared_ptr<ScriptedRecognitionService> service = std::make_shared<ScriptedRecognitionService>();
    QString logFolder;
    std::unique_ptr<AppState> state;

    // `identityValues`: where the installation identity lives (the
    // installation's credentials when none is given).
    explicit Scene(std::optional<QString> historyPath = std::nullopt,
                   std::shared_ptr<IdentityValueStoring> identityValues = nullptr)
    {
        logFolder = installation.folder.filePath(QStringLiteral("Logs"));
        AppState::Collaborators collaborators = installation.collaborators(productServer.baseUrl());
        if (identityValues)
            collaborators.billingIdentityStore = std::make_shared<BillingIdentityStore>(std::move(identityValues));
        // Two stations, because playNext() needs another one to move to. The first, st-a, is the
        // one selected below.
        collaborators.stations = QList<Station>{station(QStringLiteral("st-a"), QStringLiteral("城市音乐台"),
                                                        QStringLiteral("http://127.0.0.1:9/a.mp3")),
                                                station(QStringLiteral("st-b"), QStringLiteral("海岸音乐台"),
                                                        QStringLiteral("http://127.0.0.1:9/b.mp3"))};
        collaborators.clock = clock;
        collaborators.songRecognitionService = service;
        collaborators.recognitionClockLogFolder = logFolder;
        if (historyPath)
            collaborators.recognitionHistoryURL = *historyPath;
        // The collaborators are moved away here, so any override has to be made above this line.
        state = std::make_unique<AppState>(std::move(collaborators), AppState::Mode::testing);
        // Without a selected station startRecognition() stops at a message, as noStation() shows.
        state->selectFirstStationIfNeeded();
    }

    QList<QByteArray> logLines() const { return clockLogLines(logFolder); }

    // Waits for the current run to end and returns false if that takes more than 30 s. It returns
    // true at once when no run is active, so call it after startRecognition().
    bool finished() const
    {
        return waitUntil([&] { return !state->isMatching(); }, 30s);
    }
};

} // namespace

// Qt Test runs each private slot as a test, except that a slot ending in _data supplies the rows
// for its namesake and initTestCase() runs once before them all.
class ManualRecognitionTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // GStreamer's fakesink discards the audio, so no sound device is needed, while sync=true keeps
    // playback paced by the clock. It has to be set before the first AppState is created.
    void initTestCase() { qputenv("ORVANE_AUDIO_SINK", "fakesink sync=true"); }

    // Together the rows outline the rule: the trimmed title must be ASCII and longer than two
    // characters, and the artist must contain a Chinese ideograph. Each refused row breaks one of
    // these conditions.
    void reconciliationRule_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("artist");
        QTest::addColumn<bool>("attempted");
        QTest::newRow("romanised title, Chinese artist") << QStringLiteral(" Qing Tian\n") << QStringLiteral("周杰伦") << true;
        // Three characters are enough where two are not. U+3400 opens CJK Extension A, so
        // ideographs outside the basic block count too, and one among Latin letters suffices.
        QTest::newRow("extension A ideograph") << QStringLiteral("Abc") << QStringLiteral("Jay \u3400") << true;
        QTest::newRow("Latin-only artist") << QStringLiteral("Qing Tian") << QStringLiteral("Jay Chou") << false;
        // Six characters as given but two once trimmed, which shows that the length is measured
        // after trimming.
        QTest::newRow("two characters after trimming") << QStringLiteral("  Hi  ") << QStringLiteral("周杰伦") << false;
        QTest::newRow("non-ASCII title") << QStringLiteral("Qíng Tian") << QStringLiteral("周杰伦") << false;
        QTest::newRow("Chinese title") << QStringLiteral("晴天晴天") << QStringLiteral("周杰伦") << false;
        // Kana are Japanese syllables, not ideographs, so they do not make an artist Chinese.
        QTest::newRow("kana artist only") << QStringLiteral("Lemon") << QStringLiteral("よねづ") << false;
    }

    void reconciliationRule()
    {
        QFETCH(QString, title);
        QFETCH(QString, artist);
        QFETCH(bool, attempted);
        QCOMPARE(shouldAttemptRecognitionMetadataReconciliation(title, artist), attempted);
    }

    // A hit with a Chinese title: shown, recorded, logged; no reconciliation.
    void appliesRecordsAndLogsAHit()
    {
        Scene scene;
        scene.service->result = hit(QStringLiteral("晴天"), QStringLiteral("周杰伦"));
        QStringList messages;
        // Connected before the start so that the first message is caught as well; the comparison
        // below then fixes both the number of messages and their order.
        connect(scene.state.get(), &AppState::playbackMessageChanged, scene.state.get(),
                [&] { messages.append(scene.state->playbackMessageText()); });

        scene.state->startRecognition();
        QCOMPARE(scene.state->isMatching(), true);
        scene.service->release.set();
        QVERIFY(scene.finished());

        QCOMPARE(messages, (QStringList{QStringLiteral("正在采集音频..."), QStringLiteral("识别到 晴天")}));
        QCOMPARE(scene.service->stations, QStringList{QStringLiteral("st-a")});
        QCOMPARE(scene.state->songTitle(), std::optional<QString>(QStringLiteral("晴天")));
        QCOMPARE(scene.state->lyrics(), scene.service->result.lyrics);
        QCOMPARE(scene.state->lyricsRulesetVersion(), std::optional<int>(4));
        // 5.5 s into the song at the match: the second line is due.
        QCOMPARE(scene.state->lyricLine(), std::optional<QString>(QStringLiteral("第二行")));
        QVERIFY(scene.state->hasRecognizedSong());
        QVERIFY(!scene.service->handler);
        QVERIFY(scene.productServer.requests(reconcilePath).isEmpty());

        // Loaded afresh from disk instead of asked of the state, which proves that the entry was
        // saved.
        const RecognitionHistoryStore stored =
            RecognitionHistoryStore::load(scene.installation.recognitionHistoryPath(), std::nullopt);
        QCOMPARE(stored.entries().size(), 1);
        QCOMPARE(stored.entries().first().title, QStringLiteral("晴天"));
        QCOMPARE(stored.entries().first().stationName, std::optional<QString>(QStringLiteral("城市音乐台")));
        // The entry carries the time of the match, not the clock's `now` 3 s later.
        QCOMPARE(stored.entries().first().recognizedAt, matchedAt);
        QCOMPARE(scene.state->activeRecognitionHistoryEntryID(), std::optional<QUuid>(stored.entries().first().id));

        // Displayed time: 3 s after the match at 5.5 s.
        QCOMPARE(scene.logLines(), QList<QByteArray>{RecognitionClockDiagnostics::line(
                                       QStringLiteral("manual-applied"), scene.service->result, 8.5, now)});
    }

    // The first column is what the server replies; the others are what AppState must show
    // afterwards.
    void reconciliation_data()
    {
        QTest::addColumn<FakeResponse>("answer");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("artist");
        QTest::addColumn<std::optional<QString>>("lyrics");
        QTest::addColumn<std::optional<LyricSourceReference>>("lyricSource");
        QTest::addColumn<std::optional<int>>("rulesetVersion");

        const SongRecognitionResult first = hit(QStringLiteral("Qing Tian"), QStringLiteral("周杰伦"));
        const LyricSourceReference serverSource{LyricPlatform::netEase, QStringLiteral("186016")};
        // The server names a different title, so the lyrics and ruleset version of the first hit
        // no longer belong to the song and are dropped, and the server's source takes over.
        QTest::newRow("another song, no lyrics found")
            << FakeResponse::json(reconcileAnswer(QStringLiteral("晴天"), QStringLiteral("周杰伦"), QStringLiteral("netease"),
                                                  QStringLiteral("186016")))
            << QStringLiteral("晴天") << QStringLiteral("周杰伦") << std::optional<QString>()
            << std::optional<LyricSourceReference>(serverSource) << std::optional<int>();
        // " qing tian " and "Qing Tian" count as the same song because case and outer spaces are
        // ignored. The title is still taken over exactly as the server sent it, while lyrics,
        // source and ruleset version stay with the hit.
        QTest::newRow("the same song confirmed keeps its lyrics")
            << FakeResponse::json(reconcileAnswer(QStringLiteral(" qing tian "), QStringLiteral("周杰伦"),
                                                  QStringLiteral("netease"), QStringLiteral("186016")))
            << QStringLiteral(" qing tian ") << QStringLiteral("周杰伦") << first.lyrics << first.lyricSource
            << std::optional<int>(4);
        // In this row and the two after it reconciliation yields nothing usable, and the hit must
        // come through whole.
        QTest::newRow("server failure") << FakeResponse::json("{}", 500) << first.title << first.artist << first.lyrics
                                        << first.lyricSource << std::optional<int>(4);
        QTest::newRow("garbage answer") << FakeResponse::json("not json") << first.title << first.artist << first.lyrics
                                        << first.lyricSource << std::optional<int>(4);
        QTest::newRow("not matched") << FakeResponse::json(R"({"status":"no_match"})") << first.title << first.artist
                                     << first.lyrics << first.lyricSource << std::optional<int>(4);
    }

    void reconciliation()
    {
        QFETCH(FakeResponse, answer);
        QFETCH(QString, title);
        QFETCH(QString, artist);
        QFETCH(std::optional<QString>, lyrics);
        QFETCH(std::optional<LyricSourceReference>, lyricSource);
        QFETCH(std::optional<int>, rulesetVersion);

        Scene scene;
        scene.productServer.route("POST", reconcilePath, answer);
        scene.service->result = hit(QStringLiteral("Qing Tian"), QStringLiteral("周杰伦"));
        scene.state->startRecognition();
        scene.service->release.set();
        QVERIFY(scene.finished());

        const QList<RecordedRequest> requests = scene.productServer.requests(reconcilePath);
        // Exactly one request in every row, so a 500 or an unreadable answer is not retried.
        QCOMPARE(requests.size(), 1);
        const QJsonObject body = Json::parseObject(requests.first().body);
        QCOMPARE(body.value(QStringLiteral("title")).toString(), QStringLiteral("Qing Tian"));
        QCOMPARE(body.value(QStringLiteral("artist")).toString(), QStringLiteral("周杰伦"));
        QCOMPARE(body.value(QStringLiteral("appUserID")).toString(), scene.state->billingIdentity()->appUserID);

        QCOMPARE(scene.state->songTitle(), std::optional<QString>(title));
        QCOMPARE(scene.state->artistName(), std::optional<QString>(artist));
        QCOMPARE(scene.state->lyrics(), lyrics);
        QCOMPARE(scene.state->lyricSource(), lyricSource);
        QCOMPARE(scene.state->lyricsRulesetVersion(), rulesetVersion);
        // The message names the title left after reconciliation, so it has to be set after the
        // answer is in.
        QCOMPARE(scene.state->playbackMessage(), std::optional<QString>(QStringLiteral("识别到 ") + title));
        QCOMPARE(scene.logLines().size(), 1);
    }

    // Without an installation identity no reconciliation is asked for; the
    // hit is applied as the service found it.
    void noIdentityNoReconciliation()
    {
        Scene scene(std::nullopt, std::make_shared<UnwritableIdentityValues>());
        QVERIFY(!scene.state->billingIdentity());
        // Routed although no request is expected: if one were sent, the title would turn into 晴天
        // and the checks below would fail.
        scene.productServer.route("POST", reconcilePath,
                                  FakeResponse::json(reconcileAnswer(QStringLiteral("晴天"), QStringLiteral("周杰伦"),
                                                                     QStringLiteral("netease"), QStringLiteral("186016"))));
        scene.service->result = hit(QStringLiteral("Qing Tian"), QStringLiteral("周杰伦"));
        scene.state->startRecognition();
        scene.service->release.set();
        QVERIFY(scene.finished());

        QVERIFY(scene.productServer.requests(reconcilePath).isEmpty());
        QCOMPARE(scene.state->songTitle(), std::optional<QString>(QStringLiteral("Qing Tian")));
        QCOMPARE(scene.state->lyricSource(), scene.service->result.lyricSource);
        QCOMPARE(scene.state->playbackMessageText(), QStringLiteral("识别到 Qing Tian"));
    }

    // The station changes while the reconciliation answer is held back.
    void stationChangeDuringReconciliationAppliesNothing()
    {
        Scene scene;
        AnswerGate gate;
        const auto opened = gate.opened();
        // The handler keeps its own copy of `opened` and blocks on it, so the answer is held until
        // gate.open().
        scene.productServer.route("POST", reconcilePath, [opened](const RecordedRequest &) {
            opened.wait();
            return FakeResponse::json(reconcileAnswer(QStringLiteral("晴天"), QStringLiteral("周杰伦"),
                                                      QStringLiteral("netease"), QStringLiteral("186016")));
        });
        scene.service->result = hit(QStringLiteral("Qing Tian"), QStringLiteral("周杰伦"));
        scene.state->startRecognition();
        scene.service->release.set();
        // Waiting for the request to arrive makes sure that the station changes during
        // reconciliation and not earlier, inside recognize().
        QVERIFY(waitUntil([&] { return scene.productServer.requests(reconcilePath).size() == 1; }, 30s));

        scene.state->playNext();
        // Matching ends with the station change itself, while the answer is still held.
        QCOMPARE(scene.state->isMatching(), false);
        QCOMPARE(scene.service->cancels, 1);
        gate.open();
        // Let the held answer arrive and be dropped.
        QVERIFY(waitUntil([&] { return !scene.service->handler; }, 30s));

        // These checks mean something only now that the run has wound up; made earlier, they would
        // pass simply because the answer had not arrived.
        QCOMPARE(scene.state->songTitle(), std::optional<QString>());
        QVERIFY(!scene.state->hasRecognizedSong());
        QVERIFY(scene.state->recognitionHistoryStore().entries().isEmpty());
        QVERIFY(!QFile::exists(scene.installation.recognitionHistoryPath()));
        QVERIFY(scene.logLines().isEmpty());
    }

    void secondPressStartsNothing()
    {
        Scene scene;
        scene.service->result = hit(QStringLiteral("晴天"), QStringLiteral("周杰伦"));
        scene.state->startRecognition();
        // Pressed while the first run is held at `release`, so it meets an active run and must
        // neither start another nor replace it.
        scene.state->startRecognition();
        QCOMPARE(scene.service->stations.size(), 1);
        scene.service->release.set();
        QVERIFY(scene.finished());
        // The run of the first press was still current when it ended.
        QCOMPARE(scene.state->songTitle(), std::optional<QString>(QStringLiteral("晴天")));
        // Counted again after the run, in case the second press had been queued instead of
        // ignored.
        QCOMPARE(scene.service->stations.size(), 1);
    }

    void deepMatchingProgress()
    {
        Scene scene;
        scene.service->result = hit(QStringLiteral("晴天"), QStringLiteral("周杰伦"));
        scene.state->startRecognition();
        // The handler must be in place as soon as startRecognition() returns; calling it next
        // plays the part of the service reporting progress.
        QVERIFY(scene.service->handler);
        scene.service->handler(SongRecognitionProgress::deepMatching);
        QCOMPARE(scene.state->playbackMessage(), std::optional<QString>(QStringLiteral("未识别到，深度识别中...")));
        QCOMPARE(scene.state->recognitionProgressCardState(),
                 std::optional<FullPlayerRecognitionProgressCardState>(FullPlayerRecognitionProgressCardState::deepMatching()));
        scene.service->release.set();
        QVERIFY(scene.finished());
        QCOMPARE(scene.state->recognitionProgressCardState(), std::optional<FullPlayerRecognitionProgressCardState>());
    }

    // `noMatch` picks the error thrown and `keepsSample` decides whether the service has a sample
    // to hand over. `offersLyrics` is true only in the row where both hold.
    void failure_data()
    {
        QTest::addColumn<bool>("keepsSample");
        QTest::addColumn<bool>("noMatch");
        QTest::addColumn<bool>("offersLyrics");
        QTest::addColumn<QString>("message");
        QTest::newRow("no match, sample kept") << true << true << true << QStringLiteral("未找到匹配的歌曲");
        QTest::newRow("no match, no sample") << false << true << false << QStringLiteral("未找到匹配的歌曲");
        // Other failures show the error's own description, whereas a missing match has a fixed
        // text. The kept sample does not bring the card's offers back here.
        QTest::newRow("sampling failed, sample kept")
            << true << false << false << SongRecognitionError::samplingFailed(QStringLiteral("断流")).description();
    }

    void failure()
    {
        QFETCH(bool, keepsSample);
        QFETCH(bool, noMatch);
        QFETCH(bool, offersLyrics);
        QFETCH(QString, message);

        Scene scene;
        // A real file, written in every row, because the end of the test checks whether it was
        // deleted.
        const QString samplePath = scene.installation.folder.write(QStringLiteral("sample.mp3"), "ID3");
        if (keepsSample)
            scene.service->failedSample = StreamAudioSample{.fileURL = QUrl::fromLocalFile(samplePath),
                                                           .capturedAt = now,
                                                           .captureCompletedAt = now,
                                                           .maximumSignatureDuration = 5.0};
        scene.service->error = std::make_exception_ptr(
            noMatch ? SongRecognitionError::noMatch() : SongRecognitionError::samplingFailed(QStringLiteral("断流")));
        scene.state->startRecognition();
        scene.service->release.set();
        QVERIFY(scene.finished());

        QCOMPARE(scene.state->playbackMessage(), std::optional<QString>(message));
        QCOMPARE(scene.state->recognitionFailureCardState(),
                 std::optional<FullPlayerRecognitionFailureCardState>(
                     FullPlayerRecognitionFailureCardState::divedEziNoMatch(offersLyrics, offersLyrics)));
        QVERIFY(!scene.state->hasRecognizedSong());
        QVERIFY(scene.logLines().isEmpty());
        // A new start clears the card and deletes a pending sample's file.
        scene.service->error = nullptr;
        // The old event is already set. A new one holds the second run, so the card and the file
        // are checked while it is still going.
        scene.service->release = AsyncEvent();
        scene.service->result = hit(QStringLiteral("晴天"), QStringLiteral("周杰伦"));
        scene.state->startRecognition();
        QCOMPARE(scene.state->recognitionFailureCardState(), std::optional<FullPlayerRecognitionFailureCardState>());
        // With a kept sample the file must be gone. Without one AppState never learned of the
        // file, so it must still be there.
        QCOMPARE(QFile::exists(samplePath), !keepsSample);
        scene.service->release.set();
        QVERIFY(scene.finished());
    }

    void unwritableHistoryLeavesItsFailureText()
    {
        TempFolder other;
        // A plain file where a folder is needed makes every write below it fail, whatever rights
        // the user running the test has.
        const QString blocked = other.write(QStringLiteral("blocked"), "a file, not a folder");
        Scene scene(blocked + QStringLiteral("/recognition-history.json"));
        scene.service->result = hit(QStringLiteral("晴天"), QStringLiteral("周杰伦"));
        scene.state->startRecognition();
        scene.service->release.set();
        QVERIFY(scene.finished());
        // The failed save costs only the history: the hit is still applied.
        QCOMPARE(scene.state->songTitle(), std::optional<QString>(QStringLiteral("晴天")));
        // Compares just the start, since the text after it is the detail of the failure.
        QVERIFY(scene.state->playbackMessageText().startsWith(QStringLiteral("识别历史保存失败：")));
    }

    void resultWithoutMatchDate()
    {
        Scene scene;
        SongRecognitionResult result = hit(QStringLiteral("晴天"), QStringLiteral("周杰伦"));
        // Removes the date but leaves matchOffset at 5.5, so the two fallbacks below stem from the
        // missing date alone.
        result.matchedAt.reset();
        scene.service->result = result;
        scene.state->startRecognition();
        scene.service->release.set();
        QVERIFY(scene.finished());
        const RecognitionHistoryStore stored =
            RecognitionHistoryStore::load(scene.installation.recognitionHistoryPath(), std::nullopt);
        QCOMPARE(stored.entries().size(), 1);
        // Without a match date the entry takes the clock's current time.
        QCOMPARE(stored.entries().first().recognizedAt, now);
        // The logged time is 0.0 and not 5.5: with no date to count from, the offset is not used
        // either.
        QCOMPARE(scene.logLines(), QList<QByteArray>{RecognitionClockDiagnostics::line(
                                       QStringLiteral("manual-applied"), result, 0.0, now)});
    }

    void noStation()
    {
        // Built by hand because Scene supplies two stations and selects one.
        Installation installation;
        AppState::Collaborators collaborators = installation.collaborators();
        collaborators.stations = QList<Station>();
        AppState state(std::move(collaborators), AppState::Mode::testing);
        state.startRecognition();
        QCOMPARE(state.playbackMessage(), std::optional<QString>(QStringLiteral("没有正在播放的电台")));
        QCOMPARE(state.isMatching(), false);
        QCOMPARE(state.displayModel().stationName, QStringLiteral("鸥帆 FM"));
    }
};

// The .moc include that follows is needed because the Q_OBJECT class is defined in a .cpp; its
// generated code has to be compiled together with the class.
ORVANE_TEST_MAIN(ManualRecognitionTest)
#include "tst_manualrecognition.moc"
