/*
 * Builds recognition results from catalogue candidates and corrects their positions in the song.
 * Positions count song seconds while captures and corrections count stream seconds, so each
 * correction is multiplied by the playback speed before it is added. A result and its candidates
 * hold separate copies of the positions, and each adjusting method therefore treats both. Settling
 * compares two matches through their matchedAt instants, so offsets and matchedAt must refer to
 * the same moment in both by then.
 */
#include "OrvaneCore/Recognition/SongRecognitionResult.h"

#include "OrvaneCore/Support/Text.h"

#include <QSet>

#include <algorithm>
#include <cmath>

namespace {

// The radio correction of one recogniser's offset, in song seconds: the
// corrections are stream seconds, each `speed` song seconds.
double timingCorrection(const StreamAudioSample &sample, const QString &source, double speed)
{
    // An HLS sample brings its own offset, whatever the recogniser; other streams get a fixed
    // shift. At speed 1.02 an ACRCloud match moves by -12.24 song seconds.
    if (sample.isHLS)
        return sample.hlsOffset * speed;
    return (source == u"ACRCloud" ? -12.0 : -0.5) * speed;
}

// Moves a position and the other positions that fit as well.
void shiftPositions(std::optional<double> &offset, QList<double> &others, double seconds)
{
    if (!offset)
        return;
    *offset += seconds;
    for (double &other : others)
        other += seconds;
}

// Two positions of one capture this close name the same repetition: the
// matcher reports repetitions at least a second apart, and the two samples of
// one capture share their timing corrections.
constexpr double agreementSeconds = 0.5;

// Keeps, of `offset` and `others` (best first), those that one of the
// `earlier` positions agrees with, `earlierShift` song seconds later; the
// best of them becomes `offset`. Nothing changes when none agrees.
void settle(std::optional<double> &offset, QList<double> &others, const std::optional<double> &earlierOffset,
            const QList<double> &earlierOthers, double earlierShift)
{
    if (!offset || !earlierOffset)
        return;
    // The earlier positions are moved forward to this match's instant before comparing. With 30
    // and others 90 and 150 here, an earlier 84 and a shift of 6 s, only 90 agrees: it becomes the
    // offset and the others end up empty.
    QList<double> earlier{*earlierOffset + earlierShift};
    for (const double other : earlierOthers)
        earlier.append(other + earlierShift);
    QList<double> agreeing;
    for (const double position : QList<double>{*offset} + others) {
        const bool agrees = std::any_of(earlier.cbegin(), earlier.cend(), [position](double e) {
            return std::abs(e - position) <= agreementSeconds;
        });
        if (agrees)
            agreeing.append(position);
    }
    if (agreeing.isEmpty())
        return;
    // The list kept the best-first order, so its first entry is the best agreeing one; taking it
    // out keeps it from also standing among the others.
    offset = agreeing.takeFirst();
    others = agreeing;
}

} // namespace

QString SongRecognitionCandidate::normalizedIdentityComponent(const QString &text)
{
    const QString folded = Text::folded(text, Text::caseDiacriticsAndWidth);
    QString kept;
    kept.reserve(folded.size());
    // Walks whole code points rather than UTF-16 units, so that a character outside the basic
    // plane is tested and kept in one piece.
    for (const char32_t scalar : folded.toUcs4()) {
        if (Text::isAlphanumeric(scalar))
            kept.append(QString::fromUcs4(&scalar, 1));
    }
    return kept;
}

QString SongRecognitionCandidate::candidateID(const QString &title, const QString &artist,
                                              const std::optional<QString> &appleMusicID)
{
    const QString normalizedTitle = normalizedIdentityComponent(title);
    const QString normalizedArtist = normalizedIdentityComponent(artist);
    // One non-empty part is enough, and the catalogue id is then ignored: the same title and
    // artist under two ids give one candidate id, which deduplicated() merges.
    if (!normalizedTitle.isEmpty() || !normalizedArtist.isEmpty())
        return QStringLiteral("catalog:") + normalizedTitle + QStringLiteral("::") + normalizedArtist;
    return QStringLiteral("catalog:id:") + (appleMusicID ? Text::trimmed(*appleMusicID) : QStringLiteral("unknown"));
}

