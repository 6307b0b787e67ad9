/*
 * Decodes pages of the account's change feed and decides how a consumer moves through them. A page
 * is read key by key, and each change picks its payload type from its entity type. The paging
 * functions then work on the decoded page: one checks the cursor and says whether to ask again,
 * one picks the collection's generation, and one recognises the error that calls for a fresh
 * start.
 */
#include "Account/AccountLibraryChangeFeed.h"

#include "Account/AccountClientError.h"
#include "Account/AccountWire.h"
#include "OrvaneCore/Support/Json.h"

AccountLibraryChange AccountLibraryChange::fromJson(const QJsonObject &object)
{
    AccountLibraryChange change;
    change.cursor = Json::requireInteger(object, u"cursor");
    change.collection = Json::requireString(object, u"collection");
    change.entityType = Json::requireString(object, u"entityType");
    change.entityID = Json::requireString(object, u"entityID");
    change.revision = Json::requireInteger(object, u"revision");
    change.deleted = Json::requireBool(object, u"deleted");
    const auto payload = object.constFind(QLatin1String("payload"));
    if (payload == object.constEnd())
        throw DecodingError(QStringLiteral("payload"), QStringLiteral("required key is missing"));
    if (payload->isNull())
        return change;

    // Shared by the three record types. An empty result leaves the payload absent but keeps the
    // change, while a decoding error is rethrown with the payload key added, because the reader
    // sees only the inner object.
    const auto decode = [&](auto read) {
        try {
            auto record = Json::plausibleRecord(u"payload", [&] { return read(Json::toObject(*payload)); });
            if (record)
                change.payload = AccountLibraryChangePayload{std::move(*record)};
        } catch (const DecodingError &error) {
            throw error.nested(QStringLiteral("payload"));
        }
    };
    // The deleted flag plays no part here, so a deletion with a non-null payload is decoded too. A
    // recognition_clear matches no branch and keeps its payload absent.
    if (change.entityType == AccountLibraryEntityType::recognitionEvent)
        decode(AccountRecognitionEvent::fromJson);
    else if (change.entityType == AccountLibraryEntityType::favoriteGroup)
        decode([](const QJsonObject &value) { return FavoriteGroupSyncRecord::fromJson(value, AccountWire::dateForm); });
    else if (change.entityType == AccountLibraryEntityType::favoriteStation)
        decode([](const QJsonObject &value) { return FavoriteStationSyncRecord::fromJson(value, AccountWire::dateForm); });
    return change;
}

AccountLibrarySyncResponse AccountLibrarySyncResponse::fromJson(const QJsonObject &object)
{
    AccountLibrarySyncResponse page;
    page.schemaVersion = Json::requireInteger(object, u"schemaVersion");
    page.cursor = Json::requireInteger(object, u"cursor");
    page.nextCursor = Json::requireInteger(object, u"nextCursor");
    page.hasMore = Json::requireBool(object, u"hasMore");
    const QJsonObject generations = Json::requireObject(object, u"generations");
    for (auto it = generations.constBegin(); it != generations.constEnd(); ++it) {
        try {
            page.generations.insert(it.key(), Json::toInteger(it.value()));
        } catch (const DecodingError &error) {
            // The inner key is added first and the enclosing one second, so the error locates the
            // entry within generations.
            throw error.nested(it.key()).nested(QStringLiteral("generations"));
        }
    }
    // A plain list is enough: a record with an implausible date loses only its payload inside the
    // change, so the entry itself stays.
    page.changes = Json::requireList(object, u"changes", AccountLibraryChange::fromJson);
    return page;
}

namespace AccountLibraryPaging {

// Asked from 40, a nextCursor of 39 throws even on the last page; 40 without more ends the paging,
// which is normal when nothing is new; 40 with more throws, as the same page would be asked for
// again; 65 with more returns 65.
std::optional<qint64> nextRequestCursor(const AccountLibrarySyncResponse &page, qint64 askedCursor)
{
    if (page.nextCursor < askedCursor)
        throw AccountClientError::invalidResponse();
    if (!page.hasMore)
        return std::nullopt;
    if (page.nextCursor == askedCursor)
        throw AccountClientError::invalidResponse();
    return page.nextCursor;
}

qint64 generationAfter(const AccountLibrarySyncResponse &page, const QString &collection, qint64 current)
{
    return page.generations.value(collection, current);
}

bool isCursorExpired(const std::exception &error)
{
    // The pointer cast gives null for exceptions of other types, and an absent code never equals
    // the constant, so both yield false.
    const auto *clientError = dynamic_cast<const AccountClientError *>(&error);
    return clientError && clientError->kind() == AccountClientError::Kind::httpError
           && clientError->code() == cursorExpiredCode;
}

} // namespace AccountLibraryPaging
