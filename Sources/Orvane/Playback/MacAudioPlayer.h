#pragma once

#include "OrvaneCore/Radio/Station.h"
#include "Platform/AudioEngine.h"

#include <QObject>
#include <QString>

#include <memory>
#include <optional>

// Plays one live radio stream at a time and publishes what it was last told
// to do. The status follows the commands: "playing" means that playback was
// started. The one exception: when the stream it started fails or ends while
// it is loading or playing, the status becomes `failed` with the reason.
//
// Used from the GUI thread only.
class MacAudioPlayer final : public QObject
{
    Q_OBJECT
    Q_PROPERTY(float volume READ volume NOTIFY volumeChanged)

public:
    class PlaybackStatus
    {
    public:
        enum class Kind { Loading, Playing, Paused, Failed, Idle };

        PlaybackStatus() = default;
        static PlaybackStatus loading(Station station);
        static PlaybackStatus playing(Station station);
        static PlaybackStatus paused(Station station);
        static PlaybackStatus failed(QString message, std::optional<Station> station);
        static PlaybackStatus idle();

        Kind kind() const { return m_kind; }
        // The payload station; for `failed` it may be absent, for `idle` it is.
        const std::optional<Station> &station() const { return m_station; }
        // "正在连接 <name>", "正在播放 <name>", "已暂停 <name>", the failure's
        // message, or absent when idle.
        std::optional<QString> message() const;

        bool operator==(const PlaybackStatus &) const = default;

    private:
        PlaybackStatus(Kind kind, std::optional<Station> station, QString failureMessage);

        Kind m_kind = Kind::Idle;
        std::optional<Station> m_station;
        QString m_failureMessage; // only for `failed`
    };

    // Plays through GStreamer.
    explicit MacAudioPlayer(QObject *parent = nullptr);
    // Plays through the given engine.
    explicit MacAudioPlayer(std::unique_ptr<AudioEngine> engine, QObject *parent = nullptr);
    ~MacAudioPlayer() override;

    const PlaybackStatus &status() const { return m_status; }
    float volume() const { return m_volume; }
    // The station of the last successful play().
    const std::optional<Station> &currentStation() const { return m_currentStation; }

    // Starts the station's stream, replacing the current one; a station whose
    // address is not playable leaves the current stream alone and sets
    // `failed`. Playing the paused station again restarts it at the live edge.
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
    void streamStopped(AudioEngine::StreamId stream, const QString &reason);

    std::unique_ptr<AudioEngine> m_engine;
    PlaybackStatus m_status;
    float m_volume = 1.0F;
    std::optional<Station> m_currentStation;
    AudioEngine::StreamId m_stream = 0;
};
