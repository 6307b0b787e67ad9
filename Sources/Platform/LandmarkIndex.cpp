#include "Platform/LandmarkIndex.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <stdexcept>

#include <unistd.h>

namespace {

// Votes within this many frames of each other count for one offset: the
// query's frame grid lies anywhere between two of the reference's.
constexpr quint32 voteWindow = 2;

// A rescaled query bin this close to the edge of its hash cell (in bins) also
// looks up the neighbouring cell: peak frequencies are only known to a
// fraction of a bin.
constexpr double binMargin = 0.2;

// Places of one reference closer than this (in frames, about a second) are
// one place.
constexpr double samePlaceFrames = 86;

int anchorCell(int bin)
{
    return (bin + AudioSignature::stepsPerBin / 2) / AudioSignature::stepsPerBin;
}

int deltaCell(int binDelta)
{
    return int(std::lround(double(binDelta) / AudioSignature::stepsPerBin));
}

// Sorts in place by the low `bits` bits (least significant digit first).
void radixSort(std::vector<quint64> &values, int bits)
{
    constexpr int digitBits = 12;
    constexpr size_t buckets = size_t(1) << digitBits;
    std::vector<quint64> scratch(values.size());
    std::vector<size_t> counts(buckets);
    for (int shift = 0; shift < bits; shift += digitBits) {
        std::fill(counts.begin(), counts.end(), 0);
        for (quint64 value : values)
            ++counts[(value >> shift) & (buckets - 1)];
        size_t running = 0;
        for (auto &count : counts) {
            const size_t here = count;
            count = running;
            running += here;
        }
        for (quint64 value : values)
            scratch[counts[(value >> shift) & (buckets - 1)]++] = value;
        values.swap(scratch);
    }
}

} // namespace

LandmarkIndex::BuiltTable LandmarkIndex::build(qsizetype referenceCount,
                                               const std::function<const std::vector<SpectralPeak> &(qsizetype)> &peaksOf,
                                               const std::vector<quint32> &startFrames)
{
    // Two passes over the references: count the entries of every hash, then
    // place them. Anchors come in time-line order within each hash.
    std::vector<quint32> counts(size_t(1) << hashBits, 0);
    quint64 total = 0;
    for (qsizetype r = 0; r < referenceCount; ++r) {
        forEachLandmark(peaksOf(r), referenceFanOut, [&](int bin, int binDelta, int frameDelta, quint32) {
            ++counts[hash(anchorCell(bin), deltaCell(binDelta), frameDelta)];
            ++total;
        });
    }
    if (total > std::numeric_limits<quint32>::max())
        throw std::length_error("landmark table too large");

    BuiltTable table;
    std::vector<quint32> cursor(counts.size(), 0);
    quint32 running = 0;
    for (size_t h = 0; h < counts.size(); ++h) {
        if (counts[h] == 0)
            continue;
        table.keys.push_back(quint32(h));
        table.starts.push_back(running);
        cursor[h] = running;
        running += counts[h];
    }
    table.starts.push_back(running);

    // The directory: the first key of every value of the leading bits, about
    // one key per cell.
    while (table.directoryBits < hashBits && (size_t(1) << table.directoryBits) < table.keys.size())
        ++table.directoryBits;
    const int shift = hashBits - table.directoryBits;
    table.directory.assign((size_t(1) << table.directoryBits) + 1, 0);
    size_t key = 0;
    for (size_t cell = 0; cell < (size_t(1) << table.directoryBits); ++cell) {
        table.directory[cell] = quint32(key);
        while (key < table.keys.size() && (table.keys[key] >> shift) == cell)
            ++key;
    }
    table.directory.back() = quint32(table.keys.size());

    table.postings.resize(size_t(total));
    for (qsizetype r = 0; r < referenceCount; ++r) {
        const quint32 start = startFrames[size_t(r)];
        forEachLandmark(peaksOf(r), referenceFanOut, [&](int bin, int binDelta, int frameDelta, quint32 anchorFrame) {
            table.postings[cursor[hash(anchorCell(bin), deltaCell(binDelta), frameDelta)]++] = start + anchorFrame;
        });
    }
    return table;
}

