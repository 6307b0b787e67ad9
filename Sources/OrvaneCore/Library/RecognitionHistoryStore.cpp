/*
 * Holds recognised songs in a newest-first list that grows through the entry-taking record(). The
 * constructor replays its input through that method, and both load() and decoded() end in that
 * constructor, so stored bytes are sorted, merged and trimmed just like live recognitions. The
 * binary searches in record() depend on the list order, and each insertion restores it for the
 * next call. save() writes the bytes of encoded() and uses decoded() to test a file that is
 * already there.
 */
#include "OrvaneCore/Library/RecognitionHistoryStore.h"

#include "OrvaneCore/Support/AtomicFile.h"
#include "OrvaneCore/Support/Json.h"
#include "OrvaneCore/Support/Text.h"
#include "OrvaneCore/Support/Uuid.h"

#include <algorithm>
#include <cmath>

namespace {

template<typename T>
void takeIfPresent(std::optional<T> &target, const std::optional<T> &newer)
{
    // An absent newer value leaves the stored one alone, so a repeat that arrives without an album
    // or artwork does not erase what an earlier recognition supplied.
    if (newer)
        target = newer;
}

} // namespace

RecognitionHistoryStore::RecognitionHistoryStore(const QList<RecognizedSongHistoryEntry> &entries,
                                                 std::optional<qsizetype> limit, double dedupeWindow)
    : m_limit(limit)
    , m_dedupeWindow(dedupeWindow)
{
    Q_ASSERT(!limit || *limit >= 0);
    // Q_ASSERT does nothing in an ordinary release build, so a negative limit becomes 0 there and
    // the store keeps nothing. Without this, the negative number would reach resize() in record().
    if (m_limit && *m_limit < 0)
        m_limit = 0;

    // Each recording goes ahead of the entries with its time, so entries with
    // equal times are recorded from the last given to the first: they keep
    // their given order, and a load, save and load gives the same store.
    QList<RecognizedSongHistoryEntry> oldestFirst(entries.crbegin(), entries.crend());
    // The sort must be stable to preserve the reversal above. Given A at 10, B at 10 and C at 5,
    // the reversed list C, B, A stays as it is; recording C, then B, then A ahead of B yields A,
    // B, C.
    std::stable_sort(oldestFirst.begin(), oldestFirst.end(), [](const auto &a, const auto &b) {
        return a.recognizedAt < b.recognizedAt;
    });
    for (const auto &entry : std::as_const(oldestFirst))
        record(entry);
}

bool RecognitionHistoryStore::isRepeat(const RecognizedSongHistoryEntry &existing,
                                       const RecognizedSongHistoryEntry &entry) const
{
    // Texts must match exactly, case included. The absolute difference lets an entry match whether
    // it is earlier or later, and the bound is inclusive: with a window of 600, a gap of 600
    // seconds is a repeat and 601 is not.
    return existing.title == entry.title && existing.artist == entry.artist
        && std::abs(existing.recognizedAt.secondsSince(entry.recognizedAt)) <= m_dedupeWindow;
}

