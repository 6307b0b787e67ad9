#pragma once

#include "Account/AccountLoginModels.h"
#include "Account/AccountSessionStore.h"
#include "OrvaneCore/Library/FavoritesSyncRepository.h"
#include "OrvaneCore/Library/FavoritesSyncState.h"
#include "OrvaneCore/Library/RecognitionHistorySyncRepository.h"
#include "OrvaneCore/Library/RecognitionHistorySyncState.h"
#include "OrvaneCore/Playback/LastPlaybackState.h"
#include "OrvaneCore/Support/Async.h"

#include <QString>

#include <atomic>
#include <future>
#include <latch>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

// The account session kept across restarts, as the central state restores it:
// signed in only with both a summary and a token.
struct StoredAccountSession
{
    std::optional<AccountSummary> summary;
    std::optional<QString> token;

    // Either read failing counts as nothing stored (said in the log).
    static StoredAccountSession read(AccountSessionStore &store);
    std::optional<QString> accountID() const;
};

// What the central state reads of the listener's library before its first
// frame: the stored account session, then the sync states of the favourites
// and of the recognition history of that account (the guest's without one),
// and, when asked, the preferences with the saved playback context decoded
// (a context played from a long list holds every station of it).
// A large library takes tens of milliseconds to decode, so the application
// starts this read at its entry, on two threads of its own (one a library),
// while it makes the application object; the central state takes what it
// needs when it gets there. A library no thread has started by then is
// decoded by the taker itself.
//
// The application makes these threads before any other: the allocator is
// limited to three arenas, one for the GUI thread and one for each of them.
// A thread made later shares an arena with another, and two decodings on one
// arena wait on its lock for most of their allocations.
class UserDefaults;

class StartupLibraryRead
{
public:
    // The plain library files; the sync states lie in the "AccountLibrary"
    // folder beside them.
    struct Files
    {
        QString favoritesURL;
        QString recognitionHistoryURL;
        bool operator==(const Files &) const = default;
    };

    static FavoritesSyncRepository favoritesRepository(const QString &favoritesURL);
    static RecognitionHistorySyncRepository recognitionHistoryRepository(const QString &recognitionHistoryURL);

    // The preferences file read, and the saved playback context (under
    // `contextKey`) decoded from it.
    struct Preferences
    {
        std::shared_ptr<UserDefaults> defaults;
        // The stored bytes the context was decoded from, and what decoding
        // gave or threw; none when no context is stored.
        QByteArray contextBytes;
        std::optional<Async::Outcome<LastPlaybackState>> context;
    };

    // Reads the session from `sessions` first; with a `defaultsPath`, the
    // preferences there too.
    StartupLibraryRead(std::shared_ptr<AccountSessionStore> sessions, Files files, QString defaultsPath = {},
                       QString contextKey = {});
    // The account already known.
    StartupLibraryRead(std::optional<QString> accountID, Files files);
    // Waits for the thread.
    ~StartupLibraryRead();

    StartupLibraryRead(const StartupLibraryRead &) = delete;
    StartupLibraryRead &operator=(const StartupLibraryRead &) = delete;

    const Files &files() const { return m_files; }
    // The store the session was read from; none when the account was given.
    const std::shared_ptr<AccountSessionStore> &sessionStore() const { return m_sessions; }
    // The session read (waits for it); empty when the account was given.
    const StoredAccountSession &session() const;
    // The account whose library is read (waits for the session).
    std::optional<QString> accountID() const;

    // Each once: the state read, or what its reading threw.
    Async::Outcome<FavoritesSyncState> takeFavorites();
    Async::Outcome<RecognitionHistorySyncState> takeRecognitionHistory();
    // Once: the preferences read (by the taker itself when no thread has
    // started them); none when none were asked for or they could not be read.
    std::optional<Preferences> takePreferences();

private:
    // A read that runs once, on whichever thread claims it first.
    template<typename State>
    class Claimed
    {
    public:
        template<typename Read>
        void runUnlessClaimed(Read read)
        {
            if (m_claimed.exchange(true))
                return;
            try {
                m_result.set_value(Async::Outcome<State>::success(read()));
            } catch (...) {
                m_result.set_value(Async::Outcome<State>::failure(std::current_exception()));
            }
        }
        template<typename Read>
        Async::Outcome<State> take(Read read)
        {
            runUnlessClaimed(std::move(read));
            return m_future.get();
        }

    private:
        std::atomic<bool> m_claimed = false;
        std::promise<Async::Outcome<State>> m_result;
        std::future<Async::Outcome<State>> m_future = m_result.get_future();
    };

    void start();
    void takeArena();
    FavoritesSyncState readFavorites() const;
    RecognitionHistorySyncState readRecognitionHistory() const;
    Preferences readPreferences() const;

    const Files m_files;
    const std::shared_ptr<AccountSessionStore> m_sessions;
    const QString m_defaultsPath;
    const QString m_contextKey;
    StoredAccountSession m_session;
    std::optional<QString> m_accountID;
    std::promise<void> m_sessionReadPromise;
    std::shared_future<void> m_sessionRead = m_sessionReadPromise.get_future().share();
    Claimed<FavoritesSyncState> m_favorites;
    Claimed<RecognitionHistorySyncState> m_recognitionHistory;
    Claimed<Preferences> m_preferences;
    std::latch m_arenasTaken{2};
    std::vector<std::thread> m_threads;
    std::thread m_thread2;
};
