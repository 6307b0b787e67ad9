#pragma once

// A headless central state in testing mode whose product client talks to the
// fake integration server, with a fake song search, a recording web-data
// cleaner and short library-action time-outs.

#include "Orvane/State/AppStateTestSupport.h"
#include "Support/FakeIntegrationServer.h"

#include <QSignalSpy>

#include <functional>

namespace IntegrationTesting {

using Platform = TestSupport::FakeIntegrationServer::Platform;

// Song search answering scripted results and noting each search.
class FakeSongResolver final : public NetEaseSongResolving, public QQMusicSongResolving
{
public:
    QList<MusicPlatformPlaybackMatch> netEaseMatches;
    QStringList qqMusicIDs;
    QStringList searches; // "<title>/<artist>"

    QCoro::Task<QList<MusicPlatformPlaybackMatch>> findNetEasePlaybackMatches(QString title, QString artist,
                                                                              MatchStrictness strictness) override
    {
        Q_ASSERT(strictness == MatchStrictness::fuzzy);
        searches.append(title + u'/' + artist);
        co_return netEaseMatches;
    }
    QCoro::Task<QStringList> findQQMusicIDs(QString title, QString artist, MatchStrictness strictness) override
    {
        Q_ASSERT(strictness == MatchStrictness::fuzzy);
        searches.append(title + u'/' + artist);
        co_return qqMusicIDs;
    }
};

// Notes each clearing, with what the listener saw at that moment.
class RecordingCleaner final : public QQMusicWebDataClearing
{
public:
    std::function<QString()> observe;
    QStringList seen; // what `observe` answered at each clearing

    QCoro::Task<void> clearQQMusicWebData() override
    {
        seen.append(observe ? observe() : QString());
        co_return;
    }
};

// An identity store that can neither find nor keep an identity.
class BrokenIdentityValues final : public IdentityValueStoring
{
public:
    std::optional<QString> read(const QString &) override { return std::nullopt; }
    void write(const QString &key, const QString &) override
    {
        throw FileError(key, QStringLiteral("read-only"));
    }
};

struct Harness
{
    TestSupport::FakeIntegrationServer server;
    AppStateTesting::Installation installation;
    std::shared_ptr<FakeSongResolver> resolver = std::make_shared<FakeSongResolver>();
    std::shared_ptr<RecordingCleaner> cleaner = std::make_shared<RecordingCleaner>();
    std::unique_ptr<AppState> state;

    struct Options
    {
        std::chrono::milliseconds netEaseTimeout{12'000};
        std::chrono::milliseconds qqMusicTimeout{50'000};
        bool withIdentity = true;
        // The real music-platform search instead of the fake one.
        std::shared_ptr<NetEaseSongResolving> netEaseResolver;
        // The QQ web login's store instead of the recording cleaner: the
        // central state then makes its own cleaner for it.
        std::shared_ptr<WebLoginProfile> webLoginProfile;
    };

    explicit Harness(Options options)
    {
        AppState::Collaborators collaborators = installation.collaborators(server.baseUrl());
        collaborators.netEaseSongResolver = options.netEaseResolver ? options.netEaseResolver : resolver;
        collaborators.qqMusicSongResolver = resolver;
        if (options.webLoginProfile)
            collaborators.qqMusicWebLoginProfile = options.webLoginProfile;
        else
            collaborators.qqMusicWebDataCleaner = cleaner;
        collaborators.netEaseLibraryActionTimeoutNanoseconds =
            std::uint64_t(std::chrono::nanoseconds(options.netEaseTimeout).count());
        collaborators.qqMusicLibraryActionTimeoutNanoseconds =
            std::uint64_t(std::chrono::nanoseconds(options.qqMusicTimeout).count());
        if (!options.withIdentity)
            collaborators.billingIdentityStore =
                std::make_shared<BillingIdentityStore>(std::make_shared<BrokenIdentityValues>());
        state = std::make_unique<AppState>(std::move(collaborators), AppState::Mode::testing);
        cleaner->observe = [this] {
            const auto &notice = state->musicLibraryActionResultNotice();
            return notice ? notice->message : QString();
        };
    }
    Harness()
        : Harness(Options())
    {
    }

    QString installationID() const { return state->billingIdentity()->deviceID; }
    QString message() const { return state->playbackMessageText(); }
    QString notice() const
    {
        const auto &notice = state->musicLibraryActionResultNotice();
        return notice ? notice->title + QStringLiteral("｜") + notice->message : QString();
    }
};

// Runs a task the test lets go on while it looks at the server.
template<typename T>
struct Running
{
    std::shared_ptr<bool> finished = std::make_shared<bool>(false);

    explicit Running(QCoro::Task<T> task) { drive(std::move(task), finished); }
    bool waitForEnd() const
    {
        return TestSupport::waitUntil([this] { return *finished; });
    }

private:
    static QCoro::Task<void> drive(QCoro::Task<T> task, std::shared_ptr<bool> finished)
    {
        co_await std::move(task);
        *finished = true;
    }
};

} // namespace IntegrationTesting
