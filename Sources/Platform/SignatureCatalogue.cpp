#include "Platform/SignatureCatalogue.h"

#include "OrvaneCore/Support/AppFolders.h"
#include "OrvaneCore/Support/AtomicFile.h"
#include "OrvaneCore/Support/Json.h"
#include "Platform/AudioDecoder.h"
#include "Platform/LandmarkIndex.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QtEndian>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

// One place of a reference where a query may lie, with its evidence: how
// many query peaks land on reference peaks there, against how many would by
// chance.
struct SignatureCatalogue::Place
{
    qsizetype reference = 0;
    double offsetFrames = 0; // reference frame of the query's first frame
    double speed = 1.0;
    int hits = 0;
    double chance = 0;
    bool outsideRange = false; // fits better beyond the edge of the speeds searched

    // Hits beyond chance, in units of chance's own spread: comparable
    // between short and long queries, sparse and dense references.
    double evidence() const { return (hits - chance) / std::sqrt(chance + 1.0); }
};

namespace {

// A match is found in two stages. The index proposes places (reference,
// offset, speed) where at least minimumVotes landmark hashes agree; each place
// is then checked peak by peak: the query is laid over the reference's
// constellation (landmark and fine peaks) at speeds and offsets around the
// proposed ones, and the query peaks (landmark and fine) that land on a
// reference peak (within a frame and about 3/4 of a bin) are counted against
// the count that the reference's density at those frequencies would give by
// chance (Place::evidence). Calibrated with synthetic songs
// (Benchmarks/bench_signatureaccuracy): songs outside the catalogue, clean or
// through every damage there (noise, a voice over the music, broadcast
// processing, AAC, speed changes), in windows of 3 to 20 s; their best
// evidence reached 9.7 (a clean 20 s window).
constexpr int minimumVotes = 5;
constexpr size_t placesChecked = 12;
constexpr double minimumEvidence = 11.5;
// A further reference is reported beside the best one only when it is nearly
// as good (the same recording filed twice, for instance).
constexpr double secondaryScoreRatio = 0.5;
// Another place in the best reference this close to the best one's evidence
// makes the position uncertain (repeated material): it is reported.
constexpr double repetitionScoreRatio = 0.85;

// The check of one place: speeds within ±0.3 % in steps of 0.1 %, offsets
// within ±3 frames, nearest first.
constexpr int fineSpeedReach = 3;
constexpr double fineSpeedStep = 0.001;
constexpr int offsetReach = 3;
// A place found among the speeds next to 1 is taken without searching the
// others when its refined speed is within this of 1.
constexpr double ownSpeedReach = 0.003;
// A place at the edge of the speeds searched is tried this many fine steps
// beyond it: when the query fits better there, it plays outside the range.
constexpr int beyondSteps = 2;

// The check's grid has half-bin columns; a reference peak covers its column
// and one either side (about ±0.75 bin), and ±1 frame.
constexpr int gridStepsPerColumn = AudioSignature::stepsPerBin / 2;
constexpr int gridColumns = AudioSignature::binLimit / gridStepsPerColumn;
constexpr int gridWords = gridColumns / 64;

int nearestFirst(int index)
{
    return (index + 1) / 2 * (index % 2 ? 1 : -1);
}

// The check lays every peak of the query, landmark and fine, over every peak
// of the reference.
template<typename Visit>
void forEachPeakBetween(const AudioSignature &signature, qint64 firstFrame, qint64 lastFrame, Visit &&visit)
{
    for (const std::vector<SpectralPeak> *peaks : {&signature.peaks(), &signature.finePeaks()}) {
        auto it = std::lower_bound(peaks->begin(), peaks->end(), firstFrame,
                                   [](const SpectralPeak &peak, qint64 frame) { return qint64(peak.frame) < frame; });
        for (; it != peaks->end() && qint64(it->frame) <= lastFrame; ++it)
            visit(*it);
    }
}

template<typename Visit>
void forEachQueryPeak(const AudioSignature &query, Visit &&visit)
{
    forEachPeakBetween(query, 0, qint64(LandmarkIndex::maximumQueryFrames) - 1, visit);
}

SignatureCatalogue::Place check(const AudioSignature &query, const AudioSignature &reference, const LandmarkIndex::Candidate &candidate)
{
    SignatureCatalogue::Place best{candidate.reference, candidate.offsetFrames, candidate.speed, 0, 0};
    quint32 queryFrames = 0;
    forEachQueryPeak(query, [&](const SpectralPeak &peak) { queryFrames = std::max(queryFrames, peak.frame + 1); });
    if (queryFrames == 0)
        return best;
    // A place at the ladder's edge is also tried a little beyond it, to tell
    // a song played faster or slower than the range from one at its edge.
    const int edge = candidate.speedStep == 0 ? -1 : candidate.speedStep == LandmarkIndex::speedSteps - 1 ? 1 : 0;
    const double fastest = candidate.speed + (fineSpeedReach + (edge > 0 ? beyondSteps : 0)) * fineSpeedStep;
    const qint64 low = qint64(std::floor(candidate.offsetFrames)) - offsetReach - 2;
    const qint64 high = qint64(std::ceil(candidate.offsetFrames + fastest * queryFrames)) + offsetReach + 2;
    if (high <= 0 || low >= qint64(reference.frameCount()))
        return best;

    // The reference's peaks in that stretch, each widened to ±1 frame and
    // ±1 bin, as a bit grid of rows of bins.
    const qint64 rows = high - low;
    std::vector<quint64> grid(size_t(rows) * gridWords, 0);
    forEachPeakBetween(reference, low - 1, high, [&](const SpectralPeak &peak) {
        const int column = (peak.bin + gridStepsPerColumn / 2) / gridStepsPerColumn;
        for (qint64 row = qint64(peak.frame) - 1 - low; row <= qint64(peak.frame) + 1 - low; ++row) {
            if (row < 0 || row >= rows)
                continue;
            for (int c = std::max(0, column - 1); c <= std::min(gridColumns - 1, column + 1); ++c)
                grid[size_t(row) * gridWords + size_t(c / 64)] |= quint64(1) << (c % 64);
        }
    });
    auto hitsAt = [&](double speed, double offset) {
        int hits = 0;
        forEachQueryPeak(query, [&](const SpectralPeak &peak) {
            const qint64 row = qint64(std::lround(offset + speed * peak.frame)) - low;
            const int column = int(std::lround(peak.bin / (speed * gridStepsPerColumn)));
            if (row >= 0 && row < rows && column >= 0 && column < gridColumns
                && (grid[size_t(row) * gridWords + size_t(column / 64)] >> (column % 64) & 1))
                ++hits;
        });
        return hits;
    };

    for (int s = 0; s <= 2 * fineSpeedReach; ++s) {
        const double speed = candidate.speed + nearestFirst(s) * fineSpeedStep;
        for (int o = 0; o <= 2 * offsetReach; ++o) {
            const double offset = std::round(candidate.offsetFrames) + nearestFirst(o);
            const int hits = hitsAt(speed, offset);
            if (hits > best.hits)
                best = SignatureCatalogue::Place{
                        .reference = candidate.reference, .offsetFrames = offset, .speed = speed, .hits = hits};
        }
    }
    if (edge != 0 && std::abs(best.speed - (candidate.speed + edge * fineSpeedReach * fineSpeedStep)) < fineSpeedStep / 2) {
        for (int o = 0; o <= 2 * offsetReach && !best.outsideRange; ++o) {
            const double offset = best.offsetFrames + nearestFirst(o);
            best.outsideRange = hitsAt(best.speed + edge * beyondSteps * fineSpeedStep, offset) > best.hits;
        }
    }

    // Chance: each query peak lands on a covered cell as often as cells of
    // its column are covered in the stretch.
    std::array<int, gridColumns> covered{};
    for (size_t word = 0; word < grid.size(); ++word) {
        for (quint64 bits = grid[word]; bits != 0; bits &= bits - 1)
            ++covered[size_t(word % gridWords) * 64 + size_t(std::countr_zero(bits))];
    }
    forEachQueryPeak(query, [&](const SpectralPeak &peak) {
        const int column = int(std::lround(peak.bin / (best.speed * gridStepsPerColumn)));
        if (column >= 0 && column < gridColumns)
            best.chance += double(covered[size_t(column)]) / double(rows);
    });
    return best;
}

double secondsOf(const SignatureCatalogue::Place &place)
{
    // Frame k of a signature is centred on analysis sample k * hop + size / 2.
    return (place.offsetFrames * AudioSignature::hopSize + (1.0 - place.speed) * AudioSignature::frameSize / 2)
           / AudioSignature::analysisRate;
}

// ---------------------------------------------------------------------------
// The file.
//
// A catalogue file (version 4) is a header, parts, and a directory of the
// parts, all numbers little-endian:
//
//   header (64 bytes): magic "ORVSIGC1", version (u32), 0 (u32), offset and
//     size of the directory (u64 each), SHA-256 of these 32 bytes.
//   part: magic "ORVSIGP1", record count (u32), directory bits (u32), key
//     count (u32), posting count (u32), bytes of metadata (u64), bytes of
//     peaks (u64), FNV-1a of the tables (u64), SHA-256 of the part's first 48
//     bytes, its records and its metadata (80 bytes in all); then the
//     records (48 bytes each: metadata offset (u64) and size (u32), start
//     frame on the part's time line (u32), sample count (i64), peaks offset
//     (u64) and size (u32), 0 (u32), FNV-1a of the peaks (u64)); the
//     metadata (JSON, one object per record); padding to 4 bytes; the landmark
//     table (directory, keys, starts, postings: u32 each, as LandmarkIndex
//     reads them); the peaks; padding to 8 bytes.
//   directory: magic "ORVSIGD1", part count (u32), record count (u32), offset
//     and size of each part (u64 each), SHA-256 of all that.
//
// An addition writes a new part and a new directory after the last
// directory, makes them durable, then rewrites the header. Opening checks the
// header, the directory and each part's records and metadata against their
// checksums and every size against the file; the tables and peaks are read
// where they lie, bounded by their part, and the peaks of a reference are
// checked against their checksum when the reference is read.

const QByteArray fileMagic("ORVSIGC1", 8);
const QByteArray partMagic("ORVSIGP1", 8);
const QByteArray directoryMagic("ORVSIGD1", 8);
constexpr qsizetype checksumSize = 32; // SHA-256
constexpr qint64 headerSize = 64;
constexpr qint64 headerBodySize = 32;
constexpr qint64 partHeaderSize = 80;
constexpr qint64 partHeaderBodySize = 48;
constexpr qint64 recordSize = 48;
constexpr qint64 directoryEntrySize = 16;
constexpr int partsJoinedRatio = 1; // a part joins the new one when it holds no more than this times its records

static_assert(std::endian::native == std::endian::little, "catalogue tables are read in place as little-endian");

// A peak is written as its frame's step from the previous peak of its list
// and its bin, two bytes each; a step of frameStepEscape or more is written
// as frameStepEscape followed by the frame itself (four bytes).
constexpr qsizetype smallestPeakRecord = 4;
constexpr quint16 frameStepEscape = 0xFFFF;
constexpr qint64 longestReferenceSamples = qint64(AudioDecoder::maximumSeconds) * AudioSignature::sampleRate;

[[noreturn]] void corrupt(const QString &detail)
{
    throw SignatureCatalogueError(SignatureCatalogueError::Kind::corrupt, detail);
}

quint64 fnv1a(const uchar *data, qint64 size)
{
    quint64 hash = 14695981039346656037ull;
    for (qint64 i = 0; i < size; ++i) {
        hash ^= data[i];
        hash *= 1099511628211ull;
    }
    return hash;
}

QByteArray encodeItem(const CatalogueItem &item)
{
    QJsonObject object;
    object.insert(QStringLiteral("title"), item.title);
    Json::putOptional(object, QStringLiteral("artist"), item.artist);
    Json::putOptional(object, QStringLiteral("subtitle"), item.subtitle);
    Json::putOptional(object, QStringLiteral("artworkURL"), item.artworkURL, Json::fromUrl);
    Json::putOptional(object, QStringLiteral("appleMusicID"), item.appleMusicID);
    Json::putOptional(object, QStringLiteral("appleMusicURL"), item.appleMusicURL, Json::fromUrl);
    Json::putOptional(object, QStringLiteral("webURL"), item.webURL, Json::fromUrl);
    Json::putOptional(object, QStringLiteral("releaseDate"), item.releaseDate,
                      [](const Timestamp &date) { return Json::fromDate(date, DateForm::ReferenceSeconds); });
    return Json::serialize(object);
}

CatalogueItem decodeItem(const QByteArray &bytes)
{
    try {
        const QJsonObject object = Json::parseObject(bytes);
        CatalogueItem item;
        item.title = Json::requireString(object, u"title");
        item.artist = Json::optionalString(object, u"artist");
        item.subtitle = Json::optionalString(object, u"subtitle");
        item.artworkURL = Json::optionalUrl(object, u"artworkURL");
        item.appleMusicID = Json::optionalString(object, u"appleMusicID");
        item.appleMusicURL = Json::optionalUrl(object, u"appleMusicURL");
        item.webURL = Json::optionalUrl(object, u"webURL");
        item.releaseDate = Json::optionalDate(object, u"releaseDate", DateForm::ReferenceSeconds);
        if (item.title.trimmed().isEmpty())
            corrupt(QStringLiteral("recording without a title"));
        return item;
    } catch (const DecodingError &error) {
        corrupt(error.description());
    }
}

template<typename T>
void append(QByteArray &out, T value)
{
    char bytes[sizeof(T)];
    qToLittleEndian(value, bytes);
    out.append(bytes, qsizetype(sizeof(T)));
}

template<typename T>
void put(QByteArray &out, qsizetype at, T value)
{
    qToLittleEndian(value, out.data() + at);
}

template<typename T>
T at(const uchar *data, qint64 offset)
{
    return qFromLittleEndian<T>(data + offset);
}

void appendWords(QByteArray &out, const std::vector<quint32> &words)
{
    out.append(reinterpret_cast<const char *>(words.data()), qsizetype(words.size() * sizeof(quint32)));
}

void appendPeaks(QByteArray &out, const std::vector<SpectralPeak> &peaks)
{
    append(out, quint32(peaks.size()));
    quint32 previous = 0;
    for (const SpectralPeak &peak : peaks) {
        const quint32 step = peak.frame - previous;
        if (step < frameStepEscape) {
            append(out, quint16(step));
        } else {
            append(out, frameStepEscape);
            append(out, peak.frame);
        }
        append(out, peak.bin);
        previous = peak.frame;
    }
}

QByteArray sha256(std::initializer_list<QByteArrayView> pieces)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (QByteArrayView piece : pieces)
        hash.addData(piece);
    return hash.result();
}

