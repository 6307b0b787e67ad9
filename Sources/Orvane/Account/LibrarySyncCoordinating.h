#pragma once

#include "OrvaneCore/Library/FavoriteGroup.h"
#include "OrvaneCore/Library/FavoritesSyncState.h"
#include "OrvaneCore/Library/RecognitionHistorySyncState.h"
#include "OrvaneCore/Library/SongInsightHistorySnapshot.h"
#include "OrvaneCore/Radio/Station.h"

#include <QString>
#include <QUuid>

#include <optional>

// The favourites sync engine as the central state uses it: it owns the
// synchronised favourites, applies each local change, queues it for the
// account server while an account is active, and writes its own state file
// (the account's or the guest's). Operations that save throw the save's
// error; the in-memory change stays.
class FavoritesSyncCoordinating
{
public:
    virtual ~FavoritesSyncCoordinating() = default;

    // The state whose favourites the central state publishes; the central
    // state changes the favourites in place for assignment and reordering.
    virtual FavoritesSyncState &state() = 0;
    // The signed-in account's id; absent for a guest.
    virtual std::optional<QString> activeAccountID() const = 0;

    // Returns whether the station is now a favourite.
    virtual bool toggle(const Station &station) = 0;
    virtual std::optional<FavoriteGroup> createGroup(const QString &name) = 0;
    virtual bool renameGroup(const QString &id, const QString &name) = 0;
    virtual void deleteGroup(const QString &id) = 0;
    // Queue an upsert of the station's record (after an assignment).
    virtual void enqueueStation(const Station &station) = 0;
    // Queue the current group and station order (after a move).
    virtual void enqueueReorder() = 0;
    virtual void saveActiveState() = 0;
};

// The recognition-history twin.
class RecognitionHistorySyncCoordinating
{
public:
    virtual ~RecognitionHistorySyncCoordinating() = default;

    virtual RecognitionHistorySyncState &state() = 0;

    // Signed in: queues the deletion; as a guest: removes the entry. Saves.
    virtual void deleteEvent(const QUuid &eventID) = 0;
    virtual void clear() = 0;
    // Stores the snapshot in the entry; returns whether the entry changed.
    virtual bool updateSongInsightSnapshot(const SongInsightHistorySnapshot &snapshot, const QUuid &entryID) = 0;
};
