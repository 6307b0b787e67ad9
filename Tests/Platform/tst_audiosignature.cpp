/*
 * Runs audio fingerprinting from end to end: synthetic songs are rendered, cut into excerpts,
 * roughened by codecs, noise, speed changes or speech, turned into signatures and matched against
 * a catalogue in memory, in a file or behind a session. initTestCase() builds a four-song
 * catalogue and its file once, and no later test adds to them, so a song number means the same
 * index into renders, references and titles throughout. Tests that need other contents build their
 * own catalogue or folder. The file format tests break one spot in the shared catalogue's bytes
 * with damaged() and check whether loading, matching or verify() notices.
 */
#include "Platform/AudioDecoder.h"
#include "Platform/AudioSignature.h"
#include "Platform/SignatureCatalogue.h"
#include "Platform/SignatureSession.h"
#include "Support/AudioFixture.h"
#include "Support/CatalogueFiles.h"
#include "Support/SyntheticSong.h"
#include "Support/TempFolder.h"
#include "Support/TestMain.h"

#include <QSignalSpy>
#include <QThreadPool>
#include <QtTest>

#include <memory>

using TestSupport::SyntheticSong;
namespace AudioFixture = TestSupport::AudioFixture;

namespace {

// Samples are rendered, cut and mixed at this rate. signatureOf() passes no rate along, so what it
// is given has to be at the rate the generator works with.
constexpr int rate = SyntheticSong::sampleRate;
// Bounds the start and length that a test may ask for: the latest excerpt begins at 35 s and lasts
// 5 s, which ends exactly at 40 s.
constexpr double songSeconds = 40;
// The position in this list is the song number used by the tests. Songs meant to be strangers use
// seeds that are not listed here, 555 and 556, and so does the shared ident, 909. Adding one of
// those here would turn the expected misses into hits.
const QList<quint64> catalogueSeeds{101, 102, 103, 104};

QString titleOf(int song)
{
    return QStringLiteral("歌曲 %1").arg(song);
}

// Makes the signature in one go from mono samples. Stereo material has to pass through mixToMono()
// first, because interleaved channels would be read as one signal of twice the length.
AudioSignature signatureOf(const std::vector<float> &mono)
{
    return AudioSignatureGenerator::signature(mono.data(), qsizetype(mono.size()));
}

// Takes the path a real recording takes: the decoder is asked for the signature's own sample rate
// and a single channel, so whatever the file holds arrives in the form signatureOf() needs.
AudioSignature signatureOfFile(const QString &path)
{
    AudioDecoder::Request request;
    request.sampleRate = AudioSignature::sampleRate;
    request.channelCount = 1;
    const DecodedAudio audio = AudioDecoder::decode(path, request);
    return signatureOf(audio.samples);
}

using namespace TestSupport::CatalogueFiles;

// Names one way to break a catalogue file. The two groups follow the moment of discovery: values
// of the first make load() throw, values of the second load without complaint and fail later. A
// new value belongs in the matching test's data rows as well as in damaged().
enum class Damage {
    // Found when the file is opened.
    empty,
    wrongMagic,
    truncated,
    halved,
    headerBitFlipped,
    metadataBitFlipped,
    recordCountBeyondPart,
    itemSizeBeyondPart,
    itemWithoutTitle,
    directoryCountWrong,
    firstVersion,
    secondVersion,
    newerVersion,
    // Found when a match or a reference reaches the damaged part.
    peakBitFlipped,
    peakBinOutOfRange,
    peakFrameBeyondRecording,
    peaksOutOfOrder,
    tableOutsideItsPart,
};

// Works on its own copy of the bytes and returns it with one kind of damage. Cases that return
// without resealed() leave the stored checksums as they were, so a checksum can give them away.
// Cases that go through resealed() aim at the checks on the content itself, which is why the
// directory count row can expect "record count" in the error and not a checksum.
QByteArray damaged(QByteArray bytes, Damage damage)
{
    // The positions are worked out from the intact bytes, before a case changes them. Reading them
    // after the damage could follow a number that has just been broken.
    const Layout layout(bytes);
    const qsizetype firstRecord = layout.recordAt(0);
    const qsizetype firstItem = layout.itemAt(bytes, 0);
    // The length of the first item is stored 8 bytes into its record, the same field that
    // itemSizeBeyondPart overwrites.
    const qsizetype itemSize = numberAt<quint32>(bytes, firstRecord + 8);
    // Peaks begin 4 bytes into the block. As the cases below write them, a peak takes 4 bytes: a
    // 16-bit frame step, then a 16-bit bin, so the second peak starts at firstPeak + 4.
    const qsizetype firstPeak = layout.peaksOf(bytes, 0) + 4;
    switch (damage) {
    case Damage::empty:
        return {};
    case Damage::wrongMagic:
        bytes[0] = 'X';
        return bytes;
    case Damage::truncated:
        bytes.chop(1);
        return bytes;
    case Damage::halved:
        return bytes.left(bytes.size() / 2);
    case Damage::headerBitFlipped:
        // XOR with 0x08 flips a single bit of the directory's offset. The checksum stays the old
        // one, and the test expects the header checksum to be named and not a failed jump to a
        // wrong place.
        bytes[Layout::directoryOffsetAt] = char(bytes[Layout::directoryOffsetAt] ^ 0x08);
        return bytes;
    case Damage::metadataBitFlipped:
        bytes[firstItem + 3] = char(bytes[firstItem + 3] ^ 0x01);
        return bytes;
    case Damage::recordCountBeyondPart:
        // Claims 268,435,456 records in a part that holds four. Since the part is resealed, the
        // reader has to compare the count with the room there is before it trusts it for a loop or
        // an allocation.
        putNumber(bytes, Layout::part + 8, quint32(0x10000000));
        return resealed(bytes, layout);
    case Damage::itemSizeBeyondPart:
        // This size is 15 below the largest signed 32-bit number, so an end position added up in
        // 32 bits would wrap to a negative value and could pass a simple bounds check.
        putNumber(bytes, firstRecord + 8, quint32(0x7FFFFFF0));
        return resealed(bytes, layout);
    case Damage::itemWithoutTitle: {
        QByteArray replacement = bytes.mid(firstItem, itemSize);
        // The misspelt key is as long as the real one, so the item keeps its size and the offsets
        // behind it stay right. What remains wrong is only that the item has no title.
        replacement.replace("\"title\"", "\"titel\"");
        bytes.replace(firstItem, itemSize, replacement);
        return resealed(bytes, layout);
    }
    case Damage::directoryCountWrong:
        // Adds one to the count in the directory and leaves the part's own count alone. Each
        // number is plausible by itself; the disagreement between them is what has to be found.
        putNumber(bytes, layout.directory + 12, numberAt<quint32>(bytes, layout.directory + 12) + 1);
        return resealed(bytes, layout);
    case Damage::firstVersion:
        putNumber(bytes, Layout::versionOffset, quint32(1));
        return resealed(bytes, layout);
    case Damage::secondVersion:
        putNumber(bytes, Layout::versionOffset, quint32(2));
        return resealed(bytes, layout);
    case Damage::newerVersion:
        // Takes the current version plus one, so the row goes on meaning "newer" after the format
        // version is raised.
        putNumber(bytes, Layout::versionOffset, SignatureCatalogue::formatVersion + 1);
        return resealed(bytes, layout);
    case Damage::peakBitFlipped:
        // Touches the second byte of the first peak's bin and leaves the checksum stale. Opening
        // the file does not notice, as damageFoundWhenReached() loads it and reads its items
        // before the match fails.
        bytes[firstPeak + 3] = char(bytes[firstPeak + 3] ^ 0x01);
        return bytes;
    case Damage::peakBinOutOfRange:
        // binLimit is the first value past the valid range, since bins run from 0 to binLimit - 1.
        // Writing exactly this number catches a check that is off by one.
        putNumber(bytes, firstPeak + 2, quint16(AudioSignature::binLimit));
        return resealed(bytes, layout);
    case Damage::peakFrameBeyondRecording:
        // Puts the first peak at frame 65534. A 40 s song has far fewer frames: the tests below
        // count about 1700 for 20 s, so roughly 3400 here.
        putNumber(bytes, firstPeak, quint16(0xFFFE));
        return resealed(bytes, layout);
    case Damage::peaksOutOfOrder:
        // The second peak repeats the first one's frame and bin.
        putNumber(bytes, firstPeak + 4, quint16(0));
        bytes.replace(firstPeak + 6, 2, bytes.mid(firstPeak + 2, 2));
        return resealed(bytes, layout);
    case Damage::tableOutsideItsPart:
        // Every directory cell and hash position points past the table.
        for (qsizetype at = layout.tables; at < layout.peaks; at += 4)
            putNumber(bytes, at, quint32(0xFFFFFFF0));
        // Nothing is resealed here, and the file still opens. The positions therefore have to be
        // checked when a lookup uses them.
        return bytes;
    }
    // Reached only for a value that is not one of the enumerators, as each of those returns inside
    // the switch.
    return bytes;
}

} // namespace