QByteArrayView view(const uchar *data, qint64 size)
{
    return QByteArrayView(reinterpret_cast<const char *>(data), qsizetype(size));
}

// Reads a stretch of a catalogue file; every size is checked against what
// is left before anything is allocated or copied.
class Reader
{
public:
    Reader(const char *data, qsizetype size) : m_data(data), m_size(size) {}

    qsizetype remaining() const { return m_size - m_position; }

    const char *take(qsizetype count, const char *what)
    {
        if (count < 0 || count > remaining())
            corrupt(QStringLiteral("truncated at %1").arg(QLatin1String(what)));
        const char *at = m_data + m_position;
        m_position += count;
        return at;
    }

    quint32 u32(const char *what) { return qFromLittleEndian<quint32>(take(4, what)); }
    quint16 u16(const char *what) { return qFromLittleEndian<quint16>(take(2, what)); }
    qint64 i64(const char *what) { return qFromLittleEndian<qint64>(take(8, what)); }

private:
    const char *m_data;
    qsizetype m_size;
    qsizetype m_position = 0;
};

// One list of peaks of a recording of `frames` frames, as appendPeaks wrote it.
std::vector<SpectralPeak> readPeaks(Reader &reader, quint32 frames)
{
    const quint32 count = reader.u32("peak count");
    if (qint64(count) * smallestPeakRecord > reader.remaining())
        corrupt(QStringLiteral("peak count larger than the file"));
    std::vector<SpectralPeak> peaks;
    peaks.reserve(count);
    quint32 previous = 0;
    for (quint32 p = 0; p < count; ++p) {
        SpectralPeak peak;
        const quint16 step = reader.u16("peak");
        peak.frame = step == frameStepEscape ? reader.u32("peak") : previous + step;
        peak.bin = reader.u16("peak");
        if (peak.frame >= frames || peak.bin >= AudioSignature::binLimit)
            corrupt(QStringLiteral("peak outside its recording"));
        if (!peaks.empty()
            && (peak.frame < peaks.back().frame || (peak.frame == peaks.back().frame && peak.bin <= peaks.back().bin)))
            corrupt(QStringLiteral("peaks out of order"));
        peaks.push_back(peak);
        previous = peak.frame;
    }
    return peaks;
}

