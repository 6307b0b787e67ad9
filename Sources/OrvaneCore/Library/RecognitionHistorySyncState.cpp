/*
 * Pairs a local history with the queue of changes still to be confirmed by the server, and
 * converts both to and from JSON. Deletions and clears change the history and the queue together,
 * whereas enqueue() touches the queue alone, so the caller records the entry first. Queued changes
 * stay until acknowledge() names their mutation id or a later change replaces them. Retry timing
 * is delegated to SyncRetrySchedule, which works on two fields of the state.
 */
#include "OrvaneCore/Library/RecognitionHistorySyncState.h"

#include "OrvaneCore/Library/SyncRetrySchedule.h"

#include "OrvaneCore/Support/Json.h"

#include <algorithm>
#include <cmath>
#include <limits>

RecognitionHistorySyncState RecognitionHistorySyncState::withPendingUpserts(
    RecognitionHistoryStore history, const QList<RecognitionHistoryPendingUpsert> &pendingUpserts,
    std::optional<QString> migrationAccountKey, qint64 generation, qint64 cursor, qint64 retryAttempt,
    std::optional<Timestamp> nextRetryAt)
{
    // The range constructor turns each upsert into a mutation through the implicit converting
    // constructor of RecognitionHistoryPendingMutation, so mutation ids and order carry over.
    QList<RecognitionHistoryPendingMutation> mutations(pendingUpserts.cbegin(), pendingUpserts.cend());
    return RecognitionHistorySyncState{std::move(history),
                                       std::move(mutations),
                                       std::move(migrationAccountKey),
                                       generation,
                                       cursor,
                                       retryAttempt,
                                       nextRetryAt};
}

QList<RecognitionHistoryPendingUpsert> RecognitionHistorySyncState::pendingUpserts() const
{
    // The result holds copies, so changing it does not alter the queue.
    QList<RecognitionHistoryPendingUpsert> result;
    for (const auto &mutation : pendingMutations) {
        if (const auto *upsert = mutation.upsert())
            result.append(*upsert);
    }
    return result;
}

QList<RecognitionHistoryPendingDelete> RecognitionHistorySyncState::pendingDeletes() const
{
    QList<RecognitionHistoryPendingDelete> result;
    for (const auto &mutation : pendingMutations) {
        if (const auto *deletion = mutation.deletion())
            result.append(*deletion);
    }
    return result;
}

std::optional<RecognitionHistoryPendingClear> RecognitionHistorySyncState::pendingClear() const
{
    // Searching from the back finds the latest clear. enqueueClear() leaves just one, but a queue
    // read from JSON may hold several.
    for (auto it = pendingMutations.crbegin(); it != pendingMutations.crend(); ++it) {
        if (const auto *clear = it->clear())
            return *clear;
    }
    return std::nullopt;
}

void RecognitionHistorySyncState::enqueue(const RecognizedSongHistoryEntry &entry, const QUuid &mutationID)
{
    // With a queue of A under m1 and B under m2, queuing new content for A under m3 gives the new
    // A under m1, still ahead of B.
    for (auto &mutation : pendingMutations) {
        if (auto *upsert = std::get_if<RecognitionHistoryPendingUpsert>(&mutation.payload);
            upsert && upsert->entry.id == entry.id) {
            upsert->entry = entry;
            return;
        }
    }
    // Queued deletions are not searched above. An entry queued again after its deletion therefore
    // lands behind that deletion, and the server receives the two in the order they were made.
    pendingMutations.append(RecognitionHistoryPendingUpsert{mutationID, entry});
}

void RecognitionHistorySyncState::enqueueDelete(const QUuid &eventID, const QUuid &mutationID)
{
    // The result is ignored on purpose of order alone: the deletion is queued even when the
    // history no longer holds the entry, for example after the limit dropped it.
    history.remove(eventID);
    pendingMutations.removeIf([&](const RecognitionHistoryPendingMutation &mutation) {
        if (const auto *upsert = mutation.upsert())
            return upsert->entry.id == eventID;
        if (const auto *deletion = mutation.deletion())
            return deletion->eventID == eventID;
        // Clears stay queued because they cover more than this entry. From clear m1, upsert A m2
        // and upsert B m3, deleting A under m4 leaves clear m1, upsert B m3 and delete A m4.
        return false;
    });
    pendingMutations.append(RecognitionHistoryPendingDelete{mutationID, eventID});
}

void RecognitionHistorySyncState::enqueueClear(const QUuid &mutationID)
{
    history.clear();
    // Earlier uploads and deletions have no effect once everything is cleared, so they go. Changes
    // queued later are appended behind the clear and survive it.
    pendingMutations = {RecognitionHistoryPendingClear{mutationID}};
}

