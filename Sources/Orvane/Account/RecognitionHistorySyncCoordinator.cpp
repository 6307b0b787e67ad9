/*
 * Keeps the recognition history in m_state, queues local changes as mutations while an account is
 * active, and folds the server's answers back in. push() sends one mutation and acknowledged()
 * applies its confirmed effect; adoptListing() takes in a whole listing and applyChanges() one
 * feed page. Remote entries pass through mergeRemote(), which rebuilds the store and replays the
 * pending queue over it, so edits still queued survive a merge.
 */
#include "Account/RecognitionHistorySyncCoordinator.h"

#include "Account/AccountClientError.h"
#include "Account/AccountLibraryChangeFeed.h"
#include "OrvaneCore/Support/Uuid.h"

#include <algorithm>

namespace {

// Entries oldest first; equal times keep their stored (newest-first) order.
QList<RecognizedSongHistoryEntry> oldestFirst(QList<RecognizedSongHistoryEntry> entries)
{
    std::stable_sort(entries.begin(), entries.end(),
                     [](const auto &a, const auto &b) { return a.recognizedAt < b.recognizedAt; });
    return entries;
}

// Fills a gap only: an empty value takes the fallback, while a present one stays even if the
// fallback differs.
template<typename T>
void fillFrom(std::optional<T> &value, const std::optional<T> &fallback)
{
    if (!value)
        value = fallback;
}

} // namespace

RecognitionHistorySyncCoordinator::RecognitionHistorySyncCoordinator(
    RecognitionHistorySyncRepository repository, std::shared_ptr<const AccountRecognitionLibraryServicing> service,
    std::optional<QString> initialAccountID, Now now)
    : LibrarySyncCoordinator(std::move(repository), std::move(service), std::move(initialAccountID), std::move(now))
{
}

RecognitionHistorySyncCoordinator::RecognitionHistorySyncCoordinator(RecognitionHistorySyncRepository repository,
    std::shared_ptr<const AccountRecognitionLibraryServicing> service, std::optional<QString> initialAccountID,
    RecognitionHistorySyncState initial, Now now)
    : LibrarySyncCoordinator(std::move(repository), std::move(service), std::move(initialAccountID), std::move(initial),
                             std::move(now))
{
}

QString RecognitionHistorySyncCoordinator::collection() const
{
    return AccountLibraryCollection::recognitionHistory;
}

RecognitionHistorySyncState RecognitionHistorySyncCoordinator::emptyState() const
{
    return m_repository.emptyState();
}

void RecognitionHistorySyncCoordinator::enqueueUpsert(const QUuid &entryID)
{
    const auto &entries = m_state.history.entries();
    const auto entry = std::find_if(entries.cbegin(), entries.cend(), [&](const auto &e) { return e.id == entryID; });
    // An id that is not in the history queues nothing.
    if (entry == entries.cend())
        return;
    // An upsert whose request went out may already be applied (and its id
    // remembered) by the server: newer content goes out under a fresh id.
    m_state.pendingMutations.removeIf([&](const RecognitionHistoryPendingMutation &mutation) {
        // Deletions, clears and upserts not yet sent stay in the queue; upsert() is null for the
        // first two.
        const auto *upsert = mutation.upsert();
        return upsert && upsert->entry.id == entryID && sentAlready(upsert->mutationID);
    });
    m_state.enqueue(*entry, Uuid::make());
}

// --- local changes ------------------------------------------------------------------

std::optional<QUuid> RecognitionHistorySyncCoordinator::record(const RecognizedSongHistoryEntry &entry)
{
    const std::optional<QUuid> id = m_state.history.record(entry);
    if (!id)
        return std::nullopt;
    // The id names the entry that now holds the recognition, which need not be the argument's own,
    // so the content to queue is read back from the store.
    if (m_activeAccountID)
        enqueueUpsert(*id);
    // Saved after queuing, so one save covers both the entry and its mutation.
    saveActiveState();
    return id;
}

bool RecognitionHistorySyncCoordinator::updateSongInsightSnapshot(const SongInsightHistorySnapshot &snapshot,
                                                                  const QUuid &entryID)
{
    if (!m_state.history.updateSongInsightSnapshot(snapshot, entryID))
        return false;
    if (m_activeAccountID)
        enqueueUpsert(entryID);
    saveActiveState();
    return true;
}

void RecognitionHistorySyncCoordinator::deleteEvent(const QUuid &eventID)
{
    // With an account the deletion has to reach the server, so it goes through the queue; a guest
    // has only the local copy.
    if (m_activeAccountID)
        m_state.enqueueDelete(eventID, Uuid::make());
    else
        m_state.history.remove(eventID);
    saveActiveState();
}

void RecognitionHistorySyncCoordinator::clear()
{
    if (m_activeAccountID)
        m_state.enqueueClear(Uuid::make());
    else
        m_state.history.clear();
    saveActiveState();
}

// --- synchronisation ----------------------------------------------------------------

QCoro::Task<void> RecognitionHistorySyncCoordinator::push(RecognitionHistoryPendingMutation mutation, QString token,
                                                          std::optional<RecognizedSongHistoryEntry> *stored)
{
    // The id belongs to the mutation and not to the attempt, so sending the same mutation again
    // repeats the same id.
    const QString mutationID = Uuid::lowerText(mutation.mutationID());
    if (const auto *upsert = mutation.upsert()) {
        const AccountRecognitionMutationResponse response =
            co_await m_service->recordRecognitionHistory(upsert->entry, mutationID, token);
        // Written after the wait, so the caller must keep the target alive until the task ends.
        // Without an event it stays as the caller set it.
        if (response.event)
            *stored = response.event->historyEntry();
    } else if (const auto *deletion = mutation.deletion()) {
        co_await m_service->deleteRecognitionHistory(deletion->eventID, mutationID, token);
    } else {
        co_await m_service->clearRecognitionHistory(mutationID, token);
    }
}

