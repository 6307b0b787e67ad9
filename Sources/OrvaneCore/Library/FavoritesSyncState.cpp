/*
 * Turns the sync state of a favourites library into JSON and back, and updates its queue and retry
 * fields. File bytes go through parseObject and fromJson on the way in, toJson and serialize on
 * the way out. The back-off arithmetic lives in SyncRetrySchedule, which works on this state's
 * retryAttempt and nextRetryAt.
 */
#include "OrvaneCore/Library/FavoritesSyncState.h"

#include "OrvaneCore/Library/SyncRetrySchedule.h"

#include "OrvaneCore/Support/Json.h"

#include <algorithm>
#include <cmath>
#include <limits>

// An id that is not queued changes nothing, so acknowledging twice is harmless; the remaining
// changes keep their sending order.
void FavoritesSyncState::acknowledge(const QUuid &mutationID)
{
    pendingMutations.removeIf(
        [&](const FavoritesPendingMutation &mutation) { return mutation.mutationID() == mutationID; });
}

void FavoritesSyncState::recordSyncFailure(const Timestamp &at)
{
    SyncRetrySchedule::recordFailure(retryAttempt, nextRetryAt, at);
}

void FavoritesSyncState::recordSyncSuccess()
{
    SyncRetrySchedule::recordSuccess(retryAttempt, nextRetryAt);
}

bool FavoritesSyncState::allowsAutomaticSync(const Timestamp &at) const
{
    return SyncRetrySchedule::allowsAutomaticSync(nextRetryAt, at);
}

// Fills a local state, so a read that throws part-way hands the caller nothing half filled.
FavoritesSyncState FavoritesSyncState::fromJson(const QJsonObject &object, DateForm form)
{
    FavoritesSyncState state;
    state.favorites = FavoritesStore::fromJson(object, form, FavoritesStore::MissingKeys::ReadAsEmpty);
    state.pendingMutations = Json::optionalList(object, u"pendingMutations", [form](const QJsonObject &mutation) {
                                 return FavoritesPendingMutation::fromJson(mutation, form);
                             }).value_or(QList<FavoritesPendingMutation>());
    state.migrationAccountKey = Json::optionalString(object, u"migrationAccountKey");
    state.generation = Json::optionalInteger(object, u"generation").value_or(0);
    state.cursor = Json::optionalInteger(object, u"cursor").value_or(0);
    state.retryAttempt = Json::optionalInteger(object, u"retryAttempt").value_or(0);
    state.nextRetryAt = Json::optionalDate(object, u"nextRetryAt", form);
    return state;
}

QJsonObject FavoritesSyncState::toJson(DateForm form) const
{
    QJsonObject object;
    // The store writes its keys into this same object, and QJsonObject::insert replaces an
    // existing key, so the names added below must differ from the store's three.
    favorites.writeJson(object, form);
    object.insert(QStringLiteral("pendingMutations"),
                  Json::encodeList(pendingMutations,
                                   [form](const FavoritesPendingMutation &mutation) { return mutation.toJson(form); }));
    Json::putOptional(object, QStringLiteral("migrationAccountKey"), migrationAccountKey);
    object.insert(QStringLiteral("generation"), generation);
    object.insert(QStringLiteral("cursor"), cursor);
    object.insert(QStringLiteral("retryAttempt"), retryAttempt);
    Json::putOptional(object, QStringLiteral("nextRetryAt"), nextRetryAt,
                      [form](const Timestamp &date) { return Json::fromDate(date, form); });
    return object;
}

FavoritesSyncState FavoritesSyncState::fromFileBytes(const QByteArray &bytes)
{
    // The date form must be the one toFileBytes uses; changing it on one side alone would misread
    // the dates in existing files.
    return fromJson(Json::parseObject(bytes), DateForm::ReferenceSeconds);
}

QByteArray FavoritesSyncState::toFileBytes() const
{
    return Json::serialize(toJson(DateForm::ReferenceSeconds));
}
