// Recognitions through the whole application: the central state with the
// live recognition service it assembles, a fake radio on 127.0.0.1 streaming
// synthetic songs at their real rate (MP3, and HLS of transport-stream
// segments), the application catalogue built from the reference songs, the
// real music-platform service on fake QQ Music and NetEase Cloud Music
// servers, and the real product client on a fake product server.

#include "Orvane/State/LyricsRecognitionTestSupport.h"

#include "Recognition/RecognitionClockDiagnostics.h"

#include "OrvaneCore/Lyrics/LRCParser.h"
#include "OrvaneCore/Support/Json.h"
#include "OrvaneCore/Support/Text.h"

#include "Support/AudioFixture.h"
#include "Support/MusicPlatformTestService.h"
#include "Support/OutputCapture.h"
#include "Support/SyntheticCatalogue.h"
#include "Support/SyntheticSong.h"
#include "Support/TestMain.h"

#include <QFile>
#include <QFileInfo>
#include <QtTest>

using namespace LyricsRecognitionTesting;

namespace {

// Length in seconds of both catalogued reference songs. The on-air excerpt runs from 20 s to 55 s,
// so it stays inside the 60 s that the catalogue covers.
constexpr double songSeconds = 60;
constexpr double streamStart = 20; // song position of the stream's first byte

using Song = CataloguedSong;

// An English title and a Traditional-Chinese artist; the other song is
// never on the air.
const Song onAir{51, QStringLiteral("Morning Tide"), QStringLiteral("陳奕迅")};
const Song other{52, QStringLiteral("晚风"), QStringLiteral("青柠乐队")};

// Never catalogued: recognised by their sung lyrics only.
const Song directOnly{53, QStringLiteral("Unknown Shore"), QStringLiteral("Nobody")};
const Song hlsOnly{54, QStringLiteral("Unknown Harbour"), QStringLiteral("Nobody")};
// Must agree with the durations written as text into the playlist in initTestCase. Segment i
// starts at song position 10 + 4 * i, so segment 3 covers 22 s to 26 s.
constexpr double hlsSegmentSeconds = 4;

// Shared by the QQ Music song, the reconciliation answer and the expected lyric source; the three
// have to be the same id for the comparisons to hold.
const QString qqMid = QStringLiteral("0039MnYb0qxYhV");

// Thirty lines from 00:00 to 00:58, with the second repeated in the text so that a shown line
// tells its own time. The minute is fixed at 00, so the loop must stay below 60, and the zero
// padding keeps second 4 as "[00:04.00]".
QString lyricsEveryTwoSeconds()
{
    QString lrc = QStringLiteral("[ti:Morning Tide]\n[ar:陈奕迅]\n");
    for (int second = 0; second < 60; second += 2)
        lrc += QStringLiteral("[00:%1.00]潮水的第 %2 秒\n").arg(second, 2, 10, QLatin1Char('0')).arg(second);
    return lrc;
}

// A file that cannot be opened reads as empty. The callers notice it: one requires more than 100
// bytes, the other compares the log with one expected line.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// The encoded songs, the catalogue and the radio are built once and shared by the tests, because
// encoding is repeated work. Each test function makes its own installation and central state, so
// history and settings do not carry over.
class AppStateRecognitionEndToEndTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<TempFolder> m_fixtures;
    // Becomes TMPDIR at the end of initTestCase. It is separate from m_fixtures, so temporary
    // files of the recognitions do not land among the encoded songs.
    std::unique_ptr<TempFolder> m_temp;
    // Its record of requests grows across the tests. A test that wants to show that nothing was
    // fetched has to compare counts before and after, not expect zero.
    std::unique_ptr<FakeHttpServer> m_radio;

