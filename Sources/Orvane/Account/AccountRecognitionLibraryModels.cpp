/*
 * Translates between the account server's JSON and the structs for recognition history. Decoding
 * runs from the outside in: an answer first reads the head shared by library answers, then its own
 * fields, and an event decodes its nested recording, which in turn decodes its external ids.
 * Encoding follows the same nesting and leaves absent optionals out. Uploading takes a different
 * route: it starts from a local history entry, not from an event, and builds its recording object
 * with a helper of its own. Dates on both paths use the one `dateForm`, so what is written here
 * can also be read here.
 */
#include "Account/AccountRecognitionLibraryModels.h"

#include "Account/AccountWire.h"
#include "OrvaneCore/Support/Json.h"
#include "OrvaneCore/Support/OutsideNumber.h"
#include "OrvaneCore/Support/Uuid.h"

namespace {

using AccountWire::dateForm;

using AccountWire::LibraryAnswerHead;

// Builds the "recording" object of an upload from the flat local entry. There is no "id" key,
// because the entry's id names the event and goes out as "eventID";
// AccountRecognitionRecording::fromJson would therefore refuse this object.
QJsonObject recordingBody(const RecognizedSongHistoryEntry &entry)
{
    QJsonObject recording{{QStringLiteral("title"), entry.title}, {QStringLiteral("artist"), entry.artist}};
    Json::putOptional(recording, QStringLiteral("albumName"), entry.albumName);
    Json::putOptional(recording, QStringLiteral("artworkURL"), entry.artworkURL, Json::fromUrl);
    // A release date outside the plausible years is left out, as unknown.
    const std::optional<Timestamp> releaseDate =
        entry.releaseDate ? OutsideNumber::plausibleDate(*entry.releaseDate, u"releaseDate") : std::nullopt;
    Json::putOptional(recording, QStringLiteral("releaseDate"), releaseDate,
                      [](const Timestamp &date) { return Json::fromDate(date, dateForm); });
    // The entry has no external ids to offer. The key is written all the same, as an empty list.
    recording.insert(QStringLiteral("externalIDs"), QJsonArray());
    return recording;
}

} // namespace

AccountRecordingExternalID AccountRecordingExternalID::fromJson(const QJsonObject &object)
{
    return {Json::requireString(object, u"provider"), Json::requireString(object, u"value")};
}

QJsonObject AccountRecordingExternalID::toJson() const
{
    return {{QStringLiteral("provider"), provider}, {QStringLiteral("value"), value}};
}

AccountRecognitionRecording AccountRecognitionRecording::fromJson(const QJsonObject &object)
{
    // The values fill the struct by position, so their order must follow its declaration. `id`,
    // `title` and `artist` are all plain strings: swapping two of them would still compile. A
    // braced list is evaluated from left to right, so with several bad keys the topmost one is
    // reported.
    return {
        Json::requireString(object, u"id"),
        Json::requireString(object, u"title"),
        Json::requireString(object, u"artist"),
        Json::optionalString(object, u"albumName"),
        Json::optionalUrl(object, u"artworkURL"),
        Json::optionalDate(object, u"releaseDate", dateForm),
        Json::requireList(object, u"externalIDs", AccountRecordingExternalID::fromJson),
    };
}

QJsonObject AccountRecognitionRecording::toJson() const
{
    QJsonObject object{{QStringLiteral("id"), id}, {QStringLiteral("title"), title}, {QStringLiteral("artist"), artist}};
    Json::putOptional(object, QStringLiteral("albumName"), albumName);
    Json::putOptional(object, QStringLiteral("artworkURL"), artworkURL, Json::fromUrl);
    Json::putOptional(object, QStringLiteral("releaseDate"), releaseDate,
                      [](const Timestamp &date) { return Json::fromDate(date, dateForm); });
    object.insert(QStringLiteral("externalIDs"),
                  Json::encodeList(externalIDs, [](const AccountRecordingExternalID &id) { return id.toJson(); }));
    return object;
}

RecognizedSongHistoryEntry AccountRecognitionEvent::historyEntry() const
{
    // Filled by position in the entry's own field order, which is why the recording's fields are
    // split around the station name, time and source. Several neighbours are strings, so the
    // compiler would not notice a swap.
    return RecognizedSongHistoryEntry{
        id,           recording.title, recording.artist,     recording.albumName,
        recording.artworkURL, stationName, recognizedAt,      source,
        recording.releaseDate, songInsightSnapshot,
    };
}

