#pragma once

#include "OrvaneCore/Support/Timestamp.h"

#include <QtGlobal>

#include <optional>

// The automatic-retry schedule of a library sync state: after the n-th
// failure in a row the next automatic attempt waits min(30, 2^n) minutes.
namespace SyncRetrySchedule {

// Sets the next attempt min(30, 2^retryAttempt) minutes after `at`, then
// counts the failure (saturating, never overflowing).
void recordFailure(qint64 &retryAttempt, std::optional<Timestamp> &nextRetryAt, Timestamp at);
void recordSuccess(qint64 &retryAttempt, std::optional<Timestamp> &nextRetryAt);
bool allowsAutomaticSync(const std::optional<Timestamp> &nextRetryAt, Timestamp at);

} // namespace SyncRetrySchedule
