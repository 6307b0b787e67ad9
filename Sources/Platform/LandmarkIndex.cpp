#include "Platform/LandmarkIndex.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace {

// Votes within this many frames of each other count for one offset: the
// query's frame grid lies anywhere between two of the reference's.
constexpr quint32 voteWindow = 2;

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
            ++counts[hash(bin, binDelta, frameDelta)];
            ++total;
        });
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
            m_entries[cursor[hash(bin, binDelta, frameDelta)]++] = start + anchorFrame;
        });
    }
}

qsizetype LandmarkIndex::referenceAt(quint32 timelineFrame) const
{
    const auto after = std::upper_bound(m_startFrames.begin(), m_startFrames.end(), timelineFrame);
    return qsizetype(after - m_startFrames.begin()) - 1;
}

std::vector<LandmarkIndex::Candidate> LandmarkIndex::search(const std::vector<SpectralPeak> &queryPeaks,
                                                            int minimumScore) const
{
    std::vector<Candidate> found;
    if (m_startFrames.empty())
        return found;

    // Every vote is "time-line frame of the reference anchor - query anchor
    // frame": the time-line frame at which the query would begin.
    std::vector<quint32> votes;
    votes.reserve(queryPeaks.size() * queryFanOut * 16);
    forEachLandmark(queryPeaks, queryFanOut, [&](int bin, int binDelta, int frameDelta, quint32 anchorFrame) {
        if (anchorFrame >= maximumQueryFrames)
            return;
        for (int tolerance = -queryFrameDeltaTolerance; tolerance <= queryFrameDeltaTolerance; ++tolerance) {
            const int delta = frameDelta + tolerance;
            if (delta < minimumFrameDelta || delta > maximumFrameDelta)
                continue;
            const quint32 h = hash(bin, binDelta, delta);
            for (quint32 e = m_bucketStarts[h], end = m_bucketStarts[h + 1]; e < end; ++e) {
                const quint32 frame = m_entries[e];
                if (frame >= anchorFrame)
                    votes.push_back(frame - anchorFrame);
            }
        }
    });
    if (votes.empty())
        return found;
    std::sort(votes.begin(), votes.end());

    // Slide a window of voteWindow + 1 frames over the sorted votes; keep
    // the best window of each reference.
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

        // The query begins at votes[first] or slightly later on the time
        // line; the reference is the one whose stretch that falls into
        // (allowing for a query that begins before its reference).
        const qsizetype reference = referenceAt(votes[first] + maximumQueryFrames);
        if (reference < 0)
            continue;
        double sum = 0;
        for (size_t v = first; v <= last; ++v)
            sum += double(votes[v]);
        const double offset = sum / double(score) - double(m_startFrames[size_t(reference)]);

        auto existing = std::find_if(found.begin(), found.end(),
                                     [&](const Candidate &candidate) { return candidate.reference == reference; });
        if (existing == found.end())
            found.push_back(Candidate{reference, offset, score});
        else if (score > existing->score)
            *existing = Candidate{reference, offset, score};
    }

    std::stable_sort(found.begin(), found.end(),
                     [](const Candidate &left, const Candidate &right) { return left.score > right.score; });
    return found;
}