AccountRecognitionEvent AccountRecognitionEvent::fromJson(const QJsonObject &object)
{
    return {
        Json::requireUuid(object, u"id"),
        Json::requireString(object, u"recordingID"),
        Json::requireDate(object, u"recognizedAt", dateForm),
        Json::optionalString(object, u"stationName"),
        Json::requireString(object, u"source"),
        Json::optionalString(object, u"insightVersionID"),
        // A snapshot left out for its date leaves the event without one.
        Json::optional(object, u"songInsightSnapshot",
                       [](const QJsonValue &value) {
                           // Two layers of optional meet here: the outer one is empty when the key
                           // is absent, the inner one when the snapshot was left out. The
                           // `value_or` below flattens both into a plain absent snapshot.
                           return Json::plausibleRecord(u"songInsightSnapshot", [&] {
                               return SongInsightHistorySnapshot::fromJson(Json::toObject(value), dateForm);
                           });
                       })
            .value_or(std::nullopt),
        Json::requireInteger(object, u"revision"),
        Json::requireBool(object, u"deleted"),
        Json::require(object, u"recording",
                      [](const QJsonValue &value) { return AccountRecognitionRecording::fromJson(Json::toObject(value)); }),
    };
}

// The fixed part of the object holds the seven keys that fromJson requires; the three optionals
// follow only when present, so an event without a station name has no "stationName" key.
QJsonObject AccountRecognitionEvent::toJson() const
{
    QJsonObject object{
        {QStringLiteral("id"), Uuid::lowerText(id)},
        {QStringLiteral("recordingID"), recordingID},
        {QStringLiteral("recognizedAt"), Json::fromDate(recognizedAt, dateForm)},
        {QStringLiteral("source"), source},
        {QStringLiteral("revision"), revision},
        {QStringLiteral("deleted"), deleted},
        {QStringLiteral("recording"), recording.toJson()},
    };
    Json::putOptional(object, QStringLiteral("stationName"), stationName);
    Json::putOptional(object, QStringLiteral("insightVersionID"), insightVersionID);
    Json::putOptional(object, QStringLiteral("songInsightSnapshot"), songInsightSnapshot,
                      [](const SongInsightHistorySnapshot &snapshot) { return snapshot.toJson(dateForm); });
    return object;
}

AccountRecognitionHistoryResponse AccountRecognitionHistoryResponse::fromJson(const QJsonObject &object)
{
    // The head is read before the list, so an answer with a bad head fails before an event is
    // decoded.
    const auto head = LibraryAnswerHead::read(object);
    return {head.schemaVersion, head.generation, head.cursor,
            Json::requirePlausibleList(object, u"events", AccountRecognitionEvent::fromJson)};
}

AccountRecognitionMutationResponse AccountRecognitionMutationResponse::fromJson(const QJsonObject &object)
{
    const auto head = LibraryAnswerHead::read(object);
    return {head.schemaVersion, head.generation, head.cursor,
            Json::plausibleRecord(u"", [&] {
                return Json::require(object, u"event", [](const QJsonValue &value) {
                    return AccountRecognitionEvent::fromJson(Json::toObject(value));
                });
            })};
}

AccountRecognitionDeleteResponse AccountRecognitionDeleteResponse::fromJson(const QJsonObject &object)
{
    const auto head = LibraryAnswerHead::read(object);
    return {head.schemaVersion,
            head.generation,
            head.cursor,
            Json::requireUuid(object, u"eventID"),
            Json::optionalInteger(object, u"revision"),
            Json::requireBool(object, u"deleted")};
}

AccountRecognitionClearResponse AccountRecognitionClearResponse::fromJson(const QJsonObject &object)
{
    const auto head = LibraryAnswerHead::read(object);
    return {head.schemaVersion, head.generation, head.cursor, Json::requireInteger(object, u"deletedCount"),
            Json::requireBool(object, u"cleared")};
}

QJsonObject AccountRecognitionUpsertRequest::toJson() const
{
    // Starts from the body that deleting and clearing use, which supplies "schemaVersion" 1 and
    // "mutationID", and adds the entry's fields to it. The mutation id names this request, while
    // "eventID" names the history entry.
    QJsonObject object = AccountLibraryMutationRequest{mutationID}.toJson();
    object.insert(QStringLiteral("eventID"), Uuid::lowerText(entry.id));
    object.insert(QStringLiteral("recognizedAt"), Json::fromDate(entry.recognizedAt, dateForm));
    object.insert(QStringLiteral("source"), entry.source);
    object.insert(QStringLiteral("recording"), recordingBody(entry));
    Json::putOptional(object, QStringLiteral("stationName"), entry.stationName);
    Json::putOptional(object, QStringLiteral("songInsightSnapshot"), entry.songInsightSnapshot,
                      [](const SongInsightHistorySnapshot &snapshot) { return snapshot.toJson(dateForm); });
    return object;
}
