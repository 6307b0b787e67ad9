#pragma once

// Shared set-up of the central state's tests: an AppState in testing mode on
// files of a temporary folder, with a real player (GStreamer, fakesink), a real
// directory client and a real product-server client on 127.0.0.1 peers.

#include "Billing/BillingClient.h"
#include "Billing/IdentityValueStore.h"
#include "Billing/BillingIdentityStore.h"
#include "OrvaneCore/Radio/NetworkRadioBrowserHTTPClient.h"
#include "OrvaneCore/Radio/RadioBrowserService.h"
#include "Platform/GStreamerAudioEngine.h"
#include "Platform/UserDefaults.h"
#include "Radio/StationSearching.h"
#include "State/AppState.h"
#include "State/StartupLibraryRead.h"

#include "Support/FakeHttpServer.h"
#include "Support/RunTask.h"
#include "Support/TempFolder.h"
#include "Support/TestStation.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <future>
#include <memory>

namespace AppStateTesting {

inline Station station(const QString &id, const QString &name, const QString &streamURL)
{
    return TestSupport::makeStation(id, name, streamURL);
}

inline QStringList ids(const QList<Station> &stations)
{
    QStringList result;
    for (const Station &station : stations)
        result.append(station.id);
    return result;
}

// A directory record as the Radio Browser directory sends it.
inline QJsonObject directoryRecord(const QString &uuid, const QString &name, const QString &streamURL)
{
    return QJsonObject{{QStringLiteral("stationuuid"), uuid},
                       {QStringLiteral("name"), name},
                       {QStringLiteral("url_resolved"), streamURL}};
}

// `count` records "<prefix>1", "<prefix>2", … named "<prefix> 电台 <n>".
inline QList<QJsonObject> directoryRecords(const QString &prefix, int count)
{
    QList<QJsonObject> result;
    for (int index = 1; index <= count; ++index) {
        const QString number = QString::number(index);
        result.append(directoryRecord(prefix + number, prefix + QStringLiteral(" 电台 ") + number,
                                      QStringLiteral("http://127.0.0.1:9/") + prefix + number));
    }
    return result;
}

inline QByteArray directoryAnswer(const QList<QJsonObject> &records)
{
    QJsonArray array;
    for (const QJsonObject &record : records)
        array.append(record);
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

inline std::shared_ptr<StationSearching> directoryOn(const TestSupport::FakeHttpServer &server)
{
    return std::make_shared<RadioBrowserStationSearching>(
        RadioBrowserService(QUrl(server.baseUrl()), std::make_shared<NetworkRadioBrowserHTTPClient>()));
}

// A player over GStreamer whose engine the test can watch.
// Waits until audio of the current stream reached the output. Tearing down a
// stream whose HTTP request is still being set up can crash GStreamer 1.22's
// HTTP source, so tests let a started stream get going before they end it.
inline bool waitForAudio(const GStreamerAudioEngine &engine)
{
    return TestSupport::waitUntil([&] { return engine.outputBufferCount() > 0; }, std::chrono::seconds(60));
}

// Waits until the central state itself says the station plays, and audio has
// reached the output. The player's status reaches the state through the event
// loop, so audio at the output alone does not mean the state knows yet.
inline bool waitForPlaying(const AppState &state, const GStreamerAudioEngine &engine)
{
    return TestSupport::waitUntil([&] { return state.isPlaying(); }, std::chrono::seconds(60)) && waitForAudio(engine);
}

// Holds a fake server's answer until the test opens it. Declare it after the
// server: it opens on destruction, so a failed check never leaves a server
// thread waiting while the server shuts down.
class AnswerGate
{
public:
    AnswerGate() : m_opened(m_open.get_future().share()) {}
    ~AnswerGate() { open(); }
    AnswerGate(const AnswerGate &) = delete;
    AnswerGate &operator=(const AnswerGate &) = delete;

    void open()
    {
        if (!m_isOpen) {
            m_isOpen = true;
            m_open.set_value();
        }
    }
    // For the server's handler: wait() returns once the gate is open.
    std::shared_future<void> opened() const { return m_opened; }

private:
    std::promise<void> m_open;
    std::shared_future<void> m_opened;
    bool m_isOpen = false;
};

// One-shot timers that fire only when the test says so.
class ManualTimers final : public TimerScheduling
{
public:
    struct Pending
    {
        std::chrono::milliseconds delay;
        std::function<void()> action;
        bool cancelled = false;
    };

    std::unique_ptr<Handle> scheduleOnce(std::chrono::milliseconds delay, std::function<void()> action) override
    {
        auto pending = std::make_shared<Pending>(Pending{delay, std::move(action)});
        scheduled.append(pending);
        return std::make_unique<PendingHandle>(pending);
    }
    QList<std::shared_ptr<Pending>> running() const
    {
        QList<std::shared_ptr<Pending>> open;
        for (const auto &pending : scheduled)
            if (!pending->cancelled)
                open.append(pending);
        return open;
    }
    // Fires the oldest pending timer of `delay`; false when there is none.
    bool fire(std::chrono::milliseconds delay)
    {
        for (const auto &pending : running()) {
            if (pending->delay == delay) {
                pending->cancelled = true;
                pending->action();
                return true;
            }
        }
        return false;
    }

    QList<std::shared_ptr<Pending>> scheduled;

private:
    class PendingHandle final : public Handle
    {
    public:
        explicit PendingHandle(std::shared_ptr<Pending> pending) : m_pending(std::move(pending)) {}
        ~PendingHandle() override { m_pending->cancelled = true; }

    private:
        std::shared_ptr<Pending> m_pending;
    };
};

// A real player whose engine the test can watch. Its waits (the first
// audio's limit, the pauses between reconnections) run on `timers`, which
// fire only when the test says so.
struct WatchedPlayer
{
    std::unique_ptr<MacAudioPlayer> player;
    GStreamerAudioEngine *engine = nullptr;
    std::shared_ptr<ManualTimers> timers;
};

inline WatchedPlayer watchedPlayer()
{
    auto engine = std::make_unique<GStreamerAudioEngine>();
    GStreamerAudioEngine *watched = engine.get();
    auto timers = std::make_shared<ManualTimers>();
    return WatchedPlayer{std::make_unique<MacAudioPlayer>(std::move(engine), timers), watched, timers};
}

// Pauses that take no time: each one is recorded and moves the clock on.
class SteppingSleeper final : public Sleeper
{
public:
    explicit SteppingSleeper(std::shared_ptr<FixedClock> clock) : m_clock(std::move(clock)) {}

    QCoro::Task<void> sleep(std::chrono::milliseconds duration, CancellationToken token) override
    {
        token.throwIfCancelled();
        pauses.append(duration);
        m_clock->advance(static_cast<double>(duration.count()) / 1000.0);
        co_return;
    }

    QList<std::chrono::milliseconds> pauses;

private:
    std::shared_ptr<FixedClock> m_clock;
};

// The product server's ready song insight (a fixture file).
inline QByteArray songInsightReadyAnswer()
{
    QFile file(QStringLiteral(ORVANE_SOURCE_DIR "/Tests/OrvaneCore/Billing/Fixtures/song-insight-ready.json"));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("the song-insight fixture is missing");
    return file.readAll();
}

// A "processing" song insight, with or without the ready one's payload.
inline QByteArray songInsightProcessingAnswer(bool withPayload)
{
    if (!withPayload)
        return QByteArrayLiteral("{\"status\":\"processing\"}");
    QJsonObject ready = QJsonDocument::fromJson(songInsightReadyAnswer()).object();
    ready.insert(QStringLiteral("status"), QStringLiteral("processing"));
    return QJsonDocument(ready).toJson(QJsonDocument::Compact);
}

// The lines of the recognition clock log in `folder`.
inline QList<QByteArray> clockLogLines(const QString &folder)
{
    QFile file(folder + QStringLiteral("/recognition-clock.jsonl"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QList<QByteArray> lines = file.readAll().split('\n');
    lines.removeAll(QByteArray());
    return lines;
}

// The stage of each line of the clock log, in order.
inline QStringList clockLogStages(const QString &folder)
{
    QStringList stages;
    for (const QByteArray &line : clockLogLines(folder))
        stages.append(QJsonDocument::fromJson(line).object().value(QStringLiteral("stage")).toString());
    return stages;
}

// The files of one installation: a data folder and a defaults file.
struct Installation
{
    TestSupport::TempFolder folder;
    std::shared_ptr<InMemoryIdentityValueStore> credentials = std::make_shared<InMemoryIdentityValueStore>();

    QString favoritesPath() const { return folder.filePath(QStringLiteral("favorites.json")); }
    QString historyPath() const { return folder.filePath(QStringLiteral("history.json")); }
    QString recognitionHistoryPath() const { return folder.filePath(QStringLiteral("recognition-history.json")); }
    QString defaultsPath() const { return folder.filePath(QStringLiteral("defaults.json")); }

    // Collaborators on these files. The product server is `productServer`
    // (a closed port when none is given); the directory `directory`.
    AppState::Collaborators collaborators(const QString &productServer = QStringLiteral("http://127.0.0.1:9"),
                                          std::shared_ptr<StationSearching> directory = nullptr) const
    {
        AppState::Collaborators collaborators;
        collaborators.favoritesURL = favoritesPath();
        collaborators.historyURL = historyPath();
        collaborators.recognitionHistoryURL = recognitionHistoryPath();
        collaborators.userDefaults = std::make_shared<UserDefaults>(defaultsPath());
        collaborators.billingIdentityStore = std::make_shared<BillingIdentityStore>(credentials);
        collaborators.billingClient = std::make_shared<BillingClient>(QUrl(productServer));
        collaborators.stationSearchService = std::move(directory);
        return collaborators;
    }

    // The session and library read the application begins at its entry,
    // on these files; with `preferences`, the defaults file too (leave the
    // collaborators' own defaults out then).
    std::shared_ptr<StartupLibraryRead> libraryRead(std::shared_ptr<AccountSessionStore> sessions,
                                                    bool preferences = false) const
    {
        return std::make_shared<StartupLibraryRead>(
            std::move(sessions), StartupLibraryRead::Files{favoritesPath(), recognitionHistoryPath()},
            preferences ? defaultsPath() : QString(), AppState::lastPlaybackStateKey);
    }
};

} // namespace AppStateTesting
