#pragma once

#include "OrvaneCore/Radio/Station.h"
#include "OrvaneCore/Support/Timestamp.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// One played station with the time its playback started.
struct HistoryEntry
{
    Station station;
    Timestamp playedAt;

    // The identity in lists: the station's id.
    const QString &id() const { return station.id; }

    // "station" and "playedAt", both required; the date in `form`.
    static HistoryEntry fromJson(const QJsonObject &object, DateForm form);
    QJsonObject toJson(DateForm form) const;

    bool operator==(const HistoryEntry &) const = default;
};

// The stations the listener played, newest first (the order of recording, not
// a sort by time), one entry per station under the same-station rule (equal
// ids or equal stream addresses), at most `limit` entries when a limit is set.
// Construction, recording and loading all keep these rules.
class HistoryStore
{
public:
    // `entries` newest first: later entries of a station already listed are
    // dropped, then the list is cut to the limit. A negative limit counts as 0.
    explicit HistoryStore(QList<HistoryEntry> entries = {}, std::optional<int> limit = std::nullopt);

    const QList<HistoryEntry> &entries() const { return m_entries; }
    const std::optional<int> &limit() const { return m_limit; }

    // Puts the station at the front with this time, replacing its earlier
    // entry (and the stored station value), then applies the limit.
    void record(const Station &station, const Timestamp &playedAt);

    // The history file: a JSON array of entries, newest first, dates as
    // reference-date doubles. A missing file is an empty store; a file that
    // cannot be read or decoded throws (FileError, DecodingError) as a whole.
    static HistoryStore load(const QString &path, std::optional<int> limit);
    static HistoryStore fromFileBytes(const QByteArray &bytes, std::optional<int> limit);
    // Writes atomically, creating missing folders; an existing file that would
    // not load is renamed aside first. Throws FileError.
    void save(const QString &path) const;

    bool operator==(const HistoryStore &) const = default;

private:
    void applyLimit();

    QList<HistoryEntry> m_entries;
    std::optional<int> m_limit;
};
