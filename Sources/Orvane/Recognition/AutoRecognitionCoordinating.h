#pragma once

#include <QString>

#include <functional>
#include <optional>

struct SongRecognitionResult;

// The automatic re-recognition scheduler as the central state drives it: the
// switch, the network and playback context, and the followed song's state.
class AutoRecognitionCoordinating
{
public:
    virtual ~AutoRecognitionCoordinating() = default;

    // Mirrors the automatic-recognition switch.
    virtual bool enabled() const = 0;
    virtual void setEnabled(bool enabled) = 0;
    // True at creation; written from the network monitor.
    virtual bool online() const = 0;
    virtual void setOnline(bool online) = 0;
    // True after a successful manual recognition.
    virtual bool armed() const = 0;
    // The followed result is out of date.
    virtual bool stale() const = 0;
    virtual void setStale(bool stale) = 0;

    // Cancels every task and forgets the followed song.
    virtual void stop() = 0;
    // Cancels the pending and running work; the followed song stays.
    virtual void cancel() = 0;
    // Runs an automatic recognition after `seconds` when armed, enabled,
    // playing and online.
    virtual void schedule(double seconds) = 0;
    // Reports the status text and the stale flag to the central state.
    virtual void publish() = 0;
    // The current station (absent when none) and whether it plays.
    virtual void setContext(const std::optional<QString> &stationID, bool playing) = 0;

    // The manual recognition's hand-over. Until automatic recognition runs
    // recognitions of its own these do nothing: no automatic work is ever in
    // flight, so a manual start goes ahead at once.
    // Whether an automatic recognition's task is still running.
    virtual bool hasWork() const { return false; }
    // Calls `start` once the running automatic task has ended.
    virtual void yieldToManual(std::function<void()> start) { start(); }
    virtual void manualStarted() {}
    virtual void manualSucceeded(const SongRecognitionResult &) {}
    virtual void manualFailed() {}
    // The listener moved the lyrics by hand.
    virtual void manualLyricsOffsetChanged(double) {}
};

// Keeps the coordinator's flags and schedules nothing: the central state's
// coordinator until automatic recognition exists.
class IdleAutoRecognitionCoordinator final : public AutoRecognitionCoordinating
{
public:
    bool enabled() const override { return m_enabled; }
    void setEnabled(bool enabled) override { m_enabled = enabled; }
    bool online() const override { return m_online; }
    void setOnline(bool online) override { m_online = online; }
    bool armed() const override { return m_armed; }
    bool stale() const override { return m_stale; }
    void setStale(bool stale) override { m_stale = stale; }

    void stop() override
    {
        m_armed = false;
        m_stale = false;
    }
    void cancel() override {}
    void schedule(double) override {}
    void publish() override {}
    void setContext(const std::optional<QString> &, bool) override {}

private:
    bool m_enabled = false;
    bool m_online = true;
    bool m_armed = false;
    bool m_stale = false;
};
