// Favourites and recognition-history management. With a sync coordinator the
// coordinator's state is the truth and the central state republishes its
// stores; without one the published stores are written to their plain files.
#include "State/AppState.h"

#include "OrvaneCore/Support/Errors.h"
#include "OrvaneCore/Support/Log.h"

#include <QPointer>

// Applies edits of favourites and recognition history, publishes the outcome and reports storage
// errors. With a sync coordinator, the edit goes to it, its state is republished and a background
// sync is requested. Without one, the edit is made on a copy of the published store, which then
// replaces the original and is written to its file; toggling a favourite saves before it
// publishes. The two sync task fields double as running marks, so a second request starts nothing
// while one is held. Errors reach the user as a playback message and as a notice in a queue that
// is dismissed from the front.
void AppState::reportLibraryFailure(const QString &title, const std::exception &error)
{
    const QString description = errorDescription(error);
    // A pointer dynamic_cast gives null instead of throwing, so these two tests sort the error. A
    // FileError adds its path to the notice; an error that is neither type is logged by its what()
    // text and shown without a path.
    const auto *orvaneError = dynamic_cast<const OrvaneError *>(&error);
    const auto *fileError = dynamic_cast<const FileError *>(&error);
    Log::warning(lcStorage, title + QStringLiteral(": ")
                                + (orvaneError ? orvaneError->diagnostic() : QString::fromLocal8Bit(error.what())));
    setPlaybackMessage(title + QStringLiteral("：") + description);
    showLibraryNotice(LibraryNotice::failure(title, description,
                                             fileError ? std::optional<QString>(fileError->path()) : std::nullopt));
}

// The notice promises that the original file is kept and not overwritten, so call this where
// nothing will write to that file afterwards.
void AppState::reportLibraryUnreadable(const QString &title)
{
    setPlaybackMessage(title);
    showLibraryNotice({title, QStringLiteral("原文件会保留，不会被覆盖。")});
}

// Notices wait in order of arrival. With A and B waiting, another A is dropped; once A has been
// dismissed, a new A is queued again, behind B.
void AppState::showLibraryNotice(LibraryNotice notice)
{
    // The same failure again while its notice waits adds nothing.
    if (m_libraryNotices.contains(notice))
        return;
    m_libraryNotices.append(std::move(notice));
    Q_EMIT libraryNoticesChanged();
}

// Removes the notice that has waited longest. With nothing waiting it returns before the signal,
// so listeners are not woken for an unchanged queue.
void AppState::dismissLibraryNotice()
{
    if (m_libraryNotices.isEmpty())
        return;
    m_libraryNotices.removeFirst();
    Q_EMIT libraryNoticesChanged();
}

// Dereferences the coordinator without a test, so the caller must have checked that there is one.
// Call it after the coordinator's edit has returned, or the old state is published again.
void AppState::publishCoordinatorFavorites()
{
    publish(m_favoritesStore, m_favoritesSyncCoordinator->state().favorites, &AppState::favoritesStoreChanged);
}

void AppState::publishCoordinatorHistory()
{
    publish(m_recognitionHistoryStore, m_recognitionHistorySyncCoordinator->state().history,
            &AppState::recognitionHistoryStoreChanged);
}

// Writes the published store, so an edit must be published before this is called. With a
// coordinator it does nothing, which keeps the plain file from becoming a second record.
void AppState::saveFavorites()
{
    if (m_favoritesSyncCoordinator)
        return;
    try {
        m_favoritesStore.save(m_favoritesURL);
    } catch (const OrvaneError &error) {
        reportLibraryFailure(QStringLiteral("收藏保存失败"), error);
    }
}

// Tests for no coordinator itself; the callers below reach it from their plain-file branches,
// after publishing the changed history.
void AppState::saveRecognitionHistory()
{
    try {
        m_recognitionHistoryStore.save(m_recognitionHistoryURL);
    } catch (const OrvaneError &error) {
        reportLibraryFailure(QStringLiteral("识别历史保存失败"), error);
    }
}

void AppState::scheduleFavoritesSync()
{
    // A task that is still held means a sync is under way, so several quick edits start one run,
    // not several side by side.
    if (m_favoritesSyncTask || !m_accountState.isAuthenticated() || !m_favoritesSyncCoordinator)
        return;
    const CancellationToken task;
    // Stored before the coroutine is called, because a QCoro task runs at once up to its first
    // suspension. If the sync finished in that stretch, storing the token afterwards would leave
    // the mark set with nothing running.
    m_favoritesSyncTask = task;
    // The lambda captures nothing and takes what it needs as parameters. Parameters are kept in
    // the coroutine frame, while captures would die with the temporary lambda at the end of this
    // statement.
    [](QPointer<AppState> self, CancellationToken handle) -> QCoro::Task<void> {
        if (!self)
            co_return;
        co_await self->syncFavorites(false);
        // The state may be gone after the wait. A cancelled run leaves the field alone, since it
        // may hold the token of a later run by then.
        if (self && !handle.isCancelled())
            self->m_favoritesSyncTask.reset();
    }(QPointer<AppState>(this), task);
}

