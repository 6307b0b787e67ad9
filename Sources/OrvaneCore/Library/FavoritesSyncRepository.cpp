/*
 * Fills in the Format that makes the shared SyncStateRepository work on favourites: file name,
 * empty state, coding, content test and legacy reading; the constructor hands it to m_files, which
 * does the file work.
 */
#include "OrvaneCore/Library/FavoritesSyncRepository.h"

#include "OrvaneCore/Support/AtomicFile.h"

namespace {

SyncStateRepository<FavoritesSyncState>::Format favoritesFormat(const QString &legacyFavoritesPath)
{
    SyncStateRepository<FavoritesSyncState>::Format format;
    format.fileName = FavoritesSyncRepository::stateFileName;
    format.emptyState = [] { return FavoritesSyncState(); };
    format.decode = FavoritesSyncState::fromFileBytes;
    format.encode = [](const FavoritesSyncState &state) { return state.toFileBytes(); };
    // Queued changes count by themselves: with 0 favourites, 0 groups and 1 pending mutation the
    // result is true.
    format.hasContent = [](const FavoritesSyncState &state) {
        return !state.favorites.favoriteStations().isEmpty() || !state.favorites.favoriteGroups().isEmpty()
            || !state.pendingMutations.isEmpty();
    };
    format.migrateLegacy = [legacyFavoritesPath]() -> std::optional<FavoritesSyncState> {
        if (!AtomicFile::exists(legacyFavoritesPath))
            return std::nullopt;
        FavoritesSyncState state;
        state.favorites = FavoritesStore::load(legacyFavoritesPath);
        return state;
    };
    format.legacyPath = legacyFavoritesPath;
    format.migrationAccountKey = &FavoritesSyncState::migrationAccountKey;
    return format;
}

} // namespace

// m_legacyFavoritesURL must stay declared before m_files: favoritesFormat reads the member, not
// the parameter, which has been moved from by then.
FavoritesSyncRepository::FavoritesSyncRepository(QString rootURL, QString legacyFavoritesURL)
    : m_legacyFavoritesURL(std::move(legacyFavoritesURL))
    , m_files(std::move(rootURL), favoritesFormat(m_legacyFavoritesURL))
{
}
