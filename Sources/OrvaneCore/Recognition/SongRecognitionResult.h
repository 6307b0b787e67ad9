#pragma once

#include "OrvaneCore/Lyrics/MusicPlatformTypes.h"
#include "OrvaneCore/Recognition/StreamAudioSample.h"
#include "OrvaneCore/Support/Timestamp.h"

#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

struct SongRecognitionResult;

// One catalogue version of a recognised song.
struct SongRecognitionCandidate
{
    QString id; // made by candidateID()
    QString title;
    QString artist;
    std::optional<QString> albumName;
    std::optional<QUrl> artworkURL;
    std::optional<QString> appleMusicID;
    std::optional<QUrl> appleMusicURL;
    std::optional<double> matchOffset; // seconds into the song at matchedAt
    // Other positions (seconds, like matchOffset) that fit the sample nearly
    // as well: the song repeats what was heard (a chorus, a loop) and the
    // sample alone cannot tell which repetition is on the air. Empty when the
    // position is certain.
    QList<double> otherMatchOffsets;
    // How fast the station plays the song against the catalogue's recording
    // (1.02: 2 % fast, pitch following): song seconds per stream second.
    double playbackSpeed = 1.0;
    std::optional<Timestamp> matchedAt;
    std::optional<Timestamp> releaseDate;
    QString source; // the recogniser: "Shazam", "AI 歌词识曲", "ACRCloud"

    // The identity of a version: the title and artist folded (case, accents,
    // width) and reduced to letters, marks and digits; when both reduce to
    // nothing, the trimmed catalogue id (or "unknown").
    static QString candidateID(const QString &title, const QString &artist, const std::optional<QString> &appleMusicID);
    static QString normalizedIdentityComponent(const QString &text);
    // The first candidate of each id, in order of first appearance.
    static QList<SongRecognitionCandidate> deduplicated(const QList<SongRecognitionCandidate> &candidates);

    // A result that shows this candidate, with `candidates` as its versions.
    SongRecognitionResult recognitionResult(const QList<SongRecognitionCandidate> &candidates) const;

    bool operator==(const SongRecognitionCandidate &) const = default;
};

// The outcome of one recognition.
struct SongRecognitionResult
{
    QString title;
    QString artist;
    std::optional<QString> albumName;
    std::optional<QUrl> artworkURL;
    std::optional<QString> appleMusicID;
    std::optional<QUrl> appleMusicURL;
    std::optional<QString> lyricLine; // the line due at the instant of the match
    std::optional<QString> lyrics;    // synced lyrics, LRC
    std::optional<LyricSourceReference> lyricSource;
    std::optional<qint64> lyricsRulesetVersion;
    std::optional<double> matchOffset; // seconds into the song at matchedAt
    QList<double> otherMatchOffsets;   // as the candidate's
    double playbackSpeed = 1.0;        // song seconds per stream second
    std::optional<Timestamp> matchedAt;
    std::optional<Timestamp> releaseDate;
    QString source;
    QList<SongRecognitionCandidate> recognitionCandidates;
    std::optional<QString> selectedRecognitionCandidateID;

    // Refers the match offsets to the start of the sample: subtracts the
    // seconds of the sample that lay before the part that was signed (stream
    // seconds, each playbackSpeed song seconds).
    void subtractSignatureStartOffset(double seconds);
    // Refers the match offsets to the instant the capture began, corrected for
    // how the stream runs ahead of or behind the sampled audio (stream
    // seconds, each playbackSpeed song seconds).
    void applyDivedEziTiming(const StreamAudioSample &sample);
    // A later match of the same capture (a longer sample, `earlier`'s
    // continuation) settles a position that `earlier` left uncertain: of this
    // result's positions (matchOffset first, then otherMatchOffsets) the
    // first that one of `earlier`'s agrees with becomes matchOffset, and only
    // the others that agree stay uncertain. Where none agrees, this result's
    // own positions stand. Candidates are settled against `earlier`'s
    // candidate of the same id, the result's own positions against
    // `earlier`'s.
    void settlePositionWith(const SongRecognitionResult &earlier);

    bool operator==(const SongRecognitionResult &) const = default;
};

// One entry of the version picker.
struct RecognitionCandidateDisplayItem
{
    QString id;
    QString title;
    QString artist;

    bool operator==(const RecognitionCandidateDisplayItem &) const = default;
};

// Progress of a recognition: the quick sample found nothing and the longer
// second one is being tried.
enum class SongRecognitionProgress { deepMatching };
