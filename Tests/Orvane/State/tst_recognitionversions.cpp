/*
 * Checks what happens when the listener switches between the candidates a recognition returned:
 * the display changes at once, and a completion that arrives later adds the artwork only while the
 * choice still stands. Most tests reach their starting point through matchLyrics, which leaves the
 * first version applied; catalogueCandidates starts from a catalogue result. Lookups are held back
 * and released one by one, so a test can look at the state before and after each completion. The
 * resolver's counters include the lookup made for the first match, so they start at one, not zero.
 * All scenes use the audio and the temporary folder prepared in initTestCase.
 */
#include "Orvane/State/LyricsRecognitionTestSupport.h"

#include "Support/AudioFixtures.h"
#include "Support/TempFolder.h"
#include "Support/TestMain.h"

#include <QtTest>

using namespace LyricsRecognitionTesting;

namespace {

// The ids in the order the picker offers them. That list is sorted and cut, so it can differ from
// aiRecognitionVersions(), which keeps what the server sent.
QStringList pickerIDs(const AppState &state)
{
    QStringList ids;
    for (const RecognitionCandidateDisplayItem &item : state.recognitionCandidates())
        ids.append(item.id);
    return ids;
}

// Only the artwork is filled in, so a completion made from this can be recognised by its picture
// alone: artworkOf("b") ends in b.jpg. The other two fields stay empty.
MusicPlatformResolvedSongMetadata artworkOf(const QString &name)
{
    return MusicPlatformResolvedSongMetadata{std::nullopt, QStringLiteral("https://img.example/") + name + QStringLiteral(".jpg"),
                                             std::nullopt};
}

// The id is derived from title and artist, and the artist is fixed. Two calls with one title
// therefore give the same id, which catalogueCandidates uses to find an entry's id again;
// different entries need different titles.
SongRecognitionCandidate candidate(const QString &title)
{
    SongRecognitionCandidate entry;
    entry.title = title;
    entry.artist = QStringLiteral("歌手");
    entry.id = SongRecognitionCandidate::candidateID(entry.title, entry.artist, std::nullopt);
    entry.matchOffset = 10;
    entry.matchedAt = capturedAt;
    entry.source = QStringLiteral("Shazam");
    return entry;
}

} // namespace

class RecognitionVersionsTest : public QObject
{
    Q_OBJECT

private:
    // Has to live as long as the tests run, because TMPDIR points to it.
    std::unique_ptr<TempFolder> m_temp;
    // The value TMPDIR had before the tests, put back in cleanupTestCase.
    QByteArray m_savedTmpDir;
    QByteArray m_audio;

    // A lyrics match from a kept HLS sample (offset 12.5 s) with `versions`;
    // the first is applied.
    static bool matchLyrics(LyricsScene &scene, const QList<QJsonObject> &versions)
    {
        // The sample's offset is added to each version's own offset, which is how
        // switchShowsAtOnceThenCompletes arrives at 42.5. It is set before the miss that produces
        // the sample.
        scene.service->sampleIsHLS = true;
        scene.service->sampleHLSOffset = 12.5;
        scene.answer(FakeResponse::json(aiAnswer(QStringLiteral("matched"), versions)));
        // The AI recognition works on a sample kept from a failed recognition, so a miss has to
        // come first. Failures are returned as false, since QVERIFY cannot be used in a function
        // that returns a value; callers wrap the call in QVERIFY.
        if (!scene.missWithKeptSample())
            return false;
        scene.state->startAIRecognition();
        return scene.finished() && !scene.state->aiRecognitionVersions().isEmpty();
    }

private Q_SLOTS:
    void initTestCase()
    {
        qputenv("ORVANE_AUDIO_SINK", "fakesink sync=true");
        // Removed when this function ends; the audio lives on as bytes in m_audio. TMPDIR is
        // changed last, after its old value has been read and m_temp has been created in the usual
        // place.
        const TempFolder work;
        m_audio = AudioFixtures::toneMp3(work.path(), 6);
        m_temp = std::make_unique<TempFolder>();
        m_savedTmpDir = qgetenv("TMPDIR");
        qputenv("TMPDIR", m_temp->path().toUtf8());
    }

    void cleanupTestCase() { qputenv("TMPDIR", m_savedTmpDir); }