namespace {

// The postings of `hash` in `table`: [first, last); empty when it holds none.
std::pair<quint32, quint32> postingsOf(const LandmarkIndex::Table &table, quint32 hash)
{
    const quint32 cell = hash >> (LandmarkIndex::hashBits - table.directoryBits);
    quint32 key = table.directory[cell];
    const quint32 keyEnd = table.directory[cell + 1];
    if (key > keyEnd || keyEnd > table.keyCount)
        throw LandmarkIndex::Damaged("directory outside its table");
    for (; key < keyEnd; ++key) {
        if (table.keys[key] < hash)
            continue;
        if (table.keys[key] > hash)
            break;
        const quint32 first = table.starts[key];
        const quint32 last = table.starts[key + 1];
        if (first > last || last > table.postingCount)
            throw LandmarkIndex::Damaged("postings outside their table");
        return {first, last};
    }
    return {0, 0};
}

qsizetype referenceAt(const LandmarkIndex::Table &table, quint32 timelineFrame)
{
    const quint32 *end = table.startFrames + table.referenceCount;
    const auto after = std::upper_bound(table.startFrames, end, timelineFrame);
    return qsizetype(after - table.startFrames) - 1;
}

} // namespace

LandmarkIndex::LandmarkIndex(std::vector<Table> tables)
    : m_tables(std::move(tables))
{
    // The stop-list's limit, from the mean count of the hashes held over all
    // tables (a hash held by several tables counts once).
    quint64 total = 0;
    quint64 filled = 0;
    for (const Table &table : m_tables)
        total += table.postingCount;
    if (m_tables.size() == 1) {
        filled = m_tables.front().keyCount;
    } else if (m_tables.size() > 1) {
        std::vector<quint64> held((size_t(1) << hashBits) / 64, 0);
        for (const Table &table : m_tables) {
            for (quint32 k = 0; k < table.keyCount; ++k) {
                const quint32 key = table.keys[k];
                if (key >> hashBits)
                    throw Damaged("hash outside its range");
                held[key / 64] |= quint64(1) << (key % 64);
            }
        }
        for (quint64 word : held)
            filled += quint64(std::popcount(word));
    }
    const double meanFill = filled > 0 ? double(total) / double(filled) : 0.0;
    m_bucketLimit = std::max(minimumBucketLimit, quint32(std::min(overfullBucketRatio * meanFill, 4e9)));
}

qint64 LandmarkIndex::entryCount() const
{
    qint64 entries = 0;
    for (const Table &table : m_tables)
        entries += table.postingCount;
    return entries;
}

