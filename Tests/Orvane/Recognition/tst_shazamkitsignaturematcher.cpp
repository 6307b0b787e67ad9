/*
 * Matches signatures of synthetic songs against a small real catalogue through
 * ShazamKitSignatureMatcher. A seed stands for a song: initTestCase() signs 60 s of two songs into
 * a shared catalogue, and the tests sign short excerpts and hand them to match(), which looks them
 * up in a session from the injected factory. run() turns each ending into a result or an error,
 * and the log shows what the matcher reported on the way. Further tests replace the catalogue, the
 * timeout or the order of calls to reach the failures, and the last one checks the conversion of a
 * single catalogue entry.
 */
#include "Recognition/ShazamKitSignatureMatcher.h"

#include "OrvaneCore/Recognition/SongRecognitionError.h"
#include "Platform/SignatureCatalogue.h"

#include "Support/CategoryLog.h"
#include "Support/AudioFixture.h"
#include "Support/RunTask.h"
#include "Support/SyntheticSong.h"
#include "Support/TempFolder.h"
#include "Support/TestMain.h"

#include <QtTest>

using namespace TestSupport;

using OptionalText = std::optional<QString>;
// Needed for the optional artist and subtitle columns, where no value and an empty text are
// different things.
Q_DECLARE_METATYPE(OptionalText)

namespace {

// The matcher's clock stands still at this time, so matchedAt can be compared exactly.
const Timestamp now = Timestamp::fromReferenceSeconds(812345678);

// Passing nullopt as the artist leaves it unset, which makes the matcher fall back on the
// subtitle.
CatalogueItem item(const QString &title, std::optional<QString> artist = QStringLiteral("Band"))
{
    CatalogueItem made;
    made.title = title;
    made.artist = std::move(artist);
    return made;
}

AudioSignature signatureOf(quint64 seed, double from, double seconds)
{
    // The song is rendered from its start and cut afterwards, so that the excerpt is the same
    // audio as that stretch of the reference. For 30 and 8 it renders 38 s and keeps the last 8,
    // and a correct match then reports an offset of 30.
    const std::vector<float> song = SyntheticSong(seed).renderMono(from + seconds);
    const std::vector<float> part = AudioFixture::excerpt(song, 1, SyntheticSong::sampleRate, from, seconds);
    return AudioSignatureGenerator::signature(part.data(), qsizetype(part.size()));
}

// A timeout waiter that is over as soon as it starts, so the time limit passes before a session
// can answer and no test has to wait for it.
QCoro::Task<void> immediately(CancellationToken)
{
    co_return;
}

using Outcome = std::pair<std::optional<SongRecognitionResult>, std::optional<SongRecognitionError>>;

} // namespace

class ShazamKitSignatureMatcherTest : public QObject
{
    Q_OBJECT

    // Made once the test runner has installed its own message handler.
    std::optional<TestSupport::CategoryLog> m_log;
    QStringList lines() const { return m_log->messages(QtInfoMsg); }
    std::shared_ptr<const SignatureCatalogue> m_catalogue;
    std::unique_ptr<FixedClock> m_clock;

    // A test that passes no catalogue gets the shared one.
    std::unique_ptr<ShazamKitSignatureMatcher> makeMatcher(ShazamKitSignatureMatcher::TimeoutWaiter timeout = {},
                                                           std::shared_ptr<const SignatureCatalogue> catalogue = {})
    {
        if (!catalogue)
            catalogue = m_catalogue;
        // The factory holds the catalogue by shared pointer, so one made inside a test lives as
        // long as the matcher may open sessions on it.
        return std::make_unique<ShazamKitSignatureMatcher>(
            [catalogue] { return std::make_unique<SignatureSession>(catalogue); }, std::move(timeout), *m_clock);
    }