    void offeredOrder_data()
    {
        QTest::addColumn<QList<double>>("confidences");
        QTest::addColumn<QStringList>("offered");
        // v1 and v2 tie at 0.91 and stay in the order received; v0 with 0.62 goes last. An
        // unstable sort could swap the first two.
        QTest::newRow("equal confidences keep the received order")
            << QList<double>{0.62, 0.91, 0.91} << QStringList{QStringLiteral("v1"), QStringLiteral("v2"), QStringLiteral("v0")};
        // Sorted, the six are v1 and v2 (0.9), v5 (0.8), v4 (0.7), v0 (0.4) and v3 (0.1). The cut
        // to four comes after the sort; cutting first would lose v4 and v5 and offer v0 and v3.
        QTest::newRow("the first four of six") << QList<double>{0.4, 0.9, 0.9, 0.1, 0.7, 0.8}
                                               << QStringList{QStringLiteral("v1"), QStringLiteral("v2"),
                                                              QStringLiteral("v5"), QStringLiteral("v4")};
    }

    void offeredOrder()
    {
        QFETCH(QList<double>, confidences);
        QFETCH(QStringList, offered);
        LyricsScene scene(m_audio);
        QList<QJsonObject> versions;
        // The number in an id is the position in which the version was received, so the expected
        // lists can be read against the confidences.
        for (qsizetype i = 0; i < confidences.size(); ++i)
            versions.append(version(QStringLiteral("v%1").arg(i), QStringLiteral("歌%1").arg(i), confidences[i]));
        QVERIFY(matchLyrics(scene, versions));

        QCOMPARE(pickerIDs(*scene.state), offered);
        // mid(1) drops the "v", so "v1" leads to the title with the number 1.
        QCOMPARE(scene.state->recognitionCandidates().first().title, QStringLiteral("歌%1").arg(offered.first().mid(1)));
        // The stored list keeps the server's order.
        QCOMPARE(scene.state->aiRecognitionVersions().first().versionID, QStringLiteral("v0"));
        // The version applied is the first one received, not the most confident. In the second row
        // v0 is selected although it is not among the four offered.
        QCOMPARE(scene.state->selectedRecognitionCandidateID(), std::optional<QString>(QStringLiteral("v0")));
    }

    // A switch shows the version at once on the stored clock, writes no
    // history entry, and is completed with the looked-up artwork.
    void switchShowsAtOnceThenCompletes()
    {
        LyricsScene scene(m_audio);
        QVERIFY(matchLyrics(scene, {version(QStringLiteral("a"), QStringLiteral("甲"), 0.9, 5.0),
                                    version(QStringLiteral("b"), QStringLiteral("乙"), 0.5, 30.0)}));
        // Holding starts after the match, so the first version's lookup has already gone through
        // and only the switch's lookup waits. The answers are keyed by song title.
        scene.resolver->holds = true;
        scene.resolver->answers.insert(QStringLiteral("乙"), artworkOf(QStringLiteral("b")));

        scene.state->selectRecognitionCandidate(QStringLiteral("b"));

        // Nothing is waited for between the switch and these checks, so the new display has to be
        // in place when selectRecognitionCandidate returns.
        QCOMPARE(scene.state->songTitle(), std::optional<QString>(QStringLiteral("乙")));
        QCOMPARE(scene.state->selectedAIRecognitionVersionID(), std::optional<QString>(QStringLiteral("b")));
        QCOMPARE(scene.state->playbackMessageText(), QStringLiteral("识别到 乙"));
        QCOMPARE(scene.state->lyricPlaybackState().matchDate, std::optional<Timestamp>(capturedAt));
        // 12.5 s for the sample plus 30.0 s for version b. The first version would have given
        // 17.5, so a switch that kept the old offset would be noticed.
        QCOMPARE(scene.state->lyricPlaybackState().matchOffset, 42.5);
        QCOMPARE(scene.state->songArtworkURL(), std::optional<QUrl>());
        QCOMPARE(scene.state->aiRecognitionVersions().size(), 2);
        // The one entry is from the match itself and still names the first version.
        QCOMPARE(scene.history().size(), 1);
        QCOMPARE(scene.history().first().title, QStringLiteral("甲"));

        scene.resolver->releaseNext();
        QVERIFY(waitUntil([&] { return scene.state->songArtworkURL().has_value(); }));
        QCOMPARE(scene.state->songArtworkURL(), std::optional<QUrl>(QUrl(QStringLiteral("https://img.example/b.jpg"))));
        QCOMPARE(scene.state->songTitle(), std::optional<QString>(QStringLiteral("乙")));
        QCOMPARE(scene.history().size(), 1);
    }

