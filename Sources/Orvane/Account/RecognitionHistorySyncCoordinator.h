#pragma once

#include "Account/AccountLibraryServicing.h"
#include "OrvaneCore/Library/SongInsightHistorySnapshot.h"
#include "OrvaneCore/Radio/Station.h"
#include "Account/LibrarySyncRun.h"
#include "OrvaneCore/Library/RecognitionHistorySyncRepository.h"
#include "OrvaneCore/Library/RecognitionHistorySyncState.h"
#include "OrvaneCore/Support/Timestamp.h"

#include <QCoroTask>
#include <QList>
#include <QSet>
#include <QString>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

// The recognition history the listener sees, for the guest and for a
// signed-in account, and its synchronisation with the account server. The
// favourites twin is FavoritesSyncCoordinator; the same rules hold here:
// every local change is saved at once (and queued in account mode), runs of
// one coordinator never overlap, a run stops untouched when the active
// library changed under it, and only a rejected session or a failed save
// reaches the caller of a run.
class RecognitionHistorySyncCoordinator final
{
public:
    using Now = std::function<Timestamp()>;

    RecognitionHistorySyncCoordinator(RecognitionHistorySyncRepository repository,
                                      std::shared_ptr<const AccountRecognitionLibraryServicing> service,
                                      std::optional<QString> initialAccountID, Now now = {});

    const RecognitionHistoryStore &history() const { return m_state.history; }
    RecognitionHistorySyncState &state() { return m_state; }
    const RecognitionHistorySyncState &state() const { return m_state; }
    std::optional<QString> activeAccountID() const { return m_activeAccountID; }

    // The id of the entry that now holds the recognition; none (nothing
    // saved) for a blank title or artist.
    std::optional<QUuid> record(const RecognizedSongHistoryEntry &entry);
    bool updateSongInsightSnapshot(const SongInsightHistorySnapshot &snapshot, const QUuid &entryID);
    void deleteEvent(const QUuid &eventID);
    void clear();

    QCoro::Task<void> synchronize(bool force);
    QCoro::Task<void> activateAccount(QString accountID, QString token);
    // See FavoritesSyncCoordinator::activateGuest().
    void activateGuest();

    // The merge of remote entries (and the ids the server marked deleted)
    // into the active history, with the queue applied again on top. Public
    // for the benchmarks.
    void mergeRemote(const QList<RecognizedSongHistoryEntry> &remote, const QSet<QUuid> &deletedIDs = {});

private:
    QCoro::Task<void> run(bool force);
    QCoro::Task<void> push(RecognitionHistoryPendingMutation mutation, QString token,
                           std::optional<RecognizedSongHistoryEntry> *stored);
    QCoro::Task<void> pullRemote(QString token, quint64 activation);
    void applyChanges(const AccountLibrarySyncResponse &page);
    void enqueueUpsert(const QUuid &entryID);
    void saveActiveState();
    void saveFor(const QString &accountID);

    RecognitionHistorySyncRepository m_repository;
    std::shared_ptr<const AccountRecognitionLibraryServicing> m_service;
    RecognitionHistorySyncState m_state;
    std::optional<QString> m_activeAccountID;
    std::optional<QString> m_sessionToken;
    Now m_now;
    LibrarySyncRun m_runs;
    QSet<QUuid> m_sentMutationIDs;
};