    // One half of the pair is set, never both. An exception of another type is not caught here, so
    // it fails the test instead of passing for a recognition error.
    Outcome run(QCoro::Task<SongRecognitionResult> task)
    {
        try {
            return {runTask(std::move(task)), std::nullopt};
        } catch (const SongRecognitionError &error) {
            return {std::nullopt, error};
        }
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_log.emplace("orvane.recognition");
        auto catalogue = std::make_shared<SignatureCatalogue>();
        // Signing a minute of audio is costly, so both songs are added once for the whole class.
        // The finished catalogue is held as const and can be shared between tests.
        catalogue->add(signatureOf(101, 0, 60), item(QStringLiteral("Song A")));
        // Song B has no artist but a subtitle, an ID and a release date, so that one hit can check
        // the fallback and the copied fields.
        CatalogueItem second = item(QStringLiteral("Song B"), std::nullopt);
        second.subtitle = QStringLiteral("Subtitle Singer");
        second.appleMusicID = QStringLiteral("555");
        second.releaseDate = Timestamp::fromReferenceSeconds(600000000);
        catalogue->add(signatureOf(202, 0, 60), second);
        m_catalogue = catalogue;
        m_clock = std::make_unique<FixedClock>(now);
    }

    void init() { m_log->clear(); }

    // Looks up the stretch from 30 s to 38 s of song B and checks the result, its single candidate
    // and the logged response.
    void found()
    {
        const auto matcher = makeMatcher();
        const Outcome outcome = run(matcher->match(signatureOf(202, 30, 8)));

        QVERIFY(outcome.first);
        const SongRecognitionResult &result = *outcome.first;
        QCOMPARE(result.title, QStringLiteral("Song B"));
        QCOMPARE(result.artist, QStringLiteral("Subtitle Singer"));
        QCOMPARE(result.source, QStringLiteral("Shazam"));
        QCOMPARE(result.appleMusicID, std::optional<QString>(QStringLiteral("555")));
        QCOMPARE(result.releaseDate, std::optional<Timestamp>(Timestamp::fromReferenceSeconds(600000000)));
        // The offset is measured from the audio, so it gets 0.05 s of room around the 30 s at
        // which the excerpt was cut.
        QVERIFY2(std::abs(*result.matchOffset - 30.0) < 0.05, qPrintable(QString::number(*result.matchOffset)));
        QCOMPARE(result.matchedAt, std::optional<Timestamp>(now));
        QCOMPARE(result.recognitionCandidates.size(), 1);
        QCOMPARE(result.selectedRecognitionCandidateID, std::optional<QString>(result.recognitionCandidates[0].id));
        // The ID is built from folded text: lower case and without the spaces, so Song B and
        // Subtitle Singer become songb and subtitlesinger.
        QCOMPARE(result.recognitionCandidates[0].id, QStringLiteral("catalog:songb::subtitlesinger"));
        QVERIFY(lines().contains(QStringLiteral("\nShazamMatcher Response:")));
        QVERIFY(lines().contains(QStringLiteral("  - title: Song B")));
        // The log shows the entry as the catalogue holds it, while the result above already has
        // the subtitle as its artist.
        QVERIFY(lines().contains(QStringLiteral("  - artist: nil")));
        QVERIFY(lines().contains(QStringLiteral("  - subtitle: Subtitle Singer")));
        QVERIFY(lines().contains(QStringLiteral("  - matchCount: 1")));
        // Reference seconds count from the start of 2001 in UTC: 600000000 s are 6944 days and
        // 38400 s, which is 6 January 2020 at 10:40.
        QVERIFY(lines().contains(QStringLiteral("  - releaseDate: 2020-01-06 10:40:00 +0000")));
        QCOMPARE(lines().last(), QStringLiteral("  - uniqueCandidateCount: 1"));
    }

    void versionsThatFoldTogether()
    {
        // The same recording listed twice, spelt differently.
        auto catalogue = std::make_shared<SignatureCatalogue>();
        const AudioSignature reference = signatureOf(303, 0, 40);
        // Full-width letters here, and lower case, an exclamation mark and a capitalised artist in
        // the next entry. Folding removes all of these differences, so both entries get the same
        // ID.
        catalogue->add(reference, item(QStringLiteral("Ｓｏｎｇ C")));
        catalogue->add(reference, item(QStringLiteral("song c!"), QStringLiteral("BAND")));
        const auto matcher = makeMatcher({}, catalogue);
        runTask(matcher->checkCatalogue()); // a usable catalogue: no failure

        const Outcome outcome = run(matcher->match(signatureOf(303, 10, 8)));

        QVERIFY(outcome.first);
        QCOMPARE(outcome.first->recognitionCandidates.size(), 1);
        // The session reports both entries, and the matcher keeps one candidate for the ID they
        // share.
        QVERIFY(lines().contains(QStringLiteral("  - matchCount: 2")));
        QCOMPARE(lines().last(), QStringLiteral("  - uniqueCandidateCount: 1"));
    }

