#pragma once

#include "OrvaneCore/Radio/Station.h"
#include "Platform/AudioEngine.h"
#include "OrvaneCore/Support/Timing.h"

#include <QObject>
#include <QString>
#include <QUrl>

#include <chrono>

#include <memory>
#include <optional>

// Plays one live radio stream at a time and publishes what it is doing:
// `loading` from the command until the first audio reaches the output,
// `playing` from then on. A stream that cannot start (refused, not audio, no
// audio within `firstAudioLimit`) ends in `failed` with the reason. A stream
// that played and then broke off is opened again (`reconnecting`) at most
// `reconnectAttempts` times, after growing pauses, within `reconnectLimit`
// of the break; then it is `failed` with the last reason (a refusal or
// missing audio), else "电台连接已断开". A playing stream whose audio stops
// reaching the output for `stallLimit` counts as broken off too, so silence
// is never shown as playing. The counted attempts start afresh only once a
// reconnected stream has played for `steadyPlayTime` without a break, so a
// stream that keeps stalling after a little audio ends in `failed`.
// A pause is the listener's: nothing is retried after it.
//
// Used from the GUI thread only. Every wait runs on the injected timers.
class MacAudioPlayer final : public QObject
{
    Q_OBJECT
    Q_PROPERTY(float volume READ volume NOTIFY volumeChanged)

public:
    class PlaybackStatus
    {
    public:
        enum class Kind { Loading, Playing, Paused, Failed, Idle, Reconnecting };

        PlaybackStatus() = default;
        static PlaybackStatus loading(Station station);
        static PlaybackStatus playing(Station station);
        static PlaybackStatus paused(Station station);
        static PlaybackStatus failed(QString message, std::optional<Station> station);
        static PlaybackStatus idle();
        // The `attempt`-th try (from 1) to open the station's stream again.
        static PlaybackStatus reconnecting(Station station, int attempt);

        Kind kind() const { return m_kind; }
        // The payload station; for `failed` it may be absent, for `idle` it is.
        const std::optional<Station> &station() const { return m_station; }
        // For `reconnecting`, which try this is (from 1); 0 otherwise.
        int attempt() const { return m_attempt; }
        // "正在连接 <name>", "正在播放 <name>", "已暂停 <name>",
        // "正在重新连接 <name>", the failure's message, or absent when idle.
        std::optional<QString> message() const;
        // Connecting, reconnecting or playing: the listener asked for sound.
        bool isActive() const
        {
            return m_kind == Kind::Loading || m_kind == Kind::Playing || m_kind == Kind::Reconnecting;
        }

        bool operator==(const PlaybackStatus &) const = default;

    private:
        PlaybackStatus(Kind kind, std::optional<Station> station, QString failureMessage, int attempt = 0);

        Kind m_kind = Kind::Idle;
        std::optional<Station> m_station;
        QString m_failureMessage; // only for `failed`
        int m_attempt = 0;        // only for `reconnecting`
    };

    // How long a stream may take to deliver its first audio.
    static constexpr std::chrono::milliseconds firstAudioLimit{12'000};
    // How often, and within how long of the break, a dropped stream is opened again.
    static constexpr int reconnectAttempts = 3;
    static constexpr std::chrono::milliseconds reconnectLimit{30'000};
    // The pause before each attempt (1 s, 2 s, 4 s).
    static std::chrono::milliseconds reconnectDelay(int attempt);
    // How long a reconnected stream plays before its attempts count afresh.
    static constexpr std::chrono::milliseconds steadyPlayTime{30'000};
    // While playing, the output is looked at this often; a stream whose audio
    // stood still at `stallChecks` looks in a row has stalled (within
    // `stallLimit` to `stallLimit` + one look of its last audio).
    static constexpr std::chrono::milliseconds stallCheckInterval{500};
    static constexpr int stallChecks = 6;
    static constexpr std::chrono::milliseconds stallLimit = stallCheckInterval * stallChecks;

    // Plays through GStreamer.
    explicit MacAudioPlayer(QObject *parent = nullptr);
    // Plays through the given engine; waits on `timers` (event-loop timers when empty).
    explicit MacAudioPlayer(std::unique_ptr<AudioEngine> engine, std::shared_ptr<TimerScheduling> timers = {},
                            QObject *parent = nullptr);
    ~MacAudioPlayer() override;

    const PlaybackStatus &status() const { return m_status; }
    float volume() const { return m_volume; }
    // The station of the last successful play().
    const std::optional<Station> &currentStation() const { return m_currentStation; }

    // Starts the station's stream, replacing the current one; a station whose
    // address is not playable leaves the current stream alone and sets
    // `failed`. Playing the paused or failed station again restarts it at the
    // live edge.
    void play(const Station &station);
    // Pauses the current stream; the status becomes `paused`, or `idle` when
    // no station was ever played.
    void pause();
    // Clamps to 0...1, publishes it and applies it to the stream.
    void setVolume(float volume);

Q_SIGNALS:
    void statusChanged();
    void volumeChanged();

private:
    void setStatus(PlaybackStatus status);
    void startStream();
    void audioStarted(AudioEngine::StreamId stream);
    void streamStopped(AudioEngine::StreamId stream, const QString &reason);
    void firstAudioOverdue();
    void watchOutput();
    void checkOutput();
    void reconnectOrFail(const QString &why);
    void fail(const QString &reason);
    void cancelWaits();

    std::unique_ptr<AudioEngine> m_engine;
    std::shared_ptr<TimerScheduling> m_timers;
    PlaybackStatus m_status;
    float m_volume = 1.0F;
    std::optional<Station> m_currentStation;
    QUrl m_url;
    AudioEngine::StreamId m_stream = 0;
    // Attempts made since the stream last played steadily.
    int m_attemptsMade = 0;
    std::unique_ptr<TimerScheduling::Handle> m_firstAudioWait;
    std::unique_ptr<TimerScheduling::Handle> m_reconnectWait;
    std::unique_ptr<TimerScheduling::Handle> m_reconnectDeadline;
    std::unique_ptr<TimerScheduling::Handle> m_steadyWait;
    std::unique_ptr<TimerScheduling::Handle> m_outputCheck;
    qint64 m_outputSeen = 0;
    int m_quietChecks = 0;
};
