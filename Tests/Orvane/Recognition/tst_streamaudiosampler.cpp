/*
 * Drives StreamAudioSampler against HTTP servers run by the tests themselves and checks the
 * resulting sample files, errors, log lines and requests. A scripted timer takes the place of real
 * waiting: a capture stage ends once the bytes received, or the end of the reader, satisfy a
 * condition set by the test. A test sets up a server and its conditions, builds a sampler around
 * the shared timer, then either takes one sample or drains a whole sequence into a list plus a
 * final error. The temporary folder and the log are shared by the tests and emptied before each
 * run, so conditions must be set and the sampler built anew in each test before a capture starts.
 */
#include "Recognition/AutoRecognitionAudioResources.h"
#include "Recognition/CaptureTimer.h"
#include "Recognition/StreamAudioSampler.h"
#include "Recognition/StreamConnectionError.h"

#include "OrvaneCore/Recognition/SongRecognitionError.h"
#include "OrvaneCore/Support/Async.h"

#include "Support/CategoryLog.h"
#include "Support/FakeHttpServer.h"
#include "Support/RawHttpPeer.h"
#include "Support/RunTask.h"
#include "Support/TempFolder.h"
#include "Support/TestMain.h"

#include <QDir>
#include <QFile>
#include <QtTest>

using namespace TestSupport;
using namespace std::chrono_literals;

namespace {

// Ends each capture stage when the stream reached the point the test names;
// a stage without a condition ends only by cancellation.
class ScriptedCaptureTimer final : public CaptureTimer
{
public:
    using Condition = std::function<bool(const CaptureProgress &)>;
    // Matched to waits by position: the first wait uses entry 0, the second entry 1.
    QList<Condition> conditions;
    // Holds the durations asked for, in call order. Its length is also the index of the next
    // condition, so a timer that has already served one capture would start the next one at a
    // later entry.
    QList<std::chrono::milliseconds> requested;

    QCoro::Task<void> wait(std::chrono::milliseconds duration, CaptureProgress progress, CancellationToken token) override
    {
        // The lookup has to come before the append below. On the first wait the size is 0 and
        // picks entry 0; appending first would skip that entry.
        const Condition condition = requested.size() < conditions.size() ? conditions[requested.size()] : Condition();
        requested.append(duration);
        // The condition is tested before the first sleep, so one that already holds ends the stage
        // without delay. The same progress object is asked again every 2 ms and has to reflect
        // bytes that arrived meanwhile. The loop never looks at the token itself; leaving it on
        // cancellation relies on cancellableSleep throwing.
        while (!(condition && condition(progress)))
            co_await cancellableSleep(2ms, token);
    }
};

// Compares with >= because bytes arrive in pieces and the count can jump past the exact figure
// between two polls. More bytes may also arrive before the snapshot, so tests on an endless stream
// check a range and not one size.
ScriptedCaptureTimer::Condition afterBytes(qint64 bytes)
{
    return [bytes](const CaptureProgress &progress) { return progress.bodyBytes() >= bytes; };
}

// Holds when the reader has ended for whatever reason: a complete body, a refused connection or a
// spent budget.
ScriptedCaptureTimer::Condition afterReaderStopped()
{
    return [](const CaptureProgress &progress) { return progress.readerStopped(); };
}

// Keeps both parts because a sequence can hand out a sample first and fail afterwards.
struct Collected
{
    QList<StreamAudioSample> samples;
    std::exception_ptr error;
};

// Drains the sequence until it yields an empty optional or throws. The sequence is taken by value,
// so it lives as long as this coroutine does and is not destroyed, which would cancel the capture,
// while samples are still expected.
QCoro::Task<Collected> collect(StreamAudioSampleSequence sequence)
{
    Collected collected;
    const CancellationToken uncancelled;
    try {
        while (auto sample = co_await sequence.next(uncancelled))
            collected.samples.append(*sample);
    } catch (...) {
        // Stored and not rethrown, so the samples gathered before the failure stay available to
        // the test.
        collected.error = std::current_exception();
    }
    co_return collected;
}

// Fills the array from a linear congruential generator, so equal arguments give equal bytes. The
// size does not enter the state, which makes a shorter pattern a prefix of a longer one with the
// same seed. Different seeds let a test notice segments that were swapped or repeated.
QByteArray pattern(qsizetype size, int seed = 1)
{
    QByteArray bytes(size, Qt::Uninitialized);
    quint32 state = quint32(seed) * 2654435761u;
    for (qsizetype i = 0; i < size; ++i) {
        state = state * 1664525u + 1013904223u;
        // Takes the top byte because the low bits of a generator modulo 2^32 repeat after very
        // short periods.
        bytes[i] = char(state >> 24);
    }
    return bytes;
}

// A file that can't be opened reads as empty, so a missing file shows up as a size or content
// mismatch. An empty result would still pass a check for a multiple of 4,096, so such checks need
// a lower bound beside them.
QByteArray readFile(const StreamAudioSample &sample)
{
    QFile file(sample.filePath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// An ADTS frame of `length` bytes.
QByteArray adtsFrame(int length)
{
    // Needs a length from 6, since bytes up to index 5 are written, to 8191, the most the 13-bit
    // length field can hold. The length is also the seed, so frames of different lengths differ in
    // content.
    QByteArray bytes = pattern(length, length);
    // These two bytes carry the 12-bit sync word 0xFFF, followed by the flags for MPEG-4 without a
    // checksum.
    bytes[0] = char(0xFF);
    bytes[1] = char(0xF1);
    // The frame length is spread over three bytes: 2 high bits here, 8 in the next and 3 low bits
    // in the last. For 300 that gives 0x80, then 300 >> 3 = 37 (0x25), then (4 << 5) | 0x1F =
    // 0x9F; read back, 37 * 8 + 4 = 300.
    bytes[3] = char(0x80 | ((length >> 11) & 0x03));
    bytes[4] = char((length >> 3) & 0xFF);
    bytes[5] = char(((length & 0x07) << 5) | 0x1F);
    return bytes;
}

// Listening on port 0 makes the system choose a free port. It must be read before close(), because
// a server that isn't listening reports 0. With the listener gone, connecting to the port is
// refused.
quint16 unusedPort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    const quint16 port = server.serverPort();
    server.close();
    return port;
}

// Unpacks a stored exception as the expected type, returning a copy so the test can compare its
// details. Another standard exception aborts the whole test program with its message, not just the
// current test.
template<typename Error>
Error errorOf(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const Error &expected) {
        return expected;
    } catch (const std::exception &other) {
        qFatal("unexpected error: %s", other.what());
    }
    qFatal("no error");
}

FakeResponse playlist(const QString &text, int status = 200)
{
    return FakeResponse::text(text.toUtf8(), status, "application/vnd.apple.mpegurl");
}

FakeResponse segment(const QByteArray &bytes)
{
    return FakeResponse::text(bytes, 200, "video/mp2t");
}

// Builds a playlist without #EXT-X-ENDLIST, which in HLS means a live one that may still grow. The
// target duration is cut to a whole number while each #EXTINF keeps the value as given. The URI is
// filled in last, so percent signs inside it are not taken for placeholders.
QString mediaPlaylist(const QStringList &uris, double duration)
{
    QString text = QStringLiteral("#EXTM3U\n#EXT-X-TARGETDURATION:%1\n").arg(int(duration));
    for (const QString &uri : uris)
        text += QStringLiteral("#EXTINF:%1,\n%2\n").arg(duration).arg(uri);
    return text;
}

} // namespace

class StreamAudioSamplerTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<TempFolder> m_temp;
    // Made once the test runner has installed its own message handler.
    std::optional<TestSupport::CategoryLog> m_log;
    // Info messages only; a line logged at another level is not found by the checks built on this.
    QStringList lines() const { return m_log->messages(QtInfoMsg); }
    // Shared with the sampler, so a test can read the requested durations after the capture.
    // Replacing it has no effect on a sampler that was already made.
    std::shared_ptr<ScriptedCaptureTimer> m_timer;

    std::unique_ptr<StreamAudioSampler> makeSampler()
    {
        return std::make_unique<StreamAudioSampler>(m_timer);
    }

    // Looks only at the top level of the temporary folder. Samples of an automatic run go into a
    // subfolder and are not listed, which lets those tests prove that nothing was written here.
    QStringList tempSampleFiles() const
    {
        return QDir(m_temp->path()).entryList({QStringLiteral("orvane_stream_sample_*")}, QDir::Files);
    }

    // Matches a whole line; tests that know only part of a line filter the list instead.
    bool logged(const QString &line) const { return lines().contains(line); }

private Q_SLOTS:
    // Points TMPDIR at the test's own folder before any sampler runs. The comparison confirms that
    // Qt really uses it; otherwise the checks for leftover files would look in the wrong place.
    void initTestCase()
    {
        m_log.emplace("orvane.recognition");
        m_temp = std::make_unique<TempFolder>();
        qputenv("TMPDIR", m_temp->path().toUtf8());
        QCOMPARE(QDir::tempPath(), m_temp->path());
    }

    // Qt Test calls this before every test function and every data row. Without the cleanup, a
    // sample left by an earlier row would break the checks for no leftover files, and old log
    // lines could satisfy later ones. Subfolders stay, as only files are listed.
    void init()
    {
        m_log->clear();
        m_timer = std::make_shared<ScriptedCaptureTimer>();
        for (const QString &name : QDir(m_temp->path()).entryList(QDir::Files))
            QFile::remove(m_temp->filePath(name));
    }

    // The marker counts anywhere in the URL and in either case: path, query or host. The last row
    // shows that "m3u" without the 8 is not enough.
    void isHLSStream_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("hls");
        QTest::newRow("path") << QStringLiteral("https://a.example/live/index.m3u8") << true;
        QTest::newRow("upper-case query") << QStringLiteral("http://a.example/play?format=M3U8") << true;
        QTest::newRow("host") << QStringLiteral("http://m3u8.example/stream") << true;
        QTest::newRow("direct") << QStringLiteral("http://a.example/live.mp3") << false;
        QTest::newRow("m3u playlist") << QStringLiteral("http://a.example/list.m3u") << false;
    }

    void isHLSStream()
    {
        QFETCH(QString, url);
        QFETCH(bool, hls);
        QCOMPARE(StreamAudioSampler::isHLSStream(QUrl(url)), hls);
    }

    // Snapshots take whole 4,096-byte chunks, and the capture stops exactly
    // at its cap, whatever piece sizes arrive; SHOUTcast's status line works.
    void recognitionSamplesTakeWholeChunksUpToTheCap_data()
    {
        // Sizes 7 and 1000 don't divide 4,096, so chunks must be put together across pieces; 4097
        // overshoots a chunk by one byte; 65536 holds exactly 16 chunks. Neither head gives a
        // Content-Length, so the body has no announced end.
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<int>("pieceSize");
        const QByteArray icy = "ICY 200 OK\r\nicy-name: Test FM\r\ncontent-type: audio/mpeg\r\nicy-br: 128\r\n\r\n";
        const QByteArray http10 = "HTTP/1.0 200 OK\r\nContent-Type: audio/mpeg\r\n\r\n";
        QTest::newRow("ICY, 7-byte pieces") << icy << 7;
        QTest::newRow("ICY, 1000-byte pieces") << icy << 1000;
        QTest::newRow("HTTP/1.0, 4097-byte pieces") << http10 << 4097;
        QTest::newRow("HTTP/1.0, 65536-byte pieces") << http10 << 65536;
    }

    void recognitionSamplesTakeWholeChunksUpToTheCap()
    {
        QFETCH(QByteArray, head);
        QFETCH(int, pieceSize);
        RawHttpPeer peer;
        peer.head = head;
        // The peer repeats these 100,000 bytes without end, so two copies cover the 196,608-byte
        // cap.
        peer.body = pattern(100000);
        peer.pieceSize = pieceSize;
        peer.endless = true;
        // Only the first stage has a condition. The second can therefore end only when the sampler
        // cancels the wait on reaching its cap; if it didn't, this test would hang.
        m_timer->conditions = {afterBytes(10000)};
        const auto sampler = makeSampler();

        const Collected collected = runTask(collect(sampler->recognitionSamples(peer.url(QStringLiteral("/live")), {})));

        QVERIFY(!collected.error);
        QCOMPARE(collected.samples.size(), 2);
        const StreamAudioSample &first = collected.samples[0];
        const StreamAudioSample &second = collected.samples[1];
        const QByteArray firstBytes = readFile(first);
        const QByteArray secondBytes = readFile(second);
        QCOMPARE(firstBytes.size() % 4096, 0);
        // 10,000 bytes contain two whole chunks, 8,192 bytes. More may have arrived by the time of
        // the snapshot, so this is a lower bound.
        QVERIFY(firstBytes.size() >= 8192);
        // 48 chunks of 4,096 bytes.
        QCOMPARE(secondBytes.size(), 196608);
        // The second sample covers the stream from its beginning again, not just what followed the
        // first. That is also why both carry the same capture time below.
        QVERIFY(secondBytes.startsWith(firstBytes));
        QCOMPARE(secondBytes, (peer.body + peer.body).left(196608));
        QVERIFY(first.filePath().endsWith(u".mp3"));
        QVERIFY(QFileInfo(first.filePath()).fileName().startsWith(u"orvane_stream_sample_"));
        QCOMPARE(first.maximumSignatureDuration, std::optional<double>(5.0));
        QCOMPARE(second.maximumSignatureDuration, std::optional<double>(11.5));
        QVERIFY(!first.isHLS && !second.isHLS);
        QCOMPARE(first.capturedAt, second.capturedAt);
        // The second stage asks only for the remaining 10 s, which is why its log line speaks of
        // 15.0 s in total.
        QCOMPARE(m_timer->requested, (QList<std::chrono::milliseconds>{5000ms, 10000ms}));
        QVERIFY(logged(QStringLiteral("StreamSampler: 检测到流格式: audio/mpeg")));
        QVERIFY(logged(QStringLiteral("StreamSampler: 将使用文件后缀: .mp3")));
        QVERIFY(logged(QStringLiteral("StreamSampler: 达到直接流采样时间限制 (5.0s)")));
        // The cap ended the second stage, so its time limit must not be reported.
        QVERIFY(!logged(QStringLiteral("StreamSampler: 达到直接流采样时间限制 (15.0s)")));
        QCOMPARE(lines().filter(QStringLiteral("采集完成")).size(), 2);
        QVERIFY(lines().contains(QStringLiteral("StreamSampler: 采集完成 (Total: 196608 bytes, 文件: %1)")
                                     .arg(QFileInfo(second.filePath()).fileName())));
        const QByteArray request = peer.requestHeads().value(0);
        QVERIFY2(request.startsWith("GET /live HTTP/1.1\r\n"), request.constData());
        QVERIFY(request.contains("\r\nAccept: audio/*\r\n"));
        // The peer would send for ever, so a closed connection shows that the sampler itself hung
        // up at the cap.
        QVERIFY(waitUntil([&] { return peer.clientClosed(); }));
    }

    void slowStreamEndsSecondStageByTimer()
    {
        FakeHttpServer server;
        server.route("GET", QStringLiteral("/slow"), FakeResponse::endless(pattern(8000), 64000));
        // The second stage ends at 30,000 bytes, well below the cap, so here the timer and not the
        // size finishes the capture.
        m_timer->conditions = {afterBytes(5000), afterBytes(30000)};
        const auto sampler = makeSampler();

        const Collected collected = runTask(collect(sampler->recognitionSamples(server.url(QStringLiteral("/slow")), {})));

        QVERIFY(!collected.error);
        QCOMPARE(collected.samples.size(), 2);
        const qsizetype size = readFile(collected.samples[1]).size();
        QCOMPARE(size % 4096, 0);
        // 30,000 bytes hold seven whole chunks, 7 * 4,096 = 28,672. The upper bound shows that the
        // cap played no part.
        QVERIFY(size >= 28672 && size < 196608);
        QVERIFY(logged(QStringLiteral("StreamSampler: 达到直接流采样时间限制 (15.0s)")));
        QVERIFY(waitUntil([&] { return !server.closures().isEmpty(); }));
    }

    // 4,095 bytes of a body that stays open never make a chunk.
    void openBodyBelowOneChunkGivesNothing()
    {
        RawHttpPeer peer;
        peer.head = "HTTP/1.1 200 OK\r\nContent-Type: audio/mpeg\r\n\r\n";
        peer.body = pattern(4095);
        // Both stages wait until all 4,095 bytes are in, so the empty result can't be blamed on
        // data that was still on its way.
        m_timer->conditions = {afterBytes(4095), afterBytes(4095)};
        const auto sampler = makeSampler();

        const Collected collected = runTask(collect(sampler->recognitionSamples(peer.url(QStringLiteral("/")), {})));

        QVERIFY(collected.samples.isEmpty());
        QCOMPARE(errorOf<SongRecognitionError>(collected.error), SongRecognitionError::noSampleData());
        // One line per stage, each reporting 0 bytes: while the body is open, an unfinished chunk
        // isn't counted.
        QCOMPARE(lines().filter(QStringLiteral("Not enough data received (0 bytes)")).size(), 2);
        QVERIFY(logged(QStringLiteral("StreamSampler: 数据不足以识别")));
        QVERIFY(tempSampleFiles().isEmpty());
    }

    // The limit is exclusive: 1,000 bytes are too few and 1,001 are enough. Unlike an open body,
    // one that has ended contributes its unfinished last chunk too.
    void shortBodies_data()
    {
        QTest::addColumn<int>("size");
        QTest::newRow("1000 bytes: nothing") << 1000;
        QTest::newRow("1001 bytes: both samples") << 1001;
        QTest::newRow("6000 bytes: both samples") << 6000;
    }

    void shortBodies()
    {
        QFETCH(int, size);
        FakeHttpServer server;
        const QByteArray body = pattern(size);
        server.route("GET", QStringLiteral("/short.mp3"), FakeResponse::text(body, 200, "audio/mpeg"));
        // The second stage gets no condition, so the run can finish only if the sampler doesn't
        // sit out that wait once the reader has stopped.
        m_timer->conditions = {afterReaderStopped()};
        const auto sampler = makeSampler();

        const Collected collected = runTask(collect(sampler->recognitionSamples(server.url(QStringLiteral("/short.mp3")), {})));

        if (size <= 1000) {
            QVERIFY(collected.samples.isEmpty());
            QCOMPARE(errorOf<SongRecognitionError>(collected.error), SongRecognitionError::noSampleData());
            // The fixed 1000 fits because that is the one row to come through this branch.
            QCOMPARE(lines().filter(QStringLiteral("StreamSampler: Not enough data received (1000 bytes)")).size(), 2);
            return;
        }
        QVERIFY(!collected.error);
        QCOMPARE(collected.samples.size(), 2);
        QCOMPARE(readFile(collected.samples[0]), body);
        // With 6,000 bytes this is one chunk of 4,096 and a tail of 1,904. Both samples hold the
        // full body, since it was complete before the first stage ended.
        QCOMPARE(readFile(collected.samples[1]), body);
    }

    void singleSample_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("endless");
        QTest::addColumn<int>("expected"); // 0: no sample
        QTest::newRow("1000 bytes") << 1000 << false << 0;
        // The cap for a single sample is 120 chunks of 4,096 bytes, two and a half times that of a
        // sequence.
        QTest::newRow("1001 bytes") << 1001 << false << 1001;
        // Long enough for the 15 s upload of recognition by sung lyrics.
        QTest::newRow("endless: the cap") << 30000 << true << 491520;
    }

    void singleSample()
    {
        QFETCH(int, size);
        QFETCH(bool, endless);
        QFETCH(int, expected);
        FakeHttpServer server;
        const QByteArray body = pattern(size);
        server.route("GET", QStringLiteral("/s"),
                     endless ? FakeResponse::endless(body, 2000000) : FakeResponse::text(body, 200, "audio/mpeg"));
        // No conditions are set, so the single wait ends only by cancellation, either at the end
        // of the body or at the cap.
        const auto sampler = makeSampler();

        try {
            const StreamAudioSample sample = runTask(sampler->sampleStream(server.url(QStringLiteral("/s")), {}));
            // Fails the row that expects no sample, should one be returned after all.
            QVERIFY(expected > 0);
            QCOMPARE(readFile(sample).size(), expected);
            // 17 copies of 30,000 bytes make 510,000 and cover the cap; 16 would give 480,000 and
            // fall short.
            QCOMPARE(readFile(sample), endless ? (body.repeated(17)).left(expected) : body);
            QCOMPARE(sample.maximumSignatureDuration, std::optional<double>(5.0));
            QCOMPARE(lines().value(0), QStringLiteral("StreamSampler: 开始采集音频..."));
            QCOMPARE(lines().value(1), QStringLiteral("StreamSampler: 直接流，使用标准下载..."));
        } catch (const SongRecognitionError &error) {
            QCOMPARE(expected, 0);
            QCOMPARE(error, SongRecognitionError::noSampleData());
            QVERIFY(logged(QStringLiteral("StreamSampler: Not enough data received (%1 bytes)").arg(size)));
        }
        // Checked on both paths: a single sample is one stage of 15 s, even if the body ends early
        // or is too short.
        QCOMPARE(m_timer->requested, (QList<std::chrono::milliseconds>{15000ms}));
    }

    // A missing type and an unspecific one both fall back to mp3. Parameters after the semicolon
    // don't disturb the match.
    void fileExtensions_data()
    {
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QString>("extension");
        QTest::newRow("none") << QByteArray() << QStringLiteral("mp3");
        QTest::newRow("aacp") << QByteArray("audio/aacp") << QStringLiteral("aac");
        QTest::newRow("mp4") << QByteArray("audio/mp4") << QStringLiteral("m4a");
        QTest::newRow("x-m4a") << QByteArray("audio/x-m4a; charset=binary") << QStringLiteral("m4a");
        QTest::newRow("ogg") << QByteArray("application/ogg") << QStringLiteral("ogg");
        QTest::newRow("octet-stream") << QByteArray("application/octet-stream") << QStringLiteral("mp3");
    }

    void fileExtensions()
    {
        QFETCH(QByteArray, contentType);
        QFETCH(QString, extension);
        // AAC joined in the middle of a frame: the partial frame goes.
        QByteArray frames;
        // Each frame is a byte longer than the last, so the next sync word can't be found by a
        // constant step, only through the length field.
        for (int i = 0; i < 12; ++i)
            frames += adtsFrame(300 + i);
        const QByteArray body = QByteArray("\x01\x02\x03", 3) + frames;
        RawHttpPeer peer;
        // The Content-Length lets the body end on an open connection. At 3,669 bytes it is shorter
        // than one chunk, so it would yield nothing without that end.
        peer.head = "HTTP/1.1 200 OK\r\n" + (contentType.isEmpty() ? QByteArray() : "Content-Type: " + contentType + "\r\n")
                    + "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n";
        peer.body = body;
        const auto sampler = makeSampler();

        const StreamAudioSample sample = runTask(sampler->sampleStream(peer.url(QStringLiteral("/x")), {}));

        QCOMPARE(QFileInfo(sample.filePath()).suffix(), extension);
        // Trimming depends on the extension: the same bytes are kept untouched when the type says
        // anything but AAC.
        QCOMPARE(readFile(sample), extension == u"aac" ? frames : body);
        QCOMPARE(logged(QStringLiteral("StreamSampler: 发现 AAC 同步字于 3，跳过开头残缺数据")), extension == u"aac");
    }

    void unwritableSampleFile()
    {
        FakeHttpServer server;
        server.route("GET", QStringLiteral("/s"), FakeResponse::text(pattern(3000), 200, "audio/mpeg"));
        const auto sampler = makeSampler();
        // A temporary "folder" that is a file: nothing can be written under it.
        const QString blocker = m_temp->write(QStringLiteral("not-a-folder"), "x");
        // Set after the blocking file is written and before the capture, because the sampler has
        // to meet the bad folder when it saves.
        qputenv("TMPDIR", blocker.toUtf8());
        std::optional<SongRecognitionError> failure;
        try {
            runTask(sampler->sampleStream(server.url(QStringLiteral("/s")), {}));
        } catch (const SongRecognitionError &error) {
            failure = error;
        }
        // Restored before any check, since a failing QVERIFY or QCOMPARE returns from the function
        // at once and would leave later tests with an unusable folder.
        qputenv("TMPDIR", m_temp->path().toUtf8());

        QVERIFY(failure);
        QCOMPARE(failure->kind(), SongRecognitionError::Kind::samplingFailed);
        // The payload is the reason reported for the failed write and can differ between systems,
        // so the checks below build their text from it instead of fixed words.
        QVERIFY(!failure->payload().isEmpty());
        QCOMPARE(failure->description(), QStringLiteral("音频采集失败：") + failure->payload());
        QVERIFY(logged(QStringLiteral("StreamSampler: 保存文件失败 - ") + failure->payload()));
        QVERIFY(lines().filter(QStringLiteral("采集完成")).isEmpty());
    }

    void deadPort()
    {
        const QUrl url(QStringLiteral("http://127.0.0.1:%1/live").arg(unusedPort()));
        const auto sampler = makeSampler();
        try {
            runTask(sampler->sampleStream(url, {}));
            QFAIL("no error");
        } catch (const StreamConnectionError &error) {
            QCOMPARE(error.kind(), StreamConnectionError::Kind::connectionRefused);
        }
        QVERIFY(logged(QStringLiteral("StreamSampler: Error - 未能连接到服务器")));

        // The sequence hears of it after its first stage.
        m_log->clear();
        // A fresh timer, because a wait recorded by the first capture would move the index past
        // the only condition. The sampler has to be made after this swap to receive it.
        m_timer = std::make_shared<ScriptedCaptureTimer>();
        m_timer->conditions = {afterReaderStopped()};
        const auto sequenceSampler = makeSampler();
        const Collected collected = runTask(collect(sequenceSampler->recognitionSamples(url, {})));
        QVERIFY(collected.samples.isEmpty());
        // The connection error wins over the plain "no data" error, although the stage found no
        // data as well.
        QCOMPARE(errorOf<StreamConnectionError>(collected.error).kind(), StreamConnectionError::Kind::connectionRefused);
        // The full list pins the order and the count: the failure is logged as it happens, before
        // the stage ends, and a single "Not enough data" line shows that no second stage followed.
        const QStringList expected{
            QStringLiteral("StreamSampler: 开始采集音频..."),
            QStringLiteral("StreamSampler: 直接流，使用标准下载..."),
            QStringLiteral("StreamSampler: Error - 未能连接到服务器"),
            QStringLiteral("StreamSampler: 达到直接流采样时间限制 (5.0s)"),
            QStringLiteral("StreamSampler: Not enough data received (0 bytes)"),
            QStringLiteral("StreamSampler: 数据不足以识别"),
        };
        QCOMPARE(lines(), expected);
    }

    // A relative target is resolved against the request URL. A redirect that leaves HTTP for
    // another scheme is refused, so a server can't direct the sampler to a local file.
    void redirects_data()
    {
        QTest::addColumn<QByteArray>("location");
        QTest::addColumn<bool>("followed");
        QTest::newRow("relative http") << QByteArray("/stream/real") << true;
        QTest::newRow("file") << QByteArray("file:///etc/passwd") << false;
        QTest::newRow("ftp") << QByteArray("ftp://127.0.0.1/x.mp3") << false;
    }

    void redirects()
    {
        QFETCH(QByteArray, location);
        QFETCH(bool, followed);
        FakeHttpServer server;
        FakeResponse moved = FakeResponse::text("moved", 302);
        moved.headers = {{"Location", location}};
        server.route("GET", QStringLiteral("/stream"), moved);
        const QByteArray body = pattern(5000);
        server.route("GET", QStringLiteral("/stream/real"), FakeResponse::text(body, 200, "audio/mpeg"));
        const auto sampler = makeSampler();
        try {
            const StreamAudioSample sample = runTask(sampler->sampleStream(server.url(QStringLiteral("/stream")), {}));
            QVERIFY(followed);
            QCOMPARE(readFile(sample), body);
        } catch (const StreamConnectionError &error) {
            QVERIFY(!followed);
            // Rejected as an unsupported URL, the same kind for both schemes, and no sample comes
            // back.
            QCOMPARE(error.kind(), StreamConnectionError::Kind::unsupportedURL);
        }
    }

    void failureAfterFirstSampleKeepsIt()
    {
        RawHttpPeer peer;
        // Announces far more than the 50,000 bytes sent, so closing the connection counts as a
        // broken transfer and not as the end of the body.
        peer.head = "HTTP/1.1 200 OK\r\nContent-Type: audio/mpeg\r\nContent-Length: 1000000\r\n\r\n";
        peer.body = pattern(50000);
        // This condition also acts: as soon as all 50,000 bytes are in, it drops the connection
        // and ends the first stage. That places the failure right between the two samples.
        m_timer->conditions = {[&peer](const CaptureProgress &progress) {
            if (progress.bodyBytes() < 50000)
                return false;
            peer.dropConnections();
            return true;
        }};
        const auto sampler = makeSampler();

        const Collected collected = runTask(collect(sampler->recognitionSamples(peer.url(QStringLiteral("/")), {})));

        QCOMPARE(collected.samples.size(), 1);
        // 12 whole chunks. The remaining 848 bytes are left out, because a broken body, unlike a
        // finished one, doesn't deliver its tail.
        QCOMPARE(readFile(collected.samples[0]), peer.body.left(49152));
        QCOMPARE(errorOf<StreamConnectionError>(collected.error).kind(), StreamConnectionError::Kind::connectionLost);
    }

    void droppingTheSequenceCancelsTheCapture()
    {
        FakeHttpServer server;
        server.route("GET", QStringLiteral("/live"), FakeResponse::endless(pattern(4000), 20000));
        const auto sampler = makeSampler();
        {
            // The capture starts with this call and not with the first next(): the log line
            // awaited below appears although nobody has asked for a sample.
            StreamAudioSampleSequence sequence = sampler->recognitionSamples(server.url(QStringLiteral("/live")), {});
            // Waits until the response head has been handled, so that a connection exists when the
            // sequence is destroyed at the end of this block.
            QVERIFY(waitUntil([&] { return !lines().filter(QStringLiteral("将使用文件后缀")).isEmpty(); }));
        }
        // Destroying the sequence is enough to make the sampler close the endless connection.
        QVERIFY(waitUntil([&] { return !server.closures().isEmpty(); }));

        // A capture cancelled from the consumer's side ends without an error.
        StreamAudioSampleSequence sequence = sampler->recognitionSamples(server.url(QStringLiteral("/live")), {});
        sequence.cancel();
        const CancellationToken uncancelled;
        // An empty optional is also how a normal sequence ends, so the consumer needs no special
        // handling after its own cancel.
        QCOMPARE(runTask(sequence.next(uncancelled)), std::optional<StreamAudioSample>());
        QVERIFY(tempSampleFiles().isEmpty());
    }

    void automaticRunChargesItsBudget()
    {
        RawHttpPeer peer;
        peer.head = "HTTP/1.0 200 OK\r\nContent-Type: audio/mpeg\r\n\r\n";
        peer.body = pattern(70000);
        peer.endless = true;
        const QString root = m_temp->filePath(QStringLiteral("auto"));
        auto resources = std::make_shared<AutoRecognitionAudioResources>(root);
        // Leaves room for exactly one chunk of 4,096 bytes. The second chunk goes over the budget.
        resources->consume(AutoRecognitionAudioResources::downloadBudget - 4096);
        // The stream is endless, so only the failed charge for the second chunk can stop the
        // reader and satisfy this.
        m_timer->conditions = {afterReaderStopped()};
        const auto sampler = makeSampler();

        const Collected collected =
            runTask(collect(sampler->recognitionSamples(peer.url(QStringLiteral("/")), AutoRecognitionAudioContext{resources})));

        // The chunk that was paid for still becomes a sample; the budget error comes after it.
        QCOMPARE(collected.samples.size(), 1);
        QCOMPARE(QFileInfo(collected.samples[0].filePath()).absolutePath(), resources->directory());
        QCOMPARE(readFile(collected.samples[0]), peer.body.left(4096));
        QCOMPARE(errorOf<AudioBudgetError>(collected.error).kind(), AudioBudgetError::Kind::fileReadTooLarge);
        QVERIFY(tempSampleFiles().isEmpty());
        // An automatic run doesn't log the completion line that an ordinary capture writes for
        // each sample.
        QVERIFY(lines().filter(QStringLiteral("采集完成")).isEmpty());
    }

    void hlsMasterRedirectAndPlan()
    {
        FakeHttpServer server;
        FakeResponse moved = FakeResponse::text("", 302);
        // The redirect moves the playlist into /edge/. Relative addresses have to be resolved
        // against this final URL, or the variant and its segments would be looked for in the wrong
        // folder.
        moved.headers = {{"Location", server.url(QStringLiteral("/edge/master.m3u8")).toEncoded()}};
        server.route("GET", QStringLiteral("/radio.m3u8"), moved);
        server.route("GET", QStringLiteral("/edge/master.m3u8"),
                     playlist(QStringLiteral("#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=64000\nvariant/chunks.m3u8?s=1\n"
                                             "#EXT-X-STREAM-INF:BANDWIDTH=128000\nother/chunks.m3u8?s=1\n")));
        QStringList uris;
        QList<QByteArray> segments;
        for (int i = 0; i < 6; ++i) {
            uris.append(QStringLiteral("seg%1.ts").arg(i));
            segments.append(pattern(1200, 10 + i));
            server.route("GET", QStringLiteral("/edge/variant/seg%1.ts").arg(i), segment(segments.last()));
        }
        // Segments are resolved against the nested playlist's own address, hence the routes under
        // /edge/variant/.
        server.route("GET", QStringLiteral("/edge/variant/chunks.m3u8"), playlist(mediaPlaylist(uris, 2)));
        const auto sampler = makeSampler();

        const Collected collected = runTask(collect(sampler->recognitionSamples(server.url(QStringLiteral("/radio.m3u8")), {})));

        QVERIFY(!collected.error);
        // An HLS stream yields one sample where a direct stream yields up to two.
        QCOMPARE(collected.samples.size(), 1);
        const StreamAudioSample sample = collected.samples[0];
        QVERIFY(sample.isHLS);
        QCOMPARE(sample.hlsOffset, 3.0);
        QCOMPARE(sample.maximumSignatureDuration, std::optional<double>());
        QCOMPARE(QFileInfo(sample.filePath()).suffix(), QStringLiteral("ts"));
        // Segments last 2 s and the target is 5 s: two make only 4 s, three make 6 s, so three are
        // taken, starting with the first.
        QCOMPARE(readFile(sample), segments[0] + segments[1] + segments[2]);
        QVERIFY(server.requests(QStringLiteral("/edge/variant/seg3.ts")).isEmpty());
        // The first variant listed is used, although the second offers twice the bandwidth.
        QVERIFY(server.requests(QStringLiteral("/edge/other/chunks.m3u8")).isEmpty());
        // The query is sent along when the nested playlist is fetched.
        QCOMPARE(server.requests(QStringLiteral("/edge/variant/chunks.m3u8")).value(0).rawQuery, QByteArray("s=1"));
        for (const auto &request : server.requests())
            QCOMPARE(request.header("User-Agent"), std::optional<QByteArray>("Mozilla/5.0"));
        QVERIFY(logged(QStringLiteral("StreamSampler: 发现嵌套 m3u8: ") + server.baseUrl()
                       + QStringLiteral("/edge/variant/chunks.m3u8?s=1")));
        QVERIFY(logged(QStringLiteral("StreamSampler: HLS 偏移量计算: 播放器落后 2 个片段, 约 4.0 秒")));
        QVERIFY(logged(QStringLiteral("StreamSampler: 动态切片计算: 单片约 2.0s, 目标 5s, 决定下载 3 个片段 (累积 6.0s)")));
        QVERIFY(logged(QStringLiteral("StreamSampler: 识别片段类型为: ts")));
        QVERIFY(logged(QStringLiteral("StreamSampler: 正在下载片段: seg2.ts")));
        QVERIFY(logged(QStringLiteral("StreamSampler: 片段下载成功 (1200 bytes)")));
    }

    // With the first playlist as level 0, the one at level 3 may still list segments, but may not
    // lead to another playlist.
    void hlsNesting_data()
    {
        QTest::addColumn<int>("levels");
        QTest::addColumn<bool>("ok");
        QTest::newRow("down to level 3") << 3 << true;
        QTest::newRow("level 4") << 4 << false;
    }

    void hlsNesting()
    {
        QFETCH(int, levels);
        QFETCH(bool, ok);
        FakeHttpServer server;
        // Each playlist names just the next one. They carry no #EXTM3U line, so the nesting has to
        // be recognised from the entry alone.
        for (int level = 0; level < levels; ++level)
            server.route("GET", QStringLiteral("/l%1.m3u8").arg(level), playlist(QStringLiteral("l%1.m3u8\n").arg(level + 1)));
        server.route("GET", QStringLiteral("/l%1.m3u8").arg(levels), playlist(mediaPlaylist({QStringLiteral("a.ts")}, 6)));
        server.route("GET", QStringLiteral("/a.ts"), segment(pattern(2000)));
        const auto sampler = makeSampler();
        try {
            const StreamAudioSample sample = runTask(sampler->sampleStream(server.url(QStringLiteral("/l0.m3u8")), {}));
            QVERIFY(ok);
            // A single segment is too few to work out an offset, so the default of 10 s applies.
            QCOMPARE(sample.hlsOffset, 10.0);
            QVERIFY(logged(QStringLiteral("StreamSampler: HLS 片段较少，使用默认偏移量 10s")));
        } catch (const SongRecognitionError &error) {
            QVERIFY(!ok);
            QCOMPARE(error, SongRecognitionError::samplingFailed(QStringLiteral("HLS 播放列表嵌套过深")));
            QCOMPARE(error.description(), QStringLiteral("音频采集失败：HLS 播放列表嵌套过深"));
            // The playlist at level 3 is still fetched; only the address found in it is turned
            // down without a request.
            QCOMPARE(server.requests(QStringLiteral("/l3.m3u8")).size(), 1);
            QVERIFY(server.requests(QStringLiteral("/l4.m3u8")).isEmpty());
        }
    }

    void hlsPlaylistOutcomes_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("error"); // empty: a sample
        QTest::addColumn<QString>("line");
        // 0xC3 opens a two-byte UTF-8 character, but 0x28 can't continue one, so decoding has to
        // fail.
        QTest::newRow("not UTF-8") << QByteArray("#EXTM3U\n\xC3\x28.ts\n") << 200 << QStringLiteral("无法获取音频数据")
                                   << QStringLiteral("StreamSampler: 无法解析 m3u8 内容");
        QTest::newRow("no segments") << QByteArray("#EXTM3U\n#EXT-X-ENDLIST\n") << 200 << QStringLiteral("无法获取音频数据")
                                     << QStringLiteral("StreamSampler: m3u8 中未找到媒体片段");
        // The entries are dropped for their scheme, which leaves the same result as an empty
        // playlist.
        QTest::newRow("only other schemes") << QByteArray("file:///etc/passwd\nftp://h/x.ts\n") << 200
                                            << QStringLiteral("无法获取音频数据")
                                            << QStringLiteral("StreamSampler: m3u8 中未找到媒体片段");
        QTest::newRow("error status parsed like any body") << QByteArray("<html>\nseg.ts\n") << 404 << QString()
                                                           << QStringLiteral("StreamSampler: 正在下载片段: seg.ts");
        // The filler alone is exactly 1 MiB, and the lines around it add 16 bytes. The filler is
        // one long comment line, so it is the size and not the syntax that gets this playlist
        // rejected.
        QTest::newRow("over 1 MiB") << QByteArray("#EXTM3U\n") + QByteArray(1024 * 1024, '#') + "\nseg.ts\n" << 200
                                    << QStringLiteral("音频采集失败：HLS 播放列表过大")
                                    << QStringLiteral("StreamSampler: 下载 m3u8 失败 - 音频采集失败：HLS 播放列表过大");
    }

    void hlsPlaylistOutcomes()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(QString, error);
        QFETCH(QString, line);
        FakeHttpServer server;
        server.route("GET", QStringLiteral("/p.m3u8"), FakeResponse::text(body, status, "text/plain"));
        server.route("GET", QStringLiteral("/seg.ts"), segment(pattern(3000)));
        const auto sampler = makeSampler();
        try {
            const StreamAudioSample sample = runTask(sampler->sampleStream(server.url(QStringLiteral("/p.m3u8")), {}));
            QVERIFY(error.isEmpty());
            QCOMPARE(readFile(sample).size(), 3000);
        } catch (const SongRecognitionError &failure) {
            // Also catches an unexpected failure, as the description is never equal to the empty
            // text of the rows that expect a sample.
            QCOMPARE(failure.description(), error);
        }
        // Stands outside the try block so that the line is checked for successes and failures
        // alike; on a mismatch the whole log is printed.
        QVERIFY2(logged(line), qPrintable(lines().join(u'\n')));
    }

    // Whether a failed download is forgiven depends on how much was joined before it.
    void hlsSegmentFailure_data()
    {
        QTest::addColumn<int>("firstSize");
        QTest::addColumn<bool>("sample");
        QTest::newRow("30000 bytes joined: sample from them") << 30000 << true;
        QTest::newRow("1000 bytes joined: the download error") << 1000 << false;
    }

    void hlsSegmentFailure()
    {
        QFETCH(int, firstSize);
        QFETCH(bool, sample);
        FakeHttpServer server;
        // An absolute address inside the playlist sends just the middle segment to a port where
        // nobody listens.
        const QString dead = QStringLiteral("http://127.0.0.1:%1/seg1.ts").arg(unusedPort());
        server.route("GET", QStringLiteral("/p.m3u8"),
                     playlist(mediaPlaylist({QStringLiteral("seg0.ts"), dead, QStringLiteral("seg2.ts")}, 2)));
        const QByteArray first = pattern(firstSize);
        server.route("GET", QStringLiteral("/seg0.ts"), segment(first));
        server.route("GET", QStringLiteral("/seg2.ts"), segment(pattern(5000)));
        const auto sampler = makeSampler();
        try {
            const StreamAudioSample result = runTask(sampler->sampleStream(server.url(QStringLiteral("/p.m3u8")), {}));
            QVERIFY(sample);
            QCOMPARE(readFile(result), first);
            // Joining stops at the first failure. Going on with the next segment would leave a gap
            // in the audio.
            QVERIFY(server.requests(QStringLiteral("/seg2.ts")).isEmpty());
        } catch (const StreamConnectionError &error) {
            QVERIFY(!sample);
            // With too little joined, the caller gets the cause of the download failure and not a
            // general "no data" error.
            QCOMPARE(error.kind(), StreamConnectionError::Kind::connectionRefused);
        }
        QVERIFY(logged(QStringLiteral("StreamSampler: 片段下载失败 - 未能连接到服务器")));
    }

    // A segment over the limit is handled more strictly than a failed download: the 30,000 bytes
    // already joined would be enough for a sample there, but here they are discarded and no file
    // is written.
    void hlsOversizedSegmentEndsTheCapture()
    {
        FakeHttpServer server;
        server.route("GET", QStringLiteral("/p.m3u8"),
                     playlist(mediaPlaylist({QStringLiteral("seg0.ts"), QStringLiteral("big.ts")}, 2)));
        server.route("GET", QStringLiteral("/seg0.ts"), segment(pattern(30000)));
        // One byte more than 10 MiB.
        server.route("GET", QStringLiteral("/big.ts"), segment(QByteArray(10 * 1024 * 1024 + 1, 'x')));
        const auto sampler = makeSampler();
        try {
            runTask(sampler->sampleStream(server.url(QStringLiteral("/p.m3u8")), {}));
            QFAIL("no error");
        } catch (const SongRecognitionError &error) {
            QCOMPARE(error, SongRecognitionError::samplingFailed(QStringLiteral("HLS 音频片段过大")));
        }
        QVERIFY(tempSampleFiles().isEmpty());
    }

    void hlsAacSegmentsAreTrimmed()
    {
        FakeHttpServer server;
        QByteArray frames;
        for (int i = 0; i < 10; ++i)
            frames += adtsFrame(200 + i);
        server.route("GET", QStringLiteral("/p.m3u8"),
                     playlist(mediaPlaylist({QStringLiteral("a.aac"), QStringLiteral("b.aac")}, 6)));
        // The explicit size is needed because the literal starts with a zero byte; taken as a C
        // string it would be empty and there would be nothing to trim.
        server.route("GET", QStringLiteral("/a.aac"), segment(QByteArray("\x00\x01", 2) + frames));
        server.route("GET", QStringLiteral("/b.aac"), segment(frames));
        const auto sampler = makeSampler();

        const StreamAudioSample sample = runTask(sampler->sampleStream(server.url(QStringLiteral("/p.m3u8")), {}));

        // 12 s of segments: the single sample covers up to 15 s.
        QCOMPARE(QFileInfo(sample.filePath()).suffix(), QStringLiteral("aac"));
        // Only the two stray bytes at the front are gone. The second segment already starts on a
        // frame and is joined unchanged.
        QCOMPARE(readFile(sample), frames + frames);
        QVERIFY(logged(QStringLiteral("StreamSampler: 发现 AAC 同步字于 2，跳过开头残缺数据")));
        QVERIFY(logged(QStringLiteral("StreamSampler: 动态切片计算: 单片约 6.0s, 目标 15s, 决定下载 2 个片段 (累积 12.0s)")));
    }

    // Inside an automatic run every download is charged, 4,096 bytes at a time
    // and the rest at the end.
    void hlsAutomaticRunBudget_data()
    {
        // Room left beyond what the playlist and its three segments need; the
        // smallest value stands for a budget that is already spent.
        QTest::addColumn<qint64>("room");
        // A failed charge costs only the segment it happens in, as long as enough was joined
        // before. For the playlist itself there is nothing to fall back on, so the budget error
        // reaches the caller.
        QTest::addColumn<int>("segmentsInSample"); // 0: the budget error
        QTest::newRow("exactly enough room") << qint64(0) << 3;
        // The last segment is 5,000 bytes: the first 4,096 still fit, but the closing charge of
        // 904 meets only 903 left.
        QTest::newRow("one byte short: the last segment fails") << qint64(-1) << 2;
        QTest::newRow("no room for the playlist") << qint64(std::numeric_limits<qint64>::min()) << 0;
    }

    void hlsAutomaticRunBudget()
    {
        QFETCH(qint64, room);
        QFETCH(int, segmentsInSample);
        FakeHttpServer server;
        const QString text = mediaPlaylist({QStringLiteral("s0.ts"), QStringLiteral("s1.ts"), QStringLiteral("s2.ts")}, 2);
        server.route("GET", QStringLiteral("/p.m3u8"), playlist(text));
        // Sizes chosen around the charging step: 9,000 is two steps and 808 over, 4,096 exactly
        // one step, 5,000 one step and 904 over. The differing seeds show the order in the joined
        // file.
        const QList<QByteArray> segments{pattern(9000, 1), pattern(4096, 2), pattern(5000, 3)};
        for (int i = 0; i < 3; ++i)
            server.route("GET", QStringLiteral("/s%1.ts").arg(i), segment(segments[i]));
        // The playlist is charged as well: its 83 bytes and the 18,096 of the segments make
        // 18,179.
        const qint64 needed = text.toUtf8().size() + 9000 + 4096 + 5000;
        auto resources = std::make_shared<AutoRecognitionAudioResources>(m_temp->filePath(QStringLiteral("auto")));
        // The smallest value is singled out because subtracting it would overflow. Otherwise the
        // budget left is exactly needed + room, so -1 leaves 18,178 bytes.
        const qint64 used = room == std::numeric_limits<qint64>::min() ? AutoRecognitionAudioResources::downloadBudget
                                                                        : AutoRecognitionAudioResources::downloadBudget - needed - room;
        resources->consume(used);
        m_timer->conditions = {};
        const auto sampler = makeSampler();

        const Collected collected = runTask(collect(
            sampler->recognitionSamples(server.url(QStringLiteral("/p.m3u8")), AutoRecognitionAudioContext{resources})));

        if (segmentsInSample == 0) {
            QCOMPARE(errorOf<AudioBudgetError>(collected.error).kind(), AudioBudgetError::Kind::fileReadTooLarge);
            QVERIFY(logged(QStringLiteral("StreamSampler: 下载 m3u8 失败 - 下载的音频数据超出上限")));
            return;
        }
        QVERIFY(!collected.error);
        QCOMPARE(collected.samples.size(), 1);
        QByteArray expected;
        for (int i = 0; i < segmentsInSample; ++i)
            expected += segments[i];
        QCOMPARE(readFile(collected.samples[0]), expected);
        // As with direct streams, the sample of an automatic run lies in the folder of its
        // resources and not in the general temporary folder.
        QCOMPARE(QFileInfo(collected.samples[0].filePath()).absolutePath(), resources->directory());
        QVERIFY(tempSampleFiles().isEmpty());
    }
};

// Generates the main function that runs the class above. The moc include after it is required
// because a class with Q_OBJECT is defined in this source file and not in a header.
ORVANE_TEST_GUILESS_MAIN(StreamAudioSamplerTest)
#include "tst_streamaudiosampler.moc"