quint32 framesOf(qint64 sampleCount)
{
    return AudioSignature({}, sampleCount).frameCount();
}

// Where each reference begins on a part's time line; throws full when they
// do not fit on it.
std::vector<quint32> startFramesOf(const std::vector<const AudioSignature *> &references)
{
    std::vector<quint32> starts;
    quint64 next = LandmarkIndex::timelineGap;
    for (const AudioSignature *reference : references) {
        starts.push_back(quint32(next));
        next += quint64(reference->frameCount()) + LandmarkIndex::timelineGap;
        if (next > std::numeric_limits<quint32>::max())
            throw SignatureCatalogueError(SignatureCatalogueError::Kind::full);
    }
    return starts;
}

// A part holding the references with their items (same order). Without
// `withPeaks`, the part is an index only: its recordings hold no peaks.
QByteArray encodePart(const QList<CatalogueItem> &items, const std::vector<const AudioSignature *> &references,
                      bool withPeaks = true)
{
    const std::vector<quint32> startFrames = startFramesOf(references);
    const LandmarkIndex::BuiltTable table = LandmarkIndex::build(
        qsizetype(references.size()),
        [&](qsizetype r) -> const std::vector<SpectralPeak> & { return references[size_t(r)]->peaks(); }, startFrames);

    QByteArray metadata;
    QByteArray peaks;
    QByteArray records;
    for (size_t r = 0; r < references.size(); ++r) {
        const QByteArray item = encodeItem(items.at(qsizetype(r)));
        const qsizetype peaksFrom = peaks.size();
        appendPeaks(peaks, withPeaks ? references[r]->peaks() : std::vector<SpectralPeak>());
        appendPeaks(peaks, withPeaks ? references[r]->finePeaks() : std::vector<SpectralPeak>());
        const qint64 peaksSize = peaks.size() - peaksFrom;
        append(records, quint64(metadata.size()));
        append(records, quint32(item.size()));
        append(records, startFrames[r]);
        append(records, qint64(references[r]->sampleCount()));
        append(records, quint64(peaksFrom));
        append(records, quint32(peaksSize));
        append(records, quint32(0));
        append(records, fnv1a(reinterpret_cast<const uchar *>(peaks.constData()) + peaksFrom, peaksSize));
        metadata.append(item);
    }

    QByteArray tables;
    appendWords(tables, table.directory);
    appendWords(tables, table.keys);
    appendWords(tables, table.starts);
    appendWords(tables, table.postings);

    QByteArray part = partMagic;
    append(part, quint32(references.size()));
    append(part, quint32(table.directoryBits));
    append(part, quint32(table.keys.size()));
    append(part, quint32(table.postings.size()));
    append(part, quint64(metadata.size()));
    append(part, quint64(peaks.size()));
    append(part, fnv1a(reinterpret_cast<const uchar *>(tables.constData()), tables.size()));
    part.append(sha256({QByteArrayView(part), QByteArrayView(records), QByteArrayView(metadata)}));
    part.append(records);
    part.append(metadata);
    part.append(QByteArray((4 - part.size() % 4) % 4, '\0'));
    part.append(tables);
    part.append(peaks);
    part.append(QByteArray((8 - part.size() % 8) % 8, '\0'));
    return part;
}

