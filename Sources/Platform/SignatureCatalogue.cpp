#include "Platform/SignatureCatalogue.h"

#include "OrvaneCore/Support/AppFolders.h"
#include "OrvaneCore/Support/AtomicFile.h"
#include "OrvaneCore/Support/Json.h"
#include "Platform/AudioDecoder.h"
#include "Platform/LandmarkIndex.h"

#include <QCryptographicHash>
#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

// Votes that one offset needs before a reference counts as found, calibrated
// with synthetic songs (Benchmarks/bench_signatureaccuracy and
// bench_signaturecatalogue): excerpts of songs outside the catalogue, with
// noise at 10 dB SNR and through 64 kbit/s MP3, reach at most 10 to 14 votes
// (5 s and 11.5 s windows, 50 to 10,000 references), while 5 s excerpts of
// catalogue songs in the same conditions collect 35 or more (median ~100).
constexpr int minimumScore = 20;
// A further reference is reported beside the best one only when it is nearly
// as good (the same recording filed twice, for instance).
constexpr double secondaryScoreRatio = 0.5;

const QByteArray fileMagic("ORVSIGC1", 8);
constexpr quint32 fileVersion = 1;
constexpr qsizetype checksumSize = 32; // SHA-256
constexpr qsizetype peakRecordSize = 6;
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

QList<MatchedMediaItem> SignatureCatalogue::match(const AudioSignature &query) const
{
    QList<MatchedMediaItem> result;
    if (m_references.empty() || query.peaks().empty())
        return result;
    const auto candidates = index().search(query.peaks(), minimumScore);
    for (const auto &candidate : candidates) {
        if (!result.isEmpty() && candidate.score < secondaryScoreRatio * result.first().score)
            break;
        result.append(MatchedMediaItem{m_items.at(candidate.reference),
                                       candidate.offsetFrames * AudioSignature::secondsPerFrame, candidate.score});
    }
    return result;
}

QByteArray SignatureCatalogue::toBytes() const
{
    QByteArray out = fileMagic;
    appendU32(out, fileVersion);
    appendU32(out, quint32(m_references.size()));
    for (size_t r = 0; r < m_references.size(); ++r) {
        const QByteArray item = encodeItem(m_items.at(qsizetype(r)));
        appendU32(out, quint32(item.size()));
        out.append(item);
        const AudioSignature &reference = m_references[r];
        appendI64(out, reference.sampleCount());
        appendU32(out, quint32(reference.peaks().size()));
        for (const SpectralPeak &peak : reference.peaks()) {
            appendU32(out, peak.frame);
            appendU16(out, peak.bin);
        }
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
    if (reader.u32("version") != fileVersion)
        corrupt(QStringLiteral("unknown version"));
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
        const quint32 peakCount = reader.u32("peak count");
        if (qint64(peakCount) * peakRecordSize > reader.remaining())
            corrupt(QStringLiteral("peak count larger than the file"));

        const AudioSignature shape({}, sampleCount);
        const quint32 frames = shape.frameCount();
        std::vector<SpectralPeak> peaks;
        peaks.reserve(peakCount);
        for (quint32 p = 0; p < peakCount; ++p) {
            SpectralPeak peak;
            peak.frame = reader.u32("peak");
            peak.bin = reader.u16("peak");
            if (peak.frame >= frames || peak.bin >= AudioSignature::frameSize / 2)
                corrupt(QStringLiteral("peak outside its recording"));
            if (!peaks.empty()
                && (peak.frame < peaks.back().frame || (peak.frame == peaks.back().frame && peak.bin <= peaks.back().bin)))
                corrupt(QStringLiteral("peaks out of order"));
            peaks.push_back(peak);
        }
        try {
            catalogue.add(AudioSignature(std::move(peaks), sampleCount), item);
        } catch (const SignatureCatalogueError &error) {
            corrupt(error.description());
        }
    }
    if (reader.remaining() != 0)
        corrupt(QStringLiteral("trailing bytes"));
    return catalogue;
}

void SignatureCatalogue::save(const QString &path) const
{
    AtomicFile::writeSettingAsideUnreadable(path, toBytes(), [](const QByteArray &bytes) { fromBytes(bytes); });
}

SignatureCatalogue SignatureCatalogue::load(const QString &path)
{
    const auto bytes = AtomicFile::readIfExists(path);
    if (!bytes)
        throw FileError(path, QStringLiteral("no such file"));
    return fromBytes(*bytes);
}

QString SignatureCatalogue::applicationCataloguePath()
{
    return AppFolders::applicationSupport() + QStringLiteral("/catalogue.sig");
}