    // A, then B before A's completion: only B's completion is applied.
    void lastSwitchWins()
    {
        LyricsScene scene(m_audio);
        QVERIFY(matchLyrics(scene, {version(QStringLiteral("a"), QStringLiteral("甲"), 0.9),
                                    version(QStringLiteral("b"), QStringLiteral("乙"), 0.8),
                                    version(QStringLiteral("c"), QStringLiteral("丙"), 0.7)}));
        scene.resolver->holds = true;
        scene.resolver->answers.insert(QStringLiteral("乙"), artworkOf(QStringLiteral("b")));
        scene.resolver->answers.insert(QStringLiteral("丙"), artworkOf(QStringLiteral("c")));

        scene.state->selectRecognitionCandidate(QStringLiteral("b"));
        scene.state->selectRecognitionCandidate(QStringLiteral("c"));
        // One call for the match and one for each switch; the second switch does not hold back or
        // replace the lookup of the first.
        QCOMPARE(scene.resolver->calls.size(), 3);
        scene.resolver->releaseNext(); // b's
        // A dropped completion changes nothing that could be waited for, so the wait is on the
        // resolver's counter: the match's answer and b's make two.
        QVERIFY(waitUntil([&] { return scene.resolver->answered == 2; }));
        QCOMPARE(scene.state->songTitle(), std::optional<QString>(QStringLiteral("丙")));
        QCOMPARE(scene.state->songArtworkURL(), std::optional<QUrl>());

        scene.resolver->releaseNext(); // c's
        QVERIFY(waitUntil([&] { return scene.state->songArtworkURL().has_value(); }));
        QCOMPARE(scene.state->songArtworkURL(), std::optional<QUrl>(QUrl(QStringLiteral("https://img.example/c.jpg"))));
        QCOMPARE(scene.state->songTitle(), std::optional<QString>(QStringLiteral("丙")));
    }

    // A completion that arrives after a new recognition started is dropped,
    // although its version is still the selected one.
    void newRecognitionDropsALateCompletion()
    {
        LyricsScene scene(m_audio);
        QVERIFY(matchLyrics(scene, {version(QStringLiteral("a"), QStringLiteral("甲"), 0.9),
                                    version(QStringLiteral("b"), QStringLiteral("乙"), 0.8)}));
        scene.resolver->holds = true;
        scene.resolver->answers.insert(QStringLiteral("乙"), artworkOf(QStringLiteral("b")));
        scene.state->selectRecognitionCandidate(QStringLiteral("b"));

        // A run without a match leaves the earlier versions and the selection in place. Comparing
        // the selected id would therefore let b's completion through; the start of the new run has
        // to be what makes it out of date.
        scene.answer(FakeResponse::json(aiAnswer(QStringLiteral("no_match"), {})));
        scene.state->startAIRecognition();
        QVERIFY(scene.finished());
        QCOMPARE(scene.state->selectedAIRecognitionVersionID(), std::optional<QString>(QStringLiteral("b")));

        scene.resolver->releaseNext();
        QVERIFY(waitUntil([&] { return scene.resolver->answered == 2; }));
        QCOMPARE(scene.state->songArtworkURL(), std::optional<QUrl>());
        // The late completion must not remove the failure card of the newer run either.
        QCOMPARE(scene.state->recognitionFailureCardState(),
                 std::optional<FullPlayerRecognitionFailureCardState>(
                     FullPlayerRecognitionFailureCardState::aiRecognitionNoMatch()));
    }

    // A switch while a recognition runs leaves that run alone: still busy,
    // still cancelled by a station change.
    void switchDuringARunLeavesTheRunAlone()
    {
        LyricsScene scene(m_audio);
        QVERIFY(matchLyrics(scene, {version(QStringLiteral("a"), QStringLiteral("甲"), 0.9),
                                    version(QStringLiteral("b"), QStringLiteral("乙"), 0.8)}));
        AnswerGate gate;
        scene.answerWhenOpened(
            gate, aiAnswer(QStringLiteral("matched"), {version(QStringLiteral("z"), QStringLiteral("后来的歌"), 0.8)}));
        scene.state->startAIRecognition();
        // The first request belongs to matchLyrics. Waiting for the second makes sure the new run
        // has reached the server, where the gate holds its answer, before the switch is made.
        QVERIFY(waitUntil([&] { return scene.productServer.requests(aiPath).size() == 2; }, 30s));

        scene.state->selectRecognitionCandidate(QStringLiteral("b"));
        QCOMPARE(scene.state->songTitle(), std::optional<QString>(QStringLiteral("乙")));
        QCOMPARE(scene.state->isMatching(), true);
        QCOMPARE(scene.state->recognitionProgressCardState(),
                 std::optional<FullPlayerRecognitionProgressCardState>(
                     FullPlayerRecognitionProgressCardState::aiLyricsMatching()));

        scene.state->playNext();
        QCOMPARE(scene.state->isMatching(), false);
        // The run's files are removed some time after the cancellation, so this is waited for and
        // not checked at once.
        QVERIFY(waitUntil([&] { return lyricsRecognitionFiles().isEmpty(); }, 30s));
        // Opened only after the station change, so the answer comes too late. That nothing happens
        // cannot be waited for; the short pause gives a wrongly accepted answer time to show.
        gate.open();
        QTest::qWait(50);
        QCOMPARE(scene.state->songTitle(), std::optional<QString>());
        QVERIFY(scene.state->aiRecognitionVersions().isEmpty());
        QCOMPARE(scene.history().size(), 1);
    }

