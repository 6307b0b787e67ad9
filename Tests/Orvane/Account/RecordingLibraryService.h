#pragma once

#include "Account/AccountClientError.h"
#include "Account/AccountLibraryServicing.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <QCoroTimer>

#include <chrono>
#include <functional>
#include <map>
#include <optional>

// An account library service in memory for the coordinator tests: every
// call is recorded, answered from what the test set up, or failed with the
// error set for its operation. `onCall` runs while a request is "in flight",
// after it was recorded and before its answer returns. Every answer comes
// back through the event loop, as a real one does, so runs can interleave.
class RecordingLibraryService final : public AccountFavoritesLibraryServicing,
                                      public AccountRecognitionLibraryServicing
{
public:
    struct Call
    {
        QString operation; // the service operation's name
        QString subject;   // record id, event id or cursor; empty for clears and listings
        QString mutationID;
        QString token;
    };

    mutable QList<Call> calls;
    // Feed pages, answered in order; an exhausted list answers an empty last page.
    mutable QList<AccountLibrarySyncResponse> pages;
    AccountFavoritesResponse favorites;
    AccountRecognitionHistoryResponse history;
    // Failures by operation name; `failAfter` lets that many calls of it pass first.
    mutable std::map<QString, AccountClientError> failures;
    mutable QHash<QString, int> failAfter;
    std::function<void(const Call &)> onCall;

    QStringList operations() const
    {
        QStringList names;
        for (const Call &call : calls)
            names.append(call.operation);
        return names;
    }

    QCoro::Task<AccountLibrarySyncResponse> fetchLibraryChanges(qint64 cursor, qint64 limit, QString token,
                                                                CancellationToken = CancellationToken()) const override
    {
        called(QStringLiteral("fetchLibraryChanges"), QString::number(cursor) + u'/' + QString::number(limit), {},
               token);
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        if (pages.isEmpty()) {
            AccountLibrarySyncResponse last;
            last.cursor = cursor;
            last.nextCursor = cursor;
            co_return last;
        }
        co_return pages.takeFirst();
    }

    QCoro::Task<AccountFavoritesResponse> fetchFavorites(QString token, CancellationToken) const override
    {
        called(QStringLiteral("fetchFavorites"), {}, {}, token);
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        co_return favorites;
    }
    QCoro::Task<AccountFavoriteGroupMutationResponse> upsertFavoriteGroup(FavoriteGroupSyncRecord group,
                                                                          QString mutationID, QString token,
                                                                          CancellationToken) const override
    {
        called(QStringLiteral("upsertFavoriteGroup"), group.id, mutationID, token);
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        co_return AccountFavoriteGroupMutationResponse{1, 0, 0, group};
    }
    QCoro::Task<AccountFavoriteStationMutationResponse> upsertFavoriteStation(FavoriteStationSyncRecord favorite,
                                                                              QString mutationID, QString token,
                                                                              CancellationToken) const override
    {
        called(QStringLiteral("upsertFavoriteStation"), favorite.id, mutationID, token);
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        co_return AccountFavoriteStationMutationResponse{1, 0, 0, favorite};
    }
    QCoro::Task<AccountFavoriteDeleteResponse> deleteFavoriteGroup(QString id, QString mutationID, QString token,
                                                                   CancellationToken) const override
    {
        called(QStringLiteral("deleteFavoriteGroup"), id, mutationID, token);
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        co_return AccountFavoriteDeleteResponse{1, 0, 0, id, true, 0};
    }
    QCoro::Task<AccountFavoriteDeleteResponse> deleteFavoriteStation(QString id, QString mutationID, QString token,
                                                                     CancellationToken) const override
    {
        called(QStringLiteral("deleteFavoriteStation"), id, mutationID, token);
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        co_return AccountFavoriteDeleteResponse{1, 0, 0, id, true, 0};
    }
    QCoro::Task<AccountFavoritesReorderResponse> reorderFavorites(QStringList groupOrder, QStringList stationOrder,
                                                                  QString mutationID, QString token,
                                                                  CancellationToken) const override
    {
        called(QStringLiteral("reorderFavorites"), {}, mutationID, token);
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        co_return AccountFavoritesReorderResponse{1, 0, 0, groupOrder, stationOrder};
    }

    QCoro::Task<AccountRecognitionHistoryResponse> fetchRecognitionHistory(QString token,
                                                                           CancellationToken) const override
    {
        called(QStringLiteral("fetchRecognitionHistory"), {}, {}, token);
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        co_return history;
    }
    QCoro::Task<AccountRecognitionMutationResponse> recordRecognitionHistory(RecognizedSongHistoryEntry entry,
                                                                             QString mutationID, QString token,
                                                                             CancellationToken) const override
    {
        called(QStringLiteral("recordRecognitionHistory"), entry.id.toString(QUuid::WithoutBraces), mutationID,
               token);
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        AccountRecognitionEvent event;
        event.id = entry.id;
        event.recordingID = QStringLiteral("recording");
        event.recognizedAt = entry.recognizedAt;
        event.stationName = entry.stationName;
        event.source = entry.source;
        event.songInsightSnapshot = entry.songInsightSnapshot;
        event.recording.title = entry.title;
        event.recording.artist = entry.artist;
        event.recording.albumName = entry.albumName;
        event.recording.artworkURL = entry.artworkURL;
        event.recording.releaseDate = entry.releaseDate;
        co_return AccountRecognitionMutationResponse{1, 0, 0, event};
    }
    QCoro::Task<AccountRecognitionDeleteResponse> deleteRecognitionHistory(QUuid eventID, QString mutationID,
                                                                           QString token,
                                                                           CancellationToken) const override
    {
        called(QStringLiteral("deleteRecognitionHistory"), eventID.toString(QUuid::WithoutBraces), mutationID, token);
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        co_return AccountRecognitionDeleteResponse{1, 0, 0, eventID, std::nullopt, true};
    }
    QCoro::Task<AccountRecognitionClearResponse> clearRecognitionHistory(QString mutationID, QString token,
                                                                         CancellationToken) const override
    {
        called(QStringLiteral("clearRecognitionHistory"), {}, mutationID, token);
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        co_return AccountRecognitionClearResponse{1, 0, 0, 0, true};
    }

private:
    void called(const QString &operation, const QString &subject, const QString &mutationID,
                const QString &token) const
    {
        const Call call{operation, subject, mutationID, token};
        calls.append(call);
        if (onCall)
            onCall(call);
        if (!failures.contains(operation))
            return;
        if (int &passing = failAfter[operation]; passing > 0) {
            --passing;
            return;
        }
        throw failures.at(operation);
    }
};
