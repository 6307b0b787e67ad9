#pragma once

#include "Platform/AudioSignature.h"

#include <QtGlobal>

#include <array>
#include <functional>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

// The inverted index of a signature catalogue: for every landmark hash, the
// frames of a time line at which a reference holds it. Each reference
// occupies its own stretch of its table's time line, with a gap wider than
// any query between neighbours, so a vote "reference frame - query frame"
// names both the reference and the offset.
//
// A catalogue keeps its references in one or more tables (a catalogue file
// gains one with every addition); each table lists the hashes it holds in
// ascending order, with a directory by their leading bits and the time-line
// frames of each hash, so that it is searched where it lies (a mapped file)
// without being loaded or rebuilt. A search looks every hash up in every
// table.
//
// A hash joins an anchor peak with a later peak near it in frequency:
// anchor bin (9 bits), bin difference (7 bits), frame difference (6 bits).
// References pair each anchor with its first few targets; a query pairs it
// with more, so that a target the reference chose is still among the query's
// when noise has added or removed peaks around it.
//
// Hashes that a large catalogue holds at very many places (a common interval
// at a common pitch) say little about which recording is playing, yet they
// would bring most of a search's votes: a hash held at more than
// overfullBucketRatio times the mean count of the hashes held, and more than
// minimumBucketLimit places, over all tables, is left out of a search. Small
// catalogues keep every hash.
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
        qsizetype reference = 0; // in the catalogue (the table's first reference + its own)
        double offsetFrames = 0; // reference frame of the query's first frame
        double speed = 1.0;      // the query's speed against the reference
        int score = 0;
        int speedStep = 0;       // the ladder's step that found it
    };

    // A table's damage found while it is searched: a directory or position
    // that points outside the table.
    struct Damaged : std::runtime_error
    {
        using std::runtime_error::runtime_error;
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

    // One table, where it lies (a mapped file or a buffer); every position in
    // it is checked against the table's own sizes as it is read.
    struct Table
    {
        int directoryBits = 0;
        const quint32 *directory = nullptr; // (1 << directoryBits) + 1 positions in keys
        const quint32 *keys = nullptr;      // the hashes held, ascending
        quint32 keyCount = 0;
        const quint32 *starts = nullptr;    // keyCount + 1 positions in postings
        const quint32 *postings = nullptr;  // time-line frames of anchors, grouped by hash
        quint32 postingCount = 0;
        // Without `postings`, they are read from this open file, where they
        // begin at `postingsAt` (a search reads a few of them here and there;
        // read, they take no memory once the search is over).
        int postingsFile = -1;
        qint64 postingsAt = 0;
        const quint32 *startFrames = nullptr; // of the table's references, ascending
        quint32 referenceCount = 0;
        qsizetype firstReference = 0;
    };

    // A table made in memory, to be written where a Table will read it.
    struct BuiltTable
    {
        int directoryBits = 0;
        std::vector<quint32> directory;
        std::vector<quint32> keys;
        std::vector<quint32> starts;
        std::vector<quint32> postings;
    };

    // The table of references whose first frames lie at `startFrames` on its
    // time line (ascending, timelineGap apart at least). `peaksOf(i)` returns
    // the peaks of reference i.
    static BuiltTable build(qsizetype referenceCount, const std::function<const std::vector<SpectralPeak> &(qsizetype)> &peaksOf,
                            const std::vector<quint32> &startFrames);

    // The index of the tables (each holding the references after the
    // previous one's, in order).
    explicit LandmarkIndex(std::vector<Table> tables);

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
    // further apart (a repeated chorus) are listed each. Throws Damaged.
    std::vector<Candidate> search(const std::vector<SpectralPeak> &queryPeaks, int minimumScore, size_t limit,
                                  SpeedRange speeds) const;

    qint64 entryCount() const;
    // A hash held at more places than this, over all tables, is left out.
    quint32 bucketLimit() const { return m_bucketLimit; }

private:
    std::vector<Table> m_tables;
    quint32 m_bucketLimit = minimumBucketLimit;
};
