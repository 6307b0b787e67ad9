#pragma once

#include "Account/AccountLibraryChangeFeed.h"
#include "Account/LibrarySyncRun.h"
#include "OrvaneCore/Support/Timestamp.h"

#include <QCoroTask>
#include <QList>
#include <QSet>
#include <QString>
#include <QUuid>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

// What the application asks of one synchronised library, whichever it is.
class LibrarySyncing
{
public:
    virtual ~LibrarySyncing() = default;

    virtual std::optional<QString> activeAccountID() const = 0;
    // One synchronisation run; `force` ignores the back-off.
    virtual QCoro::Task<void> synchronize(bool force) = 0;
    // Makes the account's state active (only once it has loaded), merges and
    // queues a guest state handed to it, saves, then runs forced.
    virtual QCoro::Task<void> activateAccount(QString accountID, QString token) = 0;
    // Back to the guest state. When the guest file cannot be read the
    // coordinator still leaves the account (on an empty guest state, the
    // unreadable file set aside by the next save) and throws the error.
    virtual void activateGuest() = 0;
};

// The part of a library's coordinator that does not depend on what the
// library holds: the guest and account states, saving, activation and the
// synchronisation run (pull, push each queued mutation in order and
// acknowledge it, pull again, keep the back-off).
//
// Guest mode (no active account): edits change the library and are saved to
// the guest file. Account mode: edits are also queued as pending mutations and
// saved to the account's file.
//
// GUI thread only. Runs of one coordinator never overlap: a run asked for
// while one is under way waits for it, then runs. A run stops without
// touching anything as soon as the active library changed under it (an
// activation while it waited for the server). Saves throw FileError; runs
// throw AccountClientError::sessionExpired and save errors only.
//
// `Library` names the types: State (with pendingMutations, cursor,
// generation, acknowledge() and the back-off), Repository, Service, Mutation,
// Listing (the full fetch) and Pushed (what a push answers that the library
// keeps once the mutation is acknowledged).
template<typename Library>
class LibrarySyncCoordinator : public LibrarySyncing
{
public:
    using State = typename Library::State;
    using Repository = typename Library::Repository;
    using Service = typename Library::Service;
    using Mutation = typename Library::Mutation;
    using Listing = typename Library::Listing;
    using Pushed = typename Library::Pushed;
    using Now = std::function<Timestamp()>;

    // The state a coordinator starts on: the account's when an account is
    // given, else the guest's. Touches only files, so it may run on a worker
    // thread (a large library takes tens of milliseconds to decode) while
    // the coordinator itself is made on the GUI thread. Throws the
    // repository's error.
    static State initialState(const Repository &repository, const std::optional<QString> &accountID)
    {
        return accountID ? repository.loadAccount(*accountID) : repository.loadGuest();
    }

    State &state() { return m_state; }
    const State &state() const { return m_state; }
    std::optional<QString> activeAccountID() const override { return m_activeAccountID; }

    QCoro::Task<void> synchronize(bool force) override
    {
        LibrarySyncRun::Turn turn = co_await m_runs.begin();
        co_await run(force);
    }

    QCoro::Task<void> activateAccount(QString accountID, QString token) override
    {
        // Only a loaded account state becomes active: a failed load leaves the
        // previous library and mode as they were.
        State loaded = m_repository.loadAccount(accountID);
        m_runs.activationChanged();
        m_activeAccountID = accountID;
        m_sessionToken = token;
        m_state = std::move(loaded);

        if (const std::optional<State> guest = m_repository.claimGuest(accountID)) {
            adoptGuest(*guest);
            saveActiveState();
        }
        co_await synchronize(true);
    }

    void activateGuest() override
    {
        m_runs.activationChanged();
        m_activeAccountID.reset();
        m_sessionToken.reset();
        try {
            m_state = m_repository.loadGuest();
        } catch (...) {
            m_state = emptyState();
            throw;
        }
    }