// Lets QTest columns and QFETCH carry the enum inside a QVariant. The macro has to stand at global
// scope, which is why it comes after the unnamed namespace is closed.
Q_DECLARE_METATYPE(Damage)
Q_DECLARE_METATYPE(SignatureCatalogueError::Kind)

class AudioSignatureTest : public QObject
{
    Q_OBJECT

private:
    // Made in initTestCase() and kept for the whole run. Tests share it, so files that must not
    // meet need names of their own; tests that list or replace files make a separate folder.
    std::unique_ptr<TestSupport::TempFolder> m_folder;
    // Interleaved stereo, 40 s each, indexed by song number. Excerpts are cut from these renders
    // and not from the encoded reference files.
    std::vector<std::vector<float>> m_songs; // stereo renders
    // Shared, because sessions hold the catalogue as well and may still be matching on another
    // thread. Tests compare their results with its count and items, so adding to it would upset
    // the tests that run later.
    std::shared_ptr<SignatureCatalogue> m_catalogue;
    QString m_cataloguePath;

    // The excerpt as a recorder of the station would have it: optionally
    // noisy, through a codec, decoded at 44.1 kHz mono.
    // A presenter's voice, when given, is laid over the music at
    // `voiceDecibels` after the speed change.
    AudioSignature excerptSignature(const std::vector<float> &stereo, double start, double seconds,
                                    const QString &extension, int kbps, double snr, double speed = 1.0,
                                    const std::vector<float> *voice = nullptr, double voiceDecibels = 0)
    {
        // Takes more or less of the song than asked, so that the excerpt lasts `seconds` after the
        // speed change. At speed 1.02 and 5 s it cuts 5.1 s of song, which play in 5.0 s.
        auto excerpt = AudioFixture::excerpt(stereo, 2, rate, start, seconds * speed);
        if (speed != 1.0)
            excerpt = AudioFixture::playedAtSpeed(excerpt, 2, rate, speed, m_folder->path());
        if (voice)
            excerpt = AudioFixture::mixedWithVoice(excerpt, 2, *voice, voiceDecibels);
        // Noise comes after the speed change and the voice, so its level is measured against the
        // finished mix. The seed is derived from the start, 21500 for 21.5 s, which makes a row
        // give the same noise in each run.
        if (snr > 0)
            AudioFixture::addWhiteNoise(excerpt, snr, quint64(start * 1000));
        // One name per extension, written over by the next row that uses it. The extension is all
        // that tells encode() which format to write.
        const QString path = m_folder->filePath(QStringLiteral("excerpt.") + extension);
        AudioFixture::encode(excerpt, rate, 2, path, kbps);
        return signatureOfFile(path);
    }

private Q_SLOTS:
    // QtTest calls this once, before the first test. The loop ties the song number to the seed,
    // the title, the artwork address and the release date, so a hit can be traced to exactly one
    // item.
    void initTestCase()
    {
        m_folder = std::make_unique<TestSupport::TempFolder>();
        m_catalogue = std::make_shared<SignatureCatalogue>();
        for (int i = 0; i < catalogueSeeds.size(); ++i) {
            m_songs.push_back(SyntheticSong(catalogueSeeds[i]).renderStereo(songSeconds));
            const QString path = m_folder->filePath(QStringLiteral("reference-%1.wav").arg(i));
            // The references go through a WAV file and addRecording(), the way a catalogue is
            // filled from recordings, while other tests hand finished signatures to add().
            AudioFixture::encode(m_songs.back(), rate, 2, path);
            CatalogueItem item;
            item.title = titleOf(i);
            item.artist = QStringLiteral("合成乐队");
            item.artworkURL = QUrl(QStringLiteral("https://example.com/art/%1.jpg").arg(i));
            // The dates are one second apart so that no two items are equal. Comparing items()
            // after a load then also shows that a date came back with the right song.
            item.releaseDate = Timestamp::fromReferenceSeconds(700000000 + i);
            m_catalogue->addRecording(path, item);
        }
        m_cataloguePath = m_folder->filePath(QStringLiteral("catalogue.sig"));
        m_catalogue->save(m_cataloguePath);
    }