void AppState::scheduleRecognitionHistorySync()
{
    // History has its own task field, so a favourites sync in progress does not hold this one
    // back.
    if (m_recognitionHistorySyncTask || !m_accountState.isAuthenticated() || !m_recognitionHistorySyncCoordinator)
        return;
    const CancellationToken task;
    m_recognitionHistorySyncTask = task;
    [](QPointer<AppState> self, CancellationToken handle) -> QCoro::Task<void> {
        if (!self)
            co_return;
        co_await self->syncRecognitionHistory(false);
        if (self && !handle.isCancelled())
            self->m_recognitionHistorySyncTask.reset();
    }(QPointer<AppState>(this), task);
}

void AppState::toggleFavorite()
{
    const std::optional<Station> current = m_queue.currentStation();
    if (!current) {
        setPlaybackMessage(QStringLiteral("没有可收藏的电台"));
        return;
    }
    if (m_favoritesSyncCoordinator) {
        try {
            // A throw here skips both publishes and the sync, so what was published before stays
            // on show.
            const bool favorite = m_favoritesSyncCoordinator->toggle(*current);
            publish(m_isFavorite, favorite, &AppState::isFavoriteChanged);
            publishCoordinatorFavorites();
            scheduleFavoritesSync();
        } catch (const std::exception &error) {
            reportLibraryFailure(QStringLiteral("收藏保存失败"), error);
        }
        return;
    }
    // The toggle is tried on a copy. If the save fails, the copy is dropped and the published
    // store still matches the last one kept.
    FavoritesStore favorites = m_favoritesStore;
    const bool favorite = favorites.toggle(*current);
    try {
        favorites.save(m_favoritesURL);
    } catch (const OrvaneError &error) {
        // What is kept on disk stays the truth: the heart never shows the
        // opposite of what the file holds.
        reportLibraryFailure(QStringLiteral("收藏保存失败"), error);
        updateFavoriteState();
        return;
    }
    // Reached only after a successful save. The new flag was taken before this line because the
    // copy is moved away here.
    publish(m_favoritesStore, std::move(favorites), &AppState::favoritesStoreChanged);
    publish(m_isFavorite, favorite, &AppState::isFavoriteChanged);
}

// An empty result means that no group was made, either because the store refused the name or
// because the coordinator threw.
std::optional<FavoriteGroup> AppState::createFavoriteGroup(const QString &name)
{
    if (m_favoritesSyncCoordinator) {
        try {
            const std::optional<FavoriteGroup> group = m_favoritesSyncCoordinator->createGroup(name);
            publishCoordinatorFavorites();
            if (group)
                scheduleFavoritesSync();
            return group;
        } catch (const std::exception &error) {
            reportLibraryFailure(QStringLiteral("收藏分组保存失败"), error);
            return std::nullopt;
        }
    }
    FavoritesStore favorites = m_favoritesStore;
    const std::optional<FavoriteGroup> group = favorites.createGroup(name);
    // Must come before saveFavorites(), which writes m_favoritesStore and not the local copy.
    publish(m_favoritesStore, std::move(favorites), &AppState::favoritesStoreChanged);
    if (group)
        saveFavorites();
    return group;
}

// Returns whether the store reported a change; a coordinator error is reported to the user and
// counts as no change. Only a change leads to a sync or a save.
bool AppState::renameFavoriteGroup(const QString &id, const QString &name)
{
    if (m_favoritesSyncCoordinator) {
        try {
            const bool changed = m_favoritesSyncCoordinator->renameGroup(id, name);
            publishCoordinatorFavorites();
            if (changed)
                scheduleFavoritesSync();
            return changed;
        } catch (const std::exception &error) {
            reportLibraryFailure(QStringLiteral("收藏分组保存失败"), error);
            return false;
        }
    }
    FavoritesStore favorites = m_favoritesStore;
    const bool changed = favorites.renameGroup(id, name);
    publish(m_favoritesStore, std::move(favorites), &AppState::favoritesStoreChanged);
    if (changed)
        saveFavorites();
    return changed;
}

// Nothing here asks whether the group existed: the sync or the save follows in either case.
void AppState::deleteFavoriteGroup(const QString &id)
{
    if (m_favoritesSyncCoordinator) {
        try {
            m_favoritesSyncCoordinator->deleteGroup(id);
            publishCoordinatorFavorites();
            scheduleFavoritesSync();
        } catch (const std::exception &error) {
            reportLibraryFailure(QStringLiteral("收藏分组删除失败"), error);
        }
        return;
    }
    FavoritesStore favorites = m_favoritesStore;
    favorites.deleteGroup(id);
    publish(m_favoritesStore, std::move(favorites), &AppState::favoritesStoreChanged);
    saveFavorites();
}