    void notFound()
    {
        const auto matcher = makeMatcher();
        // Seed 404 was never added to the catalogue.
        const Outcome outcome = run(matcher->match(signatureOf(404, 20, 8)));
        QCOMPARE(outcome.second, std::optional(SongRecognitionError::noMatch()));
        // Comparing the whole list also proves that a miss logs no response block.
        QCOMPARE(lines(), QStringList{QStringLiteral("ShazamMatcher: No match found")});
    }

    // The catalogue's own failures are told apart from a miss: the listener
    // has to build or replace the file, another try cannot help.
    void unusableOrMissingCatalogue_data()
    {
        // The empty value is a signal to the test, which then passes a path where nothing was
        // written.
        QTest::addColumn<QByteArray>("file"); // empty: no file
        QTest::addColumn<QString>("description");
        QTest::newRow("unusable") << QByteArray("not a catalogue") << QStringLiteral("曲库无法使用：识歌目录文件已损坏");
        QTest::newRow("missing") << QByteArray() << QStringLiteral("还没有曲库");
    }

    void unusableOrMissingCatalogue()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, description);
        const SongRecognitionError expected = file.isEmpty()
            ? SongRecognitionError::catalogueMissing()
            : SongRecognitionError::catalogueUnusable(QStringLiteral("识歌目录文件已损坏"));
        TempFolder temp;
        const QString path = file.isEmpty() ? temp.filePath(QStringLiteral("catalogue.sig"))
                                            : temp.write(QStringLiteral("catalogue.sig"), file);
        const auto matcher = std::make_unique<ShazamKitSignatureMatcher>(
            [path] { return std::make_unique<SignatureSession>(path); });

        // Found before any match, as every match would find it.
        std::optional<SongRecognitionError> checked;
        try {
            runTask(matcher->checkCatalogue());
        } catch (const SongRecognitionError &error) {
            checked = error;
        }
        QCOMPARE(checked, std::optional(expected));
        // The check reports its failure by throwing and leaves the log alone, so the single line
        // counted below comes from the match.
        QVERIFY(lines().isEmpty());

        const Outcome outcome = run(matcher->match(signatureOf(101, 5, 8)));

        QCOMPARE(outcome.second, std::optional(expected));
        // Callers use this to tell a broken catalogue from a song that was not found.
        QVERIFY(outcome.second->isCatalogueFailure());
        // For an unusable file the description is the fixed prefix followed by the detail given to
        // catalogueUnusable().
        QCOMPARE(outcome.second->description(), description);
        QCOMPARE(lines().size(), 1);
        QVERIFY(lines()[0].startsWith(u"ShazamMatcher: Error - "));
    }

    void timeOut()
    {
        // The excerpt is in the catalogue and would be found, so the error can come from nothing
        // but the timeout.
        const auto matcher = makeMatcher(&immediately);
        const Outcome outcome = run(matcher->match(signatureOf(101, 5, 8)));
        QCOMPARE(outcome.second, std::optional(SongRecognitionError::matchingFailed(QStringLiteral("识歌服务响应超时，请稍后重试"))));
        // The session's answer, whenever it comes, is not heard.
        QVERIFY(lines().isEmpty());
    }

    void cancelWhilePending()
    {
        const auto matcher = makeMatcher();
        auto task = matcher->match(signatureOf(101, 5, 8));
        // match() has started but has not been run to its end, so the cancel meets a pending
        // lookup. The answer that follows must be neither returned nor logged.
        matcher->cancel();
        const Outcome outcome = run(std::move(task));
        QCOMPARE(outcome.second, std::optional(SongRecognitionError::cancelled()));
        QVERIFY(lines().isEmpty());
    }

    void aSecondMatchEndsThePendingOne()
    {
        const auto matcher = makeMatcher();
        auto first = matcher->match(signatureOf(101, 5, 8));
        // One matcher serves one match at a time: starting this one ends the first with cancelled,
        // although its song is in the catalogue too.
        auto second = matcher->match(signatureOf(202, 5, 8));
        QCOMPARE(run(std::move(first)).second, std::optional(SongRecognitionError::cancelled()));
        const Outcome outcome = run(std::move(second));
        QVERIFY(outcome.first);
        QCOMPARE(outcome.first->title, QStringLiteral("Song B"));
    }

    void candidates_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<OptionalText>("artist");
        QTest::addColumn<OptionalText>("subtitle");
        QTest::addColumn<QString>("expectedTitle"); // empty: no candidate
        QTest::addColumn<QString>("expectedArtist");
        using Text = OptionalText;
        QTest::newRow("artist") << QStringLiteral("T") << Text(QStringLiteral("A")) << Text(QStringLiteral("S"))
                                << QStringLiteral("T") << QStringLiteral("A");
        QTest::newRow("subtitle stands in") << QStringLiteral("T") << Text() << Text(QStringLiteral("S"))
                                            << QStringLiteral("T") << QStringLiteral("S");
        // With neither name the artist becomes a fixed text meaning unknown artist, so a candidate
        // is still made.
        QTest::newRow("neither") << QStringLiteral("T") << Text() << Text() << QStringLiteral("T")
                                 << QStringLiteral("未知艺术家");
        // Spaces, tabs and line breaks around both names are removed, and the cleaned names are
        // also those the ID is built from.
        QTest::newRow("trimmed") << QStringLiteral(" 晴天 \n") << Text(QStringLiteral("\t周杰伦 ")) << Text()
                                 << QStringLiteral("晴天") << QStringLiteral("周杰伦");
        // A title is required: an entry without one gives no candidate, even with an artist.
        QTest::newRow("empty title") << QString() << Text(QStringLiteral("A")) << Text() << QString() << QString();
    }

    void candidates()
    {
        QFETCH(QString, title);
        QFETCH(OptionalText, artist);
        QFETCH(OptionalText, subtitle);
        QFETCH(QString, expectedTitle);
        QFETCH(QString, expectedArtist);
        CatalogueItem catalogued;
        catalogued.title = title;
        catalogued.artist = artist;
        catalogued.subtitle = subtitle;
        catalogued.appleMusicURL = QUrl(QStringLiteral("https://music.example/1"));
        // Calls the conversion directly, without a session, so positions and speed that a real
        // match would have to measure can be set to exact values.
        const auto candidate = ShazamKitSignatureMatcher::candidate(MatchedMediaItem{catalogued, 12.5, 40, 1.02, {72.5, 0.5}}, now);
        if (expectedTitle.isEmpty()) {
            QVERIFY(!candidate);
            return;
        }
        QVERIFY(candidate);
        QCOMPARE(candidate->title, expectedTitle);
        QCOMPARE(candidate->artist, expectedArtist);
        // The ID is compared with one built from the expected names. Had it been made from the
        // untrimmed text, the trimmed row would fail here.
        QCOMPARE(candidate->id, SongRecognitionCandidate::candidateID(expectedTitle, expectedArtist, std::nullopt));
        QCOMPARE(candidate->matchOffset, std::optional<double>(12.5));
        QCOMPARE(candidate->playbackSpeed, 1.02);
        // Where else the sample fits in the song reaches the recogniser.
        QCOMPARE(candidate->otherMatchOffsets, (QList<double>{72.5, 0.5}));
        QCOMPARE(candidate->matchedAt, std::optional<Timestamp>(now));
        // The entry has no album, which must stay unset and not turn into an empty text.
        QCOMPARE(candidate->albumName, std::optional<QString>());
        QCOMPARE(candidate->appleMusicURL, catalogued.appleMusicURL);
        QCOMPARE(candidate->source, QStringLiteral("Shazam"));
    }
};

ORVANE_TEST_GUILESS_MAIN(ShazamKitSignatureMatcherTest)
#include "tst_shazamkitsignaturematcher.moc"
