#pragma once

#include "OrvaneCore/Billing/SongInsightResponse.h"
#include "OrvaneCore/Library/RecognizedSongHistoryEntry.h"

#include <QLocale>
#include <QTimeZone>

#include <optional>

// A recognition-history entry with its saved song insight, shaped as a
// server answer so that the song-insight panel can draw it. Read-only.
struct RecognitionHistorySongInsightDetailModel
{
    RecognizedSongHistoryEntry entry;
    SongInsightResponse response;

    // None when the entry carries no saved insight. The response is `ready`,
    // with the snapshot's cache key (maybe none) and payload and no message.
    static std::optional<RecognitionHistorySongInsightDetailModel> make(const RecognizedSongHistoryEntry &entry);

    // The trimmed station name when something is left, then the time of the
    // recognition (abbreviated date, short time), joined by " · ".
    QString metadataLine(const QLocale &locale, const QTimeZone &timeZone = QTimeZone()) const;

    bool operator==(const RecognitionHistorySongInsightDetailModel &) const = default;
};
