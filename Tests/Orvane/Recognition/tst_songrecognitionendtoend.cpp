// The whole recognition over real sockets and real audio: a fake radio on
// 127.0.0.1 streams synthetic songs at their real rate (MP3, ADTS AAC joined
// mid-frame, HLS behind a redirect and a master playlist, a song sped up with
// a presenter talking over it), and the live
// service captures, unpacks, decodes, signs and matches them against the
// application catalogue built from the reference songs.

#include "Recognition/ShazamSongRecognitionService.h"
#include "Recognition/StreamConnectionError.h"

#include "OrvaneCore/Recognition/SongRecognitionError.h"
#include "Platform/SignatureCatalogue.h"

#include "Support/CategoryLog.h"
#include "Support/AudioFixture.h"
#include "Support/FakeHttpServer.h"
#include "Support/RunTask.h"
#include "Support/SyntheticCatalogue.h"
#include "Support/SyntheticSong.h"
#include "Support/TempFolder.h"
#include "Support/TestMain.h"
#include "Support/TestStation.h"

#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QtTest>

using namespace TestSupport;

namespace {

constexpr double songSeconds = 60;

using Song = CataloguedSong;

const Song songA{31, QStringLiteral("First Light"), QStringLiteral("Harbour Lane")};
const Song songB{32, QStringLiteral("晚风"), QStringLiteral("青柠乐队")};
const Song songC{33, QStringLiteral("Paper Kites"), QStringLiteral("North Shore")};
const Song songD{34, QStringLiteral("Hidden Track"), QStringLiteral("Nobody")}; // never catalogued
const Song songE{35, QStringLiteral("Tidal"), QStringLiteral("Glass Bay")};

// A recording that plays one 12 s passage twice, then goes on with other
// music: 12 s of song 36, the same again, 20 s of song 37 (stereo).
constexpr double passageSeconds = 12;
std::vector<float> loopRecording()
{
    const int rate = SyntheticSong::sampleRate;
    const auto passage = AudioFixture::excerpt(SyntheticSong(36).renderStereo(17), 2, rate, 5, passageSeconds);
    const auto after = AudioFixture::excerpt(SyntheticSong(37).renderStereo(25), 2, rate, 5, 20);
    return AudioFixture::joined(AudioFixture::joined(passage, passage), after);
}
const QString loopTitle = QStringLiteral("回旋");

QByteArray readAll(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(path));
    return file.readAll();
}

// Encodes `seconds` of a song from `from` on (with `silence` seconds of
// silence in front) and returns the file's bytes.
QByteArray encoded(const TempFolder &folder, const Song &song, double from, double seconds, const QString &extension,
                   int kbps, double silence = 0)
{
    const std::vector<float> stereo = SyntheticSong(song.seed).renderStereo(from + seconds);
    std::vector<float> part = AudioFixture::excerpt(stereo, 2, SyntheticSong::sampleRate, from, seconds);
    if (silence > 0)
        part = AudioFixture::joined(AudioFixture::silence(silence, 2, SyntheticSong::sampleRate), part);
    const QString path = folder.filePath(QStringLiteral("%1-%2-%3.%4").arg(song.seed).arg(from).arg(kbps).arg(extension));
    AudioFixture::encode(part, SyntheticSong::sampleRate, 2, path, kbps);
    return readAll(path);
}

// The start of the first whole ADTS frame at or after `offset`, and its index.
std::pair<qsizetype, int> adtsFrameAtOrAfter(const QByteArray &bytes, qsizetype offset)
{
    qsizetype position = 0;
    int index = 0;
    while (position + 7 <= bytes.size()) {
        const auto *b = reinterpret_cast<const quint8 *>(bytes.constData() + position);
        if (b[0] != 0xFF || b[1] < 0xF0)
            qFatal("not an ADTS stream at %lld", qlonglong(position));
        if (position >= offset)
            return {position, index};
        position += ((b[3] & 0x03) << 11) | (b[4] << 3) | (b[5] >> 5);
        ++index;
    }
    qFatal("no ADTS frame after %lld", qlonglong(offset));
}

Station stationAt(const QUrl &url)
{
    return TestSupport::makeStation(QStringLiteral("e2e"), QStringLiteral("E2E FM"), url.toString());
}

} // namespace

class SongRecognitionEndToEndTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<TempFolder> m_fixtures; // outside the service's temporary folder
    std::unique_ptr<TempFolder> m_temp;     // the service's temporary folder
    std::unique_ptr<FakeHttpServer> m_radio;
    // Made once the test runner has installed its own message handler.
    std::optional<TestSupport::CategoryLog> m_log;
    QStringList lines() const { return m_log->messages(QtInfoMsg); }
    QList<SongRecognitionProgress> m_progress;
    std::unique_ptr<ShazamSongRecognitionService> m_service;
    // Song position of each stream's first byte.
    QHash<QString, double> m_firstBytePosition;
    // How fast each stream plays its song, where it is not 1.
    QHash<QString, double> m_speed;
    double m_hlsSegmentZero = 0;

    // The manual recognition of the stream at `path`; a failure fails the
    // test, with the log.
    std::optional<SongRecognitionResult> recognizedAt(const QString &path)
    {
        try {
            return runTask(m_service->recognize(stationAt(m_radio->url(path)), {}), std::chrono::seconds(90));
        } catch (const std::exception &error) {
            QTest::qFail(qPrintable(QString::fromUtf8(error.what()) + u'\n' + lines().join(u'\n')), __FILE__, __LINE__);
            return std::nullopt;
        }
    }

    QStringList temporaryEntries() const
    {
        return QDir(m_temp->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_log.emplace("orvane.recognition");
        m_fixtures = std::make_unique<TempFolder>();
        const TempFolder &fixtures = *m_fixtures;

        // The application catalogue: the reference songs, whole.
        qputenv("XDG_DATA_HOME", fixtures.filePath(QStringLiteral("data")).toUtf8());
        saveApplicationCatalogue({songA, songB, songC, songE}, songSeconds);
        QVERIFY(SignatureCatalogue::applicationCataloguePath().startsWith(fixtures.path()));
        const std::vector<float> loop = loopRecording();
        {
            SignatureCatalogue catalogue = SignatureCatalogue::load(SignatureCatalogue::applicationCataloguePath());
            const std::vector<float> mono = AudioFixture::mixToMono(loop);
            catalogue.add(AudioSignatureGenerator::signature(mono.data(), qsizetype(mono.size())),
                          CatalogueItem{.title = loopTitle, .artist = QStringLiteral("环形乐团")});
            catalogue.save(SignatureCatalogue::applicationCataloguePath());
        }

        m_radio = std::make_unique<FakeHttpServer>();

        // MP3 at 32 kbit/s from 20 s into song A, joined 301 bytes into the file.
        {
            const QByteArray mp3 = encoded(fixtures, songA, 20, 30, QStringLiteral("mp3"), 32).mid(301);
            m_radio->route("GET", QStringLiteral("/a-32.mp3"), FakeResponse::endless(mp3, 4000, "audio/mpeg"));
            m_firstBytePosition.insert(QStringLiteral("/a-32.mp3"), 20 + 301.0 / 4000);
        }
        // ADTS AAC from 15 s into song B, joined in the middle of a frame.
        {
            const QByteArray aac = encoded(fixtures, songB, 15, 30, QStringLiteral("aac"), 128);
            const auto [frameStart, frameIndex] = adtsFrameAtOrAfter(aac, 1500);
            QVERIFY(frameStart > 1500);
            m_radio->route("GET", QStringLiteral("/b.aac"), FakeResponse::endless(aac.mid(1500), 16000, "audio/aacp"));
            // The encoder primes each stream with one frame of silence.
            m_firstBytePosition.insert(QStringLiteral("/b.aac"), 15 + (frameIndex - 1) * 1024.0 / SyntheticSong::sampleRate);
        }
        // MP3 at 128 kbit/s: song A from 25 s played 2 % fast (pitch
        // following), a presenter speaking over its first seconds as loud as
        // the music, joined 1000 bytes in.
        {
            const double speed = 1.02;
            const std::vector<float> stereo = SyntheticSong(songA.seed).renderStereo(25 + 30 * speed);
            auto part = AudioFixture::playedAtSpeed(AudioFixture::excerpt(stereo, 2, SyntheticSong::sampleRate, 25, 30 * speed),
                                                    2, SyntheticSong::sampleRate, speed, fixtures.path());
            const auto voice = AudioFixture::speech(
                QStringLiteral("各位听众朋友大家好，欢迎收听今晚的音乐节目。接下来这首歌，送给正在开车回家的你。"),
                QStringLiteral("cmn"), SyntheticSong::sampleRate, fixtures.path());
            QVERIFY(voice.size() > size_t(6 * SyntheticSong::sampleRate));
            part = AudioFixture::mixedWithVoice(part, 2, voice, 0.0);
            const QString path = fixtures.filePath(QStringLiteral("a-fast-voice.mp3"));
            AudioFixture::encode(part, SyntheticSong::sampleRate, 2, path, 128);
            const QByteArray mp3 = readAll(path).mid(1000);
            m_radio->route("GET", QStringLiteral("/a-fast-voice.mp3"), FakeResponse::endless(mp3, 16000, "audio/mpeg"));
            // The song position of the first byte, in the recording's seconds.
            m_firstBytePosition.insert(QStringLiteral("/a-fast-voice.mp3"), 25 + speed * 1000.0 / 16000);
            m_speed.insert(QStringLiteral("/a-fast-voice.mp3"), speed);
        }
        // MP3 at 128 kbit/s: the loop recording from 17 s, 5 s into the
        // passage's second time, joined 1000 bytes in.
        {
            const QString path = fixtures.filePath(QStringLiteral("loop.mp3"));
            AudioFixture::encode(AudioFixture::excerpt(loop, 2, SyntheticSong::sampleRate, 17, 27), SyntheticSong::sampleRate,
                                 2, path, 128);
            m_radio->route("GET", QStringLiteral("/loop.mp3"), FakeResponse::endless(readAll(path).mid(1000), 16000, "audio/mpeg"));
            m_firstBytePosition.insert(QStringLiteral("/loop.mp3"), 17 + 1000.0 / 16000);
        }
        // MP3 at 128 kbit/s: 5 s of silence, then song C from 30 s.
        {
            const QByteArray mp3 = encoded(fixtures, songC, 30, 25, QStringLiteral("mp3"), 128, 5).mid(1000);
            m_radio->route("GET", QStringLiteral("/c-silent-start.mp3"), FakeResponse::endless(mp3, 16000, "audio/mpeg"));
            m_firstBytePosition.insert(QStringLiteral("/c-silent-start.mp3"), 30 - 5 + 1000.0 / 16000);
        }
        // A song the catalogue does not know.
        {
            const QByteArray mp3 = encoded(fixtures, songD, 10, 30, QStringLiteral("mp3"), 128);
            m_radio->route("GET", QStringLiteral("/d.mp3"), FakeResponse::endless(mp3, 16000, "audio/mpeg"));
        }
        // HLS: six audio-only transport-stream segments of 4 s from 12 s into
        // song E, behind a redirect and a master playlist.
        {
            m_hlsSegmentZero = 12;
            QString media = QStringLiteral("#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:4\n#EXT-X-MEDIA-SEQUENCE:3\n");
            for (int i = 0; i < 6; ++i) {
                const QByteArray segment = encoded(fixtures, songE, m_hlsSegmentZero + 4 * i, 4, QStringLiteral("ts"), 128);
                m_radio->route("GET", QStringLiteral("/edge/ch1/seg%1.ts").arg(i),
                               FakeResponse::text(segment, 200, "video/mp2t"));
                media += QStringLiteral("#EXTINF:4.000,\nseg%1.ts\n").arg(i);
            }
            m_radio->route("GET", QStringLiteral("/edge/ch1/chunklist.m3u8"),
                           FakeResponse::text(media.toUtf8(), 200, "application/vnd.apple.mpegurl"));
            m_radio->route("GET", QStringLiteral("/edge/master.m3u8"),
                           FakeResponse::text("#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=128000,CODECS=\"mp4a.40.2\"\n"
                                              "ch1/chunklist.m3u8\n",
                                              200, "application/vnd.apple.mpegurl"));
            FakeResponse moved = FakeResponse::text("", 302);
            moved.headers = {{"Location", "/edge/master.m3u8"}};
            m_radio->route("GET", QStringLiteral("/live/e.m3u8"), moved);
        }

        m_temp = std::make_unique<TempFolder>();
        qputenv("TMPDIR", m_temp->path().toUtf8());
        QCOMPARE(QDir::tempPath(), m_temp->path());

        ShazamSongRecognitionService::Dependencies dependencies;
        m_service = std::make_unique<ShazamSongRecognitionService>(std::move(dependencies));
        m_service->setProgressHandler([this](SongRecognitionProgress progress) { m_progress.append(progress); });
    }

    void init()
    {
        m_log->clear();
        m_progress.clear();
    }

    void recognizes_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("title");
        QTest::addColumn<int>("progressReports");
        QTest::addColumn<QString>("secondSample"); // expected in the summary, when there is one

        QTest::newRow("MP3 32 kbit/s: hit on the first sample") << QStringLiteral("/a-32.mp3") << songA.title << 0 << QString();
        QTest::newRow("AAC joined mid-frame: hit on the first sample") << QStringLiteral("/b.aac") << songB.title << 0
                                                                      << QString();
        QTest::newRow("2 % fast with a presenter over it: hit on the first sample")
            << QStringLiteral("/a-fast-voice.mp3") << songA.title << 0 << QString();
        QTest::newRow("MP3 128 kbit/s, silent start: hit on the second sample")
            << QStringLiteral("/c-silent-start.mp3") << songC.title << 1
            << QStringLiteral("音频采集#2=") /* followed by the window and the exact size */;
        QTest::newRow("HLS behind a redirect and a master playlist") << QStringLiteral("/live/e.m3u8") << songE.title << 0
                                                                     << QString();
    }

    void recognizes()
    {
        QFETCH(QString, path);
        QFETCH(QString, title);
        QFETCH(int, progressReports);
        QFETCH(QString, secondSample);

        const std::optional<SongRecognitionResult> recognized = recognizedAt(path);
        if (!recognized)
            return;
        const SongRecognitionResult &result = *recognized;

        QCOMPARE(result.title, title);
        QCOMPARE(result.source, QStringLiteral("Shazam"));
        QCOMPARE(m_progress.size(), progressReports);
        QVERIFY(result.matchOffset && result.matchedAt);
        const bool hls = path.endsWith(u".m3u8");
        double expected = 0;
        if (hls) {
            // Segment 0's position plus how far the player runs ahead: six
            // 4-second segments, two of them sampled, two behind the newest.
            expected = m_hlsSegmentZero + (24.0 - 8.0 - 5.0);
        } else {
            // The stream's 0.5 s, in the song's seconds.
            expected = m_firstBytePosition.value(path) - 0.5 * m_speed.value(path, 1.0);
        }
        qInfo("match offset %.3f s, expected %.3f s", *result.matchOffset, expected);
        QVERIFY2(std::abs(*result.matchOffset - expected) <= 0.3,
                 qPrintable(QStringLiteral("offset %1, expected %2").arg(*result.matchOffset).arg(expected)));

        const QStringList summaries = lines().filter(QStringLiteral("SongRecognitionService: 识别链路耗时汇总"));
        QCOMPARE(summaries.size(), 1);
        const QString summary = summaries.constFirst();
        QVERIFY2(summary.startsWith(u"SongRecognitionService: 识别链路耗时汇总 | 电台=E2E FM | 结果=成功 | 总耗时="),
                 qPrintable(summary));
        if (hls) {
            QVERIFY2(summary.contains(QRegularExpression(QStringLiteral(
                         "\\| 音频采集#1=\\d+\\.\\d{3}s\\(HLS, 签名窗口=11\\.5s, 文件=\\d+ bytes, HLS偏移=11\\.000s\\) "
                         "\\| Shazam识别#1=\\d+\\.\\d{3}s\\(结果=命中, 来源=Shazam\\)$"))),
                     qPrintable(summary));
        } else if (secondSample.isEmpty()) {
            QVERIFY2(summary.contains(QRegularExpression(QStringLiteral(
                         "\\| 音频采集#1=\\d+\\.\\d{3}s\\(直连, 签名窗口=5s, 文件=\\d+ bytes\\) "
                         "\\| Shazam识别#1=\\d+\\.\\d{3}s\\(结果=命中, 来源=Shazam\\)$"))),
                     qPrintable(summary));
        } else {
            // At 128 kbit/s the capture reaches its cap before the timer:
            // the second sample holds exactly 196,608 bytes.
            QVERIFY2(summary.contains(QRegularExpression(QStringLiteral(
                         "\\| 音频采集#1=\\d+\\.\\d{3}s\\(直连, 签名窗口=5s, 文件=\\d+ bytes\\) "
                         "\\| Shazam识别#1=\\d+\\.\\d{3}s\\(结果=失败, 未找到匹配的歌曲\\) "
                         "\\| 音频采集#2=\\d+\\.\\d{3}s\\(直连, 签名窗口=11\\.5s, 文件=196608 bytes\\) "
                         "\\| Shazam识别#2=\\d+\\.\\d{3}s\\(结果=命中, 来源=Shazam\\)$"))),
                     qPrintable(summary));
        }
        QVERIFY(waitUntil([&] { return temporaryEntries().isEmpty(); }));
    }

    // The first sample lies within the passage's second time, which it fits
    // as well as the first; the longer second sample runs on past the passage
    // and says which one is on the air.
    void repeatedPassage()
    {
        const QString path = QStringLiteral("/loop.mp3");
        const std::optional<SongRecognitionResult> recognized = recognizedAt(path);
        if (!recognized)
            return;
        const SongRecognitionResult &result = *recognized;

        QCOMPARE(result.title, loopTitle);
        QVERIFY(m_progress.isEmpty());
        const double expected = m_firstBytePosition.value(path) - 0.5;
        QVERIFY2(std::abs(*result.matchOffset - expected) <= 0.3,
                 qPrintable(QStringLiteral("offset %1, expected %2").arg(*result.matchOffset).arg(expected)));
        QVERIFY2(result.otherMatchOffsets.isEmpty(), qPrintable(QString::number(result.otherMatchOffsets.value(0))));
        const QStringList summaries = lines().filter(QStringLiteral("SongRecognitionService: 识别链路耗时汇总"));
        QCOMPARE(summaries.size(), 1);
        QVERIFY2(summaries[0].contains(QRegularExpression(QStringLiteral(
                     "\\| Shazam识别#1=\\d+\\.\\d{3}s\\(结果=命中, 来源=Shazam\\) "
                     "\\| 音频采集#2=\\d+\\.\\d{3}s\\(直连, 签名窗口=11\\.5s, 文件=196608 bytes\\) "
                     "\\| Shazam识别#2=\\d+\\.\\d{3}s\\(结果=命中, 来源=Shazam\\)"))),
                 qPrintable(summaries[0]));
        QVERIFY(waitUntil([&] { return temporaryEntries().isEmpty(); }));
    }

    void songNotInTheCatalogue()
    {
        try {
            runTask(m_service->recognize(stationAt(m_radio->url(QStringLiteral("/d.mp3"))), {}), std::chrono::seconds(90));
            QFAIL("no error");
        } catch (const SongRecognitionError &error) {
            QCOMPARE(error, SongRecognitionError::noMatch());
        }
        QCOMPARE(m_progress.size(), 1);
        const QStringList summaries = lines().filter(QStringLiteral("识别链路耗时汇总"));
        QCOMPARE(summaries.size(), 1);
        QVERIFY2(summaries[0].contains(u"| 结果=失败(未找到匹配的歌曲) |"), qPrintable(summaries[0]));
        QVERIFY(summaries[0].contains(u"文件=196608 bytes"));

        // Only the sample kept for recognition by lyrics is left.
        QVERIFY(waitUntil([&] { return temporaryEntries().size() == 1; }));
        const QStringList left = temporaryEntries();
        QVERIFY2(left[0].startsWith(u"orvane-ai-recognition-") && left[0].endsWith(u".mp3"), qPrintable(left[0]));
        const auto kept = m_service->takeFailedSample();
        QVERIFY(kept);
        QCOMPARE(QFileInfo(kept->filePath()).fileName(), left[0]);
        QCOMPARE(QFileInfo(kept->filePath()).size(), 196608);
        QFile::remove(kept->filePath());
        QVERIFY(temporaryEntries().isEmpty());
    }

    void deadPort()
    {
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
        const quint16 port = closed.serverPort();
        closed.close();
        try {
            runTask(m_service->recognize(stationAt(QUrl(QStringLiteral("http://127.0.0.1:%1/live").arg(port))), {}),
                    std::chrono::seconds(60));
            QFAIL("no error");
        } catch (const StreamConnectionError &error) {
            QCOMPARE(error.kind(), StreamConnectionError::Kind::connectionRefused);
        }
        const QStringList summaries = lines().filter(QStringLiteral("识别链路耗时汇总"));
        QCOMPARE(summaries.size(), 1);
        QVERIFY2(summaries[0].contains(QRegularExpression(QStringLiteral(
                     "\\| 结果=失败\\(未能连接到服务器\\) \\| 总耗时=\\d+\\.\\d{3}s \\| 音频采集#1=\\d+\\.\\d{3}s\\(结果=失败, 未能连接到服务器\\)$"))),
                 qPrintable(summaries[0]));
        QVERIFY(lines().contains(QStringLiteral("StreamSampler: Error - 未能连接到服务器")));
        QVERIFY(temporaryEntries().isEmpty());
        QVERIFY(!m_service->takeFailedSample());
    }
};

ORVANE_TEST_GUILESS_MAIN(SongRecognitionEndToEndTest)
#include "tst_songrecognitionendtoend.moc"