    // `seconds` of a song from `from` on, encoded; the extension picks the
    // container.
    QByteArray encoded(const Song &song, double from, double seconds, const QString &extension) const
    {
        // The file name is made of seed, start and extension, for example "51-20.mp3" or
        // "54-14.ts". The length is not part of it, so two excerpts that differ in length alone
        // would get the same path.
        return AudioFixture::encodedSongExcerpt(
            song.seed, from, seconds,
            m_fixtures->filePath(QStringLiteral("%1-%2.%3").arg(song.seed).arg(from).arg(extension)));
    }

private Q_SLOTS:
    // Qt Test runs this once before the test functions. The order matters: the fixture folder
    // comes first, then the data folder setting, then the catalogue and the encoded streams.
    void initTestCase()
    {
        // A fakesink discards the sound but, with sync=true, waits for each buffer's clock time.
        // Playback therefore runs at real speed on a machine without a sound device.
        qputenv("ORVANE_AUDIO_SINK", "fakesink sync=true");
        m_fixtures = std::make_unique<TempFolder>();
        // Set before the catalogue is saved, because the application's catalogue path lies under
        // this folder. Otherwise the test would work on the data folder of the user who runs it.
        qputenv("XDG_DATA_HOME", m_fixtures->filePath(QStringLiteral("data")).toUtf8());
        saveApplicationCatalogue({onAir, other}, songSeconds);

        m_radio = std::make_unique<FakeHttpServer>();
        // The excerpt starts at streamStart, which is what lets the first test predict the match
        // offset from the moment of capture.
        m_radio->route("GET", QStringLiteral("/morning.mp3"),
                       FakeResponse::endless(encoded(onAir, streamStart, 35, QStringLiteral("mp3")), 16000, "audio/mpeg"));
        m_radio->route("GET", QStringLiteral("/shore.mp3"),
                       FakeResponse::endless(encoded(directOnly, 10, 40, QStringLiteral("mp3")), 16000, "audio/mpeg"));
        // No EXT-X-ENDLIST tag is added, so by the rules of HLS this is a live stream and not a
        // finished 24 s recording. The media sequence starts at 7, which makes seg0 number 7 and
        // seg5 number 12.
        QString media = QStringLiteral("#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:4\n#EXT-X-MEDIA-SEQUENCE:7\n");
        for (int i = 0; i < 6; ++i) {
            // The segments adjoin: seg0 holds 10 s to 14 s of the song and seg5 holds 30 s to 34
            // s, so a capture across a boundary still hears one continuous song.
            m_radio->route("GET", QStringLiteral("/hls/seg%1.ts").arg(i),
                           FakeResponse::text(encoded(hlsOnly, 10 + hlsSegmentSeconds * i, hlsSegmentSeconds,
                                                      QStringLiteral("ts")),
                                              200, "video/mp2t"));
            // The name is relative and resolves against the playlist's own address, so the
            // playlist and the segment routes have to stay in the same "/hls/" folder.
            media += QStringLiteral("#EXTINF:4.000,\nseg%1.ts\n").arg(i);
        }
        m_radio->route("GET", QStringLiteral("/hls/harbour.m3u8"),
                       FakeResponse::text(media.toUtf8(), 200, "application/vnd.apple.mpegurl"));

        m_temp = std::make_unique<TempFolder>();
        // Set after the encoding above, so the temporary folder starts without anything left by
        // the preparation of the fixtures.
        qputenv("TMPDIR", m_temp->path().toUtf8());
    }

