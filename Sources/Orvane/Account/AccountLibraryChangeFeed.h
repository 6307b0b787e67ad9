#pragma once

#include "Account/AccountRecognitionLibraryModels.h"
#include "OrvaneCore/Library/FavoriteGroupSyncRecord.h"
#include "OrvaneCore/Library/FavoriteStationSyncRecord.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>
#include <variant>

// The account's one ordered feed of library changes across favourites and
// recognition history.

namespace AccountLibraryCollection {
inline const QString favorites = QStringLiteral("favorites");
inline const QString recognitionHistory = QStringLiteral("recognition_history");
} // namespace AccountLibraryCollection

namespace AccountLibraryEntityType {
inline const QString favoriteGroup = QStringLiteral("favorite_group");
inline const QString favoriteStation = QStringLiteral("favorite_station");
inline const QString recognitionEvent = QStringLiteral("recognition_event");
inline const QString recognitionClear = QStringLiteral("recognition_clear");
} // namespace AccountLibraryEntityType

// The new state of a changed entity, its type chosen by the change's entity type.
struct AccountLibraryChangePayload
{
    std::variant<AccountRecognitionEvent, FavoriteGroupSyncRecord, FavoriteStationSyncRecord> value;

    const AccountRecognitionEvent *recognitionEvent() const { return std::get_if<AccountRecognitionEvent>(&value); }
    const FavoriteGroupSyncRecord *favoriteGroup() const { return std::get_if<FavoriteGroupSyncRecord>(&value); }
    const FavoriteStationSyncRecord *favoriteStation() const { return std::get_if<FavoriteStationSyncRecord>(&value); }

    bool operator==(const AccountLibraryChangePayload &) const = default;
};

struct AccountLibraryChange
{
    qint64 cursor = 0;
    QString collection;
    QString entityType;
    QString entityID;
    qint64 revision = 0;
    bool deleted = false;
    // Absent when the payload is null, when the entity type carries none, or
    // when the record was left out for a date outside the plausible years
    // (the change itself stays: a deletion still applies).
    std::optional<AccountLibraryChangePayload> payload;

    // The "payload" key must be present. Its type follows `entityType` alone,
    // compared exactly; for an entity type outside the vocabulary the value
    // is not examined and the change has no payload.
    static AccountLibraryChange fromJson(const QJsonObject &object);
    bool operator==(const AccountLibraryChange &) const = default;
};

// One page of the feed.
struct AccountLibrarySyncResponse
{
    qint64 schemaVersion = 0;
    qint64 cursor = 0;
    qint64 nextCursor = 0;
    bool hasMore = false;
    QHash<QString, qint64> generations; // by collection name
    QList<AccountLibraryChange> changes; // in feed order

    static AccountLibrarySyncResponse fromJson(const QJsonObject &object);
    bool operator==(const AccountLibrarySyncResponse &) const = default;
};

// The rules every consumer holds the feed's pages to.
namespace AccountLibraryPaging {

inline constexpr qint64 pageLimit = 200;
inline const QString cursorExpiredCode = QStringLiteral("SYNC_CURSOR_EXPIRED");

// Checks a page asked from `askedCursor` (whose changes the consumer may
// already have applied). Throws AccountClientError::invalidResponse when its
// `nextCursor` lies below `askedCursor` (the cursor must then not be stored),
// or when it claims more changes without advancing. Otherwise returns the
// cursor to ask from next, or nothing when the feed has no more; in both
// cases the page's `nextCursor` becomes the consumer's stored cursor.
std::optional<qint64> nextRequestCursor(const AccountLibrarySyncResponse &page, qint64 askedCursor);

// The consumer's generation after the page: the page's value for its
// collection when present, else `current`.
qint64 generationAfter(const AccountLibrarySyncResponse &page, const QString &collection, qint64 current);

// True for the server's refusal of a cursor it no longer keeps (any status):
// the consumer starts again from a full listing.
bool isCursorExpired(const std::exception &error);

} // namespace AccountLibraryPaging
