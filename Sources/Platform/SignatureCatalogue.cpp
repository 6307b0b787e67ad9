#include "Platform/SignatureCatalogue.h"

#include "OrvaneCore/Support/AppFolders.h"
#include "OrvaneCore/Support/AtomicFile.h"
#include "OrvaneCore/Support/Json.h"
#include "Platform/AudioDecoder.h"
#include "Platform/LandmarkIndex.h"

#include <QCryptographicHash>
#include <QtEndian>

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
    const double fastest = candidate.speed + fineSpeedReach * fineSpeedStep;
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

    for (int s = 0; s <= 2 * fineSpeedReach; ++s) {
        const double speed = candidate.speed + nearestFirst(s) * fineSpeedStep;
        for (int o = 0; o <= 2 * offsetReach; ++o) {
            const double offset = std::round(candidate.offsetFrames) + nearestFirst(o);
            int hits = 0;
            forEachQueryPeak(query, [&](const SpectralPeak &peak) {
                const qint64 row = qint64(std::lround(offset + speed * peak.frame)) - low;
                const int column = int(std::lround(peak.bin / (speed * gridStepsPerColumn)));
                if (row >= 0 && row < rows && column >= 0 && column < gridColumns
                    && (grid[size_t(row) * gridWords + size_t(column / 64)] >> (column % 64) & 1))
                    ++hits;
            });
            if (hits > best.hits)
                best = SignatureCatalogue::Place{
                        .reference = candidate.reference, .offsetFrames = offset, .speed = speed, .hits = hits};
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

const QByteArray fileMagic("ORVSIGC1", 8);
constexpr qsizetype checksumSize = 32; // SHA-256
// A peak is written as its frame's step from the previous peak of its list
// and its bin, two bytes each; a step of frameStepEscape or more is written
// as frameStepEscape followed by the frame itself (four bytes).
constexpr qsizetype smallestPeakRecord = 4;
constexpr quint16 frameStepEscape = 0xFFFF;
constexpr qint64 longestReferenceSamples = qint64(AudioDecoder::maximumSeconds) * AudioSignature::sampleRate;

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
    return item;
}

void appendU32(QByteArray &out, quint32 value)
{
    char bytes[4];
    qToLittleEndian(value, bytes);
    out.append(bytes, 4);
}

void appendU16(QByteArray &out, quint16 value)
{
    char bytes[2];
    qToLittleEndian(value, bytes);
    out.append(bytes, 2);
}

void appendI64(QByteArray &out, qint64 value)
{
    char bytes[8];
    qToLittleEndian(value, bytes);
    out.append(bytes, 8);
}

void appendPeaks(QByteArray &out, const std::vector<SpectralPeak> &peaks)
{
    appendU32(out, quint32(peaks.size()));
    quint32 previous = 0;
    for (const SpectralPeak &peak : peaks) {
        const quint32 step = peak.frame - previous;
        if (step < frameStepEscape) {
            appendU16(out, quint16(step));
        } else {
            appendU16(out, frameStepEscape);
            appendU32(out, peak.frame);
        }
        appendU16(out, peak.bin);
        previous = peak.frame;
    }
}

// Reads the body of a catalogue file; every size is checked against what is
// left before anything is allocated or copied.
class Reader
{
public:
    Reader(const char *data, qsizetype size) : m_data(data), m_size(size) {}

    qsizetype remaining() const { return m_size - m_position; }

    const char *take(qsizetype count, const char *what)
    {
        if (count < 0 || count > remaining())
            throw SignatureCatalogueError(SignatureCatalogueError::Kind::corrupt,
                                          QStringLiteral("truncated at %1").arg(QLatin1String(what)));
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

[[noreturn]] void corrupt(const QString &detail)
{
    throw SignatureCatalogueError(SignatureCatalogueError::Kind::corrupt, detail);
}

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
    m_references.push_back(reference);
    m_startFrames.push_back(quint32(start));
    m_nextStartFrame = quint32(next);
    if (!m_indexMutex)
        m_indexMutex = std::make_unique<std::mutex>();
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

const LandmarkIndex &SignatureCatalogue::index() const
{
    std::lock_guard lock(*m_indexMutex);
    if (!m_index) {
        m_index = std::make_unique<LandmarkIndex>(
            count(), [this](qsizetype r) -> const std::vector<SpectralPeak> & { return m_references[size_t(r)].peaks(); },
            m_startFrames);
    }
    return *m_index;
}

std::vector<SignatureCatalogue::Place> SignatureCatalogue::places(const AudioSignature &query) const
{
    std::vector<Place> checked;
    if (m_references.empty() || query.peaks().empty())
        return checked;
    auto search = [&](LandmarkIndex::SpeedRange speeds) {
        for (const auto &candidate : index().search(query.peaks(), minimumVotes, placesChecked, speeds))
            checked.push_back(check(query, m_references[size_t(candidate.reference)], candidate));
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
        result.append(matched);
    }
    return result;
}

qint64 SignatureCatalogue::memoryBytes() const
{
    qint64 bytes = index().memoryBytes();
    for (const AudioSignature &reference : m_references)
        bytes += qint64((reference.peaks().size() + reference.finePeaks().size()) * sizeof(SpectralPeak));
    return bytes;
}

QByteArray SignatureCatalogue::toBytes() const
{
    QByteArray out = fileMagic;
    appendU32(out, formatVersion);
    appendU32(out, quint32(m_references.size()));
    for (size_t r = 0; r < m_references.size(); ++r) {
        const QByteArray item = encodeItem(m_items.at(qsizetype(r)));
        appendU32(out, quint32(item.size()));
        out.append(item);
        const AudioSignature &reference = m_references[r];
        appendI64(out, reference.sampleCount());
        appendPeaks(out, reference.peaks());
        appendPeaks(out, reference.finePeaks());
    }
    out.append(QCryptographicHash::hash(out, QCryptographicHash::Sha256));
    return out;
}

SignatureCatalogue SignatureCatalogue::fromBytes(const QByteArray &bytes)
{
    if (bytes.size() < fileMagic.size() + 8 + checksumSize || !bytes.startsWith(fileMagic))
        corrupt(QStringLiteral("not a signature catalogue"));
    const qsizetype bodySize = bytes.size() - checksumSize;
    const QByteArray checksum = QCryptographicHash::hash(QByteArrayView(bytes.constData(), bodySize),
                                                         QCryptographicHash::Sha256);
    if (std::memcmp(checksum.constData(), bytes.constData() + bodySize, size_t(checksumSize)) != 0)
        corrupt(QStringLiteral("checksum mismatch"));

    Reader reader(bytes.constData() + fileMagic.size(), bodySize - fileMagic.size());
    const quint32 version = reader.u32("version");
    if (version < formatVersion)
        throw SignatureCatalogueError(
            SignatureCatalogueError::Kind::unsupportedVersion,
            QStringLiteral("format version %1 holds an earlier fingerprint; this build reads version %2. "
                           "Build the catalogue again, into a new file, from its recordings with orvane-catalogue add.")
                .arg(version)
                .arg(formatVersion));
    if (version > formatVersion)
        throw SignatureCatalogueError(
            SignatureCatalogueError::Kind::unsupportedVersion,
            QStringLiteral("format version %1 is newer than this build reads (%2).").arg(version).arg(formatVersion));
    const quint32 count = reader.u32("count");
    // Every reference takes at least its three fixed fields.
    if (qint64(count) * 16 > reader.remaining())
        corrupt(QStringLiteral("reference count larger than the file"));

    SignatureCatalogue catalogue;
    for (quint32 r = 0; r < count; ++r) {
        const quint32 itemSize = reader.u32("item size");
        const char *itemBytes = reader.take(qsizetype(itemSize), "item");
        CatalogueItem item;
        try {
            item = decodeItem(QByteArray(itemBytes, qsizetype(itemSize)));
        } catch (const DecodingError &error) {
            corrupt(error.description());
        }
        const qint64 sampleCount = reader.i64("sample count");
        if (sampleCount < 0 || sampleCount > longestReferenceSamples)
            corrupt(QStringLiteral("sample count out of range"));
        const quint32 frames = AudioSignature({}, sampleCount).frameCount();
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

std::optional<quint32> SignatureCatalogue::formatVersionOf(const QByteArray &bytes)
{
    if (bytes.size() < fileMagic.size() + 4 || !bytes.startsWith(fileMagic))
        return std::nullopt;
    return qFromLittleEndian<quint32>(bytes.constData() + fileMagic.size());
}

void SignatureCatalogue::save(const QString &path) const
{
    AtomicFile::writeSettingAsideUnreadable(path, toBytes(), [](const QByteArray &bytes) { fromBytes(bytes); });
}

SignatureCatalogue SignatureCatalogue::load(const QString &path)
{
    const auto bytes = AtomicFile::readIfExists(path);
    if (!bytes)
        throw FileError(path, QStringLiteral("no such file"), FileError::Operation::read);
    return fromBytes(*bytes);
}

QString SignatureCatalogue::applicationCataloguePath()
{
    return AppFolders::applicationSupport() + QStringLiteral("/catalogue.sig");
}
