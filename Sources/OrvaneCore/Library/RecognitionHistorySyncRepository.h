#pragma once

#include "OrvaneCore/Library/RecognitionHistorySyncState.h"
#include "OrvaneCore/Library/SyncStateRepository.h"

#include <QString>

#include <optional>

// The recognition-history sync states on disk:
// "guest/recognition-history-state.json" and
// "accounts/<account key>/recognition-history-state.json" below the
// "AccountLibrary" folder, beside the favourites states (the shared rules are
// SyncStateRepository's). The legacy "recognition-history.json" becomes the
// guest state once, when there is no guest file yet; its entries are not
// queued for upload (they reach an account through the hand-over), and the
// file is left in place and never read again.
//
// Every history read or built here gets the repository's `limit` and the
// standard 600-second window. Every operation is synchronous and raises
// FileError and DecodingError unchanged; a missing file is never an error.
class RecognitionHistorySyncRepository
{
public:
    static inline const QString stateFileName = QStringLiteral("recognition-history-state.json");

    // Local paths: the "AccountLibrary" folder and the legacy history file.
    RecognitionHistorySyncRepository(QString rootURL, QString legacyHistoryURL,
                                     std::optional<qsizetype> limit = std::nullopt);

    const QString &rootURL() const { return m_files.rootPath(); }
    const QString &legacyHistoryURL() const { return m_legacyHistoryURL; }
    std::optional<qsizetype> limit() const { return m_limit; }

    // SHA-256 of the account id's UTF-8 bytes, 64 lower-case hexadecimal digits.
    static QString accountKey(const QString &accountID) { return AccountLibrary::accountKey(accountID); }
    QString accountStateURL(const QString &accountID) const { return m_files.accountStatePath(accountID); }
    QString guestStateURL() const { return m_files.guestStatePath(); }

    // An empty history (with the repository's limit), an empty queue, no
    // claim mark, zero counters and no retry time.
    RecognitionHistorySyncState emptyState() const;

    RecognitionHistorySyncState loadGuest() const { return m_files.loadGuest(); }
    void saveGuest(const RecognitionHistorySyncState &state) const { m_files.saveGuest(state); }
    RecognitionHistorySyncState loadAccount(const QString &accountID) const { return m_files.loadAccount(accountID); }
    void save(const RecognitionHistorySyncState &state, const QString &accountID) const
    {
        m_files.save(state, accountID);
    }
    // The guest state for this account, unless it holds no entry and no
    // queued change, or another account claimed it first. A queued clear
    // alone is worth handing over.
    std::optional<RecognitionHistorySyncState> claimGuest(const QString &accountID) const
    {
        return m_files.claimGuest(accountID);
    }
    void clearClaimedGuest(const QString &accountID) const { m_files.clearClaimedGuest(accountID); }
    // The state file (or legacy file) that made a load fail, set aside.
    std::optional<AtomicFile::KeptFile> keepUnreadable(const std::optional<QString> &accountID) const
    {
        return m_files.keepUnreadable(accountID);
    }

private:
    QString m_legacyHistoryURL;
    std::optional<qsizetype> m_limit;
    SyncStateRepository<RecognitionHistorySyncState> m_files;
};