struct PartPlace
{
    quint64 offset = 0;
    quint64 size = 0;
};

QByteArray encodeDirectory(const std::vector<PartPlace> &parts, quint32 recordCount)
{
    QByteArray directory = directoryMagic;
    append(directory, quint32(parts.size()));
    append(directory, recordCount);
    for (const PartPlace &part : parts) {
        append(directory, part.offset);
        append(directory, part.size);
    }
    directory.append(sha256({QByteArrayView(directory)}));
    return directory;
}

QByteArray encodeHeader(quint64 directoryOffset, quint64 directorySize)
{
    QByteArray header = fileMagic;
    append(header, SignatureCatalogue::formatVersion);
    append(header, quint32(0));
    append(header, directoryOffset);
    append(header, directorySize);
    header.append(sha256({QByteArrayView(header)}));
    return header;
}

// A whole file of one part.
QByteArray fileOf(const QByteArray &part, qsizetype recordCount)
{
    const QByteArray directory = encodeDirectory({PartPlace{quint64(headerSize), quint64(part.size())}},
                                                 quint32(recordCount));
    return encodeHeader(quint64(headerSize + part.size()), quint64(directory.size())) + part + directory;
}

// The layout of a version 3 file: magic, version, count, then per reference
// its item, sample count, landmark and fine peaks; SHA-256 of all that at the
// end. Read whole.
SignatureCatalogue readVersion3(const QByteArray &bytes)
{
    if (bytes.size() < fileMagic.size() + 8 + checksumSize)
        corrupt(QStringLiteral("not a signature catalogue"));
    const qsizetype bodySize = bytes.size() - checksumSize;
    const QByteArray checksum = QCryptographicHash::hash(QByteArrayView(bytes.constData(), bodySize),
                                                         QCryptographicHash::Sha256);
    if (std::memcmp(checksum.constData(), bytes.constData() + bodySize, size_t(checksumSize)) != 0)
        corrupt(QStringLiteral("checksum mismatch"));

    Reader reader(bytes.constData() + fileMagic.size() + 4, bodySize - fileMagic.size() - 4);
    const quint32 count = reader.u32("count");
    // Every reference takes at least its three fixed fields.
    if (qint64(count) * 16 > reader.remaining())
        corrupt(QStringLiteral("reference count larger than the file"));
    SignatureCatalogue catalogue;
    for (quint32 r = 0; r < count; ++r) {
        const quint32 itemSize = reader.u32("item size");
        const char *itemBytes = reader.take(qsizetype(itemSize), "item");
        const CatalogueItem item = decodeItem(QByteArray(itemBytes, qsizetype(itemSize)));
        const qint64 sampleCount = reader.i64("sample count");
        if (sampleCount < 0 || sampleCount > longestReferenceSamples)
            corrupt(QStringLiteral("sample count out of range"));
        const quint32 frames = framesOf(sampleCount);
        std::vector<SpectralPeak> peaks = readPeaks(reader, frames);
        std::vector<SpectralPeak> finePeaks = readPeaks(reader, frames);
        try {
            catalogue.add(AudioSignature(std::move(peaks), std::move(finePeaks), sampleCount), item);
        } catch (const SignatureCatalogueError &error) {
            corrupt(error.description());
        }
    }
    if (reader.remaining() != 0)
        corrupt(QStringLiteral("trailing bytes"));
    return catalogue;
}

} // namespace

// The bytes of a catalogue file, mapped or held, and its parts as read from
// its header and directory.
struct SignatureCatalogue::Storage
{
    struct Part
    {
        quint64 offset = 0;
        quint64 size = 0;
        qsizetype firstRecord = 0;
        quint32 recordCount = 0;
        const uchar *records = nullptr;
        const uchar *metadata = nullptr;
        quint64 metadataSize = 0;
        const uchar *peaks = nullptr;
        quint64 peaksSize = 0;
        const uchar *tables = nullptr;
        quint64 tablesSize = 0;
        quint64 tablesChecksum = 0;
        std::vector<quint32> startFrames;
        LandmarkIndex::Table table;
    };

    QString path; // of a mapped file
    std::unique_ptr<QFile> file;
    std::unique_ptr<quint64[]> owned;
    const uchar *data = nullptr;
    quint64 size = 0;
    QByteArray header;
    quint64 directoryEnd = 0;
    std::vector<Part> parts;
    qsizetype recordCount = 0;

    Storage() = default;
    Storage(const Storage &) = delete;
    Storage &operator=(const Storage &) = delete;
    ~Storage()
    {
        if (file && data)
            file->unmap(const_cast<uchar *>(data));
    }

    // The part holding a record, and the record's place in it.
    std::pair<const Part *, quint32> partOf(qsizetype record) const
    {
        const auto after = std::upper_bound(parts.begin(), parts.end(), record,
                                            [](qsizetype r, const Part &part) { return r < part.firstRecord; });
        const Part &part = *(after - 1);
        return {&part, quint32(record - part.firstRecord)};
    }

