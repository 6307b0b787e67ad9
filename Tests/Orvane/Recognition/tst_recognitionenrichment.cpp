/*
 * Runs the enrichment of a recognised song against a scripted platform service and checks the
 * filled-in result, the look-ups made and the timing stages recorded. Each case pairs an input and
 * scripted answers with these three outcomes, and enrich() loads the answers into the service
 * before it runs the task. The cases show the order of work: texts are cleaned and simplified, a
 * romanised title is looked up in Chinese, missing metadata is fetched, and lyrics are searched
 * last with the resulting texts. A separate test puts a server resolver in front of the lyrics
 * search.
 */
#include "Recognition/PlatformEnrichment.h"

#include "Support/RunTask.h"
#include "Support/TestMain.h"

#include <QtTest>

using namespace TestSupport;

namespace {

// Serves both as the moment of the match and as the clock's time, so no time passes in between and
// the lyric line follows from matchOffset alone.
const Timestamp start = Timestamp::fromReferenceSeconds(790'000'000);
// The lines begin at 1, 5 and 20 s. An offset of 5.5 therefore falls in the second line and 21 in
// the third.
const QString lrc = QStringLiteral("[00:01.00]第一行\n[00:05.00]第二行\n[00:20.00]第三行");

// Look-ups with scripted answers; every call is written down. The text
// helpers fold the few Traditional characters and markers the cases use.
class ScriptedPlatforms final : public MusicPlatformServicing
{
public:
    QString toSimplifiedChinese(const QString &text) const override
    {
        QString simplified = text;
        return simplified.replace(u'倫', u'伦').replace(u'葉', u'叶');
    }
    // The marker is removed together with its leading space, so "晴天 (Live)" becomes "晴天" with
    // nothing to trim.
    QString cleanTitle(const QString &title) const override
    {
        QString cleaned = title;
        return cleaned.remove(QStringLiteral(" (Live)"));
    }
    // An album that is nothing but " - Single" becomes empty, which one of the cases relies on.
    QString cleanAlbum(const QString &album) const override
    {
        QString cleaned = album;
        return cleaned.remove(QStringLiteral(" - Single")).trimmed();
    }
    bool isPinyinOrRomanized(const QString &text) const override
    {
        // The empty check is needed because all_of is true for an empty range. "Qing Tian" counts
        // as romanised, while a single character outside ASCII, as in "晴天", makes the answer
        // false.
        return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
    }
    // The texts come by value, so the coroutine owns them for as long as it runs. The answer is
    // copied out of the member and stays the same for a repeated call.
    QCoro::Task<std::optional<std::pair<QString, QString>>> fetchChineseMetadata(QString title, QString artist) override
    {
        calls.append(QStringLiteral("chinese(%1,%2)").arg(title, artist));
        co_return chinese;
    }
    QCoro::Task<std::optional<MusicPlatformResolvedSongMetadata>>
    resolveSongMetadata(QString title, QString artist, std::optional<QString> album, std::optional<QString> appleMusicID) override
    {
        // A missing album or ID is written as "-", which keeps it apart from one that is present
        // but empty.
        calls.append(QStringLiteral("metadata(%1,%2,%3,%4)")
                         .arg(title, artist, album.value_or(QStringLiteral("-")), appleMusicID.value_or(QStringLiteral("-"))));
        co_return metadata;
    }
    QCoro::Task<std::optional<LyricFetchResult>> fetchLyricsResult(QString title, QString artist) override
    {
        calls.append(QStringLiteral("lyrics(%1,%2)").arg(title, artist));
        co_return lyrics;
    }

