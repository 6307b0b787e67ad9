#pragma once

#include "OrvaneCore/Library/SongInsightHistorySnapshot.h"
#include "OrvaneCore/Support/Timestamp.h"

#include <QJsonObject>
#include <QMetaType>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <optional>

// One recognised song in the recognition history. `id` is also the entry's
// event id in the account sync.
struct RecognizedSongHistoryEntry
{
    QUuid id;
    QString title;
    QString artist;
    std::optional<QString> albumName;
    std::optional<QUrl> artworkURL;
    std::optional<QString> stationName;
    Timestamp recognizedAt;
    QString source; // how the song was recognised; opaque to the history
    std::optional<Timestamp> releaseDate;
    std::optional<SongInsightHistorySnapshot> songInsightSnapshot;

    // Keys equal the field names; absent optionals are left out. Dates in the
    // given form (state files: reference-date seconds).
    static RecognizedSongHistoryEntry fromJson(const QJsonObject &object, DateForm dateForm);
    QJsonObject toJson(DateForm dateForm) const;

    bool operator==(const RecognizedSongHistoryEntry &) const = default;
};

Q_DECLARE_METATYPE(RecognizedSongHistoryEntry)
