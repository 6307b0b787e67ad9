/*
 * Converts one recognised song to and from its JSON object. The id, title, artist, time and source
 * are required on reading, while the other fields may be absent. The caller's date form is used
 * for both dates and handed on to the nested insight snapshot, so an object must be read with the
 * form it was written in.
 */
#include "OrvaneCore/Library/RecognizedSongHistoryEntry.h"

#include "OrvaneCore/Support/Json.h"

RecognizedSongHistoryEntry RecognizedSongHistoryEntry::fromJson(const QJsonObject &object, DateForm dateForm)
{
    RecognizedSongHistoryEntry entry;
    entry.id = Json::requireUuid(object, u"id");
    // No check for blank text is made here; the store's record() refuses blank titles and artists
    // later.
    entry.title = Json::requireString(object, u"title");
    entry.artist = Json::requireString(object, u"artist");
    entry.albumName = Json::optionalString(object, u"albumName");
    entry.artworkURL = Json::optionalUrl(object, u"artworkURL");
    entry.stationName = Json::optionalString(object, u"stationName");
    entry.recognizedAt = Json::requireDate(object, u"recognizedAt", dateForm);
    entry.source = Json::requireString(object, u"source");
    entry.releaseDate = Json::optionalDate(object, u"releaseDate", dateForm);
    // The snapshot decodes itself from a nested object, and the lambda runs its dates through the
    // same form.
    entry.songInsightSnapshot = Json::optional(object, u"songInsightSnapshot", [dateForm](const QJsonValue &value) {
        return SongInsightHistorySnapshot::fromJson(Json::toObject(value), dateForm);
    });
    return entry;
}

QJsonObject RecognizedSongHistoryEntry::toJson(DateForm dateForm) const
{
    // These five keys are the ones fromJson() requires, so they are written unconditionally.
    QJsonObject object{
        {QStringLiteral("id"), Json::fromUuid(id)},
        {QStringLiteral("title"), title},
        {QStringLiteral("artist"), artist},
        {QStringLiteral("recognizedAt"), Json::fromDate(recognizedAt, dateForm)},
        {QStringLiteral("source"), source},
    };
    Json::putOptional(object, QStringLiteral("albumName"), albumName);
    Json::putOptional(object, QStringLiteral("artworkURL"), artworkURL, Json::fromUrl);
    Json::putOptional(object, QStringLiteral("stationName"), stationName);
    Json::putOptional(object, QStringLiteral("releaseDate"), releaseDate,
                      [dateForm](const Timestamp &date) { return Json::fromDate(date, dateForm); });
    Json::putOptional(object, QStringLiteral("songInsightSnapshot"), songInsightSnapshot,
                      [dateForm](const SongInsightHistorySnapshot &snapshot) { return snapshot.toJson(dateForm); });
    return object;
}
