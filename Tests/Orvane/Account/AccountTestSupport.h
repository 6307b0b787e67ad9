#pragma once

#include "Account/AccountClient.h"
#include "OrvaneCore/Library/FavoriteGroupSyncRecord.h"
#include "OrvaneCore/Library/FavoriteStationSyncRecord.h"
#include "OrvaneCore/Library/RecognizedSongHistoryEntry.h"
#include "OrvaneCore/Support/Timestamp.h"
#include "Support/RunTask.h"

#include <QTest>
#include <QUuid>

#include <functional>

// Shared fixtures of the account tests.
namespace AccountTestSupport {

inline Timestamp at(const char *iso)
{
    return Timestamp::fromIso8601(QString::fromLatin1(iso)).value();
}

inline FavoriteGroupSyncRecord group(const QString &id, const QString &name, qint64 sortIndex)
{
    return FavoriteGroupSyncRecord{id, name, sortIndex, at("2025-03-01T08:00:00Z"), 0, false};
}

inline FavoriteStationSyncRecord favorite(const QString &id, std::optional<QString> groupID, qint64 sortIndex)
{
    const Station station(id, QStringLiteral("电台 ") + id, QStringLiteral("https://stream.example.test/") + id,
                          std::nullopt, std::nullopt, {QStringLiteral("pop")}, std::nullopt, std::nullopt);
    return FavoriteStationSyncRecord{id,        FavoriteStationIdentity(station), station, std::move(groupID),
                                     sortIndex, at("2025-03-01T08:00:00Z"),       0,       false};
}

// An entry with only the required fields, recognised at 12:00:00.750.
inline RecognizedSongHistoryEntry minimalEntry(QUuid id = QUuid::createUuid())
{
    RecognizedSongHistoryEntry entry;
    entry.id = id;
    entry.title = QStringLiteral("晴天");
    entry.artist = QStringLiteral("歌手甲");
    entry.recognizedAt = at("2025-03-01T12:00:00Z").addingSeconds(0.75);
    entry.source = QStringLiteral("shazam");
    return entry;
}

// Runs a client call and gives its AccountClientError, failing the test when
// the call succeeds or throws anything else.
template<typename T>
std::optional<AccountClientError> failureOf(QCoro::Task<T> task)
{
    try {
        TestSupport::runTask(std::move(task));
    } catch (const AccountClientError &error) {
        return error;
    }
    return std::nullopt;
}

} // namespace AccountTestSupport
