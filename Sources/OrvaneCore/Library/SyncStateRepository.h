#pragma once

// The on-disk home of the library sync states (favourites, recognition
// history), one file per library in each of two kinds of folder:
//
//   <root>/guest/<file name>                     the signed-out listener's state
//   <root>/accounts/<account key>/<file name>    the state of one account
//
// <root> is "AccountLibrary" in the application data folder. The account key
// of an account id is the SHA-256 digest of the id's UTF-8 bytes as 64
// lower-case hexadecimal digits, so no account id is ever part of a path and
// every library of one account lies in the same folder.
//
// SyncStateRepository<State> holds the rules that every library shares:
// reading (a missing file is the empty state, an unreadable one fails the
// load), atomic writing, the one-time migration of a legacy file into the
// guest state, and the hand-over of the guest state to the first account that
// signs in, guarded by a claim mark (the state's `migrationAccountKey`). A
// library supplies what differs through SyncStateRepository<State>::Format.
//
// Every operation is synchronous, keeps nothing in memory between calls and
// raises file-system (FileError) and JSON (DecodingError) errors unchanged.
// A file that failed to load is never written over: the next save renames it
// aside first ("<name>.unreadable-<timestamp>", logged).

#include "OrvaneCore/Support/AtomicFile.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>
#include <utility>

namespace AccountLibrary {

// SHA-256 of the id's UTF-8 bytes, 64 lower-case hexadecimal digits.
QString accountKey(const QString &accountID);
// "<root>/guest/<fileName>"
QString guestStatePath(const QString &rootPath, const QString &fileName);
// "<root>/accounts/<accountKey(accountID)>/<fileName>"
QString accountStatePath(const QString &rootPath, const QString &accountID, const QString &fileName);

} // namespace AccountLibrary

template<typename State>
class SyncStateRepository
{
public:
    // What one library's state file needs. Every function must be set except
    // `migrateLegacy`, which may be empty when a library has no legacy file.
    struct Format
    {
        // The state file's name in each folder ("favorites-state.json").
        QString fileName;
        // The state a missing file stands for.
        std::function<State()> emptyState;
        // Bytes of a state file -> state; throws DecodingError.
        std::function<State(const QByteArray &)> decode;
        // State -> bytes of a state file.
        std::function<QByteArray(const State &)> encode;
        // Whether the guest state holds anything worth handing to an account.
        std::function<bool(const State &)> hasContent;
        // Reads the legacy file into a state; absent when there is no legacy
        // file. Throws on a legacy file that cannot be read.
        std::function<std::optional<State>()> migrateLegacy;
        // The legacy file migrateLegacy reads (empty without one).
        QString legacyPath;
        // The claim mark: the account key of the account that claimed the
        // guest state, none while unclaimed.
        std::optional<QString> State::*migrationAccountKey = nullptr;
    };

    SyncStateRepository(QString rootPath, Format format)
        : m_rootPath(std::move(rootPath))
        , m_format(std::move(format))
    {
    }

    const QString &rootPath() const { return m_rootPath; }
    QString guestStatePath() const { return AccountLibrary::guestStatePath(m_rootPath, m_format.fileName); }
    QString accountStatePath(const QString &accountID) const
    {
        return AccountLibrary::accountStatePath(m_rootPath, accountID, m_format.fileName);
    }

    // The guest file when it exists (the legacy file is then never looked
    // at). Otherwise the legacy file, when there is one, becomes the guest
    // file: read, written, returned; a failure leaves no guest file, so the
    // next load tries again. Otherwise the empty state, and nothing written.
    State loadGuest() const
    {
        const QString path = guestStatePath();
        if (auto state = read(path))
            return std::move(*state);
        if (m_format.migrateLegacy) {
            if (auto migrated = m_format.migrateLegacy()) {
                AtomicFile::write(path, m_format.encode(*migrated));
                return std::move(*migrated);
            }
        }
        return m_format.emptyState();
    }

    void saveGuest(const State &state) const { writeReplacing(state, guestStatePath()); }

    // The account's state; the empty state, writing nothing, when the account
    // has never been saved. Never migrates.
    State loadAccount(const QString &accountID) const
    {
        if (auto state = read(accountStatePath(accountID)))
            return std::move(*state);
        return m_format.emptyState();
    }

    void save(const State &state, const QString &accountID) const { writeReplacing(state, accountStatePath(accountID)); }

    // Hands the guest state to an account. None when the guest state holds
    // nothing, or when another account has claimed it already; the claiming
    // account gets it again (without a write) until clearClaimedGuest().
    std::optional<State> claimGuest(const QString &accountID) const
    {
        State state = loadGuest();
        if (!m_format.hasContent(state))
            return std::nullopt;
        const QString key = AccountLibrary::accountKey(accountID);
        auto &mark = state.*(m_format.migrationAccountKey);
        if (!mark) {
            mark = key;
            AtomicFile::write(guestStatePath(), m_format.encode(state));
            return state;
        }
        if (*mark == key)
            return state;
        return std::nullopt;
    }

    // After a completed hand-over: empties the guest file when this account
    // holds the claim; otherwise changes nothing.
    void clearClaimedGuest(const QString &accountID) const
    {
        const State state = loadGuest();
        const auto &mark = state.*(m_format.migrationAccountKey);
        if (mark && *mark == AccountLibrary::accountKey(accountID))
            AtomicFile::write(guestStatePath(), m_format.encode(m_format.emptyState()));
    }

    // After a load of the guest state (no account) or of the account's state
    // failed: the file that failed, set aside so that the next load starts
    // afresh (the account's or guest file; for a guest without a file, the
    // legacy file it was to be made from). None when every file involved reads.
    std::optional<AtomicFile::KeptFile> keepUnreadable(const std::optional<QString> &accountID) const
    {
        const QString path = accountID ? accountStatePath(*accountID) : guestStatePath();
        if (!readable(path))
            return AtomicFile::keepUnreadable(path);
        if (!accountID && m_format.migrateLegacy && !AtomicFile::exists(path) && !m_format.legacyPath.isEmpty()) {
            try {
                m_format.migrateLegacy();
            } catch (const std::exception &) {
                return AtomicFile::keepUnreadable(m_format.legacyPath);
            }
        }
        return std::nullopt;
    }

private:
    bool readable(const QString &path) const
    {
        try {
            read(path);
            return true;
        } catch (const std::exception &) {
            return false;
        }
    }

    std::optional<State> read(const QString &path) const
    {
        const auto bytes = AtomicFile::readIfExists(path);
        if (!bytes)
            return std::nullopt;
        return m_format.decode(*bytes);
    }

    // Saves requested from outside may follow a failed load of the same file:
    // that file is set aside rather than written over. (claimGuest and
    // clearClaimedGuest write only after a successful load.)
    void writeReplacing(const State &state, const QString &path) const
    {
        const auto decode = m_format.decode;
        AtomicFile::writeSettingAsideUnreadable(path, m_format.encode(state),
                                                [&decode](const QByteArray &bytes) { decode(bytes); });
    }

    QString m_rootPath;
    Format m_format;
};
