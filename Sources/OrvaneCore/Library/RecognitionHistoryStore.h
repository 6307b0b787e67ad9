#pragma once

#include "OrvaneCore/Library/RecognizedSongHistoryEntry.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

// The songs recognised on the air, newest first. A recognition of the same
// song (title and artist equal as stored) within `dedupeWindow` seconds of an
// entry, in either direction, is merged into that entry: it keeps the
// entry's id and takes the newer time, texts and every optional value the
// new recognition has. Blank titles or artists are never recorded. Every
// operation keeps these rules, construction and loading included.
class RecognitionHistoryStore
{
public:
    static constexpr double standardDedupeWindow = 600;

    // An empty store with no limit and the standard window.
    RecognitionHistoryStore() = default;
    // Builds the store by recording the given entries, in any order, oldest
    // first. `limit` keeps at most that many of the newest entries; absent
    // means no limit. A negative limit is a programming error.
    explicit RecognitionHistoryStore(const QList<RecognizedSongHistoryEntry> &entries,
                                     std::optional<qsizetype> limit = std::nullopt,
                                     double dedupeWindow = standardDedupeWindow);

    const QList<RecognizedSongHistoryEntry> &entries() const { return m_entries; }
    std::optional<qsizetype> limit() const { return m_limit; }
    double dedupeWindow() const { return m_dedupeWindow; }

    // Records a recognition. Returns the id of the entry that now holds it
    // (a merged repeat keeps the earlier entry's id), or absent when the
    // title or artist is blank or the limit dropped the entry at once.
    std::optional<QUuid> record(const RecognizedSongHistoryEntry &entry);
    // The same with a new random id and no insight snapshot.
    std::optional<QUuid> record(const QString &title, const QString &artist, const std::optional<QString> &albumName,
                                const std::optional<QUrl> &artworkURL, const std::optional<QString> &stationName,
                                Timestamp recognizedAt, const QString &source,
                                const std::optional<Timestamp> &releaseDate);

    // Replaces the snapshot of the first entry with that id; false when
    // there is none.
    bool updateSongInsightSnapshot(const SongInsightHistorySnapshot &snapshot, const QUuid &id);
    // Removes every entry with that id; true when any was removed.
    bool remove(const QUuid &eventID);
    // Removes every entry; returns how many there were.
    qsizetype clear();

    // The legacy file: one JSON array of entries (reference-date seconds).
    // A missing file is an empty store; an unreadable or undecodable one
    // throws FileError / DecodingError and nothing is loaded.
    static RecognitionHistoryStore load(const QString &path, std::optional<qsizetype> limit);
    // Writes the entries atomically, creating missing folders; an existing
    // file that does not load is set aside first. Throws FileError and leaves
    // an earlier file whole.
    void save(const QString &path) const;

    // The file's bytes, and a store built from them (throws DecodingError).
    QByteArray encoded() const;
    static RecognitionHistoryStore decoded(const QByteArray &bytes, std::optional<qsizetype> limit);

    bool operator==(const RecognitionHistoryStore &) const = default;

private:
    bool isRepeat(const RecognizedSongHistoryEntry &existing, const RecognizedSongHistoryEntry &entry) const;

    QList<RecognizedSongHistoryEntry> m_entries;
    std::optional<qsizetype> m_limit;
    double m_dedupeWindow = standardDedupeWindow;
};
