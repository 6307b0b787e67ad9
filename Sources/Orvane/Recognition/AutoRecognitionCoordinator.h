#pragma once

#include "Recognition/AutoRecognitionCoordinating.h"
#include "OrvaneCore/Support/Timing.h"

#include "OrvaneCore/Recognition/AutoRecognitionPolicy.h"
#include "OrvaneCore/Recognition/SongRecognitionResult.h"
#include "OrvaneCore/Support/Async.h"
#include "OrvaneCore/Support/Timestamp.h"

#include <QList>
#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

// Follows the playing station after the listener recognised a song once by
// hand: recognises again shortly after the estimated end of each song's
// timed lyrics, tells a new song from the same song heard again, asks for a
// second opinion before replacing a song on weak evidence, falls back to
// recognition by sung lyrics when the catalogue misses, backs off after
// failures, runs at most 60 times in any rolling hour and reports one status
// line. The work itself is done by the central state's callbacks.
//
// Lives on the GUI thread. Its tasks (the scheduled run, the attempt, its
// time-out, the 150-s freshness timer, the enrichment watchdog and the manual
// hand-over) are coroutines that hold the coordinator through a QPointer and
// end without effect once it is gone; each carries a CancellationToken, and
// every step of an attempt compares its ticket with `generation()`.
class AutoRecognitionCoordinator final : public QObject, public AutoRecognitionCoordinating
{
    Q_OBJECT

public:
    // Clocks and waits; tests replace them.
    struct Timing
    {
        // Seconds of uptime ("now"): runs, confirmations and the run due.
        std::function<double()> uptime;
        // Dates: how far a match lies in the past.
        std::shared_ptr<const Clock> clock;
        // The scheduled run and the attempt time-outs.
        std::shared_ptr<Sleeper> sleeper;
        // The 150-s freshness timer and the 15-s enrichment watchdog; keeps
        // counting through system suspend.
        std::shared_ptr<Sleeper> continuousSleeper;

        // CLOCK_MONOTONIC uptime, the system clock, and waits on
        // CLOCK_BOOTTIME for both kinds of wait.
        static Timing system();
    };

    // The status texts.
    static inline const QString followPromptStatus = QStringLiteral("识别一次后开始自动跟随");
    static inline const QString offlineStatus = QStringLiteral("网络恢复后继续");
    static inline const QString pausedStatus = QStringLiteral("自动识曲已暂停");
    static inline const QString workingStatus = QStringLiteral("正在自动识别");
    static inline const QString staleStatus = QStringLiteral("上次识别 · 等待重新确认");
    static inline const QString followingStatus = QStringLiteral("自动跟随中");

    static constexpr double catalogueTimeoutSeconds = 45;
    static constexpr double lyricsTimeoutSeconds = 90;
    static constexpr double freshnessSeconds = 150;
    static constexpr double enrichmentWatchdogSeconds = 15;
    static constexpr double resumeDelaySeconds = 15;
    static constexpr double secondOpinionDelaySeconds = 25;
    static constexpr double allowedDriftSeconds = 30;
    static constexpr int runsPerHour = 60;

    explicit AutoRecognitionCoordinator(Timing timing = Timing::system(), QObject *parent = nullptr);
    ~AutoRecognitionCoordinator() override;

    void setCallbacks(AutoRecognitionCallbacks callbacks) override { m_callbacks = std::move(callbacks); }

    bool enabled() const override { return m_enabled; }
    void setEnabled(bool enabled) override;
    bool online() const override { return m_online; }
    void setOnline(bool online) override;
    bool armed() const override { return m_armed; }
    bool stale() const override { return m_stale; }

    void stop() override;
    void cancel() override;
    void schedule(double seconds) override;
    void publish() override;
    void setContext(const std::optional<QString> &stationID, bool playing) override;

    bool hasWork() const override { return m_work != nullptr; }
    void yieldToManual(std::function<void()> start) override;
    void manualStarted() override;
    void manualSucceeded(const SongRecognitionResult &result) override;
    void manualFailed() override;
    void manualLyricsOffsetChanged(double offset) override;
    // The followed song was completed.
    void manualEnriched(const SongRecognitionResult &result);

    // Read-outs.
    bool playing() const { return m_playing; }
    const std::optional<QString> &stationID() const { return m_stationID; }
    // Delay of the scheduled run; none when nothing is scheduled or a run started.
    const std::optional<double> &nextDelay() const { return m_nextDelay; }
    double due() const { return m_due; }
    std::int64_t generation() const { return m_generation; }
    const std::optional<SongRecognitionResult> &current() const { return m_current; }
    const std::optional<QString> &pending() const { return m_pending; }
    double lyricsOffset() const { return m_lyricsOffset; }
    const AutoRecognitionPolicy &policy() const { return m_policy; }
    const QList<double> &rounds() const { return m_rounds; }
    // The song position now by the last confirmation, minus the listener's
    // lyric offset.
    std::optional<double> schedulingPosition() const;
    // The song position now according to a match.
    std::optional<double> rawPosition(const SongRecognitionResult &result) const;

private:
    // One task: cancelled through its token; `ended` is set when its body
    // has finished.
    struct TaskState
    {
        CancellationToken token;
        AsyncEvent ended;
    };
    using TaskHandle = std::shared_ptr<TaskState>;

    double now() const { return m_timing.uptime(); }
    static void cancelTask(TaskHandle &task);
    bool canRunNow() const { return !m_callbacks.canRun || m_callbacks.canRun(); }

    void run();
    void armTimeout(double seconds, std::int64_t ticket);
    void confirm(const SongRecognitionResult &result);
    void endAttemptFailed(std::exception_ptr error, std::int64_t ticket);

    QCoro::Task<void> attempt(TaskHandle task, TaskHandle previous, std::int64_t ticket);
    QCoro::Task<void> accept(SongRecognitionResult result, TaskHandle task, std::int64_t ticket, bool trustedAI);
    QCoro::Task<void> waitThenRun(TaskHandle task, double seconds);
    QCoro::Task<void> waitThenTimeOut(TaskHandle task, double seconds, std::int64_t ticket);
    QCoro::Task<void> waitThenMarkStale(TaskHandle task);
    QCoro::Task<void> watchEnrichment(TaskHandle watchdog, TaskHandle work, std::int64_t ticket);
    QCoro::Task<void> handOver(TaskHandle work, std::function<void()> start);

    Timing m_timing;
    AutoRecognitionCallbacks m_callbacks;

    bool m_armed = false;
    std::optional<double> m_nextDelay;
    bool m_enabled = false;
    bool m_playing = false;
    std::optional<QString> m_stationID;
    AutoRecognitionPolicy m_policy;
    TaskHandle m_timer;
    TaskHandle m_work;
    TaskHandle m_timeout;
    std::int64_t m_generation = 0;
    std::optional<SongRecognitionResult> m_current;
    std::optional<QString> m_pending;
    double m_lyricsOffset = 0;
    std::optional<double> m_anchorPosition;
    double m_anchorTime = 0;
    double m_due = 0;
    double m_lastConfirmed = 0;
    bool m_stale = false;
    QList<double> m_rounds;
    TaskHandle m_freshness;
    bool m_online = true;
};
