#pragma once

#include "Account/AccountFavoritesLibraryModels.h"
#include "Account/AccountLibraryChangeFeed.h"
#include "Account/AccountRecognitionLibraryModels.h"
#include "OrvaneCore/Library/RecognizedSongHistoryEntry.h"
#include "OrvaneCore/Support/CancellationToken.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <QUuid>

// The account library as the sync coordinators reach it. AccountClient is the
// implementation; tests inject their own. Every operation sends at most one
// request, never retries and fails with AccountClientError (cancellation
// included, as networkError).

// The incremental change feed. The default sends nothing and fails with
// networkError.
class AccountLibrarySyncServicing
{
public:
    virtual ~AccountLibrarySyncServicing() = default;

    virtual QCoro::Task<AccountLibrarySyncResponse> fetchLibraryChanges(
        qint64 cursor, qint64 limit, QString token, CancellationToken cancellation = CancellationToken()) const;
};

// Recognition history. The defaults of delete and clear send nothing and fail
// with networkError.
class AccountRecognitionLibraryServicing : public virtual AccountLibrarySyncServicing
{
public:
    virtual QCoro::Task<AccountRecognitionHistoryResponse> fetchRecognitionHistory(
        QString token, CancellationToken cancellation = CancellationToken()) const = 0;
    virtual QCoro::Task<AccountRecognitionMutationResponse> recordRecognitionHistory(
        RecognizedSongHistoryEntry entry, QString mutationID, QString token,
        CancellationToken cancellation = CancellationToken()) const = 0;
    virtual QCoro::Task<AccountRecognitionDeleteResponse> deleteRecognitionHistory(
        QUuid eventID, QString mutationID, QString token, CancellationToken cancellation = CancellationToken()) const;
    virtual QCoro::Task<AccountRecognitionClearResponse> clearRecognitionHistory(
        QString mutationID, QString token, CancellationToken cancellation = CancellationToken()) const;
};

// Favourite groups and stations.
class AccountFavoritesLibraryServicing : public virtual AccountLibrarySyncServicing
{
public:
    virtual QCoro::Task<AccountFavoritesResponse> fetchFavorites(
        QString token, CancellationToken cancellation = CancellationToken()) const = 0;
    virtual QCoro::Task<AccountFavoriteGroupMutationResponse> upsertFavoriteGroup(
        FavoriteGroupSyncRecord group, QString mutationID, QString token,
        CancellationToken cancellation = CancellationToken()) const = 0;
    virtual QCoro::Task<AccountFavoriteStationMutationResponse> upsertFavoriteStation(
        FavoriteStationSyncRecord favorite, QString mutationID, QString token,
        CancellationToken cancellation = CancellationToken()) const = 0;
    virtual QCoro::Task<AccountFavoriteDeleteResponse> deleteFavoriteGroup(
        QString id, QString mutationID, QString token, CancellationToken cancellation = CancellationToken()) const = 0;
    virtual QCoro::Task<AccountFavoriteDeleteResponse> deleteFavoriteStation(
        QString id, QString mutationID, QString token, CancellationToken cancellation = CancellationToken()) const = 0;
    virtual QCoro::Task<AccountFavoritesReorderResponse> reorderFavorites(
        QStringList groupOrder, QStringList stationOrder, QString mutationID, QString token,
        CancellationToken cancellation = CancellationToken()) const = 0;
};
