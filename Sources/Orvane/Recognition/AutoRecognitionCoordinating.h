#pragma once

#include "OrvaneCore/Recognition/SongRecognitionResult.h"
#include "OrvaneCore/Support/CancellationToken.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <optional>

// What automatic recognition asks of the central state: nine callbacks, all
// called on the GUI thread. An unset callback is skipped (`canRun` unset
// counts as yes; without `recognize` nothing runs).
struct AutoRecognitionCallbacks
{
    // One catalogue recognition of the current station. Ends promptly with
    // CancellationError or SongRecognitionError::cancelled once `token` is
    // cancelled.
    std::function<QCoro::Task<SongRecognitionResult>(CancellationToken token)> recognize;
    // One recognition by sung lyrics: the fall-back after a catalogue miss.
    std::function<QCoro::Task<SongRecognitionResult>(CancellationToken token)> recognizeAI;
    // An automatic recognition failed.
    std::function<void()> failed;
    // Completes an accepted new song (metadata and lyrics); never fails.
    std::function<QCoro::Task<SongRecognitionResult>(SongRecognitionResult result)> enrich;
    // Cancels the match in flight in the recognition service.
    std::function<void()> cancelRecognition;
    // Puts an accepted result on screen.
    std::function<void(const SongRecognitionResult &result, bool newSong)> apply;
    // Puts the completed result on screen.
    std::function<void(const SongRecognitionResult &result)> applyEnrichment;
    // The status text and whether the shown result is stale.
    std::function<void(const QString &status, bool stale)> changed;
    // The central state's veto.
    std::function<bool()> canRun;
};

// The automatic re-recognition scheduler as the central state drives it: the
// switch, the network and playback context, the manual hand-over and the
// followed song's state. AutoRecognitionCoordinator is the implementation;
// tests of the central state's bindings may record the calls instead.
class AutoRecognitionCoordinating
{
public:
    virtual ~AutoRecognitionCoordinating() = default;

    // Installed once by the central state when it makes the coordinator.
    virtual void setCallbacks(AutoRecognitionCallbacks callbacks) = 0;

    // The listener's switch; a change ends following.
    virtual bool enabled() const = 0;
    virtual void setEnabled(bool enabled) = 0;
    // Whether the network path is usable; true at creation.
    virtual bool online() const = 0;
    virtual void setOnline(bool online) = 0;
    // Following: a manual recognition succeeded on the current station.
    virtual bool armed() const = 0;
    // The followed result is no longer confirmed.
    virtual bool stale() const = 0;

    // Cancels every task and forgets the followed song.
    virtual void stop() = 0;
    // Cancels the scheduled run and the running attempt; the followed song stays.
    virtual void cancel() = 0;
    // Runs an automatic recognition after `seconds` when armed, enabled,
    // playing and online.
    virtual void schedule(double seconds) = 0;
    // Reports the status text and the stale flag to the central state.
    virtual void publish() = 0;
    // The current station (absent when none) and whether it plays.
    virtual void setContext(const std::optional<QString> &stationID, bool playing) = 0;

    // The manual recognition's hand-over.
    // Whether an automatic attempt's task is set (it may have ended already).
    virtual bool hasWork() const = 0;
    // Calls `start` once the automatic attempt's task has ended (at once
    // without one).
    virtual void yieldToManual(std::function<void()> start) = 0;
    virtual void manualStarted() = 0;
    virtual void manualSucceeded(const SongRecognitionResult &result) = 0;
    virtual void manualFailed() = 0;
    // The listener moved the lyrics by hand (seconds).
    virtual void manualLyricsOffsetChanged(double offset) = 0;
};
