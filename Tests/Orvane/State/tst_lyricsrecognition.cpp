/*
 * Runs AI lyrics recognition from the press of the button to the visible result, with a fake
 * product server giving the answers. A test builds a LyricsScene, sets the server's answer, may
 * first let a catalogue recognition miss so that a sample is kept, then starts the run and waits
 * for its end. It then compares the application state with what the server, the metadata resolver,
 * the history and the automatic-recognition coordinator recorded. The answer has to be set before
 * the start, since the upload follows without further input. All tests share one MP3 and one
 * temporary folder, which has to be free of recognition files after each of them.
 */
#include "Orvane/State/LyricsRecognitionTestSupport.h"

#include "Support/AudioFixtures.h"
#include "Support/TempFolder.h"
#include "Support/TestMain.h"

#include <QtTest>

using namespace LyricsRecognitionTesting;

namespace {

// Shown while a run is working, and so the first message of a successful run; the result text "识别到
// ..." follows it.
const QString matchedText = QStringLiteral("AI 正在听歌词并搜索不同版本...");
const QString refusedText = QStringLiteral("暂时无法启动 AI 识别，请稍后重试");
// Shared by three answers: no_match, unavailable, and matched with an empty version list.
const QString noMatchText = QStringLiteral("AI 没有找到有足够歌词证据的歌曲");

using Card = std::optional<FullPlayerRecognitionFailureCardState>;

} // namespace

// Each test has its own scene, so counters such as manualFailed start from zero. Only the audio
// bytes and the redirected temporary folder are carried from test to test.
class LyricsRecognitionTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TempFolder> m_temp;
    // The value found before the tests, put back by cleanupTestCase().
    QByteArray m_savedTmpDir;
    QByteArray m_audio; // 20 s of MP3

