#include "Playback/MacAudioPlayer.h"

#include "Platform/GStreamerAudioEngine.h"

namespace {

QString failureReason(AudioEngine::Failure failure)
{
    switch (failure) {
    case AudioEngine::Failure::Connection:
        return QStringLiteral("无法连接电台");
    case AudioEngine::Failure::Disconnected:
        return QStringLiteral("电台连接已断开");
    case AudioEngine::Failure::UnsupportedFormat:
        return QStringLiteral("不支持的音频格式");
    }
    return QStringLiteral("无法连接电台");
}

QString cannotPlay(const Station &station, const QString &reason)
{
    return QStringLiteral("无法播放 ") + station.name + QStringLiteral("：") + reason;
}

} // namespace

MacAudioPlayer::PlaybackStatus::PlaybackStatus(Kind kind, std::optional<Station> station, QString failureMessage)
    : m_kind(kind)
    , m_station(std::move(station))
    , m_failureMessage(std::move(failureMessage))
{
}

MacAudioPlayer::PlaybackStatus MacAudioPlayer::PlaybackStatus::loading(Station station)
{
    return PlaybackStatus(Kind::Loading, std::move(station), QString());
}

MacAudioPlayer::PlaybackStatus MacAudioPlayer::PlaybackStatus::playing(Station station)
{
    return PlaybackStatus(Kind::Playing, std::move(station), QString());
}

MacAudioPlayer::PlaybackStatus MacAudioPlayer::PlaybackStatus::paused(Station station)
{
    return PlaybackStatus(Kind::Paused, std::move(station), QString());
}

MacAudioPlayer::PlaybackStatus MacAudioPlayer::PlaybackStatus::failed(QString message, std::optional<Station> station)
{
    return PlaybackStatus(Kind::Failed, std::move(station), std::move(message));
}

MacAudioPlayer::PlaybackStatus MacAudioPlayer::PlaybackStatus::idle()
{
    return PlaybackStatus();
}

std::optional<QString> MacAudioPlayer::PlaybackStatus::message() const
{
    switch (m_kind) {
    case Kind::Loading:
        return QStringLiteral("正在连接 ") + m_station->name;
    case Kind::Playing:
        return QStringLiteral("正在播放 ") + m_station->name;
    case Kind::Paused:
        return QStringLiteral("已暂停 ") + m_station->name;
    case Kind::Failed:
        return m_failureMessage;
    case Kind::Idle:
        break;
    }
    return std::nullopt;
}

MacAudioPlayer::MacAudioPlayer(QObject *parent)
    : MacAudioPlayer(std::make_unique<GStreamerAudioEngine>(), parent)
{
}

MacAudioPlayer::MacAudioPlayer(std::unique_ptr<AudioEngine> engine, QObject *parent)
    : QObject(parent)
    , m_engine(std::move(engine))
{
    m_engine->setVolume(m_volume);
    connect(m_engine.get(), &AudioEngine::streamFailed, this,
            [this](AudioEngine::StreamId stream, AudioEngine::Failure failure, const QString &) {
                streamStopped(stream, failureReason(failure));
            });
    connect(m_engine.get(), &AudioEngine::streamEnded, this, [this](AudioEngine::StreamId stream) {
        streamStopped(stream, failureReason(AudioEngine::Failure::Disconnected));
    });
}

MacAudioPlayer::~MacAudioPlayer()
{
    // The engine goes first, so that nothing it reports reaches a half-destroyed player.
    m_engine.reset();
}

void MacAudioPlayer::play(const Station &station)
{
    const auto url = station.playableURL();
    if (!url) {
        setStatus(PlaybackStatus::failed(cannotPlay(station, QStringLiteral("电台地址无效")), station));
        return;
    }
    m_currentStation = station;
    setStatus(PlaybackStatus::loading(station));
    m_engine->setVolume(m_volume);
    m_stream = m_engine->play(*url);
    setStatus(PlaybackStatus::playing(station));
}

void MacAudioPlayer::pause()
{
    m_engine->pause();
    if (m_currentStation)
        setStatus(PlaybackStatus::paused(*m_currentStation));
    else
        setStatus(PlaybackStatus::idle());
}

void MacAudioPlayer::setVolume(float volume)
{
    // Not a number counts as silence.
    const float clamped = !(volume > 0.0F) ? 0.0F : (volume > 1.0F ? 1.0F : volume);
    const bool changed = clamped != m_volume;
    m_volume = clamped;
    m_engine->setVolume(m_volume);
    if (changed)
        Q_EMIT volumeChanged();
}

void MacAudioPlayer::setStatus(PlaybackStatus status)
{
    m_status = std::move(status);
    Q_EMIT statusChanged();
}

void MacAudioPlayer::streamStopped(AudioEngine::StreamId stream, const QString &reason)
{
    if (stream != m_stream || !m_currentStation)
        return;
    const auto kind = m_status.kind();
    if (kind != PlaybackStatus::Kind::Loading && kind != PlaybackStatus::Kind::Playing)
        return;
    setStatus(PlaybackStatus::failed(cannotPlay(*m_currentStation, reason), m_currentStation));
}