    // Runs one successful recognition and then follows the song through each place it reaches:
    // messages, song fields, lyrics, stored history, printed summary, server requests and clock
    // log. The later checks reuse the match offset that the state reports, since its exact value
    // depends on when the capture began.
    void recognisesCompletesRecordsAndLogs()
    {
        MusicPlatformTestService platforms;
        // Neither platform knows a Chinese title; QQ Music has the LRC.
        platforms.qqMusic.addSong(PlatformSong{qqMid, QStringLiteral("102065756"), QStringLiteral("Morning Tide"),
                                               QStringLiteral("陈奕迅"), QStringLiteral("晨潮 - Single"),
                                               QStringLiteral("002MiCAF3Ms9Mr"), QStringLiteral("2019-03-01"),
                                               lyricsEveryTwoSeconds(), std::nullopt, {}, false});
        // The same song without lyrics, so the LRC and the lyric source expected below can come
        // from QQ Music alone.
        platforms.netEase.addSong(PlatformSong{QStringLiteral("186016"), QString(), QStringLiteral("Morning Tide"),
                                               QStringLiteral("陈奕迅"), QStringLiteral("晨潮 - Single"),
                                               QStringLiteral("https://p1.music.example/morning.jpg"),
                                               QStringLiteral("1551398400000"), QString(), std::nullopt, {}, false});

        FakeHttpServer product;
        product.route("POST", QStringLiteral("/v1/lyrics/resolve"), FakeResponse::json(
            R"({"schemaVersion":1,"rulesetVersion":3,"status":"no_match","reasonCodes":["no_candidate"]})"));
        // Answers with the title and artist the song already has after completion, so the
        // reconciliation confirms the result and the expected song fields stay as they are.
        product.route("POST", QStringLiteral("/recognition/metadata/reconcile"),
                      FakeResponse::json(Json::serialize(QJsonObject{{QStringLiteral("status"), QStringLiteral("matched")},
                                                                     {QStringLiteral("title"), QStringLiteral("Morning Tide")},
                                                                     {QStringLiteral("artist"), QStringLiteral("陈奕迅")},
                                                                     {QStringLiteral("platform"), QStringLiteral("qq")},
                                                                     {QStringLiteral("songID"), qqMid}})));

        Installation installation;
        AppState::Collaborators collaborators = installation.collaborators(product.baseUrl());
        collaborators.stations = QList<Station>{
            station(QStringLiteral("e2e"), QStringLiteral("晨间电台"), m_radio->url(QStringLiteral("/morning.mp3")).toString())};
        // With the clock standing still, the match date has to equal `now` exactly, and the
        // clock-log line can be compared byte for byte.
        collaborators.clock = std::make_shared<FixedClock>(now);
        // Not owned: the platforms outlive the central state.
        collaborators.musicPlatformService =
            std::shared_ptr<MusicPlatformServicing>(platforms.service.get(), [](MusicPlatformServicing *) {});
        const QString logFolder = installation.folder.filePath(QStringLiteral("Logs"));
        collaborators.recognitionClockLogFolder = logFolder;
        auto state = std::make_unique<AppState>(std::move(collaborators), AppState::Mode::testing);
        state->selectFirstStationIfNeeded();
        QStringList messages;
        // Connected after the station is selected, so a message caused by the selection cannot
        // enter the list, which is later compared in full and in order.
        connect(state.get(), &AppState::playbackMessageChanged, state.get(),
                [&] { messages.append(state->playbackMessageText()); });

        // Capturing starts right before the recognition and finishes once matching has ended, so
        // the captured text holds the recognition's own output and not that of the checks below.
        OutputCapture printed(stdout);
        state->startRecognition();
        // Matching also ends on failure, so this wait proves no success; the checks after it do.
        // The long limit leaves room for a capture that runs at the stream's real speed.
        QVERIFY(waitUntil([&] { return !state->isMatching(); }, 120s));
        const QString output = QString::fromUtf8(printed.finish());

        // The whole list is compared, so a repeated or additional message, such as one from a
        // second attempt, fails the test.
        QCOMPARE(messages, (QStringList{QStringLiteral("正在采集音频..."), QStringLiteral("识别到 Morning Tide")}));
        QCOMPARE(state->songTitle(), std::optional<QString>(QStringLiteral("Morning Tide")));
        // The catalogue holds the artist as 陳奕迅. The state has to show the Simplified form 陈奕迅,
        // which is also what both platforms carry.
        QCOMPARE(state->artistName(), std::optional<QString>(QStringLiteral("陈奕迅")));
        // Both platforms name the album "晨潮 - Single"; the release suffix has to be gone by the
        // time the album is shown.
        QCOMPARE(state->songAlbumName(), std::optional<QString>(QStringLiteral("晨潮")));
        QVERIFY(state->songArtworkURL());
        QCOMPARE(state->lyrics(), std::optional<QString>(lyricsEveryTwoSeconds()));
        QCOMPARE(state->lyricSource(), std::optional<LyricSourceReference>(LyricSourceReference{LyricPlatform::qqMusic, qqMid}));
        QCOMPARE(state->songRecognitionSource(), std::optional<QString>(QStringLiteral("Shazam")));
        // The capture began with the stream, 20 s into the song.
        const double matchOffset = state->lyricPlaybackState().matchOffset;
        // The offset may lie between 19 s and 24 s: up to one second before the stream's start
        // position, or up to four seconds after it.
        QVERIFY2(matchOffset > streamStart - 1 && matchOffset < streamStart + 4, qPrintable(QString::number(matchOffset)));
        // The expected line is worked out from the real offset because the allowed range spans
        // several lines. An offset of 21.3, for instance, makes the line for second 20 due, and
        // 22.5 the line for second 22.
        const std::optional<LyricLine> due = LyricsPlaybackState::activeLine(LRCParser::parse(lyricsEveryTwoSeconds()), matchOffset);
        QVERIFY(due);
        QCOMPARE(state->lyricLine(), std::optional<QString>(due->text));
        QVERIFY(platforms.qqMusic.violations().isEmpty());
        QVERIFY(platforms.netEase.violations().isEmpty());

        // Loaded again from the installation's file instead of asked from the state, so the check
        // shows that the entry was really stored.
        const QList<RecognizedSongHistoryEntry> history =
            RecognitionHistoryStore::load(installation.recognitionHistoryPath(), std::nullopt).entries();
        QCOMPARE(history.size(), 1);
        QCOMPARE(history.first().title, QStringLiteral("Morning Tide"));
        QCOMPARE(history.first().artist, QStringLiteral("陈奕迅"));
        QCOMPARE(history.first().stationName, std::optional<QString>(QStringLiteral("晨间电台")));

        // The service's summary line names the enrichment's stages.
        const QStringList summaries =
            output.split(u'\n').filter(QStringLiteral("SongRecognitionService: 识别链路耗时汇总 | 电台=晨间电台 | 结果=成功"));
        QCOMPARE(summaries.size(), 1);
        // The completion of metadata must report exactly 0.000s, a miss for the Chinese metadata
        // and a hit for the platforms. The lyric search is required by its label alone, with its
        // duration left open.
        QVERIFY2(summaries.first().contains(QStringLiteral("元数据补全=0.000s(中文元数据=未命中, 平台元数据=命中)")),
                 qPrintable(summaries.first()));
        QVERIFY2(summaries.first().contains(QStringLiteral(" | 歌词搜索=")), qPrintable(summaries.first()));
        // The server matched nothing: the platforms' lyrics stay.
        QVERIFY(output.contains(QStringLiteral("ServerFirstLyricsResolver: shadow_server_unavailable\n")));

        // The reconciliation asked about the song as completed.
        const QList<RecordedRequest> reconciles = product.requests(QStringLiteral("/recognition/metadata/reconcile"));
        QCOMPARE(reconciles.size(), 1);
        const BillingIdentity identity = *state->billingIdentity();
        // The whole body is compared, so an added or missing field fails. The artist is the
        // completed 陈奕迅, which shows that the request was made after the completion and not with
        // the catalogue's spelling.
        QCOMPARE(Json::parseObject(reconciles.first().body),
                 (QJsonObject{{QStringLiteral("appUserID"), identity.appUserID},
                              {QStringLiteral("deviceID"), identity.deviceID},
                              {QStringLiteral("title"), QStringLiteral("Morning Tide")},
                              {QStringLiteral("artist"), QStringLiteral("陈奕迅")},
                              {QStringLiteral("rulesetVersion"), 1}}));
        QCOMPARE(product.requests(QStringLiteral("/v1/lyrics/resolve")).size(), 1);

        // One clock-log line: the applied song at the injected clock's time.
        SongRecognitionResult shown;
        // The expected log entry is assembled from what the state shows and then written by the
        // application's own formatter. This ties the log to the visible song; it does not check
        // the line format itself.
        shown.title = *state->songTitle();
        shown.artist = *state->artistName();
        shown.albumName = state->songAlbumName();
        shown.source = *state->songRecognitionSource();
        shown.lyrics = state->lyrics();
        shown.lyricSource = state->lyricSource();
        shown.matchOffset = matchOffset;
        shown.matchedAt = state->lyricPlaybackState().matchDate;
        QCOMPARE(shown.matchedAt, std::optional<Timestamp>(now));
        QList<QByteArray> lines = readAll(logFolder + QStringLiteral("/recognition-clock.jsonl")).split('\n');
        // Splitting text that ends in a newline leaves an empty last piece: "a\n" gives "a" and
        // "". Without removing it, the comparison with a single line would fail.
        lines.removeAll(QByteArray());
        QCOMPARE(lines, QList<QByteArray>{RecognitionClockDiagnostics::line(QStringLiteral("manual-applied"), shown,
                                                                             matchOffset, now)});
    }

