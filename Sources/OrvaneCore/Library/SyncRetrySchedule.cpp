#include "OrvaneCore/Library/SyncRetrySchedule.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace SyncRetrySchedule {

void recordFailure(qint64 &retryAttempt, std::optional<Timestamp> &nextRetryAt, Timestamp at)
{
    // In floating point: 2^n grows to infinity, never wraps, and the wait
    // stays at 30 minutes however many failures there were.
    const double minutes = std::min(30.0, std::pow(2.0, static_cast<double>(retryAttempt)));
    nextRetryAt = at.addingSeconds(minutes * 60.0);
    if (retryAttempt < std::numeric_limits<qint64>::max())
        ++retryAttempt;
}

void recordSuccess(qint64 &retryAttempt, std::optional<Timestamp> &nextRetryAt)
{
    retryAttempt = 0;
    nextRetryAt.reset();
}

bool allowsAutomaticSync(const std::optional<Timestamp> &nextRetryAt, Timestamp at)
{
    return !nextRetryAt || at >= *nextRetryAt;
}

} // namespace SyncRetrySchedule
