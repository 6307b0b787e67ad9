/*
 * Runs audio files through the preparer and checks the mono 16 kHz 16-bit WAV it returns, the copy
 * it writes to disk and the errors it throws. Inputs are made in one folder, mostly by ffmpeg,
 * while TMPDIR points to another, so files left behind can be found there by name prefix. A small
 * WAV reader takes the result apart independently of the code under test, and counting zero
 * crossings tells which tone was kept. The folders and TMPDIR are set before the first test, and
 * uploads are removed after each one.
 */
#include "Recognition/AIRecognitionAudioPreparer.h"

#include "Support/AudioFixtures.h"
#include "Support/RunTask.h"
#include "Support/TempFolder.h"
#include "Support/TestMain.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>
#include <QtTest>

#include <cmath>
#include <memory>

using namespace TestSupport;

namespace {

// The fields of a 16-bit PCM WAV file as written.
struct WavFile
{
    // The tags stay raw bytes, so comparisons include the trailing space of "fmt ".
    QByteArray riff, wave, fmt, dataTag;
    quint32 chunkSize = 0, fmtSize = 0, sampleRate = 0, byteRate = 0, dataSize = 0;
    quint16 format = 0, channels = 0, blockAlign = 0, bitsPerSample = 0;
    QList<qint16> samples;

    // Reads fixed offsets, which fits just the plain layout: a 16-byte fmt chunk followed directly
    // by the data chunk. Nothing is validated here; the tests compare the fields, and an extra
    // chunk before the data would show up as a wrong dataTag.
    static WavFile read(const QByteArray &bytes)
    {
        WavFile wav;
        // Too short for the header: the empty result has no samples, so the callers' sample count
        // checks fail instead of this code reading past the end.
        if (bytes.size() < 44)
            return wav;
        const char *p = bytes.constData();
        wav.riff = bytes.mid(0, 4);
        wav.chunkSize = qFromLittleEndian<quint32>(p + 4);
        wav.wave = bytes.mid(8, 4);
        wav.fmt = bytes.mid(12, 4);
        wav.fmtSize = qFromLittleEndian<quint32>(p + 16);
        wav.format = qFromLittleEndian<quint16>(p + 20);
        wav.channels = qFromLittleEndian<quint16>(p + 22);
        wav.sampleRate = qFromLittleEndian<quint32>(p + 24);
        wav.byteRate = qFromLittleEndian<quint32>(p + 28);
        wav.blockAlign = qFromLittleEndian<quint16>(p + 32);
        wav.bitsPerSample = qFromLittleEndian<quint16>(p + 34);
        wav.dataTag = bytes.mid(36, 4);
        wav.dataSize = qFromLittleEndian<quint32>(p + 40);
        // Runs to the end of the bytes rather than to dataSize, so a wrong dataSize shows when
        // compared with the sample count. An odd last byte is skipped: with 47 bytes, offset 44 is
        // read and 46 is not.
        for (qsizetype offset = 44; offset + 1 < bytes.size(); offset += 2)
            wav.samples.append(qFromLittleEndian<qint16>(p + offset));
        return wav;
    }

    // The tone's frequency over `count` samples from `first` on, by zero
    // crossings.
    double frequency(qsizetype first, qsizetype count) const
    {
        // Zero counts as not negative, so -5, 0, 5 is one crossing, not two.
        int crossings = 0;
        for (qsizetype i = first + 1; i < first + count && i < samples.size(); ++i)
            if ((samples[i - 1] < 0) != (samples[i] < 0))
                ++crossings;
        // A sine crosses zero twice per cycle. Over 48,000 samples (3 s) a 440 Hz tone gives about
        // 2,640 crossings: 2,640 / 2 * 16,000 / 48,000 = 440. The divisor is `count` even if the
        // samples end sooner, so a range past the end reads too low.
        return crossings / 2.0 * 16000.0 / double(count);
    }
};

// Returns bare file names; callers must join them to the folder.
QStringList filesWithPrefix(const QString &folder, const QString &prefix)
{
    return QDir(folder).entryList({prefix + u'*'}, QDir::Files);
}

} // namespace

class AIRecognitionAudioPreparerTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TempFolder> m_temp; // the test's own TMPDIR
    // Kept apart from m_temp so that input files are not mistaken for leftovers.
    std::unique_ptr<TempFolder> m_samples;
    QByteArray m_savedTmpDir;

    // A stereo 44.1 kHz sine of `seconds` encoded by ffmpeg into `name`; the
    // extension picks the container.
    QString tone(const QString &name, double seconds, const QStringList &codec)
    {
        // ffmpeg applies options to the next file on its command line, so `codec` must stand after
        // the input and before the path; a "-f" in it then sets the output format.
        const QString path = m_samples->filePath(name);
        AudioFixtures::ffmpeg(QStringList{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                          QStringLiteral("sine=frequency=440:duration=%1").arg(seconds),
                                          QStringLiteral("-ac"), QStringLiteral("2"), QStringLiteral("-ar"),
                                          QStringLiteral("44100")}
                              + codec + QStringList{path});
        return path;
    }

    // The prefix is shorter than that of the uploads, so it matches both these and other working
    // files; a test that got an upload must delete it first. A failed QCOMPARE returns from this
    // helper alone, not from the test, so callers make it their last step.
    void expectNoTemporaryFiles()
    {
        QCOMPARE(filesWithPrefix(m_temp->path(), QStringLiteral("orvane-ai-")), QStringList());
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_samples = std::make_unique<TempFolder>();
        m_temp = std::make_unique<TempFolder>();
        m_savedTmpDir = qgetenv("TMPDIR");
        // Must come before the first prepareWAV call; keepsTheFirstSeconds checks that the upload
        // lands here.
        qputenv("TMPDIR", m_temp->path().toUtf8());
    }

    void cleanupTestCase()
    {
        qputenv("TMPDIR", m_savedTmpDir);
    }

    // Qt Test runs this after each test function and each data row, even a failed one, so an
    // upload left by one does not upset the leftover check of the next. Other working files are
    // not removed here and would still be reported.
    void cleanup()
    {
        for (const QString &name : filesWithPrefix(m_temp->path(), QStringLiteral("orvane-ai-upload-")))
            QFile::remove(m_temp->filePath(name));
    }

    // 15 s of a 40 s sample: its first 15 s (a 440 Hz tone), never the rest
    // (880 Hz).
    void keepsTheFirstSeconds()
    {
        // The two tones are joined end to end, so the pitch tells which part of the sample was
        // kept.
        const QString path = m_samples->filePath(QStringLiteral("forty.mp3"));
        AudioFixtures::ffmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                               QStringLiteral("sine=frequency=440:duration=15"), QStringLiteral("-f"),
                               QStringLiteral("lavfi"), QStringLiteral("-i"),
                               QStringLiteral("sine=frequency=880:duration=25"), QStringLiteral("-filter_complex"),
                               QStringLiteral("concat=n=2:v=0:a=1"), QStringLiteral("-ac"), QStringLiteral("2"),
                               QStringLiteral("-ar"), QStringLiteral("44100"), QStringLiteral("-b:a"),
                               QStringLiteral("128k"), path});

        const PreparedAIRecognitionAudio prepared =
            runTask(AIRecognitionAudioPreparer(15).prepareWAV(QUrl::fromLocalFile(path)));

        const WavFile wav = WavFile::read(prepared.data);
        const qsizetype n = wav.samples.size();
        // 15 s at 16,000 samples a second is 240,000, the upper limit; up to 999 fewer, about 62
        // ms, are accepted.
        QVERIFY2(n <= 240000 && n > 239000, qPrintable(QString::number(n)));
        QCOMPARE(prepared.data.size(), 44 + 2 * n);
        QCOMPARE(wav.riff, QByteArray("RIFF"));
        // The RIFF size leaves out its own tag and size field, 8 bytes: 44 - 8 = 36, plus two
        // bytes per sample. For 240,000 samples that is 480,036.
        QCOMPARE(wav.chunkSize, quint32(36 + 2 * n));
        QCOMPARE(wav.wave, QByteArray("WAVE"));
        QCOMPARE(wav.fmt, QByteArray("fmt "));
        QCOMPARE(wav.fmtSize, 16u);
        QCOMPARE(wav.format, quint16(1));
        QCOMPARE(wav.channels, quint16(1));
        QCOMPARE(wav.sampleRate, 16000u);
        // 16,000 samples of 2 bytes on one channel.
        QCOMPARE(wav.byteRate, 32000u);
        QCOMPARE(wav.blockAlign, quint16(2));
        QCOMPARE(wav.bitsPerSample, quint16(16));
        QCOMPARE(wav.dataTag, QByteArray("data"));
        QCOMPARE(wav.dataSize, quint32(2 * n));
        // The duration follows from the samples delivered, not from the 15 s asked for: 239,500
        // samples would give 14.96875 s.
        QCOMPARE(prepared.duration, double(n) / 16000);
        // The last second is still the first tone.
        QVERIFY2(std::abs(wav.frequency(n - 16000, 16000) - 440) < 10,
                 qPrintable(QString::number(wav.frequency(n - 16000, 16000))));

        const QFileInfo file(prepared.fileURL.toLocalFile());
        QCOMPARE(file.absolutePath(), QDir(m_temp->path()).absolutePath());
        // The name carries an upper-case UUID; the repeated group matches its three middle parts
        // of four digits.
        QVERIFY(QRegularExpression(QStringLiteral("^orvane-ai-upload-[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}\\.wav$"))
                    .match(file.fileName())
                    .hasMatch());
        QFile written(file.filePath());
        QVERIFY(written.open(QIODevice::ReadOnly));
        QCOMPARE(written.readAll(), prepared.data);
        QVERIFY(QFile::exists(path)); // the sample is the caller's
    }

    // A 5 s sample of every capture format stays whole, as mono 16 kHz.
    void formats_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("codec");
        QTest::newRow("MP3") << QStringLiteral("five.mp3") << QStringList{QStringLiteral("-b:a"), QStringLiteral("128k")};
        QTest::newRow("M4A") << QStringLiteral("five.m4a") << QStringList{QStringLiteral("-c:a"), QStringLiteral("aac")};
        QTest::newRow("Ogg") << QStringLiteral("five.ogg") << QStringList{QStringLiteral("-c:a"), QStringLiteral("libvorbis")};
        QTest::newRow("WAV") << QStringLiteral("five.wav") << QStringList{QStringLiteral("-c:a"), QStringLiteral("pcm_s16le")};
        QTest::newRow("ADTS") << QStringLiteral("five.aac") << QStringList{QStringLiteral("-c:a"), QStringLiteral("aac")};
        QTest::newRow("TS") << QStringLiteral("five.ts")
                            << QStringList{QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-f"),
                                           QStringLiteral("mpegts")};
        // The case of the extension must not change how a transport stream is handled.
        QTest::newRow("TS, upper case") << QStringLiteral("FIVE.TS")
                                        << QStringList{QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-f"),
                                                       QStringLiteral("mpegts")};
    }

    void formats()
    {
        QFETCH(QString, name);
        QFETCH(QStringList, codec);
        // 5 s is below the preparer's limit of 15 s, so nothing may be cut off.
        const QString path = tone(name, 5, codec);

        const PreparedAIRecognitionAudio prepared =
            runTask(AIRecognitionAudioPreparer(15).prepareWAV(QUrl::fromLocalFile(path)));

        const WavFile wav = WavFile::read(prepared.data);
        const qsizetype n = wav.samples.size();
        // About 80,000 samples: codecs add or drop a frame at the edges.
        QVERIFY2(n > 78000 && n < 82000, qPrintable(QString::number(n)));
        QCOMPARE(wav.channels, quint16(1));
        QCOMPARE(wav.sampleRate, 16000u);
        QCOMPARE(wav.dataSize, quint32(2 * n));
        // The window covers 0.5 s to 3.5 s, away from codec effects at the edges and well inside
        // the 78,000 samples required above.
        QVERIFY2(std::abs(wav.frequency(8000, 48000) - 440) < 10, qPrintable(QString::number(wav.frequency(8000, 48000))));
        // Channels are averaged, never summed: both channels peak near
        // 2,896 (ffmpeg's sine at 1/8, spread over two channels).
        qint16 peak = 0;
        for (const qint16 sample : wav.samples)
            peak = std::max<qint16>(peak, qint16(std::abs(sample)));
        // Averaging two equal channels keeps the peak near 2,896; summing them would give about
        // 5,792 and break the upper bound.
        QVERIFY2(peak > 2000 && peak < 4000, qPrintable(QString::number(peak)));
        // A successful call leaves its upload to the caller, and the check below would count it as
        // a leftover.
        QFile::remove(prepared.fileURL.toLocalFile());
        expectNoTemporaryFiles(); // the unpacked AAC of a transport stream is gone
    }

    void failures_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("description");
        // The .ts rows expect the unpacking error, the others the error for a file that cannot be
        // opened. The texts are compared in full.
        QTest::newRow("TS without audio") << QStringLiteral("video.ts")
                                          << QStringLiteral("AI 识曲音频准备失败：TS 音频解包失败");
        QTest::newRow("garbage TS") << QStringLiteral("garbage.ts") << QStringLiteral("AI 识曲音频准备失败：TS 音频解包失败");
        QTest::newRow("empty file") << QStringLiteral("empty.mp3") << QStringLiteral("AI 识曲音频准备失败：无法打开音频文件");
        QTest::newRow("garbage") << QStringLiteral("garbage.mp3") << QStringLiteral("AI 识曲音频准备失败：无法打开音频文件");
        QTest::newRow("missing file") << QStringLiteral("missing.mp3")
                                      << QStringLiteral("AI 识曲音频准备失败：无法打开音频文件");
    }

    void failures()
    {
        QFETCH(QString, kind);
        QFETCH(QString, description);
        // `kind` is also the file name. "missing.mp3" matches none of the branches below, so that
        // file is never created.
        const QString path = m_samples->filePath(kind);
        if (kind == u"video.ts") {
            // A valid transport stream that holds a video track and no audio.
            AudioFixtures::ffmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                   QStringLiteral("testsrc=duration=2:size=160x120:rate=10"), QStringLiteral("-c:v"),
                                   QStringLiteral("mpeg2video"), QStringLiteral("-f"), QStringLiteral("mpegts"), path});
        } else if (kind.startsWith(u"garbage")) {
            QByteArray noise;
            // Repeatable noise: the first bytes are 13 and 151. Bytes 188 apart, the length of a
            // transport stream packet, always differ, so no sync byte can recur at packet spacing.
            for (int i = 0; i < 40000; ++i)
                noise.append(char((i * 7919 + 13) % 251));
            m_samples->write(kind, noise);
        } else if (kind == u"empty.mp3") {
            m_samples->write(kind, QByteArray());
        }

        // Carries the error out of the catch block. If nothing is thrown it stays empty and
        // QVERIFY fails.
        std::optional<AIRecognitionAudioPreparationError> failure;
        try {
            runTask(AIRecognitionAudioPreparer(15).prepareWAV(QUrl::fromLocalFile(path)));
        } catch (const AIRecognitionAudioPreparationError &error) {
            failure = error;
        }
        QVERIFY(failure);
        QCOMPARE(failure->description(), description);
        // The test deletes nothing itself here, so a failed call must have cleared its own working
        // files.
        expectNoTemporaryFiles();
    }

    void sampleRule_data()
    {
        QTest::addColumn<float>("sample");
        QTest::addColumn<int>("expected");
        QTest::newRow("1.0") << 1.0F << 32767;
        // Values beyond full scale are held at the limit instead of wrapping around.
        QTest::newRow("above 1") << 1.5F << 32767;
        // 0.5 * 32767 is 16383.5, and the fraction is dropped toward zero. The next row pins the
        // same for negatives: -16383, where rounding down would give -16384.
        QTest::newRow("0.5") << 0.5F << 16383;
        QTest::newRow("-0.5") << -0.5F << -16383;
        // The scale is symmetric, so -32768 is not produced, not even for -2.0 below.
        QTest::newRow("-1.0") << -1.0F << -32767;
        QTest::newRow("-2.0") << -2.0F << -32767;
        QTest::newRow("0") << 0.0F << 0;
    }

    void sampleRule()
    {
        QFETCH(float, sample);
        QFETCH(int, expected);
        QCOMPARE(int(AIRecognitionAudioPreparer::pcm16Sample(sample)), expected);
        // One sample makes 44 header bytes plus 2, and the sample sits at offset 44. It must equal
        // the direct conversion above, so both paths keep one rule.
        const QByteArray wav = AIRecognitionAudioPreparer::makePCM16WAV(&sample, 1);
        QCOMPARE(wav.size(), 46);
        QCOMPARE(int(qFromLittleEndian<qint16>(wav.constData() + 44)), expected);
    }

    // A temporary folder that cannot take the file: the write's own error,
    // and no WAV left behind.
    void unwritableTemporaryFolder()
    {
        const QString path = tone(QStringLiteral("short.wav"), 2, {QStringLiteral("-c:a"), QStringLiteral("pcm_s16le")});
        // TMPDIR will name an ordinary file, under which no file can be created. Unlike a
        // read-only folder, this also stops a user with full rights.
        const QString blocker = m_temp->write(QStringLiteral("not-a-folder"), "x");
        qputenv("TMPDIR", blocker.toUtf8());
        std::optional<AIRecognitionAudioPreparationError> failure;
        try {
            runTask(AIRecognitionAudioPreparer(15).prepareWAV(QUrl::fromLocalFile(path)));
        } catch (const AIRecognitionAudioPreparationError &error) {
            failure = error;
        }
        // Restored before the checks: a failing QVERIFY returns at once and would leave the later
        // tests with an unusable TMPDIR.
        qputenv("TMPDIR", m_temp->path().toUtf8());
        QFile::remove(blocker);

        QVERIFY(failure);
        // The write error's own words for the listener, no path.
        QCOMPARE(failure->message(), QStringLiteral("文件无法写入"));
        // message() is the bare reason; description() puts the fixed prefix in front of it.
        QCOMPARE(failure->description(), QStringLiteral("AI 识曲音频准备失败：") + failure->message());
        expectNoTemporaryFiles();
    }
};

ORVANE_TEST_GUILESS_MAIN(AIRecognitionAudioPreparerTest)
#include "tst_airecognitionaudiopreparer.moc"