    // No catalogue file, or a truncated one: the recognition ends before it
    // captures anything, with the card that says so (no retry, the
    // recognition by lyrics offered).
    void catalogueFailuresEndToEnd_data()
    {
        QTest::addColumn<bool>("missing");
        QTest::newRow("no catalogue") << true;
        QTest::newRow("truncated catalogue") << false;
    }

    // Takes the good catalogue from initTestCase, points the data folder at an empty one and, for
    // the truncated row, puts half of the catalogue there. The recognition then has to fail before
    // it contacts the radio.
    void catalogueFailuresEndToEnd()
    {
        QFETCH(bool, missing);
        const QByteArray dataHome = qgetenv("XDG_DATA_HOME");
        // Restores the data folder on each way out, including the early return of a failed check.
        // Otherwise the tests that follow would look for their catalogue in a folder that is gone.
        const auto restore = qScopeGuard([&] { qputenv("XDG_DATA_HOME", dataHome); });
        // Has to be read before XDG_DATA_HOME changes, since the same call afterwards gives a path
        // in the new, empty folder.
        const QByteArray catalogue = readAll(SignatureCatalogue::applicationCataloguePath());
        // Rules out an unreadable or empty source, whose half would be an empty file and not a
        // truncated catalogue.
        QVERIFY(catalogue.size() > 100);
        TempFolder data;
        qputenv("XDG_DATA_HOME", data.path().toUtf8());
        // Looked up again after the change, because the failure card has to name the path in the
        // new folder.
        const QString path = SignatureCatalogue::applicationCataloguePath();
        // A catalogue of 1000 bytes would be cut to its first 500. In the missing row nothing is
        // written, so the path leads to no file.
        if (!missing)
            data.write(QStringLiteral("Orvane/catalogue.sig"), catalogue.left(catalogue.size() / 2));

        Installation installation;
        AppState::Collaborators collaborators = installation.collaborators();
        collaborators.stations = QList<Station>{
            station(QStringLiteral("e2e"), QStringLiteral("测试电台"), m_radio->url(QStringLiteral("/morning.mp3")).toString())};
        auto state = std::make_unique<AppState>(std::move(collaborators), AppState::Mode::testing);
        state->selectFirstStationIfNeeded();
        bool deepMatching = false;
        // Remembers whether a progress card was ever present. A card that appeared and vanished
        // before matching ended would escape a check made at the end.
        connect(state.get(), &AppState::recognitionProgressCardStateChanged, this,
                [&] { deepMatching = deepMatching || state->recognitionProgressCardState().has_value(); });

        // The radio is shared and another test may have fetched this stream already, so the count
        // before the start is the baseline.
        const qsizetype streamRequests = m_radio->requests(QStringLiteral("/morning.mp3")).size();
        state->startRecognition();
        QVERIFY(waitUntil([&] { return !state->isMatching(); }, 120s));
        QCOMPARE(m_radio->requests(QStringLiteral("/morning.mp3")).size(), streamRequests);
        // The two causes need different cards: a missing file is reported by its path alone, a
        // damaged one by its path and the reason.
        const auto expected = missing
            ? FullPlayerRecognitionFailureCardState::catalogueMissing(path, true)
            : FullPlayerRecognitionFailureCardState::catalogueUnusable(path, QStringLiteral("识歌目录文件已损坏"), true);
        QCOMPARE(state->recognitionFailureCardState(), std::optional(expected));
        QVERIFY(state->recognitionFailureCardState()->retryTitle.isEmpty());
        // No sample to keep: the recognition by lyrics takes 15 s of its own.
        QVERIFY(!state->pendingAIRecognitionSample());
        // No "深度识别中" on the way: a longer sample cannot help.
        QVERIFY(!deepMatching);
    }

