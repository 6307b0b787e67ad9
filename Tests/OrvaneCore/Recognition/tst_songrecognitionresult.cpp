/*
 * Checks how recognised songs are identified, merged, turned into results and corrected in time,
 * and how recognition errors read and compare. Candidates built by a small helper become a result
 * through `recognitionResult`, which fills the main fields from one candidate and also carries a
 * candidate list. The timing steps then change that result in place, and main match and listed
 * candidates must both be moved, each by its own speed and source. Offsets are seconds into the
 * song and hold for the instant in `matchedAt`, so the two have to stay consistent.
 */
#include "OrvaneCore/Recognition/SongRecognitionError.h"
#include "OrvaneCore/Recognition/SongRecognitionResult.h"
#include "Support/TestMain.h"

#include <QtTest>

using OptionalText = std::optional<QString>;
// An optional lets a row tell a missing ID from a blank one; the two lead to different candidate
// IDs below.
Q_DECLARE_METATYPE(OptionalText)

namespace {

// The artist is the same everywhere, so tests tell candidates apart by ID, title and offset. The
// source matters for more than display: the timing correction of a direct stream depends on it.
// Speed is left at its default, which the timing tests rely on being 1.
SongRecognitionCandidate candidate(const QString &id, const QString &title, std::optional<double> offset,
                                   const QString &source = QStringLiteral("Shazam"))
{
    SongRecognitionCandidate c;
    c.id = id;
    c.title = title;
    c.artist = QStringLiteral("A");
    c.matchOffset = offset;
    c.source = source;
    return c;
}

// The capture runs from 1000 to 1006, so a test can tell whether a match was dated to its start or
// its end.
StreamAudioSample sample(bool hls, double hlsOffset)
{
    StreamAudioSample s;
    s.fileURL = QUrl::fromLocalFile(QStringLiteral("/tmp/x.mp3"));
    s.isHLS = hls;
    s.hlsOffset = hlsOffset;
    s.capturedAt = Timestamp::fromReferenceSeconds(1000);
    s.captureCompletedAt = Timestamp::fromReferenceSeconds(1006);
    return s;
}

} // namespace

class SongRecognitionResultTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // An ID is built from title and artist, folded and stripped to letters and digits. Only when
    // both come out empty does the catalogue ID take over.
    void candidateID_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("artist");
        QTest::addColumn<OptionalText>("appleMusicID");
        QTest::addColumn<QString>("expected");

        // The full-width H and the é fold to plain h and e, and comma, space and exclamation mark
        // vanish. The digit in `Band 1` stays.
        QTest::newRow("folded latin") << QStringLiteral("\uFF28\u00E9llo, World!") << QStringLiteral("Band 1")
                                      << OptionalText() << QStringLiteral("catalog:helloworld::band1");
        // Here the accent is a separate combining character. It must fold to the same text as a
        // precomposed é, or one song would get two IDs depending on how a source encodes it.
        QTest::newRow("decomposed accent") << QStringLiteral("Caf\u0065\u0301") << QString() << OptionalText()
                                           << QStringLiteral("catalog:cafe::");
        // One non-empty part is enough to avoid the fallback; the empty artist just leaves nothing
        // after the `::`.
        QTest::newRow("han title, empty artist") << QStringLiteral("晴天") << QString() << OptionalText()
                                                 << QStringLiteral("catalog:晴天::");
        // The catalogue ID 9 is ignored because the title and artist still have letters once the
        // brackets and the space are gone.
        QTest::newRow("han with punctuation") << QStringLiteral("《七里香》") << QStringLiteral("周杰伦 ")
                                              << OptionalText(QStringLiteral("9")) << QStringLiteral("catalog:七里香::周杰伦");
        // Nothing is left of title or artist, so the ID is used, trimmed of its spaces and line
        // feed.
        QTest::newRow("punctuation only, id") << QStringLiteral("!?") << QStringLiteral("--")
                                              << OptionalText(QStringLiteral(" 123 \n")) << QStringLiteral("catalog:id:123");
        QTest::newRow("punctuation only, no id") << QStringLiteral("...") << QStringLiteral("")
                                                 << OptionalText() << QStringLiteral("catalog:id:unknown");
        // A blank ID is present, so it is trimmed to nothing and `unknown` is not used. That word
        // is kept for a missing ID.
        QTest::newRow("blank id") << QString() << QString() << OptionalText(QStringLiteral("  "))
                                  << QStringLiteral("catalog:id:");
        // This letter lies outside the basic plane and takes two UTF-16 units, neither of which is
        // a letter by itself. Filtering unit by unit would drop it; the text must be read by code
        // point.
        QTest::newRow("astral letters kept") << QStringLiteral("\U0001D400x") << QStringLiteral("b")
                                             << OptionalText() << QStringLiteral("catalog:\U0001D400x::b");
    }

    void candidateID()
    {
        QFETCH(QString, title);
        QFETCH(QString, artist);
        QFETCH(OptionalText, appleMusicID);
        QFETCH(QString, expected);
        QCOMPARE(SongRecognitionCandidate::candidateID(title, artist, appleMusicID), expected);
    }

    // The first and third candidates share an ID but differ in title and offset, so only the ID
    // decides. The earlier one stays, and the order of the survivors is unchanged.
    void deduplicatedKeepsFirstOfEachId()
    {
        const auto a = candidate(QStringLiteral("x"), QStringLiteral("A"), 1);
        const auto b = candidate(QStringLiteral("y"), QStringLiteral("B"), 2);
        const auto c = candidate(QStringLiteral("x"), QStringLiteral("C"), 3);
        QCOMPARE(SongRecognitionCandidate::deduplicated({a, b, c}), (QList<SongRecognitionCandidate>{a, b}));
    }

    void recognitionResultShowsTheCandidate()
    {
        auto shown = candidate(QStringLiteral("catalog:a::b"), QStringLiteral("Song"), 12.5);
        shown.albumName = QStringLiteral("Album");
        shown.artworkURL = QUrl(QStringLiteral("https://img.example/a.jpg"));
        shown.appleMusicID = QStringLiteral("42");
        shown.appleMusicURL = QUrl(QStringLiteral("https://music.example/42"));
        shown.matchedAt = Timestamp::fromReferenceSeconds(5);
        shown.releaseDate = Timestamp::fromReferenceSeconds(7);
        const auto other = candidate(QStringLiteral("other"), QStringLiteral("Other"), 1);

        // The list passed in does not contain the shown candidate. It must be stored as given,
        // while the selected ID still comes from the candidate the result was made from.
        const SongRecognitionResult result = shown.recognitionResult({other});

        SongRecognitionResult expected;
        expected.title = QStringLiteral("Song");
        expected.artist = QStringLiteral("A");
        expected.albumName = QStringLiteral("Album");
        expected.artworkURL = shown.artworkURL;
        expected.appleMusicID = QStringLiteral("42");
        expected.appleMusicURL = shown.appleMusicURL;
        expected.matchOffset = 12.5;
        expected.matchedAt = shown.matchedAt;
        expected.releaseDate = shown.releaseDate;
        expected.source = QStringLiteral("Shazam");
        expected.recognitionCandidates = {other};
        expected.selectedRecognitionCandidateID = QStringLiteral("catalog:a::b");
        QCOMPARE(result, expected);
        QVERIFY(!result.lyrics && !result.lyricLine && !result.lyricSource && !result.lyricsRulesetVersion);
    }

    // The main offset and the listed copy of the same match are separate values and both must go
    // from 10 to 8. A candidate without an offset stays without one; it must not become -2.
    void subtractSignatureStartOffset()
    {
        auto result = candidate(QStringLiteral("a"), QStringLiteral("A"), 10).recognitionResult(
            {candidate(QStringLiteral("a"), QStringLiteral("A"), 10), candidate(QStringLiteral("b"), QStringLiteral("B"), std::nullopt)});
        result.subtractSignatureStartOffset(2);
        QCOMPARE(result.matchOffset, std::optional<double>(8));
        QCOMPARE(result.recognitionCandidates[0].matchOffset, std::optional<double>(8));
        QCOMPARE(result.recognitionCandidates[1].matchOffset, std::optional<double>());
    }

    void applyDivedEziTiming_data()
    {
        QTest::addColumn<bool>("hls");
        QTest::addColumn<QString>("source");
        QTest::addColumn<double>("speed"); // song seconds per stream second
        QTest::addColumn<double>("expected");

        // For HLS the correction adds the sample's offset, whatever the source: 100 + 3.25 =
        // 103.25.
        QTest::newRow("hls, outside recogniser") << true << QStringLiteral("ACRCloud") << 1.0 << 103.25;
        QTest::newRow("hls, catalogue") << true << QStringLiteral("Shazam") << 1.0 << 103.25;
        // A direct stream is corrected backwards and the source decides how far: 12 s for this
        // one, giving 88, and half a second for the other two, giving 99.5.
        QTest::newRow("direct, outside recogniser") << false << QStringLiteral("ACRCloud") << 1.0 << 88.0;
        QTest::newRow("direct, catalogue") << false << QStringLiteral("Shazam") << 1.0 << 99.5;
        QTest::newRow("direct, lyrics") << false << QStringLiteral("AI 歌词识曲") << 1.0 << 99.5;
        // The stream's 3.25 s lead holds 3.315 s of a song played 2 % fast.
        QTest::newRow("hls, song 2 % fast") << true << QStringLiteral("Shazam") << 1.02 << 103.315;
        // The half second is stream time, so it is scaled too: 0.5 * 0.97 = 0.485, and 100 - 0.485
        // = 99.515.
        QTest::newRow("direct, song 3 % slow") << false << QStringLiteral("Shazam") << 0.97 << 99.515;
    }

    void applyDivedEziTiming()
    {
        QFETCH(bool, hls);
        QFETCH(QString, source);
        QFETCH(double, speed);
        QFETCH(double, expected);
        auto matched = candidate(QStringLiteral("a"), QStringLiteral("A"), 100, source);
        matched.playbackSpeed = speed;
        // Same offset and source as the other candidate but with the speed left alone, so any
        // difference between the two after the correction comes from speed.
        auto atOwnSpeed = candidate(QStringLiteral("b"), QStringLiteral("B"), 100, source);
        // The result is made from the candidate with the row's speed, so the main offset must
        // follow that speed and agree with the first list entry.
        auto result = matched.recognitionResult({matched, atOwnSpeed});
        const auto s = sample(hls, 3.25);
        result.applyDivedEziTiming(s);
        // Products such as 1.02 * 3.25 are not exact in binary, so the offsets are compared within
        // a small tolerance.
        QVERIFY2(std::abs(*result.matchOffset - expected) < 1e-9, qPrintable(QString::number(*result.matchOffset, 'g', 12)));
        // The corrected offset holds for the start of the capture, so the match time must move
        // there as well. Changing one without the other would shift every position worked out from
        // the pair.
        QCOMPARE(result.matchedAt, std::optional<Timestamp>(s.capturedAt));
        // Each candidate by its own speed.
        QVERIFY(std::abs(*result.recognitionCandidates[0].matchOffset - expected) < 1e-9);
        // The same corrections at speed 1, whatever speed the row sets: +3.25 for HLS, otherwise
        // -12 or -0.5 by source.
        const double ownSpeed = 100 + (hls ? 3.25 : source == u"ACRCloud" ? -12.0 : -0.5);
        QVERIFY(std::abs(*result.recognitionCandidates[1].matchOffset - ownSpeed) < 1e-9);
    }

    void uncertainPositionsMoveWithTheCorrections()
    {
        auto matched = candidate(QStringLiteral("a"), QStringLiteral("A"), 100);
        // The match may equally lie at 40 or 160. These alternatives have to move along with the
        // main offset, or they would refer to a different instant.
        matched.otherMatchOffsets = {40, 160};
        matched.playbackSpeed = 1.02;
        auto result = matched.recognitionResult({matched});
        QCOMPARE(result.otherMatchOffsets, (QList<double>{40, 160}));

        // The 2 s are stream time as well, so at this speed they take 2.04 s off the song
        // position. With the 3.315 s added next, each position gains 1.275: 40 becomes 41.275 and
        // 160 becomes 161.275.
        result.subtractSignatureStartOffset(2);
        result.applyDivedEziTiming(sample(true, 3.25));

        // -2.04 + 3.315 song seconds on every position.
        const QList<double> expected{41.275, 161.275};
        for (const auto &others : {result.otherMatchOffsets, result.recognitionCandidates[0].otherMatchOffsets}) {
            // Checking the size first keeps the indexing below within the list.
            QCOMPARE(others.size(), 2);
            for (qsizetype i = 0; i < 2; ++i)
                QVERIFY2(std::abs(others[i] - expected[i]) < 1e-9, qPrintable(QString::number(others[i], 'g', 12)));
        }
    }

    // The later match of one capture settles the repetition the earlier one
    // left open; its instant is 2 s later, in a song played 2 % fast.
    void settlingAPositionWithALaterMatch()
    {
        // The earlier match leaves two possible places for each song: 42 or 30 for the first, 5 or
        // 60 for the second.
        auto loop = candidate(QStringLiteral("loop"), QStringLiteral("Loop"), 42);
        loop.otherMatchOffsets = {30};
        loop.playbackSpeed = 1.02;
        loop.matchedAt = Timestamp::fromReferenceSeconds(1000);
        auto twin = candidate(QStringLiteral("twin"), QStringLiteral("Twin"), 5);
        twin.otherMatchOffsets = {60};
        twin.playbackSpeed = 1.02;
        twin.matchedAt = loop.matchedAt;
        auto earlier = loop.recognitionResult({loop, twin});

        // Best first: places the earlier match does not fit (20, 19) come
        // before the ones it does (32.04 = 30 + 2.04; 7.04 = 5 + 2.04).
        loop.matchOffset = 20;
        // Moved on by 2 s at speed 1.02, the earlier places become 44.04 and 32.04. Of 20, 32 and
        // 90 only 32 is near one of them, so it must win although 20 is listed first.
        loop.otherMatchOffsets = {32.0, 90};
        loop.matchedAt = Timestamp::fromReferenceSeconds(1002);
        twin.matchOffset = 19;
        // The earlier places become 7.04 and 62.04, so 7 fits and 19 does not. Settling works for
        // each candidate separately, not just for the one on show.
        twin.otherMatchOffsets = {7.0};
        twin.matchedAt = loop.matchedAt;
        // Missing from the earlier result, so there are no places to compare its two with.
        auto newcomer = candidate(QStringLiteral("new"), QStringLiteral("New"), 8);
        newcomer.otherMatchOffsets = {3};
        auto later = loop.recognitionResult({loop, twin, newcomer});

        later.settlePositionWith(earlier);

        // The later match's own value is kept, 32.0 and not the predicted 32.04. The earlier
        // result only chooses between places.
        QCOMPARE(later.matchOffset, std::optional<double>(32.0));
        // A settled position has no alternatives left, so the list is emptied and the rejected 20
        // does not move into it.
        QCOMPARE(later.otherMatchOffsets, QList<double>());
        QCOMPARE(later.recognitionCandidates[0].matchOffset, std::optional<double>(32.0));
        QCOMPARE(later.recognitionCandidates[1].matchOffset, std::optional<double>(7.0));
        QCOMPARE(later.recognitionCandidates[1].otherMatchOffsets, QList<double>());
        // Nothing to settle against: as it was.
        QCOMPARE(later.recognitionCandidates[2].matchOffset, std::optional<double>(8));
        QCOMPARE(later.recognitionCandidates[2].otherMatchOffsets, QList<double>{3});
    }

    void timingWithoutOffsetKeepsMatchedAtButCorrectsCandidates()
    {
        // Built by hand because this result has no offset of its own while one of its candidates
        // has one.
        SongRecognitionResult result;
        result.source = QStringLiteral("Shazam");
        result.matchedAt = Timestamp::fromReferenceSeconds(1);
        // Its source differs from the result's. The expected 8 is 20 - 12, so each candidate is
        // corrected by its own source; the result's source would have given 19.5.
        auto withOffset = candidate(QStringLiteral("a"), QStringLiteral("A"), 20, QStringLiteral("ACRCloud"));
        auto without = candidate(QStringLiteral("b"), QStringLiteral("B"), std::nullopt);
        without.matchedAt = Timestamp::fromReferenceSeconds(2);
        result.recognitionCandidates = {withOffset, without};

        result.applyDivedEziTiming(sample(false, 0));

        QCOMPARE(result.matchOffset, std::optional<double>());
        // With no offset to correct, the match time must stay too. The same holds for the second
        // candidate, which keeps its 2 while the first moves to 1000.
        QCOMPARE(result.matchedAt, std::optional<Timestamp>(Timestamp::fromReferenceSeconds(1)));
        QCOMPARE(result.recognitionCandidates[0].matchOffset, std::optional<double>(8));
        QCOMPARE(result.recognitionCandidates[0].matchedAt, std::optional<Timestamp>(Timestamp::fromReferenceSeconds(1000)));
        QCOMPARE(result.recognitionCandidates[1].matchedAt, std::optional<Timestamp>(Timestamp::fromReferenceSeconds(2)));
    }

    // The kind travels as an int, so the enum needs no meta-type declaration, and the test casts
    // it back. Sampling and matching failures put a fixed prefix before the payload, an
    // unavailable error shows the payload alone, and the other kinds have fixed texts.
    void errorDescriptions_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("payload");
        QTest::addColumn<QString>("expected");
        using K = SongRecognitionError::Kind;
        QTest::newRow("unavailable") << int(K::unavailable) << QStringLiteral("服务维护中") << QStringLiteral("服务维护中");
        // An empty payload gives an empty description; no general text is put in its place.
        QTest::newRow("unavailable, empty") << int(K::unavailable) << QString() << QString();
        QTest::newRow("sampling") << int(K::samplingFailed) << QStringLiteral("磁盘已满") << QStringLiteral("音频采集失败：磁盘已满");
        QTest::newRow("matching") << int(K::matchingFailed) << QStringLiteral("超时") << QStringLiteral("歌曲识别失败：超时");
        QTest::newRow("no station") << int(K::noPlayableStation) << QString() << QStringLiteral("没有正在播放的电台");
        QTest::newRow("no data") << int(K::noSampleData) << QString() << QStringLiteral("无法获取音频数据");
        QTest::newRow("no match") << int(K::noMatch) << QString() << QStringLiteral("未找到匹配的歌曲");
        QTest::newRow("cancelled") << int(K::cancelled) << QString() << QStringLiteral("歌曲识别已取消");
    }

    void errorDescriptions()
    {
        QFETCH(int, kind);
        QFETCH(QString, payload);
        QFETCH(QString, expected);
        using K = SongRecognitionError::Kind;
        // The factories differ in whether they take a payload, so the row's kind has to be mapped
        // to a call by hand. A new kind needs a case here as well as a row above.
        const auto make = [&]() {
            switch (K(kind)) {
            case K::unavailable: return SongRecognitionError::unavailable(payload);
            case K::samplingFailed: return SongRecognitionError::samplingFailed(payload);
            case K::matchingFailed: return SongRecognitionError::matchingFailed(payload);
            case K::noPlayableStation: return SongRecognitionError::noPlayableStation();
            case K::noSampleData: return SongRecognitionError::noSampleData();
            case K::noMatch: return SongRecognitionError::noMatch();
            case K::cancelled: return SongRecognitionError::cancelled();
            }
            // Reached only if the number matches no case. Without it the lambda could run off its
            // end without returning a value.
            return SongRecognitionError::noMatch();
        };
        QCOMPARE(make().description(), expected);
        // `what()` must give the same text in UTF-8. The temporary error lives until the whole
        // expression is done, so its pointer is still valid while the string is copied.
        QCOMPARE(QString::fromUtf8(make().what()), expected);
    }

    // Two errors are equal only if both kind and payload match; the third check uses the same
    // payload with different kinds to show that the text alone is not enough.
    void errorEquality()
    {
        QVERIFY(SongRecognitionError::samplingFailed(QStringLiteral("a")) == SongRecognitionError::samplingFailed(QStringLiteral("a")));
        QVERIFY(!(SongRecognitionError::samplingFailed(QStringLiteral("a")) == SongRecognitionError::samplingFailed(QStringLiteral("b"))));
        QVERIFY(!(SongRecognitionError::samplingFailed(QStringLiteral("a")) == SongRecognitionError::matchingFailed(QStringLiteral("a"))));
        QVERIFY(SongRecognitionError::noMatch() == SongRecognitionError::noMatch());
    }
};

ORVANE_TEST_GUILESS_MAIN(SongRecognitionResultTest)
#include "tst_songrecognitionresult.moc"