void RecognitionHistorySyncCoordinator::acknowledged(const RecognitionHistoryPendingMutation &mutation,
                                                     const std::optional<RecognizedSongHistoryEntry> &stored)
{
    // Merged instead of simply recorded, so that edits still in the queue are applied again over
    // the server's version.
    if (mutation.upsert()) {
        // An answer whose event was left out keeps the entry as it was sent.
        if (stored)
            mergeRemote({*stored});
    } else if (const auto *deletion = mutation.deletion())
        m_state.history.remove(deletion->eventID);
    else
        m_state.history.clear();
}

QCoro::Task<AccountRecognitionHistoryResponse> RecognitionHistorySyncCoordinator::fetchAll(QString token)
{
    co_return co_await m_service->fetchRecognitionHistory(token);
}

// Events marked deleted are passed on by id, so a local copy is dropped. A local entry that is
// merely absent from the listing is kept.
void RecognitionHistorySyncCoordinator::adoptListing(const AccountRecognitionHistoryResponse &response)
{
    m_state.generation = response.generation;
    m_state.cursor = response.cursor;
    QList<RecognizedSongHistoryEntry> live;
    QSet<QUuid> deleted;
    for (const AccountRecognitionEvent &event : response.events) {
        if (event.deleted)
            deleted.insert(event.id);
        else
            live.append(event.historyEntry());
    }
    mergeRemote(live, deleted);
}

void RecognitionHistorySyncCoordinator::applyChanges(const AccountLibrarySyncResponse &page)
{
    // Page order matters: event A, a clear, then event B leaves B and not A, the queue aside.
    for (const AccountLibraryChange &change : page.changes) {
        if (change.collection != AccountLibraryCollection::recognitionHistory)
            continue;
        // Tested before the deleted flag, so a clear empties the history whatever that flag says.
        if (change.entityType == AccountLibraryEntityType::recognitionClear) {
            m_state.history.clear();
        } else if (change.deleted) {
            if (change.entityType == AccountLibraryEntityType::recognitionEvent) {
                if (const auto id = Uuid::fromText(change.entityID))
                    m_state.history.remove(*id);
            }
        } else if (change.entityType == AccountLibraryEntityType::recognitionEvent && change.payload
                   && change.payload->recognitionEvent()) {
            mergeRemote({change.payload->recognitionEvent()->historyEntry()});
        }
    }
}

// Builds a new store in three steps: remote entries, local ones, then the queue. With remote A and
// B, local B, C and D, D marked deleted and no duplicates among them, A is taken as sent, B is
// combined, C is added and D is left out; a queued deletion of A then removes it too.
void RecognitionHistorySyncCoordinator::mergeRemote(const QList<RecognizedSongHistoryEntry> &remote,
                                                    const QSet<QUuid> &deletedIDs)
{
    RecognitionHistoryStore merged(remote, std::nullopt, RecognitionHistoryStore::standardDedupeWindow);
    // Collected from the built store and not from the argument, so an entry the store did not keep
    // does not count as present.
    QSet<QUuid> remoteIDs;
    for (const auto &entry : merged.entries())
        remoteIDs.insert(entry.id);

    for (const RecognizedSongHistoryEntry &local : oldestFirst(m_state.history.entries())) {
        if (!remoteIDs.contains(local.id)) {
            if (!deletedIDs.contains(local.id))
                merged.record(local);
            continue;
        }
        // The same entry on both sides: one entry, the local fields first.
        const auto &entries = merged.entries();
        // The ids were collected before the loop and each record() alters the store, so the search
        // can miss; the local entry then goes in unchanged.
        const auto same =
            std::find_if(entries.cbegin(), entries.cend(), [&](const auto &entry) { return entry.id == local.id; });
        // Fields other than the five filled below come from the local entry alone.
        RecognizedSongHistoryEntry combined = local;
        if (same != entries.cend()) {
            fillFrom(combined.albumName, same->albumName);
            fillFrom(combined.artworkURL, same->artworkURL);
            fillFrom(combined.stationName, same->stationName);
            fillFrom(combined.releaseDate, same->releaseDate);
            fillFrom(combined.songInsightSnapshot, same->songInsightSnapshot);
            // Removed so that record() does not meet the old copy under the same id. The iterator
            // points into this store, so everything needed from it must be read before this line.
            merged.remove(local.id);
        }
        merged.record(combined);
    }

    // Replayed in queue order, because a later mutation overrides an earlier one: upsert A, clear,
    // upsert B ends with B alone.
    for (const RecognitionHistoryPendingMutation &mutation : m_state.pendingMutations) {
        if (const auto *upsert = mutation.upsert())
            merged.record(upsert->entry);
        else if (const auto *deletion = mutation.deletion())
            merged.remove(deletion->eventID);
        else
            merged.clear();
    }
    // Replaced only at the end, since the steps above still read the old history.
    m_state.history = std::move(merged);
}

// --- activation ---------------------------------------------------------------------

void RecognitionHistorySyncCoordinator::adoptGuest(const RecognitionHistorySyncState &guest)
{
    // Each guest entry is queued under the id that record() returns, so one folded into an
    // existing account entry uploads that entry. Nothing is saved here.
    for (const RecognizedSongHistoryEntry &entry : oldestFirst(guest.history.entries())) {
        if (const std::optional<QUuid> id = m_state.history.record(entry))
            enqueueUpsert(*id);
    }
}
