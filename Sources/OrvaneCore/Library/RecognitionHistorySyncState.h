#pragma once

#include "OrvaneCore/Library/RecognitionHistoryPendingMutation.h"
#include "OrvaneCore/Library/RecognitionHistoryStore.h"
#include "OrvaneCore/Support/Timestamp.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

// The recognition history of one owner (the guest or one account) with the
// changes the account server has not confirmed yet, the position in the
// server's change feed, the guest hand-over mark and the back-off of
// automatic sync attempts. Local changes apply to `history` at once and are
// queued in `pendingMutations`, oldest first.
struct RecognitionHistorySyncState
{
    RecognitionHistoryStore history;
    QList<RecognitionHistoryPendingMutation> pendingMutations;
    // The account key of the account that claimed this (guest) state.
    std::optional<QString> migrationAccountKey;
    qint64 generation = 0;
    qint64 cursor = 0; // 0: no position, the next pull fetches everything
    qint64 retryAttempt = 0;
    std::optional<Timestamp> nextRetryAt;

    // The older form, whose queue held uploads only: each becomes an upsert,
    // in the given order.
    static RecognitionHistorySyncState withPendingUpserts(RecognitionHistoryStore history,
                                                          const QList<RecognitionHistoryPendingUpsert> &pendingUpserts,
                                                          std::optional<QString> migrationAccountKey,
                                                          qint64 generation, qint64 cursor, qint64 retryAttempt,
                                                          std::optional<Timestamp> nextRetryAt);

    // Views of the queue, in queue order; the clear is the last one queued.
    QList<RecognitionHistoryPendingUpsert> pendingUpserts() const;
    QList<RecognitionHistoryPendingDelete> pendingDeletes() const;
    std::optional<RecognitionHistoryPendingClear> pendingClear() const;

    // Queues the upload of an entry already recorded in `history`. An upload
    // queued for the same entry id takes the new content and keeps its own
    // mutation id and place; `mutationID` is then unused.
    void enqueue(const RecognizedSongHistoryEntry &entry, const QUuid &mutationID);
    // Removes the entry locally, drops its queued uploads and earlier queued
    // deletions, and queues its deletion at the end.
    void enqueueDelete(const QUuid &eventID, const QUuid &mutationID);
    // Empties the history and replaces the whole queue by one clear.
    void enqueueClear(const QUuid &mutationID);
    // Drops every queued mutation with that id.
    void acknowledge(const QUuid &mutationID);

    // After the n-th failure in a row, automatic attempts wait
    // min(30, 2^(n-1)) minutes: 1, 2, 4, 8, 16, then 30 minutes.
    void recordSyncFailure(Timestamp at);
    void recordSyncSuccess();
    bool allowsAutomaticSync(Timestamp at) const;

    // The JSON object of "recognition-history-state.json" (dates as
    // reference-date seconds there). Missing or null keys read as their
    // empty values; the legacy "pendingUpserts" (bare upsert payloads) is
    // read only when "pendingMutations" is missing or null, and never
    // written. The history is rebuilt by the store's construction rule with
    // no limit and the standard window, so repeats merge on reading.
    static RecognitionHistorySyncState fromJson(const QJsonObject &object, DateForm dateForm);
    QJsonObject toJson(DateForm dateForm) const;

    // The state file's bytes, and a state read from them (throws DecodingError).
    QByteArray encoded() const;
    static RecognitionHistorySyncState decoded(const QByteArray &bytes);

    bool operator==(const RecognitionHistorySyncState &) const = default;
};