    // A song the catalogue does not know: the missed sample is kept, and
    // recognition by lyrics uploads its first 15 s; a second press captures
    // 15 s anew.
    void lyricsRecognitionEndToEnd_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<std::optional<QString>>("token");
        // The rows change the stream type and the token together. A token of spaces has to count
        // as not signed in, as the checks on the upload's identity show.
        QTest::newRow("direct MP3, a token of spaces") << QStringLiteral("/shore.mp3") << std::optional<QString>(QStringLiteral("   "));
        QTest::newRow("HLS, a real token") << QStringLiteral("/hls/harbour.m3u8") << std::optional<QString>(QStringLiteral("tok-9"));
    }

    // Goes through three recognitions in a row: one by catalogue that misses, one by lyrics that
    // uses the sample kept from that miss, and one by lyrics that has to capture anew. Each wait
    // must finish before the next start, because the later steps depend on what the earlier one
    // kept or used up.
    void lyricsRecognitionEndToEnd()
    {
        QFETCH(QString, path);
        QFETCH(std::optional<QString>, token);
        FakeHttpServer product;
        // The chosen version is the second in the list, with offset 30 against the first one's 3.
        // Taking the first version by mistake would therefore show in the title, the selected id
        // and the lyric position.
        product.route("POST", aiPath,
                      FakeResponse::json(aiAnswer(QStringLiteral("matched"),
                                                  {version(QStringLiteral("v1"), QStringLiteral("别的歌"), 0.4, 3.0),
                                                   version(QStringLiteral("v2"), QStringLiteral("听到的歌"), 0.9, 30.0)},
                                                  QStringLiteral("v2"))));
        Installation installation;
        AppState::Collaborators collaborators = installation.collaborators(product.baseUrl());
        collaborators.stations = QList<Station>{
            station(QStringLiteral("e2e"), QStringLiteral("测试电台"), m_radio->url(path).toString())};
        collaborators.clock = std::make_shared<FixedClock>(now);
        const auto credentials = std::make_shared<TestSupport::InMemoryAccountCredentialStore>();
        // Written before the session store is created on these credentials, so the token is there
        // however early the store reads it.
        if (token)
            credentials->write(token->toUtf8(), AccountSessionStore::sessionTokenKey);
        collaborators.accountSessionStore = std::make_shared<AccountSessionStore>(credentials);
        auto state = std::make_unique<AppState>(std::move(collaborators), AppState::Mode::testing);
        state->selectFirstStationIfNeeded();

        // The catalogue misses; the sample of the miss is kept.
        state->startRecognition();
        QVERIFY(waitUntil([&] { return !state->isMatching(); }, 120s));
        QCOMPARE(state->recognitionFailureCardState(),
                 std::optional<FullPlayerRecognitionFailureCardState>(
                     FullPlayerRecognitionFailureCardState::divedEziNoMatch(true, true)));
        QVERIFY(state->pendingAIRecognitionSample());
        // A copy, because the state gives the sample up during the next recognition while its
        // capture time and offset are still needed for the checks below.
        const StreamAudioSample kept = *state->pendingAIRecognitionSample();
        QVERIFY(QFileInfo(kept.filePath()).fileName().startsWith(u"orvane-ai-recognition-"));
        QCOMPARE(kept.isHLS, path.endsWith(u".m3u8"));

        state->startAIRecognition();
        QVERIFY(waitUntil([&] { return !state->isMatching(); }, 120s));

        const QList<RecordedRequest> uploads = product.requests(aiPath);
        QCOMPARE(uploads.size(), 1);
        const UploadCheck upload = UploadCheck::of(uploads.first());
        QVERIFY(upload.isMonoPCM16At16kHz);
        // 240000 samples at 16000 per second are the 15 s limit. Below it any length above zero
        // passes here, since the kept sample was captured for the catalogue and not for this
        // upload.
        QVERIFY2(upload.samples > 0 && upload.samples <= 240000, qPrintable(QString::number(upload.samples)));
        // Follows the expected rule: "   " trims to nothing, so no authorization is sent and both
        // ids identify the user; "tok-9" is sent as a bearer token and the ids are left out.
        const bool bearer = !Text::trimmed(token.value_or(QString())).isEmpty();
        QCOMPARE(upload.authorization, bearer ? std::optional<QByteArray>("Bearer tok-9") : std::nullopt);
        QCOMPARE(upload.appUserID.has_value(), !bearer);
        QCOMPARE(upload.deviceID.has_value(), !bearer);

        QCOMPARE(state->playbackMessageText(), QStringLiteral("识别到 听到的歌"));
        QCOMPARE(state->recognitionFailureCardState(), std::optional<FullPlayerRecognitionFailureCardState>());
        QCOMPARE(state->recognitionProgressCardState(), std::optional<FullPlayerRecognitionProgressCardState>());
        QCOMPARE(state->selectedAIRecognitionVersionID(), std::optional<QString>(QStringLiteral("v2")));
        // The date is the moment the sample was captured, not when the answer arrived. Otherwise
        // the lyrics would lag by the time that the upload and the answer took.
        QCOMPARE(state->lyricPlaybackState().matchDate, std::optional<Timestamp>(kept.capturedAt));
        // The version's 30 s describe the sample, and the sample's own HLS offset is added to
        // them: an offset of 2.5 would give 32.5.
        QCOMPARE(state->lyricPlaybackState().matchOffset, 30.0 + kept.hlsOffset);
        // Without a positive offset in the HLS row, the sum above would hold even if the offset
        // were ignored.
        if (kept.isHLS)
            QVERIFY(kept.hlsOffset > 0);
        // Two recognitions have run, but the missed one must not leave an entry; the single entry
        // belongs to the song found by its lyrics.
        QCOMPARE(RecognitionHistoryStore::load(installation.recognitionHistoryPath(), std::nullopt).entries().size(), 1);
        QCOMPARE(lyricsRecognitionFiles(), QStringList());

        // The kept sample served once: a fresh capture, long enough for the
        // whole 15 s upload.
        state->startAIRecognition();
        QVERIFY(waitUntil([&] { return !state->isMatching(); }, 120s));
        // The server keeps the earlier upload in its record, so the total is two and the last one
        // belongs to this press.
        QCOMPARE(product.requests(aiPath).size(), 2);
        const UploadCheck fresh = UploadCheck::of(product.requests(aiPath).last());
        QVERIFY(fresh.isMonoPCM16At16kHz);
        // More than 224000 samples means over 14 s. The second leaves room for a slightly short
        // capture, while a short leftover sample would fail.
        QVERIFY2(fresh.samples > 14 * 16000 && fresh.samples <= 240000, qPrintable(QString::number(fresh.samples)));
        QCOMPARE(state->playbackMessageText(), QStringLiteral("识别到 听到的歌"));
        QCOMPARE(lyricsRecognitionFiles(), QStringList());
    }
};

ORVANE_TEST_GUILESS_MAIN(AppStateRecognitionEndToEndTest)
#include "tst_appstaterecognitionendtoend.moc"
