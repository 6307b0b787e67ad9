/*
 * Converts a stored song insight to and from JSON; the caller picks the date form, and a snapshot
 * must be read with the form it was written in.
 */
#include "OrvaneCore/Library/SongInsightHistorySnapshot.h"

#include "OrvaneCore/Support/Json.h"

SongInsightHistorySnapshot SongInsightHistorySnapshot::fromJson(const QJsonObject &object, DateForm dateForm)
{
    SongInsightHistorySnapshot snapshot;
    snapshot.payload = SongInsightPayload::fromJson(Json::requireObject(object, u"payload"));
    snapshot.cacheKey = Json::optionalString(object, u"cacheKey");
    snapshot.savedAt = Json::requireDate(object, u"savedAt", dateForm);
    return snapshot;
}

QJsonObject SongInsightHistorySnapshot::toJson(DateForm dateForm) const
{
    // The date form applies to savedAt alone; the payload is encoded without one.
    QJsonObject object{
        {QStringLiteral("payload"), payload.toJson()},
        {QStringLiteral("savedAt"), Json::fromDate(savedAt, dateForm)},
    };
    Json::putOptional(object, QStringLiteral("cacheKey"), cacheKey);
    return object;
}
