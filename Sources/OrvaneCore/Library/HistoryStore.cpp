/*
 * Keeps the play history as a newest-first list and moves it to and from a JSON array file. Loaded
 * bytes are decoded entry by entry and then pass through the constructor, which removes repeated
 * stations and cuts the list. Recording keeps the same rules step by step: it removes matches,
 * prepends the new entry and applies the limit.
 */
#include "OrvaneCore/Library/HistoryStore.h"

#include "OrvaneCore/Library/StationMatching.h"
#include "OrvaneCore/Support/AtomicFile.h"
#include "OrvaneCore/Support/Json.h"

#include <QSet>

#include <algorithm>

HistoryEntry HistoryEntry::fromJson(const QJsonObject &object, DateForm form)
{
    return HistoryEntry{
        Json::require(object, u"station", [](const QJsonValue &value) { return Station::fromJson(Json::toObject(value)); }),
        Json::requireDate(object, u"playedAt", form),
    };
}

QJsonObject HistoryEntry::toJson(DateForm form) const
{
    return QJsonObject{{QStringLiteral("station"), station.toJson()}, {QStringLiteral("playedAt"), Json::fromDate(playedAt, form)}};
}

HistoryStore::HistoryStore(QList<HistoryEntry> entries, std::optional<int> limit)
    : m_limit(limit ? std::optional<int>(std::max(*limit, 0)) : std::nullopt)
{
    // An entry goes when any earlier entry is the same station, kept or not:
    // the same as recording the list from its oldest entry to its newest.
    m_entries.reserve(entries.size());
    // Ids and stream addresses are remembered for dropped entries too. Take (id 1, address a), (id
    // 1, address b), (id 2, address b), newest first: the second goes for its id, and the third
    // goes because the second already brought address b, so only the first stays.
    QSet<QString> earlierIDs;
    QSet<QString> earlierStreamURLs;
    earlierIDs.reserve(entries.size());
    earlierStreamURLs.reserve(entries.size());
    for (const HistoryEntry &entry : std::as_const(entries)) {
        StationMatching::Key key = StationMatching::keyOf(entry.station);
        if (!earlierIDs.contains(key.id) && !earlierStreamURLs.contains(key.streamURL))
            m_entries.append(entry);
        // The key's strings are moved out only after both look-ups above have used them.
        earlierIDs.insert(std::move(key.id));
        earlierStreamURLs.insert(std::move(key.streamURL));
    }
    applyLimit();
}

// With a limit of 0 the new entry is prepended and cut again at once, so the history stays empty.
void HistoryStore::record(const Station &station, const Timestamp &playedAt)
{
    m_entries.removeIf([&](const HistoryEntry &entry) { return StationMatching::isSameStation(entry.station, station); });
    m_entries.prepend(HistoryEntry{station, playedAt});
    applyLimit();
}

HistoryStore HistoryStore::load(const QString &path, std::optional<int> limit)
{
    const auto bytes = AtomicFile::readIfExists(path);
    if (!bytes)
        return HistoryStore({}, limit);
    return fromFileBytes(*bytes, limit);
}

HistoryStore HistoryStore::fromFileBytes(const QByteArray &bytes, std::optional<int> limit)
{
    return HistoryStore(Json::decodeList(Json::parseArray(bytes),
                                         [](const QJsonValue &value) {
                                             return HistoryEntry::fromJson(Json::toObject(value), DateForm::ReferenceSeconds);
                                         }),
                        limit);
}

void HistoryStore::save(const QString &path) const
{
    const QJsonArray array = Json::encodeList(m_entries, [](const HistoryEntry &entry) {
        return entry.toJson(DateForm::ReferenceSeconds);
    });
    // The check only has to throw when the existing file does not decode; its result is discarded,
    // so no limit is needed.
    AtomicFile::writeSettingAsideUnreadable(path, Json::serialize(array),
                                            [](const QByteArray &bytes) { fromFileBytes(bytes, std::nullopt); });
}

void HistoryStore::applyLimit()
{
    // Shrinking drops the tail, which holds the entries recorded longest ago.
    if (m_limit && m_entries.size() > *m_limit)
        m_entries.resize(*m_limit);
}
