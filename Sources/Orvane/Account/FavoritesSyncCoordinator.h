#pragma once

#include "Account/AccountLibraryServicing.h"
#include "OrvaneCore/Library/SongInsightHistorySnapshot.h"
#include "OrvaneCore/Radio/Station.h"
#include "Account/LibrarySyncRun.h"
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

// The favourites the listener sees while the application runs, and their
// synchronisation with the account server.
//
// Guest mode (no active account): edits change the store and are saved to the
// guest file. Account mode: edits are also queued as pending mutations and
// saved to the account's file; synchronize() pulls the server's changes,
// merges them under the queued edits, pushes the queue in order and keeps the
// retry back-off. activateAccount() switches to an account and hands the
// guest's favourites over to it the first time; activateGuest() switches back.
//
// GUI thread only. Runs of one coordinator never overlap: a run asked for
// while one is under way waits for it, then runs. A run stops without
// touching anything as soon as the active library changed under it (an
// activation while it waited for the server). Saves throw FileError; runs
// throw AccountClientError::sessionExpired and save errors only.
class FavoritesSyncCoordinator final
{
public:
    using Now = std::function<Timestamp()>;

    // Loads the account's state when an initial account is given (no token:
    // runs do nothing until activateAccount), else the guest state. Throws
    // the repository's error.
    FavoritesSyncCoordinator(FavoritesSyncRepository repository,
                             std::shared_ptr<const AccountFavoritesLibraryServicing> service,
                             std::optional<QString> initialAccountID, Now now = {});

    const FavoritesStore &favorites() const { return m_state.favorites; }
    FavoritesSyncState &state() { return m_state; }
    const FavoritesSyncState &state() const { return m_state; }
    std::optional<QString> activeAccountID() const { return m_activeAccountID; }

    // Local edits. Each one that changed something saves the active state.
    std::optional<FavoriteGroup> createGroup(const QString &name);
    bool renameGroup(const QString &id, const QString &name);
    void deleteGroup(const QString &id);
    bool toggle(const Station &station);
    bool assign(const Station &station, const std::optional<QString> &toGroupID);
    bool moveFavorites(const FavoritesStore::IndexSet &offsets, qsizetype destination);
    bool moveFavorites(const std::optional<QString> &inGroupID, const FavoritesStore::IndexSet &offsets,
                       qsizetype destination);

    // One synchronisation run; `force` ignores the back-off.
    QCoro::Task<void> synchronize(bool force);
    // Makes the account's state active (only once it has loaded), merges and
    // queues a guest state handed to it, saves, then runs forced.
    QCoro::Task<void> activateAccount(QString accountID, QString token);
    // Back to the guest state. When the guest file cannot be read the
    // coordinator still leaves the account (on an empty guest state, the
    // unreadable file set aside by the next save) and throws the error.
    void activateGuest();

    // Queueing (account mode only; they change only the queue).
    void enqueueGroup(const FavoriteGroup &group);
    void enqueueStation(const Station &station);
    void enqueueDeleteStation(const QString &favoriteID);
    void enqueueReorder();
    // Every group, then every favourite, as upserts.
    void enqueueSnapshot();
    void saveActiveState();

    // The merge of a full listing into the active state (with the queued
    // edits applied again on top). Public for the benchmarks.
    void mergeRemote(const AccountFavoritesResponse &response);

private:
    QCoro::Task<void> run(bool force);
    QCoro::Task<void> push(FavoritesPendingMutation mutation, QString token);
    QCoro::Task<void> pullRemote(QString token, quint64 activation);
    void applyChanges(const AccountLibrarySyncResponse &page);
    void applyRemoteGroup(const FavoriteGroupSyncRecord &record);
    void applyRemoteStation(const FavoriteStationSyncRecord &record);
    void reapplyPendingMutations();
    void refreshPendingReorder();
    void mergeGuest(const FavoritesStore &guest);
    void saveFor(const QString &accountID);
    // The id a replaced mutation passes on: its own until it was sent.
    QUuid reusableID(const std::optional<QUuid> &found) const;

    FavoritesSyncRepository m_repository;
    std::shared_ptr<const AccountFavoritesLibraryServicing> m_service;
    FavoritesSyncState m_state;
    std::optional<QString> m_activeAccountID;
    std::optional<QString> m_sessionToken;
    Now m_now;
    LibrarySyncRun m_runs;
    // Mutation ids whose request was started; the server de-duplicates by id.
    QSet<QUuid> m_sentMutationIDs;
};