    // Catalogue versions: shown at once, completed by the service's
    // enrichment while still selected.
    void catalogueCandidates()
    {
        LyricsScene scene(m_audio);
        SongRecognitionResult hit = candidate(QStringLiteral("晴天")).recognitionResult(
            {candidate(QStringLiteral("晴天")), candidate(QStringLiteral("雨天")), candidate(QStringLiteral("阴天"))});
        scene.service->catalogueResult = hit;
        scene.state->startRecognition();
        QVERIFY(scene.finished());
        QCOMPARE(pickerIDs(*scene.state).size(), 3);
        const QString rain = candidate(QStringLiteral("雨天")).id;
        const QString cloud = candidate(QStringLiteral("阴天")).id;

        scene.state->selectRecognitionCandidate(rain);
        QCOMPARE(scene.state->songTitle(), std::optional<QString>(QStringLiteral("雨天")));
        QCOMPARE(scene.state->selectedRecognitionCandidateID(), std::optional<QString>(rain));
        scene.state->selectRecognitionCandidate(cloud);
        // The two switches account for both enrichments; the match itself asked for none. Both are
        // still pending here, so they can be finished in a chosen order.
        QCOMPARE(scene.service->enrichments.size(), 2u);

        scene.service->enrichments.front().set(); // rain's: dropped
        // Waits for the counter, as rain's enrichment must leave no visible trace while cloud is
        // selected.
        QVERIFY(waitUntil([&] { return scene.service->enriched == 1; }));
        QCOMPARE(scene.state->songTitle(), std::optional<QString>(QStringLiteral("阴天")));
        QCOMPARE(scene.state->songArtworkURL(), std::optional<QUrl>());
        scene.service->enrichments.back().set();
        QVERIFY(waitUntil([&] { return scene.state->songArtworkURL().has_value(); }));
        QCOMPARE(scene.state->songArtworkURL(), std::optional<QUrl>(QUrl(QStringLiteral("https://img.example/阴天"))));
        // Neither the switches nor the enrichment shorten the list, so the listener can still go
        // back.
        QCOMPARE(pickerIDs(*scene.state).size(), 3);
        QCOMPARE(scene.history().size(), 1);
        QCOMPARE(scene.history().first().title, QStringLiteral("晴天"));
    }

    // Identifiers that name nothing, and switches after the display was
    // cleared, change nothing.
    void unknownOrClearedChangesNothing()
    {
        LyricsScene scene(m_audio);
        QVERIFY(matchLyrics(scene, {version(QStringLiteral("a"), QStringLiteral("甲"), 0.9),
                                    version(QStringLiteral("b"), QStringLiteral("乙"), 0.8)}));
        scene.state->selectRecognitionCandidate(QStringLiteral("nope"));
        QCOMPARE(scene.state->songTitle(), std::optional<QString>(QStringLiteral("甲")));
        QCOMPARE(scene.state->selectedAIRecognitionVersionID(), std::optional<QString>(QStringLiteral("a")));

        // Clearing also takes away the versions, so "b", valid a moment ago, now names nothing.
        scene.state->clearRecognitionDisplay();
        scene.state->selectRecognitionCandidate(QStringLiteral("b"));
        QCOMPARE(scene.state->songTitle(), std::optional<QString>());
        QCOMPARE(scene.state->selectedAIRecognitionVersionID(), std::optional<QString>());
        // The only lookup is the one for the first match: neither ignored switch asked the
        // resolver.
        QVERIFY(scene.resolver->calls.size() == 1);
    }
};

ORVANE_TEST_GUILESS_MAIN(RecognitionVersionsTest)
#include "tst_recognitionversions.moc"