    // The rows vary one excerpt in format, noise, speed and length. Speeds up to 3 % off count as
    // inside the range searched, and 4 % as outside. The rows for a strange song repeat the same
    // treatment, so that a matcher made more tolerant has to go on rejecting them.
    void matchesExcerpts_data()
    {
        QTest::addColumn<int>("song");       // -1: a song outside the catalogue
        QTest::addColumn<double>("start");
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("extension");
        QTest::addColumn<int>("kbps");
        QTest::addColumn<double>("snr");     // 0: no noise
        QTest::addColumn<double>("speed");   // 1.02: played 2 % fast, pitch following
        QTest::addColumn<bool>("outside");   // faster or slower than the speeds searched

        QTest::newRow("wav, from the start") << 0 << 0.0 << 5.0 << "wav" << 0 << 0.0 << 1.0 << false;
        QTest::newRow("mp3 128 kbit/s") << 1 << 13.37 << 5.0 << "mp3" << 128 << 0.0 << 1.0 << false;
        QTest::newRow("adts aac, 20 dB noise") << 2 << 21.5 << 5.0 << "aac" << 96 << 20.0 << 1.0 << false;
        QTest::newRow("mp3 64 kbit/s, 10 dB noise") << 3 << 30.2 << 5.0 << "mp3" << 64 << 10.0 << 1.0 << false;
        QTest::newRow("mp3 32 kbit/s") << 2 << 7.9 << 5.0 << "mp3" << 32 << 0.0 << 1.0 << false;
        // Runs from 35 s to 40 s, the very end of the recording, where no reference material
        // follows the last landmarks.
        QTest::newRow("ogg, up to the recording's end") << 0 << 35.0 << 5.0 << "ogg" << 128 << 0.0 << 1.0 << false;
        QTest::newRow("m4a, 11.5 s window") << 1 << 8.0 << 11.5 << "m4a" << 128 << 0.0 << 1.0 << false;
        QTest::newRow("mp3 128 kbit/s, 2 % fast") << 1 << 17.0 << 5.0 << "mp3" << 128 << 0.0 << 1.02 << false;
        QTest::newRow("adts aac 64 kbit/s, 3 % slow") << 3 << 9.4 << 5.0 << "aac" << 64 << 0.0 << 0.97 << false;
        QTest::newRow("wav, 1 % fast, 3 s") << 0 << 22.0 << 3.0 << "wav" << 0 << 0.0 << 1.01 << false;
        QTest::newRow("m4a, 3 % fast, 11.5 s window") << 2 << 4.0 << 11.5 << "m4a" << 128 << 0.0 << 1.03 << false;
        // Uses the same song and start as the 2 % row. The song should still be found at 4 %, with
        // the result marked as outside the range.
        QTest::newRow("mp3 128 kbit/s, 4 % fast") << 1 << 17.0 << 5.0 << "mp3" << 128 << 0.0 << 1.04 << true;
        QTest::newRow("adts aac 64 kbit/s, 4 % slow") << 3 << 9.4 << 5.0 << "aac" << 64 << 0.0 << 0.96 << true;
        QTest::newRow("song outside the catalogue") << -1 << 12.0 << 5.0 << "mp3" << 128 << 0.0 << 1.0 << false;
        QTest::newRow("song outside the catalogue, 11.5 s, noise") << -1 << 20.0 << 11.5 << "mp3" << 64 << 10.0 << 1.0 << false;
        QTest::newRow("song outside the catalogue, 2 % slow") << -1 << 6.0 << 5.0 << "aac" << 64 << 0.0 << 0.98 << false;
    }

    void matchesExcerpts()
    {
        QFETCH(int, song);
        QFETCH(double, start);
        QFETCH(double, seconds);
        QFETCH(QString, extension);
        QFETCH(int, kbps);
        QFETCH(double, snr);
        QFETCH(double, speed);
        QFETCH(bool, outside);

        // The strange song is rendered just long enough for the cut: the row at 6 s with speed
        // 0.98 needs 6 + 5 * 0.98 = 10.9 s. For a catalogue song the vector stays empty and
        // unused.
        const auto stranger = song < 0 ? SyntheticSong(555).renderStereo(start + seconds * speed) : std::vector<float>();
        // Both branches are existing vectors, so the reference binds without copying a 40 s
        // render.
        const auto &source = song < 0 ? stranger : m_songs[size_t(song)];
        const AudioSignature query = excerptSignature(source, start, seconds, extension, kbps, snr, speed);
        // Checks the test material before the matcher: a codec's padding or a wrong speed
        // correction would show here, and not as a puzzling offset further down.
        QVERIFY(std::abs(query.duration() - seconds) < 0.1);

        const auto found = m_catalogue->match(query);
        if (song < 0) {
            // The message may be built even when the check passes, and first() is not allowed on
            // an empty list, hence the second isEmpty().
            QVERIFY2(found.isEmpty(), qPrintable(found.isEmpty() ? QString() : found.first().item.title));
            return;
        }
        QCOMPARE(found.size(), 1);
        QCOMPARE(found.first().item.title, titleOf(song));
        QCOMPARE(found.first().item.artist, QStringLiteral("合成乐队"));
        QCOMPARE(found.first().item.artworkURL, QUrl(QStringLiteral("https://example.com/art/%1.jpg").arg(song)));
        // The offset is the place in the recording where the query begins. It is not scaled by the
        // speed, so the same expected value serves rows at normal and at changed speed.
        QVERIFY2(std::abs(found.first().matchOffset - start) < 0.1,
                 qPrintable(QStringLiteral("offset %1, expected %2").arg(found.first().matchOffset).arg(start)));
        QCOMPARE(found.first().speedOutsideRange, outside);
        // Outside the range, the speed is the nearest searched: its edge.
        const double expectedSpeed = outside ? 1 + std::copysign(0.033, speed - 1) : speed;
        QVERIFY2(std::abs(found.first().speed - expectedSpeed) < 0.005,
                 qPrintable(QStringLiteral("speed %1, expected %2").arg(found.first().speed).arg(expectedSpeed)));
        // These songs do not repeat a passage of this length closely enough to fit twice, so a
        // second offset would mean that a false place was accepted.
        QVERIFY(found.first().otherOffsets.isEmpty());
    }

    // A presenter talking over a song played 2 % fast, as loud as the music,
    // through AAC at 48 kbit/s, and only 3 s of it: the voice hides most
    // landmark peaks, the fine peaks around them still name the song. The
    // same damage on a song outside the catalogue names nothing.
    void matchesUnderAPresenter_data()
    {
        QTest::addColumn<int>("song"); // -1: a song outside the catalogue
        QTest::addColumn<double>("start");
        QTest::addColumn<QString>("voice");
        QTest::addColumn<QString>("text");

        const QString mandarin = QStringLiteral("各位听众朋友大家好，欢迎收听今晚的音乐节目，现在是北京时间晚上八点整。");
        const QString english = QStringLiteral("Good evening, you are listening to the late show, coming up after the news.");
        QTest::newRow("Mandarin presenter") << 0 << 6.0 << "cmn" << mandarin;
        QTest::newRow("English presenter") << 1 << 11.0 << "en-us" << english;
        QTest::newRow("English presenter, another song") << 3 << 27.0 << "en-us" << english;
        // Uses the same voice and text as the first row. Speech that is common to both must not be
        // enough to name a song.
        QTest::newRow("song outside the catalogue") << -1 << 9.0 << "cmn" << mandarin;
    }

    void matchesUnderAPresenter()
    {
        QFETCH(int, song);
        QFETCH(double, start);
        QFETCH(QString, voice);
        QFETCH(QString, text);
        constexpr double seconds = 3;
        constexpr double speed = 1.02;

        // The speech is made at the same rate as the songs, because the mixing call is given no
        // rate for the voice.
        const auto speech = AudioFixture::speech(text, voice, rate, m_folder->path());
        const auto stranger = song < 0 ? SyntheticSong(556).renderStereo(start + seconds * speed) : std::vector<float>();
        const auto &source = song < 0 ? stranger : m_songs[size_t(song)];
        // The arguments after the bit rate are an SNR of 0, which skips the noise, then the speed,
        // the voice and its level. At 0 dB the voice is as loud as the music.
        const AudioSignature query = excerptSignature(source, start, seconds, QStringLiteral("aac"), 48, 0, speed, &speech, 0.0);

        const auto found = m_catalogue->match(query);
        if (song < 0) {
            QVERIFY2(found.isEmpty(), qPrintable(found.isEmpty() ? QString() : found.first().item.title));
            return;
        }
        // Asks only that the right song comes first and does not demand a single result, which is
        // looser than matchesExcerpts().
        QVERIFY(!found.isEmpty());
        QCOMPARE(found.first().item.title, titleOf(song));
        QVERIFY2(std::abs(found.first().matchOffset - start) < 0.1,
                 qPrintable(QStringLiteral("offset %1, expected %2").arg(found.first().matchOffset).arg(start)));
        QVERIFY2(std::abs(found.first().speed - speed) < 0.005,
                 qPrintable(QStringLiteral("speed %1, expected %2").arg(found.first().speed).arg(speed)));
    }

