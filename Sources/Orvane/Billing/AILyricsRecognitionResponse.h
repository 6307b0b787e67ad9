#pragma once

// The product server's answer to a recognition by sung lyrics. Keys equal the
// field names unless noted; every key is required unless the field is
// optional. Decoding throws DecodingError.

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

enum class AILyricsRecognitionStatus {
    matched,     // "matched"
    noMatch,     // "no_match"
    unavailable, // "unavailable"
};

QString toString(AILyricsRecognitionStatus status);
// Exactly the three raw values.
std::optional<AILyricsRecognitionStatus> aiLyricsRecognitionStatusFromString(const QString &raw);

// A phrase the server heard.
struct AILyricsRecognitionSnippet
{
    QString text;
    std::optional<double> startTime;
    std::optional<double> endTime;
    double confidence = 0;

    static AILyricsRecognitionSnippet fromJson(const QJsonObject &object);

    bool operator==(const AILyricsRecognitionSnippet &) const = default;
};

// One verified lyric version of a candidate song.
struct AILyricsRecognitionVersion
{
    QString versionID;    // "versionId"
    QString source;       // platform code, "qq" or "netease"
    QString sourceSongID; // "sourceSongID"
    QString title;
    QString artist;
    QString album;
    std::optional<QUrl> artworkURL;
    QString syncedLyrics;
    std::optional<double> estimatedOffsetSeconds;
    double confidence = 0;
    QStringList reasonCodes;

    QString id() const { return versionID; }

    static AILyricsRecognitionVersion fromJson(const QJsonObject &object);

    bool operator==(const AILyricsRecognitionVersion &) const = default;
};

struct AILyricsRecognitionCandidateCounts
{
    qint64 qq = 0;
    qint64 netEase = 0; // "netease"

    static AILyricsRecognitionCandidateCounts fromJson(const QJsonObject &object);

    bool operator==(const AILyricsRecognitionCandidateCounts &) const = default;
};

// A song the server looked at and did not accept.
struct AILyricsRecognitionCandidateDiagnostic
{
    QString source;
    QString sourceSongID;
    QString title;
    QString artist;
    QString album;
    double lyricMatchScore = 0;
    QStringList reasonCodes;

    // "source:sourceSongID"
    QString id() const;

    static AILyricsRecognitionCandidateDiagnostic fromJson(const QJsonObject &object);

    bool operator==(const AILyricsRecognitionCandidateDiagnostic &) const = default;
};

struct AILyricsRecognitionDiagnostics
{
    QString failureStage; // "asr_transcription", "candidate_search", "lyric_verification", …
    QStringList searchQueries;
    AILyricsRecognitionCandidateCounts candidateCounts;
    QList<AILyricsRecognitionCandidateDiagnostic> candidates;

    static AILyricsRecognitionDiagnostics fromJson(const QJsonObject &object);

    bool operator==(const AILyricsRecognitionDiagnostics &) const = default;
};

struct AILyricsRecognitionResponse
{
    qint64 schemaVersion = 1;
    AILyricsRecognitionStatus status = AILyricsRecognitionStatus::noMatch;
    QString method;
    QString transcript; // what the server heard
    QList<AILyricsRecognitionSnippet> snippets;
    QList<AILyricsRecognitionVersion> versions;
    std::optional<QString> selectedVersionID; // "selectedVersionId": the server's pick
    QStringList reasonCodes;
    std::optional<AILyricsRecognitionDiagnostics> diagnostics;

    static AILyricsRecognitionResponse fromJson(const QJsonObject &object);

    bool operator==(const AILyricsRecognitionResponse &) const = default;
};
