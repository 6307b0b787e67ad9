#include "OrvaneCore/Recognition/SongRecognitionResult.h"

#include "OrvaneCore/Support/Text.h"

#include <QSet>

namespace {

// The radio correction of one recogniser's offset.
double timingCorrection(const StreamAudioSample &sample, const QString &source)
{
    if (sample.isHLS)
        return sample.hlsOffset;
    return source == u"ACRCloud" ? -12.0 : -0.5;
}

} // namespace

QString SongRecognitionCandidate::normalizedIdentityComponent(const QString &text)
{
    const QString folded = Text::folded(text, Text::caseDiacriticsAndWidth);
    QString kept;
    kept.reserve(folded.size());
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
    if (matchOffset)
        *matchOffset -= seconds * playbackSpeed;
    for (auto &candidate : recognitionCandidates) {
        if (candidate.matchOffset)
            *candidate.matchOffset -= seconds * candidate.playbackSpeed;
    }
}

void SongRecognitionResult::applyDivedEziTiming(const StreamAudioSample &sample)
{
    if (matchOffset) {
        *matchOffset += timingCorrection(sample, source);
        matchedAt = sample.capturedAt;
    }
    for (auto &candidate : recognitionCandidates) {
        if (candidate.matchOffset) {
            *candidate.matchOffset += timingCorrection(sample, candidate.source);
            candidate.matchedAt = sample.capturedAt;
        }
    }
}
