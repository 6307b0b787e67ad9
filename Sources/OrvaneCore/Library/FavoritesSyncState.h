#pragma once

#include "OrvaneCore/Library/FavoritesPendingMutation.h"
#include "OrvaneCore/Library/FavoritesStore.h"
#include "OrvaneCore/Support/Timestamp.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

// Everything one favourites library (the guest's or one account's) keeps for
// synchronising with the account server: the favourites themselves, the
// changes the server has not acknowledged yet (oldest first, sent in this
// order), the position reached in the server's change feed, and the retry
// back-off of failed synchronisations. A default-constructed value is the
// empty state.
struct FavoritesSyncState
{
    FavoritesStore favorites;
    QList<FavoritesPendingMutation> pendingMutations;
    // Guest state only: the account key of the account that claimed it.
    std::optional<QString> migrationAccountKey;
    qint64 generation = 0;
    // 0: none; the next synchronisation fetches the whole library.
    qint64 cursor = 0;
    // Failed synchronisations since the last successful one.
    qint64 retryAttempt = 0;
    // The earliest time for the next automatic synchronisation; none: any time.
    std::optional<Timestamp> nextRetryAt;

    // Removes every queued change with this id.
    void acknowledge(const QUuid &mutationID);
    // Waits min(30, 2^retryAttempt) minutes from `at`, then counts the failure.
    void recordSyncFailure(const Timestamp &at);
    void recordSyncSuccess();
    bool allowsAutomaticSync(const Timestamp &at) const;

    // The store is flattened into the top level ("favoriteStations",
    // "favoriteGroups", "favoriteGroupAssignments") beside "pendingMutations",
    // "migrationAccountKey", "generation", "cursor", "retryAttempt" and
    // "nextRetryAt". On reading, every top-level key that is missing or null
    // takes its default; a key of the wrong type or any malformed nested
    // record fails the whole read. Absent optionals are not written.
    static FavoritesSyncState fromJson(const QJsonObject &object, DateForm form);
    QJsonObject toJson(DateForm form) const;

    // The state file "favorites-state.json": compact JSON, reference-date doubles.
    static FavoritesSyncState fromFileBytes(const QByteArray &bytes);
    QByteArray toFileBytes() const;

    bool operator==(const FavoritesSyncState &) const = default;
};