QList<SongRecognitionCandidate> SongRecognitionCandidate::deduplicated(const QList<SongRecognitionCandidate> &candidates)
{
    QList<SongRecognitionCandidate> unique;
    QSet<QString> seen;
    for (const auto &candidate : candidates) {
        if (seen.contains(candidate.id))
            continue;
        seen.insert(candidate.id);
        unique.append(candidate);
    }
    return unique;
}

SongRecognitionResult SongRecognitionCandidate::recognitionResult(const QList<SongRecognitionCandidate> &candidates) const
{
    SongRecognitionResult result;
    result.title = title;
    result.artist = artist;
    result.albumName = albumName;
    result.artworkURL = artworkURL;
    result.appleMusicID = appleMusicID;
    result.appleMusicURL = appleMusicURL;
    result.matchOffset = matchOffset;
    result.otherMatchOffsets = otherMatchOffsets;
    result.playbackSpeed = playbackSpeed;
    result.matchedAt = matchedAt;
    result.releaseDate = releaseDate;
    result.source = source;
    result.recognitionCandidates = candidates;
    result.selectedRecognitionCandidateID = id;
    return result;
}

void SongRecognitionResult::subtractSignatureStartOffset(double seconds)
{
    // The signed part began later than the sample, so the sample's start lies earlier in the song:
    // 3 s at speed 1.02 turn 60 into 56.94.
    shiftPositions(matchOffset, otherMatchOffsets, -seconds * playbackSpeed);
    for (auto &candidate : recognitionCandidates)
        shiftPositions(candidate.matchOffset, candidate.otherMatchOffsets, -seconds * candidate.playbackSpeed);
}

void SongRecognitionResult::applyDivedEziTiming(const StreamAudioSample &sample)
{
    // The instant changes only together with an offset; without one, matchedAt keeps its value. A
    // second call would shift the positions again.
    if (matchOffset) {
        shiftPositions(matchOffset, otherMatchOffsets, timingCorrection(sample, source, playbackSpeed));
        matchedAt = sample.capturedAt;
    }
    for (auto &candidate : recognitionCandidates) {
        if (candidate.matchOffset) {
            shiftPositions(candidate.matchOffset, candidate.otherMatchOffsets,
                           timingCorrection(sample, candidate.source, candidate.playbackSpeed));
            candidate.matchedAt = sample.capturedAt;
        }
    }
}

void SongRecognitionResult::settlePositionWith(const SongRecognitionResult &earlier)
{
    // Song seconds from an earlier match's instant to this one's.
    auto shiftSince = [](const std::optional<Timestamp> &from, const std::optional<Timestamp> &to, double speed) {
        // When either instant is missing the shift is 0, and the positions are compared as they
        // stand.
        return from && to ? to->secondsSince(*from) * speed : 0.0;
    };
    settle(matchOffset, otherMatchOffsets, earlier.matchOffset, earlier.otherMatchOffsets,
           shiftSince(earlier.matchedAt, matchedAt, playbackSpeed));
    for (auto &candidate : recognitionCandidates) {
        const auto before = std::find_if(earlier.recognitionCandidates.cbegin(), earlier.recognitionCandidates.cend(),
                                         [&](const SongRecognitionCandidate &c) { return c.id == candidate.id; });
        // A candidate that the earlier match did not have keeps its own positions.
        if (before != earlier.recognitionCandidates.cend())
            settle(candidate.matchOffset, candidate.otherMatchOffsets, before->matchOffset, before->otherMatchOffsets,
                   shiftSince(before->matchedAt, candidate.matchedAt, candidate.playbackSpeed));
    }
}