    void saveActiveState()
    {
        if (m_activeAccountID)
            m_repository.save(m_state, *m_activeAccountID);
        else
            m_repository.saveGuest(m_state);
    }

protected:
    // Loads the account's state when an initial account is given (no token:
    // runs do nothing until activateAccount), else the guest state. Throws
    // the repository's error.
    LibrarySyncCoordinator(Repository repository, std::shared_ptr<const Service> service,
                           std::optional<QString> initialAccountID, Now now)
        : m_repository(std::move(repository))
        , m_service(std::move(service))
        , m_activeAccountID(std::move(initialAccountID))
        , m_now(now ? std::move(now) : Now([] { return Timestamp::now(); }))
    {
        m_state = initialState(m_repository, m_activeAccountID);
    }
    // With the state initialState() read beforehand (on any thread).
    LibrarySyncCoordinator(Repository repository, std::shared_ptr<const Service> service,
                           std::optional<QString> initialAccountID, State initial, Now now)
        : m_repository(std::move(repository))
        , m_service(std::move(service))
        , m_state(std::move(initial))
        , m_activeAccountID(std::move(initialAccountID))
        , m_now(now ? std::move(now) : Now([] { return Timestamp::now(); }))
    {
    }

    // What each library does its own way.
    virtual QString collection() const = 0;
    virtual State emptyState() const = 0;
    // Merges (and queues) a guest state handed to the account.
    virtual void adoptGuest(const State &guest) = 0;
    virtual QCoro::Task<void> push(Mutation mutation, QString token, Pushed *pushed) = 0;
    // After the server acknowledged `mutation`, with what its push answered.
    virtual void acknowledged(const Mutation &mutation, const Pushed &pushed) = 0;
    virtual QCoro::Task<Listing> fetchAll(QString token) = 0;
    // A full listing (cursor and generation included) into the active state.
    virtual void adoptListing(const Listing &listing) = 0;
    // One page of the change feed (changes of other collections included).
    virtual void applyChanges(const AccountLibrarySyncResponse &page) = 0;

    bool sentAlready(const QUuid &mutationID) const { return m_sentMutationIDs.contains(mutationID); }

    Repository m_repository;
    std::shared_ptr<const Service> m_service;
    State m_state;
    std::optional<QString> m_activeAccountID;
    Now m_now;

private:
    QCoro::Task<void> run(bool force)
    {
        if (!m_activeAccountID || !m_sessionToken)
            co_return;
        const QString accountID = *m_activeAccountID;
        const QString token = *m_sessionToken;
        const quint64 activation = m_runs.activation();
        if (!force && !m_state.allowsAutomaticSync(m_now()))
            co_return;

        using Stage = LibrarySyncRun::Stage;
        Stage stage = co_await m_runs.stage(pullRemote(token, activation), activation);
        if (stage == Stage::stale)
            co_return;
        if (stage == Stage::done) {
            saveFor(accountID);
            const QList<Mutation> snapshot = m_state.pendingMutations;
            for (const Mutation &mutation : snapshot) {
                m_sentMutationIDs.insert(mutation.mutationID());
                Pushed pushed{};
                stage = co_await m_runs.stage(push(mutation, token, &pushed), activation);
                if (stage != Stage::done)
                    break;
                m_state.acknowledge(mutation.mutationID());
                acknowledged(mutation, pushed);
                try {
                    saveFor(accountID);
                } catch (const std::exception &) {
                    stage = Stage::failed;
                    break;
                }
            }
            if (stage == Stage::done && !snapshot.isEmpty())
                stage = co_await m_runs.stage(pullRemote(token, activation), activation);
            if (stage == Stage::stale)
                co_return;
        }
        if (stage == Stage::failed) {
            m_state.recordSyncFailure(m_now());
            saveFor(accountID);
            co_return;
        }

        m_state.recordSyncSuccess();
        saveFor(accountID);
        if (m_state.pendingMutations.isEmpty())
            m_repository.clearClaimedGuest(accountID);
    }

    QCoro::Task<void> pullRemote(QString token, quint64 activation)
    {
        if (m_state.cursor > 0) {
            const auto apply = [this](const AccountLibrarySyncResponse &page) { applyChanges(page); };
            const bool expired = co_await m_runs.pullFeed(*m_service, token, m_state.cursor, m_state.generation,
                                                          collection(), activation, apply);
            if (!expired)
                co_return;
        }
        const Listing listing = co_await fetchAll(token);
        if (!m_runs.isCurrent(activation))
            co_return;
        adoptListing(listing);
    }

    void saveFor(const QString &accountID) { m_repository.save(m_state, accountID); }

    std::optional<QString> m_sessionToken;
    LibrarySyncRun m_runs;
    // Mutation ids whose request was started; the server de-duplicates by id.
    QSet<QUuid> m_sentMutationIDs;
};