// When assign() answers false, the method leaves without publishing, saving or syncing.
void AppState::assignFavoriteStation(const Station &station, const std::optional<QString> &toGroupID)
{
    if (m_favoritesSyncCoordinator) {
        try {
            if (!m_favoritesSyncCoordinator->assign(station, toGroupID))
                return;
            publishCoordinatorFavorites();
            scheduleFavoritesSync();
        } catch (const std::exception &error) {
            reportLibraryFailure(QStringLiteral("收藏分组保存失败"), error);
        }
        return;
    }
    FavoritesStore favorites = m_favoritesStore;
    if (!favorites.assign(station, toGroupID))
        return;
    publish(m_favoritesStore, std::move(favorites), &AppState::favoritesStoreChanged);
    saveFavorites();
}

// The empty group is a placeholder: with the last argument false, the shared method below does not
// pass it on.
bool AppState::moveFavoriteStations(const FavoritesStore::IndexSet &fromOffsets, qsizetype toOffset)
{
    return moveFavoriteStations(std::optional<QString>(), fromOffsets, toOffset, false);
}

bool AppState::moveFavoriteStations(const std::optional<QString> &inGroupID,
                                    const FavoritesStore::IndexSet &fromOffsets, qsizetype toOffset)
{
    return moveFavoriteStations(inGroupID, fromOffsets, toOffset, true);
}

// The flag is needed because an empty inGroupID is a legal argument of the group form. Without it,
// a group move with no id could not be told from a move in the whole list.
bool AppState::moveFavoriteStations(const std::optional<QString> &inGroupID,
                                    const FavoritesStore::IndexSet &fromOffsets, qsizetype toOffset, bool withinGroup)
{
    if (m_favoritesSyncCoordinator) {
        try {
            FavoritesSyncCoordinator &coordinator = *m_favoritesSyncCoordinator;
            const bool changed = withinGroup ? coordinator.moveFavorites(inGroupID, fromOffsets, toOffset)
                                             : coordinator.moveFavorites(fromOffsets, toOffset);
            publishCoordinatorFavorites();
            if (changed)
                scheduleFavoritesSync();
            return changed;
        } catch (const std::exception &error) {
            reportLibraryFailure(QStringLiteral("收藏排序保存失败"), error);
            return false;
        }
    }
    FavoritesStore favorites = m_favoritesStore;
    const bool changed = withinGroup ? favorites.moveFavorites(inGroupID, fromOffsets, toOffset)
                                     : favorites.moveFavorites(fromOffsets, toOffset);
    // An unchanged order ends here, before the publish and the file write.
    if (!changed)
        return false;
    publish(m_favoritesStore, std::move(favorites), &AppState::favoritesStoreChanged);
    saveFavorites();
    return true;
}

void AppState::deleteRecognitionHistoryEntry(const QUuid &id)
{
    if (m_recognitionHistorySyncCoordinator) {
        try {
            m_recognitionHistorySyncCoordinator->deleteEvent(id);
            publishCoordinatorHistory();
            // Forgets the active entry if it is the one deleted, so the id does not point at an
            // entry that is gone. An empty optional compares unequal to any id. This follows the
            // deletion, so a throw leaves the id in place.
            if (m_activeRecognitionHistoryEntryID == id)
                m_activeRecognitionHistoryEntryID.reset();
            scheduleRecognitionHistorySync();
        } catch (const std::exception &error) {
            reportLibraryFailure(QStringLiteral("识别历史删除失败"), error);
        }
        return;
    }
    RecognitionHistoryStore history = m_recognitionHistoryStore;
    // An unknown id changes nothing: no publish, no write, and the active entry is kept.
    if (!history.remove(id))
        return;
    publish(m_recognitionHistoryStore, std::move(history), &AppState::recognitionHistoryStoreChanged);
    if (m_activeRecognitionHistoryEntryID == id)
        m_activeRecognitionHistoryEntryID.reset();
    saveRecognitionHistory();
}

void AppState::clearRecognitionHistory()
{
    if (m_recognitionHistorySyncCoordinator) {
        try {
            m_recognitionHistorySyncCoordinator->clear();
            publishCoordinatorHistory();
            // No comparison is needed as in a single deletion, because after clearing no entry is
            // left for the id to name.
            m_activeRecognitionHistoryEntryID.reset();
            scheduleRecognitionHistorySync();
        } catch (const std::exception &error) {
            reportLibraryFailure(QStringLiteral("识别历史清空失败"), error);
        }
        return;
    }
    RecognitionHistoryStore history = m_recognitionHistoryStore;
    history.clear();
    publish(m_recognitionHistoryStore, std::move(history), &AppState::recognitionHistoryStoreChanged);
    m_activeRecognitionHistoryEntryID.reset();
    saveRecognitionHistory();
}
