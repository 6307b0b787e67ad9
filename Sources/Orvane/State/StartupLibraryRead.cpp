/*
 * Reads the account session, the two libraries and the preferences on two threads that the
 * constructor starts. The session and the account are written before the session promise is set
 * and read only after waiting for it, which is what makes sharing them between threads sound. Each
 * other read is run by whoever claims it first, a thread or the taker, and its outcome or
 * exception reaches the taker through a future. That future is used up by the first take, so each
 * take method may be called once.
 */
#include "State/StartupLibraryRead.h"

#include "Account/FavoritesSyncCoordinator.h"
#include "Account/RecognitionHistorySyncCoordinator.h"
#include "OrvaneCore/Support/Json.h"
#include "OrvaneCore/Support/Log.h"
#include "Platform/UserDefaults.h"

#include <QDir>
#include <QFileInfo>

namespace {

// Replaces the file name: "/data/favorites.json" gives "/data/AccountLibrary". Library files in
// the same folder therefore share one account folder.
QString accountLibraryBeside(const QString &file)
{
    return QFileInfo(file).dir().filePath(QStringLiteral("AccountLibrary"));
}

} // namespace

StoredAccountSession StoredAccountSession::read(AccountSessionStore &store)
{
    StoredAccountSession session;
    try {
        session.summary = store.loadAccountSummary();
        session.token = store.loadSessionToken();
    } catch (const std::exception &) {
        Log::warning(lcAccount, QStringLiteral("AppState: The stored account session is not used: ")
                                    + Log::describe(std::current_exception()));
        // The summary may already be set when reading the token throws. The token is assigned
        // last, so it is still empty then.
        session.summary.reset();
    }
    return session;
}

std::optional<QString> StoredAccountSession::accountID() const
{
    return summary && token ? std::optional<QString>(summary->accountID) : std::nullopt;
}

FavoritesSyncRepository StartupLibraryRead::favoritesRepository(const QString &favoritesURL)
{
    return FavoritesSyncRepository(accountLibraryBeside(favoritesURL), favoritesURL);
}

RecognitionHistorySyncRepository StartupLibraryRead::recognitionHistoryRepository(const QString &recognitionHistoryURL)
{
    return RecognitionHistorySyncRepository(accountLibraryBeside(recognitionHistoryURL), recognitionHistoryURL);
}

StartupLibraryRead::StartupLibraryRead(std::shared_ptr<AccountSessionStore> sessions, Files files,
                                       QString defaultsPath, QString contextKey)
    : m_files(std::move(files))
    , m_sessions(std::move(sessions))
    , m_defaultsPath(std::move(defaultsPath))
    , m_contextKey(std::move(contextKey))
{
    // Called from the body, when every member, the latch and the claims included, has been
    // initialised: the threads use them at once.
    start();
}

StartupLibraryRead::StartupLibraryRead(std::optional<QString> accountID, Files files)
    : m_files(std::move(files))
    , m_accountID(std::move(accountID))
{
    // Nothing has to be read for the account, so the waits must not block. The first thread finds
    // no session store and does not set the promise again, which would throw.
    m_sessionReadPromise.set_value();
    start();
}

StartupLibraryRead::~StartupLibraryRead()
{
    // Both threads use this object's members, so they must end before those are destroyed.
    for (std::thread &thread : m_threads)
        thread.join();
}

const StoredAccountSession &StartupLibraryRead::session() const
{
    m_sessionRead.wait();
    return m_session;
}

std::optional<QString> StartupLibraryRead::accountID() const
{
    m_sessionRead.wait();
    return m_accountID;
}

Async::Outcome<FavoritesSyncState> StartupLibraryRead::takeFavorites()
{
    // The wait precedes the claim because the taker may run the read itself, and that read needs
    // the account.
    m_sessionRead.wait();
    return m_favorites.take([this] { return readFavorites(); });
}

Async::Outcome<RecognitionHistorySyncState> StartupLibraryRead::takeRecognitionHistory()
{
    m_sessionRead.wait();
    return m_recognitionHistory.take([this] { return readRecognitionHistory(); });
}

std::optional<StartupLibraryRead::Preferences> StartupLibraryRead::takePreferences()
{
    if (m_defaultsPath.isEmpty())
        return std::nullopt;
    Async::Outcome<Preferences> read = m_preferences.take([this] { return readPreferences(); });
    // A failed read is reported as none, the same as when no preferences were asked for; the
    // exception is not passed on.
    if (!read.succeeded())
        return std::nullopt;
    return std::move(read.value());
}

void StartupLibraryRead::start()
{
    // One thread a library, each going on with the other's when that one
    // has not started it yet; the second reads the preferences while the
    // first reads the session. Both take their allocator arena (a thread's
    // first allocation ties one to it) before anything else runs, so the
    // threads the session's reading makes cannot take theirs; the first
    // thread then reads the session.
    m_threads.emplace_back([this] {
        takeArena();
        if (m_sessions) {
            // Never throws; the account is set before the promise says so.
            m_session = StoredAccountSession::read(*m_sessions);
            m_accountID = m_session.accountID();
            m_sessionReadPromise.set_value();
        }
        m_favorites.runUnlessClaimed([this] { return readFavorites(); });
        m_recognitionHistory.runUnlessClaimed([this] { return readRecognitionHistory(); });
    });
    m_threads.emplace_back([this] {
        takeArena();
        if (!m_defaultsPath.isEmpty())
            m_preferences.runUnlessClaimed([this] { return readPreferences(); });
        // The libraries depend on the account, the preferences do not, so only the former wait.
        // This thread tries the history first and the other one the favourites, so that normally
        // both are decoded at the same time.
        m_sessionRead.wait();
        m_recognitionHistory.runUnlessClaimed([this] { return readRecognitionHistory(); });
        m_favorites.runUnlessClaimed([this] { return readFavorites(); });
    });
}

void StartupLibraryRead::takeArena()
{
    std::make_unique<char[]>(64).reset();
    // Returns only when both threads have arrived. The latch's count of two must match the number
    // of threads started, or they would wait forever.
    m_arenasTaken.arrive_and_wait();
}

StartupLibraryRead::Preferences StartupLibraryRead::readPreferences() const
{
    Preferences read;
    read.defaults = std::make_shared<UserDefaults>(m_defaultsPath);
    if (const std::optional<QByteArray> bytes = read.defaults->bytesValue(m_contextKey)) {
        read.contextBytes = *bytes;
        try {
            read.context = Async::Outcome<LastPlaybackState>::success(
                LastPlaybackState::fromJson(Json::parseObject(*bytes)));
        } catch (...) {
            // A context that cannot be decoded does not fail the whole read: the preferences are
            // still handed over, with the raw bytes and the exception. Without stored bytes the
            // context stays empty.
            read.context = Async::Outcome<LastPlaybackState>::failure(std::current_exception());
        }
    }
    return read;
}

FavoritesSyncState StartupLibraryRead::readFavorites() const
{
    return FavoritesSyncCoordinator::initialState(favoritesRepository(m_files.favoritesURL), m_accountID);
}

RecognitionHistorySyncState StartupLibraryRead::readRecognitionHistory() const
{
    return RecognitionHistorySyncCoordinator::initialState(recognitionHistoryRepository(m_files.recognitionHistoryURL),
                                                           m_accountID);
}
