/*
 * Turns the JSON answers of the favourites endpoints into typed records and builds the bodies of
 * the changes sent to them. Each answer is read in two steps: the shared head with schema version,
 * generation and cursor comes first, then the answer's own keys. Group and station records use one
 * date form in both directions, and each request body starts from a common mutation object that
 * then receives its own keys.
 */
#include "Account/AccountFavoritesLibraryModels.h"

#include "Account/AccountWire.h"
#include "OrvaneCore/Support/Json.h"

namespace {

using AccountWire::dateForm;

FavoriteGroupSyncRecord readGroup(const QJsonObject &object)
{
    return FavoriteGroupSyncRecord::fromJson(object, dateForm);
}

FavoriteStationSyncRecord readStation(const QJsonObject &object)
{
    return FavoriteStationSyncRecord::fromJson(object, dateForm);
}

// The three request bodies below start here, so they carry the mutation ID in the same form; each
// caller adds its keys to its own returned object.
QJsonObject mutationBody(const QString &mutationID)
{
    return AccountLibraryMutationRequest{mutationID}.toJson();
}

} // namespace

AccountFavoritesResponse AccountFavoritesResponse::fromJson(const QJsonObject &object)
{
    const auto head = AccountWire::LibraryAnswerHead::read(object);
    // Values fill the struct by position, here and in the answers below, so their order must
    // follow the field order in the header: swapping generation and cursor would still compile,
    // since both are qint64.
    return {
        head.schemaVersion,
        head.generation,
        head.cursor,
        Json::requirePlausibleList(object, u"groups", readGroup),
        Json::requirePlausibleList(object, u"stations", readStation),
    };
}

// Must stay in step with fromJson: same keys, same date form.
QJsonObject AccountFavoritesResponse::toJson() const
{
    return {
        {QStringLiteral("schemaVersion"), schemaVersion},
        {QStringLiteral("generation"), generation},
        {QStringLiteral("cursor"), cursor},
        {QStringLiteral("groups"),
         Json::encodeList(groups, [](const FavoriteGroupSyncRecord &group) { return group.toJson(dateForm); })},
        {QStringLiteral("stations"),
         Json::encodeList(stations, [](const FavoriteStationSyncRecord &station) { return station.toJson(dateForm); })},
    };
}

AccountFavoriteGroupMutationResponse AccountFavoriteGroupMutationResponse::fromJson(const QJsonObject &object)
{
    const auto head = AccountWire::LibraryAnswerHead::read(object);
    // The lookup of the nested object runs inside the callback, so plausibleRecord wraps it
    // together with the decoding.
    return {
        head.schemaVersion,
        head.generation,
        head.cursor,
        Json::plausibleRecord(u"group", [&] { return readGroup(Json::requireObject(object, u"group")); }),
    };
}

AccountFavoriteStationMutationResponse AccountFavoriteStationMutationResponse::fromJson(const QJsonObject &object)
{
    const auto head = AccountWire::LibraryAnswerHead::read(object);
    return {
        head.schemaVersion,
        head.generation,
        head.cursor,
        Json::plausibleRecord(u"favorite", [&] { return readStation(Json::requireObject(object, u"favorite")); }),
    };
}

AccountFavoriteDeleteResponse AccountFavoriteDeleteResponse::fromJson(const QJsonObject &object)
{
    const auto head = AccountWire::LibraryAnswerHead::read(object);
    // Group and station deletes share this answer, so movedStationCount is required for a station
    // too.
    return {
        head.schemaVersion,
        head.generation,
        head.cursor,
        Json::requireString(object, u"entityID"),
        Json::requireBool(object, u"deleted"),
        Json::requireInteger(object, u"movedStationCount"),
    };
}

AccountFavoritesReorderResponse AccountFavoritesReorderResponse::fromJson(const QJsonObject &object)
{
    const auto head = AccountWire::LibraryAnswerHead::read(object);
    return {
        head.schemaVersion,
        head.generation,
        head.cursor,
        Json::requireStringList(object, u"groupOrder"),
        Json::requireStringList(object, u"stationOrder"),
    };
}

QJsonObject AccountFavoriteGroupUpsertRequest::toJson() const
{
    QJsonObject object = mutationBody(mutationID);
    object.insert(QStringLiteral("group"), group.toJson(dateForm));
    return object;
}

QJsonObject AccountFavoriteStationUpsertRequest::toJson() const
{
    QJsonObject object = mutationBody(mutationID);
    object.insert(QStringLiteral("favorite"), favorite.toJson(dateForm));
    return object;
}

QJsonObject AccountFavoritesReorderRequest::toJson() const
{
    // Both orders are inserted without a check for emptiness, so an empty list still gets its key.
    QJsonObject object = mutationBody(mutationID);
    object.insert(QStringLiteral("groupOrder"), Json::fromStringList(groupOrder));
    object.insert(QStringLiteral("stationOrder"), Json::fromStringList(stationOrder));
    return object;
}