    // A recording that plays one passage twice: an excerpt of the passage
    // fits both places, and the match says so instead of picking one as if it
    // were sure. An excerpt that runs past the passage's end fits one place.
    void repeatedPassage_data()
    {
        // In the recording, the passage fills 0 to 12 s and again 12 to 24 s, and other music
        // follows until 36 s. A place inside one copy therefore has a twin 12 s away.
        QTest::addColumn<double>("start");
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QList<double>>("places"); // the first is the one the excerpt was taken from

        QTest::newRow("within the passage") << 3.0 << 5.0 << QList<double>{3.0, 15.0};
        QTest::newRow("within its repetition") << 16.0 << 5.0 << QList<double>{16.0, 4.0};
        // This excerpt covers 20 to 25 s and crosses the end of the second copy at 24 s. Its twin
        // at 8 s would run on into the passage's beginning and not into song 1, so that place must
        // be dropped.
        QTest::newRow("beyond the passage's end") << 20.0 << 5.0 << QList<double>{20.0};
    }

    void repeatedPassage()
    {
        QFETCH(double, start);
        QFETCH(double, seconds);
        QFETCH(QList<double>, places);

        // 12 s of song 0, the same again, then 12 s of song 1.
        const auto passage = AudioFixture::mixToMono(AudioFixture::excerpt(m_songs[0], 2, rate, 5, 12));
        const auto recording = AudioFixture::joined(
            AudioFixture::joined(passage, passage), AudioFixture::mixToMono(AudioFixture::excerpt(m_songs[1], 2, rate, 5, 12)));
        // A catalogue with this one recording keeps the shared one out of it. There, song 0 would
        // match as well, and the result would no longer be a single item.
        SignatureCatalogue catalogue;
        catalogue.add(signatureOf(recording), CatalogueItem{QStringLiteral("循环")});

        auto excerpt = AudioFixture::excerpt(recording, 1, rate, start, seconds);
        AudioFixture::addWhiteNoise(excerpt, 10, 7);
        const auto found = catalogue.match(signatureOf(excerpt));
        QCOMPARE(found.size(), 1);
        // Both copies fit equally well, so which one is reported as the main offset is left open.
        // The main and the other offsets are put together and sorted before comparing.
        QList<double> fits{found.first().matchOffset};
        fits += found.first().otherOffsets;
        std::sort(fits.begin(), fits.end());
        std::sort(places.begin(), places.end());
        // Has to come before the loop, which uses one index for both lists. A failed QCOMPARE
        // leaves the test, so the lists have equal length from here on.
        QCOMPARE(fits.size(), places.size());
        for (qsizetype i = 0; i < places.size(); ++i)
            QVERIFY2(std::abs(fits[i] - places[i]) < 0.1, qPrintable(QStringLiteral("%1 at %2").arg(fits[i]).arg(places[i])));
    }

    // A signature without peaks is a valid query: match() has to answer with an empty list and not
    // throw or divide by a count of zero.
    void silenceMatchesNothing()
    {
        const auto silence = AudioFixture::silence(5.0, 1, rate);
        const AudioSignature query = signatureOf(silence);
        QVERIFY(query.peaks().empty());
        QVERIFY(m_catalogue->match(query).isEmpty());
    }

    // A query that begins before its recording: the offset is negative.
    void queryBeginningBeforeTheRecording()
    {
        // The song's first sample comes 2 s into the query, so the query's own start corresponds
        // to -2 s in the recording. The check adds 2.0 and expects about zero.
        const auto audio = AudioFixture::joined(AudioFixture::silence(2.0, 1, rate),
                                                AudioFixture::mixToMono(AudioFixture::excerpt(m_songs[2], 2, rate, 0, 6)));
        const auto found = m_catalogue->match(signatureOf(audio));
        QCOMPARE(found.size(), 1);
        QCOMPARE(found.first().item.title, titleOf(2));
        QVERIFY(std::abs(found.first().matchOffset + 2.0) < 0.05);
    }

    // The same recording filed twice: both are reported, equally good.
    void recordingFiledTwice()
    {
        SignatureCatalogue catalogue;
        CatalogueItem first;
        first.title = QStringLiteral("原版");
        CatalogueItem second;
        second.title = QStringLiteral("重新发行");
        // The same reference goes in first and last with a different song between, so the two
        // entries are not neighbours.
        catalogue.add(m_catalogue->reference(3), first);
        catalogue.add(m_catalogue->reference(1), CatalogueItem{QStringLiteral("别的歌")});
        catalogue.add(m_catalogue->reference(3), second);

        const auto query = signatureOf(AudioFixture::mixToMono(AudioFixture::excerpt(m_songs[3], 2, rate, 10, 5)));
        const auto found = catalogue.match(query);
        QCOMPARE(found.size(), 2);
        // Equal scores give no order between the two, so the titles are sorted before they are
        // compared.
        QStringList titles{found[0].item.title, found[1].item.title};
        titles.sort();
        QCOMPARE(titles, QStringList({QStringLiteral("原版"), QStringLiteral("重新发行")}));
        // The scores can be compared exactly: both entries hold the same reference, so the same
        // query goes through the same arithmetic.
        QCOMPARE(found[0].score, found[1].score);
        QCOMPARE(found[0].matchOffset, found[1].matchOffset);
    }

    // Hundreds of recordings open with the same ident: its landmarks name
    // none of them, so an excerpt of the ident alone matches nothing, while
    // the music after it still finds its own recording.
    void passageSharedByHundredsOfRecordings_data()
    {
        QTest::addColumn<double>("start"); // in the recording that goes on with song 1
        QTest::addColumn<bool>("found");

        // The ident ends at 6 s. An excerpt from 9 to 14 s holds only the recording's own music,
        // and one from 0.5 to 5.5 s lies entirely within the ident.
        QTest::newRow("the recording's own music") << 9.0 << true;
        QTest::newRow("the shared ident") << 0.5 << false;
    }

