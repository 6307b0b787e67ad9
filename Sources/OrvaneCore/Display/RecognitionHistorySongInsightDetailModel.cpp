/*
 * Wraps a history entry's saved insight as a finished server answer and composes the line
 * describing when and where the song was recognised.
 */
#include "OrvaneCore/Display/RecognitionHistorySongInsightDetailModel.h"

#include "OrvaneCore/Support/DateText.h"
#include "OrvaneCore/Support/Text.h"

#include <QStringList>

std::optional<RecognitionHistorySongInsightDetailModel> RecognitionHistorySongInsightDetailModel::make(
    const RecognizedSongHistoryEntry &entry)
{
    if (!entry.songInsightSnapshot)
        return std::nullopt;
    const SongInsightHistorySnapshot &snapshot = *entry.songInsightSnapshot;
    // The entry is stored along with the response, so metadataLine can later read its station and
    // time.
    return RecognitionHistorySongInsightDetailModel{
        entry, SongInsightResponse{SongInsightStatus::ready, snapshot.cacheKey, snapshot.payload, std::nullopt}};
}

QString RecognitionHistorySongInsightDetailModel::metadataLine(const QLocale &locale, const QTimeZone &timeZone) const
{
    QStringList parts;
    if (entry.stationName) {
        const QString station = Text::trimmed(*entry.stationName);
        // Skipping a blank station avoids a line that begins with the separator.
        if (!station.isEmpty())
            parts.append(station);
    }
    parts.append(DateText::abbreviatedDateAndShortTime(entry.recognizedAt, locale, timeZone));
    return parts.join(QStringLiteral(" · "));
}