std::vector<LandmarkIndex::Candidate> LandmarkIndex::search(const std::vector<SpectralPeak> &queryPeaks,
                                                            int minimumScore, size_t limit, SpeedRange speeds) const
{
    std::vector<Candidate> found;
    if (m_tables.empty())
        return found;

    // Every vote is "time-line frame of the reference anchor - query anchor
    // frame (rescaled)": the frame of its table's time line at which the
    // query would begin, tagged with the speed that produced it and, above
    // that, the table.
    constexpr int stepShift = 32;
    constexpr int tableShift = 36;
    std::vector<quint64> votes;
    votes.reserve(queryPeaks.size() * queryFanOut * 64);
    std::vector<std::pair<quint32, quint32>> ranges(m_tables.size());
    std::vector<quint32> read;
    forEachLandmark(queryPeaks, queryFanOut, [&](int bin, int binDelta, int frameDelta, quint32 anchorFrame) {
        if (anchorFrame >= maximumQueryFrames)
            return;
        for (int step = speeds.first; step <= speeds.last; ++step) {
            if (speeds.except && step >= speeds.except->first && step <= speeds.except->second)
                continue;
            const double speed = speedOf(step);
            const double anchor = bin / (speed * AudioSignature::stepsPerBin);
            const double delta = binDelta / (speed * AudioSignature::stepsPerBin);
            const double frames = frameDelta * speed;
            const double start = anchorFrame * speed;

            std::array<int, 2> anchors{int(std::lround(anchor)), 0};
            int anchorCount = 1;
            const double rest = anchor - anchors[0];
            if (std::abs(rest) > 0.5 - binMargin)
                anchors[anchorCount++] = anchors[0] + (rest > 0 ? 1 : -1);
            const int deltaBins = int(std::lround(delta));
            if (deltaBins < -maximumBinDelta || deltaBins > maximumBinDelta)
                continue;

            // Peak times jitter by a frame under noise: the frame difference
            // next nearest to the rescaled one is looked up too.
            const int nearest = int(std::lround(frames));
            const std::array<int, 2> frameDeltas{nearest, nearest + (frames > nearest ? 1 : -1)};
            for (int a = 0; a < anchorCount; ++a) {
                if (anchors[size_t(a)] < 0 || anchors[size_t(a)] >= AudioSignature::frameSize / 2)
                    continue;
                for (int d : frameDeltas) {
                    if (d < minimumFrameDelta || d > maximumFrameDelta)
                        continue;
                    const quint32 h = hash(anchors[size_t(a)], deltaBins, d);
                    quint64 held = 0;
                    for (size_t t = 0; t < m_tables.size(); ++t) {
                        ranges[t] = postingsOf(m_tables[t], h);
                        held += ranges[t].second - ranges[t].first;
                    }
                    if (held > m_bucketLimit)
                        continue;
                    for (size_t t = 0; t < m_tables.size(); ++t) {
                        const quint32 count = ranges[t].second - ranges[t].first;
                        const quint32 *postings = m_tables[t].postings ? m_tables[t].postings + ranges[t].first : nullptr;
                        if (!postings && count > 0) {
                            read.resize(count);
                            const qint64 bytes = qint64(count) * qint64(sizeof(quint32));
                            if (::pread(m_tables[t].postingsFile, read.data(), size_t(bytes),
                                        off_t(m_tables[t].postingsAt + qint64(ranges[t].first) * qint64(sizeof(quint32))))
                                != bytes)
                                throw Damaged("postings cannot be read");
                            postings = read.data();
                        }
                        for (quint32 e = 0; e < count; ++e) {
                            const double at = double(postings[e]) - start;
                            if (at >= 0)
                                votes.push_back(quint64(t) << tableShift | quint64(step) << stepShift
                                                | quint64(std::lround(at)));
                        }
                    }
                }
            }
        }
    });
    if (votes.empty())
        return found;
    radixSort(votes, tableShift + std::bit_width(m_tables.size() - 1));

    // Slide a window of voteWindow + 1 frames over the sorted votes of each
    // table and speed.
    struct Window
    {
        int score;
        quint64 firstVote;
        double timelineOffset;
    };
    std::vector<Window> windows;
    size_t last = 0;
    for (size_t first = 0; first < votes.size(); ++first) {
        if (first > 0 && votes[first] == votes[first - 1])
            continue; // the window starting at the same frame was counted
        if (last < first)
            last = first;
        while (last + 1 < votes.size() && votes[last + 1] - votes[first] <= voteWindow)
            ++last;
        const int score = int(last - first + 1);
        if (score < minimumScore)
            continue;
        double sum = 0;
        for (size_t v = first; v <= last; ++v)
            sum += double(votes[v] & 0xFFFFFFFFu);
        windows.push_back(Window{.score = score, .firstVote = votes[first], .timelineOffset = sum / double(score)});
    }
    std::stable_sort(windows.begin(), windows.end(),
                     [](const Window &left, const Window &right) { return left.score > right.score; });

    for (const Window &window : windows) {
        if (found.size() >= limit)
            break;
        const Table &table = m_tables[size_t(window.firstVote >> tableShift)];
        const int step = int((window.firstVote >> stepShift) & 0xF);
        // The query begins at the window or slightly later on the time
        // line; the reference is the one whose stretch that falls into
        // (allowing for a query that begins before its reference).
        const qsizetype local = referenceAt(table, quint32(window.firstVote) + maximumQueryFrames);
        if (local < 0)
            continue;
        const qsizetype reference = table.firstReference + local;
        const double offset = window.timelineOffset - double(table.startFrames[size_t(local)]);
        const bool known = std::any_of(found.begin(), found.end(), [&](const Candidate &candidate) {
            return candidate.reference == reference && std::abs(candidate.offsetFrames - offset) < samePlaceFrames;
        });
        if (!known)
            found.push_back(Candidate{.reference = reference,
                                      .offsetFrames = offset,
                                      .speed = speedOf(step),
                                      .score = window.score,
                                      .speedStep = step});
    }
    return found;
}