    AudioSignature reference(qsizetype record) const
    {
        const auto [part, local] = partOf(record);
        const uchar *entry = part->records + qint64(local) * recordSize;
        const qint64 sampleCount = at<qint64>(entry, 16);
        const quint64 peaksOffset = at<quint64>(entry, 24);
        const quint32 peaksSize = at<quint32>(entry, 32);
        // Offsets and sizes were checked against the part on opening.
        const uchar *peaks = part->peaks + peaksOffset;
        if (fnv1a(peaks, peaksSize) != at<quint64>(entry, 40))
            corrupt(QStringLiteral("peaks checksum mismatch"));
        Reader reader(reinterpret_cast<const char *>(peaks), qsizetype(peaksSize));
        const quint32 frames = framesOf(sampleCount);
        std::vector<SpectralPeak> landmarks = readPeaks(reader, frames);
        std::vector<SpectralPeak> fine = readPeaks(reader, frames);
        if (reader.remaining() != 0)
            corrupt(QStringLiteral("trailing bytes after peaks"));
        return AudioSignature(std::move(landmarks), std::move(fine), sampleCount);
    }
};

namespace {

// Reads the header, the directory and the parts' records and metadata of
// version 4 bytes, checking each; the items come out in `items`.
void openParts(SignatureCatalogue::Storage &storage, QList<CatalogueItem> &items)
{
    using Part = SignatureCatalogue::Storage::Part;
    const uchar *data = storage.data;
    const quint64 size = storage.size;
    if (size < quint64(headerSize))
        corrupt(QStringLiteral("truncated header"));
    if (sha256({view(data, headerBodySize)}) != QByteArray(reinterpret_cast<const char *>(data) + headerBodySize, checksumSize))
        corrupt(QStringLiteral("header checksum mismatch"));
    storage.header = QByteArray(reinterpret_cast<const char *>(data), headerSize);
    const quint64 directoryOffset = at<quint64>(data, 16);
    const quint64 directorySize = at<quint64>(data, 24);
    if (directoryOffset < quint64(headerSize) || directoryOffset > size || directorySize > size - directoryOffset
        || directorySize < quint64(directoryMagic.size() + 8 + checksumSize))
        corrupt(QStringLiteral("directory outside the file"));
    storage.directoryEnd = directoryOffset + directorySize;

    const uchar *directory = data + directoryOffset;
    const quint64 directoryBody = directorySize - checksumSize;
    if (view(directory, directoryMagic.size()) != QByteArrayView(directoryMagic)
        || sha256({view(directory, qint64(directoryBody))})
               != QByteArray(reinterpret_cast<const char *>(directory) + directoryBody, checksumSize))
        corrupt(QStringLiteral("directory checksum mismatch"));
    const quint32 partCount = at<quint32>(directory, 8);
    const quint32 recordCount = at<quint32>(directory, 12);
    if (directoryBody != quint64(directoryMagic.size() + 8) + quint64(partCount) * directoryEntrySize)
        corrupt(QStringLiteral("directory size disagrees with its parts"));

    quint64 previousEnd = quint64(headerSize);
    qsizetype firstRecord = 0;
    for (quint32 p = 0; p < partCount; ++p) {
        Part part;
        part.offset = at<quint64>(directory, 16 + qint64(p) * directoryEntrySize);
        part.size = at<quint64>(directory, 24 + qint64(p) * directoryEntrySize);
        if (part.offset < previousEnd || part.offset % 8 != 0 || part.offset > directoryOffset
            || part.size > directoryOffset - part.offset || part.size < quint64(partHeaderSize))
            corrupt(QStringLiteral("part outside the file"));
        previousEnd = part.offset + part.size;
        const uchar *base = data + part.offset;
        if (view(base, partMagic.size()) != QByteArrayView(partMagic))
            corrupt(QStringLiteral("not a part"));
        part.recordCount = at<quint32>(base, 8);
        const quint32 directoryBits = at<quint32>(base, 12);
        const quint32 keyCount = at<quint32>(base, 16);
        const quint32 postingCount = at<quint32>(base, 20);
        part.metadataSize = at<quint64>(base, 24);
        part.peaksSize = at<quint64>(base, 32);
        part.tablesChecksum = at<quint64>(base, 40);
        if (directoryBits > quint32(LandmarkIndex::hashBits) || keyCount > (1u << LandmarkIndex::hashBits))
            corrupt(QStringLiteral("table larger than its hashes"));

        // Every section's end, in 64 bits, against the part's size.
        const quint64 recordsEnd = quint64(partHeaderSize) + quint64(part.recordCount) * recordSize;
        if (recordsEnd > part.size || part.metadataSize > part.size - recordsEnd)
            corrupt(QStringLiteral("records larger than their part"));
        const quint64 metadataEnd = recordsEnd + part.metadataSize;
        const quint64 tablesFrom = (metadataEnd + 3) / 4 * 4;
        const quint64 directoryWords = (quint64(1) << directoryBits) + 1;
        part.tablesSize = (directoryWords + quint64(keyCount) * 2 + 1 + quint64(postingCount)) * 4;
        const quint64 peaksFrom = tablesFrom + part.tablesSize;
        if (part.peaksSize > part.size || peaksFrom > part.size - part.peaksSize
            || (peaksFrom + part.peaksSize + 7) / 8 * 8 != part.size)
            corrupt(QStringLiteral("part size disagrees with its sections"));
        if (sha256({view(base, partHeaderBodySize), view(base + partHeaderSize, qint64(metadataEnd) - partHeaderSize)})
            != QByteArray(reinterpret_cast<const char *>(base) + partHeaderBodySize, checksumSize))
            corrupt(QStringLiteral("part checksum mismatch"));

        part.records = base + partHeaderSize;
        part.metadata = base + recordsEnd;
        part.tables = base + tablesFrom;
        part.peaks = base + peaksFrom;
        part.firstRecord = firstRecord;
        quint64 previousStart = 0;
        quint64 previousFramesEnd = 0;
        for (quint32 r = 0; r < part.recordCount; ++r) {
            const uchar *entry = part.records + qint64(r) * recordSize;
            const quint64 itemOffset = at<quint64>(entry, 0);
            const quint32 itemSize = at<quint32>(entry, 8);
            const quint32 startFrame = at<quint32>(entry, 12);
            const qint64 sampleCount = at<qint64>(entry, 16);
            const quint64 peaksOffset = at<quint64>(entry, 24);
            const quint32 peaksSize = at<quint32>(entry, 32);
            if (itemOffset > part.metadataSize || itemSize > part.metadataSize - itemOffset)
                corrupt(QStringLiteral("item outside its part"));
            if (peaksOffset > part.peaksSize || peaksSize > part.peaksSize - peaksOffset || peaksSize < 8)
                corrupt(QStringLiteral("peaks outside their part"));
            if (sampleCount < 0 || sampleCount > longestReferenceSamples)
                corrupt(QStringLiteral("sample count out of range"));
            if (startFrame < previousFramesEnd + LandmarkIndex::timelineGap || (r > 0 && startFrame <= previousStart))
                corrupt(QStringLiteral("recordings overlap on the time line"));
            previousStart = startFrame;
            previousFramesEnd = quint64(startFrame) + framesOf(sampleCount);
            if (previousFramesEnd > std::numeric_limits<quint32>::max())
                corrupt(QStringLiteral("time line too long"));
            part.startFrames.push_back(startFrame);
            items.append(decodeItem(QByteArray(reinterpret_cast<const char *>(part.metadata + itemOffset), itemSize)));
        }
        firstRecord += part.recordCount;

        const quint32 *words = reinterpret_cast<const quint32 *>(part.tables);
        part.table.directoryBits = int(directoryBits);
        part.table.directory = words;
        part.table.keys = words + directoryWords;
        part.table.keyCount = keyCount;
        part.table.starts = part.table.keys + keyCount;
        part.table.postings = part.table.starts + keyCount + 1;
        part.table.postingCount = postingCount;
        if (storage.file) {
            // Postings, the bulk of a file, are read where a search needs them
            // rather than mapped: the pages read stay in the system's cache,
            // not in the process.
            part.table.postingsFile = storage.file->handle();
            part.table.postingsAt = qint64(part.offset + tablesFrom) + (reinterpret_cast<const uchar *>(part.table.postings) - part.tables);
            part.table.postings = nullptr;
        }
        part.table.referenceCount = part.recordCount;
        part.table.firstReference = part.firstRecord;
        storage.parts.push_back(std::move(part));
    }
    if (quint64(firstRecord) != recordCount)
        corrupt(QStringLiteral("record count disagrees with the parts"));
    storage.recordCount = firstRecord;
    // The parts' start frames live in the storage, which no longer moves.
    for (Part &part : storage.parts)
        part.table.startFrames = part.startFrames.data();
}

std::shared_ptr<SignatureCatalogue::Storage> heldStorage(const QByteArray &bytes)
{
    auto storage = std::make_shared<SignatureCatalogue::Storage>();
    const size_t words = (size_t(bytes.size()) + 7) / 8;
    storage->owned = std::make_unique<quint64[]>(std::max<size_t>(words, 1));
    std::memcpy(storage->owned.get(), bytes.constData(), size_t(bytes.size()));
    storage->data = reinterpret_cast<const uchar *>(storage->owned.get());
    storage->size = quint64(bytes.size());
    return storage;
}

void syncToDisk(QFile &file)
{
    if (!file.flush() || ::fsync(file.handle()) != 0)
        throw FileError(file.fileName(), file.errorString());
}

} // namespace

