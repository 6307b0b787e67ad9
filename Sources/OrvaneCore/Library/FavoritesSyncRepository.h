#pragma once

#include "OrvaneCore/Library/FavoritesSyncState.h"
#include "OrvaneCore/Library/SyncStateRepository.h"

#include <QString>

#include <optional>

// The favourites sync states on disk: "guest/favorites-state.json" and
// "accounts/<account key>/favorites-state.json" below the "AccountLibrary"
// folder (the shared rules are SyncStateRepository's). The legacy favourites
// file ("favorites.json", either of its forms) becomes the guest state once,
// when there is no guest file yet; it is left in place and never read again.
//
// Every operation is synchronous and raises FileError and DecodingError
// unchanged; a missing file is never an error.
class FavoritesSyncRepository
{
public:
    static inline const QString stateFileName = QStringLiteral("favorites-state.json");

    // Local paths: the "AccountLibrary" folder and the legacy favourites file.
    FavoritesSyncRepository(QString rootURL, QString legacyFavoritesURL);

    const QString &rootURL() const { return m_files.rootPath(); }
    const QString &legacyFavoritesURL() const { return m_legacyFavoritesURL; }

    // SHA-256 of the account id's UTF-8 bytes, 64 lower-case hexadecimal digits.
    static QString accountKey(const QString &accountID) { return AccountLibrary::accountKey(accountID); }
    QString accountStateURL(const QString &accountID) const { return m_files.accountStatePath(accountID); }
    QString guestStateURL() const { return m_files.guestStatePath(); }

    FavoritesSyncState loadGuest() const { return m_files.loadGuest(); }
    void saveGuest(const FavoritesSyncState &state) const { m_files.saveGuest(state); }
    FavoritesSyncState loadAccount(const QString &accountID) const { return m_files.loadAccount(accountID); }
    void save(const FavoritesSyncState &state, const QString &accountID) const { m_files.save(state, accountID); }
    // The guest favourites for this account, unless there are none or another
    // account claimed them first. Assignments alone are no content.
    std::optional<FavoritesSyncState> claimGuest(const QString &accountID) const { return m_files.claimGuest(accountID); }
    void clearClaimedGuest(const QString &accountID) const { m_files.clearClaimedGuest(accountID); }
    // The state file (or legacy file) that made a load fail, set aside.
    std::optional<AtomicFile::KeptFile> keepUnreadable(const std::optional<QString> &accountID) const
    {
        return m_files.keepUnreadable(accountID);
    }

private:
    QString m_legacyFavoritesURL;
    SyncStateRepository<FavoritesSyncState> m_files;
};