std::optional<QUuid> RecognitionHistoryStore::record(const RecognizedSongHistoryEntry &entry)
{
    if (Text::isBlank(entry.title) || Text::isBlank(entry.artist))
        return std::nullopt;

    // The entries are kept newest first, so the search starts at the first
    // entry the window reaches and stops at the first one older than it.
    const Timestamp earliest = entry.recognizedAt.addingSeconds(-m_dedupeWindow);
    const Timestamp latest = entry.recognizedAt.addingSeconds(m_dedupeWindow);
    // Entries later than the window form the front of the list, so a binary search can skip them.
    // For an entry at 1000 with a window of 600, this skips times above 1600, and the loop below
    // stops at the first time under 400.
    const auto windowStart = std::partition_point(m_entries.cbegin(), m_entries.cend(),
                                                  [&](const auto &existing) { return existing.recognizedAt > latest; });
    qsizetype repeatIndex = -1;
    for (qsizetype i = windowStart - m_entries.cbegin(); i < m_entries.size(); ++i) {
        const auto &existing = m_entries.at(i);
        if (existing.recognizedAt < earliest)
            break;
        // The scan runs from newest to oldest, so when several entries match, the newest is merged
        // and the others stay untouched.
        if (isRepeat(existing, entry)) {
            repeatIndex = i;
            break;
        }
    }

    RecognizedSongHistoryEntry kept = entry;
    if (repeatIndex >= 0) {
        // The repeat leaves the list because its time is about to change; editing it in place
        // could break the newest-first order that the searches need.
        const RecognizedSongHistoryEntry repeat = m_entries.takeAt(repeatIndex);
        // Starting from the stored entry preserves its id and any optional value the new
        // recognition lacks. The id passed in with the new recognition is dropped.
        kept = repeat;
        kept.title = entry.title;
        kept.artist = entry.artist;
        kept.recognizedAt = entry.recognizedAt;
        kept.source = entry.source;
        takeIfPresent(kept.albumName, entry.albumName);
        takeIfPresent(kept.artworkURL, entry.artworkURL);
        takeIfPresent(kept.stationName, entry.stationName);
        takeIfPresent(kept.releaseDate, entry.releaseDate);
        takeIfPresent(kept.songInsightSnapshot, entry.songInsightSnapshot);
    }
    // The id is copied now because `kept` is moved into the list before the id is needed again.
    const QUuid keptID = kept.id;

    // Newest first, and ahead of every entry with the same time: the place a
    // stable sort gives an entry inserted at the front of a sorted list.
    const auto position = std::partition_point(m_entries.cbegin(), m_entries.cend(), [&](const auto &existing) {
        return existing.recognizedAt > kept.recognizedAt;
    });
    m_entries.insert(position - m_entries.cbegin(), std::move(kept));

    // The cut falls on the tail, which holds the oldest entries. With a limit of 2 and times 30
    // and 20 stored, recording 10 gives 30, 20, 10 and then drops 10 again, so the caller gets no
    // id.
    if (m_limit && m_entries.size() > *m_limit)
        m_entries.resize(*m_limit);

    if (!m_limit)
        return keptID;
    const bool stillThere = std::any_of(m_entries.cbegin(), m_entries.cend(),
                                        [&](const auto &existing) { return existing.id == keptID; });
    if (!stillThere)
        return std::nullopt;
    return keptID;
}

std::optional<QUuid> RecognitionHistoryStore::record(const QString &title, const QString &artist,
                                                     const std::optional<QString> &albumName,
                                                     const std::optional<QUrl> &artworkURL,
                                                     const std::optional<QString> &stationName, Timestamp recognizedAt,
                                                     const QString &source, const std::optional<Timestamp> &releaseDate)
{
    return record(RecognizedSongHistoryEntry{Uuid::make(), title, artist, albumName, artworkURL, stationName,
                                             recognizedAt, source, releaseDate, std::nullopt});
}

bool RecognitionHistoryStore::updateSongInsightSnapshot(const SongInsightHistorySnapshot &snapshot, const QUuid &id)
{
    for (auto &entry : m_entries) {
        if (entry.id == id) {
            entry.songInsightSnapshot = snapshot;
            return true;
        }
    }
    return false;
}

bool RecognitionHistoryStore::remove(const QUuid &eventID)
{
    // record() does not compare ids, so two entries may share one; the whole list is swept rather
    // than stopping at the first match.
    return m_entries.removeIf([&](const auto &entry) { return entry.id == eventID; }) > 0;
}

qsizetype RecognitionHistoryStore::clear()
{
    const qsizetype count = m_entries.size();
    m_entries.clear();
    return count;
}

QByteArray RecognitionHistoryStore::encoded() const
{
    return Json::serialize(Json::encodeList(m_entries, [](const RecognizedSongHistoryEntry &entry) {
        return entry.toJson(DateForm::ReferenceSeconds);
    }));
}

RecognitionHistoryStore RecognitionHistoryStore::decoded(const QByteArray &bytes, std::optional<qsizetype> limit)
{
    const auto entries = Json::decodeList(Json::parseArray(bytes), [](const QJsonValue &value) {
        return RecognizedSongHistoryEntry::fromJson(Json::toObject(value), DateForm::ReferenceSeconds);
    });
    // The bytes hold neither limit nor window: the caller supplies the limit, and the window is
    // the standard one whatever the saved store used.
    return RecognitionHistoryStore(entries, limit, standardDedupeWindow);
}

RecognitionHistoryStore RecognitionHistoryStore::load(const QString &path, std::optional<qsizetype> limit)
{
    const auto bytes = AtomicFile::readIfExists(path);
    if (!bytes)
        return RecognitionHistoryStore({}, limit, standardDedupeWindow);
    return decoded(*bytes, limit);
}

void RecognitionHistoryStore::save(const QString &path) const
{
    // The decoded store is discarded, since an exception is the check's only signal. No limit is
    // passed because trimming has no bearing on whether the file can be read.
    AtomicFile::writeSettingAsideUnreadable(path, encoded(),
                                            [](const QByteArray &bytes) { decoded(bytes, std::nullopt); });
}