SignatureCatalogueError::SignatureCatalogueError(Kind kind, QString detail)
    : m_kind(kind)
    , m_detail(std::move(detail))
{
}

QString SignatureCatalogueError::description() const
{
    switch (m_kind) {
    case Kind::corrupt:
        return QStringLiteral("识歌目录文件已损坏");
    case Kind::emptyTitle:
        return QStringLiteral("识歌目录条目缺少标题");
    case Kind::full:
        return QStringLiteral("识歌目录已满");
    case Kind::unsupportedVersion:
        return QStringLiteral("识歌目录版本不受支持，需要重新生成");
    }
    return QStringLiteral("识歌目录文件已损坏");
}

SignatureCatalogue::SignatureCatalogue()
    : m_nextStartFrame(LandmarkIndex::timelineGap)
    , m_indexMutex(std::make_unique<std::mutex>())
{
}

SignatureCatalogue::~SignatureCatalogue() = default;
SignatureCatalogue::SignatureCatalogue(SignatureCatalogue &&other) noexcept = default;
SignatureCatalogue &SignatureCatalogue::operator=(SignatureCatalogue &&other) noexcept = default;

void SignatureCatalogue::add(const AudioSignature &reference, const CatalogueItem &item)
{
    if (item.title.trimmed().isEmpty())
        throw SignatureCatalogueError(SignatureCatalogueError::Kind::emptyTitle);
    const quint64 start = m_nextStartFrame;
    const quint64 next = start + reference.frameCount() + LandmarkIndex::timelineGap;
    if (next > std::numeric_limits<quint32>::max())
        throw SignatureCatalogueError(SignatureCatalogueError::Kind::full);

    m_items.append(item);
    m_added.push_back(reference);
    m_addedStartFrames.push_back(quint32(start));
    m_nextStartFrame = quint32(next);
    if (!m_indexMutex)
        m_indexMutex = std::make_unique<std::mutex>();
    m_addedTable.reset();
    m_index.reset();
}

void SignatureCatalogue::addRecording(const QString &audioFile, const CatalogueItem &item)
{
    AudioDecoder::Request request;
    request.sampleRate = AudioSignature::sampleRate;
    request.channelCount = 1;
    const DecodedAudio audio = AudioDecoder::decode(audioFile, request);
    add(AudioSignatureGenerator::signature(audio.samples.data(), qsizetype(audio.samples.size())), item);
}

AudioSignature SignatureCatalogue::reference(qsizetype index) const
{
    const qsizetype stored = m_storage ? m_storage->recordCount : 0;
    if (index < stored)
        return m_storage->reference(index);
    return m_added.at(size_t(index - stored));
}

qsizetype SignatureCatalogue::partCount() const
{
    return m_storage ? qsizetype(m_storage->parts.size()) : 0;
}

// The added references, as a part of their own, searched beside the file's.
struct SignatureCatalogue::AddedTable
{
    std::shared_ptr<const Storage> storage;
};