    void passageSharedByHundredsOfRecordings()
    {
        QFETCH(double, start);
        QFETCH(bool, found);

        constexpr double identSeconds = 6;
        const auto ident = SyntheticSong(909).renderMono(identSeconds);
        const auto recording = AudioFixture::joined(ident, AudioFixture::mixToMono(AudioFixture::excerpt(m_songs[1], 2, rate, 0, 20)));
        const AudioSignature identSignature = signatureOf(ident);
        // Serves as the frame at which the music after the ident begins in the signatures put
        // together below.
        const quint32 identFrames = identSignature.frameCount();

        // 300 others: the ident, then 20 s of one of the songs moved up or
        // down in pitch, each a different arrangement.
        SignatureCatalogue catalogue;
        // Builds the signatures straight from peaks, without rendering and analysing 300
        // recordings of 26 s. The ident's peaks are copied unchanged, so its landmarks are
        // identical in all of them.
        for (int other = 0; other < 300; ++other) {
            std::vector<SpectralPeak> peaks = identSignature.peaks();
            // Song 1 is left out, with song 2 in its place, because the recording to be found
            // continues with song 1. Remainders 0, 1, 2 and 3 give songs 0, 2, 2 and 3.
            const AudioSignature &source = m_catalogue->reference(other % 4 == 1 ? 2 : other % 4);
            // Gives a shift of -20 to 20 whole bins: other = 0 gives -20, other = 1 gives -13 and
            // other = 6 gives -19. The factor stepsPerBin converts it to the finer steps in which
            // peaks store their bin.
            const int shift = ((other * 7) % 41 - 20) * AudioSignature::stepsPerBin;
            // Starts the cut at frame 0, 300, 600, 900 or 1200, so that arrangements taken from
            // the same song also differ in time.
            const quint32 from = quint32(other % 5) * 300;
            for (const SpectralPeak &peak : source.peaks()) {
                // Calculated as a signed int, so a downward shift can fall below zero and be
                // skipped by the test that follows. In an unsigned type it would wrap to a high
                // bin.
                const int bin = int(peak.bin) + shift;
                if (peak.frame < from || peak.frame >= from + 1700 || bin < 0 || bin >= AudioSignature::binLimit)
                    continue;
                // Moves the cut to just behind the ident: with from = 300, a peak at frame 450
                // lands at identFrames + 150. Appending in source order keeps the peaks in rising
                // frame order.
                peaks.push_back(SpectralPeak{identFrames + peak.frame - from, quint16(bin)});
            }
            const qint64 samples = qint64((identSeconds + 20) * rate);
            catalogue.add(AudioSignature(std::move(peaks), samples), CatalogueItem{QStringLiteral("别的歌 %1").arg(other)});
        }
        // Added after the 300 others, so the recording to be found is one among 301 that open with
        // the same ident.
        catalogue.add(signatureOf(recording), CatalogueItem{QStringLiteral("台标之后")});

        auto excerpt = AudioFixture::excerpt(recording, 1, rate, start, 5);
        AudioFixture::addWhiteNoise(excerpt, 10, 11);
        const auto matches = catalogue.match(signatureOf(excerpt));
        if (!found) {
            QVERIFY2(matches.isEmpty(), qPrintable(matches.isEmpty() ? QString() : matches.first().item.title));
            return;
        }
        QCOMPARE(matches.size(), 1);
        QCOMPARE(matches.first().item.title, QStringLiteral("台标之后"));
        // The offset counts from the start of the whole recording, ident included, so 9 s is
        // expected and not the 3 s at which the excerpt lies in song 1.
        QVERIFY(std::abs(matches.first().matchOffset - start) < 0.1);
    }

    // The signature must not depend on how the audio was divided. The pieces are 1000 samples,
    // 77777 samples and the rest from 78777 on, uneven sizes that make an analysis window straddle
    // the joins.
    void generatorTakesAudioInPieces()
    {
        const auto mono = AudioFixture::mixToMono(AudioFixture::excerpt(m_songs[0], 2, rate, 3, 6));
        AudioSignatureGenerator generator;
        generator.append(mono.data(), 1000);
        generator.append(mono.data() + 1000, 77777);
        generator.append(mono.data() + 78777, qsizetype(mono.size()) - 78777);
        const AudioSignature pieces = generator.signature();
        QCOMPARE(pieces.sampleCount(), qint64(mono.size()));
        // Two signatures without peaks would also be equal, so the comparison below means
        // something only once peaks are known to exist.
        QVERIFY(!pieces.peaks().empty());
        QVERIFY(pieces == signatureOf(mono));
    }

    // A title of blanks counts as empty. The error has to come before the catalogue is changed,
    // which the count of 0 confirms after the catch.
    void titleIsRequired()
    {
        SignatureCatalogue catalogue;
        try {
            catalogue.add(m_catalogue->reference(0), CatalogueItem{QStringLiteral("  ")});
            QFAIL("no error");
        } catch (const SignatureCatalogueError &error) {
            QCOMPARE(error.kind(), SignatureCatalogueError::Kind::emptyTitle);
        }
        QCOMPARE(catalogue.count(), 0);
    }

    void savedCatalogueLoadsWhole()
    {
        const SignatureCatalogue loaded = SignatureCatalogue::load(m_cataloguePath);
        QCOMPARE(loaded.count(), m_catalogue->count());
        QCOMPARE(loaded.items(), m_catalogue->items());
        for (qsizetype i = 0; i < loaded.count(); ++i)
            QVERIFY(loaded.reference(i) == m_catalogue->reference(i));
        const auto query = signatureOf(AudioFixture::mixToMono(AudioFixture::excerpt(m_songs[1], 2, rate, 25, 5)));
        // Compares the complete results, including scores and offsets, so the file has to bring
        // back what matching uses and not merely the titles.
        QCOMPARE(loaded.match(query), m_catalogue->match(query));
    }

    // Peaks further apart than the file's short frame steps reach (a long
    // quiet stretch) come back where they were, in both lists.
    void peaksFarApartSurviveTheFile()
    {
        const qint64 sampleCount = qint64(40 * 60) * AudioSignature::sampleRate;
        // The frame steps lie around the 16-bit limit. The landmark peaks are 65534, 65535 and 1
        // apart, and the fine peaks 65540 apart, which no 16-bit number can hold. Both lists need
        // the case, as each is written with its own steps.
        const AudioSignature far({SpectralPeak{3, 200}, SpectralPeak{3 + 65534, 210}, SpectralPeak{3 + 65534 + 65535, 220},
                                  SpectralPeak{3 + 65534 + 65535 + 1, 230}},
                                 {SpectralPeak{70000, 300}, SpectralPeak{70000 + 65540, 310}}, sampleCount);
        // The last landmark peak is at frame 131073. It has to lie inside the recording, or the
        // reader would have grounds to refuse it as out of range.
        QVERIFY(far.frameCount() > 3 + 65534 + 65535 + 1);
        SignatureCatalogue catalogue;
        catalogue.add(far, CatalogueItem{QStringLiteral("长曲")});
        const SignatureCatalogue loaded = SignatureCatalogue::fromBytes(catalogue.toBytes());
        QCOMPARE(loaded.reference(0).peaks(), far.peaks());
        QCOMPARE(loaded.reference(0).finePeaks(), far.finePeaks());
    }

