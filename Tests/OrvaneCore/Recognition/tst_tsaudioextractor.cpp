#include "OrvaneCore/Recognition/TSAudioExtractor.h"
#include "Platform/AudioDecoder.h"
#include "Support/AudioFixture.h"
#include "Support/SyntheticSong.h"
#include "Support/TempFolder.h"
#include "Support/TestMain.h"

#include <QtTest>

#include <optional>

namespace {

// --- hand-built transport streams ------------------------------------------

// An ADTS frame (AAC-LC, 44.1 kHz, stereo, no CRC) of `length` bytes whose
// body holds neither a sync word nor a start code.
QByteArray adtsFrame(int length, char seed)
{
    QByteArray frame(length, '\0');
    frame[0] = char(0xFF);
    frame[1] = char(0xF1);
    frame[2] = char(0x50);
    frame[3] = char(0x80 | ((length >> 11) & 0x03));
    frame[4] = char((length >> 3) & 0xFF);
    frame[5] = char(((length & 0x07) << 5) | 0x1F);
    frame[6] = char(0xFC);
    for (int i = 7; i < length; ++i)
        frame[i] = char(0x48 + (seed + i) % 0x50); // never 0x47, 0xFF or 0x00
    return frame;
}

QList<QByteArray> adtsFrames(int count, int length)
{
    QList<QByteArray> frames;
    for (int i = 0; i < count; ++i)
        frames.append(adtsFrame(length + i, char(i)));
    return frames;
}

QByteArray joined(const QList<QByteArray> &parts)
{
    QByteArray result;
    for (const auto &part : parts)
        result += part;
    return result;
}

// Bytes without 0xFF (so no sync word) and without a start code.
QByteArray plainBytes(int length, char seed)
{
    QByteArray bytes(length, '\0');
    for (int i = 0; i < length; ++i)
        bytes[i] = char(0x10 + (seed + 7 * i) % 0x60);
    return bytes;
}

// A PES packet: start code, stream id, length, flag bytes (PTS present),
// header data of `headerDataLength` bytes, then the payload.
QByteArray pes(quint8 streamId, const QByteArray &payload, int headerDataLength = 5)
{
    QByteArray packet("\x00\x00\x01", 3);
    packet.append(char(streamId));
    const int length = 3 + headerDataLength + int(payload.size());
    packet.append(char(length > 0xFFFF ? 0 : length >> 8));
    packet.append(char(length > 0xFFFF ? 0 : length & 0xFF));
    packet.append(char(0x80));
    packet.append(char(0x80));
    packet.append(char(headerDataLength));
    static const char pts[] = {0x21, 0x00, 0x05, 0x00, 0x05};
    for (int i = 0; i < headerDataLength; ++i)
        packet.append(pts[i % 5]);
    return packet + payload;
}

QByteArray withDeclaredLength(QByteArray pesPacket, int length)
{
    pesPacket[4] = char(length >> 8);
    pesPacket[5] = char(length & 0xFF);
    return pesPacket;
}

QByteArray packetHeader(int pid, int adaptationFieldControl)
{
    QByteArray header(4, '\0');
    header[0] = char(0x47);
    header[1] = char((pid >> 8) & 0x1F);
    header[2] = char(pid & 0xFF);
    header[3] = char((adaptationFieldControl << 4) & 0x30);
    return header;
}

// Splits `data` over packets of `pid`; a short last piece is padded with an
// adaptation field of stuffing, as multiplexers do.
QList<QByteArray> packetize(int pid, const QByteArray &data)
{
    QList<QByteArray> packets;
    for (qsizetype offset = 0; offset < data.size(); offset += 184) {
        const QByteArray piece = data.mid(offset, 184);
        if (piece.size() == 184) {
            packets.append(packetHeader(pid, 1) + piece);
            continue;
        }
        const int fieldLength = 183 - int(piece.size());
        QByteArray packet = packetHeader(pid, 3);
        packet.append(char(fieldLength));
        if (fieldLength > 0) {
            packet.append(char(0x00));
            packet.append(QByteArray(fieldLength - 1, char(0xFF)));
        }
        packets.append(packet + piece);
    }
    return packets;
}

// A packet without payload: adaptation field only (control 2), reserved
// control 0, or control 3 with a field that fills the packet. Its other
// bytes would spoil the audio if they were taken.
QByteArray payloadlessPacket(int pid, int adaptationFieldControl, int fieldLength)
{
    QByteArray packet = packetHeader(pid, adaptationFieldControl);
    packet.append(char(fieldLength));
    packet.append(QByteArray(183, char(0xAB)));
    return packet;
}

// Interleaves packet lists: `ratio` packets of `many` for every one of `few`.
QByteArray interleaved(const QList<QByteArray> &many, const QList<QByteArray> &few, int ratio)
{
    QByteArray stream;
    qsizetype m = 0;
    qsizetype f = 0;
    while (m < many.size() || f < few.size()) {
        for (int i = 0; i < ratio && m < many.size(); ++i)
            stream += many.at(m++);
        if (f < few.size())
            stream += few.at(f++);
    }
    return stream;
}

QByteArray tablePacket(int pid)
{
    return packetize(pid, QByteArray("\x00\xB0\x0D\x00\x01\xC1\x00\x00", 8)).first();
}

} // namespace