const LandmarkIndex &SignatureCatalogue::index() const
{
    std::lock_guard lock(*m_indexMutex);
    if (!m_index) {
        std::vector<LandmarkIndex::Table> tables;
        qsizetype stored = 0;
        if (m_storage) {
            for (const auto &part : m_storage->parts)
                tables.push_back(part.table);
            stored = m_storage->recordCount;
        }
        if (!m_added.empty()) {
            if (!m_addedTable) {
                std::vector<const AudioSignature *> references;
                for (const AudioSignature &reference : m_added)
                    references.push_back(&reference);
                QList<CatalogueItem> none;
                for (size_t r = 0; r < m_added.size(); ++r)
                    none.append(CatalogueItem{QStringLiteral("-")});
                // The added references' peaks are read from memory: the
                // part is their index only.
                auto storage = heldStorage(fileOf(encodePart(none, references, false), qsizetype(references.size())));
                QList<CatalogueItem> unused;
                openParts(*storage, unused);
                m_addedTable = std::make_shared<const AddedTable>(AddedTable{std::move(storage)});
            }
            LandmarkIndex::Table table = m_addedTable->storage->parts.front().table;
            table.firstReference = stored;
            tables.push_back(table);
        }
        try {
            m_index = std::make_unique<LandmarkIndex>(std::move(tables));
        } catch (const LandmarkIndex::Damaged &damage) {
            corrupt(QString::fromUtf8(damage.what()));
        }
    }
    return *m_index;
}

std::vector<SignatureCatalogue::Place> SignatureCatalogue::places(const AudioSignature &query) const
{
    std::vector<Place> checked;
    if (m_items.isEmpty() || query.peaks().empty())
        return checked;
    auto search = [&](LandmarkIndex::SpeedRange speeds) {
        std::vector<LandmarkIndex::Candidate> candidates;
        try {
            candidates = index().search(query.peaks(), minimumVotes, placesChecked, speeds);
        } catch (const LandmarkIndex::Damaged &damage) {
            corrupt(QString::fromUtf8(damage.what()));
        }
        for (const auto &candidate : candidates)
            checked.push_back(check(query, reference(candidate.reference), candidate));
        std::stable_sort(checked.begin(), checked.end(),
                         [](const Place &left, const Place &right) { return left.evidence() > right.evidence(); });
    };
    // Most songs play at their own speed: the speeds near it are searched
    // first, the rest of the ladder only when they find nothing sure there.
    // A song a few percent fast still fits partly at the near speeds, so
    // what they find counts only when its refined speed lies well inside
    // them.
    const LandmarkIndex::SpeedRange near{LandmarkIndex::speedSteps / 2 - 1, LandmarkIndex::speedSteps / 2 + 1, std::nullopt};
    search(near);
    if (checked.empty() || checked.front().evidence() < minimumEvidence
        || std::abs(checked.front().speed - 1.0) > ownSpeedReach)
        search(LandmarkIndex::SpeedRange{0, LandmarkIndex::speedSteps - 1, std::make_pair(near.first, near.last)});
    return checked;
}

double SignatureCatalogue::bestEvidence(const AudioSignature &query) const
{
    const auto checked = places(query);
    return checked.empty() ? 0.0 : checked.front().evidence();
}

QList<MatchedMediaItem> SignatureCatalogue::match(const AudioSignature &query) const
{
    QList<MatchedMediaItem> result;
    std::vector<qsizetype> references;
    const auto checked = places(query);
    for (const Place &place : checked) {
        if (place.evidence() < minimumEvidence)
            break;
        if (!result.isEmpty() && place.hits < secondaryScoreRatio * result.first().score)
            continue;
        const auto known = std::find(references.begin(), references.end(), place.reference);
        if (known != references.end()) {
            MatchedMediaItem &matched = result[known - references.begin()];
            const double seconds = secondsOf(place);
            if (place.hits >= repetitionScoreRatio * matched.score
                && std::abs(seconds - matched.matchOffset) >= 1.0)
                matched.otherOffsets.append(seconds);
            continue;
        }
        references.push_back(place.reference);
        MatchedMediaItem matched;
        matched.item = m_items.at(place.reference);
        matched.matchOffset = secondsOf(place);
        matched.score = place.hits;
        matched.speed = place.speed;
        matched.speedOutsideRange = place.outsideRange;
        result.append(matched);
    }
    return result;
}

qint64 SignatureCatalogue::memoryBytes() const
{
    index();
    qint64 bytes = 0;
    for (const AudioSignature &reference : m_added)
        bytes += qint64((reference.peaks().size() + reference.finePeaks().size()) * sizeof(SpectralPeak));
    if (m_addedTable)
        bytes += qint64(m_addedTable->storage->size);
    if (m_storage) {
        for (const auto &part : m_storage->parts)
            bytes += qint64(part.startFrames.size() * sizeof(quint32));
    }
    return bytes;
}

QByteArray SignatureCatalogue::partFrom(qsizetype firstRecord) const
{
    std::vector<AudioSignature> stored;
    const qsizetype storedCount = m_storage ? m_storage->recordCount : 0;
    for (qsizetype r = firstRecord; r < storedCount; ++r)
        stored.push_back(m_storage->reference(r));
    std::vector<const AudioSignature *> references;
    for (const AudioSignature &reference : stored)
        references.push_back(&reference);
    for (const AudioSignature &reference : m_added)
        references.push_back(&reference);
    return encodePart(m_items.mid(firstRecord), references);
}

QByteArray SignatureCatalogue::toBytes() const
{
    return fileOf(partFrom(0), count());
}

SignatureCatalogue SignatureCatalogue::open(std::shared_ptr<Storage> storage)
{
    SignatureCatalogue catalogue;
    if (storage->size < quint64(fileMagic.size() + 4)
        || view(storage->data, fileMagic.size()) != QByteArrayView(fileMagic))
        corrupt(QStringLiteral("not a signature catalogue"));
    const quint32 version = at<quint32>(storage->data, fileMagic.size());
    if (version < oldestReadVersion)
        throw SignatureCatalogueError(
            SignatureCatalogueError::Kind::unsupportedVersion,
            QStringLiteral("format version %1 holds an earlier fingerprint; this build reads versions %2 and %3. "
                           "Build the catalogue again, into a new file, from its recordings with orvane-catalogue add.")
                .arg(version)
                .arg(oldestReadVersion)
                .arg(formatVersion));
    if (version > formatVersion)
        throw SignatureCatalogueError(
            SignatureCatalogueError::Kind::unsupportedVersion,
            QStringLiteral("format version %1 is newer than this build reads (%2).").arg(version).arg(formatVersion));
    if (version == 3) {
        catalogue = readVersion3(QByteArray::fromRawData(reinterpret_cast<const char *>(storage->data),
                                                         qsizetype(storage->size)));
        catalogue.m_fileVersion = 3;
        return catalogue;
    }
    openParts(*storage, catalogue.m_items);
    catalogue.m_storage = std::move(storage);
    return catalogue;
}

