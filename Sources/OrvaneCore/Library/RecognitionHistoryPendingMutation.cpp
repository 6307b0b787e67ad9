/*
 * Converts queued recognition-history changes to and from JSON. A change is one of three payloads,
 * an upsert, a delete or a clear, stored as a tagged case whose key names the kind. The outer
 * fromJson reads the tag first and lets it choose the payload's reader; toJson asks which payload
 * is held and writes the matching tag.
 */
#include "OrvaneCore/Library/RecognitionHistoryPendingMutation.h"

#include "OrvaneCore/Support/Json.h"

namespace {

// Reading and writing share these keys, and they are part of the stored form: renaming one would
// leave changes already queued under the old name without their case.
const QString upsertKey = QStringLiteral("upsert");
const QString deleteKey = QStringLiteral("delete");
const QString clearKey = QStringLiteral("clear");

} // namespace

RecognitionHistoryPendingUpsert RecognitionHistoryPendingUpsert::fromJson(const QJsonObject &object, DateForm dateForm)
{
    return {
        Json::requireUuid(object, u"mutationID"),
        Json::require(object, u"entry",
                      [dateForm](const QJsonValue &value) {
                          return RecognizedSongHistoryEntry::fromJson(Json::toObject(value), dateForm);
                      }),
    };
}

QJsonObject RecognitionHistoryPendingUpsert::toJson(DateForm dateForm) const
{
    return QJsonObject{
        {QStringLiteral("mutationID"), Json::fromUuid(mutationID)},
        {QStringLiteral("entry"), entry.toJson(dateForm)},
    };
}

RecognitionHistoryPendingDelete RecognitionHistoryPendingDelete::fromJson(const QJsonObject &object)
{
    // Both ids come from the same reader, so swapping them would still compile; the order here has
    // to follow the order of the struct's fields.
    return {Json::requireUuid(object, u"mutationID"), Json::requireUuid(object, u"eventID")};
}

QJsonObject RecognitionHistoryPendingDelete::toJson() const
{
    return QJsonObject{
        {QStringLiteral("mutationID"), Json::fromUuid(mutationID)},
        {QStringLiteral("eventID"), Json::fromUuid(eventID)},
    };
}

RecognitionHistoryPendingClear RecognitionHistoryPendingClear::fromJson(const QJsonObject &object)
{
    return {Json::requireUuid(object, u"mutationID")};
}

QJsonObject RecognitionHistoryPendingClear::toJson() const
{
    return QJsonObject{{QStringLiteral("mutationID"), Json::fromUuid(mutationID)}};
}

QUuid RecognitionHistoryPendingMutation::mutationID() const
{
    // The generic lambda is compiled for each payload type, so a new kind of change needs a
    // mutationID member of the same type.
    return std::visit([](const auto &value) { return value.mutationID; }, payload);
}

RecognitionHistoryPendingMutation RecognitionHistoryPendingMutation::fromJson(const QJsonObject &object,
                                                                              DateForm dateForm)
{
    const Json::TaggedCase tagged = Json::readTaggedCase(object, {upsertKey, deleteKey, clearKey});
    return Json::decodeTaggedPayload(tagged, [&](const QJsonObject &payload) -> RecognitionHistoryPendingMutation {
        if (tagged.caseKey == upsertKey)
            return RecognitionHistoryPendingUpsert::fromJson(payload, dateForm);
        if (tagged.caseKey == deleteKey)
            return RecognitionHistoryPendingDelete::fromJson(payload);
        // Reached for any key other than the two tested above, so a key added to the list given to
        // readTaggedCase needs its own branch before this line.
        return RecognitionHistoryPendingClear::fromJson(payload);
    });
}

QJsonObject RecognitionHistoryPendingMutation::toJson(DateForm dateForm) const
{
    if (const auto *value = upsert())
        return Json::taggedCase(upsertKey, value->toJson(dateForm));
    if (const auto *value = deletion())
        return Json::taggedCase(deleteKey, value->toJson());
    // clear() is dereferenced without a test, which relies on the two checks above having ruled
    // out the other kinds.
    return Json::taggedCase(clearKey, clear()->toJson());
}
