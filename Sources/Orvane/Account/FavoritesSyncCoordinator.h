#pragma once

#include "Account/AccountLibraryServicing.h"
#include "OrvaneCore/Library/SongInsightHistorySnapshot.h"
#include "OrvaneCore/Radio/Station.h"
#include "Account/LibrarySyncCoordinator.h"
#include "OrvaneCore/Library/FavoritesSyncRepository.h"
#include "OrvaneCore/Library/FavoritesSyncState.h"
#include "OrvaneCore/Support/Timestamp.h"

#include <QCoroTask>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

struct FavoritesLibrary
{
    using State = FavoritesSyncState;
    using Repository = FavoritesSyncRepository;
    using Service = AccountFavoritesLibraryServicing;
    using Mutation = FavoritesPendingMutation;
    using Listing = AccountFavoritesResponse;
    // A push answers nothing the favourites keep: the pull after the pushes
    // brings the server's records.
    struct Pushed
    {
    };
};

// The favourites the listener sees while the application runs, and their
// synchronisation with the account server (the rules of runs, saves and
// activation are LibrarySyncCoordinator's).
//
// In account mode synchronize() pulls the server's changes, merges them under
// the queued edits, pushes the queue in order and keeps the retry back-off.
// activateAccount() switches to an account and hands the guest's favourites
// over to it the first time; activateGuest() switches back.
class FavoritesSyncCoordinator final : public LibrarySyncCoordinator<FavoritesLibrary>
{
public:
    FavoritesSyncCoordinator(FavoritesSyncRepository repository,
                             std::shared_ptr<const AccountFavoritesLibraryServicing> service,
                             std::optional<QString> initialAccountID, Now now = {});

    // Starting on a state read beforehand (initialState()).
    FavoritesSyncCoordinator(FavoritesSyncRepository repository,
                             std::shared_ptr<const AccountFavoritesLibraryServicing> service,
                             std::optional<QString> initialAccountID, FavoritesSyncState initial, Now now = {});

    const FavoritesStore &favorites() const { return m_state.favorites; }

    // Local edits. Each one that changed something saves the active state.
    std::optional<FavoriteGroup> createGroup(const QString &name);
    bool renameGroup(const QString &id, const QString &name);
    void deleteGroup(const QString &id);
    bool toggle(const Station &station);
    bool assign(const Station &station, const std::optional<QString> &toGroupID);
    bool moveFavorites(const FavoritesStore::IndexSet &offsets, qsizetype destination);
    bool moveFavorites(const std::optional<QString> &inGroupID, const FavoritesStore::IndexSet &offsets,
                       qsizetype destination);

    // Queueing (account mode only; they change only the queue).
    void enqueueGroup(const FavoriteGroup &group);
    // An upload of the favourite each station matches, in the stations'
    // order; one queued earlier for the same favourite is replaced.
    void enqueueStations(const QList<Station> &stations);
    void enqueueDeleteStation(const QString &favoriteID);
    void enqueueReorder();
    // Every group, then every favourite, as upserts.
    void enqueueSnapshot();

    // The merge of a full listing into the active state (with the queued
    // edits applied again on top). Public for the benchmarks.
    void mergeRemote(const AccountFavoritesResponse &response);
    // One page of the change feed into the active state, its changes in
    // order (with the queued edits applied again on top). Public for the
    // benchmarks.
    void applyChanges(const AccountLibrarySyncResponse &page) override;

private:
    QString collection() const override;
    FavoritesSyncState emptyState() const override;
    void adoptGuest(const FavoritesSyncState &guest) override;
    QCoro::Task<void> push(FavoritesPendingMutation mutation, QString token, Pushed *pushed) override;
    void acknowledged(const FavoritesPendingMutation &, const Pushed &) override {}
    QCoro::Task<AccountFavoritesResponse> fetchAll(QString token) override;
    void adoptListing(const AccountFavoritesResponse &response) override { mergeRemote(response); }
    void reapplyPendingMutations();
    void refreshPendingReorder();
    void mergeGuest(const FavoritesStore &guest);
    // The id a replaced mutation passes on: its own until it was sent.
    QUuid reusableID(const std::optional<QUuid> &found) const;
};