SignatureCatalogue SignatureCatalogue::fromBytes(const QByteArray &bytes)
{
    return open(heldStorage(bytes));
}

std::optional<quint32> SignatureCatalogue::formatVersionOf(const QByteArray &bytes)
{
    if (bytes.size() < fileMagic.size() + 4 || !bytes.startsWith(fileMagic))
        return std::nullopt;
    return qFromLittleEndian<quint32>(bytes.constData() + fileMagic.size());
}

void SignatureCatalogue::verify() const
{
    if (!m_storage)
        return;
    for (const auto &part : m_storage->parts) {
        if (fnv1a(part.tables, qint64(part.tablesSize)) != part.tablesChecksum)
            corrupt(QStringLiteral("table checksum mismatch"));
        // The table's positions, in order and within their part.
        const LandmarkIndex::Table &table = part.table;
        const quint32 cells = quint32(1) << table.directoryBits;
        for (quint32 cell = 0; cell < cells; ++cell) {
            if (table.directory[cell] > table.directory[cell + 1] || table.directory[cell + 1] > table.keyCount)
                corrupt(QStringLiteral("directory out of order"));
        }
        for (quint32 key = 0; key < table.keyCount; ++key) {
            if (table.starts[key] > table.starts[key + 1] || table.starts[key + 1] > table.postingCount
                || (key > 0 && table.keys[key] <= table.keys[key - 1]) || (table.keys[key] >> LandmarkIndex::hashBits) != 0)
                corrupt(QStringLiteral("table out of order"));
        }
        for (quint32 r = 0; r < part.recordCount; ++r)
            m_storage->reference(part.firstRecord + r);
    }
}

void SignatureCatalogue::save(const QString &path) const
{
    AtomicFile::writeSettingAsideUnreadable(path, toBytes(), [](const QByteArray &bytes) { fromBytes(bytes); });
}

void SignatureCatalogue::saveAdditions(const QString &path)
{
    const bool appendable = m_storage && m_fileVersion == formatVersion && !m_storage->path.isEmpty()
                            && QFileInfo(m_storage->path) == QFileInfo(path);
    if (!appendable) {
        save(path);
        *this = load(path);
        return;
    }
    if (m_added.empty())
        return;

    QLockFile lock(path + QStringLiteral(".lock"));
    if (!lock.tryLock(60000))
        throw FileError(path, QStringLiteral("another program is changing the catalogue"));
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite | QIODevice::ExistingOnly))
        throw FileError(path, file.errorString());
    if (file.read(headerSize) != m_storage->header)
        throw FileError(path, QStringLiteral("the catalogue changed since it was read"));

    // Recent parts no larger than what joins them are joined with the new
    // one: a catalogue built song by song keeps parts of growing sizes, few
    // of them.
    const auto &parts = m_storage->parts;
    size_t kept = parts.size();
    qint64 joined = qint64(m_added.size());
    while (kept > 0 && qint64(parts[kept - 1].recordCount) <= partsJoinedRatio * joined) {
        joined += parts[kept - 1].recordCount;
        --kept;
    }
    const QByteArray part = partFrom(kept < parts.size() ? parts[kept].firstRecord : m_storage->recordCount);

    std::vector<PartPlace> places;
    quint64 live = quint64(headerSize) + quint64(part.size());
    for (size_t p = 0; p < kept; ++p) {
        places.push_back(PartPlace{parts[p].offset, parts[p].size});
        live += parts[p].size;
    }
    const quint64 partOffset = (m_storage->directoryEnd + 7) / 8 * 8;
    places.push_back(PartPlace{partOffset, quint64(part.size())});
    const QByteArray directory = encodeDirectory(places, quint32(m_items.size()));
    const quint64 end = partOffset + quint64(part.size()) + quint64(directory.size());
    // Parts left behind by joins are dead weight: once they outweigh the
    // live ones the catalogue is written anew.
    if (end - live - quint64(directory.size()) > live) {
        file.close();
        lock.unlock();
        save(path);
        *this = load(path);
        return;
    }

    QByteArray tail(qsizetype(partOffset - m_storage->directoryEnd), '\0');
    tail.append(part);
    tail.append(directory);
    if (!file.seek(qint64(m_storage->directoryEnd)) || file.write(tail) != tail.size())
        throw FileError(path, file.errorString());
    syncToDisk(file);
    const QByteArray header = encodeHeader(partOffset + quint64(part.size()), quint64(directory.size()));
    if (!file.seek(0) || file.write(header) != header.size())
        throw FileError(path, file.errorString());
    syncToDisk(file);
    // Whatever an interrupted addition left beyond the new end goes.
    if (file.size() > qint64(end) && !file.resize(qint64(end)))
        throw FileError(path, file.errorString());
    file.close();
    *this = load(path);
}

SignatureCatalogue SignatureCatalogue::load(const QString &path)
{
    if (!AtomicFile::exists(path))
        throw FileError(path, QStringLiteral("no such file"), FileError::Operation::read);
    auto storage = std::make_shared<Storage>();
    storage->path = path;
    storage->file = std::make_unique<QFile>(path);
    if (!storage->file->open(QIODevice::ReadOnly))
        throw FileError(path, storage->file->errorString(), FileError::Operation::read);
    storage->size = quint64(storage->file->size());
    if (storage->size > 0) {
        storage->data = storage->file->map(0, qint64(storage->size));
        if (!storage->data)
            throw FileError(path, storage->file->errorString(), FileError::Operation::read);
        // Searches read the tables here and there.
        ::madvise(const_cast<uchar *>(storage->data), size_t(storage->size), MADV_RANDOM);
    }
    return open(std::move(storage));
}

QString SignatureCatalogue::applicationCataloguePath()
{
    return AppFolders::applicationSupport() + QStringLiteral("/catalogue.sig");
}
