/*
 * Supplies the history-specific half of SyncStateRepository: a Format whose callbacks create,
 * decode, encode, inspect and migrate a RecognitionHistorySyncState. The repository's limit is
 * captured in the callbacks that build a history, so states reach callers already trimmed. The
 * class itself mostly forwards to the shared repository.
 */
#include "OrvaneCore/Library/RecognitionHistorySyncRepository.h"

#include "OrvaneCore/Support/AtomicFile.h"

namespace {

RecognitionHistorySyncState emptyStateWith(std::optional<qsizetype> limit)
{
    RecognitionHistorySyncState state;
    state.history = RecognitionHistoryStore({}, limit, RecognitionHistoryStore::standardDedupeWindow);
    return state;
}

SyncStateRepository<RecognitionHistorySyncState>::Format historyFormat(const QString &legacyHistoryPath,
                                                                       std::optional<qsizetype> limit)
{
    SyncStateRepository<RecognitionHistorySyncState>::Format format;
    format.fileName = RecognitionHistorySyncRepository::stateFileName;
    format.emptyState = [limit] { return emptyStateWith(limit); };
    format.decode = [limit](const QByteArray &bytes) {
        RecognitionHistorySyncState state = RecognitionHistorySyncState::decoded(bytes);
        // The decoded state has an unlimited history because the limit is not part of the file.
        // Rebuilding the store applies it and drops the oldest entries beyond it; the pending
        // queue is not trimmed with them.
        if (limit)
            state.history = RecognitionHistoryStore(state.history.entries(), limit, state.history.dedupeWindow());
        return state;
    };
    format.encode = [](const RecognitionHistorySyncState &state) { return state.encoded(); };
    format.hasContent = [](const RecognitionHistorySyncState &state) {
        return !state.history.entries().isEmpty() || !state.pendingMutations.isEmpty();
    };
    format.migrateLegacy = [legacyHistoryPath, limit]() -> std::optional<RecognitionHistorySyncState> {
        // This test must come first, since load() turns a missing file into an empty store, which
        // would look like a successful migration.
        if (!AtomicFile::exists(legacyHistoryPath))
            return std::nullopt;
        RecognitionHistorySyncState state = emptyStateWith(limit);
        state.history = RecognitionHistoryStore::load(legacyHistoryPath, limit);
        return state;
    };
    format.legacyPath = legacyHistoryPath;
    format.migrationAccountKey = &RecognitionHistorySyncState::migrationAccountKey;
    return format;
}

} // namespace

RecognitionHistorySyncRepository::RecognitionHistorySyncRepository(QString rootURL, QString legacyHistoryURL,
                                                                   std::optional<qsizetype> limit)
    : m_legacyHistoryURL(std::move(legacyHistoryURL))
    , m_limit(limit)
    , m_files(std::move(rootURL), historyFormat(m_legacyHistoryURL, limit))
{
}

RecognitionHistorySyncState RecognitionHistorySyncRepository::emptyState() const
{
    return emptyStateWith(m_limit);
}