    void corruptFilesAreRefused_data()
    {
        using Kind = SignatureCatalogueError::Kind;
        QTest::addColumn<Damage>("damage");
        QTest::addColumn<Kind>("kind");
        // A row with a plain QString() settles the kind alone, since contains() accepts an empty
        // text. The other rows also fix which check speaks, so changing the wording of those
        // errors means changing the rows.
        QTest::addColumn<QString>("detail"); // a part of the error's detail
        QTest::newRow("empty file") << Damage::empty << Kind::corrupt << QString();
        QTest::newRow("wrong magic") << Damage::wrongMagic << Kind::corrupt << QString();
        QTest::newRow("truncated by one byte") << Damage::truncated << Kind::corrupt << QString();
        QTest::newRow("cut in half") << Damage::halved << Kind::corrupt << QString();
        QTest::newRow("header bit flipped") << Damage::headerBitFlipped << Kind::corrupt << QStringLiteral("header checksum");
        QTest::newRow("metadata bit flipped") << Damage::metadataBitFlipped << Kind::corrupt << QStringLiteral("part checksum");
        QTest::newRow("record count beyond the part") << Damage::recordCountBeyondPart << Kind::corrupt << QString();
        QTest::newRow("item size beyond the part") << Damage::itemSizeBeyondPart << Kind::corrupt << QString();
        QTest::newRow("item without a title") << Damage::itemWithoutTitle << Kind::corrupt << QString();
        QTest::newRow("directory's count disagrees with its parts")
                << Damage::directoryCountWrong << Kind::corrupt << QStringLiteral("record count");
        // A catalogue of an earlier fingerprint is never read as this one's.
        QTest::newRow("first format version") << Damage::firstVersion << Kind::unsupportedVersion
                                              << QStringLiteral("with orvane-catalogue add");
        QTest::newRow("second format version, without fine peaks")
                << Damage::secondVersion << Kind::unsupportedVersion << QStringLiteral("with orvane-catalogue add");
        QTest::newRow("later format version") << Damage::newerVersion << Kind::unsupportedVersion
                                              << QStringLiteral("newer than this build reads");
    }

    void corruptFilesAreRefused()
    {
        QFETCH(Damage, damage);
        QFETCH(SignatureCatalogueError::Kind, kind);
        QFETCH(QString, detail);
        // A new folder for each row, so that the search for files put aside finds only the one
        // from this row.
        TestSupport::TempFolder folder;
        const QByteArray bytes = damaged(m_catalogue->toBytes(), damage);
        const QString path = folder.write(QStringLiteral("catalogue.sig"), bytes);
        try {
            SignatureCatalogue::load(path);
            QFAIL("loaded");
        } catch (const SignatureCatalogueError &error) {
            // The kind separates a file that is broken from one that is merely of another version.
            // The two call for different action, so a version must be judged before the contents
            // are.
            QCOMPARE(error.kind(), kind);
            QVERIFY2(error.detail().contains(detail), qPrintable(error.detail()));
        }

        // A save keeps the damaged file aside instead of writing over it.
        m_catalogue->save(path);
        // After the save, the usual name holds a good catalogue again, also where the old file was
        // empty or of another version.
        QCOMPARE(SignatureCatalogue::load(path).items(), m_catalogue->items());
        const QStringList aside = QDir(folder.path()).entryList({QStringLiteral("catalogue.sig.unreadable-*")}, QDir::Files);
        QCOMPARE(aside.size(), 1);
        // The file put aside has to match the damaged one byte for byte, so nothing that might
        // still be recovered is lost.
        QCOMPARE(folder.read(aside.first()), bytes);
    }

    // Opening reads only the small parts of a file; damage elsewhere is
    // found when a match or a reference reaches it, and by verify(), and a
    // session answers that the catalogue cannot be used. Never a crash, never
    // a read outside the file.
    void damageFoundWhenReached_data()
    {
        QTest::addColumn<Damage>("damage");
        QTest::newRow("peak bit flipped") << Damage::peakBitFlipped;
        QTest::newRow("peak bin out of range") << Damage::peakBinOutOfRange;
        QTest::newRow("peak frame beyond its recording") << Damage::peakFrameBeyondRecording;
        QTest::newRow("peaks out of order") << Damage::peaksOutOfOrder;
        QTest::newRow("table outside its part") << Damage::tableOutsideItsPart;
    }

    void damageFoundWhenReached()
    {
        QFETCH(Damage, damage);
        TestSupport::TempFolder folder;
        const QString path = folder.write(QStringLiteral("catalogue.sig"), damaged(m_catalogue->toBytes(), damage));
        const SignatureCatalogue catalogue = SignatureCatalogue::load(path);
        // Titles and other metadata can be listed although the peaks are bad, since loading does
        // not go through the peaks.
        QCOMPARE(catalogue.items(), m_catalogue->items());

        // An excerpt of the first recording, whose peaks are the damaged ones.
        const AudioSignature query = signatureOf(AudioFixture::mixToMono(AudioFixture::excerpt(m_songs[0], 2, rate, 14, 5)));
        // Turns a call into a yes or no: true only if it throws a catalogue error of the kind
        // `corrupt`. Another kind gives false, and a different exception type passes through and
        // fails the test.
        auto refused = [](const auto &call) {
            try {
                call();
            } catch (const SignatureCatalogueError &error) {
                return error.kind() == SignatureCatalogueError::Kind::corrupt;
            }
            return false;
        };
        QVERIFY(refused([&] { catalogue.match(query); }));
        QVERIFY(refused([&] { catalogue.verify(); }));
        // The counter-check: the undamaged catalogue passes verify(), so the two refusals above
        // come from the damage and not from verify() or the helper refusing everything.
        QVERIFY(!refused([&] { m_catalogue->verify(); }));

        // matchNow() answers directly, without signals. The session has to turn the thrown error
        // into an outcome with a code and a readable text, and must not let the exception out.
        const auto outcome = SignatureSession(path).matchNow(query);
        QVERIFY(!outcome.match.has_value());
        QVERIFY(outcome.error.has_value());
        QCOMPARE(outcome.error->code(), int(SignatureSessionError::unavailable));
        QCOMPARE(outcome.error->description(), QStringLiteral("识歌目录文件已损坏"));
    }

