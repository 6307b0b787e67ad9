/*
 * Runs ShazamAudioMatcher on real encoded audio with a fake catalogue lookup behind it. A test
 * writes a song excerpt or junk bytes to a temporary folder, wraps the path in a StreamAudioSample
 * and starts match(). The matcher decodes the file, unpacking a transport stream first, signs a
 * stretch of it and passes the signature to the fake, whose fixed answer comes back with its song
 * positions moved to the start of the capture. init() gives every test a new fake and a zeroed
 * factory count, so the fake, the log and the folder show how far a run got.
 */
#include "OrvaneCore/Support/Async.h"
#include "Recognition/ShazamAudioMatcher.h"

#include "OrvaneCore/Recognition/SongRecognitionError.h"

#include "Support/CategoryLog.h"
#include "Support/AudioFixture.h"
#include "Support/RunTask.h"
#include "Support/SyntheticSong.h"
#include "Support/TempFolder.h"
#include "Support/TestMain.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QtTest>

using namespace TestSupport;

using OptionalDouble = std::optional<double>;
// QtTest keeps the values of a data column by metatype, so the optional needs this declaration
// before addColumn and QFETCH can use it.
Q_DECLARE_METATYPE(OptionalDouble)

namespace {

// A fixed capture time lets the tests compare matchedAt exactly.
const Timestamp capturedAt = Timestamp::fromReferenceSeconds(800000000);

// Answers with a result whose song position is 10 s (the song played at
// `speed`), or waits for cancel().
class FakeSignatureMatcher final : public ShazamSignatureMatching
{
public:
    // While true, match() stays pending until cancel() sets the event below.
    bool hold = false;
    double speed = 1.0;
    QList<AudioSignature> signatures;
    int cancels = 0;
    AsyncEvent cancelled;

    QCoro::Task<SongRecognitionResult> match(AudioSignature signature) override
    {
        // Recorded before the wait, so a test that polls the list knows the lookup is pending and
        // may be cancelled.
        signatures.append(signature);
        if (hold) {
            co_await cancelled.wait();
            // Reached after cancel() has set the event: a held lookup ends with an error and gives
            // no answer.
            throw SongRecognitionError::cancelled();
        }
        co_return answer(speed);
    }

    void cancel() override
    {
        ++cancels;
        cancelled.set();
    }

    // Builds two candidates at 10 s and 20 s. The second is copied from the first, speed included,
    // so the same correction has to leave them 10 s apart.
    static SongRecognitionResult answer(double speed)
    {
        SongRecognitionCandidate first;
        first.id = QStringLiteral("catalog:a::b");
        first.title = QStringLiteral("A");
        first.artist = QStringLiteral("B");
        first.matchOffset = 10;
        first.playbackSpeed = speed;
        first.source = QStringLiteral("Shazam");
        SongRecognitionCandidate other = first;
        other.id = QStringLiteral("catalog:c::d");
        other.matchOffset = 20;
        return first.recognitionResult({first, other});
    }
};

// Completion is set 6 s after the start of the capture, so a result stamped with the wrong one of
// the two times would fail the matchedAt checks. A window of nullopt leaves the signed length to
// the matcher.
StreamAudioSample sampleAt(const QString &path, bool hls, std::optional<double> window, double hlsOffset = 0)
{
    return StreamAudioSample{.fileURL = QUrl::fromLocalFile(path),
                             .isHLS = hls,
                             .hlsOffset = hlsOffset,
                             .capturedAt = capturedAt,
                             .captureCompletedAt = capturedAt.addingSeconds(6),
                             .maximumSignatureDuration = window};
}

} // namespace

class ShazamAudioMatcherTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<TempFolder> m_temp;
    // Made once the test runner has installed its own message handler.
    std::optional<TestSupport::CategoryLog> m_log;
    QStringList lines() const { return m_log->messages(QtInfoMsg); }
    std::shared_ptr<FakeSignatureMatcher> m_fake;
    // Counts how often the matcher asked for a catalogue lookup. Zero after a failed run means
    // that it ended before there was a signature to look up.
    int m_factoryCalls = 0;

    // The factory reads m_fake when it is called and shares ownership of it, so a test can set up
    // the fake before or after making the matcher and still inspect it afterwards.
    std::unique_ptr<ShazamAudioMatcher> makeMatcher()
    {
        return std::make_unique<ShazamAudioMatcher>(
                                                    [this] {
                                                        ++m_factoryCalls;
                                                        return m_fake;
                                                    });
    }

    // A piece of a synthetic song as a file of the given kind.
    QString audioFile(const QString &name, double seconds, int sampleRate = 44100, int channels = 1)
    {
        // The fixed seed makes the same song on every call, so files of different lengths or
        // formats hold the same material.
        const SyntheticSong song(7);
        std::vector<float> pcm = channels == 2 ? song.renderStereo(seconds) : song.renderMono(seconds);
        if (sampleRate != 44100) {
            // Render at 44.1 kHz and let ffmpeg resample on encoding.
            const QString source = m_temp->filePath(QStringLiteral("source-") + name + QStringLiteral(".wav"));
            AudioFixture::encode(pcm, 44100, channels, source);
            const QString path = m_temp->filePath(name);
            QProcess ffmpeg;
            // The -y option lets ffmpeg replace a file of the same name without asking, which
            // would otherwise block a run that has nobody to answer.
            ffmpeg.start(QStringLiteral("ffmpeg"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"),
                                                    QStringLiteral("-i"), source, QStringLiteral("-ar"),
                                                    QString::number(sampleRate), path});
            // A missing ffmpeg also ends here, as waitForFinished() returns false for a process
            // that did not start. Without the encoded file the test means nothing, so the whole
            // run is aborted.
            if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitCode() != 0)
                qFatal("ffmpeg failed: %s", ffmpeg.readAllStandardError().constData());
            QFile::remove(source);
            return path;
        }
        const QString path = m_temp->filePath(name);
        AudioFixture::encode(pcm, 44100, channels, path);
        return path;
    }

    QStringList extractedFiles() const
    {
        // The matcher writes what it unpacks to the temporary directory, which initTestCase()
        // points at this folder. An empty list after a run therefore means that it cleaned up.
        return QDir(m_temp->path()).entryList({QStringLiteral("orvane_extracted_audio_*")}, QDir::Files);
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_log.emplace("orvane.recognition");
        m_temp = std::make_unique<TempFolder>();
        // QDir::tempPath() follows TMPDIR on Unix. It is set before any matcher exists, so no
        // extracted file can land outside the folder that is searched.
        qputenv("TMPDIR", m_temp->path().toUtf8());
    }

    void init()
    {
        m_log->clear();
        m_fake = std::make_shared<FakeSignatureMatcher>();
        m_factoryCalls = 0;
    }

    void windowsAndOffsets_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<int>("sampleRate");
        QTest::addColumn<int>("channels");
        QTest::addColumn<bool>("hls");
        QTest::addColumn<OptionalDouble>("window");
        QTest::addColumn<double>("signedSeconds");
        QTest::addColumn<double>("speed");  // of the song on the station, as the catalogue found it
        QTest::addColumn<double>("offset"); // of the first candidate, 10 s before the corrections

        // The last 5 s of 7 s are signed, so 2 s are skipped: 10 - 2 for the skipped part - 0.5
        // for a direct stream gives 7.5.
        QTest::newRow("direct, no window: 5 s") << 7.0 << 44100 << 1 << false << OptionalDouble() << 5.0 << 1.0 << 7.5;
        QTest::newRow("48 kHz stereo") << 7.0 << 48000 << 2 << false << OptionalDouble() << 5.0 << 1.0 << 7.5;
        // 14 - 11.5 leaves 2.5 s skipped, and 10 - 2.5 - 0.5 gives 7.0.
        QTest::newRow("deep window") << 14.0 << 44100 << 1 << false << OptionalDouble(11.5) << 11.5 << 1.0 << 7.0;
        // The 2.5 skipped stream seconds hold 2.55 s of a song played 2 % fast,
        // the 0.5 s direct-stream correction 0.51 s.
        QTest::newRow("deep window, song 2 % fast") << 14.0 << 44100 << 1 << false << OptionalDouble(11.5) << 11.5 << 1.02
                                                    << 6.94;
        // An HLS sample adds its lead where a direct one subtracts 0.5 s: 10 - 3.5 skipped + 3.25
        // gives 9.75.
        QTest::newRow("HLS, no window: 11.5 s") << 15.0 << 44100 << 1 << true << OptionalDouble() << 11.5 << 1.0 << 9.75;
        // 3.5 s skipped and the 3.25 s lead, each 0.97 song seconds a second.
        QTest::newRow("HLS, song 3 % slow") << 15.0 << 44100 << 1 << true << OptionalDouble() << 11.5 << 0.97 << 9.7575;
        // The file is shorter than the window, so all 3 s are signed and nothing is skipped. Just
        // the direct correction at 1.02 remains: 10 - 0.51 gives 9.49.
        QTest::newRow("shorter than its window") << 3.0 << 44100 << 1 << false << OptionalDouble(5.0) << 3.0 << 1.02 << 9.49;
    }

    void windowsAndOffsets()
    {
        QFETCH(double, seconds);
        QFETCH(int, sampleRate);
        QFETCH(int, channels);
        QFETCH(bool, hls);
        QFETCH(OptionalDouble, window);
        QFETCH(double, signedSeconds);
        QFETCH(double, speed);
        QFETCH(double, offset);
        m_fake->speed = speed;
        const QString path = audioFile(QStringLiteral("sample.wav"), seconds, sampleRate, channels);
        const auto matcher = makeMatcher();

        // The HLS lead of 3.25 s is passed in the direct rows too, where the expected offsets show
        // that it must have no effect.
        const SongRecognitionResult result = runTask(matcher->match(sampleAt(path, hls, window, 3.25), {}));

        QCOMPARE(m_fake->signatures.size(), 1);
        // The signed length may be off by one sample at 44.1 kHz, plus a little for rounding.
        QVERIFY(std::abs(m_fake->signatures[0].duration() - signedSeconds) < 1.0 / 44100 + 1e-9);
        // Resampling to 48 kHz can change the length of the file slightly and with it the skipped
        // part, so that row gets a millisecond of room.
        const double tolerance = sampleRate == 44100 ? 1e-9 : 1e-3;
        QVERIFY2(std::abs(*result.matchOffset - offset) <= tolerance, qPrintable(QString::number(*result.matchOffset)));
        QVERIFY(std::abs(*result.recognitionCandidates[1].matchOffset - (offset + 10)) <= tolerance);
        // The corrected offset belongs to the start of the capture, so the time beside it must be
        // capturedAt and not the completion 6 s later.
        QCOMPARE(result.matchedAt, std::optional<Timestamp>(capturedAt));
        QCOMPARE(result.recognitionCandidates[0].matchedAt, std::optional<Timestamp>(capturedAt));
        // The sample file belongs to the caller: the matcher may delete what it unpacked, but not
        // its input.
        QVERIFY(QFileInfo::exists(path));
        QCOMPARE(lines().value(0), QStringLiteral("ShazamMatcher: 开始识别..."));
    }

    void transportStreamsAreUnpacked_data()
    {
        QTest::addColumn<QString>("name");
        // The two names differ in case alone, so the extension must be recognised in either
        // spelling.
        QTest::newRow("ts") << QStringLiteral("segment.ts");
        QTest::newRow("TS") << QStringLiteral("SEGMENT.TS");
    }

    void transportStreamsAreUnpacked()
    {
        QFETCH(QString, name);
        const QString encoded = audioFile(QStringLiteral("segment-source.ts"), 8.0);
        const QString path = m_temp->filePath(name);
        if (encoded != path)
            QVERIFY(QFile::rename(encoded, path));
        const auto matcher = makeMatcher();

        const SongRecognitionResult result = runTask(matcher->match(sampleAt(path, true, std::nullopt), {}));

        QCOMPARE(result.title, QStringLiteral("A"));
        QVERIFY(lines().contains(QStringLiteral("ShazamMatcher: 使用 TSUnpacker 手动解包 TS 文件...")));
        QVERIFY(!lines().filter(QStringLiteral("ShazamMatcher: 已保存解包 AAC 文件: ")).isEmpty());
        // The 8 s of audio in the transport stream were signed.
        const double signedSeconds = m_fake->signatures[0].duration();
        // No window is given, and 8 s is under the 11.5 s an HLS sample may use, so the whole
        // segment is signed. The 0.1 s of room is about four AAC frames of 1024 samples at 44.1
        // kHz.
        QVERIFY2(std::abs(signedSeconds - 8.0) < 0.1, qPrintable(QString::number(signedSeconds)));
        QVERIFY(extractedFiles().isEmpty());
        QVERIFY(QFileInfo::exists(path));
        // QFile::rename() does not overwrite. On a file system that ignores case both rows name
        // the same file, so one left behind would make the next rename fail.
        QFile::remove(path);
    }

    void transportStreamWithoutAudio()
    {
        // 100 bytes are less than one transport packet of 188, so there is nothing to unpack and
        // no file may be written.
        const QString path = m_temp->write(QStringLiteral("empty.ts"), QByteArray(100, '\x47'));
        const auto matcher = makeMatcher();
        QVERIFY_THROWS_EXCEPTION(OrvaneError, runTask(matcher->match(sampleAt(path, true, std::nullopt), {})));
        QVERIFY(lines().filter(QStringLiteral("已保存解包")).isEmpty());
        QVERIFY(extractedFiles().isEmpty());
        QVERIFY(QFileInfo::exists(path));
        QCOMPARE(m_factoryCalls, 0);
    }

    void unpackedFileGoesWhateverTheOutcome()
    {
        // Transport packets whose payload is no audio: something is unpacked,
        // the decoder refuses it, and the unpacked file is still removed.
        QByteArray packets;
        for (int i = 0; i < 40; ++i) {
            // Each packet starts with the sync byte 0x47 and has a header that announces payload
            // without an adaptation field. The other 184 bytes all hold the packet's index, which
            // is enough to unpack and not enough to decode.
            QByteArray packet(188, char(i));
            packet[0] = 0x47;
            packet[1] = 0x01;
            packet[2] = 0x00;
            packet[3] = 0x10;
            packets += packet;
        }
        const QString path = m_temp->write(QStringLiteral("junk.ts"), packets);
        const auto matcher = makeMatcher();
        QVERIFY_THROWS_EXCEPTION(OrvaneError, runTask(matcher->match(sampleAt(path, true, std::nullopt), {})));
        QVERIFY(!lines().filter(QStringLiteral("已保存解包")).isEmpty());
        QVERIFY(extractedFiles().isEmpty());
    }

    void cancelWhileTheCatalogueMatchIsPending()
    {
        const QString path = audioFile(QStringLiteral("pending.wav"), 6.0);
        m_fake->hold = true;
        const auto matcher = makeMatcher();
        auto task = matcher->match(sampleAt(path, false, 5.0), {});
        // The wait makes sure the signature has reached the fake. A cancel() before that would
        // take the path of the next test, where the fake is not told.
        QVERIFY(waitUntil([&] { return m_fake->signatures.size() == 1; }));
        matcher->cancel();
        QCOMPARE(m_fake->cancels, 1);
        try {
            runTask(std::move(task));
            QFAIL("no error");
        } catch (const SongRecognitionError &error) {
            QCOMPARE(error, SongRecognitionError::cancelled());
        }
    }

    void cancelWhileTheSignatureIsBuilt()
    {
        const QString path = audioFile(QStringLiteral("building.wav"), 6.0);
        const auto matcher = makeMatcher();
        auto task = matcher->match(sampleAt(path, false, 5.0), {});
        // Comes straight after match(), before the lookup exists. There is nothing to pass the
        // cancel to, so the matcher has to remember it and drop the answer that arrives later.
        matcher->cancel();
        try {
            runTask(std::move(task));
            QFAIL("no error");
        } catch (const SongRecognitionError &error) {
            QCOMPARE(error, SongRecognitionError::cancelled());
        }
        // The catalogue match still ran.
        QCOMPARE(m_factoryCalls, 1);
        QCOMPARE(m_fake->signatures.size(), 1);
        QCOMPARE(m_fake->cancels, 0);
    }

    void aNewerMatchSupersedesAnOlderOne()
    {
        const QString path = audioFile(QStringLiteral("twice.wav"), 6.0);
        const auto matcher = makeMatcher();
        auto older = matcher->match(sampleAt(path, false, 5.0), {});
        auto newer = matcher->match(sampleAt(path, false, 5.0), {});
        // Starting the second match on the same matcher makes the first one obsolete: it ends with
        // an error, although the fake answers both, and the newer one is unaffected.
        QVERIFY_THROWS_EXCEPTION(SongRecognitionError, runTask(std::move(older)));
        QCOMPARE(runTask(std::move(newer)).title, QStringLiteral("A"));
    }

    void cancelledTaskBeforeTheSignature()
    {
        const QString path = audioFile(QStringLiteral("cancelled.wav"), 6.0);
        const auto matcher = makeMatcher();
        CancellationToken token;
        // The token is cancelled before match() is called. That ends in CancellationError, unlike
        // cancel() on the matcher, which ends in SongRecognitionError.
        token.cancel();
        QVERIFY_THROWS_EXCEPTION(CancellationError, runTask(matcher->match(sampleAt(path, false, 5.0), token)));
        QCOMPARE(m_factoryCalls, 0);
    }

    void unreadableFile()
    {
        // The name promises MP3, but the content is one repeated byte that the decoder rejects, so
        // the run fails before a lookup is made.
        const QString path = m_temp->write(QStringLiteral("noise.mp3"), QByteArray(3000, '\x13'));
        const auto matcher = makeMatcher();
        QVERIFY_THROWS_EXCEPTION(OrvaneError, runTask(matcher->match(sampleAt(path, false, 5.0), {})));
        QCOMPARE(m_factoryCalls, 0);
    }
};

ORVANE_TEST_GUILESS_MAIN(ShazamAudioMatcherTest)
#include "tst_shazamaudiomatcher.moc"
