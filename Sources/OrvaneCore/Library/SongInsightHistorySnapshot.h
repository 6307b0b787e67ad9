#pragma once

#include "OrvaneCore/Billing/SongInsightResponse.h"
#include "OrvaneCore/Support/Timestamp.h"

#include <QJsonObject>
#include <QString>

#include <optional>

// The song insight kept with a recognition-history entry, so that it can be
// shown again without the server.
struct SongInsightHistorySnapshot
{
    SongInsightPayload payload;
    std::optional<QString> cacheKey;
    Timestamp savedAt;

    // Keys "payload", "cacheKey" (optional) and "savedAt", the date in the
    // given form: state files write reference-date seconds, account messages
    // ISO-8601 text.
    static SongInsightHistorySnapshot fromJson(const QJsonObject &object, DateForm dateForm);
    QJsonObject toJson(DateForm dateForm) const;

    bool operator==(const SongInsightHistorySnapshot &) const = default;
};