using OptionalBytes = std::optional<QByteArray>;
Q_DECLARE_METATYPE(OptionalBytes)

class TSAudioExtractorTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void extractAudio_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<OptionalBytes>("expected");

        const QList<QByteArray> frames = adtsFrames(12, 300);
        const QByteArray audioStream = joined(frames);
        const QList<QByteArray> audioPackets = packetize(0x101, pes(0xC0, audioStream));

        QTest::newRow("shorter than one packet") << QByteArray(187, char(0x47)) << OptionalBytes();

        {
            const QByteArray payload = plainBytes(184, 3);
            QTest::newRow("one packet: its PID is the only candidate")
                << (packetHeader(0x0100, 1) + payload) << OptionalBytes(payload);
        }

        QTest::newRow("only program association, service description and null packets")
            << (tablePacket(0x0000) + tablePacket(0x0011) + tablePacket(0x1FFF) + tablePacket(0x0000))
            << OptionalBytes();

        {
            // The video PID comes twice as often and holds no sync word; the
            // stream starts with junk that has no sync byte.
            const QList<QByteArray> video = packetize(0x100, pes(0xE0, plainBytes(9000, 1)));
            QVERIFY(video.size() > 2 * audioPackets.size() - 2);
            const QByteArray stream = QByteArray(37, char(0x00)) + tablePacket(0) + tablePacket(0x1000)
                + interleaved(video, audioPackets, 2);
            QTest::newRow("video PID more frequent than audio, junk in front") << stream << OptionalBytes(audioStream);
        }

        {
            // A stray sync byte in the junk is taken as a packet start and
            // swallows the first real packet (here one whole PES of audio).
            QList<QByteArray> small = adtsFrames(6, 120);
            QList<QByteArray> packets;
            for (const auto &frame : small)
                packets += packetize(0x102, pes(0xC0, frame));
            QByteArray junk(20, char(0x00));
            junk[0] = char(0x47);
            junk[1] = char(0x01);
            junk[2] = char(0xAB);
            small.removeFirst();
            QTest::newRow("stray sync byte in the junk consumes 188 bytes")
                << (junk + joined(packets)) << OptionalBytes(joined(small));
        }

        {
            QByteArray video = pes(0xE0, plainBytes(9000, 2));
            video[40] = char(0xFF);
            video[41] = char(0xF8);
            const QList<QByteArray> videoPackets = packetize(0x100, video);
            QTest::newRow("video payload with a sync pair passes the audio test")
                << interleaved(videoPackets, audioPackets, 2) << OptionalBytes(video);
        }

        {
            const QByteArray raw = plainBytes(2000, 4);
            const QList<QByteArray> first = packetize(0x100, raw);
            const QList<QByteArray> second = packetize(0x200, pes(0xC0, plainBytes(300, 5)));
            QTest::newRow("no candidate passes the audio test: the most frequent is taken")
                << interleaved(first, second, 3) << OptionalBytes(raw);
        }

        {
            QByteArray stream;
            for (qsizetype i = 0; i < audioPackets.size(); ++i) {
                stream += audioPackets.at(i);
                if (i % 4 == 0)
                    stream += payloadlessPacket(0x101, 2, 183);
                if (i % 4 == 1)
                    stream += payloadlessPacket(0x101, 0, 0);
                if (i % 4 == 2)
                    stream += payloadlessPacket(0x101, 3, 183);
            }
            QTest::newRow("packets without payload contribute nothing") << stream << OptionalBytes(audioStream);
        }

        {
            const QByteArray audio = pes(0xC0, audioStream, 5);
            QCOMPARE(audio.size(), audioStream.size() + 14);
            QTest::newRow("PES header of 14 bytes stripped") << joined(packetize(0x101, audio))
                                                             << OptionalBytes(audioStream);
        }

        {
            const QByteArray video = pes(0xE0, plainBytes(3000, 6));
            QTest::newRow("video stream id only: the raw payload") << joined(packetize(0x100, video))
                                                                   << OptionalBytes(video);
        }

        {
            const QByteArray raw = audioStream + QByteArray(5, char(0x33));
            QVERIFY(raw.size() > 1000);
            QTest::newRow("raw ADTS without PES returned unchanged") << joined(packetize(0x101, raw))
                                                                     << OptionalBytes(raw);
        }

        {
            const QByteArray payload = plainBytes(1500, 7);
            QTest::newRow("no frame passes the checks: the unsanitised stream")
                << joined(packetize(0x101, pes(0xC0, payload))) << OptionalBytes(payload);
        }

        {
            // A frame must be followed at once by the next sync word, so the
            // frame before the garbage goes with it.
            const QByteArray payload = frames[0] + QByteArray("\x12\x34\x56", 3) + frames[1] + frames[2]
                + frames[3].left(frames[3].size() - 10);
            QTest::newRow("garbage between frames and a truncated last frame dropped")
                << joined(packetize(0x101, pes(0xC0, payload))) << OptionalBytes(frames[1] + frames[2]);
        }

        {
            // AAC data may hold 00 00 01; a packet whose declared length is
            // confirmed by the next start code keeps all of its audio.
            QByteArray withStartCode = frames[1];
            withStartCode.replace(20, 3, QByteArray("\x00\x00\x01", 3));
            const QByteArray first = pes(0xC0, frames[0] + withStartCode + frames[2]);
            const QByteArray second = pes(0xC0, frames[3] + frames[4]);
            const QByteArray all = frames[0] + withStartCode + frames[2] + frames[3] + frames[4];
            QTest::newRow("start code inside audio of a packet with its length declared")
                << joined(packetize(0x101, first + second)) << OptionalBytes(all);

            // Without a length the packet ends at the start code; the cut
            // frame and the rest of that packet are lost.
            QTest::newRow("start code inside audio of a packet without a length")
                << joined(packetize(0x101, withDeclaredLength(first, 0) + second))
                << OptionalBytes(frames[0] + frames[3] + frames[4]);

            // A declared length that does not land on the next start code is
            // not trusted: the packet runs to the next start code.
            const QByteArray plain = pes(0xC0, frames[0] + frames[1] + frames[2]);
            QTest::newRow("declared length not confirmed by the next start code")
                << joined(packetize(0x101, withDeclaredLength(plain, int(plain.size()) - 6 - 10) + second))
                << OptionalBytes(frames[0] + frames[1] + frames[2] + frames[3] + frames[4]);
        }

        {
            const QByteArray payload = frames[0] + frames[1] + QByteArray(1, char(0x44));
            QTest::newRow("last frame ending one byte before the end is kept")
                << joined(packetize(0x101, pes(0xC0, payload))) << OptionalBytes(frames[0] + frames[1]);
        }
    }

    void extractAudio()
    {
        QFETCH(QByteArray, input);
        QFETCH(OptionalBytes, expected);
        const auto actual = TSAudioExtractor::extractAudio(input);
        QCOMPARE(actual.has_value(), expected.has_value());
        if (expected) {
            QCOMPARE(actual->size(), expected->size());
            QVERIFY(*actual == *expected);
        }
    }

    // A transport stream written by ffmpeg: the extracted ADTS stream is the
    // one ffmpeg's own demultiplexer copies out, and decodes to the whole
    // length of the audio.
    void ffmpegTransportStream()
    {
        TestSupport::TempFolder folder;
        const auto song = TestSupport::SyntheticSong(41).renderStereo(6.0);
        const QString tsPath = folder.filePath(QStringLiteral("segment.ts"));
        TestSupport::AudioFixture::encode(song, TestSupport::SyntheticSong::sampleRate, 2, tsPath, 128);

        QFile file(tsPath);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const auto audio = TSAudioExtractor::extractAudio(file.readAll());
        QVERIFY(audio.has_value());
        QVERIFY(audio->size() > 50000);

        const QString referencePath = folder.filePath(QStringLiteral("reference.aac"));
        QProcess ffmpeg;
        ffmpeg.start(QStringLiteral("ffmpeg"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-nostdin"),
                                                QStringLiteral("-i"), tsPath, QStringLiteral("-c"), QStringLiteral("copy"),
                                                QStringLiteral("-f"), QStringLiteral("adts"), referencePath});
        QVERIFY(ffmpeg.waitForFinished(60000));
        QCOMPARE(ffmpeg.exitCode(), 0);
        QFile reference(referencePath);
        QVERIFY(reference.open(QIODevice::ReadOnly));
        const QByteArray expected = reference.readAll();
        QCOMPARE(audio->size(), expected.size());
        QVERIFY(*audio == expected);

        const QString aacPath = folder.write(QStringLiteral("unpacked.aac"), *audio);
        AudioDecoder::Request request;
        request.sampleRate = 44100;
        request.channelCount = 1;
        const DecodedAudio unpacked = AudioDecoder::decode(aacPath, request);
        const DecodedAudio direct = AudioDecoder::decode(tsPath, request);
        QVERIFY(direct.frameCount() > 5 * 44100);
        QVERIFY(qAbs(unpacked.frameCount() - direct.frameCount()) <= 2048);
        QVERIFY(qAbs(unpacked.duration() - 6.0) < 0.1);
    }
};

ORVANE_TEST_GUILESS_MAIN(TSAudioExtractorTest)
#include "tst_tsaudioextractor.moc"
