#pragma once

#include "Account/AccountLibraryServicing.h"
#include "OrvaneCore/Library/SongInsightHistorySnapshot.h"
#include "OrvaneCore/Radio/Station.h"
#include "Account/LibrarySyncCoordinator.h"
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

struct RecognitionHistoryLibrary
{
    using State = RecognitionHistorySyncState;
    using Repository = RecognitionHistorySyncRepository;
    using Service = AccountRecognitionLibraryServicing;
    using Mutation = RecognitionHistoryPendingMutation;
    using Listing = AccountRecognitionHistoryResponse;
    // The entry the server stored for an upsert.
    using Pushed = std::optional<RecognizedSongHistoryEntry>;
};

// The recognition history the listener sees, for the guest and for a
// signed-in account, and its synchronisation with the account server. The
// favourites twin is FavoritesSyncCoordinator; both follow the rules of
// LibrarySyncCoordinator: every local change is saved at once (and queued in
// account mode), runs of one coordinator never overlap, a run stops untouched
// when the active library changed under it, and only a rejected session or a
// failed save reaches the caller of a run.
class RecognitionHistorySyncCoordinator final : public LibrarySyncCoordinator<RecognitionHistoryLibrary>
{
public:
    RecognitionHistorySyncCoordinator(RecognitionHistorySyncRepository repository,
                                      std::shared_ptr<const AccountRecognitionLibraryServicing> service,
                                      std::optional<QString> initialAccountID, Now now = {});
    // Starting on a state read beforehand (initialState()).
    RecognitionHistorySyncCoordinator(RecognitionHistorySyncRepository repository,
                                      std::shared_ptr<const AccountRecognitionLibraryServicing> service,
                                      std::optional<QString> initialAccountID, RecognitionHistorySyncState initial, Now now = {});

    const RecognitionHistoryStore &history() const { return m_state.history; }

    // The id of the entry that now holds the recognition; none (nothing
    // saved) for a blank title or artist.
    std::optional<QUuid> record(const RecognizedSongHistoryEntry &entry);
    bool updateSongInsightSnapshot(const SongInsightHistorySnapshot &snapshot, const QUuid &entryID);
    void deleteEvent(const QUuid &eventID);
    void clear();

    // The merge of remote entries (and the ids the server marked deleted)
    // into the active history, with the queue applied again on top. Public
    // for the benchmarks.
    void mergeRemote(const QList<RecognizedSongHistoryEntry> &remote, const QSet<QUuid> &deletedIDs = {});

private:
    QString collection() const override;
    RecognitionHistorySyncState emptyState() const override;
    void adoptGuest(const RecognitionHistorySyncState &guest) override;
    QCoro::Task<void> push(RecognitionHistoryPendingMutation mutation, QString token,
                           std::optional<RecognizedSongHistoryEntry> *stored) override;
    void acknowledged(const RecognitionHistoryPendingMutation &mutation,
                      const std::optional<RecognizedSongHistoryEntry> &stored) override;
    QCoro::Task<AccountRecognitionHistoryResponse> fetchAll(QString token) override;
    void adoptListing(const AccountRecognitionHistoryResponse &response) override;
    void applyChanges(const AccountLibrarySyncResponse &page) override;
    void enqueueUpsert(const QUuid &entryID);
};
