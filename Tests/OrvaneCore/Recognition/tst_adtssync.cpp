/*
 * Checks how an AAC stream that starts mid-frame is aligned to its first ADTS frame, and how a
 * MIME type is turned into a file extension. Synthetic frames with a correct length field feed
 * findSync, which accepts an offset only if the length found there leads to another header.
 * trimToSync is then checked for the bytes it returns and for the log line it writes.
 */
#include "OrvaneCore/Recognition/ADTSSync.h"
#include "OrvaneCore/Recognition/DirectStreamFormat.h"

#include "Support/CategoryLog.h"
#include "Support/TestMain.h"

#include <QtTest>

using OptionalOffset = std::optional<qsizetype>;
// Rows must stream values of exactly the column's type, because Qt Test compares the types at run
// time. Hence the explicit OptionalOffset(0) in the tables: a bare 0 would be stored as an int.
Q_DECLARE_METATYPE(OptionalOffset)
using OptionalText = std::optional<QString>;
Q_DECLARE_METATYPE(OptionalText)

namespace {

// An ADTS frame of `length` bytes (header without CRC plus filler), at least
// its 7-byte header.
QByteArray frame(int length)
{
    // A shorter array would make the header writes below run past its end.
    if (length < 7)
        qFatal("an ADTS frame holds at least its 7-byte header");
    // The filler holds no 0xFF, so no sync word can appear inside a frame's payload.
    QByteArray bytes(length, char(0x11));
    bytes[0] = char(0xFF);
    bytes[1] = char(0xF1);
    bytes[2] = char(0x50);
    // The 13-bit frame length, header included, is spread over three bytes: the top 2 bits here,
    // the middle 8 in byte 4 and the low 3 at the top of byte 5. A length of 20 gives 0x80, 0x02
    // and 0x9F. Lengths above 8191 do not fit.
    bytes[3] = char(0x80 | ((length >> 11) & 0x03));
    bytes[4] = char((length >> 3) & 0xFF);
    bytes[5] = char(((length & 0x07) << 5) | 0x1F);
    bytes[6] = char(0xFC);
    return bytes;
}

} // namespace

class ADTSSyncTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void findSync_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<OptionalOffset>("expected");

        QTest::newRow("frames from the start") << frame(20) + frame(20) << OptionalOffset(0);
        QTest::newRow("mid-frame start") << QByteArray("\x01\x02\x03", 3) + frame(30) + frame(30) << OptionalOffset(3);
        // A sync word in the garbage whose length does not lead to a frame.
        QByteArray fake = QByteArray("\xFF\xF1\x50\x80\x00\x5F\xFC\x00\x00", 9);
        // The fake header encodes a length of 2 (0x5F >> 5), so it is rejected and the search goes
        // on to the real frame at offset 9.
        QTest::newRow("false candidate skipped") << fake + frame(25) + frame(25) << OptionalOffset(9);
        // The next header would be at 40, but the data stops at 30, so the candidate cannot be
        // confirmed.
        QTest::newRow("only frame points past the end") << frame(40).left(30) << OptionalOffset();
        QTest::newRow("single whole frame, nothing after") << frame(16) << OptionalOffset();
        // The first header points to offset 16, where a zero byte sits. The frame at 17 is the
        // first whose successor, at 33, is in place.
        QTest::newRow("next header must follow exactly") << frame(16) + QByteArray(1, 0) + frame(16) + frame(16) << OptionalOffset(17);
        // 0xDF encodes a length of 6, less than the header itself. The 12 bytes are enough input,
        // so the length alone has to rule it out.
        QTest::newRow("length under 7") << QByteArray("\xFF\xF1\x50\x80\x00\xDF\xFC\xFF\xF1\x00\x00\x00", 12) << OptionalOffset();
        // A whole frame and the next sync word, but 10 bytes in all.
        QTest::newRow("shorter than 11 bytes") << frame(7) + frame(7).left(3) << OptionalOffset();
        QTest::newRow("no sync at all") << QByteArray(500, char(0x12)) << OptionalOffset();
    }

    void findSync()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(OptionalOffset, expected);
        QCOMPARE(ADTSSync::findSync(bytes), expected);
    }

    void trimToSync()
    {
        TestSupport::CategoryLog log("orvane.recognition");
        const QByteArray frames = frame(30) + frame(30);

        // The four leading bytes are dropped, and the same offset, 4, appears in the logged
        // message.
        QCOMPARE(ADTSSync::trimToSync(QByteArray("\x07\x07\x07\x07", 4) + frames), frames);
        QCOMPARE(log.messages(QtInfoMsg), QStringList{QStringLiteral("StreamSampler: 发现 AAC 同步字于 4，跳过开头残缺数据")});

        // Clearing the log first makes the next check see only messages from the already aligned
        // input, which must cause none.
        log.clear();
        QCOMPARE(ADTSSync::trimToSync(frames), frames);
        QVERIFY(log.messages(QtInfoMsg).isEmpty());

        const QByteArray garbage(64, char(0x33));
        // With no sync word the data comes back whole instead of empty, so the caller still has
        // something to work with; only the log tells the difference.
        QCOMPARE(ADTSSync::trimToSync(garbage), garbage);
        QCOMPARE(log.messages(QtInfoMsg), QStringList{QStringLiteral("StreamSampler: 警告: 未在 AAC 流中找到同步字，文件可能损坏")});
    }

    // A missing type and an unspecific one such as application/octet-stream both fall back to mp3,
    // and matching ignores case.
    void fileExtension_data()
    {
        QTest::addColumn<OptionalText>("mime");
        QTest::addColumn<QString>("expected");
        QTest::newRow("none") << OptionalText() << QStringLiteral("mp3");
        QTest::newRow("audio/mpeg") << OptionalText(QStringLiteral("audio/mpeg")) << QStringLiteral("mp3");
        QTest::newRow("audio/MP3 upper") << OptionalText(QStringLiteral("Audio/MP3")) << QStringLiteral("mp3");
        QTest::newRow("aacp") << OptionalText(QStringLiteral("audio/aacp")) << QStringLiteral("aac");
        QTest::newRow("audio/aac") << OptionalText(QStringLiteral("audio/aac")) << QStringLiteral("aac");
        QTest::newRow("audio/mp4") << OptionalText(QStringLiteral("audio/mp4")) << QStringLiteral("m4a");
        QTest::newRow("audio/x-m4a") << OptionalText(QStringLiteral("audio/x-m4a")) << QStringLiteral("m4a");
        QTest::newRow("video/mp4") << OptionalText(QStringLiteral("video/mp4")) << QStringLiteral("m4a");
        QTest::newRow("ogg") << OptionalText(QStringLiteral("application/ogg")) << QStringLiteral("ogg");
        QTest::newRow("wav") << OptionalText(QStringLiteral("audio/x-wav")) << QStringLiteral("wav");
        QTest::newRow("octet-stream") << OptionalText(QStringLiteral("application/octet-stream")) << QStringLiteral("mp3");
    }

    void fileExtension()
    {
        QFETCH(OptionalText, mime);
        QFETCH(QString, expected);
        QCOMPARE(DirectStreamFormat::fileExtension(mime), expected);
    }
};

ORVANE_TEST_GUILESS_MAIN(ADTSSyncTest)
#include "tst_adtssync.moc"