    // Additions go to the end of the file: what was there stays byte for
    // byte, both parts are searched, and an addition that stopped half-way
    // (its part written, the header not yet) leaves the catalogue as it was.
    void additionsAppendToTheFile()
    {
        TestSupport::TempFolder folder;
        const QString path = folder.filePath(QStringLiteral("catalogue.sig"));
        SignatureCatalogue first;
        for (qsizetype r = 0; r < 3; ++r)
            first.add(m_catalogue->reference(r), m_catalogue->items().at(r));
        // No file exists at this path yet, so saveAdditions() also has to create one. Its bytes
        // are the starting point for the comparisons below.
        first.saveAdditions(path);
        QCOMPARE(first.fileVersion(), SignatureCatalogue::formatVersion);
        const QByteArray before = folder.read(QStringLiteral("catalogue.sig"));
        const qsizetype directoryBefore = Layout(before).directory;

        SignatureCatalogue catalogue = SignatureCatalogue::load(path);
        catalogue.add(m_catalogue->reference(3), m_catalogue->items().at(3));
        catalogue.saveAdditions(path);
        QCOMPARE(catalogue.count(), 4);
        // The added song forms a second part and is not merged into the first, which is what
        // leaves the old bytes untouched.
        QCOMPARE(catalogue.partCount(), 2);
        const QByteArray after = folder.read(QStringLiteral("catalogue.sig"));
        // Leaves out the first 64 bytes, because the header is rewritten to point at the new
        // directory, and stops where the old directory began. The part between them must not move
        // or change.
        QCOMPARE(after.mid(64, directoryBefore - 64), before.mid(64, directoryBefore - 64));

        const SignatureCatalogue loaded = SignatureCatalogue::load(path);
        QCOMPARE(loaded.items(), m_catalogue->items());
        // Song 1 sits in the old part and song 3 in the added one, so a search that covers a
        // single part fails for one of them.
        for (int song : {1, 3}) {
            const auto found = loaded.match(signatureOf(AudioFixture::mixToMono(AudioFixture::excerpt(m_songs[size_t(song)], 2, rate, 20, 5))));
            QCOMPARE(found.size(), 1);
            QCOMPARE(found.first().item.title, titleOf(song));
            QVERIFY(std::abs(found.first().matchOffset - 20) < 0.1);
        }
        loaded.verify();

        // Stopped half-way: a part and a directory after the end, the header
        // still the old one.
        const QString interrupted = folder.write(QStringLiteral("interrupted.sig"), before + after.mid(before.size()));
        const SignatureCatalogue previous = SignatureCatalogue::load(interrupted);
        // The old header still leads to the old directory, so the complete part behind it is
        // ignored. Writing the header last is what makes this work.
        QCOMPARE(previous.count(), 3);
        // The next addition writes over what the interrupted one left.
        SignatureCatalogue again = SignatureCatalogue::load(interrupted);
        again.add(m_catalogue->reference(3), m_catalogue->items().at(3));
        again.saveAdditions(interrupted);
        // Equal files show that the second attempt wrote at the same place as the first and did
        // not append behind the leftovers. It also requires saving to be repeatable: no time or
        // random value may enter the file.
        QCOMPARE(folder.read(QStringLiteral("interrupted.sig")), after);
    }

    // A catalogue built song by song keeps few parts: small recent parts are
    // joined with the new one.
    void songBySongKeepsFewParts()
    {
        TestSupport::TempFolder folder;
        const QString path = folder.filePath(QStringLiteral("catalogue.sig"));
        constexpr int additions = 12;
        for (int a = 0; a < additions; ++a) {
            // The file is loaded again for each addition, so the parts to be joined come from disk
            // and not from memory, as with twelve separate runs.
            SignatureCatalogue catalogue = a == 0 ? SignatureCatalogue() : SignatureCatalogue::load(path);
            catalogue.add(m_catalogue->reference(a % 4), CatalogueItem{QStringLiteral("第 %1 首").arg(a)});
            catalogue.saveAdditions(path);
            QCOMPARE(catalogue.count(), a + 1);
            // Checked after each addition, because the number of parts may rise and fall on the
            // way and the last value alone would hide a peak.
            QVERIFY2(catalogue.partCount() <= 4, qPrintable(QString::number(catalogue.partCount())));
        }
        const SignatureCatalogue loaded = SignatureCatalogue::load(path);
        QCOMPARE(loaded.items().last().title, QStringLiteral("第 %1 首").arg(additions - 1));
        // Parts left behind by joins never outweigh the catalogue itself.
        QVERIFY(QFileInfo(path).size() <= 2 * loaded.toBytes().size() + 4096);
        loaded.verify();
        const auto found = loaded.match(signatureOf(AudioFixture::mixToMono(AudioFixture::excerpt(m_songs[2], 2, rate, 8, 5))));
        // Song 2 was added at a = 2, 6 and 10, so 12 / 4 = 3 copies have to be found, whichever
        // parts they ended up in.
        QCOMPARE(found.size(), additions / 4);
        for (const MatchedMediaItem &item : found)
            QVERIFY(std::abs(item.matchOffset - 8) < 0.1);
    }

    // A file of the earlier version (one block under one checksum) is read
    // the old way and matches as before; the first addition writes it anew
    // in the current version.
    void earlierVersionFileStillOpens()
    {
        TestSupport::TempFolder folder;
        const QString path = folder.write(QStringLiteral("catalogue.sig"), earlierVersionFile(*m_catalogue));
        SignatureCatalogue catalogue = SignatureCatalogue::load(path);
        // Loading reports the version of the file and converts nothing on disk. The change comes
        // with saveAdditions() below.
        QCOMPARE(catalogue.fileVersion(), quint32(3));
        QCOMPARE(catalogue.count(), m_catalogue->count());
        for (qsizetype i = 0; i < catalogue.count(); ++i) {
            QCOMPARE(catalogue.items().at(i).title, m_catalogue->items().at(i).title);
            QVERIFY(catalogue.reference(i) == m_catalogue->reference(i));
        }
        const auto query = signatureOf(AudioFixture::mixToMono(AudioFixture::excerpt(m_songs[2], 2, rate, 30, 5)));
        QCOMPARE(catalogue.match(query).first().item.title, titleOf(2));

        catalogue.add(m_catalogue->reference(0), CatalogueItem{QStringLiteral("再来一次")});
        catalogue.saveAdditions(path);
        // Reads the version from the bytes on disk, since the object in memory could report the
        // new version without having written it.
        QCOMPARE(SignatureCatalogue::formatVersionOf(folder.read(QStringLiteral("catalogue.sig"))),
                 SignatureCatalogue::formatVersion);
        const SignatureCatalogue converted = SignatureCatalogue::load(path);
        QCOMPARE(converted.count(), m_catalogue->count() + 1);
        // The same query is asked before and after the conversion. Song 2 was not part of the
        // addition, so this shows that the old entries survived the rewrite.
        QCOMPARE(converted.match(query).first().item.title, titleOf(2));
    }

    // A file that is not there gives a FileError and not a SignatureCatalogueError, so a caller
    // can tell a missing catalogue from a damaged one.
    void missingCatalogueFileIsAFileError()
    {
        QVERIFY_THROWS_EXCEPTION(FileError, SignatureCatalogue::load(m_folder->filePath(QStringLiteral("none.sig"))));
    }

    // The session answers on its own thread with the media items, or with a
    // miss, or with an error carrying a domain and a code.
    void sessionAnswers_data()
    {
        // A miss and an error both arrive through didNotFind; the code tells them apart. Code 0
        // stands for an ordinary miss without an error object.
        QTest::addColumn<QString>("catalogue"); // "memory", "file", "missing", "corrupt"
        QTest::addColumn<int>("song");          // -1: outside the catalogue
        QTest::addColumn<double>("seconds");
        QTest::addColumn<bool>("found");
        QTest::addColumn<int>("errorCode");     // 0: none

        QTest::newRow("hit, catalogue in memory") << "memory" << 2 << 5.0 << true << 0;
        QTest::newRow("miss, catalogue in memory") << "memory" << -1 << 5.0 << false << 0;
        QTest::newRow("hit, catalogue file") << "file" << 0 << 5.0 << true << 0;
        QTest::newRow("no catalogue file: every match says so") << "missing" << 0 << 5.0 << false
                                                                << int(SignatureSessionError::catalogueMissing);
        QTest::newRow("unusable catalogue file") << "corrupt" << 0 << 5.0 << false
                                                 << int(SignatureSessionError::unavailable);
        // Song 1 is in the catalogue, so the refusal can come only from the length of 0.5 s.
        QTest::newRow("too little audio") << "memory" << 1 << 0.5 << false
                                          << int(SignatureSessionError::signatureDurationInvalid);
    }

