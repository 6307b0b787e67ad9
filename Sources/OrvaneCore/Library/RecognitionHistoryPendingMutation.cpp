#include "OrvaneCore/Library/RecognitionHistoryPendingMutation.h"

#include "OrvaneCore/Support/Json.h"

namespace {

const QString upsertKey = QStringLiteral("upsert");
const QString deleteKey = QStringLiteral("delete");
const QString clearKey = QStringLiteral("clear");
const QString payloadKey = QStringLiteral("_0");

QJsonObject wrapped(const QString &caseKey, const QJsonObject &payload)
{
    return QJsonObject{{caseKey, QJsonObject{{payloadKey, payload}}}};
}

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
    return std::visit([](const auto &value) { return value.mutationID; }, payload);
}

RecognitionHistoryPendingMutation RecognitionHistoryPendingMutation::fromJson(const QJsonObject &object,
                                                                              DateForm dateForm)
{
    QString caseKey;
    int caseKeys = 0;
    for (const QString &key : {upsertKey, deleteKey, clearKey}) {
        if (object.contains(key)) {
            caseKey = key;
            ++caseKeys;
        }
    }
    if (caseKeys != 1)
        throw DecodingError(QString(), QStringLiteral("Invalid number of keys found, expected one."));

    const QJsonObject payload = Json::require(object, caseKey, [](const QJsonValue &value) {
        return Json::requireObject(Json::toObject(value), payloadKey);
    });
    try {
        if (caseKey == upsertKey)
            return RecognitionHistoryPendingUpsert::fromJson(payload, dateForm);
        if (caseKey == deleteKey)
            return RecognitionHistoryPendingDelete::fromJson(payload);
        return RecognitionHistoryPendingClear::fromJson(payload);
    } catch (const DecodingError &error) {
        throw error.nested(payloadKey).nested(caseKey);
    }
}

QJsonObject RecognitionHistoryPendingMutation::toJson(DateForm dateForm) const
{
    if (const auto *value = upsert())
        return wrapped(upsertKey, value->toJson(dateForm));
    if (const auto *value = deletion())
        return wrapped(deleteKey, value->toJson());
    return wrapped(clearKey, clear()->toJson());
}
