/*
 * Decodes the recognition answer from JSON into plain value structs.
 * AILyricsRecognitionResponse::fromJson() is the entry point and passes nested objects and lists
 * down to the decoders of the smaller types. An error thrown at any depth leaves through the entry
 * point, so a caller gets a whole response or none. Values are stored as sent: checks of the
 * schema version and the method are left to BillingClient::recognizeAILyrics().
 */
#include "Billing/AILyricsRecognitionResponse.h"

#include "OrvaneCore/Support/Json.h"

QString toString(AILyricsRecognitionStatus status)
{
    switch (status) {
    case AILyricsRecognitionStatus::matched: return QStringLiteral("matched");
    case AILyricsRecognitionStatus::noMatch: return QStringLiteral("no_match");
    case AILyricsRecognitionStatus::unavailable: return QStringLiteral("unavailable");
    }
    // The switch has no default, so a compiler can warn when a new status lacks its text. A value
    // outside the enum must not reach this point, as that would be undefined behaviour.
    Q_UNREACHABLE();
    return {};
}

// The inverse of toString(); a status added to one must be added to the other. The comparison is
// exact, so "Matched" or a text with blanks around it gives nullopt.
std::optional<AILyricsRecognitionStatus> aiLyricsRecognitionStatusFromString(const QString &raw)
{
    if (raw == u"matched")
        return AILyricsRecognitionStatus::matched;
    if (raw == u"no_match")
        return AILyricsRecognitionStatus::noMatch;
    if (raw == u"unavailable")
        return AILyricsRecognitionStatus::unavailable;
    return std::nullopt;
}

AILyricsRecognitionSnippet AILyricsRecognitionSnippet::fromJson(const QJsonObject &object)
{
    AILyricsRecognitionSnippet snippet;
    snippet.text = Json::requireString(object, u"text");
    // Both times stay optional, so a phrase without timing can be told apart from one that starts
    // at 0 seconds.
    snippet.startTime = Json::optionalDouble(object, u"startTime");
    snippet.endTime = Json::optionalDouble(object, u"endTime");
    snippet.confidence = Json::requireDouble(object, u"confidence");
    return snippet;
}

AILyricsRecognitionVersion AILyricsRecognitionVersion::fromJson(const QJsonObject &object)
{
    AILyricsRecognitionVersion version;
    // JSON keys are case-sensitive and the server's spelling is mixed: "versionId" ends in a small
    // d, while "sourceSongID" below ends in a capital one.
    version.versionID = Json::requireString(object, u"versionId");
    version.source = Json::requireString(object, u"source");
    version.sourceSongID = Json::requireString(object, u"sourceSongID");
    version.title = Json::requireString(object, u"title");
    version.artist = Json::requireString(object, u"artist");
    version.album = Json::requireString(object, u"album");
    version.artworkURL = Json::optionalUrl(object, u"artworkURL");
    version.syncedLyrics = Json::requireString(object, u"syncedLyrics");
    version.estimatedOffsetSeconds = Json::optionalDouble(object, u"estimatedOffsetSeconds");
    version.confidence = Json::requireDouble(object, u"confidence");
    version.reasonCodes = Json::requireStringList(object, u"reasonCodes");
    return version;
}

AILyricsRecognitionCandidateCounts AILyricsRecognitionCandidateCounts::fromJson(const QJsonObject &object)
{
    // The values are matched to the fields by position, not by name. Reordering the two fields in
    // the struct would swap the counts without a compile error, since both have the same type.
    return AILyricsRecognitionCandidateCounts{
        Json::requireInteger(object, u"qq"),
        Json::requireInteger(object, u"netease"),
    };
}

QString AILyricsRecognitionCandidateDiagnostic::id() const
{
    // Song IDs are numbered by each platform on its own, so the source goes in front to keep them
    // apart: "qq" and "123" give "qq:123".
    return source + u':' + sourceSongID;
}

AILyricsRecognitionCandidateDiagnostic AILyricsRecognitionCandidateDiagnostic::fromJson(const QJsonObject &object)
{
    AILyricsRecognitionCandidateDiagnostic candidate;
    candidate.source = Json::requireString(object, u"source");
    candidate.sourceSongID = Json::requireString(object, u"sourceSongID");
    candidate.title = Json::requireString(object, u"title");
    candidate.artist = Json::requireString(object, u"artist");
    candidate.album = Json::requireString(object, u"album");
    candidate.lyricMatchScore = Json::requireDouble(object, u"lyricMatchScore");
    candidate.reasonCodes = Json::requireStringList(object, u"reasonCodes");
    return candidate;
}

AILyricsRecognitionDiagnostics AILyricsRecognitionDiagnostics::fromJson(const QJsonObject &object)
{
    AILyricsRecognitionDiagnostics diagnostics;
    diagnostics.failureStage = Json::requireString(object, u"failureStage");
    diagnostics.searchQueries = Json::requireStringList(object, u"searchQueries");
    // The counts are a single nested object, so the value is first converted to an object here.
    // The list below needs no such step, because requireList() takes the object decoder directly.
    diagnostics.candidateCounts = Json::require(object, u"candidateCounts", [](const QJsonValue &value) {
        return AILyricsRecognitionCandidateCounts::fromJson(Json::toObject(value));
    });
    diagnostics.candidates = Json::requireList(object, u"candidates", AILyricsRecognitionCandidateDiagnostic::fromJson);
    return diagnostics;
}

AILyricsRecognitionResponse AILyricsRecognitionResponse::fromJson(const QJsonObject &object)
{
    AILyricsRecognitionResponse response;
    response.schemaVersion = Json::requireInteger(object, u"schemaVersion");
    // The text goes through aiLyricsRecognitionStatusFromString(), which knows just the three raw
    // values.
    response.status = Json::requireEnum(object, u"status", aiLyricsRecognitionStatusFromString);
    response.method = Json::requireString(object, u"method");
    response.transcript = Json::requireString(object, u"transcript");
    response.snippets = Json::requireList(object, u"snippets", AILyricsRecognitionSnippet::fromJson);
    response.versions = Json::requireList(object, u"versions", AILyricsRecognitionVersion::fromJson);
    // The pick is not compared with the versions decoded above, so code that looks it up must
    // allow for an ID that is not in the list.
    response.selectedVersionID = Json::optionalString(object, u"selectedVersionId");
    response.reasonCodes = Json::requireStringList(object, u"reasonCodes");
    // Without this part the field stays empty, and AIRecognitionFailureProcess then works out the
    // failure stage from the reason codes instead.
    response.diagnostics = Json::optional(object, u"diagnostics", [](const QJsonValue &value) {
        return AILyricsRecognitionDiagnostics::fromJson(Json::toObject(value));
    });
    return response;
}