void RecognitionHistorySyncState::acknowledge(const QUuid &mutationID)
{
    // An id that is not in the queue changes nothing, so a repeated acknowledgement has no further
    // effect.
    pendingMutations.removeIf(
        [&](const RecognitionHistoryPendingMutation &mutation) { return mutation.mutationID() == mutationID; });
}

void RecognitionHistorySyncState::recordSyncFailure(Timestamp at)
{
    // A failure passes on just the two back-off fields; the queue stays as it is for the next
    // attempt.
    SyncRetrySchedule::recordFailure(retryAttempt, nextRetryAt, at);
}

void RecognitionHistorySyncState::recordSyncSuccess()
{
    SyncRetrySchedule::recordSuccess(retryAttempt, nextRetryAt);
}

bool RecognitionHistorySyncState::allowsAutomaticSync(Timestamp at) const
{
    // The stored retry time alone is compared with `at`; the attempt count plays no part here.
    return SyncRetrySchedule::allowsAutomaticSync(nextRetryAt, at);
}

RecognitionHistorySyncState RecognitionHistorySyncState::fromJson(const QJsonObject &object, DateForm dateForm)
{
    const auto decodeEntry = [dateForm](const QJsonObject &entry) {
        return RecognizedSongHistoryEntry::fromJson(entry, dateForm);
    };
    const auto decodeMutation = [dateForm](const QJsonObject &mutation) {
        return RecognitionHistoryPendingMutation::fromJson(mutation, dateForm);
    };
    // Legacy items are bare payloads without a case key, so they are read as upserts directly and
    // then wrapped to fit the current queue type.
    const auto decodeLegacyUpsert = [dateForm](const QJsonObject &upsert) {
        return RecognitionHistoryPendingMutation(RecognitionHistoryPendingUpsert::fromJson(upsert, dateForm));
    };

    RecognitionHistorySyncState state;
    state.history = RecognitionHistoryStore(Json::optionalList(object, u"entries", decodeEntry).value_or(QList<RecognizedSongHistoryEntry>()),
                                            std::nullopt, RecognitionHistoryStore::standardDedupeWindow);
    // Checking for a value first is what makes the dereference below valid. An empty
    // "pendingMutations" array still counts as present, so legacy uploads are not revived once the
    // newer queue has been emptied.
    if (Json::hasValue(object, u"pendingMutations"))
        state.pendingMutations = *Json::optionalList(object, u"pendingMutations", decodeMutation);
    else
        state.pendingMutations = Json::optionalList(object, u"pendingUpserts", decodeLegacyUpsert)
                                     .value_or(QList<RecognitionHistoryPendingMutation>());
    state.migrationAccountKey = Json::optionalString(object, u"migrationAccountKey");
    state.generation = Json::optionalInteger(object, u"generation").value_or(0);
    state.cursor = Json::optionalInteger(object, u"cursor").value_or(0);
    state.retryAttempt = Json::optionalInteger(object, u"retryAttempt").value_or(0);
    state.nextRetryAt = Json::optionalDate(object, u"nextRetryAt", dateForm);
    return state;
}

QJsonObject RecognitionHistorySyncState::toJson(DateForm dateForm) const
{
    // Neither the history's limit nor its window is written; whoever reads the object back must
    // apply a limit again.
    QJsonObject object{
        {QStringLiteral("entries"),
         Json::encodeList(history.entries(),
                          [dateForm](const RecognizedSongHistoryEntry &entry) { return entry.toJson(dateForm); })},
        {QStringLiteral("pendingMutations"),
         Json::encodeList(pendingMutations,
                          [dateForm](const RecognitionHistoryPendingMutation &mutation) { return mutation.toJson(dateForm); })},
        {QStringLiteral("generation"), generation},
        {QStringLiteral("cursor"), cursor},
        {QStringLiteral("retryAttempt"), retryAttempt},
    };
    Json::putOptional(object, QStringLiteral("migrationAccountKey"), migrationAccountKey);
    Json::putOptional(object, QStringLiteral("nextRetryAt"), nextRetryAt,
                      [dateForm](const Timestamp &date) { return Json::fromDate(date, dateForm); });
    return object;
}

QByteArray RecognitionHistorySyncState::encoded() const
{
    return Json::serialize(toJson(DateForm::ReferenceSeconds));
}

RecognitionHistorySyncState RecognitionHistorySyncState::decoded(const QByteArray &bytes)
{
    // The date form must match the one in encoded(), or the times would be misread. The resulting
    // history has no limit.
    return fromJson(Json::parseObject(bytes), DateForm::ReferenceSeconds);
}
