#pragma once

// The account flows of the central state under test: an AppState in testing
// mode with the in-memory session store, both sync coordinators on the
// installation's folder, the account client on a FakeAccountServer, a clock
// and pauses the test moves, and an automatic-recognition stand-in that
// records every stop().

#include "Orvane/Account/InMemoryAccountCredentialStore.h"
#include "Orvane/State/AppStateTestSupport.h"

#include "Account/AccountClient.h"
#include "OrvaneCore/Support/Async.h"
#include "Support/FakeAccountServer.h"

#include <QStringList>

namespace AccountFlowTesting {

using namespace TestSupport;
using namespace AppStateTesting;

// Pauses that last until the test wakes them (or their task is cancelled).
class HeldSleeper final : public Sleeper
{
public:
    QCoro::Task<void> sleep(std::chrono::milliseconds duration, CancellationToken token) override
    {
        durations.append(duration);
        const AsyncEvent event;
        m_pending.append(Pending{event, token});
        co_await waitOrCancel(event, token);
    }

    // A pause is under way and not cancelled.
    bool isWaiting() const
    {
        return !m_pending.isEmpty() && !m_pending.last().event.isSet() && !m_pending.last().token.isCancelled();
    }
    // Ends every pause under way.
    void wake()
    {
        for (const Pending &pending : std::as_const(m_pending))
            pending.event.set();
    }

    QList<std::chrono::milliseconds> durations;

private:
    struct Pending
    {
        AsyncEvent event;
        CancellationToken token;
    };
    QList<Pending> m_pending;
};

// Automatic recognition as far as the account flow sees it: the stops it
// receives, written into the shared event list.
class RecordingAutoRecognition final : public AutoRecognitionCoordinating
{
public:
    explicit RecordingAutoRecognition(std::shared_ptr<QStringList> events) : m_events(std::move(events)) {}
    void setCallbacks(AutoRecognitionCallbacks) override {}
    bool enabled() const override { return false; }
    void setEnabled(bool) override {}
    bool online() const override { return true; }
    void setOnline(bool) override {}
    bool armed() const override { return false; }
    bool stale() const override { return false; }
    void stop() override { m_events->append(QStringLiteral("stop")); }
    void cancel() override {}
    void schedule(double) override {}
    void publish() override {}
    void setContext(const std::optional<QString> &, bool) override {}
    bool hasWork() const override { return false; }
    void yieldToManual(std::function<void()> start) override { start(); }
    void manualStarted() override {}
    void manualSucceeded(const SongRecognitionResult &) override {}
    void manualFailed() override {}
    void manualLyricsOffsetChanged(double) override {}

private:
    std::shared_ptr<QStringList> m_events;
};

inline QString kindName(const AccountState &state)
{
    switch (state.kind()) {
    case AccountState::Kind::authenticated: return QStringLiteral("authenticated");
    case AccountState::Kind::guest: return QStringLiteral("guest");
    case AccountState::Kind::restoringSession: return QStringLiteral("restoringSession");
    case AccountState::Kind::sessionExpired: return QStringLiteral("sessionExpired");
    }
    return QString();
}

struct AccountFlow
{
    Installation installation;
    FakeAccountServer server;
    std::shared_ptr<InMemoryAccountCredentialStore> credentials = std::make_shared<InMemoryAccountCredentialStore>();
    std::shared_ptr<AccountSessionStore> session = std::make_shared<AccountSessionStore>(credentials);
    std::shared_ptr<FixedClock> clock = std::make_shared<FixedClock>(server.now());
    std::shared_ptr<HeldSleeper> sleeper = std::make_shared<HeldSleeper>();
    // "state:<kind>" for every assignment of accountState, "stop" for every
    // stop() of automatic recognition, in order.
    std::shared_ptr<QStringList> events = std::make_shared<QStringList>();
    std::unique_ptr<AppState> state;

    // The central state over what the session store holds now.
    AppState &start(QList<Station> stations = {})
    {
        AppState::Collaborators collaborators = installation.collaborators();
        if (!stations.isEmpty())
            collaborators.stations = stations;
        collaborators.accountSessionStore = session;
        collaborators.accountClient = std::make_shared<AccountClient>(server.baseURL());
        collaborators.clock = clock;
        collaborators.sleeper = sleeper;
        const std::shared_ptr<QStringList> log = events;
        collaborators.makeAutoRecognition = [log](AppState &) -> std::unique_ptr<AutoRecognitionCoordinating> {
            return std::make_unique<RecordingAutoRecognition>(log);
        };
        state = std::make_unique<AppState>(std::move(collaborators), AppState::Mode::testing);
        QObject::connect(state.get(), &AppState::accountStateChanged, state.get(), [this] {
            events->append(QStringLiteral("state:") + kindName(state->accountState()));
        });
        return *state;
    }

    // A session the server knows, stored as a previous run left it.
    QString storeSession(const QString &accountID)
    {
        server.createAccount(accountID);
        const QString token = server.openSession(accountID);
        session->saveSession(token, AccountSummary{accountID, QStringLiteral("active"), QStringLiteral("old-session"), {}});
        return token;
    }

    // Every assignment of accountState was followed at once by a stop().
    bool everyAssignmentStopped() const
    {
        for (qsizetype i = 0; i < events->size(); ++i) {
            if (events->at(i).startsWith(QStringLiteral("state:"))
                && (i + 1 >= events->size() || events->at(i + 1) != QStringLiteral("stop")))
                return false;
        }
        return true;
    }
    QStringList assignedStates() const
    {
        QStringList states;
        for (const QString &event : std::as_const(*events)) {
            if (event.startsWith(QStringLiteral("state:")))
                states.append(event.mid(6));
        }
        return states;
    }

    // The paths of the requests the server received, without the prefix.
    QStringList requestPaths() const
    {
        QStringList paths;
        for (const RecordedRequest &request : server.journal()) {
            QString path = QString::fromUtf8(request.path).mid(FakeAccountServer::pathPrefix.size() + 1);
            paths.append(path.section(u'?', 0, 0));
        }
        return paths;
    }
};

} // namespace AccountFlowTesting
