#pragma once

#include "Platform/AudioSignature.h"

#include <QtGlobal>

#include <array>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

// The inverted index of a signature catalogue: for every landmark hash, the
// frames of the shared time line at which a reference holds it. Each
// reference occupies its own stretch of the time line, with a gap wider than
// any query between neighbours, so a vote "reference frame - query frame"
// names both the reference and the offset.
//
// A hash joins an anchor peak with a later peak near it in frequency:
// anchor bin (9 bits), bin difference (7 bits), frame difference (6 bits).
// References pair each anchor with its first few targets; a query pairs it
// with more, so that a target the reference chose is still among the query's
// when noise has added or removed peaks around it.
//
// Hashes that a large catalogue holds at very many places (a common interval
// at a common pitch) say little about which recording is playing, yet they
// would bring most of a search's votes: a bucket fuller than
// overfullBucketRatio times the mean of the filled ones, and than
// minimumBucketLimit, is left out of the index. Small catalogues keep every
// hash.
//
// Stations play songs a little fast or slow (resampled, so pitch follows
// time). A search therefore tries a ladder of speeds: under each, the query's
// frequencies are divided and its times multiplied by the speed before they
// are hashed, and the votes of each speed are counted apart.
class LandmarkIndex
{
public:
    static constexpr int hashBits = 22;
    static constexpr int minimumFrameDelta = 1;
    static constexpr int maximumFrameDelta = 63;
    static constexpr int maximumBinDelta = 63;
    static constexpr int referenceFanOut = 3;
    static constexpr int queryFanOut = 8;
    static constexpr double overfullBucketRatio = 8;
    static constexpr quint32 minimumBucketLimit = 256;

    // Frames of a query that take part (about 90 s); and the gap between
    // references on the time line, twice as wide.
    static constexpr quint32 maximumQueryFrames = 7752;
    static constexpr quint32 timelineGap = 2 * 8192;

    // The speeds a search tries: -3 % to +3 % in steps of 0.5 %.
    static constexpr int speedSteps = 13;
    static constexpr double speedStep = 0.005;
    static constexpr double speedOf(int step) { return 1.0 + speedStep * (step - speedSteps / 2); }

    struct Candidate
    {
        qsizetype reference = 0;
        double offsetFrames = 0; // reference frame of the query's first frame
        double speed = 1.0;      // the query's speed against the reference
        int score = 0;
    };

    static quint32 hash(int anchorBin, int binDelta, int frameDelta)
    {
        return (quint32(anchorBin) & 0x1FF) << 13 | (quint32(binDelta + 64) & 0x7F) << 6 | (quint32(frameDelta) & 0x3F);
    }

    // Calls `visit(anchorBin, binDelta, frameDelta, anchorFrame)` for every
    // landmark of the peaks (sorted by frame, then bin), each anchor paired
    // with at most `fanOut` targets; bins in steps.
    template<typename Visit>
    static void forEachLandmark(const std::vector<SpectralPeak> &peaks, int fanOut, Visit &&visit)
    {
        constexpr int maximumStepDelta = maximumBinDelta * AudioSignature::stepsPerBin;
        const size_t count = peaks.size();
        for (size_t i = 0; i < count; ++i) {
            const SpectralPeak anchor = peaks[i];
            int paired = 0;
            for (size_t j = i + 1; j < count && paired < fanOut; ++j) {
                const qint64 frameDelta = qint64(peaks[j].frame) - qint64(anchor.frame);
                if (frameDelta > maximumFrameDelta)
                    break;
                const int binDelta = int(peaks[j].bin) - int(anchor.bin);
                if (frameDelta < minimumFrameDelta || binDelta < -maximumStepDelta || binDelta > maximumStepDelta)
                    continue;
                visit(int(anchor.bin), binDelta, int(frameDelta), anchor.frame);
                ++paired;
            }
        }
    }

    // Builds the index of references whose first frames lie at `startFrames`
    // on the time line (ascending, timelineGap apart at least). `peaksOf(i)`
    // returns the peaks of reference i.
    LandmarkIndex(qsizetype referenceCount, const std::function<const std::vector<SpectralPeak> &(qsizetype)> &peaksOf,
                  std::vector<quint32> startFrames);

    // The speeds that a search tries, as steps of speedOf().
    struct SpeedRange
    {
        int first = 0;
        int last = speedSteps - 1;
        // Skips the steps from `first` to `last` of this range (already tried).
        std::optional<std::pair<int, int>> except;
    };

    // The places (reference, offset, speed) with at least `minimumScore`
    // votes, best first, at most `limit` of them. Places of one reference
    // less than a second apart count once, whatever their speed; places
    // further apart (a repeated chorus) are listed each.
    std::vector<Candidate> search(const std::vector<SpectralPeak> &queryPeaks, int minimumScore, size_t limit,
                                  SpeedRange speeds) const;

    qint64 entryCount() const { return qint64(m_entries.size()); }
    qint64 memoryBytes() const
    {
        return qint64((m_bucketStarts.size() + m_entries.size() + m_startFrames.size()) * sizeof(quint32));
    }

private:
    qsizetype referenceAt(quint32 timelineFrame) const;

    std::vector<quint32> m_bucketStarts; // (1 << hashBits) + 1 offsets into m_entries
    std::vector<quint32> m_entries;      // time-line frames of anchors, grouped by hash
    std::vector<quint32> m_startFrames;
};