    // Answers are set before the run; one left unset stands for a look-up that found nothing.
    std::optional<std::pair<QString, QString>> chinese;
    std::optional<MusicPlatformResolvedSongMetadata> metadata;
    std::optional<LyricFetchResult> lyrics;
    // Kept in call order and compared as a whole list, so an extra, missing or reordered look-up
    // fails the case.
    QStringList calls;
};

// Sets neither artwork nor release date, so a case has to add both, next to an album, if the
// platform metadata is to be skipped.
SongRecognitionResult catalogueHit(const QString &title, const QString &artist, std::optional<QString> album)
{
    SongRecognitionResult result;
    result.title = title;
    result.artist = artist;
    result.albumName = std::move(album);
    result.appleMusicID = QStringLiteral("1440");
    result.source = QStringLiteral("Shazam");
    result.matchOffset = 5.5;
    result.matchedAt = start;
    return result;
}

// Each case is created with its name only; members it does not set stay empty, which for calls
// means that no look-up is expected.
struct Case
{
    const char *name;
    SongRecognitionResult input;
    std::optional<std::pair<QString, QString>> chinese;
    std::optional<MusicPlatformResolvedSongMetadata> metadata;
    std::optional<LyricFetchResult> lyrics;
    SongRecognitionResult expected;
    QStringList calls;
    QList<RecognitionTimingRecorder::Stage> stages;
};

QList<Case> cases()
{
    QList<Case> list;
    // Carries no rule-set version, so lyrics found on the platforms leave lyricsRulesetVersion
    // unset in the result.
    const LyricFetchResult found{lrc, LyricSourceReference{LyricPlatform::qqMusic, QStringLiteral("001")},
                                 std::nullopt, std::nullopt, std::nullopt, std::nullopt};
    // The album has a marker on purpose: an album from the platforms must be cleaned just like one
    // from the input.
    const MusicPlatformResolvedSongMetadata platformAlbum{QStringLiteral("范特西 - Single"),
                                                          QStringLiteral("https://img.example/a.jpg"),
                                                          Timestamp::fromReferenceSeconds(10)};
    // The middle value is 0 in the expected stages, as the test's clock is never moved during a
    // run.
    const auto stage = [](const char *name, const char *details) {
        return RecognitionTimingRecorder::Stage{QString::fromUtf8(name), 0, QString::fromUtf8(details)};
    };

    {
        // The title is not romanised, and album, artwork and release date are all present, so the
        // lyrics search is the one look-up left. It gets the cleaned and simplified texts.
        Case c{"complete Chinese hit skips the platform metadata"};
        c.input = catalogueHit(QStringLiteral("晴天 (Live)"), QStringLiteral("周杰倫"), QStringLiteral("葉惠美"));
        c.input.artworkURL = QUrl(QStringLiteral("https://img.example/x.jpg"));
        c.input.releaseDate = Timestamp::fromReferenceSeconds(5);
        c.lyrics = found;
        // The expected result starts as a copy of the finished input, so fields not changed below
        // must come through untouched. Set the input completely before this copy.
        c.expected = c.input;
        c.expected.title = QStringLiteral("晴天");
        c.expected.artist = QStringLiteral("周杰伦");
        c.expected.albumName = QStringLiteral("叶惠美");
        c.expected.lyrics = lrc;
        c.expected.lyricSource = found.source;
        c.expected.lyricLine = QStringLiteral("第二行");
        c.calls = {QStringLiteral("lyrics(晴天,周杰伦)")};
        c.stages = {stage("元数据补全", "平台元数据=跳过"), stage("歌词搜索", "结果=命中")};
        list.append(c);
    }
    {
        // Cleaning leaves no album, and this counts as missing: the look-up gets "-" and its
        // answer fills album, artwork and release date. The lyrics search finds nothing and leaves
        // the lyrics fields unset.
        Case c{"album emptied by cleaning is filled from the platforms"};
        c.input = catalogueHit(QStringLiteral("晴天"), QStringLiteral("周杰伦"), QStringLiteral(" - Single"));
        c.metadata = platformAlbum;
        c.expected = c.input;
        c.expected.albumName = QStringLiteral("范特西");
        c.expected.artworkURL = QUrl(QStringLiteral("https://img.example/a.jpg"));
        c.expected.releaseDate = Timestamp::fromReferenceSeconds(10);
        c.calls = {QStringLiteral("metadata(晴天,周杰伦,-,1440)"), QStringLiteral("lyrics(晴天,周杰伦)")};
        c.stages = {stage("元数据补全", "平台元数据=命中"), stage("歌词搜索", "结果=未命中")};
        list.append(c);
    }
    {
        // The Chinese look-up gets the title after cleaning. Its answer replaces both title and
        // artist, and the metadata and lyrics look-ups then use the new pair.
        Case c{"romanised title found in Chinese"};
        c.input = catalogueHit(QStringLiteral("Qing Tian (Live)"), QStringLiteral("Jay Chou"), std::nullopt);
        c.chinese = std::pair(QStringLiteral("晴天"), QStringLiteral("周杰伦"));
        // An answer with just an album still counts as a hit; artwork and release date stay as
        // they were.
        c.metadata = MusicPlatformResolvedSongMetadata{QStringLiteral("叶惠美"), std::nullopt, std::nullopt};
        c.lyrics = found;
        c.expected = c.input;
        c.expected.title = QStringLiteral("晴天");
        c.expected.artist = QStringLiteral("周杰伦");
        c.expected.albumName = QStringLiteral("叶惠美");
        c.expected.lyrics = lrc;
        c.expected.lyricSource = found.source;
        c.expected.lyricLine = QStringLiteral("第二行");
        c.calls = {QStringLiteral("chinese(Qing Tian,Jay Chou)"), QStringLiteral("metadata(晴天,周杰伦,-,1440)"),
                   QStringLiteral("lyrics(晴天,周杰伦)")};
        c.stages = {stage("元数据补全", "中文元数据=命中, 平台元数据=命中"), stage("歌词搜索", "结果=命中")};
        list.append(c);
    }
    {
        // No look-up has an answer, yet each one is still made, with the cleaned title. The misses
        // are recorded as stages and do not undo the cleaning.
        Case c{"romanised title not found keeps the cleaned title, no lyrics"};
        c.input = catalogueHit(QStringLiteral("Qing Tian (Live)"), QStringLiteral("Jay Chou"), std::nullopt);
        c.expected = c.input;
        c.expected.title = QStringLiteral("Qing Tian");
        c.calls = {QStringLiteral("chinese(Qing Tian,Jay Chou)"), QStringLiteral("metadata(Qing Tian,Jay Chou,-,1440)"),
                   QStringLiteral("lyrics(Qing Tian,Jay Chou)")};
        c.stages = {stage("元数据补全", "中文元数据=未命中, 平台元数据=未命中"), stage("歌词搜索", "结果=未命中")};
        list.append(c);
    }
    {
        Case c{"no match offset: lyrics without a line"};
        c.input = catalogueHit(QStringLiteral("晴天"), QStringLiteral("周杰伦"), QStringLiteral("叶惠美"));
        // Without an offset there is no position in the song, so the lyrics are stored but
        // lyricLine stays unset.
        c.input.matchOffset.reset();
        c.input.releaseDate = Timestamp::fromReferenceSeconds(5);
        c.lyrics = found;
        c.expected = c.input;
        c.expected.lyrics = lrc;
        c.expected.lyricSource = found.source;
        // Artwork alone is missing, which is enough to ask the platforms. The call is expected to
        // pass the album but not the catalogue ID, although the input has one.
        c.calls = {QStringLiteral("metadata(晴天,周杰伦,叶惠美,-)"), QStringLiteral("lyrics(晴天,周杰伦)")};
        c.stages = {stage("元数据补全", "平台元数据=未命中"), stage("歌词搜索", "结果=命中")};
        list.append(c);
    }
    {
        // Lyrics already present keep their source and version 3, even though the script offers
        // others. There is no lyrics stage either, as no search takes place.
        Case c{"re-enriching a result with lyrics searches none"};
        c.input = catalogueHit(QStringLiteral("晴天"), QStringLiteral("周杰伦"), QStringLiteral("叶惠美"));
        c.input.artworkURL = QUrl(QStringLiteral("https://img.example/x.jpg"));
        c.input.releaseDate = Timestamp::fromReferenceSeconds(5);
        c.input.lyrics = lrc;
        c.input.lyricSource = LyricSourceReference{LyricPlatform::netEase, QStringLiteral("7")};
        c.input.lyricsRulesetVersion = 3;
        // The line is worked out afresh from the offset: 21 s lies past the start of the third
        // line at 20 s, so this text must be replaced.
        c.input.lyricLine = QStringLiteral("stale line");
        c.input.matchOffset = 21;
        c.lyrics = found;
        c.expected = c.input;
        c.expected.lyricLine = QStringLiteral("第三行");
        c.stages = {stage("元数据补全", "平台元数据=跳过")};
        list.append(c);
    }
    return list;
}

} // namespace

class RecognitionEnrichmentTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void enrich_data()
    {
        // Rows carry an index into cases() rather than the case itself. The list is rebuilt in the
        // same order on each call, so the index stays valid in enrich().
        QTest::addColumn<int>("index");
        const QList<Case> all = cases();
        for (int i = 0; i < all.size(); ++i)
            QTest::newRow(all[i].name) << i;
    }

    void enrich()
    {
        QFETCH(int, index);
        const Case c = cases()[index];
        // Shared with the enrichment, so the test can still read the recorded calls after the run.
        auto platforms = std::make_shared<ScriptedPlatforms>();
        platforms->chinese = c.chinese;
        platforms->metadata = c.metadata;
        platforms->lyrics = c.lyrics;
        FixedClock clock(start);
        auto timing = std::make_shared<RecognitionTimingRecorder>(QStringLiteral("城市音乐台"), clock);

        // onMusicPlatforms returns a function, which is then called with the input and the
        // recorder. Passing nullopt leaves out the server, so lyrics come from the platforms.
        const SongRecognitionResult result =
            runTask(RecognitionEnrichments::onMusicPlatforms(platforms, std::nullopt)(c.input, timing));
        QCOMPARE(result, c.expected);
        QCOMPARE(platforms->calls, c.calls);
        QCOMPARE(timing->stages(), c.stages);
    }

    // The server is asked with the texts as recognised; its lyrics win in
    // server-first mode and carry their rule-set version.
    void serverRequestCarriesTheRecognisedTexts()
    {
        auto platforms = std::make_shared<ScriptedPlatforms>();
        // With a Chinese answer available, the local texts come to differ from the recognised
        // ones, and the request shows which of them were sent.
        platforms->chinese = std::pair(QStringLiteral("晴天"), QStringLiteral("周杰伦"));
        // The fetch function below captures this list and the resolution by reference, so both
        // must live until the task has finished.
        QList<ServerLyricsRequest> sent;
        ServerLyricsResolution resolution;
        resolution.rulesetVersion = 9;
        resolution.title = QStringLiteral("晴天");
        resolution.artist = QStringLiteral("周杰伦");
        resolution.lyrics = lrc;
        resolution.source = LyricSourceReference{LyricPlatform::netEase, QStringLiteral("186016")};
        ServerFirstLyricsResolver resolver{
            LyricsResolutionMode::serverFirst,
            [&](ServerLyricsRequest request) -> QCoro::Task<std::optional<ServerLyricsResolution>> {
                sent.append(request);
                co_return ServerLyricsResolution(resolution);
            }};
        FixedClock clock(start);
        auto timing = std::make_shared<RecognitionTimingRecorder>(QStringLiteral("城市音乐台"), clock);
        const SongRecognitionResult input =
            catalogueHit(QStringLiteral("Qing Tian (Live)"), QStringLiteral("Jay Chou"), std::nullopt);

        const SongRecognitionResult result =
            runTask(RecognitionEnrichments::onMusicPlatforms(platforms, resolver)(input, timing));

        // The title still has its "(Live)" and its Latin letters. Comparing with a one-item list
        // also proves that the server was asked exactly once.
        ServerLyricsRequest expected;
        expected.title = QStringLiteral("Qing Tian (Live)");
        expected.artist = QStringLiteral("Jay Chou");
        expected.clientPlatform = QStringLiteral("macos");
        QCOMPARE(sent, QList<ServerLyricsRequest>{expected});
        QCOMPARE(result.lyrics, std::optional<QString>(lrc));
        QCOMPARE(result.lyricSource, std::optional<LyricSourceReference>(resolution.source));
        QCOMPARE(result.lyricsRulesetVersion, std::optional<qint64>(9));
        QCOMPARE(result.lyricLine, std::optional<QString>(QStringLiteral("第二行")));
        // A local search would have used the Chinese pair found before. That this call is missing
        // shows that the server's answer made the search unnecessary.
        QVERIFY(!platforms->calls.contains(QStringLiteral("lyrics(晴天,周杰伦)")));
    }
};

ORVANE_TEST_GUILESS_MAIN(RecognitionEnrichmentTest)
#include "tst_recognitionenrichment.moc"