private Q_SLOTS:
    void initTestCase()
    {
        qputenv("ORVANE_AUDIO_SINK", "fakesink sync=true");
        // Needed only while the MP3 is made: the audio is kept as bytes, so the folder may
        // disappear when this function returns.
        const TempFolder work;
        // Longer than the 15 s that are uploaded, so that the cut has something to remove.
        m_audio = AudioFixtures::toneMp3(work.path(), 20);
        m_temp = std::make_unique<TempFolder>();
        // Has to be read before the next line overwrites it.
        m_savedTmpDir = qgetenv("TMPDIR");
        qputenv("TMPDIR", m_temp->path().toUtf8());
    }

    void cleanupTestCase() { qputenv("TMPDIR", m_savedTmpDir); }

    // QtTest calls this after each test function and after each data row, so a file left behind is
    // reported for the row that left it. By then the row's scene has been destroyed.
    void cleanup()
    {
        // Every end of a run deletes the sample and the WAV.
        QCOMPARE(lyricsRecognitionFiles(), QStringList());
    }

    // The kept sample of the missed recognition is uploaded: its first 15 s
    // as WAV; the chosen version is applied and recorded once.
    void matchFromTheKeptSample()
    {
        LyricsScene scene(m_audio);
        // The two versions differ in score and in song position, and the server selects the second
        // one, so neither list order nor a default can pass for its choice.
        scene.answer(FakeResponse::json(aiAnswer(QStringLiteral("matched"),
                                                 {version(QStringLiteral("v1"), QStringLiteral("第一首"), 0.6, 3.0),
                                                  version(QStringLiteral("v2"), QStringLiteral("第二首"), 0.9, 40.0)},
                                                 QStringLiteral("v2"))));
        // Looked up by title. The album given here differs from the version's own 专辑, so the
        // checks below show that the version's album wins while artwork and release date come from
        // the resolver.
        scene.resolver->answers.insert(QStringLiteral("第二首"),
                                       MusicPlatformResolvedSongMetadata{QStringLiteral("别的专辑"),
                                                                         QStringLiteral("https://img.example/2.jpg"),
                                                                         Timestamp::fromReferenceSeconds(600'000'000)});
        QVERIFY(scene.missWithKeptSample());
        QCOMPARE(scene.state->recognitionFailureCardState(),
                 Card(FullPlayerRecognitionFailureCardState::divedEziNoMatch(true, true)));
        // Remembered now, because the start hands the sample to the run and the state no longer
        // offers it afterwards.
        const QString kept = scene.service->keptSamplePath;
        QStringList messages;
        // Connected after the miss, so the list holds only the messages of the AI run.
        connect(scene.state.get(), &AppState::playbackMessageChanged, scene.state.get(),
                [&] { messages.append(scene.state->playbackMessageText()); });

        scene.state->startAIRecognition();
        // These checks run directly after the press, before the event loop turns: matching, the
        // progress card and the removal of the failure card all take effect within the call.
        QCOMPARE(scene.state->isMatching(), true);
        QCOMPARE(scene.state->recognitionProgressCardState(),
                 std::optional<FullPlayerRecognitionProgressCardState>(
                     FullPlayerRecognitionProgressCardState::aiLyricsMatching()));
        QCOMPARE(scene.state->recognitionFailureCardState(), Card());
        QVERIFY(!scene.state->pendingAIRecognitionSample());
        QVERIFY(scene.finished());

        QCOMPARE(messages, (QStringList{matchedText, QStringLiteral("识别到 第二首")}));
        // Zero captures prove that the upload came from the kept sample and not from a new
        // recording.
        QCOMPARE(scene.service->captures, 0);
        const QList<RecordedRequest> uploads = scene.productServer.requests(aiPath);
        QCOMPARE(uploads.size(), 1);
        const UploadCheck upload = UploadCheck::of(uploads.first());
        QVERIFY(upload.isMonoPCM16At16kHz);
        // 15 s at 16,000 samples a second are 240,000 samples, which is the upper limit. The lower
        // one, 230,000 or about 14.4 s, leaves room for a slightly short decode.
        QVERIFY2(upload.samples > 230000 && upload.samples <= 240000, qPrintable(QString::number(upload.samples)));

        QCOMPARE(scene.state->songTitle(), std::optional<QString>(QStringLiteral("第二首")));
        QCOMPARE(scene.state->artistName(), std::optional<QString>(QStringLiteral("歌手")));
        QCOMPARE(scene.state->songAlbumName(), std::optional<QString>(QStringLiteral("专辑")));
        QCOMPARE(scene.state->songArtworkURL(), std::optional<QUrl>(QUrl(QStringLiteral("https://img.example/2.jpg"))));
        QCOMPARE(scene.state->songReleaseDate(), std::optional<Timestamp>(Timestamp::fromReferenceSeconds(600'000'000)));
        QCOMPARE(scene.state->songRecognitionSource(), std::optional<QString>(QStringLiteral("AI 歌词识曲")));
        QCOMPARE(scene.state->lyricSource(),
                 std::optional<LyricSourceReference>(LyricSourceReference{LyricPlatform::qqMusic, QStringLiteral("song-v2")}));
        // The two values belong together: the song stood at matchOffset at the moment matchDate.
        // The capture time is used and not the time of the answer, so the time spent on upload and
        // matching does not shift the lyrics.
        QCOMPARE(scene.state->lyricPlaybackState().matchDate, std::optional<Timestamp>(capturedAt));
        QCOMPARE(scene.state->lyricPlaybackState().matchOffset, 40.0);
        // The line due at the capture (40 s in); 20 s later the song stands
        // at 60 s: the second line.
        QCOMPARE(scene.state->lyricLine(), std::optional<QString>(QStringLiteral("第一句 第二首")));
        scene.state->refreshCurrentLyricLine(now);
        QCOMPARE(scene.state->lyricLine(), std::optional<QString>(QStringLiteral("第二句 第二首")));
        QCOMPARE(scene.state->recognitionProgressCardState(), std::optional<FullPlayerRecognitionProgressCardState>());
        QCOMPARE(scene.state->recognitionFailureCardState(), Card());
        QCOMPARE(scene.state->aiRecognitionFailureProcess(), std::optional<AIRecognitionFailureProcess>());
        // The version that was not chosen is kept too, in the server's order, with the selection
        // stored beside the list.
        QCOMPARE(scene.state->aiRecognitionVersions().size(), 2);
        QCOMPARE(scene.state->aiRecognitionVersions().first().versionID, QStringLiteral("v1"));
        QCOMPARE(scene.state->selectedAIRecognitionVersionID(), std::optional<QString>(QStringLiteral("v2")));

        // Metadata is looked up for the chosen version only, with the album the server named and
        // without an Apple Music ID.
        QCOMPARE(scene.resolver->calls.size(), 1);
        QCOMPARE(scene.resolver->calls.first().album, std::optional<QString>(QStringLiteral("专辑")));
        QCOMPARE(scene.resolver->calls.first().appleMusicID, std::optional<QString>());
        const QList<RecognizedSongHistoryEntry> history = scene.history();
        QCOMPARE(history.size(), 1);
        QCOMPARE(history.first().title, QStringLiteral("第二首"));
        QCOMPARE(history.first().source, QStringLiteral("AI 歌词识曲"));
        QCOMPARE(scene.coordinator->manualSucceeded, 1);
        QCOMPARE(scene.coordinator->manualFailed, 1); // the catalogue miss
        QVERIFY(!QFile::exists(kept));

        // The kept sample served once: the next press captures anew, and that
        // capture too is cut to 15 s.
        scene.state->startAIRecognition();
        // No new answer is set: the route from the start of the test serves the second upload as
        // well.
        QVERIFY(scene.finished());
        QCOMPARE(scene.service->captures, 1);
        QCOMPARE(scene.productServer.requests(aiPath).size(), 2);
        const UploadCheck second = UploadCheck::of(scene.productServer.requests(aiPath).last());
        QVERIFY(second.isMonoPCM16At16kHz);
        QVERIFY2(second.samples > 230000 && second.samples <= 240000, qPrintable(QString::number(second.samples)));
        QCOMPARE(scene.state->playbackMessageText(), QStringLiteral("识别到 第二首"));
        QCOMPARE(scene.coordinator->manualSucceeded, 2);
    }

    // Bearer token or installation identity, never both.
    void tokenOrIdentity_data()
    {
        // An empty optional token means that nothing is stored, which is a different case from a
        // stored token made of white space.
        QTest::addColumn<std::optional<QString>>("token");
        QTest::addColumn<std::optional<QByteArray>>("authorization");
        QTest::newRow("no token") << std::optional<QString>() << std::optional<QByteArray>();
        // White space alone counts as no token, so the installation identity is sent.
        QTest::newRow("spaces only") << std::optional<QString>(QStringLiteral("  \n ")) << std::optional<QByteArray>();
        // The stored token has white space around it; the header must carry it trimmed, as "Bearer
        // tok-123".
        QTest::newRow("a token") << std::optional<QString>(QStringLiteral(" tok-123\n"))
                                 << std::optional<QByteArray>("Bearer tok-123");
    }

    void tokenOrIdentity()
    {
        QFETCH(std::optional<QString>, token);
        QFETCH(std::optional<QByteArray>, authorization);
        LyricsScene scene(m_audio);
        // Written before the run starts, so that the token is in the store when the request is
        // built.
        if (token)
            scene.credentials->write(token->toUtf8(), AccountSessionStore::sessionTokenKey);
        scene.answer(FakeResponse::json(aiAnswer(QStringLiteral("no_match"), {})));
        scene.state->startAIRecognition();
        QVERIFY(scene.finished());

        // value(0) yields an empty request when nothing was uploaded, so the comparisons below
        // fail instead of the access itself.
        const UploadCheck upload = UploadCheck::of(scene.productServer.requests(aiPath).value(0));
        QCOMPARE(upload.authorization, authorization);
        const BillingIdentity identity = *scene.state->billingIdentity();
        // The expectation turns on the header: with authorization both identity fields must be
        // missing, without it both must equal the state's billing identity.
        QCOMPARE(upload.appUserID, authorization ? std::nullopt : std::optional<QString>(identity.appUserID));
        QCOMPARE(upload.deviceID, authorization ? std::nullopt : std::optional<QString>(identity.deviceID));
    }

    // The ends of a run by what the server answers.
    void answers_data()
    {
        QTest::addColumn<FakeResponse>("response");
        // Also decides which half of answers() applies: a title leads to the checks of an applied
        // song, an empty one to those of a run without a song.
        QTest::addColumn<QString>("title");   // the applied version's title; empty: no match or an error
        QTest::addColumn<QString>("message"); // the status text (a prefix for errors ending in "…")
        QTest::addColumn<Card>("card");
        QTest::addColumn<QString>("stage"); // the failure account's stage title

        // The highest score, 0.9, is neither first nor the selected version in any row, so a
        // choice made by score would fail the rows that apply a song.
        const QList<QJsonObject> three{version(QStringLiteral("a"), QStringLiteral("甲"), 0.5),
                                       version(QStringLiteral("b"), QStringLiteral("乙"), 0.9),
                                       version(QStringLiteral("c"), QStringLiteral("丙"), 0.7)};
        const Card unavailable = FullPlayerRecognitionFailureCardState::aiRecognitionUnavailable();
        const Card noMatch = FullPlayerRecognitionFailureCardState::aiRecognitionNoMatch();
        // The server's selection counts, not the score: c with 0.7 is taken although b has 0.9.
        QTest::newRow("selected version") << FakeResponse::json(aiAnswer(QStringLiteral("matched"), three, QStringLiteral("c")))
                                          << QStringLiteral("丙") << QStringLiteral("识别到 丙") << Card() << QString();
        // An ID that is not in the list falls back to the first version received, a with 0.5, and
        // not to the best score.
        QTest::newRow("unknown selected id: the first")
            << FakeResponse::json(aiAnswer(QStringLiteral("matched"), three, QStringLiteral("zz"))) << QStringLiteral("甲")
            << QStringLiteral("识别到 甲") << Card() << QString();
        QTest::newRow("no selected id: the first") << FakeResponse::json(aiAnswer(QStringLiteral("matched"), three))
                                                   << QStringLiteral("甲") << QStringLiteral("识别到 甲") << Card() << QString();
        // The versions are the same as in the row above; the schema number alone makes the answer
        // invalid.
        QTest::newRow("schema 2") << FakeResponse::json(aiAnswer(QStringLiteral("matched"), three, std::nullopt, 2))
                                  << QString() << QStringLiteral("服务器返回了无效的响应") << unavailable
                                  << QStringLiteral("服务请求");
        QTest::newRow("another method")
            << FakeResponse::json(aiAnswer(QStringLiteral("matched"), three, std::nullopt, 1, QStringLiteral("audio_fp")))
            << QString() << QStringLiteral("服务器返回了无效的响应") << unavailable << QStringLiteral("服务请求");
        // The trailing "…" asks for a prefix comparison, so the row fixes the status code and
        // leaves the rest of the text open.
        QTest::newRow("HTTP 500") << FakeResponse::json(R"({"message":"识别服务繁忙"})", 500) << QString()
                                  << QStringLiteral("服务器错误 (500)…") << unavailable << QStringLiteral("服务请求");
        QTest::newRow("no_match") << FakeResponse::json(aiAnswer(QStringLiteral("no_match"), {})) << QString() << noMatchText
                                  << noMatch << QString();
        // A well-formed answer with this status ends like no_match, with the no-match card, and
        // not as a failed request.
        QTest::newRow("unavailable") << FakeResponse::json(aiAnswer(QStringLiteral("unavailable"), {})) << QString()
                                     << noMatchText << noMatch << QString();
        // The status alone is not enough: without a version there is nothing to apply, and the run
        // ends as a miss.
        QTest::newRow("matched without versions") << FakeResponse::json(aiAnswer(QStringLiteral("matched"), {}))
                                                  << QString() << noMatchText << noMatch << QString();
        // The object is never closed, so the JSON parser rejects it before any field is looked at.
        QTest::newRow("undecodable") << FakeResponse::json("{\"schemaVersion\":1") << QString()
                                     << QStringLiteral("歌曲识别失败：JSON decoding failed…") << unavailable
                                     << QStringLiteral("服务请求");
    }

    void answers()
    {
        QFETCH(FakeResponse, response);
        QFETCH(QString, title);
        QFETCH(QString, message);
        QFETCH(Card, card);
        QFETCH(QString, stage);
        LyricsScene scene(m_audio);
        scene.answer(response);
        QVERIFY(scene.missWithKeptSample());
        // Taken after the catalogue miss, which counts as a failure itself, so that a later
        // difference could come only from the lyrics run.
        const int failedBefore = scene.coordinator->manualFailed;

        scene.state->startAIRecognition();
        QVERIFY(scene.finished());

        const QString shown = scene.state->playbackMessageText();
        // The "…" is a mark in the table and not part of the text: chopped(1) removes it, and the
        // shown text has to start with the rest.
        if (message.endsWith(u'…'))
            QVERIFY2(shown.startsWith(message.chopped(1)), qPrintable(shown));
        else
            QCOMPARE(shown, message);
        QCOMPARE(scene.state->recognitionFailureCardState(), card);
        QCOMPARE(scene.state->recognitionProgressCardState(), std::optional<FullPlayerRecognitionProgressCardState>());
        QVERIFY(!scene.state->pendingAIRecognitionSample());
        if (!title.isEmpty()) {
            QCOMPARE(scene.state->songTitle(), std::optional<QString>(title));
            // All versions are kept in the order received.
            QStringList ids;
            for (const AILyricsRecognitionVersion &kept : scene.state->aiRecognitionVersions())
                ids.append(kept.versionID);
            // The order is a, b, c in all three matching rows, even where c is selected: selecting
            // a version does not move it.
            QCOMPARE(ids, (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
            QCOMPARE(scene.history().size(), 1);
            QCOMPARE(scene.coordinator->manualFailed, failedBefore);
            // Everything below concerns runs that ended without a song.
            return;
        }
        QCOMPARE(scene.state->songTitle(), std::optional<QString>());
        QVERIFY(scene.history().isEmpty());
        // A lyrics run without a song schedules no automatic run.
        QCOMPARE(scene.coordinator->manualFailed, failedBefore);
        QCOMPARE(scene.coordinator->manualSucceeded, 0);
        QVERIFY(scene.state->aiRecognitionFailureProcess());
        const AIRecognitionFailureProcess process = *scene.state->aiRecognitionFailureProcess();
        // An empty stage stands for a completed search without a match, whose account carries the
        // transcript from the answer. A failed request instead names its stage and has no
        // transcript and no candidates.
        if (stage.isEmpty()) {
            QCOMPARE(process.transcript, QStringLiteral("听到的歌词"));
        } else {
            QCOMPARE(process.failureStageTitle, stage);
            QCOMPARE(process.transcript, QString());
            QCOMPARE(process.qqCandidateCount, 0);
            QVERIFY(!process.failureExplanation.isEmpty());
            // The explanation is the tail of the visible message, so the status text and the
            // failure account give the same reason.
            QVERIFY(shown.endsWith(process.failureExplanation));
        }
    }

    // A stalled answer ends at the upload's time-out.
    void stalledAnswerTimesOut()
    {
        LyricsScene scene(m_audio);
        AnswerGate gate;
        scene.answerWhenOpened(gate, aiAnswer(QStringLiteral("no_match"), {}));
        // Has to be shortened before the start, so that the upload runs under the 300 ms limit.
        scene.state->billingClient().setAILyricsRecognitionTimeout(std::chrono::milliseconds(300));
        scene.state->startAIRecognition();
        QVERIFY(scene.finished());
        // Opened only after the run has ended: the answer was still held back, so the time-out
        // must have ended the run. Opening it then lets the waiting server side finish.
        gate.open();

        QCOMPARE(scene.state->recognitionFailureCardState(),
                 Card(FullPlayerRecognitionFailureCardState::aiRecognitionUnavailable()));
        QVERIFY2(scene.state->playbackMessageText().startsWith(QStringLiteral("网络请求失败")),
                 qPrintable(scene.state->playbackMessageText()));
        // Zero and not one, because this scene starts without a catalogue miss.
        QCOMPARE(scene.coordinator->manualFailed, 0);
    }

    // The fresh capture of an HLS station: the song clock starts at the
    // capture, the server's estimate plus the HLS offset into the song.
    void hlsClock_data()
    {
        QTest::addColumn<std::optional<double>>("estimate");
        QTest::addColumn<double>("offset");
        // Without an estimate the HLS offset stands alone: 0 + 12.5 = 12.5. With an estimate of 40
        // s the sum is 40 + 12.5 = 52.5.
        QTest::newRow("no estimate") << std::optional<double>() << 12.5;
        QTest::newRow("estimate 40 s") << std::optional<double>(40) << 52.5;
    }

    void hlsClock()
    {
        QFETCH(std::optional<double>, estimate);
        QFETCH(double, offset);
        LyricsScene scene(m_audio);
        // Set before the start, because no sample is kept here and the run has to make a fresh
        // capture, which takes on these values.
        scene.service->sampleIsHLS = true;
        scene.service->sampleHLSOffset = 12.5;
        // One version gathers several values that must not reach the state: an artwork address
        // without http or https, a platform that is no known lyric source, and an empty album.
        scene.answer(FakeResponse::json(
            aiAnswer(QStringLiteral("matched"),
                     {version(QStringLiteral("v"), QStringLiteral("歌"), 0.8, estimate, QStringLiteral("file:///etc/passwd"),
                              QStringLiteral("kugou"), QString())})));
        // The resolver's artwork has an unusable scheme as well; otherwise it could fill in for
        // the version's address and hide the check.
        scene.resolver->answers.insert(QStringLiteral("歌"), MusicPlatformResolvedSongMetadata{
                                                                std::nullopt, QStringLiteral("javascript:alert(1)"), std::nullopt});
        scene.state->startAIRecognition();
        QVERIFY(scene.finished());

        QCOMPARE(scene.service->captures, 1);
        QCOMPARE(scene.state->lyricPlaybackState().matchDate, std::optional<Timestamp>(scene.service->freshCapturedAt));
        QCOMPARE(scene.state->lyricPlaybackState().matchOffset, offset);
        // A source of another platform gives lyrics without a source.
        QCOMPARE(scene.state->lyricSource(), std::optional<LyricSourceReference>());
        QVERIFY(scene.state->lyrics());
        // An empty album is no album, and is not asked for.
        QCOMPARE(scene.state->songAlbumName(), std::optional<QString>());
        QCOMPARE(scene.resolver->calls.value(0).album, std::optional<QString>());
        // Artwork is only taken from http and https addresses.
        QCOMPARE(scene.state->songArtworkURL(), std::optional<QUrl>());
        // Dropping the source, the album and the artwork does not stop the song from being applied
        // and recorded.
        QCOMPARE(scene.history().size(), 1);
    }

    // A station without a playable address: the capture's error.
    void noPlayableStation()
    {
        LyricsScene::Options options;
        // The address is well formed, but its scheme is not one the capture accepts, so the run
        // ends before anything is uploaded.
        options.streamURL = QStringLiteral("ftp://127.0.0.1/a.mp3");
        LyricsScene scene(m_audio, options);
        scene.state->startAIRecognition();
        QVERIFY(scene.finished());
        QCOMPARE(scene.state->playbackMessageText(), QStringLiteral("没有正在播放的电台"));
        QCOMPARE(scene.state->recognitionFailureCardState(),
                 Card(FullPlayerRecognitionFailureCardState::aiRecognitionUnavailable()));
        QCOMPARE(scene.state->aiRecognitionFailureProcess()->failureExplanation, QStringLiteral("没有正在播放的电台"));
        QVERIFY(scene.productServer.requests(aiPath).isEmpty());
        QCOMPARE(scene.coordinator->manualFailed, 0);
    }

    // Refused starts show their text and change nothing else; automatic
    // recognition hears of the start only.
    void refusedStart()
    {
        LyricsScene::Options options;
        // Without a selected station the start is refused at once, so the checks follow the call
        // directly and do not wait for a run to finish.
        options.selectsStation = false;
        LyricsScene scene(m_audio, options);
        scene.state->startAIRecognition();
        QCOMPARE(scene.state->playbackMessageText(), refusedText);
        QCOMPARE(scene.state->isMatching(), false);
        QCOMPARE(scene.state->recognitionProgressCardState(), std::optional<FullPlayerRecognitionProgressCardState>());
        // The coordinator is told of the manual start and cancels its own work before the refusal
        // is decided, so both counts are one. No failure is reported after it.
        QCOMPARE(scene.coordinator->manualStarted, 1);
        QCOMPARE(scene.coordinator->manualFailed, 0);
        QCOMPARE(scene.coordinator->cancels, 1);
        QVERIFY(scene.productServer.requests(aiPath).isEmpty());
    }

    // A second press while a run goes: refused; the run goes on with its
    // sample and ends as usual.
    void secondPressWhileRunning()
    {
        LyricsScene scene(m_audio);
        AnswerGate gate;
        scene.answerWhenOpened(
            gate, aiAnswer(QStringLiteral("matched"), {version(QStringLiteral("v"), QStringLiteral("歌"), 0.8)}));
        QVERIFY(scene.missWithKeptSample());
        const QString kept = scene.service->keptSamplePath;
        scene.state->startAIRecognition();
        // Once the request has arrived the first run is certainly under way, and the closed gate
        // keeps it there during the second press.
        QVERIFY(waitUntil([&] { return scene.productServer.requests(aiPath).size() == 1; }, 30s));

        scene.state->startAIRecognition();
        QCOMPARE(scene.state->playbackMessageText(), refusedText);
        QCOMPARE(scene.state->isMatching(), true);
        // The sample belongs to the running recognition, so the refused press must leave the file
        // alone.
        QVERIFY(QFile::exists(kept));
        QCOMPARE(scene.coordinator->manualFailed, 1); // the catalogue miss, not the refusal

        gate.open();
        QVERIFY(scene.finished());
        QCOMPARE(scene.state->songTitle(), std::optional<QString>(QStringLiteral("歌")));
        // Still one upload: the refused press was not queued for later.
        QCOMPARE(scene.productServer.requests(aiPath).size(), 1);
        QVERIFY(!QFile::exists(kept));
    }

    // The station changes during the upload: the run ends without a card or
    // a text of its own and deletes both files.
    void stationChangeDuringUpload()
    {
        LyricsScene scene(m_audio);
        AnswerGate gate;
        scene.answerWhenOpened(
            gate, aiAnswer(QStringLiteral("matched"), {version(QStringLiteral("v"), QStringLiteral("歌"), 0.8)}));
        QVERIFY(scene.missWithKeptSample());
        scene.state->startAIRecognition();
        QVERIFY(waitUntil([&] { return scene.productServer.requests(aiPath).size() == 1; }, 30s));
        // Checked before the station changes, so that the empty list afterwards shows a deletion
        // and not files that were never written.
        QCOMPARE(lyricsRecognitionFiles().size(), 2); // the sample and the WAV
        QStringList messages;
        // Connected once the upload is running, so that the run's own opening text, which contains
        // "AI", is not in the list.
        connect(scene.state.get(), &AppState::playbackMessageChanged, scene.state.get(),
                [&] { messages.append(scene.state->playbackMessageText()); });

        scene.state->playNext();
        QCOMPARE(scene.state->isMatching(), false);
        // The gate is still closed, so the files have to go without waiting for the server's
        // answer.
        QVERIFY(waitUntil([&] { return lyricsRecognitionFiles().isEmpty(); }, 30s));
        gate.open();

        QCOMPARE(scene.state->recognitionFailureCardState(), Card());
        QCOMPARE(scene.state->recognitionProgressCardState(), std::optional<FullPlayerRecognitionProgressCardState>());
        QCOMPARE(scene.state->songTitle(), std::optional<QString>());
        // Changing the station may set messages of its own, so the list is not expected to be
        // empty; only texts about AI, a recognised song or a failure are ruled out.
        for (const QString &message : std::as_const(messages))
            QVERIFY2(!message.contains(u"AI") && !message.startsWith(u"识别到") && !message.contains(u"失败"),
                     qPrintable(message));
        QVERIFY(scene.history().isEmpty());
    }

    // Dismissing the failure card deletes the kept sample.
    void discardKeptSample()
    {
        LyricsScene scene(m_audio);
        QVERIFY(scene.missWithKeptSample());
        // The path is copied first because the state gives up the sample when it is discarded.
        const QString kept = scene.service->keptSamplePath;
        QVERIFY(QFile::exists(kept));
        scene.state->discardPendingAIRecognitionSample();
        QVERIFY(!scene.state->pendingAIRecognitionSample());
        QVERIFY(!QFile::exists(kept));
        // A second call with nothing kept must be harmless, since the sample may already be gone
        // when a card is dismissed.
        scene.state->discardPendingAIRecognitionSample();
        QVERIFY(!scene.state->pendingAIRecognitionSample());
    }
};

// The class with Q_OBJECT is defined in this .cpp, so its generated moc code has to be included
// after the class, as the last line does.
ORVANE_TEST_GUILESS_MAIN(LyricsRecognitionTest)
#include "tst_lyricsrecognition.moc"