    void sessionAnswers()
    {
        QFETCH(QString, catalogue);
        QFETCH(int, song);
        QFETCH(double, seconds);
        QFETCH(bool, found);
        QFETCH(int, errorCode);

        std::unique_ptr<SignatureSession> session;
        if (catalogue == QLatin1String("memory")) {
            // The session receives a share in the catalogue through a pointer to const, so it can
            // read it on its own thread but not add to it.
            session = std::make_unique<SignatureSession>(std::shared_ptr<const SignatureCatalogue>(m_catalogue));
        } else if (catalogue == QLatin1String("file")) {
            session = std::make_unique<SignatureSession>(m_cataloguePath);
        } else if (catalogue == QLatin1String("missing")) {
            // Even the folder is absent here. The constructor must not fail over it; the missing
            // file is reported when a match is asked for.
            session = std::make_unique<SignatureSession>(m_folder->filePath(QStringLiteral("absent/catalogue.sig")));
        } else {
            const QString path = m_folder->write(QStringLiteral("corrupt.sig"), QByteArray("ORVSIGC1 but nothing else"));
            session = std::make_unique<SignatureSession>(path);
        }

        const auto source = song < 0 ? SyntheticSong(556).renderStereo(20) : m_songs[size_t(song)];
        // The strange song is rendered to 20 s, which covers the longest cut: 12.25 + 5 = 17.25 s.
        const double start = 12.25;
        const AudioSignature query = signatureOf(AudioFixture::mixToMono(AudioFixture::excerpt(source, 2, rate, start, seconds)));

        // Both spies have to be connected before match(), or an early answer could be missed.
        QSignalSpy hits(session.get(), &SignatureSession::didFind);
        QSignalSpy misses(session.get(), &SignatureSession::didNotFind);
        session->match(query);
        QVERIFY(hits.count() + misses.count() == 0); // the answer comes later, never from within match()
        // Runs the event loop while waiting, which an answer posted from another thread needs in
        // order to arrive. The wait ends at the first signal, and 30 s is only the upper limit.
        QVERIFY(QTest::qWaitFor([&] { return hits.count() + misses.count() > 0; }, 30000));
        // Exactly one of the two signals has to come, and exactly once.
        QCOMPARE(hits.count(), found ? 1 : 0);
        QCOMPARE(misses.count(), found ? 0 : 1);

        if (found) {
            const auto match = hits.first().first().value<SignatureMatch>();
            QCOMPARE(match.mediaItems.size(), 1);
            QCOMPARE(match.mediaItems.first().item.title, titleOf(song));
            QVERIFY(std::abs(match.mediaItems.first().matchOffset - start) < 0.05);
            // The answer carries the query it belongs to, so a receiver with several matches under
            // way can pair them up.
            QVERIFY(match.querySignature == query);
            return;
        }
        QVERIFY(misses.first().at(0).value<AudioSignature>() == query);
        const auto error = misses.first().at(1).value<std::optional<SignatureSessionError>>();
        if (errorCode == 0) {
            QVERIFY(!error.has_value());
        } else {
            QVERIFY(error.has_value());
            QCOMPARE(error->domain(), SignatureSessionError::errorDomain());
            QCOMPARE(error->code(), errorCode);
            QVERIFY(!error->description().isEmpty());
        }
    }

    // A catalogue file is read once: replacing it later changes nothing for
    // the running process.
    void catalogueFileIsReadOnce()
    {
        // Uses a file name that no other test uses. With a shared name, a catalogue loaded earlier
        // in this process could answer in place of this file.
        const QString path = m_folder->filePath(QStringLiteral("read-once.sig"));
        QVERIFY(QFile::copy(m_cataloguePath, path));
        const AudioSignature query = signatureOf(AudioFixture::mixToMono(AudioFixture::excerpt(m_songs[3], 2, rate, 5, 5)));

        SignatureSession first(path);
        QVERIFY(first.matchNow(query).match.has_value());
        QVERIFY(QFile::remove(path));
        m_folder->write(QStringLiteral("read-once.sig"), QByteArray("damaged"));
        // A separate session on the same path still finds the song although the file now holds
        // only rubbish. What was read is therefore shared between sessions by path and not kept
        // inside one of them.
        SignatureSession second(path);
        const auto outcome = second.matchNow(query);
        QVERIFY(outcome.match.has_value());
        QCOMPARE(outcome.match->mediaItems.first().item.title, titleOf(3));
    }

    void applicationCatalogueLivesInTheDataFolder()
    {
        TestSupport::TempFolder dataHome;
        // Set before the path is first asked for in this test, so the lookup goes to the temporary
        // folder and the user's own data folder stays out of it.
        qputenv("XDG_DATA_HOME", dataHome.path().toUtf8());
        const QString expected = dataHome.path() + QStringLiteral("/Orvane/catalogue.sig");
        QCOMPARE(SignatureCatalogue::applicationCataloguePath(), expected);

        const AudioSignature query = signatureOf(AudioFixture::mixToMono(AudioFixture::excerpt(m_songs[0], 2, rate, 9, 5)));
        // Without an argument the session uses the application's path. The same object serves both
        // matches below, so a missing file must not be remembered: once it appears, the next match
        // has to find it.
        SignatureSession session;
        // No catalogue yet in the data folder: every match says so.
        const auto missing = session.matchNow(query);
        QVERIFY(!missing.match.has_value());
        QVERIFY(missing.error.has_value());

        // QFile::copy() does not create folders, so the target folder has to exist first.
        QDir().mkpath(dataHome.path() + QStringLiteral("/Orvane"));
        QVERIFY(QFile::copy(m_cataloguePath, expected));
        const auto outcome = session.matchNow(query);
        QVERIFY(outcome.match.has_value());
        QCOMPARE(outcome.match->mediaItems.first().item.title, titleOf(0));
        // The variable belongs to the whole process, so it is removed before the next test runs.
        qunsetenv("XDG_DATA_HOME");
    }

    // A session destroyed while its match runs sends nothing afterwards.
    void destroyedSessionSendsNothing()
    {
        bool answered = false;
        // Context object for the two connections. Being separate from the session, it stays alive
        // after the delete, so an answer sent too late would still reach the lambdas.
        QObject receiver;
        auto *session = new SignatureSession(std::shared_ptr<const SignatureCatalogue>(m_catalogue));
        connect(session, &SignatureSession::didFind, &receiver, [&] { answered = true; });
        connect(session, &SignatureSession::didNotFind, &receiver, [&] { answered = true; });
        session->match(signatureOf(AudioFixture::mixToMono(AudioFixture::excerpt(m_songs[1], 2, rate, 2, 5))));
        // Deleted straight after match(), while the work may be waiting, running or just finished.
        // The session has to cope with each of these moments.
        delete session;
        // The order matters: first the pool finishes, so that a late answer has been posted, then
        // the event queue is emptied, so that it would be delivered. Checking sooner would pass
        // without having tested anything.
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents();
        QVERIFY(!answered);
    }
};

// The moc output is included below because the Q_OBJECT class is declared in a source file and not
// in a header.
ORVANE_TEST_GUILESS_MAIN(AudioSignatureTest)
#include "tst_audiosignature.moc"
