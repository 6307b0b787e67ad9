#include "Platform/LandmarkIndex.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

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

LandmarkIndex::LandmarkIndex(qsizetype referenceCount,
                             const std::function<const std::vector<SpectralPeak> &(qsizetype)> &peaksOf,
                             std::vector<quint32> startFrames)
    : m_startFrames(std::move(startFrames))
{
    // Two passes over the references: count the entries of every hash, then
    // place them. Anchors come in time-line order within each bucket.
    std::vector<quint32> counts(size_t(1) << hashBits, 0);
    quint64 total = 0;
    for (qsizetype r = 0; r < referenceCount; ++r) {
        forEachLandmark(peaksOf(r), referenceFanOut, [&](int bin, int binDelta, int frameDelta, quint32) {
            ++counts[hash(anchorCell(bin), deltaCell(binDelta), frameDelta)];
            ++total;
        });
    }
    // The stop-list: over-full buckets keep no entries.
    const auto filled = std::count_if(counts.begin(), counts.end(), [](quint32 count) { return count > 0; });
    const double meanFill = filled > 0 ? double(total) / double(filled) : 0.0;
    const quint32 bucketLimit = std::max(minimumBucketLimit, quint32(std::min(overfullBucketRatio * meanFill, 4e9)));
    for (quint32 &count : counts) {
        if (count > bucketLimit) {
            total -= count;
            count = 0;
        }
    }
    if (total > std::numeric_limits<quint32>::max())
        throw std::length_error("landmark index too large");

    m_bucketStarts.resize(counts.size() + 1);
    quint32 running = 0;
    for (size_t h = 0; h < counts.size(); ++h) {
        m_bucketStarts[h] = running;
        running += counts[h];
    }
    m_bucketStarts[counts.size()] = running;

    m_entries.resize(size_t(total));
    std::vector<quint32> cursor(m_bucketStarts.begin(), m_bucketStarts.end() - 1);
    for (qsizetype r = 0; r < referenceCount; ++r) {
        const quint32 start = m_startFrames[size_t(r)];
        forEachLandmark(peaksOf(r), referenceFanOut, [&](int bin, int binDelta, int frameDelta, quint32 anchorFrame) {
            const quint32 h = hash(anchorCell(bin), deltaCell(binDelta), frameDelta);
            if (counts[h] > 0)
                m_entries[cursor[h]++] = start + anchorFrame;
        });
    }
}

qsizetype LandmarkIndex::referenceAt(quint32 timelineFrame) const
{
    const auto after = std::upper_bound(m_startFrames.begin(), m_startFrames.end(), timelineFrame);
    return qsizetype(after - m_startFrames.begin()) - 1;
}

std::vector<LandmarkIndex::Candidate> LandmarkIndex::search(const std::vector<SpectralPeak> &queryPeaks,
                                                            int minimumScore, size_t limit, SpeedRange speeds) const
{
    std::vector<Candidate> found;
    if (m_startFrames.empty())
        return found;

    // Every vote is "time-line frame of the reference anchor - query anchor
    // frame (rescaled)": the time-line frame at which the query would begin,
    // tagged with the speed that produced it in the upper bits.
    std::vector<quint64> votes;
    votes.reserve(queryPeaks.size() * queryFanOut * 64);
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
                    for (quint32 e = m_bucketStarts[h], end = m_bucketStarts[h + 1]; e < end; ++e) {
                        const double at = double(m_entries[e]) - start;
                        if (at >= 0)
                            votes.push_back(quint64(step) << 32 | quint64(std::lround(at)));
                    }
                }
            }
        }
    });
    if (votes.empty())
        return found;
    radixSort(votes, 36);

    // Slide a window of voteWindow + 1 frames over the sorted votes of each
    // speed.
    struct Window
    {
        int score;
        int step;
        double timelineOffset;
        quint32 firstVote;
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
        windows.push_back(Window{.score = score,
                                 .step = int(votes[first] >> 32),
                                 .timelineOffset = sum / double(score),
                                 .firstVote = quint32(votes[first])});
    }
    std::stable_sort(windows.begin(), windows.end(),
                     [](const Window &left, const Window &right) { return left.score > right.score; });

    for (const Window &window : windows) {
        if (found.size() >= limit)
            break;
        // The query begins at the window or slightly later on the time
        // line; the reference is the one whose stretch that falls into
        // (allowing for a query that begins before its reference).
        const qsizetype reference = referenceAt(window.firstVote + maximumQueryFrames);
        if (reference < 0)
            continue;
        const double offset = window.timelineOffset - double(m_startFrames[size_t(reference)]);
        const bool known = std::any_of(found.begin(), found.end(), [&](const Candidate &candidate) {
            return candidate.reference == reference && std::abs(candidate.offsetFrames - offset) < samePlaceFrames;
        });
        if (!known)
            found.push_back(Candidate{
                    .reference = reference, .offsetFrames = offset, .speed = speedOf(window.step), .score = window.score});
    }
    return found;
}
